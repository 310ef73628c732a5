/*
 * Turns the softphone's events into the texts shown for them, and decides which events move the
 * trace list's selection. Most functions join fixed captions with the event's values, while the
 * two LineUpdate texts come from one shared builder that appends to a presized string. Nothing
 * here keeps state, so the functions can be called in any order.
 */
#include "core/softphone/eventlines.h"

#include <charconv>
#include <iterator>

namespace EventLines {

namespace {

// QString::number ignores the locale, so 1234 gives "1234" without a group separator, and -1 gives
// "-1".
QString number(qint32 value)
{
    return QString::number(value);
}

// For "Busy" and id 7 the result is "Event Destination -> BusyCall ID : 7".
QString destinationLine(QLatin1StringView what, qint32 id)
{
    return QLatin1StringView("Event Destination -> ") + what + QLatin1StringView("Call ID : ") + number(id);
}

// Appends a number as QString::number writes it, with no string of its own.
void appendNumber(QString& text, qint32 value)
{
    // The longest qint32, -2147483648, takes 11 characters, so 16 are enough and to_chars cannot
    // run out of room; that is why its error code is not looked at.
    char digits[16];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), value);
    // to_chars writes no terminating zero, so the length has to come from the end pointer: for -42
    // it is 3.
    text.append(QLatin1StringView(digits, written.ptr - digits));
}

// The pieces shared by LineUpdate's trace line and label, which differ only
// by the extension. Written into one string sized up front: the label and the
// line are made for every event of a burst.
QString lineUpdateText(qint32 lineRef, qint32 callRef, const QString& LineLabel, const QString* extension,
                       qint32 State, const QString& OtherParty, qint32 Origin, qint32 MWI, qint32 Button)
{
    const QLatin1StringView extensionKey("<<Extension:");
    // The captions and six numbers of at most 11 characters each.
    constexpr qsizetype kFixed = 96 + 6 * 11;
    QString text;
    // The captions apart from the extension's come to 75 characters, which fit in the 96 allowed.
    // With both texts empty and no extension, 162 characters are reserved. A longer caption would
    // at worst cost a reallocation, not change the text.
    text.reserve(kFixed + LineLabel.size() + OtherParty.size() +
                 (extension ? extensionKey.size() + extension->size() : 0));
    text.append(QLatin1StringView("LineRef:"));
    appendNumber(text, lineRef);
    text.append(QLatin1StringView("<<callRef:"));
    appendNumber(text, callRef);
    text.append(QLatin1StringView("<<LineLabel:"));
    text.append(LineLabel);
    // A null pointer leaves out caption and value together. An empty extension is not null, so it
    // still writes "<<Extension:" with nothing after it.
    if (extension) {
        text.append(extensionKey);
        text.append(*extension);
    }
    text.append(QLatin1StringView("<<State:"));
    appendNumber(text, State);
    text.append(QLatin1StringView("<<OtherParty:"));
    text.append(OtherParty);
    text.append(QLatin1StringView("<<Origin:"));
    appendNumber(text, Origin);
    text.append(QLatin1StringView("<<MWI:"));
    appendNumber(text, MWI);
    text.append(QLatin1StringView("<<Button:"));
    appendNumber(text, Button);
    return text;
}

} // namespace

QString Buttons(qint32 Value)
{
    return QLatin1StringView("Event Buttons -> Total Buttons = ") + number(Value);
}

QString CallParkReturned(const QString& Number)
{
    return QLatin1StringView("oQELT_CallParkReturned: ") + Number;
}

QString ConnectionKeepAlive()
{
    return QStringLiteral("oQELT_ConnectionKeepAlive");
}

QString ConnectionStateChanged(qint32 lngNewState)
{
    // Any state other than 1 and 0, such as 2 or -1, keeps this word.
    QLatin1StringView word("Unknown");
    if (lngNewState == 1)
        word = QLatin1StringView("Connected");
    else if (lngNewState == 0)
        word = QLatin1StringView("Disconnected");
    return QLatin1StringView("oQELT_ConnectionStateChanged -> ") + word;
}

QString DestinationBusy(qint32 id)
{
    return destinationLine(QLatin1StringView("Busy"), id);
}

QString DestinationHangUp(qint32 id)
{
    return destinationLine(QLatin1StringView("Hung up"), id);
}

QString DestinationPickUp(qint32 id)
{
    return destinationLine(QLatin1StringView("Answered"), id);
}

QString DisplayUpdate(const QString& Caption, qint32 Position)
{
    return QLatin1StringView("oQELT_DisplayUpdate - Caption:") + Caption + QLatin1StringView(", Postion:") +
           number(Position);
}

QString IncomingCall(qint32 id, const QString& line, const QString& callerId)
{
    // The output order differs from the parameter order: id 5, line "2001" and callerId "3002"
    // give "Event IncomingCall -> Call ID : 5 Caller : 3002>> calling on : 2001".
    return QLatin1StringView("Event IncomingCall -> Call ID : ") + number(id) +
           QLatin1StringView(" Caller : ") + callerId + QLatin1StringView(">> calling on : ") + line;
}

QString LineUpdate(qint32 lineRef, qint32 callRef, const QString& LineLabel, const QString& LineNumber,
                   qint32 State, const QString& OtherParty, qint32 Origin, qint32 MWI, qint32 Button)
{
    // The address of a reference is never null, so the trace line always carries the extension
    // caption.
    return lineUpdateText(lineRef, callRef, LineLabel, &LineNumber, State, OtherParty, Origin, MWI, Button);
}

QString LineUpdateLabel(qint32 lineRef, qint32 callRef, const QString& LineLabel, const QString& LineNumber,
                        qint32 State, const QString& OtherParty, qint32 Origin, qint32 MWI, qint32 Button)
{
    // The parameter is kept so that the label and the trace line can be made from the same
    // argument list.
    Q_UNUSED(LineNumber);
    return lineUpdateText(lineRef, callRef, LineLabel, nullptr, State, OtherParty, Origin, MWI, Button);
}

QString MicVolume(qint32 Value, qint32 mute)
{
    return QLatin1StringView("oQELT_MicVolume - Value:") + number(Value) + QLatin1StringView(", Mute:") +
           number(mute);
}

QString MWI(qint32 State, qint32 lineRef)
{
    return QLatin1StringView("Event MWI -> Line ") + number(lineRef) + QLatin1StringView("MWI state = ") +
           number(State);
}

QString PeerConnected()
{
    // Uses the caption constant of the status label, so that the trace and the label cannot drift
    // apart.
    return QLatin1StringView("Event PeerConnected -> ") + PeerRunningCaption;
}

QString PeerLost()
{
    return QLatin1StringView("Event PeerLost -> ") + PeerExitedCaption;
}

QString SnapShotEnd()
{
    return QStringLiteral("Event SnapShot -> End");
}

QString SnapShotStart()
{
    return QStringLiteral("Event SnapShot -> Start");
}

QString SpeedDialUpdate(qint32 lineRef, const QString& LineLabel, qint32 State, qint32 Button)
{
    return QLatin1StringView("oQELT_SpeedDialUpdate - lineRef:") + number(lineRef) +
           QLatin1StringView(", LineLabel:") + LineLabel + QLatin1StringView(", State:") + number(State) +
           QLatin1StringView(", Button:") + number(Button);
}

QString SpkVolume(qint32 Value)
{
    return QLatin1StringView("oQELT_SpkVolume - Value:") + number(Value);
}

QString StationRegisterCaption(bool succ)
{
    return succ ? QStringLiteral("Register = True") : QStringLiteral("Register = False");
}

bool selectsNewLine(SoftphoneEvent event)
{
    // Every event decides here: a new event left out of the switch fails the build.
    switch (event) {
    case SoftphoneEvent::Buttons:
    case SoftphoneEvent::DestinationBusy:
    case SoftphoneEvent::DestinationHangUp:
    case SoftphoneEvent::DestinationPickUp:
    case SoftphoneEvent::IncomingCall:
    case SoftphoneEvent::LineUpdate:
    case SoftphoneEvent::MicVolume:
    case SoftphoneEvent::MWI:
    case SoftphoneEvent::PeerConnected:
    case SoftphoneEvent::PeerLost:
    case SoftphoneEvent::SnapShotEnd:
    case SoftphoneEvent::SnapShotStart:
    case SoftphoneEvent::SpeedDialUpdate:
        return true;
    case SoftphoneEvent::CallParkReturned:
    case SoftphoneEvent::ConnectionKeepAlive:
    case SoftphoneEvent::ConnectionStateChanged:
    case SoftphoneEvent::DisplayUpdate:
    case SoftphoneEvent::SpkVolume:
    case SoftphoneEvent::StationRegister:
        return false;
    }
    // Reached only by a value outside the enumeration, for instance one cast from an int. It
    // stands after the switch because a default label would silence the compiler's check for
    // missing events.
    return false;
}

} // namespace EventLines
