// The softphone control component against the real simulator on the private
// session bus: started by the component, killed, stopped and started again,
// and every method's refusal once.
#include "failureof.h"
#include "platform/dbuserrors.h"
#include "platform/dbusqeltapi.h"
#include "tst_simulator_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace SimulatorBus;

using Operation = std::function<void(QELTApi&)>;

} // namespace

// QTest keeps column values as meta-types, so the function type in the refusals table has to be
// declared as one. The macro must stand outside any namespace, hence its place after the anonymous
// one.
Q_DECLARE_METATYPE(Operation)

class TestDbusSimulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void runSilentStartsItAndSendsTheHeldSettings();
    void callReachesTheSimulatorAndEventsComeBack();
    void killedMidCallThenStartedAgain();
    void stoppedSimulatorTimesOutThenWorksAgain();
    void refusals_data();
    void refusals();
    void acdRefusalsAreFalseNotFailures();

private:
    // Shared by all tests of the run: it holds sim.ini and also serves as a recording directory.
    QTemporaryDir m_dir;
    std::unique_ptr<DbusQeltApi> m_api;
    // Both spies watch m_api and are replaced together with it. Their counts add up over every
    // simulator start within one test.
    std::unique_ptr<QSignalSpy> m_connected;
    std::unique_ptr<QSignalSpy> m_lost;
    // Creates the component (simulator not yet running) with a short time-out.
    void createComponent(int timeoutMs = 1000);
    void startSimulator();
};

void TestDbusSimulator::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // Without a bus no test here can work, and a failure in initTestCase() makes QTest skip them
    // all.
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    QVERIFY(m_dir.isValid());
    // Calls to numbers not listed are answered, 300 is busy and 400 is never picked up. The tests
    // choose their numbers by this: 2001 gets connected, 400 stays in call set-up.
    QVERIFY(writeConfig(m_dir.filePath(QStringLiteral("sim.ini")),
                        "Default=answer:100\n300=busy\n400=noanswer\n"));
}

// Each test must begin without a simulator, because the component is expected to start it.
void TestDbusSimulator::init()
{
    QVERIFY(!simulatorRuns());
}

// QTest runs this after a failed test too, so a simulator left behind by an early return is also
// removed. The spies and the component go first, before the process is killed.
void TestDbusSimulator::cleanup()
{
    m_connected.reset();
    m_lost.reset();
    m_api.reset();
    // A pid of zero must not reach kill(), which would then signal the whole process group, this
    // test included.
    if (const qint64 pid = simulatorPid()) {
        ::kill(static_cast<pid_t>(pid), SIGCONT);
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    // A killed process does not vanish from the bus at once. Without this wait the check in init()
    // could fail the next test.
    QTRY_VERIFY_WITH_TIMEOUT(!simulatorRuns(), 10000);
}

void TestDbusSimulator::createComponent(int timeoutMs)
{
    ComponentSettings settings;
    settings.programPath = QStringLiteral(QELT_SIM_PATH);
    // The component passes these on when it starts the program, so a restart within a test reads
    // the same configuration.
    settings.programArguments = {QStringLiteral("--config"), m_dir.filePath(QStringLiteral("sim.ini"))};
    settings.timeoutMs = timeoutMs;
    m_api = std::make_unique<DbusQeltApi>(QDBusConnection::sessionBus(), settings);
    // The spies are attached before anything is started, so the first PeerConnected is counted.
    m_connected = std::make_unique<QSignalSpy>(m_api.get(), &QELTApi::PeerConnected);
    m_lost = std::make_unique<QSignalSpy>(m_api.get(), &QELTApi::PeerLost);
}

// Works for a second start in the same test as well: it waits for one connection more than before,
// not for a fixed count. After a crash, for example, the count goes from 1 to 2.
void TestDbusSimulator::startSimulator()
{
    // Read before RunSilent(), so that a signal arriving during that call is not missed.
    const qsizetype before = m_connected->count();
    m_api->RunSilent();
    QTRY_VERIFY_WITH_TIMEOUT(m_connected->count() > before, 10000);
}

void TestDbusSimulator::runSilentStartsItAndSendsTheHeldSettings()
{
    createComponent();
    QSignalSpy registered(m_api.get(), &QELTApi::StationRegister);
    // What the console's start-up sends before the softphone runs.
    m_api->SetRecordingFileFormat(1);
    // No simulator is running yet, so neither of these two calls may throw; the component has to
    // keep the values and send them later.
    m_api->SetCompressionFormat(101);

    startSimulator();

    QCOMPARE(m_connected->count(), 1);
    // Registration can come after the connection, so it gets its own wait.
    QTRY_COMPARE(registered.count(), 1);
    QCOMPARE(registered.first(), QVariantList{true});
    // The held settings must be the first two operations, in the order in which they were set.
    QCOMPARE(operationLog().mid(0, 2), (QStringList{QStringLiteral("SetRecordingFileFormat(1)"),
                                                    QStringLiteral("SetCompressionFormat(101)")}));
    // Running already: Run Silent starts no second one, Run Program shows it.
    m_api->RunSilent();
    m_api->RunProgram();
    // The single entry after the settings is from RunProgram(). The second RunSilent() left no
    // trace in the log.
    QCOMPARE(operationLog().mid(2), QStringList{QStringLiteral("SetVisible(true)")});
    QCOMPARE(m_lost->count(), 0);
}

void TestDbusSimulator::callReachesTheSimulatorAndEventsComeBack()
{
    createComponent();
    startSimulator();
    // Attached before MakeCall(), so that no update of the call's progress is lost.
    QSignalSpy picked(m_api.get(), &QELTApi::DestinationPickUp);
    QSignalSpy lines(m_api.get(), &QELTApi::LineUpdate);

    m_api->MakeCall(QStringLiteral("2001"));

    QTRY_COMPARE(picked.count(), 1);
    // The simulator assigns the id. The line update and ResumeCall() below must use this same
    // value.
    const qint32 callId = picked.first().first().toInt();
    QVERIFY(callId > 0);
    QVERIFY(!lines.isEmpty());
    // Only the last update is checked, as earlier ones report the stages before the connection.
    // Position 1 holds the call id, 4 the state and 5 the other party.
    const QVariantList& last = lines.constLast();
    QCOMPARE(last.at(1).toInt(), callId);
    QCOMPARE(last.at(4).toInt(), 5); // connected
    QCOMPARE(last.at(5).toString(), QStringLiteral("2001"));
    m_api->HoldCall();
    m_api->ResumeCall(callId);
    m_api->EndCall();
    // Compares just the tail of the log: the four operations of this test, with their arguments,
    // in call order.
    QCOMPARE(operationLog().mid(operationLog().size() - 4),
             (QStringList{QStringLiteral("MakeCall(\"2001\")"), QStringLiteral("HoldCall()"),
                          QStringLiteral("ResumeCall(%1)").arg(callId), QStringLiteral("EndCall()")}));
}

void TestDbusSimulator::killedMidCallThenStartedAgain()
{
    // The time-out is far above both the 5000 ms answer delay and the 300 ms until the kill.
    // HoldCall() can therefore only fail this quickly because the exit was noticed, not because
    // time ran out.
    createComponent(20000);
    startSimulator();
    m_api->SetRecordAllCalls(true);
    m_api->SetRecordingFileDir(m_dir.path());
    m_api->MakeCall(QStringLiteral("2001"));
    QSignalSpy picked(m_api.get(), &QELTApi::DestinationPickUp);
    QTRY_COMPARE(picked.count(), 1);
    // The next answer is held back, and the simulator dies while the
    // component waits for it.
    QVERIFY(simulator(QStringLiteral("SetResponseDelay"), {5000}).type() == QDBusMessage::ReplyMessage);
    const qint64 pid = simulatorPid();
    QVERIFY(pid > 0);
    // HoldCall() blocks this thread, so the kill has to come from another one. The 300 ms let the
    // call go out first; the pid is captured by value.
    std::thread killer([pid] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    });

    const ApiError error = failureOf([&] { m_api->HoldCall(); });
    // Must come before the first check: a failing QCOMPARE returns at once, and destroying a
    // thread that is not joined ends the whole program.
    killer.join();

    QCOMPARE(error.number, DbusErrors::NotRunningNumber);
    QCOMPARE(error.description, QStringLiteral("QELT-PC exited before answering HoldCall"));
    QTRY_COMPARE(m_lost->count(), 1);
    // Once the loss is known, an operation fails as not running, whereas a recording setting is
    // still accepted.
    QCOMPARE(failureOf([&] { m_api->EndCall(); }).number, DbusErrors::NotRunningNumber);
    // Changed while it was away: held, no failure.
    m_api->SetRecordingFileName(QStringLiteral("after.wav"));

    startSimulator();

    QCOMPARE(m_connected->count(), 2);
    QCOMPARE(m_lost->count(), 1);
    // The new process starts with an empty log. It gets the two settings made before the crash and
    // the one made during the absence, three in all. MakeCall and HoldCall are not repeated.
    QTRY_COMPARE(operationLog().size(), 3);
    QCOMPARE(operationLog(), (QStringList{QStringLiteral("SetRecordAllCalls(true)"),
                                          QStringLiteral("SetRecordingFileDir(\"%1\")").arg(m_dir.path()),
                                          QStringLiteral("SetRecordingFileName(\"after.wav\")")}));
}

void TestDbusSimulator::stoppedSimulatorTimesOutThenWorksAgain()
{
    createComponent(1000);
    startSimulator();
    // Needed for both signals below; a pid of zero would stop the test itself.
    const qint64 pid = simulatorPid();
    QVERIFY(pid > 0);
    QSignalSpy speaker(m_api.get(), &QELTApi::SpkVolume);

    ::kill(static_cast<pid_t>(pid), SIGSTOP);
    // The bus still takes the message for the stopped process, so the call waits there while the
    // component gives up after 1000 ms.
    const ApiError error = failureOf([&] { m_api->SpeakerVolumeUp(); });
    ::kill(static_cast<pid_t>(pid), SIGCONT);

    QCOMPARE(error.number, DbusErrors::TimeoutNumber);
    QCOMPARE(error.description, QStringLiteral("QELT-PC did not answer SpeakerVolumeUp within 1000 ms"));
    // A stopped process still owns its name: it is not lost.
    QCOMPARE(m_lost->count(), 0);
    // Resumed, it carries out the late call too and answers the next one.
    m_api->SpeakerVolumeDown();
    // Two signals for two calls: 6 comes from the SpeakerVolumeUp() that timed out, 5 from the
    // SpeakerVolumeDown() after it. A time-out thus does not mean that the operation was not
    // carried out.
    QTRY_COMPARE(speaker.count(), 2);
    QCOMPARE(speaker.at(0), QVariantList{6});
    QCOMPARE(speaker.at(1), QVariantList{5});
}

// Each row names a state to set up, one operation and the error number it must give. The setup
// texts are compared literally in refusals(), so a new one needs a branch there.
void TestDbusSimulator::refusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<qint32>("number");

    // Matches no branch in refusals(), which leaves the simulator freshly started and without a
    // call.
    const QString none;
    const QString connected = QStringLiteral("connected call");
    // The parameter type turns each lambda into an Operation, the exact type of the column; a bare
    // lambda could not be streamed into the row.
    auto row = [](const char* name, const QString& setup, const Operation& operation, qint32 number) {
        QTest::newRow(name) << setup << operation << number;
    };
    using A = QELTApi;
    const QString missing = QStringLiteral("/nonexistent/greeting.wav");

    row(
        "AnswerCall unknown id", none, [](A& a) { a.AnswerCall(999); }, DbusErrors::InvalidCallIdNumber);
    row(
        "BlindConference without call", none, [](A& a) { a.BlindConference(QStringLiteral("2002")); },
        DbusErrors::InvalidStateNumber);
    row(
        "EndCall without call", none, [](A& a) { a.EndCall(); }, DbusErrors::InvalidStateNumber);
    row(
        "HoldCall without call", none, [](A& a) { a.HoldCall(); }, DbusErrors::InvalidStateNumber);
    row(
        "MakeCall empty number", none, [](A& a) { a.MakeCall(QString()); },
        DbusErrors::InvalidArgumentNumber);
    row(
        "OnHook without call", none, [](A& a) { a.OnHook(); }, DbusErrors::InvalidStateNumber);
    row(
        "OffHook already off hook", QStringLiteral("off hook"), [](A& a) { a.OffHook(); },
        DbusErrors::InvalidStateNumber);
    // Number 400 is never answered, so the call is still being set up when ShowMessages() runs.
    row(
        "ShowMessages while a call is being set up", QStringLiteral("ringing far end"),
        [](A& a) { a.ShowMessages(); }, DbusErrors::InvalidStateNumber);
    row(
        "MakeCallFromLine unknown line", none, [](A& a) { a.MakeCallFromLine(99, QStringLiteral("2002")); },
        DbusErrors::InvalidLineNumber);
    row(
        "OffHookLine unknown line", none, [](A& a) { a.OffHookLine(0); }, DbusErrors::InvalidLineNumber);
    row(
        "OnHookLine unknown line", none, [](A& a) { a.OnHookLine(-1); }, DbusErrors::InvalidLineNumber);
    row(
        "ResumeCall unknown id", none, [](A& a) { a.ResumeCall(999); }, DbusErrors::InvalidCallIdNumber);
    row(
        "RecordCall unknown id", none, [](A& a) { a.RecordCall(999); }, DbusErrors::InvalidCallIdNumber);
    row(
        "SendDtmf without call", none, [](A& a) { a.SendDtmf(QStringLiteral("5")); },
        DbusErrors::InvalidStateNumber);
    // Needs a connected call: without one, SendDtmf() is refused for its state, as the row above
    // shows, and the digit would not be what is tested.
    row(
        "SendDtmf not a digit", connected, [](A& a) { a.SendDtmf(QStringLiteral("x")); },
        DbusErrors::InvalidArgumentNumber);
    row(
        "BlindTransfer without call", none, [](A& a) { a.BlindTransfer(QStringLiteral("2002")); },
        DbusErrors::InvalidStateNumber);
    row(
        "ParkCall without call", none, [](A& a) { a.ParkCall(); }, DbusErrors::InvalidStateNumber);
    row(
        "MeetMe empty number", none, [](A& a) { a.MeetMe(QString()); }, DbusErrors::InvalidArgumentNumber);
    row(
        "MuteMic not 0 or 1", none, [](A& a) { a.MuteMic(2); }, DbusErrors::InvalidArgumentNumber);
    // Holds because every row gets a new simulator, so no number from an earlier row can be
    // redialled.
    row(
        "Redial nothing dialled", none, [](A& a) { a.Redial(); }, DbusErrors::NotFoundNumber);
    row(
        "InitiateTransfer without call", none, [](A& a) { a.InitiateTransfer(QStringLiteral("2002")); },
        DbusErrors::InvalidStateNumber);
    row(
        "CompleteTransfer without consultation", connected, [](A& a) { a.CompleteTransfer(); },
        DbusErrors::InvalidStateNumber);
    row(
        "PickUp nothing parked", none, [](A& a) { a.PickUp(); }, DbusErrors::NotFoundNumber);
    // Captures the path by value, since the operation runs in refusals(), after this function has
    // returned.
    row(
        "PlayFile missing file", none, [missing](A& a) { a.PlayFile(missing); }, DbusErrors::NotFoundNumber);
    row(
        "InitiateConference without call", none, [](A& a) { a.InitiateConference(QStringLiteral("2002")); },
        DbusErrors::InvalidStateNumber);
    row(
        "CompleteConference without consultation", connected, [](A& a) { a.CompleteConference(); },
        DbusErrors::InvalidStateNumber);
    row(
        "SetRecordingFileDir empty", none, [](A& a) { a.SetRecordingFileDir(QString()); },
        DbusErrors::InvalidArgumentNumber);
    row(
        "SetRecordingFileName empty", none, [](A& a) { a.SetRecordingFileName(QString()); },
        DbusErrors::InvalidArgumentNumber);
    row(
        "SetRecordingFileName with directory", none,
        [](A& a) { a.SetRecordingFileName(QStringLiteral("sub/x.wav")); }, DbusErrors::InvalidArgumentNumber);
    // Format 2 is refused, while runSilentStartsItAndSendsTheHeldSettings() uses 1 successfully;
    // the next row does the same with 102 against 101.
    row(
        "SetRecordingFileFormat unknown", none, [](A& a) { a.SetRecordingFileFormat(2); },
        DbusErrors::InvalidArgumentNumber);
    row(
        "SetCompressionFormat unknown", none, [](A& a) { a.SetCompressionFormat(102); },
        DbusErrors::InvalidArgumentNumber);
    // The three softkey rows spoil one argument each: name, line, then call. The -1 passed for the
    // others is not what gets refused, unlike in OnHookLine(-1).
    row(
        "SendSoftkey unknown name", none, [](A& a) { a.SendSoftkey(QStringLiteral("Redial"), -1, -1); },
        DbusErrors::InvalidArgumentNumber);
    row(
        "SendSoftkey unknown line", none, [](A& a) { a.SendSoftkey(QStringLiteral("hold"), 99, -1); },
        DbusErrors::InvalidLineNumber);
    row(
        "SendSoftkey unknown call", none, [](A& a) { a.SendSoftkey(QStringLiteral("hold"), -1, 999); },
        DbusErrors::InvalidCallIdNumber);
}

void TestDbusSimulator::refusals()
{
    QFETCH(QString, setup);
    QFETCH(Operation, operation);
    QFETCH(qint32, number);
    // A new component and simulator for every row, so that no state carries over from one refusal
    // to the next.
    createComponent();
    startSimulator();
    if (setup == QLatin1StringView("connected call")) {
        QSignalSpy picked(m_api.get(), &QELTApi::DestinationPickUp);
        m_api->MakeCall(QStringLiteral("2001"));
        // The operation may only run once the call is connected; before that, a refusal could be
        // due to the unfinished set-up.
        QTRY_COMPARE(picked.count(), 1);
    } else if (setup == QLatin1StringView("off hook")) {
        m_api->OffHook();
    } else if (setup == QLatin1StringView("ringing far end")) {
        // No wait for a pick-up here, as none will come.
        m_api->MakeCall(QStringLiteral("400"));
    }

    const ApiError error = failureOf([&] { operation(*m_api); });

    QCOMPARE(error.number, number);
    // The simulator's sentence reaches the user as the description.
    QVERIFY2(!error.description.isEmpty() && !error.description.startsWith(QLatin1StringView("org.")),
             qPrintable(error.description));
}

// These methods report a refusal through their return value. An ApiError thrown by one of them
// would escape the comparison and fail the test.
void TestDbusSimulator::acdRefusalsAreFalseNotFailures()
{
    createComponent();
    startSimulator();
    const QString server = QStringLiteral("localhost"), port = QStringLiteral("4500");

    QCOMPARE(
        m_api->AcdLogin(server, port, QStringLiteral("nobody"), QStringLiteral("x"), QStringLiteral("201")),
        false);
    QCOMPARE(m_api->AcdReady(server, port), false);
    QCOMPARE(m_api->AcdNotReady(server, port, QStringLiteral("Lunch")), false);
    QCOMPARE(m_api->AcdLogout(server, port, QStringLiteral("Other")), false);
    // The refused queries each have one wrong part, the server or the port. The same queries with
    // the right pair succeed below.
    QCOMPARE(m_api->AcdQueryStatus(QStringLiteral("elsewhere"), port), false);
    QCOMPARE(m_api->AcdQueryNotReadyStates(server, QStringLiteral("1")), false);
    QCOMPARE(m_api->AcdQueryLogoutStates(QStringLiteral("elsewhere"), port), false);
    QVERIFY(m_api->AcdQueryNotReadyStates(server, port));
    // The states come back as one text joined by colons, read by a separate call after the query
    // has succeeded.
    QCOMPARE(m_api->AcdNotReadyStates(), QStringLiteral("Break:Lunch:Meeting:Training"));
    QVERIFY(m_api->AcdQueryLogoutStates(server, port));
    QCOMPARE(m_api->AcdLogoutStates(), QStringLiteral("End of shift:Break:Other"));
    QVERIFY(m_api->AcdQueryStatus(server, port));
    // The refused login at the start has changed nothing: the agent still counts as logged out.
    QCOMPARE(m_api->AcdStatus(), QStringLiteral("Logged out"));
}

// Supplies a QCoreApplication, whose events the QTRY waits process to receive D-Bus signals; no
// display is needed.
QTEST_GUILESS_MAIN(TestDbusSimulator)
#include "tst_dbus_simulator.moc"
