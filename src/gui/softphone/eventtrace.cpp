// Form1's handlers of the softphone's events: each builds its trace line,
// does the effects listed before the line, appends it, then the effects after.
// Whether a line becomes the selected one comes from EventLines' one rule.
// None of them traps failures.
#include "core/media/recordingcodes.h"
#include "core/softphone/eventlines.h"
#include "gui/app/eventbinding.h"
#include "gui/app/form1.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using EventLines::SoftphoneEvent;

namespace {

// Appends an event's trace line, made the selected one when the event's rule says so.
void traceEvent(Form1& form, SoftphoneEvent event, const QString& line)
{
    // The selection flag is looked up from the event alone, so the enumerator passed has to match
    // the EventLines function that built the line; nothing checks that pairing.
    form.AppendTrace(line, EventLines::selectsNewLine(event));
}

struct SoftphoneEventRow
{
    // Serves the compile-time order check only; binding at run time uses the other field.
    SoftphoneEvent event;
    EventBinding<QELTApi> bind;
};

// An event's row from its name written once: the enumerator, the signal of
// that name and the handler oQELT_<name>.
#define SOFTPHONE_EVENT(name) SoftphoneEvent::name, &bindEvent<&QELTApi::name, &Form1::oQELT_##name>

// Every softphone event and the handler it raises, in the order of SoftphoneEvent.
// clang-format off
constexpr SoftphoneEventRow kSoftphoneEvents[] = {
    {SOFTPHONE_EVENT(Buttons)},
    {SOFTPHONE_EVENT(CallParkReturned)},
    {SOFTPHONE_EVENT(ConnectionKeepAlive)},
    {SOFTPHONE_EVENT(ConnectionStateChanged)},
    {SOFTPHONE_EVENT(DestinationBusy)},
    {SOFTPHONE_EVENT(DestinationHangUp)},
    {SOFTPHONE_EVENT(DestinationPickUp)},
    {SOFTPHONE_EVENT(DisplayUpdate)},
    {SOFTPHONE_EVENT(IncomingCall)},
    {SOFTPHONE_EVENT(LineUpdate)},
    {SOFTPHONE_EVENT(MicVolume)},
    {SOFTPHONE_EVENT(MWI)},
    {SOFTPHONE_EVENT(PeerConnected)},
    {SOFTPHONE_EVENT(PeerLost)},
    {SOFTPHONE_EVENT(SnapShotEnd)},
    {SOFTPHONE_EVENT(SnapShotStart)},
    {SOFTPHONE_EVENT(SpeedDialUpdate)},
    {SOFTPHONE_EVENT(SpkVolume)},
    {SOFTPHONE_EVENT(StationRegister)},
};
// clang-format on

#undef SOFTPHONE_EVENT

// Compares the table with the enumeration during compilation, so an added event without a row, or
// two swapped rows, stops the build instead of leaving a handler unbound.
constexpr bool coversEveryEventInOrder()
{
    // The count goes first: rows that are a correct beginning of the enumeration would pass the
    // loop below although the last events were absent.
    if (std::size(kSoftphoneEvents) != size_t(EventLines::SoftphoneEventCount))
        return false;
    // Row i has to hold the enumerator of value i. With CallParkReturned put before Buttons, i = 0
    // finds value 1 and the check fails.
    for (size_t i = 0; i < std::size(kSoftphoneEvents); ++i)
        if (kSoftphoneEvents[i].event != SoftphoneEvent(i))
            return false;
    return true;
}
static_assert(coversEveryEventInOrder(), "one row per softphone event, in the enumeration's order");

} // namespace

// Binds the object that oQELT holds at this moment, passed as a plain pointer; a different object
// put there later is not covered by this call.
void Form1::bindSoftphoneEvents()
{
    for (const SoftphoneEventRow& row : kSoftphoneEvents)
        row.bind(oQELT.get(), this);
}

// The lambda captures the parameters by reference, here and in the handlers below, so untrapped
// has to run it before the handler returns.
void Form1::oQELT_Buttons(qint32 Value)
{
    untrapped([&] { traceEvent(*this, SoftphoneEvent::Buttons, EventLines::Buttons(Value)); });
}

void Form1::oQELT_CallParkReturned(const QString& Number)
{
    untrapped(
        [&] { traceEvent(*this, SoftphoneEvent::CallParkReturned, EventLines::CallParkReturned(Number)); });
}

void Form1::oQELT_ConnectionKeepAlive()
{
    untrapped(
        [&] { traceEvent(*this, SoftphoneEvent::ConnectionKeepAlive, EventLines::ConnectionKeepAlive()); });
}

void Form1::oQELT_ConnectionStateChanged(qint32 lngNewState)
{
    untrapped([&] {
        traceEvent(*this, SoftphoneEvent::ConnectionStateChanged,
                   EventLines::ConnectionStateChanged(lngNewState));
    });
}

void Form1::oQELT_DestinationBusy(qint32 id)
{
    untrapped([&] { traceEvent(*this, SoftphoneEvent::DestinationBusy, EventLines::DestinationBusy(id)); });
}

void Form1::oQELT_DestinationHangUp(qint32 id)
{
    untrapped(
        [&] { traceEvent(*this, SoftphoneEvent::DestinationHangUp, EventLines::DestinationHangUp(id)); });
}

void Form1::oQELT_DestinationPickUp(qint32 id)
{
    // The line goes in first, then five settings are sent without the blank checks of
    // Command51_Click. If one throws, the line stays and the later settings are not sent.
    untrapped([&] {
        traceEvent(*this, SoftphoneEvent::DestinationPickUp, EventLines::DestinationPickUp(id));
        // The fixed recording configuration, whatever the recording frame shows.
        qelt().SetRecordAllCalls(true);
        qelt().SetRecordingFileFormat(WavFileFormat);
        qelt().SetCompressionFormat(PcmAdpcmCompression);
        qelt().SetRecordingFileDir(QString(PickUpRecordingDir));
        qelt().SetRecordingFileName(QString(PickUpRecordingFileName));
    });
}

void Form1::oQELT_DisplayUpdate(const QString& Caption, qint32 Position)
{
    untrapped([&] {
        traceEvent(*this, SoftphoneEvent::DisplayUpdate, EventLines::DisplayUpdate(Caption, Position));
    });
}

void Form1::oQELT_IncomingCall(qint32 id, const QString& line, const QString& callerId)
{
    untrapped([&] {
        // Holds the latest call only: with ids 5 and then 6, the box reads 6, while the trace gets
        // a line for both.
        txtCallID->setText(QString::number(id));
        traceEvent(*this, SoftphoneEvent::IncomingCall, EventLines::IncomingCall(id, line, callerId));
        // Comes last, so the button is enabled only once the id is in its box and the line is in
        // the trace.
        Command21->setEnabled(true);
    });
}

void Form1::oQELT_LineUpdate(qint32 lineRef, qint32 callRef, const QString& LineLabel,
                             const QString& LineNumber, qint32 State, const QString& OtherParty,
                             qint32 Origin, qint32 MWI, qint32 Button)
{
    untrapped([&] {
        // Each update overwrites the label, which so shows the most recent one, whichever line it
        // concerns, while the trace gets a line for each. Both texts are built from the same nine
        // values.
        Label4->setText(EventLines::LineUpdateLabel(lineRef, callRef, LineLabel, LineNumber, State,
                                                    OtherParty, Origin, MWI, Button));
        traceEvent(*this, SoftphoneEvent::LineUpdate,
                   EventLines::LineUpdate(lineRef, callRef, LineLabel, LineNumber, State, OtherParty, Origin,
                                          MWI, Button));
    });
}

void Form1::oQELT_MicVolume(qint32 Value, qint32 mute)
{
    untrapped([&] { traceEvent(*this, SoftphoneEvent::MicVolume, EventLines::MicVolume(Value, mute)); });
}

// State comes before lineRef here, unlike in LineUpdate and SpeedDialUpdate. Both are qint32, so
// swapped arguments would compile.
void Form1::oQELT_MWI(qint32 State, qint32 lineRef)
{
    untrapped([&] { traceEvent(*this, SoftphoneEvent::MWI, EventLines::MWI(State, lineRef)); });
}

void Form1::oQELT_PeerConnected()
{
    untrapped([&] {
        // Label3 is shared with PeerLost and StationRegister, and the last event wins: a
        // registration after this one replaces the running caption.
        Label3->setText(QString(EventLines::PeerRunningCaption));
        traceEvent(*this, SoftphoneEvent::PeerConnected, EventLines::PeerConnected());
    });
}

void Form1::oQELT_PeerLost()
{
    untrapped([&] {
        Label3->setText(QString(EventLines::PeerExitedCaption));
        traceEvent(*this, SoftphoneEvent::PeerLost, EventLines::PeerLost());
    });
}

void Form1::oQELT_SnapShotEnd()
{
    untrapped([&] { traceEvent(*this, SoftphoneEvent::SnapShotEnd, EventLines::SnapShotEnd()); });
}

void Form1::oQELT_SnapShotStart()
{
    untrapped([&] { traceEvent(*this, SoftphoneEvent::SnapShotStart, EventLines::SnapShotStart()); });
}

void Form1::oQELT_SpeedDialUpdate(qint32 lineRef, const QString& LineLabel, qint32 State, qint32 Button)
{
    untrapped([&] {
        traceEvent(*this, SoftphoneEvent::SpeedDialUpdate,
                   EventLines::SpeedDialUpdate(lineRef, LineLabel, State, Button));
    });
}

void Form1::oQELT_SpkVolume(qint32 Value)
{
    untrapped([&] { traceEvent(*this, SoftphoneEvent::SpkVolume, EventLines::SpkVolume(Value)); });
}

void Form1::oQELT_StationRegister(bool succ)
{
    // The one event with a row in the table but no trace line; its outcome shows in Label3 alone.
    untrapped([&] { Label3->setText(EventLines::StationRegisterCaption(succ)); });
}
