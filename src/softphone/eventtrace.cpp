// Form1's handlers of the softphone's events: each builds its trace line,
// does the effects listed before the line, appends it, then the effects after.
// Whether a line becomes the selected one comes from EventLines' one table.
// None of them traps failures.
#include "app/form1.h"
#include "media/recordingcodes.h"
#include "softphone/eventlines.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Turns softphone events into trace rows and window updates. Every handler runs its body as a
// lambda through untrapped, and all but the station registration one pass AppendTrace a text from
// EventLines plus the select flag looked up by event name. That name is a separate string literal,
// so renaming an event means changing the text builder and the lookup key together. The lambdas
// capture by reference and hold nothing of their own, so they must run before the handler returns.
// Label3 is shared by three handlers, and whichever ran last decides its text.
void Form1::oQELT_Buttons(qint32 Value)
{
    untrapped([&] { AppendTrace(EventLines::Buttons(Value), EventLines::selectsNewLine("Buttons")); });
}

void Form1::oQELT_CallParkReturned(const QString& Number)
{
    untrapped([&] {
        AppendTrace(EventLines::CallParkReturned(Number), EventLines::selectsNewLine("CallParkReturned"));
    });
}

void Form1::oQELT_ConnectionKeepAlive()
{
    untrapped([&] {
        AppendTrace(EventLines::ConnectionKeepAlive(), EventLines::selectsNewLine("ConnectionKeepAlive"));
    });
}

void Form1::oQELT_ConnectionStateChanged(qint32 lngNewState)
{
    untrapped([&] {
        AppendTrace(EventLines::ConnectionStateChanged(lngNewState),
                    EventLines::selectsNewLine("ConnectionStateChanged"));
    });
}

void Form1::oQELT_DestinationBusy(qint32 id)
{
    untrapped(
        [&] { AppendTrace(EventLines::DestinationBusy(id), EventLines::selectsNewLine("DestinationBusy")); });
}

void Form1::oQELT_DestinationHangUp(qint32 id)
{
    untrapped([&] {
        AppendTrace(EventLines::DestinationHangUp(id), EventLines::selectsNewLine("DestinationHangUp"));
    });
}

void Form1::oQELT_DestinationPickUp(qint32 id)
{
    // The id only goes into the trace line; the settings below are the same for whichever call was
    // picked up.
    untrapped([&] {
        AppendTrace(EventLines::DestinationPickUp(id), EventLines::selectsNewLine("DestinationPickUp"));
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
        AppendTrace(EventLines::DisplayUpdate(Caption, Position),
                    EventLines::selectsNewLine("DisplayUpdate"));
    });
}

void Form1::oQELT_IncomingCall(qint32 id, const QString& line, const QString& callerId)
{
    untrapped([&] {
        // Shows the id in decimal, so 17 becomes "17", and replaces the id of an earlier call. It
        // is set before the append, so the field already holds the new id if the append throws.
        txtCallID->setText(QString::number(id));
        AppendTrace(EventLines::IncomingCall(id, line, callerId), EventLines::selectsNewLine("IncomingCall"));
        // Reached only when the append returned normally; an exception there leaves the button as
        // it was.
        Command21->setEnabled(true);
    });
}

void Form1::oQELT_LineUpdate(qint32 lineRef, qint32 callRef, const QString& LineLabel,
                             const QString& LineNumber, qint32 State, const QString& OtherParty,
                             qint32 Origin, qint32 MWI, qint32 Button)
{
    untrapped([&] {
        // The label is overwritten on each update and so shows just the latest one, while the
        // trace gets a row for each. Both texts are built from the same nine values, so a new
        // parameter has to go into both calls.
        Label4->setText(EventLines::LineUpdateLabel(lineRef, callRef, LineLabel, LineNumber, State,
                                                    OtherParty, Origin, MWI, Button));
        AppendTrace(EventLines::LineUpdate(lineRef, callRef, LineLabel, LineNumber, State, OtherParty, Origin,
                                           MWI, Button),
                    EventLines::selectsNewLine("LineUpdate"));
    });
}

void Form1::oQELT_MicVolume(qint32 Value, qint32 mute)
{
    untrapped(
        [&] { AppendTrace(EventLines::MicVolume(Value, mute), EventLines::selectsNewLine("MicVolume")); });
}

void Form1::oQELT_MWI(qint32 State, qint32 lineRef)
{
    // State comes before lineRef, and both are qint32, so a swapped pair would still compile.
    untrapped([&] { AppendTrace(EventLines::MWI(State, lineRef), EventLines::selectsNewLine("MWI")); });
}

void Form1::oQELT_PeerConnected()
{
    untrapped([&] {
        Label3->setText(QString(EventLines::PeerRunningCaption));
        AppendTrace(EventLines::PeerConnected(), EventLines::selectsNewLine("PeerConnected"));
    });
}

void Form1::oQELT_PeerLost()
{
    untrapped([&] {
        // Only the caption and the trace change here; txtCallID and Command21 keep what the last
        // incoming call gave them.
        Label3->setText(QString(EventLines::PeerExitedCaption));
        AppendTrace(EventLines::PeerLost(), EventLines::selectsNewLine("PeerLost"));
    });
}

void Form1::oQELT_SnapShotEnd()
{
    untrapped([&] { AppendTrace(EventLines::SnapShotEnd(), EventLines::selectsNewLine("SnapShotEnd")); });
}

void Form1::oQELT_SnapShotStart()
{
    untrapped([&] { AppendTrace(EventLines::SnapShotStart(), EventLines::selectsNewLine("SnapShotStart")); });
}

void Form1::oQELT_SpeedDialUpdate(qint32 lineRef, const QString& LineLabel, qint32 State, qint32 Button)
{
    untrapped([&] {
        AppendTrace(EventLines::SpeedDialUpdate(lineRef, LineLabel, State, Button),
                    EventLines::selectsNewLine("SpeedDialUpdate"));
    });
}

void Form1::oQELT_SpkVolume(qint32 Value)
{
    untrapped([&] { AppendTrace(EventLines::SpkVolume(Value), EventLines::selectsNewLine("SpkVolume")); });
}

void Form1::oQELT_StationRegister(bool succ)
{
    // Leaves no trace row and looks up no select flag: the result shows only in Label3, where it
    // replaces the peer caption until the next peer event overwrites it.
    untrapped([&] { Label3->setText(EventLines::StationRegisterCaption(succ)); });
}
