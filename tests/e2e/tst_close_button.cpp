// The console program on an X server of its own (Xvfb), with the simulator
// on the private bus: the close button's request (the window manager's
// WM_DELETE_WINDOW, sent here by qelt-test-wm-close) made while Make Call
// waits for its answer counts from its arrival, as a quit signal does. At
// the answer the window unloads, storing the fields, and the console ends;
// what was clicked before the request runs first, and what came after it (a
// click, the far end's events) never does: nothing calls the softphone after
// the unload. The clicks are the X server's own input (xdotool).
#include "consoleenvironment.h"
#include "endedconsole.h"
#include "gui/app/controltable.h"
#include "tst_simulator_bus.h"

#include <QDBusArgument>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace SimulatorBus;

// The centre of a control in the window's client area, from the layout table.
QPoint centreOf(const char* name)
{
    QPoint origin;
    const ControlSpec* found = nullptr;
    for (const char* wanted = name; wanted;) {
        const char* next = nullptr;
        for (const ControlSpec& c : ControlTable()) {
            if (qstrcmp(c.name, wanted) != 0)
                continue;
            if (!found)
                found = &c;
            origin += QPoint(twipsToPixels(c.left), twipsToPixels(c.top));
            next = c.parent;
            break;
        }
        wanted = next;
    }
    if (!found)
        return {};
    return origin + QPoint(twipsToPixels(found->width) / 2, twipsToPixels(found->height) / 2);
}

struct JournalCall
{
    qint64 at = 0;
    QString method;
};

// The simulator's journal of the calls since the scenario started.
QList<JournalCall> callJournal()
{
    QList<JournalCall> calls;
    const QDBusMessage reply = simulator(QStringLiteral("CallJournal"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return calls;
    const QDBusArgument journal = reply.arguments().constFirst().value<QDBusArgument>();
    journal.beginArray();
    while (!journal.atEnd()) {
        JournalCall call;
        quint64 at = 0;
        QString method, kind, errorName, errorMessage;
        QVariantList arguments, values;
        journal.beginStructure();
        journal >> at >> method >> arguments >> kind >> values >> errorName >> errorMessage;
        journal.endStructure();
        call.at = qint64(at);
        call.method = method;
        calls.append(call);
    }
    journal.endArray();
    return calls;
}

QStringList methods(const QList<JournalCall>& calls)
{
    QStringList names;
    for (const JournalCall& call : calls)
        names.append(call.method);
    return names;
}

} // namespace

class TestCloseButton : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void closeButtonWhileACallWaitsCountsFromItsArrival_data();
    void closeButtonWhileACallWaitsCountsFromItsArrival();

private:
    // Runs a helper program to its end; its standard output.
    QByteArray run(const QString& program, const QStringList& arguments, bool* ok);
    void click(const QString& window, const char* control);

    QProcess m_xserver;
    QString m_display;
    QTemporaryDir m_simDir;
    QProcess m_simulator;
    QString m_xdotool;
};

void TestCloseButton::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    m_xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QVERIFY2(!xvfb.isEmpty() && !m_xdotool.isEmpty(),
             "Xvfb and xdotool are needed (scripts/install-deps.sh)");

    // The server picks a display number no other server uses and writes it
    // on its standard output once it takes clients.
    m_xserver.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1280x1024x24")});
    QVERIFY(m_xserver.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_xserver.canReadLine(), 20000);
    const QByteArray number = m_xserver.readLine().trimmed();
    QVERIFY2(!number.isEmpty(), "Xvfb named no display");
    m_display = u':' + QString::fromLatin1(number);

    QVERIFY(m_simDir.isValid());
    const QString config = m_simDir.filePath(QStringLiteral("sim.ini"));
    // The far end never answers: the only events are the test's own.
    QVERIFY(writeConfig(config, "Default=noanswer\n"));
    QVERIFY(startSilent(m_simulator, config));
}

void TestCloseButton::cleanupTestCase()
{
    m_simulator.kill();
    m_simulator.waitForFinished();
    m_xserver.terminate();
    if (!m_xserver.waitForFinished(5000)) {
        m_xserver.kill();
        m_xserver.waitForFinished();
    }
}

QByteArray TestCloseButton::run(const QString& program, const QStringList& arguments, bool* ok)
{
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    helper.setProcessEnvironment(env);
    helper.start(program, arguments);
    *ok = helper.waitForFinished(10000) && helper.exitStatus() == QProcess::NormalExit &&
          helper.exitCode() == 0;
    return helper.readAllStandardOutput();
}

void TestCloseButton::click(const QString& window, const char* control)
{
    const QPoint at = centreOf(control);
    QVERIFY2(!at.isNull(), control);
    bool ok = false;
    run(m_xdotool,
        {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
         QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")},
        &ok);
    QVERIFY2(ok, control);
}

void TestCloseButton::closeButtonWhileACallWaitsCountsFromItsArrival_data()
{
    QTest::addColumn<QByteArray>("before"); // clicked before the close request, or empty
    QTest::addColumn<QByteArray>("after");  // clicked after it, or empty
    QTest::addColumn<bool>("event");        // the far end's event comes after it too
    QTest::addColumn<QStringList>("calls"); // the journal from Make Call on

    QTest::newRow("an event after the close")
        << QByteArray() << QByteArray() << true << QStringList{u"MakeCall"_qs};
    QTest::newRow("a click before the close, a click and an event after it")
        << QByteArray("Command31") << QByteArray("Command32") << true
        << QStringList{u"MakeCall"_qs, u"SpeakerVolumeUp"_qs};
}

void TestCloseButton::closeButtonWhileACallWaitsCountsFromItsArrival()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, event);
    QFETCH(QStringList, calls);
    QVERIFY(simulator(QStringLiteral("Reset")).type() == QDBusMessage::ReplyMessage);
    // Make Call's answer comes 2 s late; the forbidden call keeps the
    // scenario, and so its journal, open to its time-out.
    QVERIFY(simulator(QStringLiteral("LoadScenario"),
                      {QStringLiteral("name \"close while Make Call waits\"\ntimeout 60000\n"
                                      "when MakeCall delay 2000\nforbid ExitProgram\n")})
                .type() == QDBusMessage::ReplyMessage);
    QVERIFY(simulator(QStringLiteral("RunScenario")).type() == QDBusMessage::ReplyMessage);

    EndedConsoleHome home;
    QVERIFY(home.isValid());
    QVERIFY(home.write());

    QProcess console;
    QProcessEnvironment env = consoleEnvironment(home.path(), home.configDir());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    console.setProcessEnvironment(env);
    console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    console.start(QStringLiteral(QELT_CONSOLE_PATH), {});
    QVERIFY(console.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(methods(callJournal()).contains(u"SetCompressionFormat"_qs), 10000);

    // The console's window, once it shows.
    QString window;
    QElapsedTimer search;
    search.start();
    while (window.isEmpty() && search.elapsed() < 10000) {
        bool found = false;
        const QByteArray ids = run(m_xdotool,
                                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--pid"), QString::number(console.processId()),
                                    QStringLiteral("--name"), QStringLiteral("^QELT API Tester$")},
                                   &found);
        if (found)
            window = QString::fromLatin1(ids.split('\n').constFirst().trimmed());
        else
            QTest::qWait(100);
    }
    QVERIFY2(!window.isEmpty(), "the console's window did not show");
    const qsizetype loaded = callJournal().size();

    click(window, "Command1");
    QTRY_VERIFY_WITH_TIMEOUT(callJournal().size() > loaded, 10000);
    QElapsedTimer sinceCall;
    sinceCall.start();
    QCOMPARE(callJournal().at(loaded).method, u"MakeCall"_qs);
    if (!before.isEmpty()) {
        QTest::qWait(200);
        click(window, before.constData());
    }
    QTest::qWait(int(std::max<qint64>(0, 500 - sinceCall.elapsed())));
    bool closed = false;
    run(QStringLiteral(QELT_WM_CLOSE), {window}, &closed);
    QVERIFY2(closed, "the close request was not sent");
    if (!after.isEmpty()) {
        QTest::qWait(200);
        click(window, after.constData());
    }
    if (event) {
        QTest::qWait(int(std::max<qint64>(0, 1000 - sinceCall.elapsed())));
        // The simulator sends it after the answer it holds.
        QVERIFY(simulator(QStringLiteral("RaiseEvent"),
                          {QStringLiteral("DestinationPickUp"), QStringList{u"4"_qs}})
                    .type() == QDBusMessage::ReplyMessage);
    }
    QVERIFY(sinceCall.elapsed() < 2000);

    // The answer comes at 2 s; what was clicked before the close, the
    // unload and the end follow at once.
    QVERIFY2(console.waitForFinished(8000), "the console did not end");
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
    QCOMPARE(console.exitCode(), 0);
    QCOMPARE(home.unstoredFields(), QString());
    // Nothing reached the softphone after the unload, also once the event
    // has been sent.
    QTest::qWait(300);
    const QList<JournalCall> journal = callJournal();
    QCOMPARE(methods(journal.mid(loaded)), calls);
}

QTEST_MAIN(TestCloseButton)
#include "tst_close_button.moc"
