#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QtGlobal>

// The texts that the softphone component's events put into the trace list and the status labels.
// Each function takes its event's parameters in the order the event passes them and returns the
// text exactly; numbers are written in plain decimal, texts as received (not trimmed, not escaped).
namespace EventLines {

// Captions of the program status label when the softphone program appears or goes away.
inline constexpr QLatin1StringView PeerRunningCaption("QELT-PC Running");
inline constexpr QLatin1StringView PeerExitedCaption("QELT-PC Exited");

// Trace line of Buttons: the number of buttons the softphone has.
QString Buttons(qint32 Value);
// Trace line of CallParkReturned: the parked number that came back.
QString CallParkReturned(const QString& Number);
// Trace line of ConnectionKeepAlive.
QString ConnectionKeepAlive();
// Trace line of ConnectionStateChanged: 1 Connected, 0 Disconnected, anything else Unknown.
QString ConnectionStateChanged(qint32 lngNewState);
// Trace line of DestinationBusy.
QString DestinationBusy(qint32 id);
// Trace line of DestinationHangUp.
QString DestinationHangUp(qint32 id);
// Trace line of DestinationPickUp.
QString DestinationPickUp(qint32 id);
// Trace line of DisplayUpdate.
QString DisplayUpdate(const QString& Caption, qint32 Position);
// Trace line of IncomingCall: the caller comes before the line it calls on.
QString IncomingCall(qint32 id, const QString& line, const QString& callerId);
// Trace line of LineUpdate, with the line's extension.
QString LineUpdate(qint32 lineRef, qint32 callRef, const QString& LineLabel, const QString& LineNumber,
                   qint32 State, const QString& OtherParty, qint32 Origin, qint32 MWI, qint32 Button);
// Summary of LineUpdate for the microphone row's label: the trace line without the extension.
QString LineUpdateLabel(qint32 lineRef, qint32 callRef, const QString& LineLabel, const QString& LineNumber,
                        qint32 State, const QString& OtherParty, qint32 Origin, qint32 MWI, qint32 Button);
// Trace line of MicVolume.
QString MicVolume(qint32 Value, qint32 mute);
// Trace line of MWI: the line reference comes before the state.
QString MWI(qint32 State, qint32 lineRef);
// Trace line of PeerConnected.
QString PeerConnected();
// Trace line of PeerLost.
QString PeerLost();
// Trace line of SnapShotEnd.
QString SnapShotEnd();
// Trace line of SnapShotStart.
QString SnapShotStart();
// Trace line of SpeedDialUpdate.
QString SpeedDialUpdate(qint32 lineRef, const QString& LineLabel, qint32 State, qint32 Button);
// Trace line of SpkVolume.
QString SpkVolume(qint32 Value);
// Caption of the program status label on StationRegister ("Register = True" / "Register = False");
// that event writes no trace line.
QString StationRegisterCaption(bool succ);

// The softphone component's events, one per signal of QELTApi.
enum class SoftphoneEvent
{
    Buttons,
    CallParkReturned,
    ConnectionKeepAlive,
    ConnectionStateChanged,
    DestinationBusy,
    DestinationHangUp,
    DestinationPickUp,
    DisplayUpdate,
    IncomingCall,
    LineUpdate,
    MicVolume,
    MWI,
    PeerConnected,
    PeerLost,
    SnapShotEnd,
    SnapShotStart,
    SpeedDialUpdate,
    SpkVolume,
    StationRegister
};
inline constexpr int SoftphoneEventCount = int(SoftphoneEvent::StationRegister) + 1;

// Whether the event's trace line becomes the selected last line. False for the events that leave
// the selection alone, and for StationRegister (no line).
bool selectsNewLine(SoftphoneEvent event);

} // namespace EventLines
