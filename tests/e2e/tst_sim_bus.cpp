/*
 * Runs the simulator as a separate process and checks it from outside, over the session bus, as a
 * client meets it: replies, signals, properties, introspection, exit codes and error output.
 * initTestCase writes the configuration, connects two collectors and starts the program; most
 * tests share that process, and init resets it and empties the collectors before each row. Calls
 * block, while signals reach the collectors when the event loop runs, so tests wait before they
 * compare. Some tests stop or replace the shared process, which makes their order matter; those
 * that expect a failing start or a lost bus run a process of their own.
 */
#include "contract/qeltpccontract.h"
#include "mobilityform.h"
#include "sim/scenariojournal.h"
#include "sim/simevent.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <functional>

using Change = std::function<bool()>;
using Probe = std::function<QVariant()>;
// Lets a test table carry these functions as column values, which QFETCH later takes out by the
// same type names. The macro has to stand at global scope, before the first use.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Probe)

namespace {
// Both interfaces sit on one object under one service name: Api is the softphone's, Sim the one
// that controls the simulator. Calls on Api show up in the operation log; the tests find no calls
// on Sim there.
const QString Service = QString::fromLatin1(QeltPcContract::ServiceName);
const QString Path = QString::fromLatin1(QeltPcContract::ObjectPath);
const QString Api = QString::fromLatin1(QeltPcContract::Interface);
const QString Sim = QString::fromLatin1(QeltPcContract::SimulatorInterface);

// Members of one interface in introspection XML, one line each:
// "method Name(in s number, out b result)" or "signal Name(i id)".
QStringList interfaceMembers(const QString& xml, const QString& interface)
{
    QStringList members;
    QXmlStreamReader reader(xml);
    bool inInterface = false;
    QString current;
    QStringList args;
    while (!reader.atEnd()) {
        // A parse error also makes atEnd true, so a broken or empty document ends the loop with
        // what was found so far. Callers have to check that the list is not empty.
        reader.readNext();
        const auto name = reader.name();
        if (reader.isStartElement() && name == QLatin1String("interface")) {
            inInterface = reader.attributes().value(QLatin1String("name")) == interface;
        } else if (reader.isEndElement() && name == QLatin1String("interface")) {
            inInterface = false;
        } else if (!inInterface) {
            // This branch has to follow the two that watch for interface elements: placed before
            // them it would skip the start tag that sets inInterface, and no member would ever be
            // found.
            continue;
        } else if (reader.isStartElement() &&
                   (name == QLatin1String("method") || name == QLatin1String("signal"))) {
            current = name.toString() + QLatin1Char(' ') +
                      reader.attributes().value(QLatin1String("name")).toString();
            args.clear();
        } else if (reader.isStartElement() && name == QLatin1String("arg")) {
            const auto attributes = reader.attributes();
            // A method's argument without a direction is an input by the D-Bus rules, so it is
            // written out as "in". Otherwise two documents that mean the same would compare as
            // different. A signal's argument without one stays bare, as in "i id".
            QString direction = attributes.value(QLatin1String("direction")).toString();
            if (direction.isEmpty() && current.startsWith(QLatin1String("method")))
                direction = QStringLiteral("in");
            args << (direction.isEmpty() ? QString() : direction + QLatin1Char(' ')) +
                        attributes.value(QLatin1String("type")).toString() + QLatin1Char(' ') +
                        attributes.value(QLatin1String("name")).toString();
        } else if (reader.isEndElement() &&
                   (name == QLatin1String("method") || name == QLatin1String("signal"))) {
            // The row is written at the end tag, when the arguments are complete. An element
            // without content still gives a start and an end, so a method without arguments
            // becomes "method Name()".
            members << current + QLatin1Char('(') + args.join(QLatin1String(", ")) + QLatin1Char(')');
        }
    }
    // Sorted so that the order in which a document declares its members does not count. The order
    // of the arguments within a member does, since it is part of the row.
    members.sort();
    return members;
}

// Members of one interface in introspection XML, and the arguments of its
// methods and signals, that carry no DocString annotation of their own:
// "method Name", "signal Name", "property Name" or "arg Member.name". Also
// the count of members and arguments seen, so an empty or foreign document
// fails.
QStringList undocumentedMembers(const QString& xml, const QString& interface, int* seen)
{
    QStringList undocumented;
    QXmlStreamReader reader(xml);
    bool inInterface = false;
    // The open member and, inside it, the open argument: what each is
    // called and whether an annotation right inside it documents it.
    QStringList open;
    // Runs parallel to open: both grow at a start tag and shrink at the end tag, so the last entry
    // of each speaks of the same element. An argument inside a member makes them two deep.
    QList<bool> documented;
    // Kept apart from the stacks because an argument is labelled with the member around it: the
    // argument number of MakeCall becomes "arg MakeCall.number".
    QString memberName;
    *seen = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        const auto name = reader.name();
        const bool member = name == QLatin1String("method") || name == QLatin1String("signal") ||
                            name == QLatin1String("property");
        const bool argument = name == QLatin1String("arg");
        if (reader.isStartElement() && name == QLatin1String("interface")) {
            inInterface = reader.attributes().value(QLatin1String("name")) == interface;
        } else if (reader.isEndElement() && name == QLatin1String("interface")) {
            inInterface = false;
        } else if (!inInterface) {
            continue;
        } else if (reader.isStartElement() && (member || argument)) {
            const QString named = reader.attributes().value(QLatin1String("name")).toString();
            if (member)
                memberName = named;
            open << (member ? name.toString() + QLatin1Char(' ') + named
                            : QStringLiteral("arg %1.%2").arg(memberName, named));
            documented << false;
        } else if (reader.isStartElement() && name == QLatin1String("annotation") && !open.isEmpty()) {
            // The annotation counts for the innermost open element. Inside an argument it
            // documents the argument; after that argument has closed, the member again. One placed
            // directly in the interface finds the stack empty and is passed over. A blank text
            // does not count as documentation.
            const auto attributes = reader.attributes();
            if (attributes.value(QLatin1String("name")) == QLatin1String("org.freedesktop.DBus.DocString") &&
                !attributes.value(QLatin1String("value")).trimmed().isEmpty())
                documented.last() = true;
        } else if (reader.isEndElement() && (member || argument) && !open.isEmpty()) {
            // Counted at the end tag, members and arguments alike: a method with two arguments
            // adds 3.
            ++*seen;
            // The flag is taken off first and the name after it, because the name is still needed
            // for the report. Both have to go in this one step, or the stacks would no longer
            // match.
            if (!documented.takeLast())
                undocumented << open.last();
            open.removeLast();
        }
    }
    return undocumented;
}

// UTF-8 bytes of the rows, as the bus carries them.
qsizetype utf8Bytes(const QStringList& rows)
{
    // QString::size counts UTF-16 units, which is not what travels on the bus: the ellipsis in a
    // cut row is one unit but three bytes.
    qsizetype bytes = 0;
    for (const QString& row : rows)
        bytes += row.toUtf8().size();
    return bytes;
}

// The limits the simulator documents.
constexpr int TextBound = 65536;
// The characters kept of a row that is too long. The cut marker comes on top, so a cut row is
// longer than this; operationLogIsBounded uses that to recognise one.
constexpr int LogRowChars = 4096;
// The bound on all rows together, 2097152 bytes of UTF-8, to be compared with utf8Bytes and not
// with a sum of string lengths.
constexpr qsizetype LogBytes = qsizetype{2} * 1024 * 1024;

// Gives an empty string when the file cannot be opened. Nothing fails here, so a test that
// compares against the contract has to check that it found members.
QString readContract(const char* file)
{
    QFile in(QStringLiteral(QELT_SOURCE_DIR "/dbus/") + QLatin1String(file));
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(in.readAll());
}
} // namespace

// Collects the simulator's signals, and the moments replies arrive, in order.
class SignalLog : public QObject
{
    Q_OBJECT

public:
    // Signals and replies go into one list, so that their order relative to each other can be
    // compared, as signalsFollowTheReply does.
    QStringList lines;
    // When the last reply came (or failed to), on `clock`.
    QElapsedTimer clock;
    // The time is measured from the moment the test starts the clock, which it has to do before
    // the call. -1 stands for no reply yet.
    qint64 repliedAfter = -1;
    // Stays true once set: init empties the lines but leaves this flag and the time alone.
    bool replyFailed = false;

public slots:
    // Written as a call with its arguments, texts in quotes, such as MWI(1, 3) or
    // DisplayUpdate("Dialing 100", 1). The expected lists in the tests use the same form.
    void onSignal(const QDBusMessage& message) { lines << formatCall(message.member(), message.arguments()); }
    void onReply(const QDBusMessage&)
    {
        repliedAfter = clock.elapsed();
        lines << QStringLiteral("reply");
    }
    // A failed call takes the same "reply" place in the order, so the test does not hang on a
    // missing line; the flag tells the two apart.
    void onError(const QDBusError&, const QDBusMessage&)
    {
        repliedAfter = clock.elapsed();
        replyFailed = true;
        lines << QStringLiteral("reply");
    }
};

// Collects PropertiesChanged of the simulator: one row per signal, with the
// interface, the changed values and the invalidated names.
class PropertyLog : public QObject
{
    Q_OBJECT

public:
    // Holds the three arguments of one PropertiesChanged signal. Inside this class the name hides
    // the function type Change declared at the top, which the table of resetRestoresEverySetting
    // uses.
    struct Change
    {
        QString interface;
        QVariantMap changed;
        QStringList invalidated;
    };
    QList<Change> changes;

    // The value last announced for the property, or an invalid QVariant.
    QVariant last(const QString& property) const
    {
        // Searched from the newest back, so after the announcements false and then true the answer
        // is true. An invalid result means the property was not announced since the list was last
        // emptied.
        for (auto it = changes.crbegin(); it != changes.crend(); ++it) {
            if (it->changed.contains(property))
                return it->changed.value(property);
        }
        return {};
    }

public slots:
    void onChanged(const QDBusMessage& message)
    {
        // value() gives an empty QVariant for an argument that is absent, so a signal of another
        // shape becomes an incomplete row instead of an access out of range. The map arrives as a
        // raw QDBusArgument and needs qdbus_cast; the list of names arrives as a QStringList
        // already.
        const QVariantList args = message.arguments();
        changes.append(
            {args.value(0).toString(), qdbus_cast<QVariantMap>(args.value(1)), args.value(2).toStringList()});
    }
};

// Qt Test runs the private slots in the order they are declared, with init before each row of a
// table. A test that stops the shared simulator has to start it again, or be followed by one that
// does.
class TestSimBus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void startsRegistered();
    void resetBeforeRegistrationStillRegisters();
    void introspectionMatchesTheContract_data();
    void introspectionMatchesTheContract();
    void introspectionDocumentsEveryMember_data();
    void introspectionDocumentsEveryMember();
    void propertiesShowTheState();
    void propertiesChangedFollowTheState_data();
    void propertiesChangedFollowTheState();
    void refusedCallAnnouncesNothing();
    void resetRestoresEverySetting_data();
    void resetRestoresEverySetting();
    void valueReadIsNotChangedBackUnheard();
    void secondInstanceIsRefused();
    void callGivesItsSignals();
    void errorReplies_data();
    void errorReplies();
    void signalsFollowTheReply_data();
    void signalsFollowTheReply();
    void disabledEventsAreNotSent();
    void raiseEventSendsAnySignal_data();
    void raiseEventSendsAnySignal();
    void passwordIsNotLogged();
    void networkInterface();
    void textsOverTheBoundAreRefused_data();
    void textsOverTheBoundAreRefused();
    void refusedTextsLeaveTheLogReadable();
    void operationLogIsBounded_data();
    void operationLogIsBounded();
    void lostBusEndsTheSimulator_data();
    void lostBusEndsTheSimulator();
    void configOverACapIsRefused_data();
    void configOverACapIsRefused();
    // Leaves no simulator running. The next test begins by starting one, so the two have to stay
    // together in this order; a test put between them would find nobody on the bus.
    void exitProgramEndsAndReleasesTheName();
    void terminationSignalEndsCleanly();
    void scenarioResultAndJournal();

private:
    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& args = {});
    // Starts the simulator with the configuration (default: m_config) and
    // waits for its name and the address of its mobility service.
    bool startSimulator(const QString& config = QString());
    bool nameOwned() const;
    QVariant property(const QString& name);
    // Loads and runs a scenario that stays running (it has a forbid).
    bool runScenario(const QString& lines);
    // Calls the number, and after a moment says how the call stands: the
    // error name when it was refused, else its state ("5": connected); then
    // ends it. With "events" the answer is instead whether a LineUpdate came.
    QString dial(const QString& number, bool events = false);
    // A form POST to <mobility service>/<operation>; the answer's body.
    QByteArray mobilityPost(const char* operation, const QByteArray& body);

    QDBusConnection m_bus = QDBusConnection::sessionBus();
    QTemporaryDir m_dir;
    QString m_config;
    QProcess m_sim;
    // Read anew at each start: the configuration asks for port 0, so the system picks a free port
    // and the address can differ from one start to the next.
    QUrl m_mobility;
    QNetworkAccessManager m_network;
    SignalLog m_signals;
    PropertyLog m_properties;
};

QDBusMessage TestSimBus::call(const QString& interface, const QString& method, const QVariantList& args)
{
    // The call blocks for up to 5 s without running the event loop, so signals that arrive
    // meanwhile reach the collectors at the next wait. A refusal or a time-out comes back as an
    // error message, which is why callers check the type.
    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, interface, method);
    message.setArguments(args);
    return m_bus.call(message, QDBus::Block, 5000);
}

bool TestSimBus::nameOwned() const
{
    return m_bus.interface()->isServiceRegistered(Service).value();
}

bool TestSimBus::startSimulator(const QString& config)
{
    // The process that ran before has to have ended, since QProcess does not start a second one on
    // the same object. Callers therefore wait for the end first.
    m_sim.setProgram(QStringLiteral(QELT_SIM_PATH));
    m_sim.setArguments(
        {QStringLiteral("--silent"), QStringLiteral("--config"), config.isEmpty() ? m_config : config});
    // The channels stay apart because the address below is read from standard output, and
    // passwordIsNotLogged searches both outputs, one by one.
    m_sim.setProcessChannelMode(QProcess::SeparateChannels);
    m_sim.start();
    // A process that has started is not yet a service: the name on the bus shows that it can take
    // calls. Without this wait the first call could find no owner.
    if (!m_sim.waitForStarted(5000) || !QTest::qWaitFor([this] { return nameOwned(); }, 10000))
        return false;
    // "qelt-pc-sim: mobility service at http://127.0.0.1:<port>"
    if (!QTest::qWaitFor([this] { return m_sim.canReadLine(); }, 5000))
        return false;
    // The address is the last word of the line. Reading takes the line out of the buffer, so a
    // later readAllStandardOutput gives what came after it. An empty line gives an invalid URL,
    // and the start counts as failed.
    m_mobility = QUrl(QString::fromUtf8(m_sim.readLine()).trimmed().section(QLatin1Char(' '), -1));
    return m_mobility.isValid();
}

QVariant TestSimBus::property(const QString& name)
{
    const QDBusMessage reply =
        call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {Sim, name});
    // Get wraps the value in a variant of its own, which is unpacked here. After an error there is
    // none, and the result is an invalid QVariant that differs from the expected values.
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

bool TestSimBus::runScenario(const QString& lines)
{
    // With nothing but a forbid the run has no reason to end early, so it lasts until Reset or 60
    // s. That leaves time to probe what the given lines changed. Empty lines are fine: the two
    // rows here already make a scenario.
    const QString text = QStringLiteral("timeout 60000\nforbid ExitProgram\n") + lines;
    return call(Sim, QStringLiteral("LoadScenario"), {text}).type() == QDBusMessage::ReplyMessage &&
           call(Sim, QStringLiteral("RunScenario")).type() == QDBusMessage::ReplyMessage;
}

QString TestSimBus::dial(const QString& number, bool events)
{
    // Emptied so that the LineUpdate rows found below belong to this call.
    m_signals.lines.clear();
    const QDBusMessage reply = call(Api, QStringLiteral("MakeCall"), {number});
    if (reply.type() == QDBusMessage::ErrorMessage)
        return reply.errorName();
    // The steps of a call come on timers, so the state is read after a moment and not straight
    // after the reply.
    QTest::qWait(300);
    // Rows are separated by colons and the state is the third field: "1:1:3:1:400" gives "3".
    // Without a call the result is an empty text.
    QString state = property(QStringLiteral("Calls")).toStringList().value(0).section(QLatin1Char(':'), 2, 2);
    const bool lineUpdates = !m_signals.lines.filter(QStringLiteral("LineUpdate(")).isEmpty();
    call(Api, QStringLiteral("EndCall"));
    // The next dial has to find no call left, because it reads the first row. If the call does not
    // end, that is returned as the answer, so the caller's comparison fails with a readable text.
    if (!QTest::qWaitFor([this] { return property(QStringLiteral("Calls")).toStringList().isEmpty(); }, 3000))
        return QStringLiteral("the call did not end");
    // The call's last signals came before the reply that found it ended:
    // take them now, so that they do not count for the next dial.
    QTest::qWait(50);
    if (events)
        return lineUpdates ? QStringLiteral("events") : QStringLiteral("no events");
    return state;
}

QByteArray TestSimBus::mobilityPost(const char* operation, const QByteArray& body)
{
    return postMobilityForm(m_network, m_mobility, QLatin1String(operation), body);
}

void TestSimBus::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(m_bus.isConnected(), "run under dbus-run-session");
    QVERIFY2(!nameOwned(), "another softphone already owns the name on this bus");
    QVERIFY(m_dir.isValid());
    m_config = m_dir.filePath(QStringLiteral("sim.ini"));
    QFile file(m_config);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    // The delays are 0 so that a call moves on at once. The keep-alive comes each second, which
    // lets startsRegistered see one, and is why tests take ConnectionKeepAlive() out before they
    // compare signals exactly. Number 400 does not answer while others do, and carol is logged on
    // at desk-2 from the start; many expected values rest on these lines.
    file.write(
        "[General]\nKeepAliveSeconds=1\nRegisterDelayMs=0\nRingbackDelayMs=0\n"
        "[FarEnd]\nDefault=answer:0\n400=noanswer\n"
        "[Acd]\nServer=localhost\nPort=4500\n"
        "Agents\\size=1\nAgents\\1\\User=agent1\nAgents\\1\\Password=s3cret-pw\nAgents\\1\\Extension=201\n"
        "[Mobility]\nEnabled=true\nPort=0\nUsers\\alice=alice-pw\nUsers\\carol=carol-pw\n"
        "Devices\\desk-1=allow\nDevices\\desk-2=allow\nLoggedOn\\desk-2=carol\n");
    file.close();

    // Any sender: the name has no owner yet when the match rules are added.
    for (const QString& member : interfaceMembers(readContract("org.qelt.QeltPc1.xml"), Api)) {
        if (!member.startsWith(QLatin1String("signal ")))
            continue;
        // "signal " is seven characters, and the name ends at the bracket: "signal MWI(...)" gives
        // MWI. Taking the names from the contract file means a signal added there is collected
        // without a change here.
        const QString name = member.mid(7).section(QLatin1Char('('), 0, 0);
        QVERIFY(m_bus.connect(QString(), Path, Api, name, &m_signals, SLOT(onSignal(QDBusMessage))));
    }
    // The match is on the path, not on the interface named inside the signal, so a change
    // announced for the wrong interface is collected too and can be noticed by
    // propertiesChangedFollowTheState.
    QVERIFY(m_bus.connect(QString(), Path, QStringLiteral("org.freedesktop.DBus.Properties"),
                          QStringLiteral("PropertiesChanged"), &m_properties, SLOT(onChanged(QDBusMessage))));
    // Started after the subscriptions, because the first signals may come right after the name is
    // taken.
    QVERIFY2(startSimulator(), "the simulator did not take the name");
}

void TestSimBus::init()
{
    // After exitProgramEndsAndReleasesTheName nobody would answer a Reset, and a failure here
    // would keep the next test from starting the simulator itself.
    if (m_sim.state() != QProcess::Running)
        return;
    const QDBusMessage reply = call(Sim, QStringLiteral("Reset"));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // The blocking Reset did not run the event loop, so signals received until now are still
    // waiting. Emptying the lists without this pause would let them fall into the next test.
    QTest::qWait(50); // let signals of the previous test drain
    m_signals.lines.clear();
    m_properties.changes.clear();
}

void TestSimBus::cleanupTestCase()
{
    if (m_sim.state() == QProcess::Running) {
        m_sim.terminate();
        m_sim.waitForFinished(5000);
    }
}

void TestSimBus::startsRegistered()
{
    // Registered right after start (the log was cleared by init; it may have
    // come before, so look at what the simulator raised since the start).
    QTRY_VERIFY_WITH_TIMEOUT(m_signals.lines.contains(QStringLiteral("ConnectionKeepAlive()")), 4000);
    // Restarted to see the first signals of a fresh process, since init has already thrown away
    // those of the start in initTestCase.
    m_sim.terminate();
    QVERIFY(m_sim.waitForFinished(5000));
    m_signals.lines.clear();
    QVERIFY(startSimulator());
    // Just the first two lines count; a keep-alive may follow at any time.
    QTRY_COMPARE(m_signals.lines.mid(0, 2),
                 (QStringList{"StationRegister(true)", "ConnectionStateChanged(1)"}));
}

void TestSimBus::resetBeforeRegistrationStillRegisters()
{
    // A simulator that registers late, reset before it did: it registers
    // all the same, once, like one that was just started.
    const QString slow = m_dir.filePath(QStringLiteral("slow-register.ini"));
    {
        // The block closes both files before the simulator starts; until then the text may still
        // sit in the write buffer.
        QFile in(m_config);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray text = in.readAll();
        text.replace("RegisterDelayMs=0", "RegisterDelayMs=3000");
        QFile out(slow);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(text), text.size());
    }
    m_sim.terminate();
    QVERIFY(m_sim.waitForFinished(5000));
    QVERIFY(startSimulator(slow));
    m_signals.lines.clear();
    m_properties.changes.clear();
    // Guards the premise: on a machine so slow that the 3 s have passed, the test fails here
    // instead of passing without having reset early.
    QVERIFY2(!property(QStringLiteral("Registered")).toBool(), "registered before the reset could come");

    QCOMPARE(call(Sim, QStringLiteral("Reset")).type(), QDBusMessage::ReplyMessage);

    QTRY_VERIFY_WITH_TIMEOUT(property(QStringLiteral("Registered")).toBool(), 10000);
    // Get can show the new value before the announcement has been delivered, so the signal is
    // waited for separately.
    QTRY_COMPARE(m_properties.last(QStringLiteral("Registered")), QVariant(true));
    m_signals.lines.removeAll(QStringLiteral("ConnectionKeepAlive()"));
    QTRY_COMPARE(m_signals.lines.mid(0, 2),
                 (QStringList{"StationRegister(true)", "ConnectionStateChanged(1)"}));
    // If the timer of the start and the one of the reset both fired, the signal would be here
    // twice.
    QCOMPARE(m_signals.lines.count(QStringLiteral("StationRegister(true)")), 1);

    // The later tests count on the usual configuration, so the slow simulator is replaced before
    // this one ends.
    m_sim.terminate();
    QVERIFY(m_sim.waitForFinished(5000));
    QVERIFY(startSimulator());
}

void TestSimBus::introspectionMatchesTheContract_data()
{
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("contractFile");

    // How many methods and signals each file has is checked against the
    // written figures in one place, tst_dbus_contract.
    QTest::newRow("softphone") << Api << "org.qelt.QeltPc1.xml";
    QTest::newRow("simulator") << Sim << "org.qelt.QeltPcSimulator1.xml";
}

void TestSimBus::introspectionMatchesTheContract()
{
    QFETCH(QString, interface);
    QFETCH(QString, contractFile);

    const QDBusMessage reply =
        call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    const QStringList live = interfaceMembers(reply.arguments().value(0).toString(), interface);
    const QStringList contract = interfaceMembers(readContract(qPrintable(contractFile)), interface);

    // Two empty lists would be equal, and an unreadable contract file would then pass unnoticed.
    QVERIFY(!contract.isEmpty());
    // Compares names, argument order, types and directions both ways: a member that is missing and
    // one that is extra both fail.
    QCOMPARE(live, contract);
}

void TestSimBus::introspectionDocumentsEveryMember_data()
{
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("contractFile");

    QTest::newRow("softphone") << Api << "org.qelt.QeltPc1.xml";
    QTest::newRow("simulator") << Sim << "org.qelt.QeltPcSimulator1.xml";
}

void TestSimBus::introspectionDocumentsEveryMember()
{
    // What a client introspects is what the adaptors embed, not the files:
    // every method, signal, property and argument must keep its DocString
    // on the way.
    QFETCH(QString, interface);
    QFETCH(QString, contractFile);

    const QDBusMessage reply =
        call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);

    int inContract = 0;
    // The file is checked first, so a text missing at the source is told apart from one lost on
    // the way into the program.
    QCOMPARE(undocumentedMembers(readContract(qPrintable(contractFile)), interface, &inContract),
             QStringList());
    int live = 0;
    QCOMPARE(undocumentedMembers(reply.arguments().value(0).toString(), interface, &live), QStringList());
    QVERIFY(live > 0);
    // The list of undocumented members stays empty when a member is absent altogether. The equal
    // count catches that.
    QCOMPARE(live, inContract);
}

void TestSimBus::propertiesShowTheState()
{
    const QDBusMessage all =
        call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"), {Sim});
    QCOMPARE(all.type(), QDBusMessage::ReplyMessage);
    // The whole map is compared, so a property added to the simulator fails here until its start
    // value is written down.
    const QVariantMap expected{
        {QStringLiteral("Lines"), QStringList{"1:0:0", "2:0:0", "3:0:0"}},
        {QStringLiteral("Calls"), QStringList()},
        {QStringLiteral("AgentState"), QStringLiteral("Logged out")},
        {QStringLiteral("Registered"), true},
        {QStringLiteral("EventsEnabled"), true},
        {QStringLiteral("ResponseDelay"), 0},
        {QStringLiteral("MobilitySessions"), QStringList{"desk-2:carol"}},
        {QStringLiteral("ScenarioState"), QStringLiteral("none")},
    };
    QCOMPARE(qdbus_cast<QVariantMap>(all.arguments().value(0)), expected);

    // A call shows in Lines and Calls, and Get reads one property.
    QCOMPARE(call(Sim, QStringLiteral("SimulateIncomingCall"), {2, QStringLiteral("555:1")}).type(),
             QDBusMessage::ReplyMessage);
    const auto get = [this](const char* name) {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {Sim, QString::fromLatin1(name)});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    };
    QCOMPARE(get("Lines").toStringList(), (QStringList{"1:0:0", "2:4:1", "3:0:0"}));
    // The number is the last field, so its own colon does no harm: the first four fields are 1, 2,
    // 4 and 2, and everything after them is the number 555:1.
    QCOMPARE(get("Calls").toStringList(), QStringList{"1:2:4:2:555:1"});

    const QDBusMessage unknown = call(QStringLiteral("org.freedesktop.DBus.Properties"),
                                      QStringLiteral("Get"), {Sim, QStringLiteral("NoSuchProperty")});
    QCOMPARE(unknown.type(), QDBusMessage::ErrorMessage);
}

void TestSimBus::propertiesChangedFollowTheState_data()
{
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("property");
    // Compared as a QVariant with the announced value and with the one Get returns, so the type
    // has to fit as well: a list of texts, a bool, an int or a text.
    QTest::addColumn<QVariant>("expected");

    // 400 never answers: the call stays in Ringback (3).
    QTest::newRow("call placed, lines") << Api << "MakeCall" << QVariantList{QStringLiteral("400")} << "Lines"
                                        << QVariant(QStringList{"1:3:1", "2:0:0", "3:0:0"});
    QTest::newRow("call placed, calls") << Api << "MakeCall" << QVariantList{QStringLiteral("400")} << "Calls"
                                        << QVariant(QStringList{"1:1:3:1:400"});
    QTest::newRow("events off") << Sim << "SetEventsEnabled" << QVariantList{false} << "EventsEnabled"
                                << QVariant(false);
    QTest::newRow("replies delayed") << Sim << "SetResponseDelay" << QVariantList{250} << "ResponseDelay"
                                     << QVariant(250);
    QTest::newRow("agent logged in") << Api << "AcdLogin"
                                     << QVariantList{QStringLiteral("localhost"), QStringLiteral("4500"),
                                                     QStringLiteral("agent1"), QStringLiteral("s3cret-pw"),
                                                     QStringLiteral("201")}
                                     << "AgentState" << QVariant(QStringLiteral("Not ready"));
    QTest::newRow("scenario loaded") << Sim << "LoadScenario"
                                     << QVariantList{QStringLiteral("expect MakeCall(\"1\")\n")}
                                     << "ScenarioState" << QVariant(QStringLiteral("loaded"));
}

void TestSimBus::propertiesChangedFollowTheState()
{
    QFETCH(QString, interface);
    QFETCH(QString, method);
    QFETCH(QVariantList, args);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);

    QCOMPARE(call(interface, method, args).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE_WITH_TIMEOUT(m_properties.last(property), expected, 3000);
    // Holds for all announcements, not just the one looked for: the state is announced on the
    // simulator's interface even when a softphone call changed it, and with its new values, not
    // merely as invalidated names.
    for (const PropertyLog::Change& change : std::as_const(m_properties.changes)) {
        QCOMPARE(change.interface, Sim);
        QVERIFY(!change.changed.isEmpty());
        QCOMPARE(change.invalidated, QStringList());
    }
    // The value announced and the value read have to agree, or a client that caches announcements
    // would show something else than one that asks.
    const QDBusMessage reply =
        call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {Sim, property});
    QCOMPARE(reply.arguments().value(0).value<QDBusVariant>().variant(), expected);

    // Reset announces the way back.
    m_properties.changes.clear();
    QCOMPARE(call(Sim, QStringLiteral("Reset")).type(), QDBusMessage::ReplyMessage);
    // The list was emptied after the change, so whatever is found now comes from Reset. The start
    // value is not in the table; that it differs from the changed one is enough here, and
    // resetRestoresEverySetting checks the exact values.
    QTRY_VERIFY_WITH_TIMEOUT(m_properties.last(property).isValid(), 3000);
    QVERIFY(m_properties.last(property) != expected);
}

void TestSimBus::refusedCallAnnouncesNothing()
{
    // Nothing changed: nothing is announced, neither for a refused call nor
    // for one that sets what is set already.
    QCOMPARE(call(Sim, QStringLiteral("SetResponseDelay"), {-1}).type(), QDBusMessage::ErrorMessage);
    QCOMPARE(call(Sim, QStringLiteral("SetEventsEnabled"), {true}).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(call(Api, QStringLiteral("AnswerCall"), {77}).type(), QDBusMessage::ErrorMessage);
    // A change after them is the first and only one announced.
    QCOMPARE(call(Sim, QStringLiteral("SetResponseDelay"), {5}).type(), QDBusMessage::ReplyMessage);
    // Messages of one sender arrive in order, so an announcement for one of the three calls above
    // would stand before this one and make the count or the first entry wrong.
    QTRY_COMPARE(m_properties.changes.size(), 1);
    // Gives a late second announcement time to arrive before the count is checked again.
    QTest::qWait(200);
    QCOMPARE(m_properties.changes.size(), 1);
    QCOMPARE(m_properties.changes.first().changed, (QVariantMap{{QStringLiteral("ResponseDelay"), 5}}));
}

void TestSimBus::resetRestoresEverySetting_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<Probe>("probe");
    QTest::addColumn<QVariant>("start");
    // The property that shows the setting ("": none shows it).
    QTest::addColumn<QString>("property");

    // The helpers return functions that run later, in the test itself. They hold the character
    // pointers by value, which is enough because string literals live as long as the program.
    const auto read = [this](const char* name) {
        return [this, name] { return property(QLatin1String(name)); };
    };
    const auto dialled = [this](const char* number, bool events = false) {
        return [this, number, events] { return QVariant(dial(QLatin1String(number), events)); };
    };
    // The argument list is copied into the returned function; the temporary it was made from is
    // gone when the row runs.
    const auto simulatorCall = [this](const char* method, const QVariantList& args) {
        return [this, method, args] {
            return call(Sim, QLatin1String(method), args).type() == QDBusMessage::ReplyMessage;
        };
    };
    // The change counts as done when the scenario was both loaded and started. It is still running
    // when the test resets, so Reset has to undo a scenario in progress.
    const auto scenario = [this](const char* lines) {
        return [this, lines] { return runScenario(QLatin1String(lines)); };
    };

    QTest::newRow("events enabled") << Change(simulatorCall("SetEventsEnabled", {false}))
                                    << Probe(read("EventsEnabled")) << QVariant(true) << "EventsEnabled";
    QTest::newRow("events turned off by a scenario")
        << Change(scenario("events off\n")) << Probe(read("EventsEnabled")) << QVariant(true)
        << "EventsEnabled";
    QTest::newRow("response delay") << Change(simulatorCall("SetResponseDelay", {250}))
                                    << Probe(read("ResponseDelay")) << QVariant(0) << "ResponseDelay";
    QTest::newRow("response delay of a scenario")
        << Change(scenario("delay 300\n")) << Probe(read("ResponseDelay")) << QVariant(0) << "ResponseDelay";
    // 400 never answers, any other number answers at once (the configuration).
    QTest::newRow("far end of a listed number")
        << Change(scenario("farend 400 busy\n")) << Probe(dialled("400")) << QVariant("3") << "";
    QTest::newRow("far end of the other numbers")
        << Change(scenario("farend default busy\n")) << Probe(dialled("123")) << QVariant("5") << "";
    QTest::newRow("far end that a scenario adds")
        << Change(scenario("farend 777 reject\n")) << Probe(dialled("777")) << QVariant("5") << "";
    QTest::newRow("scenario rule") << Change(scenario("when MakeCall(\"123\") error NotFound\n"))
                                   << Probe(dialled("123")) << QVariant("5") << "";
    // Asks dial for the events, not the state: what the scenario takes away is the signals of a
    // call, so the probe looks for LineUpdate.
    QTest::newRow("scripted scenario mutes the softphone")
        << Change(scenario("scripted\n")) << Probe(dialled("123", true)) << QVariant("events") << "";
    QTest::newRow("scenario loaded") << Change(simulatorCall("LoadScenario",
                                                             {QStringLiteral("expect MakeCall\n")}))
                                     << Probe(read("ScenarioState")) << QVariant("none") << "ScenarioState";
    QTest::newRow("scenario running")
        << Change(scenario("")) << Probe(read("ScenarioState")) << QVariant("none") << "ScenarioState";
    QTest::newRow("operation log") << Change([this] {
        return call(Api, QStringLiteral("MicVolumeUp")).type() == QDBusMessage::ReplyMessage;
    }) << Probe([this] { return call(Sim, QStringLiteral("OperationLog")).arguments().value(0); })
                                   << QVariant(QStringList()) << "";
    QTest::newRow("mobility user logged on") << Change([this] {
        return mobilityPost("login", "userId=alice&password=alice-pw&device=desk-1").contains("success");
    }) << Probe(read("MobilitySessions")) << QVariant(QStringList{"desk-2:carol"})
                                             << "MobilitySessions";
    QTest::newRow("mobility user of the configuration logged off") << Change([this] {
        return mobilityPost("logout", "userId=carol&password=carol-pw&device=desk-2").contains("success");
    }) << Probe(read("MobilitySessions")) << QVariant(QStringList{"desk-2:carol"})
                                                                   << "MobilitySessions";
    // AcdLogin can answer normally and still refuse, by returning false, so the change is judged
    // by the value and not by the type of the reply.
    QTest::newRow("agent logged in") << Change([this] {
        return call(Api, QStringLiteral("AcdLogin"),
                    {QStringLiteral("localhost"), QStringLiteral("4500"), QStringLiteral("agent1"),
                     QStringLiteral("s3cret-pw"), QStringLiteral("201")})
            .arguments()
            .value(0)
            .toBool();
    }) << Probe(read("AgentState")) << QVariant("Logged out")
                                     << "AgentState";
    QTest::newRow("call") << Change(simulatorCall("SimulateIncomingCall", {1, QStringLiteral("555")}))
                          << Probe(read("Calls")) << QVariant(QStringList()) << "Calls";
}

void TestSimBus::resetRestoresEverySetting()
{
    QFETCH(Change, change);
    QFETCH(Probe, probe);
    QFETCH(QVariant, start);
    QFETCH(QString, property);

    // Shows that the row starts from the configured value. Without it, a setting left over from an
    // earlier row could pass for a restored one.
    QCOMPARE(probe(), start);
    QVERIFY(change());
    // A change without effect would make the comparison after Reset pass for nothing.
    QVERIFY2(probe() != start, "the change did not take");
    m_properties.changes.clear();

    QCOMPARE(call(Sim, QStringLiteral("Reset")).type(), QDBusMessage::ReplyMessage);

    // Read without waiting: by the time Reset has replied, the setting has to be back. Just the
    // announcement below may take a moment.
    QCOMPARE(probe(), start);
    if (!property.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(m_properties.last(property), start, 3000);
}

void TestSimBus::valueReadIsNotChangedBackUnheard()
{
    // A change, a Get of it and the call that undoes it, sent at once: the
    // simulator usually serves all three before its next turn of the loop.
    // Whoever read the value must still hear both ways.
    for (int round = 0; round < 20; ++round) {
        // Whether the three calls are served in one turn depends on timing, hence the twenty
        // rounds.
        QDBusMessage change =
            QDBusMessage::createMethodCall(Service, Path, Sim, QStringLiteral("SetEventsEnabled"));
        change.setArguments({false});
        QDBusMessage get = QDBusMessage::createMethodCall(
            Service, Path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get.setArguments({Sim, QStringLiteral("EventsEnabled")});
        const QDBusMessage undo = QDBusMessage::createMethodCall(Service, Path, Sim, QStringLiteral("Reset"));
        m_properties.changes.clear();
        // Sent one after another without waiting for replies. One connection's messages keep their
        // order, so the Get is served after the change and before the undo.
        QDBusPendingCall changed = m_bus.asyncCall(change);
        QDBusPendingCall read = m_bus.asyncCall(get);
        QDBusPendingCall undone = m_bus.asyncCall(undo);
        for (QDBusPendingCall* each : {&changed, &read, &undone})
            each->waitForFinished();
        QVERIFY(!changed.isError() && !undone.isError());
        // The reader saw false, so it has to be told of false and then of true.
        QCOMPARE(read.reply().arguments().value(0).value<QDBusVariant>().variant(), QVariant(false));

        QTRY_COMPARE_WITH_TIMEOUT(m_properties.last(QStringLiteral("EventsEnabled")), QVariant(true), 3000);
        QList<QVariant> announced;
        for (const PropertyLog::Change& each : std::as_const(m_properties.changes)) {
            if (each.changed.contains(QStringLiteral("EventsEnabled")))
                announced << each.changed.value(QStringLiteral("EventsEnabled"));
        }
        // Announcing just the state at the end of a turn would give {true}, or nothing at all
        // because the value is back where it was. Both would leave the reader with a false that is
        // out of date or unexplained.
        QCOMPARE(announced, (QList<QVariant>{false, true}));
    }
}

void TestSimBus::secondInstanceIsRefused()
{
    // The owner is the unique name of a connection. Finding the same one at the end shows that the
    // first simulator kept the name throughout and did not lose it and take it back.
    const QString owner = m_bus.interface()->serviceOwner(Service).value();
    QProcess second;
    second.start(QStringLiteral(QELT_SIM_PATH), {QStringLiteral("--silent")});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    // Exit code 3 stands for a name that is taken. The other tests expect 0 for a normal end, 1
    // for a lost bus and 2 for a refused configuration.
    QCOMPARE(second.exitCode(), 3);
    QVERIFY(QString::fromLocal8Bit(second.readAllStandardError()).contains(QLatin1String("already owns")));
    QCOMPARE(m_bus.interface()->serviceOwner(Service).value(), owner);
    QCOMPARE(call(Api, QStringLiteral("MicVolumeUp")).type(), QDBusMessage::ReplyMessage);
}

void TestSimBus::callGivesItsSignals()
{
    const QDBusMessage reply = call(Api, QStringLiteral("MakeCall"), {QStringLiteral("100")});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // This is the last signal of the sequence, so once it is there the whole list can be compared.
    QTRY_VERIFY(m_signals.lines.contains(QStringLiteral("DestinationPickUp(1)")));
    m_signals.lines.removeAll(QStringLiteral("ConnectionKeepAlive()"));
    // The fifth argument of LineUpdate goes 2, 3, 5 while the display says Dialing, Ringback,
    // Connected. Each line change comes before its display text, and the pick-up comes after both.
    QCOMPARE(m_signals.lines, (QStringList{"LineUpdate(1, 1, \"Line 1\", \"201\", 2, \"100\", 1, 0, 1)",
                                           "DisplayUpdate(\"Dialing 100\", 1)",
                                           "LineUpdate(1, 1, \"Line 1\", \"201\", 3, \"100\", 1, 0, 1)",
                                           "DisplayUpdate(\"Ringback 100\", 1)",
                                           "LineUpdate(1, 1, \"Line 1\", \"201\", 5, \"100\", 1, 0, 1)",
                                           "DisplayUpdate(\"Connected 100\", 1)", "DestinationPickUp(1)"}));

    const QDBusMessage log = call(Sim, QStringLiteral("OperationLog"));
    QCOMPARE(log.arguments().value(0).toStringList(), QStringList{"MakeCall(\"100\")"});
}

void TestSimBus::errorReplies_data()
{
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("error");

    // The simulator's own interface uses the same error names as the softphone's, so one prefix
    // serves all rows.
    const QString prefix = QString::fromLatin1(QeltPcContract::ErrorPrefix);
    QTest::newRow("unknown call") << Api << "AnswerCall" << QVariantList{99} << prefix + "InvalidCallId";
    QTest::newRow("unknown line") << Api << "MakeCallFromLine" << QVariantList{9, QStringLiteral("100")}
                                  << prefix + "InvalidLine";
    QTest::newRow("DTMF without a call")
        << Api << "SendDtmf" << QVariantList{QStringLiteral("5")} << prefix + "InvalidState";
    QTest::newRow("unknown softkey") << Api << "SendSoftkey" << QVariantList{QStringLiteral("bogus"), -1, -1}
                                     << prefix + "InvalidArgument";
    QTest::newRow("missing file") << Api << "PlayFile"
                                  << QVariantList{QStringLiteral("/nonexistent/qelt.wav")}
                                  << prefix + "NotFound";
    QTest::newRow("simulated answer of an unknown call")
        << Sim << "SimulateFarEndAnswer" << QVariantList{5} << prefix + "InvalidCallId";
    QTest::newRow("negative response delay")
        << Sim << "SetResponseDelay" << QVariantList{-1} << prefix + "InvalidArgument";
}

void TestSimBus::errorReplies()
{
    QFETCH(QString, interface);
    QFETCH(QString, method);
    QFETCH(QVariantList, args);
    QFETCH(QString, error);

    const QDBusMessage reply = call(interface, method, args);
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), error);
    // The text has to be there for whoever reads the error, but its wording is left open.
    QVERIFY(!reply.errorMessage().isEmpty());
}

void TestSimBus::signalsFollowTheReply_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::newRow("at once") << 0;
    QTest::newRow("reply held back") << 400;
}

void TestSimBus::signalsFollowTheReply()
{
    QFETCH(int, delayMs);
    QCOMPARE(call(Sim, QStringLiteral("SetResponseDelay"), {delayMs}).type(), QDBusMessage::ReplyMessage);

    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Api, QStringLiteral("MicVolumeUp"));
    // The reply's receiver is set as the call leaves, so the reply and the
    // signals reach the log in the order the bus brings them. (A watcher
    // made once asyncCall has returned is told of a reply that came before
    // it only after what the bus brought meanwhile.)
    m_signals.clock.start();
    QVERIFY(m_bus.callWithCallback(message, &m_signals, SLOT(onReply(QDBusMessage)),
                                   SLOT(onError(QDBusError, QDBusMessage)), 5000));
    QTRY_VERIFY(m_signals.lines.contains(QStringLiteral("MicVolume(6, 0)")));
    m_signals.lines.removeAll(QStringLiteral("ConnectionKeepAlive()"));

    // The reply comes first in both rows: when it is held back, the signal has to wait for it too.
    QCOMPARE(m_signals.lines, (QStringList{"reply", "MicVolume(6, 0)"}));
    QVERIFY(!m_signals.replyFailed);
    // A quarter is allowed for timer inaccuracy: with 400 ms the reply may not come before 300.
    // For the row without a delay the limit is 0.
    QVERIFY2(m_signals.repliedAfter >= delayMs * 3 / 4, qPrintable(QString::number(m_signals.repliedAfter)));
}

void TestSimBus::disabledEventsAreNotSent()
{
    QCOMPARE(call(Sim, QStringLiteral("SetEventsEnabled"), {false}).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(call(Api, QStringLiteral("MicVolumeUp")).type(), QDBusMessage::ReplyMessage);
    // A far end that never answers ("400"), so that the call raises nothing
    // after its ringback; the ringback comes on a timer, so give it time to
    // fall while events are still off, even on a loaded machine.
    QCOMPARE(call(Api, QStringLiteral("MakeCall"), {QStringLiteral("400")}).type(),
             QDBusMessage::ReplyMessage);
    QTest::qWait(300);
    QCOMPARE(call(Sim, QStringLiteral("SetEventsEnabled"), {true}).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(call(Api, QStringLiteral("MicVolumeUp")).type(), QDBusMessage::ReplyMessage);

    // The value is 7, not 6: the first MicVolumeUp changed the volume although its signal was not
    // sent.
    QTRY_VERIFY(m_signals.lines.contains(QStringLiteral("MicVolume(7, 0)")));
    QTest::qWait(100);
    m_signals.lines.removeAll(QStringLiteral("ConnectionKeepAlive()"));
    // The signals raised while events were off are dropped and not saved up. Otherwise
    // MicVolume(6, 0) and those of the call would stand here too.
    QCOMPARE(m_signals.lines, QStringList{"MicVolume(7, 0)"});
}

void TestSimBus::raiseEventSendsAnySignal_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("eventsOn");
    QTest::addColumn<QString>("sent");  // the signal as it arrives, or empty
    QTest::addColumn<QString>("error"); // the error name, or empty
    QTest::addColumn<QString>("words"); // part of the error message

    const QString invalidArgument = QStringLiteral("org.qelt.QeltPc1.Error.InvalidArgument");
    // Spaces around a number are accepted: " 3 " arrives as 3.
    QTest::newRow("numbers") << "MWI" << QStringList{"1", " 3 "} << true << "MWI(1, 3)" << QString()
                             << QString();
    // The expected text has the quotes of the argument escaped by the formatting of the log; the
    // signal itself carries the plain text.
    QTest::newRow("texts and numbers")
        << "LineUpdate" << QStringList{"2", "7", "Sales", "203", "5", "a \"quoted\" party", "1", "0", "2"}
        << true << "LineUpdate(2, 7, \"Sales\", \"203\", 5, \"a \\\"quoted\\\" party\", 1, 0, 2)" << QString()
        << QString();
    QTest::newRow("a boolean") << "StationRegister" << QStringList{"false"} << true
                               << "StationRegister(false)" << QString() << QString();
    QTest::newRow("no arguments") << "SnapShotStart" << QStringList{} << true << "SnapShotStart()"
                                  << QString() << QString();
    QTest::newRow("no such signal") << "Ring" << QStringList{} << true << QString() << invalidArgument
                                    << "no signal Ring";
    QTest::newRow("a method is no signal")
        << "MakeCall" << QStringList{"1"} << true << QString() << invalidArgument << "no signal MakeCall";
    QTest::newRow("too few texts") << "MWI" << QStringList{"1"} << true << QString() << invalidArgument
                                   << "takes 2 arguments, not 1";
    QTest::newRow("not a number") << "MWI" << QStringList{"one", "3"} << true << QString() << invalidArgument
                                  << "whole number";
    QTest::newRow("events off") << "MWI" << QStringList{"1", "3"} << false << QString()
                                << "org.qelt.QeltPc1.Error.InvalidState"
                                << "not sent";
}

void TestSimBus::raiseEventSendsAnySignal()
{
    QFETCH(QString, event);
    QFETCH(QStringList, texts);
    QFETCH(bool, eventsOn);
    QFETCH(QString, sent);
    QFETCH(QString, error);
    QFETCH(QString, words);

    // Not turned on again here: the Reset in init does that before the next row.
    if (!eventsOn)
        QCOMPARE(call(Sim, QStringLiteral("SetEventsEnabled"), {false}).type(), QDBusMessage::ReplyMessage);
    const QDBusMessage reply = call(Sim, QStringLiteral("RaiseEvent"), {event, texts});
    // Long enough for a signal to arrive, which matters most in the rows that expect none.
    QTest::qWait(150);
    m_signals.lines.removeAll(QStringLiteral("ConnectionKeepAlive()"));
    if (error.isEmpty()) {
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(m_signals.lines, QStringList{sent});
    } else {
        QCOMPARE(reply.errorName(), error);
        QVERIFY2(reply.errorMessage().contains(words), qPrintable(reply.errorMessage()));
        QCOMPARE(m_signals.lines, QStringList());
    }
}

void TestSimBus::passwordIsNotLogged()
{
    QDBusMessage reply = call(Api, QStringLiteral("AcdLogin"),
                              {QStringLiteral("localhost"), QStringLiteral("4500"), QStringLiteral("agent1"),
                               QStringLiteral("s3cret-pw"), QStringLiteral("201")});
    QCOMPARE(reply.arguments().value(0).toBool(), true);
    reply = call(Api, QStringLiteral("AcdLogin"),
                 {QStringLiteral("localhost"), QStringLiteral("4500"), QStringLiteral("agent1"),
                  QStringLiteral("s3cret-pw"), QStringLiteral("201")});
    // The agent is logged in already, so the same login is answered with false. It is a normal
    // reply, and the call is logged like the first.
    QCOMPARE(reply.arguments().value(0).toBool(), false);

    const QStringList log = call(Sim, QStringLiteral("OperationLog")).arguments().value(0).toStringList();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.first(), QStringLiteral("AcdLogin(\"localhost\", \"4500\", \"agent1\", ***, \"201\")"));
    // Searches all rows, since the refused login could leak the password even though the first row
    // is masked.
    QVERIFY(!log.join(QLatin1Char('\n')).contains(QLatin1String("s3cret")));
    QVERIFY(!m_sim.readAllStandardError().contains("s3cret"));
    QVERIFY(!m_sim.readAllStandardOutput().contains("s3cret"));
}

void TestSimBus::networkInterface()
{
    const QDBusMessage incoming =
        call(Sim, QStringLiteral("SimulateIncomingCall"), {2, QStringLiteral("555")});
    QCOMPARE(incoming.type(), QDBusMessage::ReplyMessage);
    // The numbering starts again after Reset, so the first call is 1, the number the next two
    // calls use.
    QCOMPARE(incoming.arguments().value(0).toInt(), 1);
    QCOMPARE(call(Api, QStringLiteral("AnswerCall"), {1}).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(call(Sim, QStringLiteral("SimulateFarEndHangUp"), {1}).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(call(Sim, QStringLiteral("SimulateMessageWaiting"), {1, true}).type(),
             QDBusMessage::ReplyMessage);
    QCOMPARE(call(Api, QStringLiteral("SetVisible"), {true}).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(call(Api, QStringLiteral("SetVisible"), {false}).type(), QDBusMessage::ReplyMessage);

    QTRY_VERIFY(m_signals.lines.contains(QStringLiteral("MWI(1, 1)")));
    m_signals.lines.removeAll(QStringLiteral("ConnectionKeepAlive()"));
    // Keeps the signals named here and leaves out those that describe lines and display, whose
    // sequence callGivesItsSignals checks.
    QCOMPARE(m_signals.lines.filter(QRegularExpression(QStringLiteral("^(IncomingCall|Destination|MWI)"))),
             (QStringList{"IncomingCall(1, \"202\", \"555\")", "DestinationHangUp(1)", "MWI(1, 1)"}));
    // The three Simulate calls are absent: the log holds what a client asked of the softphone, not
    // what was done to it through the simulator's interface.
    QCOMPARE(call(Sim, QStringLiteral("OperationLog")).arguments().value(0).toStringList(),
             (QStringList{"AnswerCall(1)", "SetVisible(true)", "SetVisible(false)"}));
}

void TestSimBus::textsOverTheBoundAreRefused_data()
{
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<bool>("accepted");

    // 1048576 characters of one byte each, sixteen times the bound.
    const QString mebibyte(qsizetype{1024} * 1024, QLatin1Char('1'));
    const QString dir = QStringLiteral("SetRecordingFileDir");
    QTest::newRow("at the bound") << Api << dir << QVariantList{QString(TextBound, QLatin1Char('d'))} << true;
    QTest::newRow("one byte over") << Api << dir << QVariantList{QString(TextBound + 1, QLatin1Char('d'))}
                                   << false;
    // The bound is in bytes of UTF-8: a euro sign takes three.
    QTest::newRow("three-byte characters at the bound")
        << Api << dir << QVariantList{QString(TextBound / 3, QChar(0x20AC))} << true;
    // 65536 / 3 is 21845, and 21845 characters make 65535 bytes, just inside. One more makes 65538
    // and is refused, although a count of characters would still be far below the bound.
    QTest::newRow("three-byte characters over the bound")
        << Api << dir << QVariantList{QString(TextBound / 3 + 1, QChar(0x20AC))} << false;
    QTest::newRow("second argument") << Api << "MakeCallFromLine" << QVariantList{1, mebibyte} << false;
    QTest::newRow("password") << Api << "AcdLogin"
                              << QVariantList{QStringLiteral("localhost"), QStringLiteral("4500"),
                                              QStringLiteral("agent1"), mebibyte, QStringLiteral("201")}
                              << false;
    QTest::newRow("simulator interface")
        << Sim << "SimulateIncomingCall" << QVariantList{0, mebibyte} << false;
    // A list is bound text by text: a long text in it is refused, though
    // the signal would take any text.
    QTest::newRow("a text in a list")
        << Sim << "RaiseEvent"
        << QVariantList{QStringLiteral("DisplayUpdate"), QStringList{mebibyte, QStringLiteral("1")}} << false;
}

void TestSimBus::textsOverTheBoundAreRefused()
{
    QFETCH(QString, interface);
    QFETCH(QString, method);
    QFETCH(QVariantList, args);
    QFETCH(bool, accepted);

    const QDBusMessage reply = call(interface, method, args);

    if (accepted) {
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        return;
    }
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), QStringLiteral("org.qelt.QeltPc1.Error.InvalidArgument"));
    // The message has to name the method and the bound, so that the sender can tell which call was
    // refused and why.
    QVERIFY2(reply.errorMessage().contains(method) && reply.errorMessage().contains(QLatin1String("65536")),
             qPrintable(reply.errorMessage()));
    QTest::qWait(100);
    m_signals.lines.removeAll(QStringLiteral("ConnectionKeepAlive()"));
    QCOMPARE(m_signals.lines, QStringList()); // refused before anything happened
    const QStringList log = call(Sim, QStringLiteral("OperationLog")).arguments().value(0).toStringList();
    // A refused softphone call is logged all the same, once; init has emptied the log, so the row
    // is the first. Calls on the simulator's interface are not logged, so those rows skip this.
    if (interface == Api) {
        QCOMPARE(log.size(), 1);
        QVERIFY(log[0].startsWith(method + QLatin1Char('(')));
    }
    // The password is masked before the row is stored, also when the password itself is the text
    // that is too long.
    if (method == QLatin1String("AcdLogin"))
        QCOMPARE(log[0], QStringLiteral("AcdLogin(\"localhost\", \"4500\", \"agent1\", ***, \"201\")"));
}

void TestSimBus::refusedTextsLeaveTheLogReadable()
{
    // Megabyte-long numbers, as a faulty script might send them: each one is
    // refused, the log keeps a cut row of each, and the log still fits a reply.
    const QString number(qsizetype{1024} * 1024, QLatin1Char('7'));
    // Stored whole, these rows would make a log of 64 MiB.
    for (int i = 0; i < 64; ++i) {
        const QDBusMessage reply = call(Api, QStringLiteral("MakeCall"), {number});
        QCOMPARE(reply.errorName(), QStringLiteral("org.qelt.QeltPc1.Error.InvalidArgument"));
    }

    const QDBusMessage log = call(Sim, QStringLiteral("OperationLog"));
    QCOMPARE(log.type(), QDBusMessage::ReplyMessage);
    const QStringList rows = log.arguments().value(0).toStringList();
    QCOMPARE(rows.size(), 64);
    // The part before the number, MakeCall(" with its quote, is 10 characters, so 4096 - 10 = 4086
    // sevens remain. The length given is that of the whole row: 10 + 1048576 + 2 for the closing
    // quote and bracket, 1048588.
    const QString row = QStringLiteral("MakeCall(\"") + QString(LogRowChars - 10, QLatin1Char('7')) +
                        QStringLiteral("\u2026 [cut, %1 characters in all]").arg(number.size() + 12);
    QCOMPARE(rows.first(), row);
    QCOMPARE(rows.last(), row);
    QCOMPARE(call(Api, QStringLiteral("MicVolumeUp")).type(), QDBusMessage::ReplyMessage);
}

void TestSimBus::operationLogIsBounded_data()
{
    QTest::addColumn<int>("calls");
    QTest::addColumn<int>("textLength");
    QTest::addColumn<int>("rowsKept");

    // 1005 calls and 1000 rows kept: the five oldest go, and the first row left is that of call 5.
    QTest::newRow("short rows: at most 1000") << 1005 << 1 << 1000;
    // Rows of 4096 characters and the marker, about 4.1 kB each: the bytes
    // bound keeps the newest that fit 2 MiB.
    QTest::newRow("long rows: at most 2 MiB") << 700 << 5000 << -1;
}

void TestSimBus::operationLogIsBounded()
{
    QFETCH(int, calls);
    QFETCH(int, textLength);
    QFETCH(int, rowsKept);

    // The running number comes first, so it survives the cut and each row can be traced to its
    // call.
    auto text = [&](int i) { return QStringLiteral("%1:").arg(i) + QString(textLength, QLatin1Char('a')); };
    for (int i = 0; i < calls; ++i)
        QCOMPARE(call(Api, QStringLiteral("SetRecordingFileDir"), {text(i)}).type(),
                 QDBusMessage::ReplyMessage);

    const QStringList rows = call(Sim, QStringLiteral("OperationLog")).arguments().value(0).toStringList();
    if (rowsKept > 0)
        QCOMPARE(rows.size(), rowsKept);
    QVERIFY2(utf8Bytes(rows) <= LogBytes, qPrintable(QString::number(utf8Bytes(rows))));
    // Only the oldest were dropped, and no more than the bound asks for.
    QVERIFY2(rows.size() == 1000 || utf8Bytes(rows) + rows.last().toUtf8().size() > LogBytes,
             qPrintable(QString::number(rows.size())));
    // If the newest rows were kept, the first one left belongs to this call. The loop below then
    // checks that no row is missing in between.
    const int first = calls - int(rows.size());
    // Shows that something was dropped; otherwise the bound was not put to the test.
    QVERIFY(first > 0);
    for (int i = 0; i < rows.size(); ++i) {
        const QString expected =
            QStringLiteral("SetRecordingFileDir(\"") + text(first + i) + QLatin1String("\")");
        // A cut row agrees with the full text in its first 4096 characters, a short one in all of
        // them.
        QVERIFY2(rows[i].startsWith(expected.left(LogRowChars)), qPrintable(rows[i].left(40)));
        // The marker makes a cut row longer than 4096. It has to be there exactly when the full
        // row would not have fitted.
        QCOMPARE(rows[i].size() > LogRowChars, expected.size() > LogRowChars);
    }
}

void TestSimBus::lostBusEndsTheSimulator_data()
{
    QTest::addColumn<bool>("busEnds");
    QTest::newRow("the bus ends") << true;
    // A bus that takes messages of at most 100 kB: the reply to OperationLog
    // is larger, and the bus drops the simulator for it.
    QTest::newRow("the bus drops the simulator") << false;
}

void TestSimBus::lostBusEndsTheSimulator()
{
    QFETCH(bool, busEnds);

    // A bus of this test's own, so that the simulator under test can lose it.
    const QString busConfig = m_dir.filePath(QStringLiteral("small-bus.conf"));
    {
        QFile file(busConfig);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
        // The standard session bus, with a small message size.
        file.write("<busconfig>\n  <include>/usr/share/dbus-1/session.conf</include>\n"
                   "  <limit name=\"max_message_size\">100000</limit>\n</busconfig>\n");
    }
    QProcess daemon;
    // Kept in the foreground so that the process started here is the bus itself and can be killed.
    // The bus makes its socket in the test's directory and writes the address to standard output,
    // where the next lines read it.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + busConfig,
                  QStringLiteral("--address=unix:dir=") + m_dir.path(), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address=1")});
    QVERIFY(daemon.waitForStarted(5000));
    QVERIFY(QTest::qWaitFor([&] { return daemon.canReadLine(); }, 5000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    // The name differs between the two rows: connectToBus hands back an existing connection when
    // the name is in use.
    const QString connectionName = QStringLiteral("small-bus-%1").arg(busEnds);
    QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName);
    QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));

    QProcess sim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The simulator finds its session bus through this variable, so it joins the small bus while
    // the shared simulator stays on the real one. The name can therefore be owned on both.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    sim.setProcessEnvironment(env);
    sim.start(QStringLiteral(QELT_SIM_PATH),
              {QStringLiteral("--silent"), QStringLiteral("--config"), m_config});
    QVERIFY(sim.waitForStarted(5000));
    QVERIFY(QTest::qWaitFor([&] { return bus.interface()->isServiceRegistered(Service).value(); }, 10000));

    if (busEnds) {
        daemon.kill();
        QVERIFY(daemon.waitForFinished(5000));
    } else {
        // Each request is about 5 kB and passes. In the log the rows are cut to about 4.1 kB, so
        // forty of them make some 165 kB, more than the 100000 bytes the bus lets through in one
        // message.
        for (int i = 0; i < 40; ++i) {
            QDBusMessage message =
                QDBusMessage::createMethodCall(Service, Path, Api, QStringLiteral("SetRecordingFileDir"));
            message.setArguments({QString(5000, QLatin1Char('b'))});
            QCOMPARE(bus.call(message, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
        }
        // Not waited for: the reply is what the bus refuses, so none is expected. What counts is
        // the end of the process below.
        bus.asyncCall(QDBusMessage::createMethodCall(Service, Path, Sim, QStringLiteral("OperationLog")),
                      5000);
    }

    // Kept in a variable and checked after the clean-up, because a failing QVERIFY2 leaves the
    // function at once and would skip ending the process, the connection and the bus.
    const bool ended = sim.waitForFinished(10000);
    if (!ended)
        sim.kill();
    sim.waitForFinished(5000);
    QDBusConnection::disconnectFromBus(connectionName);
    if (daemon.state() != QProcess::NotRunning) {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
    QVERIFY2(ended, "the simulator lived on without its bus");
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    // Losing the bus is an orderly end with code 1: no crash, and not the 0 of an end that was
    // asked for.
    QCOMPARE(sim.exitCode(), 1);
    const QString stderrText = QString::fromLocal8Bit(sim.readAllStandardError());
    QVERIFY2(stderrText.contains(QLatin1String("lost the connection to the session bus")),
             qPrintable(stderrText));
}

void TestSimBus::configOverACapIsRefused_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("message");

    // The array declares a size but has no entries, so a refusal can come from the declared number
    // alone.
    QTest::newRow("agents") << QByteArray("[Acd]\nAgents\\size=10000001\n")
                            << "Acd/Agents: declares 10000001 entries, at most 10000 are allowed";
    QTest::newRow("speed dials") << QByteArray("[SpeedDials]\nsize=10000001\n")
                                 << "SpeedDials: declares 10000001 entries, at most 10000 are allowed";
    // The loop includes 10000, which makes 10001 users, one more than allowed. Here real entries
    // are counted, since this group declares no size.
    QByteArray users = "[Mobility]\n";
    for (int i = 0; i <= 10000; ++i)
        users += "Users\\u" + QByteArray::number(i) + "=pw\n";
    QTest::newRow("mobility users") << users << "Mobility/Users: 10001 entries, at most 10000 are allowed";
    // A file of semicolons is one long comment with nothing in it to configure, so its size is the
    // sole ground for refusing it.
    QTest::newRow("file over 16 MiB")
        << QByteArray(qsizetype{17} * 1024 * 1024, ';') << "is larger than 16 MiB";
}

void TestSimBus::configOverACapIsRefused()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, message);

    const QString path = m_dir.filePath(QStringLiteral("too-large.ini"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(ini), ini.size());
    }
    QProcess sim;
    sim.start(QStringLiteral(QELT_SIM_PATH), {QStringLiteral("--silent"), QStringLiteral("--config"), path});
    // Refused before the entries are read: at once, not after reading ten
    // million of them (a generous margin).
    const bool ended = sim.waitForFinished(10000);
    if (!ended) {
        sim.kill();
        sim.waitForFinished(5000);
    }
    QVERIFY2(ended, "the simulator read the whole array");
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    // The shared simulator still owns the name on this bus, yet the code is 2 and not 3: the
    // configuration is judged before the name is asked for.
    QCOMPARE(sim.exitCode(), 2);
    const QString stderrText = QString::fromLocal8Bit(sim.readAllStandardError());
    QVERIFY2(stderrText.contains(message), qPrintable(stderrText));
}

void TestSimBus::exitProgramEndsAndReleasesTheName()
{
    // With the reply held back, the program must not end before it has been sent; otherwise the
    // call below would come back as an error.
    QCOMPARE(call(Sim, QStringLiteral("SetResponseDelay"), {200}).type(), QDBusMessage::ReplyMessage);
    const QDBusMessage reply = call(Api, QStringLiteral("ExitProgram"));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QVERIFY(m_sim.waitForFinished(5000));
    QCOMPARE(m_sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_sim.exitCode(), 0);
    // The bus frees the name when it notices the closed connection, which may be a moment after
    // the process has ended, hence the wait.
    QTRY_VERIFY(!nameOwned());
}

void TestSimBus::terminationSignalEndsCleanly()
{
    // The test before this one ended the simulator, and init does not start one.
    QVERIFY(startSimulator());
    m_sim.terminate();
    QVERIFY(m_sim.waitForFinished(5000));
    QCOMPARE(m_sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_sim.exitCode(), 0);
    QTRY_VERIFY(!nameOwned());
    // A second start shows that nothing of the ended process is in the way, and leaves a running
    // simulator for the test that follows.
    QVERIFY(startSimulator());
    QCOMPARE(call(Api, QStringLiteral("MicVolumeUp")).type(), QDBusMessage::ReplyMessage);
}

void TestSimBus::scenarioResultAndJournal()
{
    registerScenarioJournalTypes();
    // Before the run: no journal, the expectations pending with no count.
    QCOMPARE(call(Api, QStringLiteral("MicVolumeDown")).type(), QDBusMessage::ReplyMessage);
    const QString text = QStringLiteral("name \"journal\"\ntimeout 1500\n"
                                        "when AnswerCall(9) error NotFound \"No such call\"\n"
                                        "expect MakeCall(\"123\")\n"
                                        "expect-any MicVolumeUp() times 2+\n"
                                        "expect-any SendDtmf(\"5\")\n"
                                        "forbid HoldCall\n");
    QCOMPARE(call(Sim, QStringLiteral("LoadScenario"), {text}).type(), QDBusMessage::ReplyMessage);
    // An unexpected signature is printed but does not stop the test here; the comparisons that
    // follow fail, and the warning tells why.
    auto result = [this](QStringList* failures) {
        const QDBusMessage reply = call(Sim, QStringLiteral("ScenarioResult"));
        if (reply.signature() != QLatin1String("a(issis)as"))
            qWarning("ScenarioResult: %s %s", qPrintable(reply.signature()),
                     qPrintable(reply.errorMessage()));
        *failures = reply.arguments().value(1).toStringList();
        return qdbus_cast<ScenarioExpectationResults>(reply.arguments().value(0));
    };
    auto journal = [this] {
        const QDBusMessage reply = call(Sim, QStringLiteral("CallJournal"));
        if (reply.signature() != QLatin1String("a(tsavsavss)"))
            qWarning("CallJournal: %s %s", qPrintable(reply.signature()), qPrintable(reply.errorMessage()));
        return qdbus_cast<ScenarioJournal>(reply.arguments().value(0));
    };
    QStringList failures;
    ScenarioExpectationResults loaded = result(&failures);
    // Four and not five: the when line is a rule for an answer, not an expectation.
    QCOMPARE(loaded.size(), 4);
    QCOMPARE(loaded[0].line, 4);
    QCOMPARE(loaded[0].text, QStringLiteral("expect MakeCall(\"123\")"));
    QCOMPARE(loaded[3].text, QStringLiteral("forbid HoldCall"));
    for (const ScenarioExpectationResult& r : loaded)
        QCOMPARE(r.verdict + QString::number(r.count), QStringLiteral("pending0"));

    // This clock starts before the scenario's, and the calls come 200 ms
    // after its start at the earliest: the journal's times are within.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(call(Sim, QStringLiteral("RunScenario")).type(), QDBusMessage::ReplyMessage);
    QTest::qWait(200);
    const QString password = QStringLiteral("s3cret-pw");
    // Chosen against the scenario: one call that is expected, two that together fulfil "times 2+",
    // a DTMF digit close to the expected one, a call the rule answers with an error, one with a
    // password, and one that returns a value.
    const QList<std::pair<QString, QVariantList>> calls{
        {QStringLiteral("MakeCall"), {QStringLiteral("123")}},
        {QStringLiteral("MicVolumeUp"), {}},
        {QStringLiteral("MicVolumeUp"), {}},
        {QStringLiteral("SendDtmf"), {QStringLiteral("6")}},
        {QStringLiteral("AnswerCall"), {9}},
        {QStringLiteral("AcdLogin"),
         {QStringLiteral("localhost"), QStringLiteral("4500"), QStringLiteral("agent1"), password,
          QStringLiteral("201")}},
        {QStringLiteral("AcdNotReadyStates"), {}}};
    QList<QDBusMessage> replies;
    for (const auto& [method, args] : calls)
        replies << call(Api, method, args);
    // The latest time a journal entry can have: the test's clock started earlier than the
    // scenario's, so it is ahead of it.
    const qint64 lastCallDone = clock.elapsed();

    // While it runs: the counts so far, no verdict yet.
    ScenarioExpectationResults running = result(&failures);
    QCOMPARE(running.size(), 4);
    // The count has reached 2, yet the verdict stays open until the run has ended.
    QCOMPARE(running[1].verdict, QStringLiteral("pending"));
    QCOMPARE(running[1].count, 2);
    QCOMPARE(running[2].count, 0);

    QTRY_COMPARE_WITH_TIMEOUT(call(Sim, QStringLiteral("ScenarioState")).arguments().value(0).toString(),
                              QStringLiteral("failed"), 5000);
    const ScenarioExpectationResults ended = result(&failures);
    QCOMPARE(ended.size(), 4);
    QStringList verdicts;
    for (const ScenarioExpectationResult& r : ended)
        verdicts << QStringLiteral("%1 %2 %3").arg(r.line).arg(r.verdict).arg(r.count);
    // A forbid is met by a count of 0, while an expectation with 0 is missed.
    QCOMPARE(verdicts, (QStringList{"4 met 1", "5 met 2", "6 missed 0", "7 met 0"}));
    QVERIFY2(ended[2].detail.startsWith(QStringLiteral("never arrived; closest call: SendDtmf(\"6\") at ")),
             qPrintable(ended[2].detail));
    QCOMPARE(ended[0].detail, QString());
    // The run failed, yet this list is empty: an expectation that was missed is explained in its
    // own detail.
    QCOMPARE(failures, QStringList());

    // The journal: the calls of the run only, in order, with their times,
    // typed arguments and the replies that were sent.
    const ScenarioJournal entries = journal();
    // Also shows that MicVolumeDown, called before the run, is not in the journal.
    QCOMPARE(entries.size(), calls.size());
    // 200 ms passed between the start and the first call. From there on, each time becomes the
    // lower limit for the next.
    quint64 previous = 200;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ScenarioJournalEntry& entry = entries[i];
        QCOMPARE(entry.method, calls[i].first);
        QVERIFY2(entry.atMs >= previous && entry.atMs <= static_cast<quint64>(lastCallDone),
                 qPrintable(QStringLiteral("%1 at %2").arg(entry.method).arg(entry.atMs)));
        previous = entry.atMs;
        const QDBusMessage& reply = replies[i];
        QCOMPARE(entry.reply, reply.type() == QDBusMessage::ErrorMessage ? QStringLiteral("error")
                                                                         : QStringLiteral("return"));
        QCOMPARE(entry.errorName, reply.errorName());
        QCOMPARE(entry.errorMessage, reply.errorMessage());
        // Qt gives the text of an error as an argument of the message, while the journal keeps it
        // apart, so an error has to have no values here.
        QCOMPARE(entry.values,
                 reply.type() == QDBusMessage::ErrorMessage ? QVariantList() : reply.arguments());
        // The login is left out because its password is replaced in the journal; the masked
        // argument is checked further down.
        if (entry.method != QLatin1String("AcdLogin"))
            QCOMPARE(entry.arguments, calls[i].second);
    }
    // The arguments keep the types they had on the bus: a text stays a text and a call number a
    // number, not its written form.
    QCOMPARE(entries[0].arguments.value(0).typeId(), QMetaType::QString);
    QCOMPARE(entries[4].arguments.value(0).typeId(), QMetaType::Int);
    // The name comes from the rule of the scenario. Without it, an unknown call is answered with
    // InvalidCallId, as errorReplies shows.
    QCOMPARE(entries[4].errorName, QStringLiteral("org.qelt.QeltPc1.Error.NotFound"));
    QCOMPARE(entries[4].errorMessage, QStringLiteral("No such call"));
    QCOMPARE(entries[5].values, QVariantList{true});
    QCOMPARE(entries[6].values.value(0).typeId(), QMetaType::QString);
    // The password stays out of the journal, as out of the log.
    QCOMPARE(entries[5].arguments.value(3), QVariant(QStringLiteral("***")));

    // Reset forgets the scenario, its result and its journal.
    QCOMPARE(call(Sim, QStringLiteral("Reset")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(result(&failures).size(), 0);
    QCOMPARE(journal().size(), 0);
}

// Without a GUI, but with an application object: its event loop is what delivers the signals while
// the tests wait.
QTEST_GUILESS_MAIN(TestSimBus)
#include "tst_sim_bus.moc"
