// The softphone control component against stand-in softphones: small peers on
// their own connections to the private session bus, each answering in its own
// thread (the component blocks the main thread during a call).
#include "contract/qeltpccontract.h"
#include "failureof.h"
#include "platform/dbuserrors.h"
#include "platform/dbusqeltapi.h"
#include "qeltpc1_interface.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

namespace {

// The four contract names as QString, the form the Qt D-Bus calls below take. Peers, signals and
// error replies are built from them, so they follow a change in the contract header. The literal
// "org.qelt.QeltPc1.Error.Melted: too hot" in failedCallsMapToNumbers_data does not and has to be
// changed by hand.
const QString Service = QString::fromLatin1(QeltPcContract::ServiceName);
const QString Path = QString::fromLatin1(QeltPcContract::ObjectPath);
const QString Interface = QString::fromLatin1(QeltPcContract::Interface);
const QString ErrorPrefix = QString::fromLatin1(QeltPcContract::ErrorPrefix);

struct Received
{
    QString member;
    QString signature;
    QVariantList args;
    // Lets QCOMPARE take whole lists of calls, so a test fails on an extra, absent or reordered
    // call as well as on a wrong argument.
    bool operator==(const Received&) const = default;
};

// Text for a failure message, for example "SetRecordAllCalls(true) PhoneStateSnapshot()". The
// signature is left out, so two lists that differ just in an argument's type can read the same
// here.
QString describe(const QList<Received>& calls)
{
    QStringList lines;
    for (const Received& call : calls) {
        QStringList args;
        for (const QVariant& arg : call.args)
            args.append(arg.toString());
        lines.append(call.member + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')'));
    }
    return lines.join(QLatin1Char(' '));
}

// How the stand-in answers one method.
struct Script
{
    enum Kind
    {
        Reply,         // reply with replyArgs
        Error,         // an error reply
        Hang,          // never answer
        EmitThenReply, // emit signalMessage, then reply with replyArgs
    };
    // A default Script is a plain reply without values. PeerObject falls back to it for a member
    // that has no script, so operations without a result need no set-up, while one that returns a
    // bool or a text needs replyArgs.
    Kind kind = Reply;
    QVariantList replyArgs;
    // The error fields are read for Error alone and the signal fields for EmitThenReply alone; the
    // other kinds ignore them.
    QString errorName;
    QString errorMessage;
    QString signalName;
    QVariantList signalArgs;
};

class PeerObject : public QDBusVirtualObject
{
public:
    // Returning false leaves a message to Qt D-Bus, which answers for a call nobody handled.
    // Returning true means it has been dealt with, and that holds for Hang too: no reply of any
    // sort goes out.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage || message.interface() != Interface)
            return false;
        Script script;
        {
            // The call is noted before it is answered, so once an operation has returned in the
            // test, received() already holds it. The script is copied out and the lock dropped
            // before anything is sent.
            QMutexLocker lock(&m_mutex);
            m_received.append({message.member(), message.signature(), message.arguments()});
            script = m_scripts.value(message.member());
        }
        switch (script.kind) {
        case Script::Reply:
            connection.send(message.createReply(script.replyArgs));
            break;
        case Script::Error:
            connection.send(message.createErrorReply(script.errorName, script.errorMessage));
            break;
        case Script::Hang:
            break;
        case Script::EmitThenReply: {
            // Signal and reply leave on the same connection, and the bus keeps the order of one
            // sender. The signal has therefore reached the component's connection by the time the
            // reply ends its call.
            QDBusMessage signal = QDBusMessage::createSignal(Path, Interface, script.signalName);
            signal.setArguments(script.signalArgs);
            connection.send(signal);
            connection.send(message.createReply(script.replyArgs));
            break;
        }
        }
        return true;
    }

    QString introspect(const QString&) const override { return {}; }

    void setScript(const QString& member, const Script& script)
    {
        QMutexLocker lock(&m_mutex);
        m_scripts.insert(member, script);
    }
    // Hands out a copy, so the test can compare it while the peer's thread goes on appending.
    QList<Received> received() const
    {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }
    void clearReceived()
    {
        QMutexLocker lock(&m_mutex);
        m_received.clear();
    }

private:
    // Mutable so that the const received() can lock it.
    mutable QMutex m_mutex;
    QList<Received> m_received;
    QHash<QString, Script> m_scripts;
};

// One stand-in softphone (or a rogue that never owns the name) on its own
// connection, its object served by its own thread.
class Peer
{
public:
    // Opens a bus connection of its own and serves the object from the peer's thread. That thread
    // is what lets a call be answered while the component blocks the main thread. The name is not
    // taken here: a test calls claim() for a softphone and leaves it out for a rogue.
    explicit Peer(const QString& connectionName)
        : m_name(connectionName),
          m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name))
    {
        m_object = std::make_unique<PeerObject>();
        m_object->moveToThread(&m_thread);
        m_thread.start();
        m_connection.registerVirtualObject(Path, m_object.get());
    }
    // After crash() the handle no longer refers to an open connection, hence the check. The thread
    // is stopped and waited for before the members go, since the object must not be in use when it
    // is deleted and a QThread must not be destroyed while it runs.
    ~Peer()
    {
        if (m_connection.isConnected())
            m_connection.unregisterObject(Path);
        QDBusConnection::disconnectFromBus(m_name);
        m_thread.quit();
        m_thread.wait();
    }

    // Takes the softphone's name and reports whether this peer now owns it. By default a name
    // already taken gives false instead of a place in the queue. Taking over from a running owner
    // needs both sides: the first peer claims with AllowReplacement, the second with
    // ReplaceExistingService.
    bool
    claim(QDBusConnectionInterface::ServiceQueueOptions queue = QDBusConnectionInterface::DontQueueService,
          QDBusConnectionInterface::ServiceReplacementOptions replacement =
              QDBusConnectionInterface::DontAllowReplacement)
    {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            m_connection.interface()->registerService(Service, queue, replacement);
        return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    }
    // Gives up the name but keeps the connection open, as a softphone does that leaves in an
    // orderly way.
    bool release() { return m_connection.unregisterService(Service); }
    // Leaves the bus as a crashed process would: the name goes with it. The
    // connection closes only when no handle refers to it any more.
    void crash()
    {
        // Has to come first, while the handle still refers to the real connection.
        m_connection.unregisterObject(Path);
        // A handle to a name that was never connected takes the place of the real one, which drops
        // this peer's own reference. The next line drops the one Qt keeps under the connection's
        // name.
        m_connection = QDBusConnection(QStringLiteral("closed"));
        QDBusConnection::disconnectFromBus(m_name);
    }

    // Sends without waiting for delivery; use roundTrip() where the order against another peer
    // matters. A QVERIFY that fails here ends this helper and marks the test failed, but the
    // calling test runs on. Interface and path can be set so that a test can get one of them
    // wrong.
    void emitSignal(const QString& name, const QVariantList& args, const QString& interface = Interface,
                    const QString& path = Path)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(args);
        QVERIFY(m_connection.send(signal));
    }
    // The bus delivers a signal with a destination to that connection whether or not it has
    // subscribed to it. This is how a rogue gets past a match rule on the softphone's name.
    void emitTargetedSignal(const QString& destination, const QString& name, const QVariantList& args)
    {
        QDBusMessage signal = QDBusMessage::createTargetedSignal(destination, Path, Interface, name);
        signal.setArguments(args);
        QVERIFY(m_connection.send(signal));
    }
    // Returns once the bus has routed everything this peer sent before.
    void roundTrip()
    {
        // The bus handles one connection's messages in order, so its answer to this question shows
        // that what was sent earlier has been routed. Just the arrival of the answer counts, not
        // what it says about the name. It does not show that the receiver has handled the signals
        // yet.
        QVERIFY(m_connection.interface()->isServiceRegistered(QStringLiteral("x.none")).isValid());
    }

    QString uniqueName() const { return m_connection.baseService(); }
    PeerObject& object() { return *m_object; }

private:
    // The order of these members matters: m_connection is opened with m_name, so the name must be
    // declared, and so initialised, before it.
    QString m_name;
    QDBusConnection m_connection;
    QThread m_thread;
    std::unique_ptr<PeerObject> m_object;
};

// A spy on every event of the component.
class EventSpies
{
public:
    // Finds the events through the meta-object, so an event added to QELTApi is watched without a
    // change here. PeerConnected and PeerLost are among them. A test that counts with total() must
    // therefore create the spies after the first PeerConnected, as those using
    // connectedComponent() do.
    explicit EventSpies(QELTApi& api)
    {
        // The class's own meta-object and methodOffset() leave out QObject's signals, such as
        // destroyed, and whatever the implementing class might add.
        const QMetaObject& meta = QELTApi::staticMetaObject;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            // The "2" put in front of the signature below is the mark the SIGNAL() macro adds,
            // which this QSignalSpy constructor expects. Spies are stored by bare name, so
            // overloads of one signal would share the first one's entry.
            const QMetaMethod method = meta.method(i);
            if (method.methodType() == QMetaMethod::Signal)
                m_spies.emplace(QString::fromLatin1(method.name()),
                                std::make_unique<QSignalSpy>(&api, "2" + method.methodSignature()));
        }
    }
    // An unknown name throws out of at() instead of quietly making an empty entry, so a misspelt
    // event cannot pass as one that was not raised.
    QSignalSpy& operator[](const QString& name) { return *m_spies.at(name); }
    // The sum over the events, used to show that nothing else was raised beside the expected one.
    int total() const
    {
        int count = 0;
        for (const auto& [name, spy] : m_spies)
            count += static_cast<int>(spy->count());
        return count;
    }

private:
    std::map<QString, std::unique_ptr<QSignalSpy>> m_spies;
};

// The in- and out-signature of a method as the contract's XML declares it
// (through the proxy generated from it).
std::pair<QString, QString> contractSignature(const QString& method)
{
    // In the generated proxy the contract's methods are slots and its signals are signals, so the
    // method type tells them apart.
    const QMetaObject& meta = OrgQeltQeltPc1Interface::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod m = meta.method(i);
        if (m.methodType() != QMetaMethod::Slot || QString::fromLatin1(m.name()) != method)
            continue;
        QString in;
        // The parameters' D-Bus types are strung together in order: MakeCallFromLine(int, QString)
        // gives "is", and AcdLogin with five texts gives "sssss".
        for (int p = 0; p < m.parameterCount(); ++p)
            in += QLatin1StringView(QDBusMetaType::typeToSignature(m.parameterMetaType(p)));
        // The result is read from the template argument in the slot's return type. Just bool and
        // QString are told apart from no result; a contract method that returns another type needs
        // a case of its own here, or it counts as returning nothing.
        const QByteArray returned = m.typeName();
        const QString out = returned.contains("<bool>")      ? QStringLiteral("b")
                            : returned.contains("<QString>") ? QStringLiteral("s")
                                                             : QString();
        return {in, out};
    }
    // Not an empty string, which would be the correct signature of a method without arguments and
    // could match by chance.
    return {QStringLiteral("<not in contract>"), QString()};
}

QStringList contractMethods()
{
    QStringList names;
    const QMetaObject& meta = OrgQeltQeltPc1Interface::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        if (meta.method(i).methodType() == QMetaMethod::Slot)
            names.append(QString::fromLatin1(meta.method(i).name()));
    }
    // Sorted so that it can be compared directly with the sorted names of methodCases().
    names.sort();
    return names;
}

using Invoke = std::function<QVariant(QELTApi&)>;

// One operation of the component and what its call must look like on the bus. For an operation
// without a result, invoke returns an invalid QVariant and reply stays empty; reply.value(0) is
// then invalid too, so one comparison serves both sorts.
struct MethodCase
{
    QString name;
    Invoke invoke;
    QVariantList args;  // what the softphone must receive
    QVariantList reply; // what it answers; the operation must return it
};

// The table behind three tests: absent softphone, coverage of the contract, and arguments with
// results. The values are picked for what could get lost on the way: negative numbers, both ends
// of the int range, empty and non-ASCII texts, blanks and both bools. The smallest int is written
// as -2147483647 - 1 because 2147483648 does not fit an int.
QList<MethodCase> methodCases()
{
    // Expected values for the first two arguments of the Acd operations. The lambdas below capture
    // nothing and so repeat the two texts as literals; change them together.
    const QString s1 = QStringLiteral("srv"), s2 = QStringLiteral("5000");
    // Wraps an operation that returns nothing into an Invoke, with an invalid QVariant as its
    // result.
    auto none = [](auto f) {
        return [f](QELTApi& api) {
            f(api);
            return QVariant();
        };
    };
    return {
        {QStringLiteral("AcdLogin"),
         [](QELTApi& a) {
             return QVariant(a.AcdLogin(QStringLiteral("srv"), QStringLiteral("5000"),
                                        QStringLiteral("agent 1"), QStringLiteral("pw"),
                                        QStringLiteral("201")));
         },
         {s1, s2, QStringLiteral("agent 1"), QStringLiteral("pw"), QStringLiteral("201")},
         {true}},
        {QStringLiteral("AcdReady"),
         [](QELTApi& a) { return QVariant(a.AcdReady(QStringLiteral("srv"), {})); },
         {s1, QString()},
         {false}},
        {QStringLiteral("AcdQueryNotReadyStates"),
         [](QELTApi& a) {
             return QVariant(a.AcdQueryNotReadyStates(QStringLiteral("srv"), QStringLiteral("5000")));
         },
         {s1, s2},
         {true}},
        {QStringLiteral("AcdNotReadyStates"),
         [](QELTApi& a) { return QVariant(a.AcdNotReadyStates()); },
         {},
         {QStringLiteral("1,Lunch,2,Break")}},
        {QStringLiteral("AcdQueryLogoutStates"),
         [](QELTApi& a) {
             return QVariant(a.AcdQueryLogoutStates(QStringLiteral("srv"), QStringLiteral("5000")));
         },
         {s1, s2},
         {false}},
        {QStringLiteral("AcdLogoutStates"),
         [](QELTApi& a) { return QVariant(a.AcdLogoutStates()); },
         {},
         {QStringLiteral("")}},
        {QStringLiteral("AcdLogout"),
         [](QELTApi& a) {
             return QVariant(a.AcdLogout(QStringLiteral("srv"), QStringLiteral("5000"), QStringLiteral("3")));
         },
         {s1, s2, QStringLiteral("3")},
         {true}},
        {QStringLiteral("AcdNotReady"),
         [](QELTApi& a) {
             // The blanks around the 2 are part of the test: the softphone must receive the text
             // untrimmed.
             return QVariant(
                 a.AcdNotReady(QStringLiteral("srv"), QStringLiteral("5000"), QStringLiteral(" 2 ")));
         },
         {s1, s2, QStringLiteral(" 2 ")},
         {false}},
        {QStringLiteral("AcdQueryStatus"),
         [](QELTApi& a) { return QVariant(a.AcdQueryStatus(QStringLiteral("srv"), QStringLiteral("5000"))); },
         {s1, s2},
         {true}},
        {QStringLiteral("AcdStatus"),
         [](QELTApi& a) { return QVariant(a.AcdStatus()); },
         {},
         {QStringLiteral("Ready ünïcode")}},
        {QStringLiteral("AnswerCall"), none([](QELTApi& a) { a.AnswerCall(-7); }), {-7}, {}},
        {QStringLiteral("MuteSpeaker"), none([](QELTApi& a) { a.MuteSpeaker(true); }), {true}, {}},
        {QStringLiteral("BlindConference"),
         none([](QELTApi& a) { a.BlindConference(QStringLiteral("2001")); }),
         {QStringLiteral("2001")},
         {}},
        {QStringLiteral("EndCall"), none([](QELTApi& a) { a.EndCall(); }), {}, {}},
        {QStringLiteral("HoldCall"), none([](QELTApi& a) { a.HoldCall(); }), {}, {}},
        {QStringLiteral("MakeCall"),
         none([](QELTApi& a) { a.MakeCall(QStringLiteral("+49 (30) 1234")); }),
         {QStringLiteral("+49 (30) 1234")},
         {}},
        {QStringLiteral("OffHook"), none([](QELTApi& a) { a.OffHook(); }), {}, {}},
        {QStringLiteral("OnHook"), none([](QELTApi& a) { a.OnHook(); }), {}, {}},
        {QStringLiteral("MakeCallFromLine"),
         none([](QELTApi& a) { a.MakeCallFromLine(2, QStringLiteral("3003")); }),
         {2, QStringLiteral("3003")},
         {}},
        {QStringLiteral("OffHookLine"), none([](QELTApi& a) { a.OffHookLine(3); }), {3}, {}},
        {QStringLiteral("OnHookLine"), none([](QELTApi& a) { a.OnHookLine(-1); }), {-1}, {}},
        {QStringLiteral("ResumeCall"), none([](QELTApi& a) { a.ResumeCall(2147483647); }), {2147483647}, {}},
        {QStringLiteral("RecordCall"),
         none([](QELTApi& a) { a.RecordCall(-2147483647 - 1); }),
         {-2147483647 - 1},
         {}},
        {QStringLiteral("SendDtmf"),
         none([](QELTApi& a) { a.SendDtmf(QStringLiteral("#")); }),
         {QStringLiteral("#")},
         {}},
        {QStringLiteral("BlindTransfer"),
         none([](QELTApi& a) { a.BlindTransfer(QString()); }),
         {QString()},
         {}},
        {QStringLiteral("PhoneStateSnapshot"), none([](QELTApi& a) { a.PhoneStateSnapshot(); }), {}, {}},
        {QStringLiteral("ShowMessages"), none([](QELTApi& a) { a.ShowMessages(); }), {}, {}},
        {QStringLiteral("ParkCall"), none([](QELTApi& a) { a.ParkCall(); }), {}, {}},
        {QStringLiteral("SpeakerVolumeUp"), none([](QELTApi& a) { a.SpeakerVolumeUp(); }), {}, {}},
        {QStringLiteral("SpeakerVolumeDown"), none([](QELTApi& a) { a.SpeakerVolumeDown(); }), {}, {}},
        {QStringLiteral("MicVolumeUp"), none([](QELTApi& a) { a.MicVolumeUp(); }), {}, {}},
        {QStringLiteral("MicVolumeDown"), none([](QELTApi& a) { a.MicVolumeDown(); }), {}, {}},
        {QStringLiteral("MeetMe"),
         none([](QELTApi& a) { a.MeetMe(QStringLiteral("8000")); }),
         {QStringLiteral("8000")},
         {}},
        {QStringLiteral("MuteMic"), none([](QELTApi& a) { a.MuteMic(-1); }), {-1}, {}},
        {QStringLiteral("Redial"), none([](QELTApi& a) { a.Redial(); }), {}, {}},
        {QStringLiteral("InitiateTransfer"),
         none([](QELTApi& a) { a.InitiateTransfer(QStringLiteral("4004")); }),
         {QStringLiteral("4004")},
         {}},
        {QStringLiteral("CompleteTransfer"), none([](QELTApi& a) { a.CompleteTransfer(); }), {}, {}},
        {QStringLiteral("PickUp"), none([](QELTApi& a) { a.PickUp(); }), {}, {}},
        {QStringLiteral("ExitProgram"), none([](QELTApi& a) { a.ExitProgram(); }), {}, {}},
        {QStringLiteral("PlayFile"),
         none([](QELTApi& a) { a.PlayFile(QStringLiteral("/tmp/a b.wav")); }),
         {QStringLiteral("/tmp/a b.wav")},
         {}},
        {QStringLiteral("InitiateConference"),
         none([](QELTApi& a) { a.InitiateConference(QStringLiteral("5005")); }),
         {QStringLiteral("5005")},
         {}},
        {QStringLiteral("CompleteConference"), none([](QELTApi& a) { a.CompleteConference(); }), {}, {}},
        {QStringLiteral("SetVoiceWithSmile"),
         none([](QELTApi& a) { a.SetVoiceWithSmile(false); }),
         {false},
         {}},
        {QStringLiteral("SetRecordAllCalls"),
         none([](QELTApi& a) { a.SetRecordAllCalls(true); }),
         {true},
         {}},
        {QStringLiteral("SetRecording"), none([](QELTApi& a) { a.SetRecording(true); }), {true}, {}},
        {QStringLiteral("SetRecordingFileDir"),
         none([](QELTApi& a) { a.SetRecordingFileDir(QStringLiteral("/rec")); }),
         {QStringLiteral("/rec")},
         {}},
        {QStringLiteral("SetRecordingFileName"),
         none([](QELTApi& a) { a.SetRecordingFileName(QStringLiteral("call.wav")); }),
         {QStringLiteral("call.wav")},
         {}},
        {QStringLiteral("SetRecordingFileFormat"),
         none([](QELTApi& a) { a.SetRecordingFileFormat(1); }),
         {1},
         {}},
        {QStringLiteral("SetCompressionFormat"),
         none([](QELTApi& a) { a.SetCompressionFormat(101); }),
         {101},
         {}},
        {QStringLiteral("SetVisible"), none([](QELTApi& a) { a.SetVisible(false); }), {false}, {}},
        {QStringLiteral("SendSoftkey"),
         none([](QELTApi& a) { a.SendSoftkey(QStringLiteral("redial"), 1, 42); }),
         {QStringLiteral("redial"), 1, 42},
         {}},
    };
}

// The name is the full D-Bus error name, so rows for the contract's own errors put ErrorPrefix in
// front and a foreign error is given as it is.
Script errorScript(const QString& name, const QString& message)
{
    Script script;
    script.kind = Script::Error;
    script.errorName = name;
    script.errorMessage = message;
    return script;
}

// For kinds that need no further fields, such as Hang.
Script kindScript(Script::Kind kind)
{
    Script script;
    script.kind = kind;
    return script;
}

// A short time-out, so that a call left unanswered costs a test half a second. The 500 appears
// again in the message hungSoftphoneCostsOneTimeout expects, so the two change together.
ComponentSettings fastSettings()
{
    ComponentSettings settings;
    settings.timeoutMs = 500;
    return settings;
}

} // namespace

// Needed for Invoke and Script to be columns of a test's data table. The declarations must stand
// outside the unnamed namespace and after both types are complete.
Q_DECLARE_METATYPE(Invoke)
Q_DECLARE_METATYPE(Script)

class TestDbusComponent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs this after each test function and after each data row, so every row starts
    // without a softphone on the bus.
    void cleanup();

    void absentSoftphoneFailsAtOnce();
    void recordingSettingsHeldWhileAbsent();
    void runningSoftphoneAnnouncedAfterConstruction();
    void everyContractMethodIsCovered();
    void callCarriesArgumentsAndResult_data();
    void callCarriesArgumentsAndResult();
    void failedCallsMapToNumbers_data();
    void failedCallsMapToNumbers();
    void noEventIsHandledDuringACall();
    void eventsHeldDuringACallSayWhenTheyCame();
    void hungSoftphoneCostsOneTimeout();
    void softphoneLeavingMidCall();
    void signalsBecomeEvents_data();
    void signalsBecomeEvents();
    void foreignAndMalformedSignalsIgnored_data();
    void foreignAndMalformedSignalsIgnored();
    void softphoneGoneAndBackGetsHeldSettings_data();
    void softphoneGoneAndBackGetsHeldSettings();
    void directOwnerChange();
    void runProgramStartsTheConfiguredProgram_data();
    void runProgramStartsTheConfiguredProgram();
    void programThatCannotStart_data();
    void programThatCannotStart();
    void runWhileRunning();

private:
    // m_peer is the softphone a component first connects to; m_other is the rogue or the
    // successor. They are members so that cleanup() takes them off the bus also when a test stops
    // early at a failed check.
    std::unique_ptr<Peer> m_peer;
    std::unique_ptr<Peer> m_other;
    // Numbers the connection names. Qt hands back the existing connection when a name is used
    // twice, so two peers with one name would be the same participant on the bus.
    int m_connections = 0;
    std::unique_ptr<Peer> newPeer()
    {
        return std::make_unique<Peer>(QStringLiteral("peer%1").arg(++m_connections));
    }
    // A softphone that owns the name, and a component that has announced it.
    std::unique_ptr<DbusQeltApi> connectedComponent(const ComponentSettings& settings = fastSettings());
};

void TestDbusComponent::initTestCase()
{
    // Sends Qt's standard paths to test locations, away from the user's own settings.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
}

void TestDbusComponent::cleanup()
{
    m_peer.reset();
    m_other.reset();
    // The bus notices a closed connection in its own time. Without this wait the next claim()
    // could find the name still taken and fail, or a test for an absent softphone could find one
    // present.
    QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(Service).value());
}

// The name is claimed before the component is made, so the component finds the softphone running.
// Waiting for PeerConnected here also means that spies attached by the caller do not count it.
// Returns null if the name is taken or the event does not come within 5 s, so callers check the
// result first.
std::unique_ptr<DbusQeltApi> TestDbusComponent::connectedComponent(const ComponentSettings& settings)
{
    m_peer = newPeer();
    if (!m_peer->claim())
        return nullptr;
    auto api = std::make_unique<DbusQeltApi>(QDBusConnection::sessionBus(), settings);
    QSignalSpy connected(api.get(), &QELTApi::PeerConnected);
    if (!connected.wait(5000))
        return nullptr;
    return api;
}

void TestDbusComponent::absentSoftphoneFailsAtOnce()
{
    DbusQeltApi api(QDBusConnection::sessionBus(), fastSettings());
    EventSpies events(api);

    for (const MethodCase& method : methodCases()) {
        // Left out are the settings that are held while no softphone runs, since those do not
        // fail. The prefix "SetRecording" also takes out SetRecording itself, which does fail;
        // recordingSettingsHeldWhileAbsent checks that one. SetRecordAllCalls does not have the
        // prefix and is named separately.
        if (method.name.startsWith(QLatin1StringView("SetRecording")) ||
            method.name == QLatin1StringView("SetRecordAllCalls") ||
            method.name == QLatin1StringView("SetCompressionFormat"))
            continue;
        const ApiError error = failureOf([&] { method.invoke(api); });
        QVERIFY2(error.number == DbusErrors::NotRunningNumber, qPrintable(method.name));
        QCOMPARE(error.description, QStringLiteral("QELT-PC is not running"));
    }
    // Gives an event that was merely queued the chance to be raised before the count is read.
    QCoreApplication::processEvents();
    QCOMPARE(events.total(), 0);
}

void TestDbusComponent::recordingSettingsHeldWhileAbsent()
{
    // The console's start-up sends these before any softphone runs.
    DbusQeltApi api(QDBusConnection::sessionBus(), fastSettings());

    // A false and an empty text are among the values on purpose: they are settings like any other
    // and must be accepted without a softphone.
    api.SetRecordingFileFormat(1);
    api.SetCompressionFormat(101);
    api.SetRecordAllCalls(false);
    api.SetRecordingFileDir(QString());
    api.SetRecordingFileName(QStringLiteral("x.wav"));

    // SetRecording is not one of them: it acts on a softphone.
    QCOMPARE(failureOf([&] { api.SetRecording(true); }).number, DbusErrors::NotRunningNumber);
}

void TestDbusComponent::runningSoftphoneAnnouncedAfterConstruction()
{
    m_peer = newPeer();
    QVERIFY(m_peer->claim());

    DbusQeltApi api(QDBusConnection::sessionBus(), fastSettings());
    // Spies attached after the constructor see the event: it was not raised inside it.
    QSignalSpy connected(&api, &QELTApi::PeerConnected);
    QSignalSpy lost(&api, &QELTApi::PeerLost);

    QVERIFY(connected.wait(5000));
    // Lets a second announcement, if one were queued, arrive before the count is compared with 1.
    QCoreApplication::processEvents();
    QCOMPARE(connected.count(), 1);
    QCOMPARE(lost.count(), 0);
    // Calls work at once, and nothing was re-sent to the softphone on its own.
    api.EndCall();
    // The list holds EndCall alone: nothing was set on this component beforehand, so there is no
    // held setting to send on connecting.
    QCOMPARE(m_peer->object().received(), (QList<Received>{{QStringLiteral("EndCall"), QString(), {}}}));
}

void TestDbusComponent::everyContractMethodIsCovered()
{
    QStringList tested;
    for (const MethodCase& method : methodCases())
        tested.append(method.name);
    tested.sort();
    const QStringList contract = contractMethods();
    QStringList missing;
    for (const QString& name : contract) {
        if (!tested.contains(name))
            missing.append(name);
    }
    // Checked first because it names what to add, where the comparison below would just show two
    // lists that differ.
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("add a MethodCase to methodCases() for ") +
                                           missing.join(QStringLiteral(", "))));
    // With nothing missing, what can still differ is a tested name the contract does not have, or
    // a name listed twice in methodCases().
    QCOMPARE(tested, contract);
}

void TestDbusComponent::callCarriesArgumentsAndResult_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<Invoke>("invoke");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QVariantList>("reply");
    // One row per operation, named after it, so a single operation can be run by its name.
    for (const MethodCase& method : methodCases())
        QTest::newRow(qPrintable(method.name)) << method.name << method.invoke << method.args << method.reply;
}

void TestDbusComponent::callCarriesArgumentsAndResult()
{
    QFETCH(QString, method);
    QFETCH(Invoke, invoke);
    QFETCH(QVariantList, args);
    QFETCH(QVariantList, reply);
    auto api = connectedComponent();
    QVERIFY(api);
    // The expected signature comes from the contract through the generated proxy, not from the
    // table. For MakeCallFromLine the softphone must have received the member, "is" and the
    // arguments 2 and "3003".
    const auto [inSignature, outSignature] = contractSignature(method);
    Script answer;
    answer.replyArgs = reply;
    m_peer->object().setScript(method, answer);

    const QVariant result = invoke(*api);

    QCOMPARE(m_peer->object().received(), (QList<Received>{{method, inSignature, args}}));
    // For an operation without a result both sides are an invalid QVariant.
    QCOMPARE(result, reply.value(0));
    // Keeps the table honest against the contract: a method declared with a result needs a reply
    // in its MethodCase, and one without must have none.
    QCOMPARE(outSignature.isEmpty(), reply.isEmpty());
}

void TestDbusComponent::failedCallsMapToNumbers_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<Invoke>("invoke");
    QTest::addColumn<Script>("script");
    QTest::addColumn<qint32>("number");
    QTest::addColumn<QString>("description");

    const Invoke makeCall = [](QELTApi& a) {
        a.MakeCall(QStringLiteral("123"));
        return QVariant();
    };
    const Invoke acdReady = [](QELTApi& a) {
        return QVariant(a.AcdReady(QStringLiteral("s"), QStringLiteral("p")));
    };
    const Invoke acdStatus = [](QELTApi& a) { return QVariant(a.AcdStatus()); };
    // SetRecordingFileFormat is held while no softphone runs, but a running softphone's refusal
    // must still come back to the caller as an error.
    const Invoke setFormat = [](QELTApi& a) {
        a.SetRecordingFileFormat(7);
        return QVariant();
    };

    QTest::newRow("reason") << QStringLiteral("MakeCall") << makeCall
                            << errorScript(ErrorPrefix + QStringLiteral("InvalidState"),
                                           QStringLiteral("Line 1 is busy"))
                            << 1003 << QStringLiteral("Line 1 is busy");
    QTest::newRow("reason of a held setting")
        << QStringLiteral("SetRecordingFileFormat") << setFormat
        << errorScript(ErrorPrefix + QStringLiteral("InvalidArgument"), QStringLiteral("Unknown format 7"))
        << 1004 << QStringLiteral("Unknown format 7");
    QTest::newRow("reason of a query")
        << QStringLiteral("AcdReady") << acdReady
        << errorScript(ErrorPrefix + QStringLiteral("NotConnected"), QStringLiteral("No ACD server")) << 1006
        << QStringLiteral("No ACD server");
    // A reason that is not known, or an error from outside the contract as in the next row, gets
    // the general number 1000. The full error name then goes in front of the text, since the
    // number alone no longer says what happened.
    QTest::newRow("unknown reason") << QStringLiteral("MakeCall") << makeCall
                                    << errorScript(ErrorPrefix + QStringLiteral("Melted"),
                                                   QStringLiteral("too hot"))
                                    << 1000 << QStringLiteral("org.qelt.QeltPc1.Error.Melted: too hot");
    QTest::newRow("foreign error") << QStringLiteral("MakeCall") << makeCall
                                   << errorScript(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                  QStringLiteral("No such method"))
                                   << 1000
                                   << QStringLiteral(
                                          "org.freedesktop.DBus.Error.UnknownMethod: No such method");
    // From here on the softphone answers without an error, but the reply's signature is not the
    // one the contract declares. These rows expect 1105 and a description that quotes both
    // signatures.
    Script wrongType;
    wrongType.replyArgs = {QStringLiteral("yes")};
    QTest::newRow("reply of wrong type")
        << QStringLiteral("AcdReady") << acdReady << wrongType << 1105
        << QStringLiteral("QELT-PC answered AcdReady with \"s\" instead of \"b\"");
    // Left as it is made: a default Script replies without values, which is too little for
    // AcdStatus.
    Script missing;
    QTest::newRow("reply without value")
        << QStringLiteral("AcdStatus") << acdStatus << missing << 1105
        << QStringLiteral("QELT-PC answered AcdStatus with \"\" instead of \"s\"");
    // One value in reply to an operation that has no result: too much is refused as well as too
    // little.
    Script extra;
    extra.replyArgs = {1};
    QTest::newRow("reply with a value to none")
        << QStringLiteral("MakeCall") << makeCall << extra << 1105
        << QStringLiteral("QELT-PC answered MakeCall with \"i\" instead of \"\"");
}

void TestDbusComponent::failedCallsMapToNumbers()
{
    QFETCH(QString, method);
    QFETCH(Invoke, invoke);
    QFETCH(Script, script);
    QFETCH(qint32, number);
    QFETCH(QString, description);
    auto api = connectedComponent();
    QVERIFY(api);
    // Set after the component has connected and before the call, so the script is in place when
    // the call arrives.
    m_peer->object().setScript(method, script);

    const ApiError error = failureOf([&] { invoke(*api); });

    QCOMPARE(error.number, number);
    QCOMPARE(error.description, description);
}

void TestDbusComponent::noEventIsHandledDuringACall()
{
    auto api = connectedComponent();
    QVERIFY(api);
    Script emitFirst;
    emitFirst.kind = Script::EmitThenReply;
    emitFirst.signalName = QStringLiteral("IncomingCall");
    emitFirst.signalArgs = {9, QStringLiteral("1"), QStringLiteral("2002")};
    m_peer->object().setScript(QStringLiteral("MakeCall"), emitFirst);
    QSignalSpy incoming(api.get(), &QELTApi::IncomingCall);

    api->MakeCall(QStringLiteral("2002"));

    // The softphone raised it before answering; it is delivered after the call.
    QCOMPARE(incoming.count(), 0);
    // QTRY_COMPARE runs the event loop, and that is where the held signal is delivered.
    QTRY_COMPARE(incoming.count(), 1);
}

void TestDbusComponent::eventsHeldDuringACallSayWhenTheyCame()
{
    auto api = connectedComponent();
    QVERIFY(api);
    Script emitFirst;
    emitFirst.kind = Script::EmitThenReply;
    emitFirst.signalName = QStringLiteral("IncomingCall");
    emitFirst.signalArgs = {9, QStringLiteral("1"), QStringLiteral("2002")};
    m_peer->object().setScript(QStringLiteral("MakeCall"), emitFirst);
    // The handler asks for the arrival time while the event is being raised, which is when
    // arrivalOfRaisedEvent() refers to it.
    QList<qint64> arrivals;
    connect(api.get(), &QELTApi::IncomingCall, this, [&] { arrivals.append(api->arrivalOfRaisedEvent()); });

    // The two readings bracket the call. Say before is 100, the signal comes at 103 and after is
    // 105: raiseArrivedBefore(100) raises nothing, raiseArrivedBefore(105) raises the event, and
    // the time it reports is 103.
    const qint64 before = QELTApi::arrivalNow();
    api->MakeCall(QStringLiteral("2002"));
    const qint64 after = QELTApi::arrivalNow();

    // Asked for what came before the call: nothing; for what came before
    // its end: the event, at once, saying it came during the call.
    api->raiseArrivedBefore(before);
    QCOMPARE(arrivals.size(), 0);
    api->raiseArrivedBefore(after);
    // No event loop runs between the request and this check, so the event must have been raised
    // within raiseArrivedBefore() itself.
    QCOMPARE(arrivals.size(), 1);
    // Shows that the time is that of the arrival and not of the raising, which would lie after the
    // end of the call.
    QVERIFY(arrivals[0] > before && arrivals[0] < after);
    // Raised once only.
    QTest::qWait(50);
    // The wait above ran the event loop, where the event would have been delivered in the normal
    // way; having been raised early, it must not come again.
    QCOMPARE(arrivals.size(), 1);
}

void TestDbusComponent::hungSoftphoneCostsOneTimeout()
{
    auto api = connectedComponent();
    QVERIFY(api);
    // Just HoldCall hangs. Other members keep the default reply, so the EndCall further down is
    // answered.
    m_peer->object().setScript(QStringLiteral("HoldCall"), kindScript(Script::Hang));

    QElapsedTimer clock;
    clock.start();
    const ApiError error = failureOf([&] { api->HoldCall(); });

    QCOMPARE(error.number, DbusErrors::TimeoutNumber);
    QCOMPARE(error.description, QStringLiteral("QELT-PC did not answer HoldCall within 500 ms"));
    // The component's bound applied, not the bus library's default of 25 s.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    // One error, and the component goes on working.
    api->EndCall();
    QCOMPARE(m_peer->object().received().constLast().member, QStringLiteral("EndCall"));
}

void TestDbusComponent::softphoneLeavingMidCall()
{
    // A softphone process that takes the name and never answers, killed
    // while the component waits for its answer.
    QProcess softphone;
    // This test program starts itself again; with --hold-name, main() runs holdName() instead of
    // the tests. A separate process is needed because a SIGKILL would otherwise take the test with
    // it.
    softphone.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-name")});
    // The child prints its line once it owns the name, so the component made below finds a
    // softphone.
    QVERIFY(softphone.waitForReadyRead(10000));
    ComponentSettings patient;
    // Far longer than the 300 ms until the kill, so the call ends because the softphone has gone
    // and not because its time has run out.
    patient.timeoutMs = 20000;
    DbusQeltApi api(QDBusConnection::sessionBus(), patient);
    QSignalSpy connected(&api, &QELTApi::PeerConnected);
    QSignalSpy lost(&api, &QELTApi::PeerLost);
    QVERIFY(connected.wait(5000));
    const qint64 pid = softphone.processId();
    // The kill has to come from another thread, as the main thread is blocked in PickUp() by then.
    // The 300 ms give the call time to reach the softphone first.
    std::thread killer([pid] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    });

    const ApiError error = failureOf([&] { api.PickUp(); });
    // Joined before the first check: a failing QCOMPARE returns from the test, and destroying a
    // thread that has not been joined ends the whole program.
    killer.join();

    QCOMPARE(error.number, DbusErrors::NotRunningNumber);
    QCOMPARE(error.description, QStringLiteral("QELT-PC exited before answering PickUp"));
    // The loss is announced as an event, so it needs the event loop, which did not run during the
    // call.
    QTRY_COMPARE(lost.count(), 1);
    // The number is the same as for the interrupted call, but the text differs: a call made after
    // the loss says that nothing is running, not that an answer was cut off.
    QCOMPARE(failureOf([&] { api.PickUp(); }).description, QStringLiteral("QELT-PC is not running"));
    QTRY_COMPARE(softphone.state(), QProcess::NotRunning);
    // Confirms that the child ended by the signal and not by returning from its event loop.
    QCOMPARE(softphone.exitStatus(), QProcess::CrashExit);
}

// A row for each of the contract's 17 signals, with two for StationRegister, one per value. Unlike
// the methods, this list is not compared with the contract in this test, so a new signal needs a
// row added by hand.
void TestDbusComponent::signalsBecomeEvents_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantList>("args");

    QTest::newRow("Buttons") << QStringLiteral("Buttons") << QVariantList{6};
    QTest::newRow("CallParkReturned")
        << QStringLiteral("CallParkReturned") << QVariantList{QStringLiteral("7001")};
    QTest::newRow("ConnectionKeepAlive") << QStringLiteral("ConnectionKeepAlive") << QVariantList{};
    QTest::newRow("ConnectionStateChanged") << QStringLiteral("ConnectionStateChanged") << QVariantList{-3};
    QTest::newRow("DestinationBusy") << QStringLiteral("DestinationBusy") << QVariantList{11};
    QTest::newRow("DestinationHangUp") << QStringLiteral("DestinationHangUp") << QVariantList{12};
    QTest::newRow("DestinationPickUp") << QStringLiteral("DestinationPickUp") << QVariantList{13};
    // The blank at the end of the text must still be there in the event.
    QTest::newRow("DisplayUpdate") << QStringLiteral("DisplayUpdate")
                                   << QVariantList{QStringLiteral("Ready "), 4};
    QTest::newRow("IncomingCall") << QStringLiteral("IncomingCall")
                                  << QVariantList{21, QStringLiteral("Line 2"),
                                                  QStringLiteral("Alice <2002>")};
    // The longest signal. Its six numbers all differ and so do its three texts, so two arguments
    // swapped on the way would show.
    QTest::newRow("LineUpdate")
        << QStringLiteral("LineUpdate")
        << QVariantList{1, 21, QStringLiteral("Line 1"), QStringLiteral("2001"), 5, QStringLiteral("3003"), 2,
                        0, 7};
    QTest::newRow("MicVolume") << QStringLiteral("MicVolume") << QVariantList{8, -1};
    QTest::newRow("MWI") << QStringLiteral("MWI") << QVariantList{1, 2};
    QTest::newRow("SnapShotEnd") << QStringLiteral("SnapShotEnd") << QVariantList{};
    QTest::newRow("SnapShotStart") << QStringLiteral("SnapShotStart") << QVariantList{};
    QTest::newRow("SpeedDialUpdate") << QStringLiteral("SpeedDialUpdate")
                                     << QVariantList{3, QStringLiteral("Help desk"), 0, 9};
    QTest::newRow("SpkVolume") << QStringLiteral("SpkVolume") << QVariantList{2147483647};
    QTest::newRow("StationRegister true") << QStringLiteral("StationRegister") << QVariantList{true};
    QTest::newRow("StationRegister false") << QStringLiteral("StationRegister") << QVariantList{false};
}

void TestDbusComponent::signalsBecomeEvents()
{
    QFETCH(QString, name);
    QFETCH(QVariantList, args);
    auto api = connectedComponent();
    QVERIFY(api);
    // Created after PeerConnected has been raised, so the total below counts what the signal
    // causes and nothing else.
    EventSpies events(*api);

    m_peer->emitSignal(name, args);

    QTRY_COMPARE(events[name].count(), 1);
    // Signal and event share name and argument order, so the arguments sent are compared with
    // those the spy took, as they stand.
    QCOMPARE(events[name].first(), args);
    QCOMPARE(events.total(), 1);
}

void TestDbusComponent::foreignAndMalformedSignalsIgnored_data()
{
    // The sender column picks the route in the test below. The two rogue rows carry a well-formed
    // signal, so that the sender is the one thing wrong; the owner's rows each get one other thing
    // wrong. Interface and path are used for the owner's rows alone.
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("path");

    // A correct nine-argument LineUpdate to start from: mid(0, 8) takes the last argument away,
    // and appending one makes ten.
    const QVariantList lineUpdate{
        1, 21, QStringLiteral("Line 1"), QStringLiteral("2001"), 5, QStringLiteral("3003"), 2, 0, 7};
    QTest::newRow("other connection, broadcast")
        << QStringLiteral("rogue") << QStringLiteral("StationRegister") << QVariantList{true} << Interface
        << Path;
    QTest::newRow("other connection, sent to the console")
        << QStringLiteral("rogue targeted") << QStringLiteral("IncomingCall")
        << QVariantList{1, QStringLiteral("1"), QStringLiteral("evil")} << Interface << Path;
    QTest::newRow("argument missing") << QStringLiteral("owner") << QStringLiteral("LineUpdate")
                                      << lineUpdate.mid(0, 8) << Interface << Path;
    QTest::newRow("argument too many") << QStringLiteral("owner") << QStringLiteral("LineUpdate")
                                       << lineUpdate + QVariantList{1} << Interface << Path;
    QTest::newRow("argument of wrong type") << QStringLiteral("owner") << QStringLiteral("StationRegister")
                                            << QVariantList{1} << Interface << Path;
    QTest::newRow("arguments to a signal without")
        << QStringLiteral("owner") << QStringLiteral("SnapShotStart") << QVariantList{0} << Interface << Path;
    QTest::newRow("unknown signal") << QStringLiteral("owner") << QStringLiteral("Ringing") << QVariantList{1}
                                    << Interface << Path;
    QTest::newRow("other interface") << QStringLiteral("owner") << QStringLiteral("Buttons")
                                     << QVariantList{1}
                                     << QString::fromLatin1(QeltPcContract::SimulatorInterface) << Path;
    QTest::newRow("other path") << QStringLiteral("owner") << QStringLiteral("Buttons") << QVariantList{1}
                                << Interface << QStringLiteral("/org/qelt/Other");
}

void TestDbusComponent::foreignAndMalformedSignalsIgnored()
{
    QFETCH(QString, sender);
    QFETCH(QString, name);
    QFETCH(QVariantList, args);
    QFETCH(QString, interface);
    QFETCH(QString, path);
    auto api = connectedComponent();
    QVERIFY(api);
    m_other = newPeer();
    EventSpies events(*api);

    if (sender == QLatin1StringView("rogue")) {
        m_other->emitSignal(name, args);
        // The bus promises no order between two connections. Waiting here makes sure the rogue's
        // signal has been routed before the owner's closing signal is sent.
        m_other->roundTrip();
    } else if (sender == QLatin1StringView("rogue targeted")) {
        // The component under test uses this process's session bus connection, so that
        // connection's unique name is the address.
        m_other->emitTargetedSignal(QDBusConnection::sessionBus().baseService(), name, args);
        m_other->roundTrip();
    } else {
        // No round trip is needed: the closing signal goes out on the same connection and cannot
        // overtake this one.
        m_peer->emitSignal(name, args, interface, path);
    }
    // A valid signal of the owner sent afterwards arrives after the rejected one.
    m_peer->emitSignal(QStringLiteral("SnapShotEnd"), {});

    QTRY_COMPARE(events[QStringLiteral("SnapShotEnd")].count(), 1);
    QCoreApplication::processEvents();
    // SnapShotEnd alone was raised. Since it arrived last, the rejected signal has already been
    // through the component.
    QCOMPARE(events.total(), 1);
}

void TestDbusComponent::softphoneGoneAndBackGetsHeldSettings_data()
{
    QTest::addColumn<bool>("crash");
    QTest::newRow("softphone releases the name") << false;
    QTest::newRow("softphone crashes") << true;
}

void TestDbusComponent::softphoneGoneAndBackGetsHeldSettings()
{
    QFETCH(bool, crash);
    auto api = connectedComponent();
    QVERIFY(api);
    // The two presence events go into one list because their order matters, which two separate
    // spies would not show.
    QStringList presence;
    connect(api.get(), &QELTApi::PeerConnected, this, [&] { presence.append(QStringLiteral("connected")); });
    connect(api.get(), &QELTApi::PeerLost, this, [&] { presence.append(QStringLiteral("lost")); });
    m_peer->object().setScript(
        QStringLiteral("SetRecordingFileName"),
        errorScript(ErrorPrefix + QStringLiteral("InvalidArgument"), QStringLiteral("bad name")));
    // Sent to the running softphone; the refused name is not held.
    api->SetRecordAllCalls(true);
    api->SetRecordingFileFormat(1);
    // The softphone's refusal reaches the caller. That "bad" is not kept shows at the end:
    // SetRecordingFileName is absent from what the next softphone receives.
    QCOMPARE(failureOf([&] { api->SetRecordingFileName(QStringLiteral("bad")); }).number, 1004);

    if (crash)
        m_peer->crash();
    else
        QVERIFY(m_peer->release());
    QTRY_COMPARE(presence, QStringList{QStringLiteral("lost")});

    // While it is away: held only, no failure.
    api->SetCompressionFormat(102);
    api->SetRecordingFileDir(QStringLiteral("/rec"));
    // Replaces the 1 sent earlier. The next softphone gets the format once, with 0, and not both
    // values in turn.
    api->SetRecordingFileFormat(0);
    QCOMPARE(failureOf([&] { api->MakeCall(QStringLiteral("1")); }).number, DbusErrors::NotRunningNumber);

    // The first call a PeerConnected handler makes reaches the softphone after
    // the held settings.
    connect(api.get(), &QELTApi::PeerConnected, this, [&] { api->PhoneStateSnapshot(); });
    // The successor has no scripts, so it accepts each setting with a plain reply.
    m_other = newPeer();
    QVERIFY(m_other->claim());
    QTRY_COMPARE(presence, (QStringList{QStringLiteral("lost"), QStringLiteral("connected")}));

    // Both sorts of setting are here: SetRecordAllCalls was accepted by the first softphone and
    // must be sent again, while the compression format and the directory were set while none was
    // running. The snapshot comes last because the settings go out before PeerConnected is raised.
    const QList<Received> expected = {
        {QStringLiteral("SetRecordAllCalls"), QStringLiteral("b"), {true}},
        {QStringLiteral("SetRecordingFileFormat"), QStringLiteral("i"), {0}},
        {QStringLiteral("SetCompressionFormat"), QStringLiteral("i"), {102}},
        {QStringLiteral("SetRecordingFileDir"), QStringLiteral("s"), {QStringLiteral("/rec")}},
        {QStringLiteral("PhoneStateSnapshot"), QString(), {}},
    };
    // Waits for the number of calls first, as they arrive in the peer's thread; the comparison
    // below can then print the whole list if the order or a value is wrong.
    QTRY_COMPARE(m_other->object().received().size(), expected.size());
    QVERIFY2(m_other->object().received() == expected, qPrintable(describe(m_other->object().received())));
}

// Here the name passes straight from one softphone to the next without a moment in which nobody
// owns it. The component must still report the loss and then the new connection, and send the held
// settings to the newcomer.
void TestDbusComponent::directOwnerChange()
{
    m_peer = newPeer();
    // Without AllowReplacement the second peer's claim would fail.
    QVERIFY(m_peer->claim(QDBusConnectionInterface::DontQueueService,
                          QDBusConnectionInterface::AllowReplacement));
    DbusQeltApi api(QDBusConnection::sessionBus(), fastSettings());
    QSignalSpy first(&api, &QELTApi::PeerConnected);
    QVERIFY(first.wait(5000));
    api.SetCompressionFormat(103);
    EventSpies events(api);
    QStringList presence;
    connect(&api, &QELTApi::PeerConnected, this, [&] { presence.append(QStringLiteral("connected")); });
    connect(&api, &QELTApi::PeerLost, this, [&] { presence.append(QStringLiteral("lost")); });

    m_other = newPeer();
    QVERIFY(m_other->claim(QDBusConnectionInterface::ReplaceExistingService));

    QTRY_COMPARE(presence, (QStringList{QStringLiteral("lost"), QStringLiteral("connected")}));
    QTRY_COMPARE(m_other->object().received(),
                 (QList<Received>{{QStringLiteral("SetCompressionFormat"), QStringLiteral("i"), {103}}}));
    // The former owner is now just another connection.
    m_peer->emitSignal(QStringLiteral("SnapShotStart"), {});
    // Makes sure the former owner's signal is routed before the new owner's SnapShotEnd, which
    // comes from another connection.
    m_peer->roundTrip();
    m_other->emitSignal(QStringLiteral("SnapShotEnd"), {});
    QTRY_COMPARE(events[QStringLiteral("SnapShotEnd")].count(), 1);
    QCoreApplication::processEvents();
    // Asks for this one event and not for the total, because the spies were already there when the
    // change of owner raised PeerLost and PeerConnected.
    QCOMPARE(events[QStringLiteral("SnapShotStart")].count(), 0);
    // Calls go to the new owner.
    api.Redial();
    QCOMPARE(m_other->object().received().constLast().member, QStringLiteral("Redial"));
}

void TestDbusComponent::runProgramStartsTheConfiguredProgram_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QStringList>("configured");
    QTest::addColumn<QStringList>("expected");

    // A blank, a dollar sign and a semicolon, which a shell would split, expand or cut. The
    // program must get them as they are, so the arguments have to be passed as a list and not as a
    // command line.
    const QStringList configured{QStringLiteral("--config"), QStringLiteral("my sim.ini"),
                                 QStringLiteral("$HOME;x")};
    QTest::newRow("Run Program") << false << configured << configured;
    // Run Silent puts --silent after the configured arguments, not in front of them.
    QTest::newRow("Run Silent") << true << configured << configured + QStringList{QStringLiteral("--silent")};
    QTest::newRow("Run Silent, no arguments")
        << true << QStringList() << QStringList{QStringLiteral("--silent")};
}

void TestDbusComponent::runProgramStartsTheConfiguredProgram()
{
    QFETCH(bool, silent);
    QFETCH(QStringList, configured);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A stand-in program that writes each argument it got on a line of its own.
    const QString program = dir.filePath(QStringLiteral("softphone"));
    const QString output = dir.filePath(QStringLiteral("args.txt"));
    {
        // The braces matter: the file is closed at their end, and Linux refuses to run a file that
        // is still open for writing.
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\nmv \"$0.tmp\" \"" +
            output.toUtf8() + "\"\n");
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ComponentSettings settings = fastSettings();
    settings.programPath = program;
    settings.programArguments = configured;
    // No softphone owns the name in this test, so the component goes on to start the program;
    // runWhileRunning covers the other case.
    DbusQeltApi api(QDBusConnection::sessionBus(), settings);

    if (silent)
        api.RunSilent();
    else
        api.RunProgram();

    QTRY_VERIFY(QFileInfo::exists(output));
    QFile written(output);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    // Each argument ends with a line break, which leaves an empty part after the last one;
    // SkipEmptyParts drops it. An empty argument would be dropped as well, so the rows use none.
    QCOMPARE(text.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
}

void TestDbusComponent::programThatCannotStart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    // The one kind for which the test creates nothing at the path. A plain file and a directory
    // both exist and share the other explanation.
    QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("the file does not exist");
    QTest::newRow("not executable") << QStringLiteral("plain file")
                                    << QStringLiteral("it is not an executable file");
    QTest::newRow("directory") << QStringLiteral("directory")
                               << QStringLiteral("it is not an executable file");
}

void TestDbusComponent::programThatCannotStart()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QString program = dir.filePath(QStringLiteral("softphone"));
    if (kind == QLatin1StringView("plain file")) {
        // Created without permission to execute; the contents would make a valid script, so the
        // permission is what stops it.
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
    } else if (kind == QLatin1StringView("directory")) {
        QVERIFY(QDir().mkpath(program));
    }
    ComponentSettings settings = fastSettings();
    settings.programPath = program;
    DbusQeltApi api(QDBusConnection::sessionBus(), settings);

    // Both ways of starting must fail with the same number and text.
    for (bool silent : {false, true}) {
        const ApiError error = failureOf([&] { silent ? api.RunSilent() : api.RunProgram(); });
        QCOMPARE(error.number, DbusErrors::CannotStartProgramNumber);
        QCOMPARE(error.description, QStringLiteral("Cannot start the softphone program ") + program +
                                        QStringLiteral(": ") + why);
    }
}

void TestDbusComponent::runWhileRunning()
{
    // The configured program does not exist: trying to start it would fail.
    ComponentSettings settings = fastSettings();
    settings.programPath = QStringLiteral("/nonexistent/softphone");
    auto api = connectedComponent(settings);
    QVERIFY(api);

    api->RunSilent();
    api->RunProgram();
    api->RunSilent();

    // Three calls lead to a single SetVisible(true). It belongs to RunProgram, which brings the
    // running softphone's window up; RunSilent, called twice, asks the softphone for nothing.
    QCOMPARE(m_peer->object().received(),
             (QList<Received>{{QStringLiteral("SetVisible"), QStringLiteral("b"), {true}}}));
}

namespace {

// The child process of softphoneLeavingMidCall: owns the name and answers nothing.
class SilentObject : public QDBusVirtualObject
{
public:
    // Says that the message was handled but sends no reply. Returning false would make Qt D-Bus
    // answer with an error, and the caller would not be left waiting.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        return message.interface() == Interface;
    }
    QString introspect(const QString&) const override { return {}; }
};

// Runs in the child process until it is killed. The object is registered before the name is taken,
// so a call cannot arrive at a softphone without an object.
int holdName(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SilentObject object;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(Path, &object) || !bus.registerService(Service))
        return 1;
    // Printed once the name is owned; the parent waits for it. Output to a pipe is buffered, so
    // without the flush the line would stay in this process.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return app.exec();
}

} // namespace

// Written out instead of using QTEST_MAIN because the program has two roles. The check comes
// before anything else, so that the child makes its own application object and starts no tests.
int main(int argc, char** argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--hold-name") == 0)
        return holdName(argc, argv);
    QCoreApplication app(argc, argv);
    TestDbusComponent test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dbus_component.moc"
