// The components' events raised at the window: the trace line each writes,
// whether it selects that line, the controls it changes before and after the
// line, and the calls it makes.
#include "formchecks.h"
#include "formharness.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QtTest>
#include <functional>

using RaiseEvents = std::function<void(FakeQeltApi&)>;
// Registers the function type with Qt's meta-type system, through which addColumn stores it and
// QFETCH returns it. The macro specialises a Qt template, so it stands outside the unnamed
// namespace.
Q_DECLARE_METATYPE(RaiseEvents)

namespace {

// Lines the trace holds before the event; the first is selected and in view,
// the last is out of sight.
constexpr int OlderLines = 60;

const QStringList PickUpConfiguration{
    u"SetRecordAllCalls(true)"_qs,       u"SetRecordingFileFormat(1)"_qs,
    u"SetCompressionFormat(101)"_qs,     u"SetRecordingFileDir(\"c:\\voicetemp\\\")"_qs,
    u"SetRecordingFileName(\"abc\")"_qs,
};

} // namespace

// Raises signals on the fake components and compares the whole visible result: trace lines,
// selection, scroll position, control states, calls and error boxes. Comparing everything, and not
// just what an event should change, also catches side effects.
class TestEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void softphoneEvent_data();
    void softphoneEvent();
    void labelsShowMarkupLiterally();
    void mobilityEvent_data();
    void mobilityEvent();
    void mobilityButton_data();
    void mobilityButton();

private:
    // For each test, a loaded window of fresh fakes shown on the offscreen
    // screen, its trace holding the older lines with the first one selected;
    // log and error boxes emptied.
    std::unique_ptr<FormHarness> h;
};

void TestEvents::initTestCase()
{
    // Must run before the first form is loaded, so that standard paths lead to test directories
    // and not to the user's own.
    QStandardPaths::setTestModeEnabled(true);
}

void TestEvents::init()
{
    h = std::make_unique<FormHarness>();
    h->load();
    h->form->show();
    // Scroll ranges and item rectangles are meaningful only after the list has been laid out in a
    // shown window.
    QVERIFY(QTest::qWaitForWindowExposed(h->form.get()));
    for (int i = 0; i < OlderLines; ++i)
        h->form->AppendTrace(u"older line "_qs + QString::number(i), false);
    // The older lines are added without selecting, so row 0 has to be selected here. It is the
    // mark by which a non-selecting event is recognised.
    h->form->List1->setCurrentRow(0);
    h->form->List1->scrollToTop();
    QCoreApplication::processEvents();
    // Both checks secure the starting point. At the top, with a range above zero, the last line
    // lies out of view, so the scroll bar reveals whether an event scrolled to it.
    QCOMPARE(h->form->List1->verticalScrollBar()->value(), 0);
    QVERIFY(h->form->List1->verticalScrollBar()->maximum() > 0);
    // Cleared last, so that calls or messages from loading the form don't count as results of the
    // event under test.
    h->log.clear();
    h->errorBox.texts.clear();
}

void TestEvents::cleanup()
{
    h.reset();
}

void TestEvents::softphoneEvent_data()
{
    // The function that raises one or more events on the fake. Several in one row test their
    // combined effect in order.
    QTest::addColumn<RaiseEvents>("raise");
    QTest::addColumn<QVariantMap>("fields"); // controls as earlier actions left them
    QTest::addColumn<QStringList>("lines");  // the new trace lines, in order
    QTest::addColumn<int>("selected");       // index into lines of the selected line; -1: the older one stays
    QTest::addColumn<QVariantMap>("changed"); // controls changed by the events, as they end
    QTest::addColumn<QVariantMap>("atLine");  // controls as they stand when the last line is added
    // The exact calls the events cause, in order; an empty list means that none may be made.
    QTest::addColumn<QStringList>("calls");

    // Builds a row from the values that matter to it. The later arguments default to no changed
    // controls, no check at the line, no calls and no prepared fields. The parameter order differs
    // from the column order: fields is the second column but the last parameter.
    const auto row = [](const char* name, const RaiseEvents& raise, const QStringList& lines, int selected,
                        const QVariantMap& changed = {}, const QVariantMap& atLine = {},
                        const QStringList& calls = {}, const QVariantMap& fields = {}) {
        QTest::newRow(name) << raise << fields << lines << selected << changed << atLine << calls;
    };
    // Long enough to show any shortening of the text. The lambdas below capture it by value
    // because they run after this function has returned.
    const QString longText(10000, u'x');
    const QString label4 = u"Label4"_qs;
    const QString label3 = u"Label3"_qs;

    row(
        "Buttons 0", [](FakeQeltApi& q) { emit q.Buttons(0); }, {u"Event Buttons -> Total Buttons = 0"_qs},
        0);
    // The lowest int is written as a subtraction because 2147483648 doesn't fit an int, so the
    // plain literal would have a wider type.
    row(
        "Buttons most negative", [](FakeQeltApi& q) { emit q.Buttons(-2147483647 - 1); },
        {u"Event Buttons -> Total Buttons = -2147483648"_qs}, 0);
    row(
        "CallParkReturned with markup", [](FakeQeltApi& q) { emit q.CallParkReturned(u"<b>x</b>"_qs); },
        {u"oQELT_CallParkReturned: <b>x</b>"_qs}, -1);
    // An empty text still produces a line, which ends with the blank after the colon.
    row(
        "CallParkReturned empty", [](FakeQeltApi& q) { emit q.CallParkReturned(u""_qs); },
        {u"oQELT_CallParkReturned: "_qs}, -1);
    row(
        "CallParkReturned long", [longText](FakeQeltApi& q) { emit q.CallParkReturned(longText); },
        {u"oQELT_CallParkReturned: "_qs + longText}, -1);
    // Text after the NUL shows that nothing stops there. The prefix ends in a blank and the text
    // begins with one, hence the two blanks after the colon.
    row(
        "CallParkReturned keeps blanks, tabs, line breaks and NUL",
        [](FakeQeltApi& q) { emit q.CallParkReturned(u" 5\t5 \r\n"_qs + QChar(0) + u"&amp; "_qs); },
        {u"oQELT_CallParkReturned:  5\t5 \r\n"_qs + QChar(0) + u"&amp; "_qs}, -1);
    row(
        "ConnectionKeepAlive", [](FakeQeltApi& q) { emit q.ConnectionKeepAlive(); },
        {u"oQELT_ConnectionKeepAlive"_qs}, -1);
    row(
        "ConnectionStateChanged 0", [](FakeQeltApi& q) { emit q.ConnectionStateChanged(0); },
        {u"oQELT_ConnectionStateChanged -> Disconnected"_qs}, -1);
    row(
        "ConnectionStateChanged 1", [](FakeQeltApi& q) { emit q.ConnectionStateChanged(1); },
        {u"oQELT_ConnectionStateChanged -> Connected"_qs}, -1);
    // Values other than 0 and 1 read "Unknown", on both sides of the known pair and at the ends of
    // the int range.
    row(
        "ConnectionStateChanged 2", [](FakeQeltApi& q) { emit q.ConnectionStateChanged(2); },
        {u"oQELT_ConnectionStateChanged -> Unknown"_qs}, -1);
    row(
        "ConnectionStateChanged -1", [](FakeQeltApi& q) { emit q.ConnectionStateChanged(-1); },
        {u"oQELT_ConnectionStateChanged -> Unknown"_qs}, -1);
    row(
        "ConnectionStateChanged 5", [](FakeQeltApi& q) { emit q.ConnectionStateChanged(5); },
        {u"oQELT_ConnectionStateChanged -> Unknown"_qs}, -1);
    row(
        "ConnectionStateChanged at both ends of the range",
        [](FakeQeltApi& q) {
            emit q.ConnectionStateChanged(-2147483647 - 1);
            emit q.ConnectionStateChanged(2147483647);
        },
        {u"oQELT_ConnectionStateChanged -> Unknown"_qs, u"oQELT_ConnectionStateChanged -> Unknown"_qs}, -1);
    // "BusyCall ID" is the exact expected text; the comparison allows no blank between the words.
    row(
        "DestinationBusy 7", [](FakeQeltApi& q) { emit q.DestinationBusy(7); },
        {u"Event Destination -> BusyCall ID : 7"_qs}, 0);
    row(
        "DestinationBusy -3", [](FakeQeltApi& q) { emit q.DestinationBusy(-3); },
        {u"Event Destination -> BusyCall ID : -3"_qs}, 0);
    row(
        "DestinationHangUp", [](FakeQeltApi& q) { emit q.DestinationHangUp(2147483647); },
        {u"Event Destination -> Hung upCall ID : 2147483647"_qs}, 0);
    // The prepared fields all differ from the configuration, so the expected calls prove that
    // fixed values are sent and not the controls' contents. "#calls" at 0 means the trace line
    // comes before the first call, and the empty change list means the controls keep their values.
    row("DestinationPickUp: line, then the fixed configuration",
        [](FakeQeltApi& q) { emit q.DestinationPickUp(5); }, {u"Event Destination -> AnsweredCall ID : 5"_qs},
        0, {}, {{u"#calls"_qs, 0}}, PickUpConfiguration,
        {{u"chkRecordAllCalls"_qs, false},
         {u"cmbFileFormat"_qs, u"VTA"_qs},
         {u"cmbCompressionFormat"_qs, u"GSM_RTP_PAYLOAD"_qs},
         {u"txtRecordingFileDir"_qs, u"d:\\mine"_qs},
         {u"txtRecordingFileName"_qs, u"mine"_qs}});
    // Five calls are already made when the second line appears, so the first event finishes its
    // configuration before the next is handled. Ten calls remain at the end.
    row(
        "DestinationPickUp twice sends it twice",
        [](FakeQeltApi& q) {
            emit q.DestinationPickUp(-5);
            emit q.DestinationPickUp(6);
        },
        {u"Event Destination -> AnsweredCall ID : -5"_qs, u"Event Destination -> AnsweredCall ID : 6"_qs}, 1,
        {}, {{u"#calls"_qs, 5}}, PickUpConfiguration + PickUpConfiguration);
    // Non-ASCII characters are written as escapes, so the test doesn't depend on the encoding of
    // the source file.
    row(
        "DisplayUpdate with markup and non-ASCII",
        [](FakeQeltApi& q) { emit q.DisplayUpdate(u"Men\u00fc <b>1</b> \u4e2d"_qs, -7); },
        {u"oQELT_DisplayUpdate - Caption:Men\u00fc <b>1</b> \u4e2d, Postion:-7"_qs}, -1);
    row(
        "DisplayUpdate with an empty caption",
        [](FakeQeltApi& q) { emit q.DisplayUpdate(u""_qs, 2147483647); },
        {u"oQELT_DisplayUpdate - Caption:, Postion:2147483647"_qs}, -1);
    row(
        "DisplayUpdate long", [longText](FakeQeltApi& q) { emit q.DisplayUpdate(longText, 0); },
        {u"oQELT_DisplayUpdate - Caption:"_qs + longText + u", Postion:0"_qs}, -1);
    // The order is visible from the two maps: at the line the call ID is filled in but Command21
    // is still disabled, and at the end it is enabled. The caller's own closing bracket meets the
    // separator, which gives ">>>".
    row("IncomingCall: field, line, then Answer enabled",
        [](FakeQeltApi& q) { emit q.IncomingCall(42, u"Line 1"_qs, u"Alice <a@b>"_qs); },
        {u"Event IncomingCall -> Call ID : 42 Caller : Alice <a@b>>> calling on : Line 1"_qs}, 0,
        {{u"txtCallID"_qs, u"42"_qs}, {u"Command21"_qs, u"enabled"_qs}},
        {{u"txtCallID"_qs, u"42"_qs}, {u"Command21"_qs, u"disabled"_qs}});
    // Without a map for the moment of the line, only the final state of the controls is checked.
    row("IncomingCall with empty texts and a negative id",
        [](FakeQeltApi& q) { emit q.IncomingCall(-1, u""_qs, u""_qs); },
        {u"Event IncomingCall -> Call ID : -1 Caller : >> calling on : "_qs}, 0,
        {{u"txtCallID"_qs, u"-1"_qs}, {u"Command21"_qs, u"enabled"_qs}});
    row("IncomingCall with the most negative id and markup in both texts",
        [](FakeQeltApi& q) { emit q.IncomingCall(-2147483647 - 1, u"<b>L2</b>"_qs, u" <i>Bob</i> "_qs); },
        {u"Event IncomingCall -> Call ID : -2147483648 Caller :  <i>Bob</i> >> calling on : <b>L2</b>"_qs}, 0,
        {{u"txtCallID"_qs, u"-2147483648"_qs}, {u"Command21"_qs, u"enabled"_qs}},
        {{u"txtCallID"_qs, u"-2147483648"_qs}, {u"Command21"_qs, u"disabled"_qs}});
    row("IncomingCall with a long caller",
        [longText](FakeQeltApi& q) { emit q.IncomingCall(3, u"L"_qs, longText); },
        {u"Event IncomingCall -> Call ID : 3 Caller : "_qs + longText + u">> calling on : L"_qs}, 0,
        {{u"txtCallID"_qs, u"3"_qs}, {u"Command21"_qs, u"enabled"_qs}});
    // The field starts with typed text, which the first call replaces and the second replaces
    // again. Command21 is already enabled at the second line, because the first event enabled it.
    row("a second IncomingCall overwrites the field",
        [](FakeQeltApi& q) {
            emit q.IncomingCall(7, u"L1"_qs, u"A"_qs);
            emit q.IncomingCall(8, u"L2"_qs, u"B"_qs);
        },
        {u"Event IncomingCall -> Call ID : 7 Caller : A>> calling on : L1"_qs,
         u"Event IncomingCall -> Call ID : 8 Caller : B>> calling on : L2"_qs},
        1, {{u"txtCallID"_qs, u"8"_qs}, {u"Command21"_qs, u"enabled"_qs}},
        {{u"txtCallID"_qs, u"8"_qs}, {u"Command21"_qs, u"enabled"_qs}}, {},
        {{u"txtCallID"_qs, u"typed by the user"_qs}});
    // The same update is written in two forms: Label4 leaves out "<<Extension:7001", while the
    // trace line includes it. The label already has its new text when the line is added.
    row("LineUpdate: label without, line with the extension",
        [](FakeQeltApi& q) { emit q.LineUpdate(1, 22, u"Line One"_qs, u"7001"_qs, 3, u"Bob"_qs, 1, 0, 4); },
        {u"LineRef:1<<callRef:22<<LineLabel:Line "
         u"One<<Extension:7001<<State:3<<OtherParty:Bob<<Origin:1<<MWI:0"
         u"<<Button:4"_qs},
        0,
        {{label4,
          u"LineRef:1<<callRef:22<<LineLabel:Line One<<State:3<<OtherParty:Bob<<Origin:1<<MWI:0<<Button:4"_qs}},
        {{label4,
          u"LineRef:1<<callRef:22<<LineLabel:Line One<<State:3<<OtherParty:Bob<<Origin:1<<MWI:0<<Button:4"_qs}});
    row("LineUpdate with empty texts and negative numbers",
        [](FakeQeltApi& q) { emit q.LineUpdate(-1, -2, u""_qs, u""_qs, -3, u""_qs, -4, -5, -6); },
        {u"LineRef:-1<<callRef:-2<<LineLabel:<<Extension:<<State:-3<<OtherParty:<<Origin:-4<<MWI:-5<<Button:-6"_qs},
        0,
        {{label4,
          u"LineRef:-1<<callRef:-2<<LineLabel:<<State:-3<<OtherParty:<<Origin:-4<<MWI:-5<<Button:-6"_qs}});
    // The trace keeps both updates, the label just the latest.
    row("LineUpdate with markup, the last one stays",
        [](FakeQeltApi& q) {
            emit q.LineUpdate(1, 1, u"first"_qs, u"1"_qs, 1, u"x"_qs, 1, 1, 1);
            emit q.LineUpdate(2, 0, u"<b>L</b>"_qs, u"<i>7</i>"_qs, 0, u"&amp;"_qs, 0, 1, 0);
        },
        {u"LineRef:1<<callRef:1<<LineLabel:first<<Extension:1<<State:1<<OtherParty:x<<Origin:1<<MWI:1<<Button:1"_qs,
         u"LineRef:2<<callRef:0<<LineLabel:<b>L</b><<Extension:<i>7</"
         u"i><<State:0<<OtherParty:&amp;<<Origin:0<<MWI:1"
         u"<<Button:0"_qs},
        1,
        {{label4,
          u"LineRef:2<<callRef:0<<LineLabel:<b>L</b><<State:0<<OtherParty:&amp;<<Origin:0<<MWI:1<<Button:0"_qs}});
    // Blanks around the extension are kept, and the long texts appear in full in both the label
    // and the line.
    row("LineUpdate with long texts and the range's ends",
        [longText](FakeQeltApi& q) {
            emit q.LineUpdate(2147483647, -2147483647 - 1, longText, u" 70 01 "_qs, 0, longText, 2147483647,
                              -2147483647 - 1, 0);
        },
        {u"LineRef:2147483647<<callRef:-2147483648<<LineLabel:"_qs + longText +
         u"<<Extension: 70 01 <<State:0<<OtherParty:"_qs + longText +
         u"<<Origin:2147483647<<MWI:-2147483648<<Button:0"_qs},
        0,
        {{label4, u"LineRef:2147483647<<callRef:-2147483648<<LineLabel:"_qs + longText +
                      u"<<State:0<<OtherParty:"_qs + longText +
                      u"<<Origin:2147483647<<MWI:-2147483648<<Button:0"_qs}},
        {{label4, u"LineRef:2147483647<<callRef:-2147483648<<LineLabel:"_qs + longText +
                      u"<<State:0<<OtherParty:"_qs + longText +
                      u"<<Origin:2147483647<<MWI:-2147483648<<Button:0"_qs}});
    row(
        "MicVolume", [](FakeQeltApi& q) { emit q.MicVolume(50, -1); },
        {u"oQELT_MicVolume - Value:50, Mute:-1"_qs}, 0);
    row(
        "MWI prints lineRef before State", [](FakeQeltApi& q) { emit q.MWI(1, 2); },
        {u"Event MWI -> Line 2MWI state = 1"_qs}, 0);
    // The label has its new text in both maps, so it is set before the line is written.
    row("PeerConnected sets Label3 first", [](FakeQeltApi& q) { emit q.PeerConnected(); },
        {u"Event PeerConnected -> QELT-PC Running"_qs}, 0, {{label3, u"QELT-PC Running"_qs}},
        {{label3, u"QELT-PC Running"_qs}});
    row("PeerLost sets Label3 first", [](FakeQeltApi& q) { emit q.PeerLost(); },
        {u"Event PeerLost -> QELT-PC Exited"_qs}, 0, {{label3, u"QELT-PC Exited"_qs}},
        {{label3, u"QELT-PC Exited"_qs}});
    row(
        "SnapShotEnd", [](FakeQeltApi& q) { emit q.SnapShotEnd(); }, {u"Event SnapShot -> End"_qs}, 0);
    row(
        "SnapShotStart", [](FakeQeltApi& q) { emit q.SnapShotStart(); }, {u"Event SnapShot -> Start"_qs}, 0);
    row(
        "SpeedDialUpdate", [](FakeQeltApi& q) { emit q.SpeedDialUpdate(3, u"Speed <i>1</i>"_qs, -1, 12); },
        {u"oQELT_SpeedDialUpdate - lineRef:3, LineLabel:Speed <i>1</i>, State:-1, Button:12"_qs}, 0);
    row(
        "SpeedDialUpdate long label, negative numbers",
        [longText](FakeQeltApi& q) { emit q.SpeedDialUpdate(-1, longText, -2147483647 - 1, -3); },
        {u"oQELT_SpeedDialUpdate - lineRef:-1, LineLabel:"_qs + longText +
         u", State:-2147483648, Button:-3"_qs},
        0);
    row(
        "MWI with negative numbers", [](FakeQeltApi& q) { emit q.MWI(-1, -2); },
        {u"Event MWI -> Line -2MWI state = -1"_qs}, 0);
    row(
        "SpeedDialUpdate empty label", [](FakeQeltApi& q) { emit q.SpeedDialUpdate(0, u""_qs, 0, 0); },
        {u"oQELT_SpeedDialUpdate - lineRef:0, LineLabel:, State:0, Button:0"_qs}, 0);
    // This event leaves the selection alone, unlike MicVolume, which selects its line.
    row(
        "SpkVolume", [](FakeQeltApi& q) { emit q.SpkVolume(-100); }, {u"oQELT_SpkVolume - Value:-100"_qs},
        -1);
    // The label is the sole trace of this event: no line is added, so the older selection stays.
    row("StationRegister true writes no line", [](FakeQeltApi& q) { emit q.StationRegister(true); }, {}, -1,
        {{label3, u"Register = True"_qs}});
    row("StationRegister false writes no line", [](FakeQeltApi& q) { emit q.StationRegister(false); }, {}, -1,
        {{label3, u"Register = False"_qs}});
    // Three kinds of event write to Label3. The rows from here on check that the last one raised
    // decides its text, in either order.
    row("Label3: PeerConnected after StationRegister",
        [](FakeQeltApi& q) {
            emit q.StationRegister(false);
            emit q.PeerConnected();
        },
        {u"Event PeerConnected -> QELT-PC Running"_qs}, 0, {{label3, u"QELT-PC Running"_qs}});
    row("Label3: StationRegister after PeerConnected",
        [](FakeQeltApi& q) {
            emit q.PeerConnected();
            emit q.StationRegister(true);
        },
        {u"Event PeerConnected -> QELT-PC Running"_qs}, 0, {{label3, u"Register = True"_qs}});
    row("Label3: PeerLost after PeerConnected",
        [](FakeQeltApi& q) {
            emit q.PeerConnected();
            emit q.PeerLost();
        },
        {u"Event PeerConnected -> QELT-PC Running"_qs, u"Event PeerLost -> QELT-PC Exited"_qs}, 1,
        {{label3, u"QELT-PC Exited"_qs}});
    // Buttons selects its line at index 0. The two later events add lines below it without moving
    // the selection.
    row(
        "a non-selecting event keeps the selection of a selecting one",
        [](FakeQeltApi& q) {
            emit q.Buttons(1);
            emit q.SpkVolume(2);
            emit q.ConnectionKeepAlive();
        },
        {u"Event Buttons -> Total Buttons = 1"_qs, u"oQELT_SpkVolume - Value:2"_qs,
         u"oQELT_ConnectionKeepAlive"_qs},
        0);
}

void TestEvents::softphoneEvent()
{
    QFETCH(RaiseEvents, raise);
    QFETCH(QVariantMap, fields);
    QFETCH(QStringList, lines);
    QFETCH(int, selected);
    QFETCH(QVariantMap, changed);
    QFETCH(QVariantMap, atLine);
    QFETCH(QStringList, calls);

    // The fields are set before the snapshot, so their values belong to the starting state and
    // don't show up as changes.
    QVERIFY(setFields(*h->form, fields));
    const QStringList older = h->traceLines();
    const ControlStates before = controlStates(*h->form);
    // Attached after the older lines are in place, so it records just the lines that the event
    // adds. It notes the controls and the number of calls at the moment each line arrives, which
    // can't be seen afterwards.
    TraceProbe probe(*h->form, h->log);

    raise(*h->factory.qelt);
    // Lets queued work such as layout and scrolling finish before the result is compared.
    QCoreApplication::processEvents();

    // Comparing the whole trace shows that the older lines are untouched and that nothing else was
    // added.
    QCOMPARE(h->traceLines(), older + lines);
    QListWidget* list = h->form->List1;
    if (selected < 0) {
        QCOMPARE(h->selectedTraceRow(), 0);
        QCOMPARE(list->verticalScrollBar()->value(), 0);
    } else {
        // New lines follow the 60 older ones, so an index of 1 means row 61. This relies on the
        // trace being empty after loading.
        const int row = OlderLines + selected;
        QCOMPARE(h->selectedTraceRow(), row);
        // The row started out of view, so finding part of it inside the viewport proves that the
        // list scrolled to it.
        QVERIFY(list->viewport()->rect().intersects(list->visualItemRect(list->item(row))));
    }
    // Starts from the earlier states and applies the expected changes, so a control that changed
    // without being named also fails.
    QCOMPARE(controlStates(*h->form), withChanges(before, changed));
    QCOMPARE(callTexts(h->log), calls);
    QCOMPARE(h->errorBox.texts, QStringList{});

    // Rows that expect no line also have an empty atLine map, so last() below isn't reached with
    // an empty list.
    QCOMPARE(probe.statesAtLine.size(), lines.size());
    for (auto it = atLine.cbegin(); it != atLine.cend(); ++it) {
        // "#calls" is no control but a key for the number of calls made by the time of the last
        // line.
        if (it.key() == u"#calls"_qs)
            QCOMPARE(probe.callsAtLine.last(), it.value().toInt());
        else
            QCOMPARE(probe.statesAtLine.last().value(it.key()), it.value().toString());
    }
}

void TestEvents::labelsShowMarkupLiterally()
{
    emit h->factory.qelt->LineUpdate(1, 2, u"<b>bold</b>"_qs, u"x"_qs, 0, u"<br>"_qs, 0, 0, 0);
    // Shown as the characters received, never as rich text.
    QCOMPARE(h->form->Label4->textFormat(), Qt::PlainText);
    // A QLabel guesses the format from the text by default, and would render tags such as these.
    // Label3 needs the same setting although this event doesn't write to it.
    QCOMPARE(h->form->Label3->textFormat(), Qt::PlainText);
    // text() returns the stored characters under any format, so it is the format checks above that
    // prove how they are displayed.
    QCOMPARE(
        h->form->Label4->text(),
        u"LineRef:1<<callRef:2<<LineLabel:<b>bold</b><<State:0<<OtherParty:<br><<Origin:0<<MWI:0<<Button:0"_qs);
}

void TestEvents::mobilityEvent_data()
{
    QTest::addColumn<bool>("login");
    QTest::addColumn<bool>("res");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("calls");

    // The error code is asked for after a failure only; a success must make no call.
    const QStringList asked{u"Extn.LastErrorCode()"_qs};
    // A code is prepared although the login succeeded. It must not appear in the line.
    QTest::newRow("login true") << true << true << 5 << u"Login -> Successful"_qs << QStringList{};
    QTest::newRow("logout true") << false << true << 5 << u"Logout -> Successful"_qs << QStringList{};

    const char* const loginReasons[] = {"No error",
                                        "Invalid server address",
                                        "Another user logged on",
                                        "Device does not allow logon",
                                        "Unknown device",
                                        "Authentication failed",
                                        "MSXML component failed to load",
                                        "Unknown error"};
    // The index is the code. Logout names fewer reasons than login: codes 2, 3 and 5 have a text
    // for login but read "Unknown error" here.
    const char* const logoutReasons[] = {
        "No error",      "Invalid server address",         "Unknown error", "Unknown error", "Unknown device",
        "Unknown error", "MSXML component failed to load", "Unknown error"};
    // Code 7 is the first one without a reason of its own, so the loop covers the known codes and
    // one step beyond. Both arrays need an entry for each code up to the limit.
    for (int code = 0; code <= 7; ++code) {
        QTest::addRow("login false, code %d", code)
            << true << false << code
            << u"Login -> Failed. Reason code %1 (%2)"_qs.arg(code).arg(QString::fromUtf8(loginReasons[code]))
            << asked;
        QTest::addRow("logout false, code %d", code)
            << false << false << code
            << u"Logout -> Failed. Reason code %1 (%2)"_qs.arg(code).arg(
                   QString::fromUtf8(logoutReasons[code]))
            << asked;
    }
    // A negative code must also lead to "Unknown error" and be printed with its sign.
    QTest::newRow("login false, code -1")
        << true << false << -1 << u"Login -> Failed. Reason code -1 (Unknown error)"_qs << asked;
    QTest::newRow("logout false, code -1")
        << false << false << -1 << u"Logout -> Failed. Reason code -1 (Unknown error)"_qs << asked;
    QTest::newRow("login false, most negative code")
        << true << false << (-2147483647 - 1)
        << u"Login -> Failed. Reason code -2147483648 (Unknown error)"_qs << asked;
}

void TestEvents::mobilityEvent()
{
    QFETCH(bool, login);
    QFETCH(bool, res);
    QFETCH(int, code);
    QFETCH(QString, line);
    QFETCH(QStringList, calls);

    // Set for each row, because the form asks for the code while it handles the event and the
    // answer has to be ready by then.
    h->log.setResult(u"Extn.LastErrorCode"_qs, code);
    const QStringList older = h->traceLines();
    const ControlStates before = controlStates(*h->form);

    if (login)
        emit h->factory.extn->evLogin(res);
    else
        emit h->factory.extn->evLogout(res);

    // Read directly after the signal, without processing events, so the line must be written
    // before the emit returns.
    QCOMPARE(h->traceLines(), older + QStringList{line});
    QCOMPARE(h->selectedTraceRow(), OlderLines);
    QCOMPARE(callTexts(h->log), calls);
    QCOMPARE(h->errorBox.texts, QStringList{});
    // These events write to the trace and change no control, whether they report success or
    // failure.
    QCOMPARE(controlStates(*h->form), before);
}

void TestEvents::mobilityButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("line");

    // The expected call holds the password as typed, because it comes from the fake's record of
    // what the component received.
    QTest::newRow("Login true") << u"Command56"_qs << true << u"Extn.Login(\"srv\", \"uid\", \"pwd\")"_qs
                                << u"Extension Mobility Login: Success"_qs;
    QTest::newRow("Login false") << u"Command56"_qs << false << u"Extn.Login(\"srv\", \"uid\", \"pwd\")"_qs
                                 << u"Extension Mobility Login: Failed"_qs;
    QTest::newRow("Logout true") << u"Command57"_qs << true << u"Extn.Logout(\"srv\", \"uid\", \"pwd\")"_qs
                                 << u"Extension Mobility Logout: Success"_qs;
    QTest::newRow("Logout false") << u"Command57"_qs << false << u"Extn.Logout(\"srv\", \"uid\", \"pwd\")"_qs
                                  << u"Extension Mobility Logout: Failed"_qs;
}

void TestEvents::mobilityButton()
{
    QFETCH(QString, button);
    QFETCH(bool, result);
    QFETCH(QString, call);
    QFETCH(QString, line);

    QVERIFY(setFields(*h->form, {{u"txtExtMobilityServer"_qs, u"srv"_qs},
                                 {u"txtExtMobilityUID"_qs, u"uid"_qs},
                                 {u"txtExtMobilityPWD"_qs, u"pwd"_qs}}));
    // The result goes to the operation behind the clicked button: Command56 logs in and Command57
    // logs out.
    h->log.setResult(button == u"Command56"_qs ? u"Extn.Login"_qs : u"Extn.Logout"_qs, result);
    const QStringList older = h->traceLines();

    QVERIFY(h->click(button));
    // Checked before the event is raised, since that event moves the selection on by one row.
    QCOMPARE(h->selectedTraceRow(), OlderLines);
    // The outcome event that follows adds its own line after the button's.
    emit h->factory.extn->evLogin(true);

    // A login event is raised for the logout rows too, so the second line is the same for all rows
    // and the first comes from the button.
    QCOMPARE(h->traceLines(), (older + QStringList{line, u"Login -> Successful"_qs}));
    QCOMPARE(h->selectedTraceRow(), OlderLines + 1);
    // One call in all: the button's own. A successful event asks for no error code.
    QCOMPARE(callTexts(h->log), QStringList{call});
    QCOMPARE(h->errorBox.texts, QStringList{});
}

// Gives this test its own main function. The moc output is included below because the class with
// Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestEvents)
#include "tst_events.moc"
