#pragma once

#include "shared/softkeynames.h"

#include <QString>
#include <QStringList>
#include <span>

class SoftphoneCalls;

// A softkey pressed: on which line and call (-1: not given, otherwise they
// exist), and the display position its messages go to.
struct SoftkeyPress
{
    SoftphoneCalls& calls;
    QString name;
    int lineId = -1;
    int callId = -1;
    int position = 0;
};

// One row of the softkey table: a softkey and what it does.
struct SoftkeyAction
{
    Softkey key;
    void (*act)(const SoftkeyPress& press);
};

// The softkeys the phone knows, in the order of the catalogue. Most act as
// the operation of the same meaning on the call or line given; the services
// of a call server that a lone phone cannot play only say so on the display.
std::span<const SoftkeyAction> softkeyActions();

// The names of softkeyActions(), in order.
const QStringList& softkeyCatalogue();

// Checks the name, the line and the call, then runs the softkey's action.
// Throws SimError: InvalidArgument for a name not in the catalogue,
// InvalidLine or InvalidCallId for a line or call given that does not exist,
// or what the action refuses.
void pressSoftkey(SoftphoneCalls& calls, const QString& softkey, int lineId, int callId);
