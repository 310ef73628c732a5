// The console program itself, offscreen, in a home of its own, with the
// simulator on the private bus: SIGTERM (as at logout), SIGINT and SIGHUP
// close its window as the close button does, so the fields are stored, then
// the program ends normally. Also while the load step waits for a softphone
// that answers late, while the error box of a call that got no answer is
// open, and while a handler's call waits with an event coming after the
// signal: the program ends soon after the answer, and nothing it held after
// the signal calls the softphone.
#include "consoleenvironment.h"
#include "endedconsole.h"
#include "tst_simulator_bus.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

using namespace SimulatorBus;

enum class Moment
{
    Idle,        // the window is open, nothing runs
    DuringCall,  // the load step waits for the softphone's late answer
    ErrorBoxOpen // the load step's call timed out and its error box is open
};

} // namespace

Q_DECLARE_METATYPE(Moment)

class TestQuitSignals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // First: the simulator sends an event only after the replies it still
    // holds, and the error-box rows below leave one held for 20 s.
    void signalWhileAHandlerWaitsEndsAfterTheAnswer_data();
    void signalWhileAHandlerWaitsEndsAfterTheAnswer();
    void signalClosesTheWindowAndStoresTheFields_data();
    void signalClosesTheWindowAndStoresTheFields();

private:
    QTemporaryDir m_simDir;
    QProcess m_simulator;
};

void TestQuitSignals::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    QVERIFY(m_simDir.isValid());
    const QString config = m_simDir.filePath(QStringLiteral("sim.ini"));
    QVERIFY(writeConfig(config, "Default=answer:100\n"));
    QVERIFY(startSilent(m_simulator, config));
}

void TestQuitSignals::cleanupTestCase()
{
    m_simulator.kill();
    m_simulator.waitForFinished();
}

void TestQuitSignals::signalClosesTheWindowAndStoresTheFields_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<Moment>("moment");
    const struct
    {
        const char* name;
        int number;
    } signalsSent[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const auto& sent : signalsSent) {
        QTest::addRow("%s, window open", sent.name) << sent.number << Moment::Idle;
        QTest::addRow("%s, during a call", sent.name) << sent.number << Moment::DuringCall;
        QTest::addRow("%s, error box open", sent.name) << sent.number << Moment::ErrorBoxOpen;
    }
}

void TestQuitSignals::signalClosesTheWindowAndStoresTheFields()
{
    QFETCH(int, signalNumber);
    QFETCH(Moment, moment);
    QVERIFY(simulator(QStringLiteral("Reset")).type() == QDBusMessage::ReplyMessage);

    EndedConsoleHome home;
    QVERIFY(home.isValid());
    const int timeoutMs = moment == Moment::ErrorBoxOpen ? 500 : 5000;
    QVERIFY(home.write(timeoutMs));
    if (moment != Moment::Idle)
        QVERIFY(simulator(QStringLiteral("SetResponseDelay"), {moment == Moment::ErrorBoxOpen ? 20000 : 1500})
                    .type() == QDBusMessage::ReplyMessage);

    QProcess console;
    console.setProcessEnvironment(consoleEnvironment(home.path(), home.configDir()));
    console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    console.start(QStringLiteral(QELT_CONSOLE_PATH), {});
    QVERIFY(console.waitForStarted());

    // The load step's first call reaches the softphone once the console's
    // signal handling is in place.
    QTRY_VERIFY_WITH_TIMEOUT(operationLog().contains(QStringLiteral("SetRecordingFileFormat(1)")), 10000);
    switch (moment) {
    case Moment::Idle:
        QTRY_VERIFY_WITH_TIMEOUT(operationLog().contains(QStringLiteral("SetCompressionFormat(101)")), 10000);
        QTest::qWait(300);
        break;
    case Moment::DuringCall:
        break;
    case Moment::ErrorBoxOpen:
        // The time-out has passed: the box is open and waits for a user.
        QTest::qWait(timeoutMs + 1000);
        QCOMPARE(console.state(), QProcess::Running);
        break;
    }
    QVERIFY(::kill(static_cast<pid_t>(console.processId()), signalNumber) == 0);

    QVERIFY2(console.waitForFinished(15000), "the console did not end");
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
    QCOMPARE(console.exitCode(), 0);
    QCOMPARE(home.unstoredFields(), QString());
}

void TestQuitSignals::signalWhileAHandlerWaitsEndsAfterTheAnswer_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestQuitSignals::signalWhileAHandlerWaitsEndsAfterTheAnswer()
{
    QFETCH(int, signalNumber);
    QVERIFY(simulator(QStringLiteral("Reset")).type() == QDBusMessage::ReplyMessage);

    EndedConsoleHome home;
    QVERIFY(home.isValid());
    QVERIFY(home.write());

    QProcess console;
    console.setProcessEnvironment(consoleEnvironment(home.path(), home.configDir()));
    console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    console.start(QStringLiteral(QELT_CONSOLE_PATH), {});
    QVERIFY(console.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(operationLog().contains(QStringLiteral("SetCompressionFormat(101)")), 10000);
    QTest::qWait(200);
    const qsizetype loaded = operationLog().size();

    // The far end answers: the handler's first call waits 2 s for its answer.
    QVERIFY(simulator(QStringLiteral("SetResponseDelay"), {2000}).type() == QDBusMessage::ReplyMessage);
    QVERIFY(
        simulator(QStringLiteral("RaiseEvent"), {QStringLiteral("DestinationPickUp"), QStringList{u"4"_qs}})
            .type() == QDBusMessage::ReplyMessage);
    QTRY_VERIFY_WITH_TIMEOUT(operationLog().size() > loaded, 10000);
    QElapsedTimer sinceCall;
    sinceCall.start();
    QVERIFY(simulator(QStringLiteral("SetResponseDelay"), {0}).type() == QDBusMessage::ReplyMessage);
    QTest::qWait(500);
    QVERIFY(::kill(static_cast<pid_t>(console.processId()), signalNumber) == 0);
    QTest::qWait(500);
    // After the signal. The simulator sends it once the held answer has
    // gone, so it reaches the console while the handler's next calls wait:
    // held after the close request, and dropped as the console ends.
    QVERIFY(
        simulator(QStringLiteral("RaiseEvent"), {QStringLiteral("DestinationPickUp"), QStringList{u"5"_qs}})
            .type() == QDBusMessage::ReplyMessage);
    QVERIFY(sinceCall.elapsed() < 2000);

    // The answer comes at 2 s; the handler's four other calls, the unload
    // and the end follow at once.
    QVERIFY2(console.waitForFinished(8000), "the console did not end");
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
    QCOMPARE(console.exitCode(), 0);
    QCOMPARE(home.unstoredFields(), QString());
    // The first event's five calls, and nothing after the unload.
    QStringList names;
    for (const QString& row : operationLog().mid(loaded))
        names.append(row.left(row.indexOf(u'(')));
    QCOMPARE(names,
             (QStringList{u"SetRecordAllCalls"_qs, u"SetRecordingFileFormat"_qs, u"SetCompressionFormat"_qs,
                          u"SetRecordingFileDir"_qs, u"SetRecordingFileName"_qs}));
}

QTEST_MAIN(TestQuitSignals)
#include "tst_quit_signals.moc"
