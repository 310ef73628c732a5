/*
 * Fixes the exact text shown for softphone events and which events move the selection to the new
 * line. The formatting functions already run while the data table is built, so text() merely
 * compares two finished strings per row. The second pair of tests sorts the events into two
 * hand-written lists and checks the decision for each entry. Comparison is exact, so spacing,
 * capitals and punctuation are part of what callers can rely on.
 */
#include "core/softphone/eventlines.h"

#include <QtTest>
#include <limits>

using namespace EventLines;

class TestEventLines : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void selectsNewLine_data();
    void selectsNewLine();
};

void TestEventLines::text_data()
{
    // Both columns are QString, because the functions under test take differing arguments and
    // could not share one set of input columns.
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    // The extremes show that the full signed 32-bit range is printed, down to -2147483648 and up
    // to 2147483647.
    constexpr qint32 Min = std::numeric_limits<qint32>::min();
    constexpr qint32 Max = std::numeric_limits<qint32>::max();

    // Counts are printed as plain signed decimals; a negative one is neither refused nor clamped.
    QTest::newRow("Buttons 0") << Buttons(0) << u"Event Buttons -> Total Buttons = 0"_qs;
    QTest::newRow("Buttons negative") << Buttons(-5) << u"Event Buttons -> Total Buttons = -5"_qs;
    QTest::newRow("Buttons max") << Buttons(Max) << u"Event Buttons -> Total Buttons = 2147483647"_qs;

    QTest::newRow("CallParkReturned") << CallParkReturned(u"1234"_qs) << u"oQELT_CallParkReturned: 1234"_qs;
    QTest::newRow("CallParkReturned empty") << CallParkReturned(u""_qs) << u"oQELT_CallParkReturned: "_qs;
    // Two blanks follow the colon: one belongs to the fixed text, the other to the argument.
    QTest::newRow("CallParkReturned untrimmed")
        << CallParkReturned(u" 12 "_qs) << u"oQELT_CallParkReturned:  12 "_qs;

    QTest::newRow("ConnectionKeepAlive") << ConnectionKeepAlive() << u"oQELT_ConnectionKeepAlive"_qs;

    // 1 and 0 have words of their own. The rows after them show that other values, negative ones
    // included, give Unknown, so the state must not be treated as a boolean.
    QTest::newRow("ConnectionStateChanged 1")
        << ConnectionStateChanged(1) << u"oQELT_ConnectionStateChanged -> Connected"_qs;
    QTest::newRow("ConnectionStateChanged 0")
        << ConnectionStateChanged(0) << u"oQELT_ConnectionStateChanged -> Disconnected"_qs;
    QTest::newRow("ConnectionStateChanged 2")
        << ConnectionStateChanged(2) << u"oQELT_ConnectionStateChanged -> Unknown"_qs;
    QTest::newRow("ConnectionStateChanged -1")
        << ConnectionStateChanged(-1) << u"oQELT_ConnectionStateChanged -> Unknown"_qs;
    QTest::newRow("ConnectionStateChanged 5")
        << ConnectionStateChanged(5) << u"oQELT_ConnectionStateChanged -> Unknown"_qs;
    QTest::newRow("ConnectionStateChanged min")
        << ConnectionStateChanged(Min) << u"oQELT_ConnectionStateChanged -> Unknown"_qs;

    // The expected text runs "Busy" and "Call ID" together. Adding a blank in the formatter would
    // fail this row and the other Destination rows.
    QTest::newRow("DestinationBusy 7") << DestinationBusy(7) << u"Event Destination -> BusyCall ID : 7"_qs;
    QTest::newRow("DestinationBusy -3") << DestinationBusy(-3) << u"Event Destination -> BusyCall ID : -3"_qs;
    QTest::newRow("DestinationHangUp 0")
        << DestinationHangUp(0) << u"Event Destination -> Hung upCall ID : 0"_qs;
    QTest::newRow("DestinationPickUp 42")
        << DestinationPickUp(42) << u"Event Destination -> AnsweredCall ID : 42"_qs;
    QTest::newRow("DestinationPickUp min")
        << DestinationPickUp(Min) << u"Event Destination -> AnsweredCall ID : -2147483648"_qs;

    QTest::newRow("DisplayUpdate") << DisplayUpdate(u"Hello"_qs, 3)
                                   << u"oQELT_DisplayUpdate - Caption:Hello, Postion:3"_qs;
    QTest::newRow("DisplayUpdate empty negative")
        << DisplayUpdate(u""_qs, -1) << u"oQELT_DisplayUpdate - Caption:, Postion:-1"_qs;
    // Markup passes through unescaped, as these functions produce plain text. A view that
    // interprets markup has to take care of that itself.
    QTest::newRow("DisplayUpdate markup kept")
        << DisplayUpdate(u"<b>x</b>"_qs, 0) << u"oQELT_DisplayUpdate - Caption:<b>x</b>, Postion:0"_qs;

    QTest::newRow("IncomingCall caller before line")
        << IncomingCall(5, u"Line 1"_qs, u"555-1234"_qs)
        << u"Event IncomingCall -> Call ID : 5 Caller : 555-1234>> calling on : Line 1"_qs;
    QTest::newRow("IncomingCall empty caller")
        << IncomingCall(9, u"2001"_qs, u""_qs)
        << u"Event IncomingCall -> Call ID : 9 Caller : >> calling on : 2001"_qs;
    QTest::newRow("IncomingCall negative id empty texts")
        << IncomingCall(-1, u""_qs, u""_qs)
        << u"Event IncomingCall -> Call ID : -1 Caller : >> calling on : "_qs;
    // Characters outside ASCII must arrive unchanged, whether from Latin-1 (U+00EB) or beyond it
    // (U+260E).
    QTest::newRow("IncomingCall non-ASCII caller")
        << IncomingCall(1, u"L"_qs, u"Zo\u00EB \u260E"_qs)
        << u"Event IncomingCall -> Call ID : 1 Caller : Zo\u00EB \u260E>> calling on : L"_qs;

    QTest::newRow("LineUpdate")
        << LineUpdate(1, 22, u"Main"_qs, u"2001"_qs, 4, u"Bob"_qs, 1, 0, 3)
        << u"LineRef:1<<callRef:22<<LineLabel:Main<<Extension:2001<<State:4<<OtherParty:Bob<<Origin:1<<MWI:0<<Button:3"_qs;
    // Six different negative numbers make a swap of any two numeric arguments visible, which the
    // row above cannot do because line reference and origin are both 1 there.
    QTest::newRow("LineUpdate empty texts negative numbers")
        << LineUpdate(-1, -2, u""_qs, u""_qs, -3, u""_qs, -4, -5, -6)
        << u"LineRef:-1<<callRef:-2<<LineLabel:<<Extension:<<State:-3<<OtherParty:<<Origin:-4<<MWI:-5<<Button:-6"_qs;
    // "&amp;" must not turn into "&" or gain a second escape; label, extension and other party are
    // copied as they are.
    QTest::newRow("LineUpdate markup kept")
        << LineUpdate(0, 0, u"<i>a</i>"_qs, u"&amp;"_qs, 0, u"<b>x</b>"_qs, 0, 0, 0)
        << u"LineRef:0<<callRef:0<<LineLabel:<i>a</i><<Extension:&amp;<<State:0<<OtherParty:<b>x</b><<Origin:0<<MWI:0<<Button:0"_qs;
    // Takes the same nine arguments as LineUpdate, but the extension 2001 is left out of the text,
    // field name and all.
    QTest::newRow("LineUpdateLabel has no extension")
        << LineUpdateLabel(1, 22, u"Main"_qs, u"2001"_qs, 4, u"Bob"_qs, 1, 0, 3)
        << u"LineRef:1<<callRef:22<<LineLabel:Main<<State:4<<OtherParty:Bob<<Origin:1<<MWI:0<<Button:3"_qs;
    QTest::newRow("LineUpdateLabel empty texts negative numbers")
        << LineUpdateLabel(-1, -2, u""_qs, u""_qs, -3, u""_qs, -4, -5, -6)
        << u"LineRef:-1<<callRef:-2<<LineLabel:<<State:-3<<OtherParty:<<Origin:-4<<MWI:-5<<Button:-6"_qs;

    // Mute is printed as the number it came as, not as a word like the register state further
    // down.
    QTest::newRow("MicVolume") << MicVolume(10, 0) << u"oQELT_MicVolume - Value:10, Mute:0"_qs;
    QTest::newRow("MicVolume negative") << MicVolume(-1, 1) << u"oQELT_MicVolume - Value:-1, Mute:1"_qs;

    QTest::newRow("MWI lineRef before state") << MWI(1, 2) << u"Event MWI -> Line 2MWI state = 1"_qs;
    QTest::newRow("MWI negative") << MWI(-1, 0) << u"Event MWI -> Line 0MWI state = -1"_qs;

    QTest::newRow("PeerConnected") << PeerConnected() << u"Event PeerConnected -> QELT-PC Running"_qs;
    QTest::newRow("PeerLost") << PeerLost() << u"Event PeerLost -> QELT-PC Exited"_qs;
    // The conversion gives the value the type of the column. Both captions also form the ends of
    // the PeerConnected and PeerLost lines above, so the wording has to change in both places
    // together.
    QTest::newRow("running caption") << QString(PeerRunningCaption) << u"QELT-PC Running"_qs;
    QTest::newRow("exited caption") << QString(PeerExitedCaption) << u"QELT-PC Exited"_qs;

    QTest::newRow("SnapShotEnd") << SnapShotEnd() << u"Event SnapShot -> End"_qs;
    QTest::newRow("SnapShotStart") << SnapShotStart() << u"Event SnapShot -> Start"_qs;

    QTest::newRow("SpeedDialUpdate")
        << SpeedDialUpdate(1, u"Lbl"_qs, 0, 3)
        << u"oQELT_SpeedDialUpdate - lineRef:1, LineLabel:Lbl, State:0, Button:3"_qs;
    QTest::newRow("SpeedDialUpdate empty negative")
        << SpeedDialUpdate(-1, u""_qs, -2, -3)
        << u"oQELT_SpeedDialUpdate - lineRef:-1, LineLabel:, State:-2, Button:-3"_qs;

    QTest::newRow("SpkVolume") << SpkVolume(-7) << u"oQELT_SpkVolume - Value:-7"_qs;

    // The words are capitalised, unlike the true and false that Qt's own conversions produce.
    QTest::newRow("StationRegister true") << StationRegisterCaption(true) << u"Register = True"_qs;
    QTest::newRow("StationRegister false") << StationRegisterCaption(false) << u"Register = False"_qs;
}

void TestEventLines::text()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestEventLines::selectsNewLine_data()
{
    QTest::addColumn<SoftphoneEvent>("event");
    QTest::addColumn<bool>("selects");

    // The pairs carry a name beside the event so that a failing row can be told by its label. Note
    // that MicVolume is in this list but SpkVolume in the other.
    const std::pair<SoftphoneEvent, const char*> selecting[] = {
        {SoftphoneEvent::Buttons, "Buttons"},
        {SoftphoneEvent::DestinationBusy, "DestinationBusy"},
        {SoftphoneEvent::DestinationHangUp, "DestinationHangUp"},
        {SoftphoneEvent::DestinationPickUp, "DestinationPickUp"},
        {SoftphoneEvent::IncomingCall, "IncomingCall"},
        {SoftphoneEvent::LineUpdate, "LineUpdate"},
        {SoftphoneEvent::MicVolume, "MicVolume"},
        {SoftphoneEvent::MWI, "MWI"},
        {SoftphoneEvent::PeerConnected, "PeerConnected"},
        {SoftphoneEvent::PeerLost, "PeerLost"},
        {SoftphoneEvent::SnapShotEnd, "SnapShotEnd"},
        {SoftphoneEvent::SnapShotStart, "SnapShotStart"},
        {SoftphoneEvent::SpeedDialUpdate, "SpeedDialUpdate"}};
    for (const auto& [event, name] : selecting)
        QTest::newRow(name) << event << true;

    // The lists hold 13 and 6 entries, and their sum of 19 must equal SoftphoneEventCount. A new
    // event therefore fails the check below until it is put into one of them.
    const std::pair<SoftphoneEvent, const char*> leaving[] = {
        {SoftphoneEvent::CallParkReturned, "CallParkReturned"},
        {SoftphoneEvent::ConnectionKeepAlive, "ConnectionKeepAlive"},
        {SoftphoneEvent::ConnectionStateChanged, "ConnectionStateChanged"},
        {SoftphoneEvent::DisplayUpdate, "DisplayUpdate"},
        {SoftphoneEvent::SpkVolume, "SpkVolume"},
        {SoftphoneEvent::StationRegister, "StationRegister"}};
    for (const auto& [event, name] : leaving)
        QTest::newRow(name) << event << false;

    // Every event is decided by one of the two lists.
    QCOMPARE(int(std::size(selecting) + std::size(leaving)), SoftphoneEventCount);
}

void TestEventLines::selectsNewLine()
{
    QFETCH(SoftphoneEvent, event);
    QFETCH(bool, selects);
    // The qualifier is needed: inside this method the plain name would find the test slot itself,
    // which hides the function from the using directive.
    QCOMPARE(EventLines::selectsNewLine(event), selects);
}

QTEST_GUILESS_MAIN(TestEventLines)
#include "tst_eventlines.moc"
