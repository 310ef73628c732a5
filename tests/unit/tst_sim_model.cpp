/*
 * Drives a SoftphoneModel built from a fixed configuration and checks both the events it raises
 * and the state it ends in. Most tables carry lambdas: an arrange step brings a new model to its
 * starting point, settle() runs the event loop until nothing is pending, the Recorder is emptied,
 * and the act step then produces the events under test. The event loop is needed because events
 * arrive after an operation has returned. Refused operations must throw a SimError and leave state
 * and event list untouched, while ACD calls answer with a bool. The remaining tests cover reset,
 * reading of the configuration and formatting of calls.
 */
#include "qeltpc1adaptor.h"
#include "sim/simconfig.h"
#include "sim/simerror.h"
#include "sim/simevent.h"
#include "sim/softkeys.h"
#include "sim/softphonemodel.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using Step = std::function<void(SoftphoneModel&)>;
using Query = std::function<bool(SoftphoneModel&)>;
// QTest::addColumn and QFETCH keep table values by meta type, so both function types have to be
// declared to Qt before a column can hold a lambda. The macro specialises a Qt template and
// therefore stands at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Query)

namespace {
// Numbers with a fixed far end, so each table row knows what follows a dial.
SimConfig testConfig()
{
    // Starts from the defaults of SimConfig. The line numbers 201 to 203 and the Voicemail speed
    // dial in the expected events are not set here, so a change of those defaults breaks rows in
    // several tables.
    SimConfig config;
    // Zero delays let settle() finish quickly, but the actions still go through the event loop.
    // Tests that depend on a delay copy this configuration and raise the one value they need, as
    // the park, keep-alive and registration tests do.
    config.ringbackDelayMs = 0;
    config.registerDelayMs = 0;
    config.keepAliveSeconds = 0;
    config.parkReturnMs = 0;
    // Applies to every number without an entry below, so "100", "777" and "9000" are answered at
    // once.
    config.defaultFarEnd = FarEndRule{FarEndRule::Kind::Answer, 0};
    config.farEndByNumber.insert(QStringLiteral("300"), FarEndRule{FarEndRule::Kind::Busy, 0});
    // With no answer the call stays in state 3 with nothing left pending. Rows use 400 whenever
    // they need a call that is still ringing out after settle().
    config.farEndByNumber.insert(QStringLiteral("400"), FarEndRule{FarEndRule::Kind::NoAnswer, 0});
    config.farEndByNumber.insert(QStringLiteral("500"), FarEndRule{FarEndRule::Kind::Reject, 0});
    config.acdServer = QStringLiteral("acd.test");
    config.acdPort = QStringLiteral("4500");
    config.notReadyReasons = {QStringLiteral("Break"), QStringLiteral("Lunch")};
    config.logoutReasons = {QStringLiteral("End of shift")};
    // Agent2 has an empty extension, which the login accepts with any extension, while agent1 must
    // give 201. The differing passwords also allow a row where one agent uses the password of the
    // other.
    config.acdAgents = {{QStringLiteral("agent1"), QStringLiteral("pw1"), QStringLiteral("201")},
                        {QStringLiteral("agent2"), QStringLiteral("pw2"), QString()}};
    return config;
}

// Runs the model's timed actions and queued events to the end.
void settle(SoftphoneModel& model)
{
    // qWaitFor processes events while it polls, which is what moves the model forward. After 5
    // seconds without reaching zero it prints a warning and returns, so the comparison that
    // follows in the test is what fails. An action with a long timer, such as a park time of 60000
    // ms, cannot be waited for here.
    if (!QTest::qWaitFor([&] { return model.pendingActions() == 0; }, 5000))
        qWarning("the model did not settle");
}

// LineUpdate shortened to line, state and call ("L1=5/c1"); DisplayUpdate
// left out unless asked for; every other event in full.
QString compact(const SimEvent& event)
{
    if (event.name == QLatin1String("LineUpdate"))
        return QStringLiteral("L%1=%2/c%3")
            .arg(event.args[0].toInt())
            .arg(event.args[4].toInt())
            .arg(event.args[1].toInt());
    return event.toString();
}

// Collects the events of one model in the order they are raised. The connected lambda holds this,
// so a Recorder must stay at its address and live for as long as the model can still raise events.
struct Recorder
{
    // Events are seen from this moment on, so the tests create the recorder directly after the
    // model and before the first operation.
    explicit Recorder(SoftphoneModel& model)
    {
        // The model is the context object, so the connection ends when the model is destroyed.
        QObject::connect(model.events(), &SoftphoneEvents::eventRaised, &model,
                         [this](const SimEvent& e) { events << e; });
    }
    // DisplayUpdate is dropped by default so that tables about call states do not depend on
    // display texts. Tests that must prove total silence, and the softkey table, pass true.
    QStringList compacted(bool withDisplay = false) const
    {
        QStringList out;
        for (const SimEvent& e : events) {
            if (withDisplay || e.name != QLatin1String("DisplayUpdate"))
                out << compact(e);
        }
        return out;
    }
    // Public because tests empty it between arranging and acting, and read the full events from
    // it.
    QList<SimEvent> events;
};

QList<int> lineStates(const SoftphoneModel& model)
{
    QList<int> states;
    for (const auto& line : model.calls().lines())
        states << line.state;
    return states;
}

// Puts lines, calls, audio levels and ACD state into one text, so that two models, or one model at
// two moments, can be compared and a mismatch is readable. Whatever is missing here goes unnoticed
// by such a comparison; resetRestoresTheStart() therefore checks the recording flag, the event
// switch and the last dialled number separately.
QString describe(const SoftphoneModel& model)
{
    QStringList parts;
    for (const auto& line : model.calls().lines())
        parts << QStringLiteral("line %1 state %2 call %3 mwi %4")
                     .arg(line.line)
                     .arg(line.state)
                     .arg(line.callId)
                     .arg(line.mwi);
    for (const auto& call : model.calls().calls())
        parts << QStringLiteral("call %1 line %2 state %3 party %4 rec %5")
                     .arg(call.id)
                     .arg(call.line)
                     .arg(call.state)
                     .arg(call.otherParty)
                     .arg(call.recording);
    parts << QStringLiteral("mic %1/%2 spk %3/%4 acd %5")
                 .arg(model.audio().micLevel())
                 .arg(model.audio().micMuted())
                 .arg(model.audio().speakerLevel())
                 .arg(model.audio().speakerMuted())
                 .arg(model.acd().stateText());
    return parts.join(QLatin1Char('\n'));
}

void connectedCall(SoftphoneModel& m)
{
    m.calls().makeCall(QStringLiteral("100"));
    settle(m);
}

void conference(SoftphoneModel& m)
{
    connectedCall(m);
    m.calls().initiateConference(QStringLiteral("100"));
    settle(m);
    m.calls().completeConference();
    settle(m);
}
} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot it is named after. The class has no fields: each test builds its own model, so no row can
// influence the next and call ids begin at 1 every time.
class TestSimModel : public QObject
{
    Q_OBJECT

private slots:
    void operations_data();
    void operations();
    void lineUpdateCarriesTheCallsParty_data();
    void lineUpdateCarriesTheCallsParty();
    void refusedOperations_data();
    void refusedOperations();
    void eventsFollowTheOperation();
    void parkedCallReturnsOrIsPickedUp();
    void acd_data();
    void acd();
    void acdQueriesFetchTheTexts();
    void acdWithoutAgentsAcceptsNobody();
    void softkeys_data();
    void softkeys();
    void everyCatalogueSoftkeyIsKnown();
    void recordingAndPlayback();
    void startRegistersAndEveryEventMatchesTheContract();
    void resetRestoresTheStart();
    void resetKeepsTheRegistration_data();
    void resetKeepsTheRegistration();
    void farEndRuleParsing_data();
    void farEndRuleParsing();
    void configFromSettings();
    void configArraysHaveACap_data();
    void configArraysHaveACap();
    void formatCall_data();
    void formatCall();
};

void TestSimModel::operations_data()
{
    // A row checks the type of every streamed value against its column. A bare lambda has a type
    // of its own, so the rows wrap lambdas in Step(...), and the order of the values must match
    // the order of these columns.
    QTest::addColumn<Step>("arrange");
    QTest::addColumn<Step>("act");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QList<int>>("states");

    const Step nothing = [](SoftphoneModel&) {};
    // A dial passes through 2 and 3 before it reaches 5, and DestinationPickUp follows the line
    // update for the connected state.
    QTest::newRow("dial, far end answers")
        << nothing << Step([](SoftphoneModel& m) { m.calls().makeCall("100"); })
        << QStringList{"L1=2/c1", "L1=3/c1", "L1=5/c1", "DestinationPickUp(1)"} << QList<int>{5, 0, 0};
    // A busy line stays in state 7 until somebody ends the call; it does not go back to 0 by
    // itself.
    QTest::newRow("dial, far end busy")
        << nothing << Step([](SoftphoneModel& m) { m.calls().makeCall("300"); })
        << QStringList{"L1=2/c1", "L1=3/c1", "L1=7/c1", "DestinationBusy(1)"} << QList<int>{7, 0, 0};
    // On a rejection the DestinationHangUp comes before the line update to 0, the reverse of the
    // order used for an answer or a busy far end.
    QTest::newRow("dial, far end rejects")
        << nothing << Step([](SoftphoneModel& m) { m.calls().makeCall("500"); })
        << QStringList{"L1=2/c1", "L1=3/c1", "DestinationHangUp(1)", "L1=0/c1"} << QList<int>{0, 0, 0};
    QTest::newRow("dial, no answer keeps ringing")
        << nothing << Step([](SoftphoneModel& m) { m.calls().makeCall("400"); })
        << QStringList{"L1=2/c1", "L1=3/c1"} << QList<int>{3, 0, 0};
    QTest::newRow("dial from line 2")
        << nothing << Step([](SoftphoneModel& m) { m.calls().makeCallFromLine(2, "100"); })
        << QStringList{"L2=2/c1", "L2=3/c1", "L2=5/c1", "DestinationPickUp(1)"} << QList<int>{0, 5, 0};
    QTest::newRow("second call holds the connected one")
        << Step(connectedCall) << Step([](SoftphoneModel& m) { m.calls().makeCall("100"); })
        << QStringList{"L1=6/c1", "L2=2/c2", "L2=3/c2", "L2=5/c2", "DestinationPickUp(2)"}
        << QList<int>{6, 5, 0};
    QTest::newRow("dial uses the line with dial tone")
        << Step([](SoftphoneModel& m) { m.calls().offHookLine(2); })
        << Step([](SoftphoneModel& m) { m.calls().makeCall("400"); }) << QStringList{"L2=2/c1", "L2=3/c1"}
        << QList<int>{0, 3, 0};
    // IncomingCall names the call id, the line's own number and the caller, and comes before the
    // update to state 4.
    QTest::newRow("incoming call") << nothing
                                   << Step([](SoftphoneModel& m) { m.simulateIncomingCall(2, "555"); })
                                   << QStringList{"IncomingCall(1, \"202\", \"555\")", "L2=4/c1"}
                                   << QList<int>{0, 4, 0};
    QTest::newRow("incoming call on any line takes the first free")
        << Step(connectedCall) << Step([](SoftphoneModel& m) { m.simulateIncomingCall(0, ""); })
        << QStringList{"IncomingCall(2, \"202\", \"\")", "L2=4/c2"} << QList<int>{5, 4, 0};
    QTest::newRow("answer") << Step([](SoftphoneModel& m) { m.simulateIncomingCall(1, "555"); })
                            << Step([](SoftphoneModel& m) { m.calls().answerCall(1); })
                            << QStringList{"L1=5/c1"} << QList<int>{5, 0, 0};
    // The argument of answerCall() is a call id, not a line number. Call 1 is held before call 2
    // is connected.
    QTest::newRow("answer holds the connected call") << Step([](SoftphoneModel& m) {
        connectedCall(m);
        m.simulateIncomingCall(0, "555");
    }) << Step([](SoftphoneModel& m) { m.calls().answerCall(2); })
                                                     << QStringList{"L1=6/c1", "L2=5/c2"}
                                                     << QList<int>{6, 5, 0};
    QTest::newRow("off hook answers the ringing call")
        << Step([](SoftphoneModel& m) { m.simulateIncomingCall(3, "555"); })
        << Step([](SoftphoneModel& m) { m.calls().offHook(); }) << QStringList{"L3=5/c1"}
        << QList<int>{0, 0, 5};
    // Dial tone exists without a call, so the update carries call id 0.
    QTest::newRow("off hook gives dial tone")
        << nothing << Step([](SoftphoneModel& m) { m.calls().offHook(); }) << QStringList{"L1=1/c0"}
        << QList<int>{1, 0, 0};
    QTest::newRow("on hook line ends dial tone") << Step([](SoftphoneModel& m) { m.calls().offHookLine(2); })
                                                 << Step([](SoftphoneModel& m) { m.calls().onHookLine(2); })
                                                 << QStringList{"L2=0/c0"} << QList<int>{0, 0, 0};
    // The same method that ends dial tone on an empty line ends the call here, and the update
    // names the call that was on the line.
    QTest::newRow("on hook line ends its call")
        << Step(connectedCall) << Step([](SoftphoneModel& m) { m.calls().onHookLine(1); })
        << QStringList{"L1=0/c1"} << QList<int>{0, 0, 0};
    QTest::newRow("hold") << Step(connectedCall) << Step([](SoftphoneModel& m) { m.calls().holdCall(); })
                          << QStringList{"L1=6/c1"} << QList<int>{6, 0, 0};
    QTest::newRow("resume") << Step([](SoftphoneModel& m) {
        connectedCall(m);
        m.calls().holdCall();
    }) << Step([](SoftphoneModel& m) { m.calls().resumeCall(1); })
                            << QStringList{"L1=5/c1"} << QList<int>{5, 0, 0};
    // Two connectedCall() steps leave call 1 held and call 2 connected. Resuming call 1 first
    // holds call 2 and then connects call 1, and the events must come in that order.
    QTest::newRow("resume swaps with the connected call") << Step([](SoftphoneModel& m) {
        connectedCall(m);
        connectedCall(m);
    }) << Step([](SoftphoneModel& m) { m.calls().resumeCall(1); })
                                                          << QStringList{"L2=6/c2", "L1=5/c1"}
                                                          << QList<int>{5, 6, 0};
    QTest::newRow("end call") << Step(connectedCall) << Step([](SoftphoneModel& m) { m.calls().endCall(); })
                              << QStringList{"L1=0/c1"} << QList<int>{0, 0, 0};
    QTest::newRow("end call while ringing out") << Step([](SoftphoneModel& m) {
        m.calls().makeCall("400");
        settle(m);
    }) << Step([](SoftphoneModel& m) { m.calls().endCall(); })
                                                << QStringList{"L1=0/c1"} << QList<int>{0, 0, 0};
    // A hang-up by the far end is announced with DestinationHangUp before the line goes free.
    // Ending the call from this side, as in the end call row, raises the line update alone.
    QTest::newRow("far end hangs up")
        << Step(connectedCall) << Step([](SoftphoneModel& m) { m.simulateFarEndHangUp(1); })
        << QStringList{"DestinationHangUp(1)", "L1=0/c1"} << QList<int>{0, 0, 0};
    QTest::newRow("caller gives up while ringing")
        << Step([](SoftphoneModel& m) { m.simulateIncomingCall(1, "555"); })
        << Step([](SoftphoneModel& m) { m.simulateFarEndHangUp(1); })
        << QStringList{"DestinationHangUp(1)", "L1=0/c1"} << QList<int>{0, 0, 0};
    // The rule for 400 never answers by itself, so the answer can only come from
    // simulateFarEndAnswer(). It produces the same two events as an automatic answer.
    QTest::newRow("far end answers on request") << Step([](SoftphoneModel& m) {
        m.calls().makeCall("400");
        settle(m);
    }) << Step([](SoftphoneModel& m) { m.simulateFarEndAnswer(1); })
                                                << QStringList{"L1=5/c1", "DestinationPickUp(1)"}
                                                << QList<int>{5, 0, 0};
    QTest::newRow("far end busy on request") << Step([](SoftphoneModel& m) {
        m.calls().makeCall("400");
        settle(m);
    }) << Step([](SoftphoneModel& m) { m.simulateFarEndBusy(1); })
                                             << QStringList{"L1=7/c1", "DestinationBusy(1)"}
                                             << QList<int>{7, 0, 0};
    QTest::newRow("blind transfer") << Step(connectedCall)
                                    << Step([](SoftphoneModel& m) { m.calls().blindTransfer("777"); })
                                    << QStringList{"L1=0/c1"} << QList<int>{0, 0, 0};
    // Starting a transfer looks from outside like a second call: the first one is held and the
    // target is dialled on the next free line.
    QTest::newRow("initiate transfer")
        << Step(connectedCall) << Step([](SoftphoneModel& m) { m.calls().initiateTransfer("100"); })
        << QStringList{"L1=6/c1", "L2=2/c2", "L2=3/c2", "L2=5/c2", "DestinationPickUp(2)"}
        << QList<int>{6, 5, 0};
    QTest::newRow("complete transfer") << Step([](SoftphoneModel& m) {
        connectedCall(m);
        m.calls().initiateTransfer("100");
        settle(m);
    }) << Step([](SoftphoneModel& m) { m.calls().completeTransfer(); })
                                       << QStringList{"L2=0/c2", "L1=0/c1"} << QList<int>{0, 0, 0};
    // A transfer may be completed while the target still rings. A conference may not, as
    // refusedOperations_data() shows.
    QTest::newRow("complete transfer while the target rings") << Step([](SoftphoneModel& m) {
        connectedCall(m);
        m.calls().initiateTransfer("400");
        settle(m);
    }) << Step([](SoftphoneModel& m) { m.calls().completeTransfer(); })
                                                              << QStringList{"L2=0/c2", "L1=0/c1"}
                                                              << QList<int>{0, 0, 0};
    QTest::newRow("complete conference") << Step([](SoftphoneModel& m) {
        connectedCall(m);
        m.calls().initiateConference("100");
        settle(m);
    }) << Step([](SoftphoneModel& m) { m.calls().completeConference(); })
                                         << QStringList{"L1=8/c1", "L2=8/c2"} << QList<int>{8, 8, 0};
    // There is no completeConference() here. The answer of the second party joins both calls, so
    // L1=8 and L2=8 come after DestinationPickUp(2).
    QTest::newRow("blind conference joins on answer") << Step(connectedCall) << Step([](SoftphoneModel& m) {
        m.calls().blindConference("100");
    }) << QStringList{"L1=6/c1", "L2=2/c2", "L2=3/c2", "L2=5/c2", "DestinationPickUp(2)",
                      "L1=8/c1", "L2=8/c2"} << QList<int>{8, 8, 0};
    // Without an answer there is nothing to join. Call 1 stays held in state 6 and is not resumed
    // for the user.
    QTest::newRow("blind conference to a busy number keeps the call held")
        << Step(connectedCall) << Step([](SoftphoneModel& m) { m.calls().blindConference("300"); })
        << QStringList{"L1=6/c1", "L2=2/c2", "L2=3/c2", "L2=7/c2", "DestinationBusy(2)"}
        << QList<int>{6, 7, 0};
    // A conference needs two far ends, so when call 2 leaves, call 1 falls back from 8 to the
    // plain connected state 5.
    QTest::newRow("conferee leaves, the other stays connected")
        << Step(conference) << Step([](SoftphoneModel& m) { m.simulateFarEndHangUp(2); })
        << QStringList{"DestinationHangUp(2)", "L2=0/c2", "L1=5/c1"} << QList<int>{5, 0, 0};
    QTest::newRow("end call ends the conference")
        << Step(conference) << Step([](SoftphoneModel& m) { m.calls().endCall(); })
        << QStringList{"L1=0/c1", "L2=0/c2"} << QList<int>{0, 0, 0};
    QTest::newRow("redial") << Step([](SoftphoneModel& m) {
        m.calls().makeCall("400");
        settle(m);
        m.calls().endCall();
    }) << Step([](SoftphoneModel& m) { m.calls().redial(); })
                            << QStringList{"L1=2/c2", "L1=3/c2"} << QList<int>{3, 0, 0};
    // The number behind the messages key has no rule of its own, so the default rule answers it
    // and the events equal those of a normal dial.
    QTest::newRow("messages call the voicemail")
        << nothing << Step([](SoftphoneModel& m) { m.calls().showMessages(); })
        << QStringList{"L1=2/c1", "L1=3/c1", "L1=5/c1", "DestinationPickUp(1)"} << QList<int>{5, 0, 0};
    QTest::newRow("meet-me") << nothing << Step([](SoftphoneModel& m) { m.calls().meetMe("9000"); })
                             << QStringList{"L1=2/c1", "L1=3/c1", "L1=5/c1", "DestinationPickUp(1)"}
                             << QList<int>{5, 0, 0};
    QTest::newRow("snapshot") << Step([](SoftphoneModel& m) { m.simulateIncomingCall(2, "555"); })
                              << Step([](SoftphoneModel& m) { m.calls().phoneStateSnapshot(); })
                              << QStringList{"SnapShotStart()", "Buttons(4)",
                                             "L1=0/c0",         "L2=4/c1",
                                             "L3=0/c0",         "SpeedDialUpdate(4, \"Voicemail\", 0, 4)",
                                             "SnapShotEnd()"}
                              << QList<int>{0, 4, 0};
    // MWI gives the lamp state first and the line second. A line update follows although the line
    // has no call, because the lamp is also part of that event.
    QTest::newRow("message waiting") << nothing
                                     << Step([](SoftphoneModel& m) { m.simulateMessageWaiting(2, true); })
                                     << QStringList{"MWI(1, 2)", "L2=0/c0"} << QList<int>{0, 0, 0};
    QTest::newRow("mic volume up") << nothing << Step([](SoftphoneModel& m) { m.audio().micVolumeUp(); })
                                   << QStringList{"MicVolume(6, 0)"} << QList<int>{0, 0, 0};
    // The level starts at 5, so five of the eight steps reach the limit of 10. A further step
    // changes nothing but still reports MicVolume(10, 0).
    QTest::newRow("mic volume stays at the top") << Step([](SoftphoneModel& m) {
        for (int i = 0; i < 8; ++i)
            m.audio().micVolumeUp();
    }) << Step([](SoftphoneModel& m) { m.audio().micVolumeUp(); })
                                                 << QStringList{"MicVolume(10, 0)"} << QList<int>{0, 0, 0};
    QTest::newRow("mute mic") << nothing << Step([](SoftphoneModel& m) { m.audio().muteMic(1); })
                              << QStringList{"MicVolume(5, 1)"} << QList<int>{0, 0, 0};
    // Five of the seven steps bring the level from 5 to 0. Another step down is no error and
    // reports 0 again.
    QTest::newRow("speaker volume stays at the bottom") << Step([](SoftphoneModel& m) {
        for (int i = 0; i < 7; ++i)
            m.audio().speakerVolumeDown();
    }) << Step([](SoftphoneModel& m) { m.audio().speakerVolumeDown(); })
                                                        << QStringList{"SpkVolume(0)"} << QList<int>{0, 0, 0};
    // A muted speaker reports 0 while its own level is kept, which is why the next row gets 5 back
    // after unmuting. The microphone differs: it reports its level and a separate mute flag, as in
    // MicVolume(5, 1).
    QTest::newRow("mute speaker reports what is heard")
        << nothing << Step([](SoftphoneModel& m) { m.audio().muteSpeaker(true); })
        << QStringList{"SpkVolume(0)"} << QList<int>{0, 0, 0};
    QTest::newRow("unmute speaker") << Step([](SoftphoneModel& m) { m.audio().muteSpeaker(true); })
                                    << Step([](SoftphoneModel& m) { m.audio().muteSpeaker(false); })
                                    << QStringList{"SpkVolume(5)"} << QList<int>{0, 0, 0};
    // An empty list is the expected result. The row proves that the digit is accepted and that the
    // call remains connected.
    QTest::newRow("DTMF in a call sends no event")
        << Step(connectedCall) << Step([](SoftphoneModel& m) { m.sendDtmf("#"); }) << QStringList{}
        << QList<int>{5, 0, 0};
}

void TestSimModel::operations()
{
    QFETCH(Step, arrange);
    QFETCH(Step, act);
    QFETCH(QStringList, events);
    QFETCH(QList<int>, states);

    SoftphoneModel model(testConfig());
    Recorder recorder(model);
    arrange(model);
    settle(model);
    // Drops what the arrange step raised. This has to follow settle(), or late events of the
    // arrange step would be counted for the act step.
    recorder.events.clear();

    act(model);
    settle(model);

    QCOMPARE(recorder.compacted(), events);
    QCOMPARE(lineStates(model), states);
}

// Checks LineUpdate in full. The expected events are one text with a line feed between them, and
// they cover the beginning of the run, not necessarily all of it.
void TestSimModel::lineUpdateCarriesTheCallsParty_data()
{
    QTest::addColumn<Step>("act");
    QTest::addColumn<QString>("firstEvents");

    // The seventh value is 1 for an outgoing call, 2 for an incoming one and 0 when the line has
    // no call. The eighth is the message lamp.
    QTest::newRow("outgoing") << Step([](SoftphoneModel& m) { m.calls().makeCall("400"); })
                              << "LineUpdate(1, 1, \"Line 1\", \"201\", 2, \"400\", 1, 0, 1)\n"
                                 "DisplayUpdate(\"Dialing 400\", 1)";
    QTest::newRow("incoming") << Step([](SoftphoneModel& m) { m.simulateIncomingCall(3, "555"); })
                              << "IncomingCall(1, \"203\", \"555\")\n"
                                 "LineUpdate(3, 1, \"Line 3\", \"203\", 4, \"555\", 2, 0, 3)\n"
                                 "DisplayUpdate(\"Incoming call from 555\", 3)";
    // The lamp changes from 0 to 1 in the second update, while state 4, party 555 and call 1 must
    // be repeated unchanged. An update that carried the lamp alone would wipe the caller from a
    // client's view.
    QTest::newRow("message waiting on a ringing line")
        << Step([](SoftphoneModel& m) {
               m.simulateIncomingCall(2, "555");
               m.simulateMessageWaiting(2, true);
           })
        << "IncomingCall(1, \"202\", \"555\")\n"
           "LineUpdate(2, 1, \"Line 2\", \"202\", 4, \"555\", 2, 0, 2)\n"
           "DisplayUpdate(\"Incoming call from 555\", 2)\n"
           "MWI(1, 2)\n"
           "LineUpdate(2, 1, \"Line 2\", \"202\", 4, \"555\", 2, 1, 2)";
    // Both operations run before the first event is delivered. The first LineUpdate must still
    // show state 4 and party 555, so an event has to carry the values from the moment of its
    // operation and not those at delivery.
    QTest::newRow("ended call leaves an empty party")
        << Step([](SoftphoneModel& m) {
               m.simulateIncomingCall(1, "555");
               m.simulateFarEndHangUp(1);
           })
        << "IncomingCall(1, \"201\", \"555\")\n"
           "LineUpdate(1, 1, \"Line 1\", \"201\", 4, \"555\", 2, 0, 1)\n"
           "DisplayUpdate(\"Incoming call from 555\", 1)\n"
           "DestinationHangUp(1)\n"
           "LineUpdate(1, 1, \"Line 1\", \"201\", 0, \"\", 0, 0, 1)\n"
           "DisplayUpdate(\"Call ended\", 1)";
}

void TestSimModel::lineUpdateCarriesTheCallsParty()
{
    QFETCH(Step, act);
    QFETCH(QString, firstEvents);

    SoftphoneModel model(testConfig());
    Recorder recorder(model);
    act(model);
    // Fails with a clear message if nothing at all arrives, before the longer comparison below.
    QTRY_VERIFY(!recorder.events.isEmpty());
    settle(model);

    QStringList seen;
    for (const SimEvent& event : recorder.events)
        seen << event.toString();
    const QStringList expected = firstEvents.split(QLatin1Char('\n'));
    // Only the leading events are compared. The outgoing row expects two, and the update to
    // ringing that follows them is left to operations().
    QCOMPARE(seen.mid(0, expected.size()), expected);
}

// Holds the operations the model must refuse, each with its SimReason. An unknown id gives
// InvalidCallId, a line outside 1 to 3 InvalidLine, a bad value InvalidArgument, something absent
// NotFound, and a valid request at the wrong moment InvalidState.
void TestSimModel::refusedOperations_data()
{
    QTest::addColumn<Step>("arrange");
    QTest::addColumn<Step>("act");
    QTest::addColumn<QString>("reason");

    const Step nothing = [](SoftphoneModel&) {};
    const Step ringingIn = [](SoftphoneModel& m) { m.simulateIncomingCall(1, "555"); };
    const Step ringingOut = [](SoftphoneModel& m) {
        m.calls().makeCall("400");
        settle(m);
    };
    // The parameters are of type Step, so lambdas and the helper functions convert on the call and
    // the rows below need no explicit Step(...).
    auto row = [](const char* name, const Step& arrange, const Step& act, const QString& reason) {
        QTest::newRow(name) << arrange << act << reason;
    };
    row(
        "answer an unknown call", nothing, [](SoftphoneModel& m) { m.calls().answerCall(42); },
        SimReason::InvalidCallId);
    row(
        "answer a connected call", connectedCall, [](SoftphoneModel& m) { m.calls().answerCall(1); },
        SimReason::InvalidState);
    // The outgoing call is still in state 3, and such a call cannot be held, as a row below shows.
    // Answering call 2 would leave two active calls, so it is refused.
    row(
        "answer while a call is set up",
        [](SoftphoneModel& m) {
            m.calls().makeCall("400");
            settle(m);
            m.simulateIncomingCall(2, "555");
        },
        [](SoftphoneModel& m) { m.calls().answerCall(2); }, SimReason::InvalidState);
    row(
        "resume an unknown call", nothing, [](SoftphoneModel& m) { m.calls().resumeCall(7); },
        SimReason::InvalidCallId);
    row(
        "resume a call not held", connectedCall, [](SoftphoneModel& m) { m.calls().resumeCall(1); },
        SimReason::InvalidState);
    row(
        "hold without a call", nothing, [](SoftphoneModel& m) { m.calls().holdCall(); },
        SimReason::InvalidState);
    row(
        "hold a call still ringing out", ringingOut, [](SoftphoneModel& m) { m.calls().holdCall(); },
        SimReason::InvalidState);
    // A conference is made of two calls in state 8, and holdCall() works on a connected call in
    // state 5.
    row(
        "hold a conference", conference, [](SoftphoneModel& m) { m.calls().holdCall(); },
        SimReason::InvalidState);
    row(
        "end call without a call", nothing, [](SoftphoneModel& m) { m.calls().endCall(); },
        SimReason::InvalidState);
    // endCall() without an id does not decline an incoming call. The endcall softkey with a call
    // id does, as softkeys_data() shows.
    row(
        "end call leaves a ringing call alone", ringingIn, [](SoftphoneModel& m) { m.calls().endCall(); },
        SimReason::InvalidState);
    row(
        "on hook when on hook", nothing, [](SoftphoneModel& m) { m.calls().onHook(); },
        SimReason::InvalidState);
    row(
        "off hook twice", [](SoftphoneModel& m) { m.calls().offHook(); },
        [](SoftphoneModel& m) { m.calls().offHook(); }, SimReason::InvalidState);
    row(
        "off hook line 0", nothing, [](SoftphoneModel& m) { m.calls().offHookLine(0); },
        SimReason::InvalidLine);
    row(
        "on hook line 4", nothing, [](SoftphoneModel& m) { m.calls().onHookLine(4); },
        SimReason::InvalidLine);
    row(
        "on hook line on hook", nothing, [](SoftphoneModel& m) { m.calls().onHookLine(1); },
        SimReason::InvalidState);
    // Going on hook ends dial tone or a connected call, but a ringing line is already on hook, so
    // the request has no meaning there.
    row(
        "on hook a ringing line", ringingIn, [](SoftphoneModel& m) { m.calls().onHookLine(1); },
        SimReason::InvalidState);
    row(
        "dial an empty number", nothing, [](SoftphoneModel& m) { m.calls().makeCall(""); },
        SimReason::InvalidArgument);
    // A number of blanks counts as empty.
    row(
        "dial blanks", nothing, [](SoftphoneModel& m) { m.calls().makeCall("  "); },
        SimReason::InvalidArgument);
    // The value -1 means "not given" for a softkey, but here it is simply a line that does not
    // exist.
    row(
        "dial from line -1", nothing, [](SoftphoneModel& m) { m.calls().makeCallFromLine(-1, "100"); },
        SimReason::InvalidLine);
    row(
        "dial from line 4", nothing, [](SoftphoneModel& m) { m.calls().makeCallFromLine(4, "100"); },
        SimReason::InvalidLine);
    row(
        "dial from a line in use", ringingIn, [](SoftphoneModel& m) { m.calls().makeCallFromLine(1, "100"); },
        SimReason::InvalidState);
    row(
        "dial while another call rings out", ringingOut, [](SoftphoneModel& m) { m.calls().makeCall("100"); },
        SimReason::InvalidState);
    // All three lines ring, so none is free and there is no connected call that could be held.
    row(
        "dial with every line taken",
        [](SoftphoneModel& m) {
            for (int line = 1; line <= 3; ++line)
                m.simulateIncomingCall(line, "555");
        },
        [](SoftphoneModel& m) { m.calls().makeCall("100"); }, SimReason::InvalidState);
    row(
        "DTMF without a call", nothing, [](SoftphoneModel& m) { m.sendDtmf("5"); }, SimReason::InvalidState);
    row(
        "DTMF while ringing out", ringingOut, [](SoftphoneModel& m) { m.sendDtmf("5"); },
        SimReason::InvalidState);
    row(
        "DTMF E", connectedCall, [](SoftphoneModel& m) { m.sendDtmf("E"); }, SimReason::InvalidArgument);
    row(
        "DTMF empty", connectedCall, [](SoftphoneModel& m) { m.sendDtmf(""); }, SimReason::InvalidArgument);
    // One bad character refuses the whole string; the valid digits around it are not sent on their
    // own.
    row(
        "DTMF with a blank", connectedCall, [](SoftphoneModel& m) { m.sendDtmf("1 2"); },
        SimReason::InvalidArgument);
    row(
        "blind transfer without a call", nothing, [](SoftphoneModel& m) { m.calls().blindTransfer("777"); },
        SimReason::InvalidState);
    row(
        "blind transfer to nobody", connectedCall, [](SoftphoneModel& m) { m.calls().blindTransfer(""); },
        SimReason::InvalidArgument);
    // The held call and the consultation call of the first transfer still exist, and only one such
    // pair can be open at a time.
    row(
        "initiate transfer twice",
        [](SoftphoneModel& m) {
            connectedCall(m);
            m.calls().initiateTransfer("100");
            settle(m);
        },
        [](SoftphoneModel& m) { m.calls().initiateTransfer("100"); }, SimReason::InvalidState);
    row(
        "complete transfer without one", connectedCall,
        [](SoftphoneModel& m) { m.calls().completeTransfer(); }, SimReason::InvalidState);
    // A ringing target is accepted but a busy one is not, since nobody could ever take over the
    // call.
    row(
        "complete transfer to a busy target",
        [](SoftphoneModel& m) {
            connectedCall(m);
            m.calls().initiateTransfer("300");
            settle(m);
        },
        [](SoftphoneModel& m) { m.calls().completeTransfer(); }, SimReason::InvalidState);
    row(
        "complete conference before the answer",
        [](SoftphoneModel& m) {
            connectedCall(m);
            m.calls().initiateConference("400");
            settle(m);
        },
        [](SoftphoneModel& m) { m.calls().completeConference(); }, SimReason::InvalidState);
    // The second call remembers why it was started. A consultation begun for a transfer cannot be
    // turned into a conference, even though the party has answered.
    row(
        "complete conference after a transfer began",
        [](SoftphoneModel& m) {
            connectedCall(m);
            m.calls().initiateTransfer("100");
            settle(m);
        },
        [](SoftphoneModel& m) { m.calls().completeConference(); }, SimReason::InvalidState);
    row(
        "blind conference without a call", nothing,
        [](SoftphoneModel& m) { m.calls().blindConference("100"); }, SimReason::InvalidState);
    row(
        "park without a call", nothing, [](SoftphoneModel& m) { m.calls().parkCall(); },
        SimReason::InvalidState);
    row(
        "pick up with nothing parked", nothing, [](SoftphoneModel& m) { m.calls().pickUp(); },
        SimReason::NotFound);
    row(
        "redial before any dial", nothing, [](SoftphoneModel& m) { m.calls().redial(); },
        SimReason::NotFound);
    row(
        "meet-me without a number", nothing, [](SoftphoneModel& m) { m.calls().meetMe(""); },
        SimReason::InvalidArgument);
    row(
        "record an unknown call", nothing, [](SoftphoneModel& m) { m.calls().recordCall(3); },
        SimReason::InvalidCallId);
    row(
        "record a ringing call", ringingIn, [](SoftphoneModel& m) { m.calls().recordCall(1); },
        SimReason::InvalidState);
    // Recording is a state of the call and not a counter, so a second request is refused and does
    // not pass silently.
    row(
        "record twice",
        [](SoftphoneModel& m) {
            connectedCall(m);
            m.calls().recordCall(1);
        },
        [](SoftphoneModel& m) { m.calls().recordCall(1); }, SimReason::InvalidState);
    // The microphone mute is an integer flag: 0 and 1 are the valid values, and both neighbours, 2
    // and -1, are refused.
    row(
        "mute mic 2", nothing, [](SoftphoneModel& m) { m.audio().muteMic(2); }, SimReason::InvalidArgument);
    row(
        "mute mic -1", nothing, [](SoftphoneModel& m) { m.audio().muteMic(-1); }, SimReason::InvalidArgument);
    row(
        "file format 2", nothing, [](SoftphoneModel& m) { m.audio().setRecordingFileFormat(2); },
        SimReason::InvalidArgument);
    // The accepted codes are exercised in recordingAndPlayback(): 0, 3, 100 and 101.
    row(
        "compression 102", nothing, [](SoftphoneModel& m) { m.audio().setCompressionFormat(102); },
        SimReason::InvalidArgument);
    row(
        "recording dir of blanks", nothing, [](SoftphoneModel& m) { m.audio().setRecordingFileDir("  "); },
        SimReason::InvalidArgument);
    // The directory has its own setter, so a file name with a slash is refused.
    row(
        "recording file name with a directory", nothing,
        [](SoftphoneModel& m) { m.audio().setRecordingFileName("tmp/abc"); }, SimReason::InvalidArgument);
    row(
        "play a missing file", nothing,
        [](SoftphoneModel& m) { m.audio().playFile("/nonexistent/qelt/x.wav"); }, SimReason::NotFound);
    // The path exists, but a directory is not a playable file, so it is reported like a missing
    // one.
    row(
        "play a directory", nothing, [](SoftphoneModel& m) { m.audio().playFile(QDir::tempPath()); },
        SimReason::NotFound);
    row(
        "play no file", nothing, [](SoftphoneModel& m) { m.audio().playFile(""); },
        SimReason::InvalidArgument);
    row(
        "unknown softkey", nothing, [](SoftphoneModel& m) { pressSoftkey(m.calls(), "flash", -1, -1); },
        SimReason::InvalidArgument);
    row(
        "softkey names are lower case", nothing,
        [](SoftphoneModel& m) { pressSoftkey(m.calls(), "Redial", -1, -1); }, SimReason::InvalidArgument);
    row(
        "softkey on line 9", nothing, [](SoftphoneModel& m) { pressSoftkey(m.calls(), "newcall", 9, -1); },
        SimReason::InvalidLine);
    row(
        "softkey for an unknown call", nothing,
        [](SoftphoneModel& m) { pressSoftkey(m.calls(), "hold", -1, 42); }, SimReason::InvalidCallId);
    // A softkey press has no field for a target number. The transfer key can therefore complete a
    // transfer that was begun, but not start one.
    row(
        "transfer softkey without a transfer", connectedCall,
        [](SoftphoneModel& m) { pressSoftkey(m.calls(), "transfer", -1, -1); }, SimReason::InvalidState);
    // For the same reason no conference number can be given, and the result equals that of
    // meetMe() with an empty text.
    row(
        "meetme softkey", nothing, [](SoftphoneModel& m) { pressSoftkey(m.calls(), "meetme", -1, -1); },
        SimReason::InvalidArgument);
    row(
        "incoming call on a line in use", ringingIn,
        [](SoftphoneModel& m) { m.simulateIncomingCall(1, "777"); }, SimReason::InvalidState);
    row(
        "incoming call on line 5", nothing, [](SoftphoneModel& m) { m.simulateIncomingCall(5, "777"); },
        SimReason::InvalidLine);
    row(
        "incoming call with do not disturb",
        [](SoftphoneModel& m) { pressSoftkey(m.calls(), "dnd", -1, -1); },
        [](SoftphoneModel& m) { m.simulateIncomingCall(1, "777"); }, SimReason::InvalidState);
    row(
        "far end answers a connected call", connectedCall,
        [](SoftphoneModel& m) { m.simulateFarEndAnswer(1); }, SimReason::InvalidState);
    // Busy is an answer to a call made from this phone, so it does not apply to one that came in.
    row(
        "far end busy on an incoming call", ringingIn, [](SoftphoneModel& m) { m.simulateFarEndBusy(1); },
        SimReason::InvalidState);
    row(
        "far end of an unknown call hangs up", nothing, [](SoftphoneModel& m) { m.simulateFarEndHangUp(1); },
        SimReason::InvalidCallId);
    row(
        "message waiting on line 0", nothing, [](SoftphoneModel& m) { m.simulateMessageWaiting(0, true); },
        SimReason::InvalidLine);
}

void TestSimModel::refusedOperations()
{
    QFETCH(Step, arrange);
    QFETCH(Step, act);
    QFETCH(QString, reason);

    SoftphoneModel model(testConfig());
    Recorder recorder(model);
    arrange(model);
    settle(model);
    recorder.events.clear();
    // Taken after settle(), so that the copy shows the finished start state and not one with
    // actions still on their way.
    const QString before = describe(model);

    // Stays empty if act() throws nothing, and the comparison with the reason then fails. An
    // exception of another type is not caught here and fails the test as well.
    QString caught;
    QString message;
    try {
        act(model);
    } catch (const SimError& error) {
        caught = error.reason;
        message = error.message;
    }
    // A refused operation might still have queued an event or started a timer. Waiting gives those
    // the chance to show up before the checks below.
    settle(model);

    QCOMPARE(caught, reason);
    QVERIFY2(!message.isEmpty(), "a refusal explains itself");
    QCOMPARE(describe(model), before);
    // Display texts are included here, because even a message on the display would be a trace of
    // the refused operation.
    QCOMPARE(recorder.compacted(true), QStringList());
}

// Fixes two rules of event delivery: an operation returns before its events are raised, and
// switched-off events are lost while the operations themselves still take effect.
void TestSimModel::eventsFollowTheOperation()
{
    SoftphoneModel model(testConfig());
    Recorder recorder(model);

    model.calls().makeCall(QStringLiteral("400"));
    QVERIFY2(recorder.events.isEmpty(), "no event is raised inside the operation");
    settle(model);
    QCOMPARE(recorder.compacted(), (QStringList{"L1=2/c1", "L1=3/c1"}));

    model.setEventsEnabled(false);
    recorder.events.clear();
    // The answer and the volume step both happen, but neither may be reported, now or later.
    model.simulateFarEndAnswer(1);
    model.audio().micVolumeUp();
    settle(model);
    QCOMPARE(recorder.compacted(true), QStringList());
    QCOMPARE(lineStates(model), (QList<int>{5, 0, 0}));

    model.setEventsEnabled(true);
    model.audio().micVolumeUp();
    settle(model);
    // The silent step took the level from 5 to 6, so this one reports 7. The list holds nothing
    // else, which shows that the events of the silent phase were dropped and not stored.
    QCOMPARE(recorder.compacted(), QStringList{"MicVolume(7, 0)"});
}

void TestSimModel::parkedCallReturnsOrIsPickedUp()
{
    SimConfig config = testConfig();
    // Long enough that the call cannot return by itself before pickUp() fetches it.
    config.parkReturnMs = 60000;
    SoftphoneModel model(config);
    Recorder recorder(model);
    connectedCall(model);
    recorder.events.clear();
    model.calls().parkCall();
    // Parking frees the line within the operation; the event about it comes afterwards.
    QCOMPARE(lineStates(model), (QList<int>{0, 0, 0}));
    QTRY_COMPARE(recorder.compacted(), QStringList{"L1=0/c1"});
    recorder.events.clear();

    // The park timer is still running, so wait for the events, not for the model.
    model.calls().pickUp();
    QTRY_COMPARE(recorder.compacted(), QStringList{"L1=5/c1"});
    // The party has to survive the time in the park, when the call is on no line.
    QCOMPARE(model.calls().calls().first().otherParty, QStringLiteral("100"));

    // With a short park time the call rings again under its own id.
    config.parkReturnMs = 0;
    SoftphoneModel quick(config);
    Recorder quickRecorder(quick);
    quick.simulateIncomingCall(2, QStringLiteral("555"));
    quick.calls().answerCall(1);
    settle(quick);
    quickRecorder.events.clear();
    quick.calls().parkCall();
    settle(quick);
    QCOMPARE(quickRecorder.compacted(), (QStringList{"L2=0/c1", "CallParkReturned(\"555\")",
                                                     "IncomingCall(1, \"201\", \"555\")", "L1=4/c1"}));
}

// ACD methods report failure through their result and do not throw, so each row has the expected
// bool together with the state text afterwards. For a failed request that text must be the one
// from before it.
void TestSimModel::acd_data()
{
    QTest::addColumn<Step>("arrange");
    QTest::addColumn<Query>("act");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("state");

    const Step nothing = [](SoftphoneModel&) {};
    const Step loggedIn = [](SoftphoneModel& m) {
        m.acd().login("acd.test", "4500", "agent1", "pw1", "201");
    };
    const Step ready = [](SoftphoneModel& m) {
        m.acd().login("acd.test", "4500", "agent1", "pw1", "201");
        m.acd().ready("acd.test", "4500");
    };
    auto row = [](const char* name, const Step& arrange, const Query& act, bool result, const char* state) {
        QTest::newRow(name) << arrange << act << result << QString::fromUtf8(state);
    };
    row(
        "login", nothing,
        [](SoftphoneModel& m) { return m.acd().login("acd.test", "4500", "agent1", "pw1", "201"); }, true,
        "Not ready");
    // Server names are compared without regard to case.
    row(
        "server name in another case", nothing,
        [](SoftphoneModel& m) { return m.acd().login("ACD.Test", "4500", "agent1", "pw1", "201"); }, true,
        "Not ready");
    row(
        "agent without extension takes any", nothing,
        [](SoftphoneModel& m) { return m.acd().login("acd.test", "4500", "agent2", "pw2", "999"); }, true,
        "Not ready");
    // The password belongs to agent2 and is valid there, so the check must look at the pair of
    // user and password.
    row(
        "wrong password", nothing,
        [](SoftphoneModel& m) { return m.acd().login("acd.test", "4500", "agent1", "pw2", "201"); }, false,
        "Logged out");
    row(
        "empty password", nothing,
        [](SoftphoneModel& m) { return m.acd().login("acd.test", "4500", "agent1", "", "201"); }, false,
        "Logged out");
    row(
        "unknown agent", nothing,
        [](SoftphoneModel& m) { return m.acd().login("acd.test", "4500", "agent9", "pw1", "201"); }, false,
        "Logged out");
    row(
        "wrong extension", nothing,
        [](SoftphoneModel& m) { return m.acd().login("acd.test", "4500", "agent1", "pw1", "202"); }, false,
        "Logged out");
    row(
        "wrong server", nothing,
        [](SoftphoneModel& m) { return m.acd().login("other", "4500", "agent1", "pw1", "201"); }, false,
        "Logged out");
    row(
        "port that is no number", nothing,
        [](SoftphoneModel& m) { return m.acd().login("acd.test", "abc", "agent1", "pw1", "201"); }, false,
        "Logged out");
    // The second login fails and the first one stays in force, so the state is still Not ready and
    // not Logged out.
    row(
        "login twice", loggedIn,
        [](SoftphoneModel& m) { return m.acd().login("acd.test", "4500", "agent1", "pw1", "201"); }, false,
        "Not ready");
    row(
        "ready", loggedIn, [](SoftphoneModel& m) { return m.acd().ready("acd.test", "4500"); }, true,
        "Ready");
    row(
        "ready before login", nothing, [](SoftphoneModel& m) { return m.acd().ready("acd.test", "4500"); },
        false, "Logged out");
    // Port 4501 is enough to make it another server; name and port must both match the configured
    // ones.
    row(
        "ready at another server", loggedIn,
        [](SoftphoneModel& m) { return m.acd().ready("acd.test", "4501"); }, false, "Not ready");
    // The reason becomes part of the state text. Directly after a login there is none, and the
    // text is plain Not ready.
    row(
        "not ready with a reason", ready,
        [](SoftphoneModel& m) { return m.acd().notReady("acd.test", "4500", "Lunch"); }, true,
        "Not ready - Lunch");
    // Reasons must be in the configured list. An unknown one changes nothing, so the agent remains
    // Ready.
    row(
        "not ready with an unknown reason", ready,
        [](SoftphoneModel& m) { return m.acd().notReady("acd.test", "4500", "Combo1"); }, false, "Ready");
    row(
        "logout with a reason", ready,
        [](SoftphoneModel& m) { return m.acd().logout("acd.test", "4500", "End of shift"); }, true,
        "Logged out");
    row(
        "logout with an unknown reason", ready,
        [](SoftphoneModel& m) { return m.acd().logout("acd.test", "4500", "Combo2"); }, false, "Ready");
    row(
        "logout when logged out", nothing,
        [](SoftphoneModel& m) { return m.acd().logout("acd.test", "4500", "End of shift"); }, false,
        "Logged out");
    // The name has a blank at its end. It is compared as given, without trimming, and therefore
    // does not match.
    row(
        "status query at another server", nothing,
        [](SoftphoneModel& m) { return m.acd().queryStatus("acd.test ", "4500"); }, false, "Logged out");
    row(
        "reason query at another port", nothing,
        [](SoftphoneModel& m) { return m.acd().queryNotReadyStates("acd.test", ""); }, false, "Logged out");
}

void TestSimModel::acd()
{
    QFETCH(Step, arrange);
    QFETCH(Query, act);
    QFETCH(bool, result);
    QFETCH(QString, state);

    SoftphoneModel model(testConfig());
    arrange(model);
    // No event loop is involved: the result and the new state are available as soon as the call
    // returns.
    QCOMPARE(act(model), result);
    QCOMPARE(model.acd().stateText(), state);
}

// The fetched texts are copies made by the last successful query. They are empty before the first
// query and do not follow later changes of state.
void TestSimModel::acdQueriesFetchTheTexts()
{
    SoftphoneModel model(testConfig());
    QCOMPARE(model.acd().fetchedStatus(), QString());
    QCOMPARE(model.acd().fetchedNotReadyStates(), QString());

    QVERIFY(model.acd().queryStatus("acd.test", "4500"));
    QCOMPARE(model.acd().fetchedStatus(), QStringLiteral("Logged out"));
    QVERIFY(model.acd().login("acd.test", "4500", "agent1", "pw1", "201"));
    QVERIFY(model.acd().ready("acd.test", "4500"));
    QCOMPARE(model.acd().fetchedStatus(), QStringLiteral("Logged out")); // what the last query fetched
    QVERIFY(model.acd().queryStatus("acd.test", "4500"));
    QCOMPARE(model.acd().fetchedStatus(), QStringLiteral("Ready"));
    QVERIFY(!model.acd().queryStatus("elsewhere", "4500"));
    // A failed query must keep the earlier text and not empty it.
    QCOMPARE(model.acd().fetchedStatus(), QStringLiteral("Ready"));

    QVERIFY(model.acd().queryNotReadyStates("acd.test", "4500"));
    // Several reasons are joined with a colon, the same separator that the configuration file uses
    // for the list.
    QCOMPARE(model.acd().fetchedNotReadyStates(), QStringLiteral("Break:Lunch"));
    QVERIFY(model.acd().queryLogoutStates("acd.test", "4500"));
    QCOMPARE(model.acd().fetchedLogoutStates(), QStringLiteral("End of shift"));
}

void TestSimModel::acdWithoutAgentsAcceptsNobody()
{
    SimConfig config;
    SoftphoneModel model(config);
    // Guards the premise of the test: if the defaults ever contained an agent, the refusals below
    // would prove less.
    QVERIFY(config.acdAgents.isEmpty());
    // Server and port are the configured ones, so the missing agent is the only reason left to
    // refuse. Empty credentials must not match an empty list.
    QVERIFY(!model.acd().login(config.acdServer, config.acdPort, "", "", ""));
    QVERIFY(!model.acd().login(config.acdServer, config.acdPort, "agent1", "", ""));
    QVERIFY(!model.acd().login(config.acdServer, config.acdPort, "admin", "admin", "201"));
    QCOMPARE(model.acd().stateText(), QStringLiteral("Logged out"));
}

// A line or call id of -1 means that the key was pressed without one and the model has to find the
// call itself. Display texts are part of the expected events here.
void TestSimModel::softkeys_data()
{
    QTest::addColumn<Step>("arrange");
    QTest::addColumn<QString>("softkey");
    QTest::addColumn<int>("lineId");
    QTest::addColumn<int>("callId");
    QTest::addColumn<QStringList>("events");

    const Step nothing = [](SoftphoneModel&) {};
    const Step ringing = [](SoftphoneModel& m) { m.simulateIncomingCall(2, "555"); };
    const Step held = [](SoftphoneModel& m) {
        connectedCall(m);
        m.calls().holdCall();
    };
    QTest::newRow("newcall on line 2")
        << nothing << "newcall" << 2 << -1 << QStringList{"L2=1/c0", "DisplayUpdate(\"Enter number\", 2)"};
    // Neither id is given, so the key picks the one call that rings.
    QTest::newRow("answer the ringing call")
        << ringing << "answer" << -1 << -1 << QStringList{"L2=5/c1", "DisplayUpdate(\"Connected 555\", 2)"};
    // With the id given, endcall declines a ringing call, which endCall() without an id refuses to
    // do.
    QTest::newRow("endcall declines a ringing call")
        << ringing << "endcall" << -1 << 1 << QStringList{"L2=0/c1", "DisplayUpdate(\"Call ended\", 2)"};
    QTest::newRow("hold a given call") << Step(connectedCall) << "hold" << -1 << 1
                                       << QStringList{"L1=6/c1", "DisplayUpdate(\"On hold 100\", 1)"};
    QTest::newRow("resume the one held call")
        << held << "resume" << -1 << -1 << QStringList{"L1=5/c1", "DisplayUpdate(\"Connected 100\", 1)"};
    QTest::newRow("idivert sends a ringing call away")
        << ringing << "idivert" << -1 << -1
        << QStringList{"L2=0/c1", "DisplayUpdate(\"Diverted to voicemail\", 2)"};
    QTest::newRow("transfervmail") << Step(connectedCall) << "transfervmail" << -1 << -1
                                   << QStringList{"L1=0/c1",
                                                  "DisplayUpdate(\"Transferred to voicemail\", 1)"};
    // The second value of DisplayUpdate is the line, and 0 stands for a message that concerns the
    // whole phone.
    QTest::newRow("dnd") << nothing << "dnd" << -1 << -1
                         << QStringList{"DisplayUpdate(\"Do not disturb on\", 0)"};
    QTest::newRow("cfwdall on line 1")
        << nothing << "cfwdall" << 1 << -1 << QStringList{"DisplayUpdate(\"Forward all on\", 1)"};
    // The key is known and raises no error, but all it does is tell the user that the function is
    // not there.
    QTest::newRow("barge is a server feature")
        << nothing << "barge" << -1 << -1 << QStringList{"DisplayUpdate(\"barge not available\", 0)"};
    // The last party to join is call 2. Its removal leaves a single far end, so call 1 returns to
    // the connected state, just as when that party hangs up.
    QTest::newRow("droplastconferee") << Step(conference) << "droplastconferee" << -1 << -1
                                      << QStringList{"L2=0/c2", "DisplayUpdate(\"Conferee dropped\", 2)",
                                                     "L1=5/c1", "DisplayUpdate(\"Connected 100\", 1)"};
}

void TestSimModel::softkeys()
{
    QFETCH(Step, arrange);
    QFETCH(QString, softkey);
    QFETCH(int, lineId);
    QFETCH(int, callId);
    QFETCH(QStringList, events);

    SoftphoneModel model(testConfig());
    Recorder recorder(model);
    arrange(model);
    settle(model);
    recorder.events.clear();

    // Called outside any try block, so a refusal of one of these keys fails the test.
    pressSoftkey(model.calls(), softkey, lineId, callId);
    settle(model);
    QCOMPARE(recorder.compacted(true), events);
}

void TestSimModel::everyCatalogueSoftkeyIsKnown()
{
    const QStringList names =
        QStringLiteral("redial,newcall,hold,transfer,cfwdall,endcall,resume,answer,conference,"
                       "park,join,meetme,pickup,grouppickup,droplastconferee,callback,barge,"
                       "cbarge,dnd,divertall,idivert,watch,intercept,transfervmail")
            .split(QLatin1Char(','));
    // Compares the order too, not just the set of names.
    QCOMPARE(softkeyCatalogue(), names);
    for (const QString& name : names) {
        // A new model for each name keeps one key from affecting the next; do not disturb or an
        // open dial tone would otherwise carry over.
        SoftphoneModel model(testConfig());
        try {
            pressSoftkey(model.calls(), name, -1, -1);
        } catch (const SimError& error) {
            // A refusal because of the state is fine here. hold, for example, has no call to work
            // on and throws InvalidState. The test fails only when the key itself is not
            // recognised.
            QVERIFY2(!error.message.startsWith(QLatin1String("Unknown softkey")), qPrintable(name));
        }
    }
}

void TestSimModel::recordingAndPlayback()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("greeting.wav"));
    {
        // The inner block closes the file, so its content is on disk before playFile() looks at
        // it.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("RIFF");
    }

    SoftphoneModel model(testConfig());
    // Must be set before the call is made, because the option takes effect when the call is
    // answered.
    model.audio().setRecordAllCalls(true);
    model.audio().setRecordingFileFormat(1);
    model.audio().setCompressionFormat(101);
    // Directory and file name are kept exactly as given, with backslashes and outer blanks. A
    // directory of nothing but blanks would be refused.
    model.audio().setRecordingFileDir(QStringLiteral("c:\\voicetemp\\"));
    model.audio().setRecordingFileName(QStringLiteral(" abc "));
    QCOMPARE(model.audio().recordingFileDir(), QStringLiteral("c:\\voicetemp\\"));
    QCOMPARE(model.audio().recordingFileName(), QStringLiteral(" abc "));
    QCOMPARE(model.audio().compressionFormat(), 101);
    for (int code : {100, 101, 0, 3}) {
        model.audio().setCompressionFormat(code);
        QCOMPARE(model.audio().compressionFormat(), code);
    }

    connectedCall(model);
    QVERIFY2(model.calls().calls().first().recording, "record-all records an answered call");
    // Switches off the recording of the current call even though record-all is still on.
    // recordCall() is then allowed again, since the call is no longer being recorded.
    model.setRecording(false);
    QVERIFY(!model.calls().calls().first().recording);
    model.calls().recordCall(1);
    QVERIFY(model.calls().calls().first().recording);

    model.audio().playFile(file);
    QVERIFY(model.audio().playing());
    // While a file plays, the first star is used up as the stop key.
    model.sendDtmf(QStringLiteral("*"));
    QVERIFY2(!model.audio().playing(), "* stops the playback");
    model.sendDtmf(QStringLiteral("*")); // then it is an ordinary digit in the call
    model.calls().endCall();
    // With neither a playback nor a call left, the star has no use and is refused like any other
    // digit.
    QVERIFY_THROWS_EXCEPTION(SimError, model.sendDtmf(QStringLiteral("*")));
}

void TestSimModel::startRegistersAndEveryEventMatchesTheContract()
{
    SimConfig config = testConfig();
    // The shortest step in whole seconds, so the test can wait for a keep-alive without taking
    // long.
    config.keepAliveSeconds = 1;
    SoftphoneModel model(config);
    Recorder recorder(model);
    model.start();
    settle(model);
    // The registration is reported before the connection state. Only the first two events are
    // compared, because a keep-alive may already have followed.
    QCOMPARE(recorder.compacted().mid(0, 2),
             (QStringList{"StationRegister(true)", "ConnectionStateChanged(1)"}));

    // One run that raises every kind of event.
    model.calls().phoneStateSnapshot();
    model.simulateMessageWaiting(1, true);
    model.audio().micVolumeUp();
    model.audio().speakerVolumeUp();
    model.calls().makeCall(QStringLiteral("300"));
    // The far end must report busy before the call is ended, otherwise DestinationBusy would be
    // missing from the run.
    settle(model);
    model.calls().endCall();
    model.simulateIncomingCall(1, QStringLiteral("555"));
    // The busy call was number 1, so the incoming one is 2. With a park time of 0 it comes back at
    // once, which supplies CallParkReturned, and its hang-up below supplies DestinationHangUp.
    model.calls().answerCall(2);
    model.calls().parkCall();
    settle(model);
    model.simulateFarEndHangUp(2);
    connectedCall(model);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.compacted().contains(QStringLiteral("ConnectionKeepAlive()")), 5000);

    QHash<QString, QMetaMethod> contract;
    const QMetaObject& meta = QeltPc1Adaptor::staticMetaObject;
    // Starting at methodOffset() leaves out inherited methods, so signals of QObject such as
    // destroyed do not enter the contract.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        if (meta.method(i).methodType() == QMetaMethod::Signal)
            contract.insert(QString::fromLatin1(meta.method(i).name()), meta.method(i));
    }
    // A signal added to or removed from the adaptor stops the test here, as a reminder that the
    // run above must raise it too.
    QCOMPARE(contract.size(), 17);

    QSet<QString> seen;
    for (const SimEvent& event : recorder.events) {
        QVERIFY2(contract.contains(event.name), qPrintable(event.name));
        const QMetaMethod signal = contract.value(event.name);
        QCOMPARE(event.args.size(), signal.parameterCount());
        // The types must be identical, not merely convertible: a bool where the signal declares an
        // int would fail.
        for (int i = 0; i < event.args.size(); ++i)
            QCOMPARE(event.args[i].metaType(), signal.parameterMetaType(i));
        seen.insert(event.name);
    }
    // The loop proves that no event lies outside the contract; this proves the reverse, that each
    // signal was raised at least once.
    QCOMPARE(seen, QSet<QString>(contract.keyBegin(), contract.keyEnd()));
}

// Disturbs lines, calls, lamp, audio, recording, ACD and the event switch, then expects reset() to
// make the model equal to a new one.
void TestSimModel::resetRestoresTheStart()
{
    SoftphoneModel model(testConfig());
    connectedCall(model);
    model.simulateIncomingCall(2, QStringLiteral("555"));
    model.simulateMessageWaiting(3, true);
    model.audio().micVolumeUp();
    model.audio().muteSpeaker(true);
    model.setRecording(true);
    QVERIFY(model.acd().login("acd.test", "4500", "agent1", "pw1", "201"));
    // Events are off at the moment of the reset, so the reset itself has to switch them on again.
    model.setEventsEnabled(false);
    const SoftphoneModel fresh(testConfig());

    model.reset();

    QCOMPARE(describe(model), describe(fresh));
    QVERIFY(model.eventsEnabled());
    QVERIFY(!model.audio().recording());
    QCOMPARE(model.calls().lastDialled(), QString());
    // The call id counter starts over as well. Before the reset two calls existed, so without that
    // the new call would be 3.
    QCOMPARE(model.simulateIncomingCall(1, QStringLiteral("555")), 1);
}

void TestSimModel::resetKeepsTheRegistration_data()
{
    QTest::addColumn<bool>("registeredFirst");

    QTest::newRow("reset before the registration") << false;
    QTest::newRow("reset after the registration") << true;
}

void TestSimModel::resetKeepsTheRegistration()
{
    // A Reset drops the timed actions; the registration of the start must
    // still come (once), as after a fresh start, and is not repeated later.
    QFETCH(bool, registeredFirst);
    SimConfig config = testConfig();
    // Leaves a gap between start() and the registration, so the first row can reset while the
    // registration is still pending.
    config.registerDelayMs = 100;
    SoftphoneModel model(config);
    Recorder recorder(model);
    model.start();
    if (registeredFirst) {
        settle(model);
        QVERIFY(model.registered());
    }

    model.reset();
    settle(model);

    QVERIFY(model.registered());
    // The recorder is not emptied during this test, so the count covers the time before and after
    // the reset. In the second row the one registration is the early one, and a repeat would give
    // 2.
    QCOMPARE(recorder.compacted().count(QStringLiteral("StationRegister(true)")), 1);
    QCOMPARE(recorder.compacted().count(QStringLiteral("ConnectionStateChanged(1)")), 1);
}

// Rows with ok set to false carry 0 for kind and delay as a filler; the test does not look at
// them.
void TestSimModel::farEndRuleParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("delayMs");

    // Without a number the delay is 2000 ms.
    QTest::newRow("answer") << "answer" << true << int(FarEndRule::Kind::Answer) << 2000;
    // The word is read without regard to case, and the number after the colon replaces the default
    // delay.
    QTest::newRow("answer with delay") << "Answer:1500" << true << int(FarEndRule::Kind::Answer) << 1500;
    QTest::newRow("answer at once") << "answer:0" << true << int(FarEndRule::Kind::Answer) << 0;
    // Blanks around the word are ignored, and the default delay is set for this kind as well.
    QTest::newRow("busy") << " busy " << true << int(FarEndRule::Kind::Busy) << 2000;
    QTest::newRow("noanswer") << "NOANSWER" << true << int(FarEndRule::Kind::NoAnswer) << 2000;
    QTest::newRow("reject") << "reject" << true << int(FarEndRule::Kind::Reject) << 2000;
    QTest::newRow("negative delay") << "answer:-5" << false << 0 << 0;
    QTest::newRow("delay not a number") << "answer:soon" << false << 0 << 0;
    // A delay after busy makes the rule invalid; it is not silently ignored.
    QTest::newRow("busy with a delay") << "busy:100" << false << 0 << 0;
    QTest::newRow("unknown word") << "maybe" << false << 0 << 0;
    QTest::newRow("empty") << "" << false << 0 << 0;
}

void TestSimModel::farEndRuleParsing()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, kind);
    QFETCH(int, delayMs);

    FarEndRule rule;
    QCOMPARE(FarEndRule::parse(text, &rule), ok);
    if (ok) {
        QCOMPARE(int(rule.kind), kind);
        QCOMPARE(rule.delayMs, delayMs);
    }
}

void TestSimModel::configFromSettings()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sim.ini"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
        // Mixes good values with three bad ones: a delay that is no number, an unknown far end
        // rule and an agent without a password. Each should cost its own entry and one warning,
        // not the whole file.
        file.write(
            "[General]\nKeepAliveSeconds=5\nRingbackDelayMs=soon\n"
            "[Lines]\nsize=2\n1\\Number=301\n1\\Label=\"Smith, John\"\n2\\Number=302\n"
            "[FarEnd]\nDefault=noanswer\n300=busy\n400=sometimes\n"
            "[Acd]\nServer=acd.example\nPort=7000\nNotReadyReasons=A:B:\nLogoutReasons=\n"
            "Agents\\size=2\nAgents\\1\\User=agent1\nAgents\\1\\Password=x1\nAgents\\1\\Extension=301\n"
            "Agents\\2\\User=nopassword\n"
            "[Mobility]\n");
    }
    QSettings settings(path, QSettings::IniFormat);
    QStringList warnings;
    QStringList errors;
    const SimConfig config = SimConfig::fromSettings(settings, &warnings, &errors);

    QCOMPARE(config.keepAliveSeconds, 5);
    // An unreadable number falls back to the built-in default, not to 0.
    QCOMPARE(config.ringbackDelayMs, SimConfig().ringbackDelayMs);
    QCOMPARE(config.lines.size(), 2);
    QCOMPARE(config.lines[0].number, QStringLiteral("301"));
    QCOMPARE(config.lines[0].label, QStringLiteral("Smith, John"));
    // A line without a label is named after its position.
    QCOMPARE(config.lines[1].label, QStringLiteral("Line 2"));
    QCOMPARE(int(config.defaultFarEnd.kind), int(FarEndRule::Kind::NoAnswer));
    QCOMPARE(int(config.farEndFor(QStringLiteral("300")).kind), int(FarEndRule::Kind::Busy));
    // The entry for 400 was not understood, so the number follows the default of this file, which
    // is noanswer.
    QCOMPARE(int(config.farEndFor(QStringLiteral("400")).kind), int(FarEndRule::Kind::NoAnswer));
    QCOMPARE(config.acdServer, QStringLiteral("acd.example"));
    QCOMPARE(config.acdPort, QStringLiteral("7000"));
    // The colon at the end of A:B: yields a third, empty reason. An entirely empty value gives an
    // empty list instead, as the next check shows.
    QCOMPARE(config.notReadyReasons, (QStringList{"A", "B", ""}));
    QCOMPARE(config.logoutReasons, QStringList());
    QCOMPARE(config.acdAgents.size(), 1);
    QCOMPARE(config.acdAgents[0].extension, QStringLiteral("301"));
    // The warnings come in the order general settings, far end, ACD, which the checks by index
    // depend on.
    QCOMPARE(warnings.size(), 3);
    QVERIFY(warnings[0].startsWith(QLatin1String("RingbackDelayMs")));
    QVERIFY(warnings[1].startsWith(QLatin1String("FarEnd/400")));
    QVERIFY(warnings[2].startsWith(QLatin1String("Acd/Agents/2")));
    for (const QString& warning : warnings)
        QVERIFY2(!warning.contains(QLatin1String("x1")), "no password in a warning");

    // The example file shipped with the simulator reads without a warning.
    QSettings example(QStringLiteral(QELT_SOURCE_DIR "/src/sim/example-sim.ini"), QSettings::IniFormat);
    // The list still holds the three warnings from the first file.
    warnings.clear();
    const SimConfig demo = SimConfig::fromSettings(example, &warnings, &errors);
    QCOMPARE(warnings, QStringList());
    QCOMPARE(errors, QStringList());
    QCOMPARE(demo.lines.size(), 3);
    QCOMPARE(demo.acdAgents.size(), 2);
    QCOMPARE(int(demo.farEndFor(QStringLiteral("300")).kind), int(FarEndRule::Kind::Busy));
}

// An array in an ini file declares its own size, and that number may be far larger than the
// content. The rows test the limit of 10000 on both sides.
void TestSimModel::configArraysHaveACap_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("error"); // empty: the file is accepted
    QTest::addColumn<int>("agents");
    QTest::addColumn<int>("speedDials");

    // Agent 1 is complete, yet the expected count is 0: the array is turned down as a whole and
    // not cut to the limit. The speed dials stay at the single default entry.
    QTest::newRow("agents over the cap")
        << QByteArray("[Acd]\nAgents\\size=10000001\nAgents\\1\\User=a\nAgents\\1\\Password=p\n")
        << "Acd/Agents: declares 10000001 entries, at most 10000 are allowed" << 0 << 1;
    QTest::newRow("agents one over the cap")
        << QByteArray("[Acd]\nAgents\\size=10001\n")
        << "Acd/Agents: declares 10001 entries, at most 10000 are allowed" << 0 << 1;
    // Exactly 10000 is still allowed. One entry is filled in, and only that one becomes an agent.
    QTest::newRow("agents at the cap")
        << QByteArray("[Acd]\nAgents\\size=10000\nAgents\\1\\User=a\nAgents\\1\\Password=p\n") << "" << 1
        << 1;
    // An oversized list leaves the default in place, so the count is 1 and not 0.
    QTest::newRow("speed dials over the cap")
        << QByteArray("[SpeedDials]\nsize=10000001\n1\\Label=Voicemail\n1\\Number=8000\n")
        << "SpeedDials: declares 10000001 entries, at most 10000 are allowed" << 0 << 1;
}

void TestSimModel::configArraysHaveACap()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, error);
    QFETCH(int, agents);
    QFETCH(int, speedDials);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sim.ini"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }
    QSettings settings(path, QSettings::IniFormat);
    QStringList warnings;
    QStringList errors;

    const SimConfig config = SimConfig::fromSettings(settings, &warnings, &errors);

    QCOMPARE(errors, error.isEmpty() ? QStringList() : QStringList{error});
    // An array over its cap is not read at all: the default stays.
    QCOMPARE(config.acdAgents.size(), agents);
    QCOMPARE(config.speedDials.size(), speedDials);
    // Since an oversized array is not read, it cannot give warnings about single entries. For an
    // accepted file the warnings are left open.
    if (!error.isEmpty())
        QCOMPARE(warnings, QStringList());
}

// The masked column lists argument positions, counted from 0.
void TestSimModel::formatCall_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QList<int>>("masked");
    QTest::addColumn<QString>("text");

    QTest::newRow("no arguments") << "EndCall" << QVariantList{} << QList<int>{} << "EndCall()";
    QTest::newRow("text") << "MakeCall" << QVariantList{QStringLiteral("123")} << QList<int>{}
                          << "MakeCall(\"123\")";
    QTest::newRow("integer and text") << "MakeCallFromLine" << QVariantList{1, QStringLiteral(" 12 ")}
                                      << QList<int>{} << "MakeCallFromLine(1, \" 12 \")";
    // Integers are written without quotes, including negative ones, so -1 cannot be confused with
    // the text "-1".
    QTest::newRow("negative integers") << "SendSoftkey" << QVariantList{QStringLiteral("hold"), -1, -1}
                                       << QList<int>{} << "SendSoftkey(\"hold\", -1, -1)";
    QTest::newRow("boolean") << "MuteSpeaker" << QVariantList{true} << QList<int>{} << "MuteSpeaker(true)";
    QTest::newRow("backslash and quote")
        << "SetRecordingFileDir" << QVariantList{QStringLiteral("c:\\v\"t\\")} << QList<int>{}
        << "SetRecordingFileDir(\"c:\\\\v\\\"t\\\\\")";
    // Line breaks are written as \r and \n, which keeps each formatted call on a single line.
    QTest::newRow("line feed and carriage return") << "MakeCall" << QVariantList{QStringLiteral("12\r\n3\n")}
                                                   << QList<int>{} << "MakeCall(\"12\\r\\n3\\n\")";
    // Position 3 is the password. It becomes *** without quotes, so neither its text nor its
    // length shows, while the arguments around it are unaffected.
    QTest::newRow("masked password") << "AcdLogin"
                                     << QVariantList{QStringLiteral("s"), QStringLiteral("1"),
                                                     QStringLiteral("u"), QStringLiteral("secret"),
                                                     QStringLiteral("e")}
                                     << QList<int>{3} << "AcdLogin(\"s\", \"1\", \"u\", ***, \"e\")";
}

void TestSimModel::formatCall()
{
    QFETCH(QString, name);
    QFETCH(QVariantList, args);
    QFETCH(QList<int>, masked);
    QFETCH(QString, text);

    // The leading colons are required: inside the class the name formatCall means this slot, which
    // takes no arguments and hides the free function.
    QCOMPARE(::formatCall(name, args, masked), text);
}

// Creates a QCoreApplication without a GUI, which supplies the event loop that timers and queued
// events need and lets the tests run without a display.
QTEST_GUILESS_MAIN(TestSimModel)
#include "tst_sim_model.moc"
