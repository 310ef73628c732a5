#pragma once

#include <QString>

class QELTApi;

// The LineUpdate events of a burst: event number i of a burst has its own
// call reference and cycles through lines and states, as a snapshot of a busy
// softphone would.
namespace LineUpdates {

// Emits event i as the component would deliver it.
void deliver(QELTApi& api, int i);
// The trace line and the label caption that event i produces.
QString traceLine(int i);
QString labelText(int i);

} // namespace LineUpdates
