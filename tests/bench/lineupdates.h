#pragma once

#include <QString>

class QELTApi;

// The LineUpdate events of a burst: event number i of a burst has its own
// call reference and cycles through lines and states, as a snapshot of a busy
// softphone would.
namespace LineUpdates {

// The parameters of event i, in the order the event passes them.
struct Values
{
    qint32 lineRef;
    qint32 callRef;
    const QString& label;
    const QString& number;
    qint32 state;
    const QString& otherParty;
    qint32 origin;
    qint32 mwi;
    qint32 button;
};
Values values(int i);

// Emits event i as the component would deliver it.
void deliver(QELTApi& api, int i);
// The trace line and the label caption that event i produces.
QString traceLine(int i);
QString labelText(int i);

} // namespace LineUpdates
