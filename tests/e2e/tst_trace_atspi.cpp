// The trace as a screen reader meets it: the console program itself, on a
// private X server, with Qt's AT-SPI bridge on and qelt-pc-sim as the
// softphone, read by an accessibility client over the accessibility bus.
// The client reads every row of a full trace, then the softphone sends
// 1,000 more lines (each drops the oldest); rows read meanwhile name a line
// that was at that row when it was read, the objects the client already
// holds keep naming their own lines, and once the burst is in, every row
// names the line the trace shows there.
#include "consoleenvironment.h"
#include "gui/app/form1.h"
#include "tst_simulator_bus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <sys/prctl.h>

namespace {

using namespace SimulatorBus;

const QString AccessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString RootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString RegistryService = QStringLiteral("org.a11y.atspi.Registry");
constexpr int kTraceLines = Form1::MaxTraceLines;
constexpr int kFurtherLines = 1000;
// Calls in flight at once on either bus: enough to keep the receiver busy,
// few enough that a burst never queues more than a moment's work.
constexpr int kCallsInFlight = 256;
constexpr int kCallTimeoutMs = 60000;

// An accessible object as AT-SPI names it: the application's bus name and
// the object's path there.
struct AccessibleRef
{
    QString service;
    QString path;
    bool isNull() const { return service.isEmpty() || path == QLatin1String("/org/a11y/atspi/null"); }
    bool operator==(const AccessibleRef&) const = default;
};

AccessibleRef refFrom(const QDBusMessage& reply)
{
    AccessibleRef ref;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return ref;
    const QDBusArgument argument = reply.arguments().constFirst().value<QDBusArgument>();
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> ref.service >> path;
    argument.endStructure();
    ref.path = path.path();
    return ref;
}

QVariant propertyFrom(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QDBusMessage accessibleCall(const AccessibleRef& ref, const QString& method, const QVariantList& args = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(ref.service, ref.path, AccessibleInterface, method);
    call.setArguments(args);
    return call;
}

QDBusMessage propertyCall(const AccessibleRef& ref, const QString& property)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(ref.service, ref.path, PropertiesInterface, QStringLiteral("Get"));
    call.setArguments({AccessibleInterface, property});
    return call;
}

// Makes every call, a bounded number in flight, and gives the replies in
// the order of the calls. The receiver takes them in that order too.
QList<QDBusMessage> callAll(const QDBusConnection& bus, const QList<QDBusMessage>& calls)
{
    QList<QDBusMessage> replies;
    replies.reserve(calls.size());
    for (qsizetype first = 0; first < calls.size(); first += kCallsInFlight) {
        QList<QDBusPendingCall> pending;
        const qsizetype end = std::min(calls.size(), first + kCallsInFlight);
        for (qsizetype i = first; i < end; ++i)
            pending.append(bus.asyncCall(calls.at(i), kCallTimeoutMs));
        for (QDBusPendingCall& call : pending) {
            call.waitForFinished();
            replies.append(call.reply());
        }
    }
    return replies;
}

// The lines the softphone is made to send, and the trace's text of each, as
// the console writes them: a LineUpdate (which the console selects) for the
// lines that fill the trace, then DisplayUpdate lines (which it does not).
QStringList fillEvent(int n)
{
    return {u"1"_qs, QString::number(n + 1),       u"Line 1"_qs, u"2001"_qs,
            u"5"_qs, QString::number(5000000 + n), u"1"_qs,      u"0"_qs,
            u"1"_qs};
}
QString fillLine(int n)
{
    return QStringLiteral("LineRef:1<<callRef:%1<<LineLabel:Line 1<<Extension:2001<<State:5<<OtherParty:%2"
                          "<<Origin:1<<MWI:0<<Button:1")
        .arg(n + 1)
        .arg(5000000 + n);
}
QStringList furtherEvent(int n)
{
    return {QStringLiteral("Burst %1").arg(n), QString::number(n % 4 + 1)};
}
QString furtherLine(int n)
{
    return QStringLiteral("oQELT_DisplayUpdate - Caption:Burst %1, Postion:%2").arg(n).arg(n % 4 + 1);
}

// The line the softphone sent n-th, the filling lines first.
QString sentLine(int n)
{
    return n < kTraceLines ? fillLine(n) : furtherLine(n - kTraceLines);
}

bool raiseEvents(const QString& event, int first, int count, const std::function<QStringList(int)>& args)
{
    QList<QDBusMessage> calls;
    for (int n = first; n < first + count; ++n) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(Service, Path, SimulatorInterface, QStringLiteral("RaiseEvent"));
        call.setArguments({event, args(n)});
        calls.append(call);
    }
    const QList<QDBusMessage> replies = callAll(QDBusConnection::sessionBus(), calls);
    return std::all_of(replies.cbegin(), replies.cend(),
                       [](const QDBusMessage& reply) { return reply.type() == QDBusMessage::ReplyMessage; });
}

} // namespace

class TestTraceAtspi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void rowsNameTheirLinesWhileTheTraceDropsItsOldest();

private:
    static void endsWithTheTest(QProcess& process);
    bool startDisplay();
    AccessibleRef findConsole() const;
    // The first object of that role and name under from, depth first.
    AccessibleRef findNamed(const AccessibleRef& from, const QString& role, const QString& name,
                            int depth) const;
    int traceCount() const;
    // The object at each row and its name, read row by row as a reader
    // moving through the list does.
    QList<AccessibleRef> readRows(QStringList& names) const;
    QString nameOf(const AccessibleRef& ref) const;

    QTemporaryDir m_home;
    QString m_display;
    QProcess m_xserver;
    QProcess m_busLauncher;
    QProcess m_simulator;
    QProcess m_console;
    QDBusConnection m_a11y{QString()};
    AccessibleRef m_app;
    AccessibleRef m_trace;
};

void TestTraceAtspi::endsWithTheTest(QProcess& process)
{
    // Should the test itself be killed, nothing it started stays behind
    // (the launcher ends the accessibility bus it runs as it ends).
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

bool TestTraceAtspi::startDisplay()
{
    // The server picks a free display number itself and writes it on its
    // standard output once it takes connections.
    m_xserver.setProcessChannelMode(QProcess::SeparateChannels);
    m_xserver.setStandardErrorFile(QProcess::nullDevice());
    m_xserver.start(QStringLiteral(QELT_XVFB), {u"-displayfd"_qs, u"1"_qs, u"-screen"_qs, u"0"_qs,
                                                u"1280x1024x24"_qs, u"-nolisten"_qs, u"tcp"_qs});
    if (!m_xserver.waitForStarted(10000))
        return false;
    while (!m_xserver.canReadLine())
        if (!m_xserver.waitForReadyRead(20000))
            return false;
    bool ok = false;
    const int number = m_xserver.readLine().trimmed().toInt(&ok);
    m_display = QStringLiteral(":%1").arg(number);
    return ok;
}

void TestTraceAtspi::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    QVERIFY(m_home.isValid());
    for (QProcess* process : {&m_xserver, &m_busLauncher, &m_simulator, &m_console})
        endsWithTheTest(*process);
    QVERIFY2(startDisplay(), "Xvfb did not start");

    // The accessibility bus of this session, as a desktop session starts it
    // (the bus name is waited for, not asked for: a call would have the
    // session bus start a launcher of its own).
    QProcessEnvironment launcherEnvironment = QProcessEnvironment::systemEnvironment();
    launcherEnvironment.remove(QStringLiteral("DISPLAY"));
    launcherEnvironment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    m_busLauncher.setProcessEnvironment(launcherEnvironment);
    m_busLauncher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_busLauncher.start(QStringLiteral(QELT_ATSPI_BUS_LAUNCHER), {u"--launch-immediately"_qs});
    QVERIFY(m_busLauncher.waitForStarted());
    const QString a11yBus = QStringLiteral("org.a11y.Bus");
    QDBusConnectionInterface* session = QDBusConnection::sessionBus().interface();
    QTRY_VERIFY_WITH_TIMEOUT(session->isServiceRegistered(a11yBus).value(), 20000);
    QCOMPARE(qint64(session->servicePid(a11yBus).value()), m_busLauncher.processId());
    const QString address =
        QDBusReply<QString>(QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
                                a11yBus, u"/org/a11y/bus"_qs, a11yBus, u"GetAddress"_qs)))
            .value();
    QVERIFY(!address.isEmpty());
    m_a11y = QDBusConnection::connectToBus(address, QStringLiteral("a11y"));
    QVERIFY2(m_a11y.isConnected(), qPrintable(address));
    // Listening to the events a screen reader listens to: the bridge sends
    // them only to a bus where someone asked for them.
    for (const QString& event : {u"object:"_qs, u"focus:"_qs, u"window:"_qs}) {
        QDBusMessage reg = QDBusMessage::createMethodCall(RegistryService, u"/org/a11y/atspi/registry"_qs,
                                                          u"org.a11y.atspi.Registry"_qs, u"RegisterEvent"_qs);
        reg.setArguments({event});
        const QDBusMessage reply = m_a11y.call(reg, QDBus::Block, 20000);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }

    const QString simConfig = m_home.filePath(QStringLiteral("sim.ini"));
    QVERIFY(writeConfig(simConfig, "Default=noanswer\n"));
    m_simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_simulator.start(QStringLiteral(QELT_SIM_PATH), {u"--headless"_qs, u"--config"_qs, simConfig});
    QVERIFY(m_simulator.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(simulatorRuns(), 10000);
    // Registered: the registration's events are sent, so nothing but the
    // lines raised below comes after them.
    const auto registered = [] {
        QDBusMessage get = QDBusMessage::createMethodCall(Service, Path, PropertiesInterface, u"Get"_qs);
        get.setArguments({SimulatorInterface, u"Registered"_qs});
        return propertyFrom(QDBusConnection::sessionBus().call(get)).toBool();
    };
    QTRY_VERIFY_WITH_TIMEOUT(registered(), 10000);

    QProcessEnvironment console =
        consoleEnvironment(m_home.filePath(u"console"_qs), m_home.filePath(u"console/config"_qs));
    console.insert(QStringLiteral("DISPLAY"), m_display);
    console.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    console.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    console.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    m_console.setProcessEnvironment(console);
    m_console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_console.start(QStringLiteral(QELT_CONSOLE_PATH), {});
    QVERIFY(m_console.waitForStarted());
    // The load step's last call: the console has its softphone.
    QTRY_VERIFY_WITH_TIMEOUT(operationLog().contains(QStringLiteral("SetCompressionFormat(101)")), 20000);

    QTRY_VERIFY_WITH_TIMEOUT(!(m_app = findConsole()).isNull(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!(m_trace = findNamed(m_app, u"list"_qs, u"Trace"_qs, 0)).isNull(), 20000);
}

void TestTraceAtspi::cleanupTestCase()
{
    // The console ends first, on SIGTERM as at logout, while its softphone
    // and its display are still there.
    const bool consoleRan = m_console.state() != QProcess::NotRunning;
    for (QProcess* process : {&m_console, &m_simulator, &m_busLauncher, &m_xserver}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(30000)) {
            process->kill();
            process->waitForFinished();
        }
    }
    // Normally, with nothing the sanitizers report, after a reader went
    // through every row twice.
    if (consoleRan) {
        QCOMPARE(m_console.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_console.exitCode(), 0);
    }
}

AccessibleRef TestTraceAtspi::findConsole() const
{
    // The desktop's children are the applications; the console is the one
    // whose connection is its process.
    const AccessibleRef desktop{RegistryService, RootPath};
    const int apps = propertyFrom(m_a11y.call(propertyCall(desktop, u"ChildCount"_qs))).toInt();
    for (int i = 0; i < apps; ++i) {
        AccessibleRef app = refFrom(m_a11y.call(accessibleCall(desktop, u"GetChildAtIndex"_qs, {i})));
        if (app.isNull())
            continue;
        QDBusMessage pid =
            QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_qs, u"/org/freedesktop/DBus"_qs,
                                           u"org.freedesktop.DBus"_qs, u"GetConnectionUnixProcessID"_qs);
        pid.setArguments({app.service});
        if (QDBusReply<uint>(m_a11y.call(pid)).value() == uint(m_console.processId()))
            return app;
    }
    return {};
}

AccessibleRef TestTraceAtspi::findNamed(const AccessibleRef& from, const QString& role, const QString& name,
                                        int depth) const
{
    const QString fromRole =
        QDBusReply<QString>(m_a11y.call(accessibleCall(from, u"GetRoleName"_qs))).value();
    if (fromRole == role && nameOf(from) == name)
        return from;
    // Not into the lists: the trace's lines are no controls.
    if (depth > 12 || fromRole == QLatin1String("list"))
        return {};
    const int children = propertyFrom(m_a11y.call(propertyCall(from, u"ChildCount"_qs))).toInt();
    for (int i = 0; i < children; ++i) {
        const AccessibleRef child = refFrom(m_a11y.call(accessibleCall(from, u"GetChildAtIndex"_qs, {i})));
        if (child.isNull())
            continue;
        AccessibleRef found = findNamed(child, role, name, depth + 1);
        if (!found.isNull())
            return found;
    }
    return {};
}

int TestTraceAtspi::traceCount() const
{
    return propertyFrom(m_a11y.call(propertyCall(m_trace, u"ChildCount"_qs), QDBus::Block, kCallTimeoutMs))
        .toInt();
}

QString TestTraceAtspi::nameOf(const AccessibleRef& ref) const
{
    return propertyFrom(m_a11y.call(propertyCall(ref, u"Name"_qs), QDBus::Block, kCallTimeoutMs)).toString();
}

QList<AccessibleRef> TestTraceAtspi::readRows(QStringList& names) const
{
    const int count = traceCount();
    QList<QDBusMessage> calls;
    for (int row = 0; row < count; ++row)
        calls.append(accessibleCall(m_trace, u"GetChildAtIndex"_qs, {row}));
    QList<AccessibleRef> rows;
    QList<QDBusMessage> nameCalls;
    for (const QDBusMessage& reply : callAll(m_a11y, calls)) {
        rows.append(refFrom(reply));
        nameCalls.append(propertyCall(rows.constLast(), u"Name"_qs));
    }
    names.clear();
    for (const QDBusMessage& reply : callAll(m_a11y, nameCalls))
        names.append(propertyFrom(reply).toString());
    return rows;
}

void TestTraceAtspi::rowsNameTheirLinesWhileTheTraceDropsItsOldest()
{
    QElapsedTimer phase;
    phase.start();
    // The lines are taken in the order sent; StationRegister after them
    // writes no line, only the program status label, which shows then that
    // every line before it is in, whatever the trace tells a reader.
    const auto raiseStatus = [](bool registered) {
        return raiseEvents(u"StationRegister"_qs, 0, 1,
                           [registered](int) { return QStringList{registered ? u"true"_qs : u"false"_qs}; });
    };
    QVERIFY(raiseStatus(false));
    AccessibleRef status;
    QTRY_VERIFY_WITH_TIMEOUT(!(status = findNamed(m_app, u"label"_qs, u"Register = False"_qs, 0)).isNull(),
                             20000);

    QVERIFY(raiseEvents(u"LineUpdate"_qs, 0, kTraceLines, fillEvent));
    QVERIFY(raiseStatus(true));
    QTRY_COMPARE_WITH_TIMEOUT(nameOf(status), u"Register = True"_qs, 120000);
    qInfo("trace filled in %lld ms", qint64(phase.restart()));

    QCOMPARE(traceCount(), kTraceLines);
    QStringList names;
    const QList<AccessibleRef> before = readRows(names);
    qInfo("every row read in %lld ms", qint64(phase.restart()));
    QCOMPARE(before.size(), kTraceLines);
    for (int row = 0; row < kTraceLines; ++row) {
        QVERIFY2(!before.at(row).isNull(), qPrintable(QString::number(row)));
        if (names.at(row) != fillLine(row))
            QFAIL(qPrintable(QStringLiteral("row %1 reads \"%2\", the trace shows \"%3\"")
                                 .arg(row)
                                 .arg(names.at(row), fillLine(row))));
    }

    // While the burst drains: a row read names the line at that row when
    // it was read, so the lines dropped before it, as far as its text says,
    // never go back from one read to the next; and an object read before
    // names its own line, or nothing once that line is gone.
    QHash<QString, int> sentIndex;
    for (int n = 0; n < kTraceLines + kFurtherLines; ++n)
        sentIndex.insert(sentLine(n), n);
    const int sampleRows[] = {0, 1, kFurtherLines - 1, kFurtherLines, kTraceLines / 2, kTraceLines - 1};
    const int heldRows[] = {0, kFurtherLines / 2, kFurtherLines - 1, kFurtherLines, kTraceLines - 1};
    int droppedSoFar = 0;
    int readsMidway = 0;
    const auto sample = [&]() -> bool {
        for (const int row : sampleRows) {
            const AccessibleRef ref = refFrom(m_a11y.call(
                accessibleCall(m_trace, u"GetChildAtIndex"_qs, {row}), QDBus::Block, kCallTimeoutMs));
            if (ref.isNull()) {
                qWarning("row %d: no object", row);
                return false;
            }
            const QString name = nameOf(ref);
            // Only a line of the first kFurtherLines rows can go between the two reads.
            if (name.isEmpty() && row < kFurtherLines)
                continue;
            const int sent = sentIndex.value(name, -1);
            const int dropped = sent - row;
            if (sent < 0 || dropped < droppedSoFar || dropped > kFurtherLines) {
                qWarning("row %d reads \"%s\" after %d lines were dropped", row, qPrintable(name),
                         droppedSoFar);
                return false;
            }
            droppedSoFar = dropped;
            readsMidway += dropped > 0 && dropped < kFurtherLines;
        }
        for (const int row : heldRows) {
            const QString name = nameOf(before.at(row));
            if (name != fillLine(row) && !(name.isEmpty() && row < kFurtherLines)) {
                qWarning("the object of row %d reads \"%s\"", row, qPrintable(name));
                return false;
            }
        }
        return true;
    };
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        const int step = kFurtherLines / kRounds;
        QVERIFY(raiseEvents(u"DisplayUpdate"_qs, round * step, step, furtherEvent));
        QVERIFY(sample());
    }
    QVERIFY(raiseStatus(false));
    QTRY_COMPARE_WITH_TIMEOUT(nameOf(status), u"Register = False"_qs, 120000);
    QVERIFY(sample());
    QCOMPARE(droppedSoFar, kFurtherLines);
    qInfo("burst in after %lld ms, %d of the rows sampled meanwhile read between drops",
          qint64(phase.restart()), readsMidway);

    // Every row names its line; a line kept is the object the reader held.
    QCOMPARE(traceCount(), kTraceLines);
    const QList<AccessibleRef> after = readRows(names);
    qInfo("every row read again in %lld ms", qint64(phase.restart()));
    QCOMPARE(after.size(), kTraceLines);
    for (int row = 0; row < kTraceLines; ++row) {
        const QString expected = sentLine(row + kFurtherLines);
        if (names.at(row) != expected)
            QFAIL(qPrintable(QStringLiteral("row %1 reads \"%2\", the trace shows \"%3\"")
                                 .arg(row)
                                 .arg(names.at(row), expected)));
        if (row + kFurtherLines < kTraceLines && after.at(row) != before.at(row + kFurtherLines))
            QFAIL(
                qPrintable(QStringLiteral("row %1 (\"%2\") is another object than the one read for its line")
                               .arg(row)
                               .arg(expected)));
    }
    // Each row knows its place; the objects of dropped lines name nothing.
    for (const int row : {0, kFurtherLines, kTraceLines / 2, kTraceLines - 1}) {
        const QDBusReply<int> index = m_a11y.call(accessibleCall(after.at(row), u"GetIndexInParent"_qs));
        QCOMPARE(index.value(), row);
        const QDBusReply<QString> role = m_a11y.call(accessibleCall(after.at(row), u"GetRoleName"_qs));
        QCOMPARE(role.value(), QStringLiteral("list item"));
    }
    for (int row = 0; row < kFurtherLines; row += 97)
        QCOMPARE(nameOf(before.at(row)), QString());
}

QTEST_GUILESS_MAIN(TestTraceAtspi)
#include "tst_trace_atspi.moc"
