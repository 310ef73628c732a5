// qelt-pc-sim as a test double: headless with no display at all, the shipped
// scenarios driven by the calls they expect, a scenario with a mistake, and a
// recorded session replayed.

#include "core/app/apierror.h"
#include "mobilityform.h"
#include "platform/dbusqeltapi.h"
#include "sim/scenario.h"
#include "sim/scenariorunner.h"
#include "sim/simevent.h"
#include "sim/softphonemodel.h"
#include "sim/softphoneservice.h"
#include "tst_simulator_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace SimulatorBus;

namespace {
// One constant serves method calls and signal subscriptions alike, so both address the same D-Bus
// interface.
const QString Api = QString::fromLatin1(QeltPcContract::Interface);

// A call of org.qelt.QeltPc1, or with a method "http:login" / "http:logout"
// a POST to the simulator's mobility service with the form in args[0].
struct DriverCall
{
    // Milliseconds on the clock that drive() starts, not the gap since the previous call. Calls go
    // out in list order, so an entry whose time has already passed is made at once and does not
    // overtake the one before it.
    int atMs;
    // The prefix picks the route in drive(): "http:" posts a form, "sim:" goes to the simulator's
    // own interface, and a bare name is a method of the softphone's interface.
    QString method;
    // The type of each value decides the D-Bus type that is sent: the 1 of AnswerCall travels as
    // an integer, while a number to dial must be a QString.
    QVariantList args;
};
using Driver = QList<DriverCall>;

// QELT_SOURCE_DIR must be a string literal, because it is joined to the rest of the path at
// compile time. The tests thus read the scenario files in the source tree itself.
QString scenarioFile(const char* name)
{
    return QStringLiteral(QELT_SOURCE_DIR "/src/sim/scenarios/") + QLatin1String(name);
}

// Blocks for at most 5 seconds. A refusal or a timeout comes back as a message of type
// ErrorMessage, so callers check the type or the error name. Signals that arrive during the wait
// reach an EventLog when the event loop next runs.
QDBusMessage callApi(const QString& method, const QVariantList& args)
{
    // A raw message is sent without asking the service for its introspection data first, so wrong
    // argument types reach the simulator exactly as a test gives them.
    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Api, method);
    message.setArguments(args);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
}

// A reply in words: "MakeCall: ok", "AcdLogin: ok true", "EndCall: InvalidState".
QString replyText(const QString& method, const QDBusMessage& reply)
{
    // Keeps the part after the last dot: "org.qelt.QeltPc1.Error.InvalidState" becomes
    // "InvalidState".
    if (reply.type() == QDBusMessage::ErrorMessage)
        return method + QStringLiteral(": ") + reply.errorName().section(QLatin1Char('.'), -1);
    QString text = method + QStringLiteral(": ok");
    // formatCall with an empty name gives just the brackets and the value, and the two cuts take
    // the brackets off: "(true)" becomes "true". Results are thereby written like the arguments in
    // event lines, with text in quotes.
    for (const QVariant& value : reply.arguments())
        text += QLatin1Char(' ') + formatCall(QString(), {value}).mid(1).chopped(1);
    return text;
}

const QString MobilityPrefix = QStringLiteral("http:");
// A driver's call of org.qelt.QeltPcSimulator1 (the network's side).
const QString SimulatorPrefix = QStringLiteral("sim:");

// The ACD calls take server and port as text, and replayGivesTheRecordedAnswers looks for both
// values word for word in a recording. Change them there too.
const QString Server = QStringLiteral("localhost");
const QString Port = QStringLiteral("4500");
} // namespace

// Lets a Driver travel in a QVariant, which addColumn and QFETCH need. It has to stand outside the
// unnamed namespace and after the type.
Q_DECLARE_METATYPE(Driver)

// Collects the signals of org.qelt.QeltPc1.
class EventLog : public QObject
{
    Q_OBJECT

public:
    // Kept in order of arrival, one text such as "MWI(1, 2)" per signal. recordedSessionReplays
    // compares two such lists including their order.
    QStringList lines;

public slots:
    // A slot that takes the whole QDBusMessage fits signals of any signature, so one subscription
    // with an empty signal name can deliver every signal of the interface here. It runs only while
    // the test's event loop runs, for example inside qWait.
    void onSignal(const QDBusMessage& message) { lines << formatCall(message.member(), message.arguments()); }
};

// Drives the real simulator as a child process over the session bus and judges it by exit code,
// stderr, report file, replies and signals; timesAreNeverEarly alone runs the softphone classes
// in-process. The process tests share one QProcess and one bus name, so a simulator must have
// ended before the next one starts. The usual order is to write a scenario, call start(), then
// drive(), and read stderr last.
class TestSimScenarios : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void headlessWithoutDisplayKeepsTheContract();
    void shippedScenarios_data();
    void shippedScenarios();
    void scenarioWithAMistakeIsRefused_data();
    void scenarioWithAMistakeIsRefused();
    void scenarioOverTheBus();
    void resetEndsARunningScenarioWithItsVerdict();
    void recordedSessionReplays();
    void recordedMobilityReplays();
    void junitReportForCi();
    void unwritableReportExits2_data();
    void unwritableReportExits2();
    void dropComesBackOrFails_data();
    void dropComesBackOrFails();
    void replayGivesTheRecordedAnswers_data();
    void replayGivesTheRecordedAnswers();
    void runsHeldToTheScenario_data();
    void runsHeldToTheScenario();
    void timesAreNeverEarly_data();
    void timesAreNeverEarly();
    void heldRepliesAreNeverEarly_data();
    void heldRepliesAreNeverEarly();

private:
    // Writes a scenario file of the test's own directory; its path.
    QString writeScenario(const QString& name, const QByteArray& text);
    // Starts the simulator with no display at all; waits for its name.
    bool start(const QStringList& args);
    // Makes the calls at their times, then waits for the simulator to end;
    // through the console's own D-Bus component when `throughComponent`.
    // The replies of the calls made directly over the bus, or the errors the
    // component threw, go to `replies` (see replyText) when it is given.
    int drive(const Driver& driver, int timeoutMs = 30000, bool throughComponent = false,
              QStringList* replies = nullptr);
    // True only if the whole text was written. The file is flushed and closed on return, so a
    // simulator started next reads it in full.
    bool writeScenarioFile(const QString& file, const QByteArray& text);
    // A form POST to the running simulator's mobility service; the answer's body.
    QByteArray mobilityPost(const QString& operation, const QByteArray& form);

    // Declared first and so destroyed last: the child process is gone before its files are
    // removed. Tests reuse file names in here between data rows.
    QTemporaryDir m_dir;
    // The configuration initTestCase() writes once. It knows the far end 123, the ACD agent agent1
    // and the mobility user alice with the device desk-1.
    QString m_config;
    // Reused for each simulator. QProcess refuses a second start while the first process still
    // runs, so a test that starts several waits for each to end.
    QProcess m_sim;
    // Address of the running simulator's mobility service, read from its output on first use.
    // start() clears it.
    QUrl m_mobility;
    QNetworkAccessManager m_network;
};

// Runs once before the tests. What is written here must agree with the users, passwords and
// numbers used by the drivers further down.
void TestSimScenarios::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_config = m_dir.filePath(QStringLiteral("sim.ini"));
    QVERIFY(writeConfig(m_config, "123=answer:300\n"));
    // Appending keeps the part writeConfig() has already put into the file.
    QFile extra(m_config);
    QVERIFY(extra.open(QIODevice::Append));
    // The layout is that of a QSettings array: a size, then entries counted from 1. Another agent
    // needs size=2 and keys beginning with Agents\\2.
    extra.write("[Acd]\nAgents\\size=1\nAgents\\1\\User=agent1\nAgents\\1\\Password=secret\n");
    // With port 0 the system picks a free port, so the tests cannot clash with a service already
    // running. The price is that mobilityPost() must learn the port from the simulator's output.
    extra.write("[Mobility]\nEnabled=true\nPort=0\nUsers\\alice=alice-pw\nDevices\\desk-1=allow\n");
    extra.close();
}

// Qt Test calls this after each test function and each data row, also after a failed check. A
// simulator left over from a failure would otherwise keep the bus name and spoil the next test.
void TestSimScenarios::cleanup()
{
    if (m_sim.state() != QProcess::NotRunning) {
        m_sim.kill();
        // kill() only asks for the end. Without the wait, m_sim could still count as running at
        // the next start.
        m_sim.waitForFinished(5000);
    }
}

// Returns true once the simulator owns its bus name, so a caller may make D-Bus calls at once. A
// scenario given on the command line must last long enough for the poll, made about every 20 ms,
// to see that name.
bool TestSimScenarios::start(const QStringList& args)
{
    // The rest of the environment is kept, including whatever leads the child to the same session
    // bus as the test.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // A platform set for the test run, such as offscreen, would let a simulator that wrongly needs
    // a display start all the same.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    m_sim.setProcessEnvironment(env);
    // Stdout carries the line with the mobility address and stderr the verdict. Kept apart, each
    // can be read without disturbing the other.
    m_sim.setProcessChannelMode(QProcess::SeparateChannels);
    m_sim.start(QStringLiteral(QELT_SIM_PATH), args);
    if (!m_sim.waitForStarted(5000))
        return false;
    QElapsedTimer clock;
    clock.start();
    // Checking the process state ends the wait early when the simulator quits at once, instead of
    // after the full 10 seconds. qWait runs the event loop, which keeps that state up to date.
    while (!simulatorRuns() && m_sim.state() == QProcess::Running && clock.elapsed() < 10000)
        QTest::qWait(20);
    // A new process picks a new port, so the address of the one before must not be used again.
    m_mobility = QUrl();
    // The loop also ends on a timeout or an early exit, so the name is asked for once more.
    return simulatorRuns();
}

// The first post after a start waits up to 5 seconds for the address line on stdout and keeps its
// last word as the base address; later posts reuse it. The simulator prints the line once, so
// nothing else may read stdout before this.
QByteArray TestSimScenarios::mobilityPost(const QString& operation, const QByteArray& form)
{
    // "qelt-pc-sim: mobility service at http://127.0.0.1:<port>", once.
    if (m_mobility.isEmpty() && QTest::qWaitFor([this] { return m_sim.canReadLine(); }, 5000))
        m_mobility = QUrl(QString::fromUtf8(m_sim.readLine()).trimmed().section(QLatin1Char(' '), -1));
    return postMobilityForm(m_network, m_mobility, operation, form);
}

bool TestSimScenarios::writeScenarioFile(const QString& file, const QByteArray& text)
{
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(text) == text.size();
}

// Sends each call by the route its method name selects, then waits for the simulator to end by
// itself. The result is its exit code, or a negative value no test expects: -1 if it still runs
// after timeoutMs, -2 if it crashed, -3 for a call with no entry in componentCalls. After -1 or -3
// the process may still run, and cleanup() kills it.
int TestSimScenarios::drive(const Driver& driver, int timeoutMs, bool throughComponent, QStringList* replies)
{
    // The calls the component can make for a driver, as the console's buttons do.
    using ComponentCall = std::function<void(QELTApi&, const QVariantList&)>;
    // Holds just the four calls recordedSessionReplays makes through the component. A session with
    // another call needs an entry here, or drive() returns -3.
    static const QHash<QString, ComponentCall> componentCalls = {
        {QStringLiteral("MakeCall"),
         [](QELTApi& api, const QVariantList& a) { api.MakeCall(a.value(0).toString()); }},
        {QStringLiteral("SendDtmf"),
         [](QELTApi& api, const QVariantList& a) { api.SendDtmf(a.value(0).toString()); }},
        {QStringLiteral("EndCall"), [](QELTApi& api, const QVariantList&) { api.EndCall(); }},
        {QStringLiteral("ExitProgram"), [](QELTApi& api, const QVariantList&) { api.ExitProgram(); }}};
    // Built only on request and after start(), when the service is already on the bus. The same
    // instance makes all calls of the driver, like one console during a session.
    std::unique_ptr<DbusQeltApi> component;
    if (throughComponent)
        component = std::make_unique<DbusQeltApi>(QDBusConnection::sessionBus(), ComponentSettings{});
    // Started after the component exists, so the time it takes to build does not use up the first
    // delays.
    QElapsedTimer clock;
    clock.start();
    // Each call waits for its answer before the next is looked at. An answer held back for 400 ms
    // therefore delays a call due 100 ms later, but the order stays as listed.
    for (const DriverCall& call : driver) {
        // The loop ends only once the time is reached, so a call can be late but not early. The
        // short waits run the event loop, so signals are collected between calls.
        while (clock.elapsed() < call.atMs)
            QTest::qWait(10);
        // This test and the one for the simulator's interface come before the component's, so both
        // kinds of call take the same way whether or not the component is used.
        if (call.method.startsWith(MobilityPrefix)) {
            const QByteArray answer =
                mobilityPost(call.method.mid(MobilityPrefix.size()), call.args.value(0).toByteArray());
            // An unexpected answer is only logged. Whether it matters is for the scenario's
            // verdict, as in the row where a login is refused on purpose.
            if (!answer.contains("<result>"))
                qWarning("%s: %s", qPrintable(call.method), answer.constData());
            continue;
        }
        // These calls play the network and add nothing to the replies: a session of one "sim:"
        // call and six softphone calls yields six entries.
        if (call.method.startsWith(SimulatorPrefix)) {
            const QDBusMessage reply = simulator(call.method.mid(SimulatorPrefix.size()), call.args);
            if (reply.type() == QDBusMessage::ErrorMessage)
                qWarning("%s: %s", qPrintable(call.method), qPrintable(reply.errorMessage()));
            continue;
        }
        if (component) {
            const auto made = componentCalls.constFind(call.method);
            if (made == componentCalls.cend()) {
                // A mistake in the test's own data, so it stops the run instead of skipping the
                // call, which could look like a missed expectation.
                qWarning("%s: not a call this driver makes through the component", qPrintable(call.method));
                return -3;
            }
            // The component reports a refusal by throwing. Catching it for each call lets the rest
            // of the session go on, as a user would after an error message.
            try {
                (*made)(*component, call.args);
                if (replies != nullptr)
                    *replies << call.method + QStringLiteral(": ok");
            } catch (const ApiError& error) {
                qWarning("%s: %d %s", qPrintable(call.method), error.number, qPrintable(error.description));
                // The component gives an error number, whereas replyText() gives an error name.
                // Replies taken by the two ways therefore cannot be compared when a call is
                // refused.
                if (replies != nullptr)
                    *replies << QStringLiteral("%1: error %2").arg(call.method).arg(error.number);
            }
            continue;
        }
        const QDBusMessage reply = callApi(call.method, call.args);
        if (reply.type() == QDBusMessage::ErrorMessage)
            qWarning("%s: %s", qPrintable(call.method), qPrintable(reply.errorMessage()));
        // Refusals are kept too, as "MuteSpeaker: Failed", so a test can check that a call failed
        // in the right way.
        if (replies != nullptr)
            *replies << replyText(call.method, reply);
    }
    // The limit counts from the last call, not from the start. Scenarios end the process
    // themselves, by their verdict or through an ExitProgram call.
    if (!m_sim.waitForFinished(timeoutMs))
        return -1;
    // The exit code means nothing after a crash, so a crash gets a value of its own.
    return m_sim.exitStatus() == QProcess::NormalExit ? m_sim.exitCode() : -2;
}

// Runs without a scenario, so the simulator stays until ExitProgram. A call, its signals, the
// window call, the network's side and the operation log are checked in turn on the same process.
void TestSimScenarios::headlessWithoutDisplayKeepsTheContract()
{
    QVERIFY(start({QStringLiteral("--headless"), QStringLiteral("--config"), m_config}));
    EventLog events;
    // Subscribed before the call is made, since the first LineUpdate is checked by its position in
    // the list.
    QVERIFY(QDBusConnection::sessionBus().connect(Service, Path, Api, QStringLiteral("LineUpdate"), &events,
                                                  SLOT(onSignal(QDBusMessage))));
    QCOMPARE(callApi(QStringLiteral("MakeCall"), {QStringLiteral("123")}).type(), QDBusMessage::ReplyMessage);
    // Three updates are awaited before the content is looked at. The first must have 2 as its
    // fifth value; the one with 5 may stand anywhere in the list.
    QTRY_VERIFY_WITH_TIMEOUT(events.lines.size() >= 3, 5000);
    QCOMPARE(events.lines.value(0),
             QStringLiteral("LineUpdate(1, 1, \"Line 1\", \"201\", 2, \"123\", 1, 0, 1)"));
    QVERIFY(
        events.lines.contains(QStringLiteral("LineUpdate(1, 1, \"Line 1\", \"201\", 5, \"123\", 1, 0, 1)")));
    // Showing the window succeeds and shows nothing; the network stays reachable.
    QCOMPARE(callApi(QStringLiteral("SetVisible"), {true}).type(), QDBusMessage::ReplyMessage);
    const QDBusMessage incoming =
        simulator(QStringLiteral("SimulateIncomingCall"), {0, QStringLiteral("77")});
    QCOMPARE(incoming.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(incoming.arguments().value(0).toInt(), 2);
    // The log holds the calls a client made on the softphone. The incoming call came through the
    // simulator's interface and must not appear in it.
    QCOMPARE(operationLog(),
             QStringList({QStringLiteral("MakeCall(\"123\")"), QStringLiteral("SetVisible(true)")}));
    // The reply has to arrive before the process goes away; a simulator that quit at once would
    // give an error message here.
    QCOMPARE(callApi(QStringLiteral("ExitProgram"), {}).type(), QDBusMessage::ReplyMessage);
    QVERIFY(m_sim.waitForFinished(5000));
    QCOMPARE(m_sim.exitCode(), 0);
    QVERIFY2(!m_sim.readAllStandardError().contains("display"),
             "the headless simulator looked for a display");
}

// Pairs a shipped scenario with the calls of a client and the exit code due: 0 for passed, 1 for
// failed. Most scenarios also get a client that strays from the script, which shows that they can
// fail at all.
void TestSimScenarios::shippedScenarios_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Driver>("driver");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("call answered and ended")
        << scenarioFile("call-answered.scenario")
        << Driver{{0, QStringLiteral("MakeCall"), {QStringLiteral("123")}},
                  {1500, QStringLiteral("EndCall"), {}}}
        << 0;
    // The row above without its EndCall. The missing call alone must turn the verdict.
    QTest::newRow("a call is missing")
        << scenarioFile("call-answered.scenario")
        << Driver{{0, QStringLiteral("MakeCall"), {QStringLiteral("123")}}} << 1;
    QTest::newRow("a call with other arguments")
        << scenarioFile("call-answered.scenario")
        << Driver{{0, QStringLiteral("MakeCall"), {QStringLiteral("124")}},
                  {500, QStringLiteral("EndCall"), {}}}
        << 1;
    QTest::newRow("busy far end") << scenarioFile("busy.scenario")
                                  << Driver{{0, QStringLiteral("MakeCall"), {QStringLiteral("555")}},
                                            {800, QStringLiteral("EndCall"), {}}}
                                  << 0;
    QTest::newRow("incoming call") << scenarioFile("incoming.scenario")
                                   << Driver{{800, QStringLiteral("AnswerCall"), {1}}} << 0;
    QTest::newRow("incoming call ended here instead")
        << scenarioFile("incoming.scenario")
        << Driver{{800, QStringLiteral("AnswerCall"), {1}}, {900, QStringLiteral("EndCall"), {}}} << 1;
    QTest::newRow("consultation transfer")
        << scenarioFile("consultation-transfer.scenario")
        << Driver{{0, QStringLiteral("MakeCall"), {QStringLiteral("300")}},
                  {900, QStringLiteral("InitiateTransfer"), {QStringLiteral("400")}},
                  {1800, QStringLiteral("CompleteTransfer"), {}}}
        << 0;
    // The same three methods as in the row above, with the last two exchanged. It shows that the
    // scenario judges the order and not only that the calls were made.
    QTest::newRow("transfer completed before it started")
        << scenarioFile("consultation-transfer.scenario")
        << Driver{{0, QStringLiteral("MakeCall"), {QStringLiteral("300")}},
                  {500, QStringLiteral("CompleteTransfer"), {}},
                  {900, QStringLiteral("InitiateTransfer"), {QStringLiteral("400")}}}
        << 1;
    // Must equal the password of agent1 in the configuration written by initTestCase(), or the
    // login would be refused.
    const QString secret = QStringLiteral("secret");
    QTest::newRow("ACD agent's day")
        << scenarioFile("acd-agent-day.scenario")
        << Driver{{0,
                   QStringLiteral("AcdLogin"),
                   {Server, Port, QStringLiteral("agent1"), secret, QStringLiteral("201")}},
                  {100, QStringLiteral("AcdReady"), {Server, Port}},
                  {200, QStringLiteral("AcdQueryStatus"), {Server, Port}},
                  {300, QStringLiteral("AcdNotReady"), {Server, Port, QStringLiteral("Lunch")}},
                  {400, QStringLiteral("AcdReady"), {Server, Port}},
                  {500, QStringLiteral("AcdLogout"), {Server, Port, QStringLiteral("End of shift")}}}
        << 0;
    // User, password and device match the [Mobility] section of the configuration. The form is
    // already URL-encoded, so a value with a special character would have to be escaped here.
    const DriverCall login{
        300, QStringLiteral("http:login"), {QByteArray("userId=alice&password=alice-pw&device=desk-1")}};
    const DriverCall logout{
        1500, QStringLiteral("http:logout"), {QByteArray("userId=alice&password=alice-pw&device=desk-1")}};
    // The two snapshots come well after the login at 300 ms and the logout at 1500 ms, so each
    // change has time to take effect.
    const DriverCall firstSnapshot{900, QStringLiteral("PhoneStateSnapshot"), {}};
    const DriverCall secondSnapshot{2200, QStringLiteral("PhoneStateSnapshot"), {}};
    QTest::newRow("mobility login and logout") << scenarioFile("mobility-login-logout.scenario")
                                               << Driver{login, firstSnapshot, logout, secondSnapshot} << 0;
    // Keeps both snapshots, so the logout is the one thing that differs from the passing row.
    QTest::newRow("mobility logout never made") << scenarioFile("mobility-login-logout.scenario")
                                                << Driver{login, firstSnapshot, secondSnapshot} << 1;
    // The wrong password contains the right one on purpose. A single search for "alice-pw" then
    // finds either of them in stderr or in the report.
    QTest::newRow("mobility login refused")
        << scenarioFile("mobility-login-logout.scenario")
        << Driver{{300,
                   QStringLiteral("http:login"),
                   {QByteArray("userId=alice&password=wrong-alice-pw&device=desk-1")}},
                  firstSnapshot,
                  logout,
                  secondSnapshot}
        << 1;
}

// Checks that exit code, verdict on stderr and JUnit report agree with each other, so a CI job may
// rely on whichever it reads.
void TestSimScenarios::shippedScenarios()
{
    QFETCH(QString, file);
    QFETCH(Driver, driver);
    QFETCH(int, exitCode);
    const QString report = m_dir.filePath(QStringLiteral("report.xml"));
    // The rows share one file name. A report left by the row before would hide that this run wrote
    // none.
    QFile::remove(report);
    QVERIFY(start({QStringLiteral("--headless"), QStringLiteral("--config"), m_config,
                   QStringLiteral("--scenario"), file, QStringLiteral("--report"), report}));
    const int code = drive(driver);
    // Reading empties the buffer, so the text is kept for the three checks that use it.
    const QByteArray err = m_sim.readAllStandardError();
    QVERIFY2(code == exitCode, err.constData());
    QVERIFY(err.contains(exitCode == 0 ? ": passed" : ": failed"));
    QFile xml(report);
    QVERIFY(xml.open(QIODevice::ReadOnly));
    const QByteArray junit = xml.readAll();
    QVERIFY(junit.contains("<testsuite "));
    // Compares two booleans: a failure element must be there in a failed run and must be absent in
    // a passed one.
    QCOMPARE(junit.contains("<failure "), exitCode != 0);
    // No password of a login, right or wrong, reaches the report.
    QVERIFY(!err.contains("alice-pw"));
    QVERIFY(!junit.contains("alice-pw"));
}

// The expected message is the part that follows the file's path. Lines count from 1, with blank
// lines and comments included: in the first row the bad keyword comes after a name and an empty
// line, hence ":3:". Text that is not UTF-8 is refused as a whole, so that message has no line
// number.
void TestSimScenarios::scenarioWithAMistakeIsRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown keyword") << QByteArray("name \"x\"\n\nexpekt MakeCall\n")
                                     << QStringLiteral(":3: \"expekt\" is not an action");
    QTest::newRow("unknown event") << QByteArray("raise Ringing(1)\n")
                                   << QStringLiteral(":1: \"Ringing\" is not an event");
    // Quotes make the value a text. It is refused where a whole number is due, not converted, even
    // though "1" could be read as one.
    QTest::newRow("wrong argument type") << QByteArray("# c\nraise MWI(\"1\", 1)\n")
                                         << QStringLiteral(":2: argument 1 of MWI must be a whole number");
    QTest::newRow("open text") << QByteArray("incoming 1 \"555\n")
                               << QStringLiteral(":1: the text in double quotes is not closed");
    QTest::newRow("unknown reason") << QByteArray("when MakeCall error Nope\n")
                                    << QStringLiteral(":1: \"Nope\" is not an error reason");
    // The value is beyond the 32-bit maximum of 2147483647. It must be refused, not wrapped into
    // some other delay.
    QTest::newRow("time out of range")
        << QByteArray("wait 99999999999\n") << QStringLiteral(":1: wait must be a number of milliseconds");
    // The bytes ff and fe cannot occur anywhere in UTF-8.
    QTest::newRow("not UTF-8") << QByteArray("name \"\xff\xfe\"\n")
                               << QStringLiteral(": the scenario is not UTF-8 text");
    // A forbid with a misspelled name could never be broken, so the scenario would pass without
    // testing anything. Hence the check when the file is read.
    QTest::newRow("misspelled method")
        << QByteArray("timeout 100\nforbid MakeCal\n")
        << QStringLiteral(":2: \"MakeCal\" is not a method of org.qelt.QeltPc1");
    QTest::newRow("number where a boolean goes")
        << QByteArray("forbid MuteSpeaker(1)\n")
        << QStringLiteral(":1: argument 1 of MuteSpeaker must be true or false");
    QTest::newRow("wrong number of arguments") << QByteArray("expect MakeCall(\"1\", \"2\")\n")
                                               << QStringLiteral(":1: MakeCall takes 1 argument, not 2");
    // A rule for an unknown method would simply never apply, so it is refused for the same reason
    // as a misspelled forbid.
    QTest::newRow("rule for no method")
        << QByteArray("when NoSuchMethod error Failed\n")
        << QStringLiteral(":1: \"NoSuchMethod\" is not a method of org.qelt.QeltPc1");
    QTest::newRow("result of the wrong type")
        << QByteArray("when AcdLogin returns \"yes\"\n")
        << QStringLiteral(":1: the result of AcdLogin must be true or false");
}

// Uses a process of its own instead of start(), which waits for a bus name that must not appear
// here. The process is expected to end by itself with exit code 2, distinct from the 1 of a
// scenario that ran and failed.
void TestSimScenarios::scenarioWithAMistakeIsRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    const QString file = m_dir.filePath(QStringLiteral("bad.scenario"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text);
    // Closing flushes the text before the simulator opens the file.
    out.close();
    QProcess sim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    sim.setProcessEnvironment(env);
    sim.start(QStringLiteral(QELT_SIM_PATH),
              {QStringLiteral("--headless"), QStringLiteral("--scenario"), file});
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 2);
    const QString err = QString::fromUtf8(sim.readAllStandardError());
    // The path stands directly before the line number, giving the "file:line: message" form.
    QVERIFY2(err.contains(file + message), qPrintable(err));
    // Refused before anything ran: the name was never owned.
    QVERIFY(!simulatorRuns());
}

// Follows the state of one simulator through "none", "loaded", "passed" and back to "none". No
// scenario is given on the command line, so the end of a run does not end the process and calls
// can be made afterwards.
void TestSimScenarios::scenarioOverTheBus()
{
    QVERIFY(start({QStringLiteral("--headless"), QStringLiteral("--config"), m_config}));
    QCOMPARE(simulator(QStringLiteral("ScenarioState")).arguments().value(0).toString(),
             QStringLiteral("none"));
    const QDBusMessage bad = simulator(QStringLiteral("LoadScenario"), {QStringLiteral("expect\n")});
    QCOMPARE(bad.errorName(), QStringLiteral("org.qelt.QeltPc1.Error.InvalidArgument"));
    QVERIFY2(bad.errorMessage().startsWith(QStringLiteral("line 1: ")), qPrintable(bad.errorMessage()));
    // The refused text was not kept, so there is nothing to run.
    QCOMPARE(simulator(QStringLiteral("RunScenario")).errorName(),
             QStringLiteral("org.qelt.QeltPc1.Error.InvalidState"));
    // Calls are checked against the interface over the bus as well.
    for (const auto& [text, message] :
         {std::pair{"timeout 50\nforbid MakeCal\n",
                    "line 2: \"MakeCal\" is not a method of org.qelt.QeltPc1"},
          std::pair{"forbid MakeCallFromLine(\"2\", \"5\")\n",
                    "line 1: argument 1 of MakeCallFromLine must be a whole number"},
          std::pair{"when EndCall returns true\n", "line 1: EndCall has no result"}}) {
        const QDBusMessage refused = simulator(QStringLiteral("LoadScenario"), {QString::fromUtf8(text)});
        QCOMPARE(refused.errorName(), QStringLiteral("org.qelt.QeltPc1.Error.InvalidArgument"));
        QVERIFY2(refused.errorMessage().startsWith(QLatin1String(message)),
                 qPrintable(refused.errorMessage()));
    }
    // A refused load must leave nothing behind, not even the lines before the mistake.
    QCOMPARE(simulator(QStringLiteral("ScenarioState")).arguments().value(0).toString(),
             QStringLiteral("none"));

    // The rule refuses the very call that is expected. The run still passes, because an
    // expectation counts that a call arrived and not how it was answered.
    const QString text =
        QStringLiteral("timeout 5000\nwhen MakeCall(\"9\") error NotFound \"No such number\"\n"
                       "when HoldCall delay 400\nexpect MakeCall(\"9\")\n");
    QCOMPARE(simulator(QStringLiteral("LoadScenario"), {text}).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(simulator(QStringLiteral("ScenarioState")).arguments().value(0).toString(),
             QStringLiteral("loaded"));
    QCOMPARE(simulator(QStringLiteral("RunScenario")).type(), QDBusMessage::ReplyMessage);
    // Started after RunScenario has answered, so only the held reply is measured. The limit of 350
    // ms leaves 50 ms of room below the delay of 400; heldRepliesAreNeverEarly checks delays
    // without such room.
    QElapsedTimer clock;
    clock.start();
    const QDBusMessage hold = callApi(QStringLiteral("HoldCall"), {});
    QVERIFY(clock.elapsed() >= 350);
    QCOMPARE(hold.errorName(),
             QStringLiteral("org.qelt.QeltPc1.Error.InvalidState")); // no call: as usual, only later
    const QDBusMessage refused = callApi(QStringLiteral("MakeCall"), {QStringLiteral("9")});
    QCOMPARE(refused.errorName(), QStringLiteral("org.qelt.QeltPc1.Error.NotFound"));
    // Both the reason and the text of the rule must reach the caller unchanged.
    QCOMPARE(refused.errorMessage(), QStringLiteral("No such number"));
    // The verdict is not tied to the reply of the call, so the state is polled.
    QTRY_COMPARE_WITH_TIMEOUT(simulator(QStringLiteral("ScenarioState")).arguments().value(0).toString(),
                              QStringLiteral("passed"), 3000);
    // The rule is gone with the run: the call is the softphone's own again.
    QCOMPARE(callApi(QStringLiteral("MakeCall"), {QStringLiteral("9")}).type(), QDBusMessage::ReplyMessage);
    // Reset also clears the result of a finished run, not only one in progress.
    QCOMPARE(simulator(QStringLiteral("Reset")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(simulator(QStringLiteral("ScenarioState")).arguments().value(0).toString(),
             QStringLiteral("none"));
}

// Covers the case where a reset could hide an unfinished run: it must count as failed, with
// message, exit code and report as in other failures.
void TestSimScenarios::resetEndsARunningScenarioWithItsVerdict()
{
    // Everything met so far, and a long time left: only the Reset ends it.
    const QString file = m_dir.filePath(QStringLiteral("long.scenario"));
    {
        // The inner block closes the file before the simulator is started.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // MakeCall meets the one expectation, and the wait of 50 seconds lies within the timeout
        // of 60. The process is given only 10 seconds to end below, so neither can be what ends
        // it.
        out.write("name \"long\"\ntimeout 60000\nexpect-any MakeCall(\"123\")\nwait 50000\n");
    }
    const QString report = m_dir.filePath(QStringLiteral("long.xml"));
    QVERIFY(start({QStringLiteral("--headless"), QStringLiteral("--config"), m_config,
                   QStringLiteral("--scenario"), file, QStringLiteral("--report"), report}));
    QCOMPARE(callApi(QStringLiteral("MakeCall"), {QStringLiteral("123")}).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(simulator(QStringLiteral("Reset")).type(), QDBusMessage::ReplyMessage);

    QVERIFY(m_sim.waitForFinished(10000));
    // Failed although no expectation was missed, since the steps did not run to their end.
    QCOMPARE(m_sim.exitCode(), 1);
    const QString errors = QString::fromUtf8(m_sim.readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("the scenario was reset before its end")), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("scenario \"long\": failed")), qPrintable(errors));
    QFile xml(report);
    QVERIFY(xml.open(QIODevice::ReadOnly));
    // The report must be written on this way out too.
    QVERIFY(xml.readAll().contains("failure"));
}

// Starts three simulators in turn: one records, one replays the recording with the same calls, and
// one replays it with a changed digit. Both the calls and the signals must come back.
void TestSimScenarios::recordedSessionReplays()
{
    const QString recording = m_dir.filePath(QStringLiteral("session.scenario"));
    // SendDtmf comes 600 ms after MakeCall, because it needs a connected call. The ExitProgram at
    // the end closes the recording and lets drive() return.
    const Driver session{{300, QStringLiteral("MakeCall"), {QStringLiteral("123")}},
                         {900, QStringLiteral("SendDtmf"), {QStringLiteral("5")}},
                         {1100, QStringLiteral("EndCall"), {}},
                         {1300, QStringLiteral("ExitProgram"), {}}};
    // Driven as the console drives it: through its D-Bus component.
    QVERIFY(start({QStringLiteral("--headless"), QStringLiteral("--config"), m_config,
                   QStringLiteral("--record"), recording}));
    // The empty signal name below subscribes to every signal of the interface, as the whole stream
    // is compared later.
    EventLog recorded;
    QVERIFY(QDBusConnection::sessionBus().connect(Service, Path, Api, QString(), &recorded,
                                                  SLOT(onSignal(QDBusMessage))));
    QCOMPARE(drive(session, 30000, true), 0);
    // Without this the first log would go on collecting during the replay, since the next
    // simulator takes the same bus name, and the comparison would be meaningless.
    QVERIFY(QDBusConnection::sessionBus().disconnect(Service, Path, Api, QString(), &recorded,
                                                     SLOT(onSignal(QDBusMessage))));
    QFile file(recording);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The recorder writes an exact count, so a replay fails on a missing call as well as on a
    // surplus one.
    QVERIFY2(text.contains("expect MakeCall(\"123\") times 1"), text.constData());
    QVERIFY(text.contains("raise LineUpdate(1, 1, \"Line 1\", \"201\", 5, \"123\", 1, 0, 1)"));

    // Replayed against a far end that would never answer, the recorded
    // events still come: they are the scenario's, not the model's (whose
    // state now differs: SendDtmf is refused, without a connected call).
    const QString other = m_dir.filePath(QStringLiteral("noanswer.ini"));
    QVERIFY(writeConfig(other, "123=noanswer\n"));
    QVERIFY(start({QStringLiteral("--headless"), QStringLiteral("--config"), other,
                   QStringLiteral("--scenario"), recording}));
    EventLog replayed;
    QVERIFY(QDBusConnection::sessionBus().connect(Service, Path, Api, QString(), &replayed,
                                                  SLOT(onSignal(QDBusMessage))));
    QVERIFY2(drive(session, 30000, true) == 0, m_sim.readAllStandardError().constData());
    // These two are taken out of both lists, so it does not matter whether a run's subscription
    // caught them while the simulator was starting.
    recorded.lines.removeAll(QStringLiteral("StationRegister(true)"));
    recorded.lines.removeAll(QStringLiteral("ConnectionStateChanged(1)"));
    replayed.lines.removeAll(QStringLiteral("StationRegister(true)"));
    replayed.lines.removeAll(QStringLiteral("ConnectionStateChanged(1)"));
    // Joined into one text, so the comparison covers number, order and content of the signals.
    QCOMPARE(replayed.lines.join(QLatin1Char('\n')), recorded.lines.join(QLatin1Char('\n')));

    // Entry 1 is SendDtmf. A different digit leaves the call there but not with its recorded
    // argument.
    Driver changed = session;
    changed[1].args = {QStringLiteral("6")};
    QVERIFY(start({QStringLiteral("--headless"), QStringLiteral("--config"), m_config,
                   QStringLiteral("--scenario"), recording}));
    QCOMPARE(drive(changed, 30000, true), 1);
    // The message names the recorded digit 5, not the 6 that was sent.
    QVERIFY(m_sim.readAllStandardError().contains("SendDtmf(\"5\") times 1: missed"));
}

// The same forms are used for recording and replay, although the recording holds no password: the
// expectation compares user, device and outcome.
void TestSimScenarios::recordedMobilityReplays()
{
    // The mobility service's logins and logouts are recorded like calls,
    // without the password, and a replay expects them again.
    const QString recording = m_dir.filePath(QStringLiteral("mobility.scenario"));
    const QByteArray form("userId=alice&password=alice-pw&device=desk-1");
    // The snapshot between login and logout shows that calls over D-Bus and over HTTP are written
    // into one sequence.
    const Driver session{{200, QStringLiteral("http:login"), {form}},
                         {500, QStringLiteral("PhoneStateSnapshot"), {}},
                         {800, QStringLiteral("http:logout"), {form}},
                         {1100, QStringLiteral("ExitProgram"), {}}};
    QVERIFY(start({QStringLiteral("--headless"), QStringLiteral("--config"), m_config,
                   QStringLiteral("--record"), recording}));
    QCOMPARE(drive(session), 0);
    QFile file(recording);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Searched for as one piece, so the three lines must follow each other directly and in the
    // order of the session.
    QVERIFY2(text.contains("expect Mobility.Login(\"alice\", \"desk-1\", \"success\") times 1\n"
                           "expect PhoneStateSnapshot() times 1\n"
                           "expect Mobility.Logout(\"alice\", \"desk-1\", \"success\") times 1\n"),
             text.constData());
    QVERIFY(!text.contains("alice-pw"));

    QVERIFY(start({QStringLiteral("--headless"), QStringLiteral("--config"), m_config,
                   QStringLiteral("--scenario"), recording}));
    QVERIFY2(drive(session) == 0, m_sim.readAllStandardError().constData());
    Driver withoutLogout = session;
    // Entry 2 is the logout; the other calls keep their times.
    withoutLogout.removeAt(2);
    QVERIFY(start({QStringLiteral("--headless"), QStringLiteral("--config"), m_config,
                   QStringLiteral("--scenario"), recording}));
    QCOMPARE(drive(withoutLogout), 1);
    QVERIFY(m_sim.readAllStandardError().contains("Mobility.Logout(\"alice\", \"desk-1\", \"success\") "
                                                  "times 1: missed"));
}

// Returns an empty path when the file could not be written in full, which callers check before
// they start a simulator. A file of the same name is replaced.
QString TestSimScenarios::writeScenario(const QString& name, const QByteArray& text)
{
    QString file = m_dir.filePath(name);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size())
        return QString();
    return file;
}

// Reads the report as a stream and reduces it to short rows. Times are sorted into rough classes,
// because their exact values change from run to run.
void TestSimScenarios::junitReportForCi()
{
    // One expectation met after 400 ms, one missed, a step that cannot
    // run: the report as CI servers read it.
    const QString file = writeScenario(QStringLiteral("ci.scenario"), "name \"ci\"\n"
                                                                      "timeout 1200\n"
                                                                      "answer 2\n"
                                                                      "expect MakeCall(\"123\")\n"
                                                                      "expect-any EndCall()\n");
    QVERIFY(!file.isEmpty());
    const QString report = m_dir.filePath(QStringLiteral("ci.xml"));
    QVERIFY(start({QStringLiteral("--headless"), QStringLiteral("--config"), m_config,
                   QStringLiteral("--scenario"), file, QStringLiteral("--report"), report}));
    // After this single call nothing more happens, and the run goes on to its timeout at 1200 ms.
    QCOMPARE(drive({{400, QStringLiteral("MakeCall"), {QStringLiteral("123")}}}), 1);

    QFile in(report);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&in);
    QStringList elements; // "element name tests failures errors" of the two roots
    QStringList cases;    // "name | time | outcome"
    QString outcome;
    QString caseRow;
    QString rootTime;
    while (!xml.atEnd()) {
        xml.readNext();
        // A row is complete only at the end tag of its testcase, because the failure or error is a
        // child element that comes after the attributes.
        if (!xml.isStartElement()) {
            if (xml.isEndElement() && xml.name() == QLatin1String("testcase"))
                cases << caseRow + QStringLiteral(" | ") + outcome;
            continue;
        }
        const QXmlStreamAttributes a = xml.attributes();
        const QString name = xml.name().toString();
        if (name == QLatin1String("testsuites") || name == QLatin1String("testsuite")) {
            elements << QStringList{name, a.value(QLatin1String("name")).toString(),
                                    a.value(QLatin1String("tests")).toString(),
                                    a.value(QLatin1String("failures")).toString(),
                                    a.value(QLatin1String("errors")).toString()}
                            .join(QLatin1Char(' '));
            bool ok = false;
            const double seconds = a.value(QLatin1String("time")).toDouble(&ok);
            // The run lasts 1.2 seconds, so the range also catches a wrong unit: a time written in
            // milliseconds would be 1200 and fail the upper limit.
            QVERIFY2(ok && seconds >= 1.0 && seconds < 10, qPrintable(name));
            // The first root sets the text and the second must repeat it exactly, so both carry
            // the same duration.
            if (rootTime.isEmpty())
                rootTime = a.value(QLatin1String("time")).toString();
            QCOMPARE(a.value(QLatin1String("time")).toString(), rootTime);
        } else if (name == QLatin1String("testcase")) {
            bool ok = false;
            // The call at 400 ms falls between 0.2 and 1.0 and gives "call"; what stays open until
            // 1.2 seconds gives "end". A time below 0.2 gives "early", which no expected row
            // contains.
            const double seconds = a.value(QLatin1String("time")).toDouble(&ok);
            QVERIFY2(ok, qPrintable(a.value(QLatin1String("name")).toString()));
            // The met one took until its call; the others until the end.
            caseRow =
                a.value(QLatin1String("name")).toString() + (seconds >= 1.0   ? QStringLiteral(" | end")
                                                             : seconds >= 0.2 ? QStringLiteral(" | call")
                                                                              : QStringLiteral(" | early"));
            // Stands unless a failure or error element follows before the end tag.
            outcome = QStringLiteral("passed");
        } else if (name == QLatin1String("failure") || name == QLatin1String("error")) {
            outcome = name;
        }
    }
    // A parse error also ends the loop, so without this check a broken report would show up only
    // as missing rows.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // Three cases: the expected MakeCall, the missed EndCall and the step "answer 2", which has no
    // call to answer. The last two are the 2 failures.
    QCOMPARE(elements, (QStringList{"testsuites ci 3 2 0", "testsuite ci 3 2 0"}));
    QCOMPARE(cases, (QStringList{"line 4: expect MakeCall(\"123\") | call | passed",
                                 "line 5: expect-any EndCall() | end | failure",
                                 "line 3: answer 2 | end | failure"}));
}

// The scenarios cover both verdicts: a mere wait passes, and an expectation nobody meets fails.
// Each must end with the same exit code 2.
void TestSimScenarios::unwritableReportExits2_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QByteArray>("scenario");

    // Each runs for a second, long enough to be seen on the bus.
    QTest::newRow("no such folder, passed")
        << QStringLiteral("no-such-folder/r.xml") << QByteArray("wait 1000\n");
    QTest::newRow("a folder, passed") << QString() << QByteArray("wait 1000\n");
    QTest::newRow("no such folder, failed")
        << QStringLiteral("no-such-folder/r.xml") << QByteArray("timeout 1000\nexpect MakeCall\n");
}

void TestSimScenarios::unwritableReportExits2()
{
    // A CI job whose report is missing must not look like a pass or a
    // plain failure.
    QFETCH(QString, report);
    QFETCH(QByteArray, scenario);
    const QString file = writeScenario(QStringLiteral("short.scenario"), scenario);
    QVERIFY(!file.isEmpty());
    const QString path = m_dir.filePath(report);
    // Runs without a configuration file, as nothing here depends on known numbers or users.
    QVERIFY(start({QStringLiteral("--headless"), QStringLiteral("--scenario"), file,
                   QStringLiteral("--report"), path}));
    QVERIFY(m_sim.waitForFinished(10000));
    const QString err = QString::fromUtf8(m_sim.readAllStandardError());
    // Replaces both the 0 of the passing scenarios and the 1 of the failing one.
    QVERIFY2(m_sim.exitCode() == 2, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("cannot write the report ") + path), qPrintable(err));
}

// The boolean says whether the test itself takes the bus name while the softphone is away.
void TestSimScenarios::dropComesBackOrFails_data()
{
    QTest::addColumn<bool>("takeName");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("comes back") << false << 0;
    QTest::newRow("name taken meanwhile") << true << 1;
}

void TestSimScenarios::dropComesBackOrFails()
{
    // The verdict waits for the softphone's return; if another client took
    // the name meanwhile, it cannot come back, and the scenario fails.
    QFETCH(bool, takeName);
    QFETCH(int, exitCode);
    // The softphone leaves the bus at 300 ms and is due back at 300 + 800 = 1100 ms. The wait
    // begins after the step at 300 ms, so an undisturbed run takes at least 1800 ms.
    const QString file = writeScenario(QStringLiteral("drop.scenario"),
                                       "name \"away\"\ntimeout 8000\nat 300 drop 800\nwait 1500\n");
    QVERIFY(!file.isEmpty());
    const QString report = m_dir.filePath(QStringLiteral("drop.xml"));
    QFile::remove(report);
    QVERIFY(start({QStringLiteral("--headless"), QStringLiteral("--scenario"), file,
                   QStringLiteral("--report"), report}));
    QElapsedTimer clock;
    clock.start();
    // The process still runs here; only its name has left the bus.
    QTRY_VERIFY_WITH_TIMEOUT(!simulatorRuns(), 3000);
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // The name is this test's only until the simulator ended.
    const auto release = qScopeGuard([bus, takeName] {
        // The guard acts on every way out, also when a check fails. Otherwise the test's
        // connection would keep the name, and later tests would take it for a running simulator.
        if (takeName)
            bus->unregisterService(Service);
    });
    // The name must be registered within the 800 ms of absence. In the other row the test waits to
    // see the softphone return.
    if (takeName)
        QCOMPARE(bus->registerService(Service).value(), QDBusConnectionInterface::ServiceRegistered);
    else
        QTRY_VERIFY_WITH_TIMEOUT(simulatorRuns(), 3000);
    QVERIFY(m_sim.waitForFinished(10000));
    const QString err = QString::fromUtf8(m_sim.readAllStandardError());
    QVERIFY2(m_sim.exitCode() == exitCode, qPrintable(err));
    // The clock starts only once the name was seen, somewhat after the run began. The limits thus
    // lie below the computed times: 700 against 1100 ms when the name is taken, and 1600 against
    // 1800 ms when it is not.
    QVERIFY2(clock.elapsed() >= 700, "the verdict came before the softphone was back");
    QVERIFY(takeName || clock.elapsed() >= 1600);
    // The message must appear when the name was taken and must be absent otherwise.
    QCOMPARE(err.contains(QStringLiteral("scenario \"away\": line 3: the bus name was taken while the "
                                         "softphone was away")),
             takeName);
    QVERIFY2(err.contains(takeName ? QStringLiteral("scenario \"away\": failed")
                                   : QStringLiteral("scenario \"away\": passed")),
             qPrintable(err));
    // In the report it is an error of the run, named after its step; the
    // steps after it were never reached.
    QFile xml(report);
    QVERIFY(xml.open(QIODevice::ReadOnly));
    const QByteArray junit = xml.readAll();
    QVERIFY2(junit.contains(takeName ? R"(<testsuites name="away" tests="2" failures="1" errors="1")"
                                     : R"(<testsuites name="away" tests="0" failures="0" errors="0")"),
             junit.constData());
    QCOMPARE(junit.contains(R"(<testcase classname="away" name="line 3: at 300 drop 800")"), takeName);
    QCOMPARE(junit.contains("<error message=\"line 3: the bus name was taken"), takeName);
}

namespace {
// The calls of the session replayGivesTheRecordedAnswers records.
Driver answeredCalls()
{
    // Used for the recording and as the base of each replay, so the two cannot drift apart.
    // AnswerCall needs a ringing call, which the recording run adds in front.
    return Driver{{400, QStringLiteral("AnswerCall"), {1}},
                  {700, QStringLiteral("SendDtmf"), {QStringLiteral("12")}},
                  {900,
                   QStringLiteral("AcdLogin"),
                   {Server, Port, QStringLiteral("agent1"), QStringLiteral("secret"), QStringLiteral("201")}},
                  {1100, QStringLiteral("MicVolumeUp"), {}},
                  {1300, QStringLiteral("EndCall"), {}},
                  {1700, QStringLiteral("ExitProgram"), {}}};
}
} // namespace

// One replay repeats the calls exactly; the other two add one call each, an unknown one and a
// known one made too often. They must fail for different reasons.
void TestSimScenarios::replayGivesTheRecordedAnswers_data()
{
    QTest::addColumn<Driver>("replay");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");

    const Driver same = answeredCalls();
    QTest::newRow("the same calls") << same << 0 << QStringLiteral("scenario \"recorded session\": passed");
    Driver extra = same;
    // Position 4 lies between MicVolumeUp at 1100 ms and EndCall at 1300 ms, so the list stays in
    // order of time.
    extra.insert(4, {1200, QStringLiteral("MicVolumeDown"), {}});
    QTest::newRow("a call the recording does not have")
        << extra << 1 << QStringLiteral("strict: MicVolumeDown() arrived at");
    Driver repeated = same;
    // Goes between EndCall and ExitProgram. The method is named in the recording, so it is the
    // exact count that fails, not the strict rule.
    repeated.insert(5, {1500, QStringLiteral("EndCall"), {}});
    QTest::newRow("a call once more")
        << repeated << 1 << QStringLiteral("expect EndCall() times 1: missed (arrived 2 times, expected 1)");
}

// Recorded with an incoming call the network made; replayed without it, so
// that the model's own answers would differ (no call to answer, none to end).
void TestSimScenarios::replayGivesTheRecordedAnswers()
{
    QFETCH(Driver, replay);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    const QString recording = m_dir.filePath(QStringLiteral("answers.scenario"));
    Driver session = answeredCalls();
    // Put in front only for the recording. It travels as a "sim:" call and so leaves no entry in
    // the replies.
    session.prepend({0, QStringLiteral("sim:SimulateIncomingCall"), {1, QStringLiteral("555")}});
    QVERIFY(start({QStringLiteral("--headless"), QStringLiteral("--config"), m_config,
                   QStringLiteral("--record"), recording}));
    QStringList recorded;
    QCOMPARE(drive(session, 30000, false, &recorded), 0);
    QFile file(recording);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The recording is strict, which is what makes an unknown call fail the replay.
    QVERIFY2(text.contains("\nstrict\n"), text.constData());
    QVERIFY2(text.contains("when AnswerCall(1) returns times 1\n"), text.constData());
    // The password is replaced by a star, which matches whatever password the replay sends.
    QVERIFY2(text.contains(
                 "when AcdLogin(\"localhost\", \"4500\", \"agent1\", *, \"201\") returns true times 1\n"),
             text.constData());
    QVERIFY(!text.contains("secret"));
    QCOMPARE(recorded, QStringList({"AnswerCall: ok", "SendDtmf: ok", "AcdLogin: ok true", "MicVolumeUp: ok",
                                    "EndCall: ok", "ExitProgram: ok"}));

    // Nobody calls in during this run, so a correct answer to AnswerCall can only come from the
    // recorded rule.
    QVERIFY(start({QStringLiteral("--headless"), QStringLiteral("--config"), m_config,
                   QStringLiteral("--scenario"), recording}));
    QStringList replayed;
    const int code = drive(replay, 30000, false, &replayed);
    const QString err = QString::fromUtf8(m_sim.readAllStandardError());
    QVERIFY2(code == exitCode, qPrintable(err));
    QVERIFY2(err.contains(said), qPrintable(err));
    // The replays with an added call have one reply more, so the lists are compared only for the
    // same calls.
    if (exitCode == 0)
        QCOMPARE(replayed, recorded);
}

// Each row is a small scenario with its calls, the exit code, and the texts that must or must not
// appear. A row that fails on purpose also names its message, so that it cannot fail for another
// reason unnoticed.
void TestSimScenarios::runsHeldToTheScenario_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Driver>("driver");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("said");      // on stderr
    QTest::addColumn<QStringList>("sent");      // events on the bus
    QTest::addColumn<QStringList>("neverSent"); // events (or their start) not on the bus
    QTest::addColumn<QStringList>("replies");   // of the driver's calls; empty: not compared

    // Buttons(5) is sent by the final step, just as the run is over. The simulator must not exit
    // before the signal has left.
    QTest::newRow("the last step's events reach the bus")
        << QByteArray(
               "name \"last step\"\ntimeout 3000\nat 300 raise MWI(1, 2)\nwait 300\nraise Buttons(5)\n")
        << Driver{} << 0 << QStringList{"scenario \"last step\": passed"}
        << QStringList{"MWI(1, 2)", "Buttons(5)"} << QStringList{} << QStringList{};
    // The expected Redial completes the scenario, yet the events of its rule come with the answer.
    // The verdict must not cut them off.
    QTest::newRow("the events of the rule answering the last call reach the bus")
        << QByteArray(
               "timeout 3000\nwhen Redial events Buttons(9) DisplayUpdate(\"bye\", 1)\nexpect Redial()\n")
        << Driver{{0, QStringLiteral("Redial"), {}}} << 0 << QStringList{": passed"}
        << QStringList{"Buttons(9)", "DisplayUpdate(\"bye\", 1)"} << QStringList{}
        << QStringList{"Redial: ok"};
    // The same call at three times, 100 ms apart. Rows choose how many of them arrive.
    const DriverCall up0{0, QStringLiteral("MicVolumeUp"), {}};
    const DriverCall up1{100, QStringLiteral("MicVolumeUp"), {}};
    const DriverCall up2{200, QStringLiteral("MicVolumeUp"), {}};
    // The count of 2 is reached at 100 ms, but the third call comes at 200 ms. A verdict given as
    // soon as the count was reached would miss it.
    QTest::newRow("a surplus call fails an exact count")
        << QByteArray("timeout 1500\nexpect MicVolumeUp() times 2\n") << Driver{up0, up1, up2} << 1
        << QStringList{"expect MicVolumeUp() times 2: missed (arrived 3 times, expected 2)", ": failed"}
        << QStringList{} << QStringList{}
        << QStringList{"MicVolumeUp: ok", "MicVolumeUp: ok", "MicVolumeUp: ok"};
    QTest::newRow("a surplus call fails an exact count in any order")
        << QByteArray("timeout 1500\nexpect-any MicVolumeUp times 1\n") << Driver{up0, up1} << 1
        << QStringList{"missed (arrived 2 times, expected 1)"} << QStringList{} << QStringList{}
        << QStringList{"MicVolumeUp: ok", "MicVolumeUp: ok"};
    // Nothing is open after the second call, yet the run stays until 1500 ms, because a further
    // call could still break the count.
    QTest::newRow("an exact count met, held until the timeout")
        << QByteArray("timeout 1500\nexpect MicVolumeUp() times 2\n") << Driver{up0, up1} << 0
        << QStringList{"expect MicVolumeUp() times 2: met"} << QStringList{} << QStringList{}
        << QStringList{"MicVolumeUp: ok", "MicVolumeUp: ok"};
    const DriverCall down{300, QStringLiteral("MicVolumeDown"), {}};
    QTest::newRow("strict: a call that nothing names fails")
        << QByteArray("timeout 1500\nstrict\nexpect MicVolumeUp()\n") << Driver{up0, down} << 1
        << QStringList{"line 2: strict: MicVolumeDown() arrived at", "expect MicVolumeUp(): met"}
        << QStringList{} << QStringList{} << QStringList{"MicVolumeUp: ok", "MicVolumeDown: ok"};
    // Text such as "%3" or "%1" would be replaced if the call were put into a message by
    // QString::arg and that message filled in again. It must come out as dialled.
    QTest::newRow("strict: a call with a percent sign in the report")
        << QByteArray("timeout 1000\nstrict\n")
        << Driver{{0, QStringLiteral("MakeCall"), {QStringLiteral("5%3%1")}}} << 1
        << QStringList{"line 2: strict: MakeCall(\"5%3%1\") arrived at "} << QStringList{} << QStringList{}
        << QStringList{"MakeCall: ok"};
    // A rule is enough to make a call known: MicVolumeDown appears only in the "when" line.
    QTest::newRow("strict: calls named by an expectation or a rule")
        << QByteArray("timeout 1500\nstrict\nwhen MicVolumeDown returns\nexpect-any MicVolumeUp\n")
        << Driver{up0, down} << 0 << QStringList{": passed"} << QStringList{} << QStringList{}
        << QStringList{"MicVolumeUp: ok", "MicVolumeDown: ok"};
    // Uses "alice-pw" because runsHeldToTheScenario() searches stderr for that text in every row.
    // It is not the password of agent1, hence the reply false.
    QTest::newRow("strict: the password of a call nothing names stays out")
        << QByteArray("timeout 1000\nstrict\n")
        << Driver{{0,
                   QStringLiteral("AcdLogin"),
                   {Server, Port, QStringLiteral("agent1"), QStringLiteral("alice-pw"),
                    QStringLiteral("201")}}}
        << 1 << QStringList{"strict: AcdLogin(\"localhost\", \"4500\", \"agent1\", *, \"201\") arrived at"}
        << QStringList{} << QStringList{} << QStringList{"AcdLogin: ok false"};
    // The rule for AcdLogin is good for one call: the first gets false, and the second goes to the
    // softphone, which accepts the password and says true. EndCall succeeds with no call in
    // progress, because its rule answers.
    QTest::newRow("rules answer with results, counted")
        << QByteArray(
               "timeout 1500\nwhen AcdStatus returns \"Lunch\"\n"
               "when AcdLogin(*, *, \"agent1\", *, *) returns false times 1\n"
               "when EndCall() returns\nwhen MuteSpeaker(true) error Failed \"muted out\"\nforbid Redial\n")
        << Driver{{0, QStringLiteral("AcdStatus"), {}},
                  {0,
                   QStringLiteral("AcdLogin"),
                   {Server, Port, QStringLiteral("agent1"), QStringLiteral("secret"), QStringLiteral("201")}},
                  {0,
                   QStringLiteral("AcdLogin"),
                   {Server, Port, QStringLiteral("agent1"), QStringLiteral("secret"), QStringLiteral("201")}},
                  {0, QStringLiteral("EndCall"), {}},
                  {0, QStringLiteral("MuteSpeaker"), {true}}}
        << 0 << QStringList{": passed"} << QStringList{} << QStringList{}
        << QStringList{"AcdStatus: ok \"Lunch\"", "AcdLogin: ok false", "AcdLogin: ok true", "EndCall: ok",
                       "MuteSpeaker: Failed"};
    // SetRecording ends the scenario. Even this last call must not bring out the events the
    // softphone would otherwise send by itself.
    QTest::newRow("scripted: the call that completes it gets no event of the softphone")
        << QByteArray("scripted\ntimeout 3000\nexpect MicVolumeUp()\nexpect SetRecording(true)\n")
        << Driver{up0, {50, QStringLiteral("SetRecording"), {true}}} << 0 << QStringList{": passed"}
        << QStringList{} << QStringList{"MicVolume(", "DisplayUpdate("}
        << QStringList{"MicVolumeUp: ok", "SetRecording: ok"};
}

// Runs one row and compares stderr, signals and replies. The signals are collected over the whole
// life of the process.
void TestSimScenarios::runsHeldToTheScenario()
{
    QFETCH(QByteArray, text);
    QFETCH(Driver, driver);
    QFETCH(int, exitCode);
    QFETCH(QStringList, said);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, neverSent);
    QFETCH(QStringList, replies);
    const QString file = m_dir.filePath(QStringLiteral("run.scenario"));
    QVERIFY(writeScenarioFile(file, text));
    // Listening from before the start: any sender of these signals is the simulator.
    EventLog events;
    QVERIFY(QDBusConnection::sessionBus().connect(QString(), Path, Api, QString(), &events,
                                                  SLOT(onSignal(QDBusMessage))));
    QVERIFY(start({QStringLiteral("--headless"), QStringLiteral("--config"), m_config,
                   QStringLiteral("--scenario"), file}));
    QStringList got;
    const int code = drive(driver, 30000, false, &got);
    // What the simulator sent before it ended is still on its way to us.
    QTest::qWait(300);
    // The arguments must be the same as in the connect call, or the subscription stays.
    QVERIFY(QDBusConnection::sessionBus().disconnect(QString(), Path, Api, QString(), &events,
                                                     SLOT(onSignal(QDBusMessage))));
    const QString err = QString::fromUtf8(m_sim.readAllStandardError());
    QVERIFY2(code == exitCode, qPrintable(err));
    // The messages are searched for one by one, so their order on stderr is free.
    for (const QString& line : said)
        QVERIFY2(err.contains(line), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(line, err)));
    QVERIFY2(!err.contains(QStringLiteral("alice-pw")), qPrintable(err));
    const QString log = events.lines.join(QLatin1Char('\n'));
    // A sent event must equal a whole line. The check below searches the joined log instead, so a
    // beginning such as "MicVolume(" is enough to catch an event with any arguments.
    for (const QString& event : sent)
        QVERIFY2(events.lines.contains(event),
                 qPrintable(QStringLiteral("%1 not sent; sent:\n%2").arg(event, log)));
    for (const QString& event : neverSent)
        QVERIFY2(!log.contains(event), qPrintable(QStringLiteral("%1 sent:\n%2").arg(event, log)));
    if (!replies.isEmpty())
        QCOMPARE(got, replies);
}

// The timeout must lie after both steps: 730 + 610 = 1340 is below 1490, and 1450 + 970 = 2420 is
// below 2570. The shift added for each run moves start and timeout alike, so the gap of 150 ms
// remains.
void TestSimScenarios::timesAreNeverEarly_data()
{
    QTest::addColumn<int>("atMs");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<int>("timeoutMs");

    QTest::newRow("short") << 730 << 610 << 1490;
    QTest::newRow("long") << 1450 << 970 << 2570;
}

// Each time of a scenario against a clock started before it ran: a coarse
// timer may fire up to 5 % early, a precise one never does. Whether a coarse
// one does depends on where its end falls, so several softphones run at once,
// each with its start step and timeout a little later than the one before.
void TestSimScenarios::timesAreNeverEarly()
{
    QFETCH(int, atMs);
    QFETCH(int, waitMs);
    QFETCH(int, timeoutMs);
    // The shifts go from 0 to 15 * 37 = 555 ms, which spreads the ends of the timers over more
    // than half a second.
    constexpr int Runs = 16;
    constexpr int StepMs = 37;
    struct Run
    {
        // The service works on a plain pointer to the model. Declared after it, the service is
        // destroyed first.
        std::unique_ptr<SoftphoneModel> model;
        std::unique_ptr<SoftphoneService> service;
        // -1 means that it has not happened. An event that never comes thus fails the comparisons
        // below, as every limit is above zero.
        qint64 firstAt = -1;
        qint64 secondAt = -1;
        qint64 verdictAt = -1;
    };
    // Created at full size and never resized: the lambdas below keep references to the elements,
    // which a reallocation would leave dangling.
    std::vector<Run> runs(Runs);
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < Runs; ++k) {
        Run& run = runs[static_cast<size_t>(k)];
        run.model = std::make_unique<SoftphoneModel>(SimConfig{});
        run.service = std::make_unique<SoftphoneService>(run.model.get());
        // For k = 1 the short row reads "timeout 1527", "at 767" and "wait 610". The forbid keeps
        // the run open until its timeout, because Redial could still arrive; without it the
        // verdict would not measure the timeout.
        const QByteArray text =
            QStringLiteral("timeout %1\nat %2 raise Buttons(1)\nwait %3\nraise Buttons(2)\nforbid Redial\n")
                .arg(timeoutMs + k * StepMs)
                .arg(atMs + k * StepMs)
                .arg(waitMs)
                .toUtf8();
        int line = 0;
        QString error;
        const std::optional<Scenario> scenario = Scenario::parse(text, &line, &error);
        QVERIFY2(scenario.has_value(), qPrintable(error));
        // The receiver is the test object, but the connection ends with the service, which is
        // destroyed when this function returns. The captured locals are therefore not used after
        // that.
        connect(run.service.get(), &SoftphoneService::eventSent, this, [&run, &clock](const SimEvent& event) {
            if (event.name == QLatin1String("Buttons"))
                (event.args.value(0).toInt() == 1 ? run.firstAt : run.secondAt) = clock.elapsed();
        });
        connect(run.service->scenario(), &ScenarioRunner::finished, this,
                [&run, &clock] { run.verdictAt = clock.elapsed(); });
        // Loading is kept apart from running, so parsing one scenario does not delay another that
        // has already started.
        QVERIFY(run.service->scenario()->load(*scenario));
    }
    // The clock started before any of them: what it reads is never less than
    // the time since a run started.
    for (Run& run : runs)
        QVERIFY(run.service->scenario()->run());
    // Allows for the longest timeout plus 3 seconds: 1490 + 16 * 37 + 3000 = 5082 ms in the short
    // row.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(runs.cbegin(), runs.cend(), [](const Run& run) { return run.verdictAt >= 0; }),
        timeoutMs + Runs * StepMs + 3000);
    for (int k = 0; k < Runs; ++k) {
        const Run& run = runs[static_cast<size_t>(k)];
        const QString at = QStringLiteral("run %1: Buttons(1) at %2, Buttons(2) at %3, the verdict at %4")
                               .arg(k)
                               .arg(run.firstAt)
                               .arg(run.secondAt)
                               .arg(run.verdictAt);
        // Only lower limits are checked, so a slow machine cannot fail the test. For k = 15 in the
        // short row they are 1285, 1895 and 2045 ms; the second includes the wait, which begins
        // after the first step.
        QVERIFY2(run.firstAt >= atMs + k * StepMs, qPrintable(at));
        QVERIFY2(run.secondAt >= atMs + k * StepMs + waitMs, qPrintable(at));
        QVERIFY2(run.verdictAt >= timeoutMs + k * StepMs, qPrintable(at));
        QCOMPARE(run.service->scenario()->state(), ScenarioRunner::State::Passed);
    }
}

void TestSimScenarios::heldRepliesAreNeverEarly_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("heldMs");

    // From two seconds on, a timer left to its default is a coarse one.
    QTest::newRow("response delay") << QByteArray("delay 2450\n") << 2450;
    QTest::newRow("a rule's delay") << QByteArray("when MicVolumeUp delay 2130\n") << 2130;
    // The two delays add up: 1490 + 970 = 2460. Each is below two seconds alone, while the sum is
    // above.
    QTest::newRow("both") << QByteArray("delay 1490\nwhen MicVolumeUp() delay 970\n") << 2460;
}

// Measures from before the call until its reply, so the bus adds to the time and cannot make a
// held reply look early. No margin is allowed below heldMs.
void TestSimScenarios::heldRepliesAreNeverEarly()
{
    QFETCH(QByteArray, text);
    QFETCH(int, heldMs);
    const QString file = m_dir.filePath(QStringLiteral("held.scenario"));
    // The forbid and the long timeout keep the scenario in force for both rounds, which take about
    // 5 seconds at most by their delays. The test does not wait for the verdict; cleanup() ends
    // the process.
    QVERIFY(writeScenarioFile(file, "timeout 20000\n" + text + "forbid Redial\n"));
    QVERIFY(start({QStringLiteral("--headless"), QStringLiteral("--scenario"), file}));
    // Twice: the timer of a reply starts anew with each call.
    for (int round = 0; round < 2; ++round) {
        QElapsedTimer clock;
        clock.start();
        // The limit of 5 seconds in callApi() must stay above the longest delay used here, or the
        // call would come back as an error.
        QCOMPARE(callApi(QStringLiteral("MicVolumeUp"), {}).type(), QDBusMessage::ReplyMessage);
        QVERIFY2(clock.elapsed() >= heldMs, qPrintable(QString::number(clock.elapsed())));
    }
}

// Creates a QCoreApplication: the event loop is there for D-Bus, processes and network, and the
// test itself needs no display either.
QTEST_GUILESS_MAIN(TestSimScenarios)
#include "tst_sim_scenarios.moc"
