// The D-Bus component: presence of the softphone's name, the queue that
// raises what the bus says in order and in slices, the bounded calls, and the
// 53 operations. It is over 500 lines because each operation is a member of
// the one interface class it implements, nearly all of them one line that
// names its method (a constant generated from the contract's XML, checked
// against the arguments when it compiles); the error table lives in
// dbuserrors.*.

#include "platform/dbusqeltapi.h"

#include "contract/qeltpc1methods.h"
#include "contract/qeltpccontract.h"
#include "platform/dbuserrors.h"
#include "qeltpc1_interface.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace {

QString interfaceName()
{
    // Taken from the proxy generated from the contract's XML, so the name
    // cannot drift from it.
    return QString::fromLatin1(OrgQeltQeltPc1Interface::staticInterfaceName());
}

QString serviceName()
{
    return QString::fromLatin1(QeltPcContract::ServiceName);
}

QString objectPath()
{
    return QString::fromLatin1(QeltPcContract::ObjectPath);
}

struct SignalDispatch
{
    const char* name;
    const char* signature;
    void (*emitEvent)(DbusQeltApi* api, const QVariantList& a);
};

// The softphone's signals and how each becomes the component's event. The
// signature is checked before the entry runs, so the conversions cannot fail.
const QList<SignalDispatch>& dispatchTable()
{
    static const QList<SignalDispatch> table = {
        {"Buttons", "i", [](DbusQeltApi* api, const QVariantList& a) { emit api->Buttons(a[0].toInt()); }},
        {"CallParkReturned", "s",
         [](DbusQeltApi* api, const QVariantList& a) { emit api->CallParkReturned(a[0].toString()); }},
        {"ConnectionKeepAlive", "",
         [](DbusQeltApi* api, const QVariantList&) { emit api->ConnectionKeepAlive(); }},
        {"ConnectionStateChanged", "i",
         [](DbusQeltApi* api, const QVariantList& a) { emit api->ConnectionStateChanged(a[0].toInt()); }},
        {"DestinationBusy", "i",
         [](DbusQeltApi* api, const QVariantList& a) { emit api->DestinationBusy(a[0].toInt()); }},
        {"DestinationHangUp", "i",
         [](DbusQeltApi* api, const QVariantList& a) { emit api->DestinationHangUp(a[0].toInt()); }},
        {"DestinationPickUp", "i",
         [](DbusQeltApi* api, const QVariantList& a) { emit api->DestinationPickUp(a[0].toInt()); }},
        {"DisplayUpdate", "si",
         [](DbusQeltApi* api, const QVariantList& a) {
             emit api->DisplayUpdate(a[0].toString(), a[1].toInt());
         }},
        {"IncomingCall", "iss",
         [](DbusQeltApi* api, const QVariantList& a) {
             emit api->IncomingCall(a[0].toInt(), a[1].toString(), a[2].toString());
         }},
        {"LineUpdate", "iissisiii",
         [](DbusQeltApi* api, const QVariantList& a) {
             emit api->LineUpdate(a[0].toInt(), a[1].toInt(), a[2].toString(), a[3].toString(), a[4].toInt(),
                                  a[5].toString(), a[6].toInt(), a[7].toInt(), a[8].toInt());
         }},
        {"MicVolume", "ii",
         [](DbusQeltApi* api, const QVariantList& a) { emit api->MicVolume(a[0].toInt(), a[1].toInt()); }},
        {"MWI", "ii",
         [](DbusQeltApi* api, const QVariantList& a) { emit api->MWI(a[0].toInt(), a[1].toInt()); }},
        {"SnapShotEnd", "", [](DbusQeltApi* api, const QVariantList&) { emit api->SnapShotEnd(); }},
        {"SnapShotStart", "", [](DbusQeltApi* api, const QVariantList&) { emit api->SnapShotStart(); }},
        {"SpeedDialUpdate", "isii",
         [](DbusQeltApi* api, const QVariantList& a) {
             emit api->SpeedDialUpdate(a[0].toInt(), a[1].toString(), a[2].toInt(), a[3].toInt());
         }},
        {"SpkVolume", "i",
         [](DbusQeltApi* api, const QVariantList& a) { emit api->SpkVolume(a[0].toInt()); }},
        {"StationRegister", "b",
         [](DbusQeltApi* api, const QVariantList& a) { emit api->StationRegister(a[0].toBool()); }},
    };
    return table;
}

// How long one slice of queued events may run before the event loop turns:
// at least this long, and while a backlog lasts as long as the turn of the
// event loop before it took (its layout and painting), up to a frame.
constexpr qint64 kDeliverySliceNs = 4'000'000;
constexpr qint64 kLongestSliceNs = 16'000'000;
// How often the component tries to reach the session bus again once the
// bus has closed its connection.
constexpr int ReconnectIntervalMs = 500;
// How much longer than the component's time-out the bus library waits for
// an answer before it gives the call up.
constexpr int LateReplyGraceMs = 100;

// The methods that set the held recording configuration, by HeldSetting,
// each with the one argument its setter holds.
constexpr const ContractMethod* HeldMethods[] = {
    &QeltPc1::SetRecordAllCalls, &QeltPc1::SetRecordingFileFormat, &QeltPc1::SetCompressionFormat,
    &QeltPc1::SetRecordingFileDir, &QeltPc1::SetRecordingFileName};
static_assert(takesArguments<QeltPc1::SetRecordAllCalls, bool>() &&
              repliesWith<QeltPc1::SetRecordAllCalls>(""));
static_assert(takesArguments<QeltPc1::SetRecordingFileFormat, qint32>() &&
              repliesWith<QeltPc1::SetRecordingFileFormat>(""));
static_assert(takesArguments<QeltPc1::SetCompressionFormat, qint32>() &&
              repliesWith<QeltPc1::SetCompressionFormat>(""));
static_assert(takesArguments<QeltPc1::SetRecordingFileDir, QString>() &&
              repliesWith<QeltPc1::SetRecordingFileDir>(""));
static_assert(takesArguments<QeltPc1::SetRecordingFileName, QString>() &&
              repliesWith<QeltPc1::SetRecordingFileName>(""));

} // namespace

DbusQeltApi::DbusQeltApi(const QDBusConnection& bus, const ComponentSettings& settings, QObject* parent)
    : QELTApi(parent), m_bus(bus), m_settings(settings)
{
    // Only the session bus can be found again once it is lost; the name is
    // QtDBus's own for its default session connection.
    m_reconnects = m_bus.name() == QLatin1StringView("qt_default_session_bus") ? 1 : 0;
    m_owner = listen();
    // The creator binds its handlers only after the constructor returns.
    QMetaObject::invokeMethod(
        this, [this] { deliver([this] { announceInitialOwner(); }); }, Qt::QueuedConnection);
}

QString DbusQeltApi::listen()
{
    // Watch before asking for the current owner, so that no change between
    // the question and the answer is missed.
    m_watcher = new QDBusServiceWatcher(serviceName(), m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &DbusQeltApi::onOwnerChanged);

    // One subscription for every signal of the interface (no member named):
    // one match rule and one round trip to the bus's thread, instead of one
    // per signal. onSignal picks the event by member and checks the
    // signature, so an unknown or misshapen signal is still ignored.
    m_bus.connect(serviceName(), objectPath(), interfaceName(), QString(), this,
                  SLOT(onSignal(QDBusMessage)));
    // The bus library's own word that the bus closed the connection.
    m_bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                  QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                  SLOT(onDisconnected()));

    QString owner;
    if (QDBusConnectionInterface* daemon = m_bus.interface()) {
        const QDBusReply<QString> reply = daemon->serviceOwner(serviceName());
        if (reply.isValid())
            owner = reply.value();
        // The bus's own interface object belongs to the connection, on the
        // bus's thread.
        if (daemon->thread() != thread())
            m_releaser = daemon;
    }
    return owner;
}

void DbusQeltApi::onDisconnected()
{
    // Queued like an owner change: from this turn on the softphone is out of
    // reach, lost as a softphone that exits is; a call then fails with
    // "No D-Bus session bus".
    deliver([this] { setOwner(QString()); });
    if (m_reconnects == 0)
        return;
    if (!m_reconnectTimer) {
        m_reconnectTimer = new QTimer(this);
        m_reconnectTimer->setInterval(ReconnectIntervalMs);
        connect(m_reconnectTimer, &QTimer::timeout, this, &DbusQeltApi::reconnect);
    }
    m_reconnectTimer->start();
}

void DbusQeltApi::reconnect()
{
    const QString name = QStringLiteral("qelt-api-tester-%1").arg(m_reconnects++);
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        return;
    }
    m_reconnectTimer->stop();
    delete m_watcher;
    m_bus = bus;
    const QString owner = listen();
    deliver([this, owner] { setOwner(owner); });
}

DbusQeltApi::~DbusQeltApi() = default;

QList<DbusQeltApi::SignalEntry> DbusQeltApi::signalTable()
{
    QList<SignalEntry> entries;
    for (const SignalDispatch& entry : dispatchTable())
        entries.append(SignalEntry{entry.name, entry.signature});
    return entries;
}

void DbusQeltApi::announceInitialOwner()
{
    // The held configuration went to this owner directly, so nothing is re-sent.
    if (!m_owner.isEmpty() && m_announced.isEmpty()) {
        m_announced = m_owner;
        emit PeerConnected();
    }
}

void DbusQeltApi::onOwnerChanged(const QString& name, const QString&, const QString& newOwner)
{
    if (name == serviceName())
        deliver([this, newOwner] { setOwner(newOwner); });
}

void DbusQeltApi::setOwner(const QString& owner)
{
    if (owner == m_owner)
        return;
    const bool lost = !m_announced.isEmpty();
    m_announced.clear();
    m_owner = owner;
    if (lost)
        emit PeerLost();
    // A handler of PeerLost may have run an event loop in which the owner changed again.
    if (m_owner != owner || owner.isEmpty())
        return;
    sendHeldTo(owner);
    m_announced = owner;
    emit PeerConnected();
}

void DbusQeltApi::sendHeldTo(const QString& owner)
{
    // Sent to the new owner's unique name without waiting for the answers:
    // the bus keeps our messages in order, so the softphone applies them
    // before any later call, and a hung newcomer cannot block the console.
    for (int setting = 0; setting < HeldSettingCount; ++setting) {
        if (!m_held[setting])
            continue;
        QDBusMessage message = QDBusMessage::createMethodCall(
            owner, objectPath(), interfaceName(), QString::fromLatin1(HeldMethods[setting]->name));
        message.setArguments({*m_held[setting]});
        message.setAutoStartService(false);
        m_bus.send(message);
    }
}

void DbusQeltApi::onSignal(const QDBusMessage& message)
{
    // The message holds its bytes as read from the bus until its last copy
    // goes: it is kept only until it can be freed on the bus's thread, and
    // what the event needs is taken out of it now.
    if (m_releaser) {
        if (m_toRelease.isEmpty())
            QMetaObject::invokeMethod(this, &DbusQeltApi::releaseMessages, Qt::QueuedConnection);
        m_toRelease.append(message);
    }
    if (message.path() != objectPath() || message.interface() != interfaceName())
        return;
    const QString member = message.member();
    const QList<SignalDispatch>& table = dispatchTable();
    for (int entry = 0; entry < table.size(); ++entry) {
        if (member == QLatin1StringView(table[entry].name)) {
            if (message.signature() == QLatin1StringView(table[entry].signature))
                deliver(QueuedSignal{0, entry, message.service(), message.arguments(), {}});
            return;
        }
    }
}

void DbusQeltApi::releaseMessages()
{
    // Posted behind the events that brought these messages, so the copies
    // those events held are gone: the ones sent on are the last. Once the
    // bus's object has gone with its connection nothing is read any more,
    // and they may go here.
    QList<QDBusMessage> messages = std::exchange(m_toRelease, {});
    if (m_releaser)
        QMetaObject::invokeMethod(
            m_releaser, [released = std::move(messages)]() mutable { released.clear(); },
            Qt::QueuedConnection);
}

void DbusQeltApi::dispatchSignal(const QueuedSignal& signal)
{
    // The bus only routes the name owner's broadcasts here, but anyone can
    // send a signal addressed to us directly: accept only the current owner
    // (as of this signal's turn: owner changes are queued in order too).
    if (m_owner.isEmpty() || signal.sender != m_owner)
        return;
    dispatchTable()[signal.entry].emitEvent(this, signal.arguments);
}

void DbusQeltApi::deliver(std::function<void()> news)
{
    QueuedSignal closure;
    closure.arrival = arrivalNow();
    closure.news = std::move(news);
    m_news.push_back(std::move(closure));
    scheduleDelivery();
}

void DbusQeltApi::deliver(QueuedSignal signal)
{
    signal.arrival = arrivalNow();
    m_news.emplace_back(std::move(signal));
    scheduleDelivery();
}

void DbusQeltApi::scheduleDelivery()
{
    if (m_deliveryScheduled || m_news.empty() || m_waiting > 0)
        return;
    m_deliveryScheduled = true;
    // Posted behind what is already waiting (input, painting, the bus's
    // next signals), so the event loop turns before the next slice.
    QTimer::singleShot(0, this, &DbusQeltApi::deliverHeld);
}

void DbusQeltApi::deliverHeld()
{
    m_deliveryScheduled = false;
    // One at a time, as the handlers expect: a handler that runs an event
    // loop (a modal box, a call of its own) gets nothing inside it; the rest
    // follows afterwards.
    if (m_delivering || m_waiting > 0)
        return;
    m_delivering = true;
    // A window that lays out and paints a long trace after every slice
    // would otherwise spend more of its time on that than on the events,
    // and fall ever further behind a softphone that floods the bus.
    qint64 budget = kDeliverySliceNs;
    if (m_backlogSince.isValid())
        budget = std::clamp(m_backlogSince.nsecsElapsed(), kDeliverySliceNs, kLongestSliceNs);
    QElapsedTimer slice;
    slice.start();
    while (!m_news.empty() && m_waiting == 0 && slice.nsecsElapsed() < budget)
        raiseNext();
    m_delivering = false;
    if (m_news.empty())
        m_backlogSince.invalidate();
    else
        m_backlogSince.start();
    scheduleDelivery();
}

void DbusQeltApi::raiseNext()
{
    const QueuedSignal next = std::move(m_news.front());
    m_news.pop_front();
    // Nested when a handler asks for earlier news (raiseArrivedBefore).
    const qint64 outer = m_raisingArrival;
    m_raisingArrival = next.arrival;
    if (next.news)
        next.news();
    else
        dispatchSignal(next);
    m_raisingArrival = outer;
}

qint64 DbusQeltApi::arrivalOfRaisedEvent() const
{
    return m_raisingArrival >= 0 ? m_raisingArrival : arrivalNow();
}

void DbusQeltApi::raiseArrivedBefore(qint64 moment)
{
    // Asked by a caller that holds the handlers, so this may run inside an
    // event that is being raised; never inside a call, whose answer the
    // queued news must follow.
    if (m_waiting > 0)
        return;
    while (!m_news.empty() && m_waiting == 0 && m_news.front().arrival < moment)
        raiseNext();
}

bool DbusQeltApi::ownerIsGone()
{
    QDBusConnectionInterface* daemon = m_bus.interface();
    if (!daemon)
        return true;
    const QDBusReply<bool> registered = daemon->isServiceRegistered(serviceName());
    return registered.isValid() && !registered.value();
}

QDBusMessage DbusQeltApi::call(const QString& method, const QVariantList& args, const char* replySignature)
{
    if (!m_bus.isConnected())
        throw DbusErrors::noSessionBus(m_bus.lastError().message());
    if (m_owner.isEmpty())
        throw DbusErrors::notRunning();

    QDBusMessage message =
        QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(), method);
    message.setArguments(args);
    message.setAutoStartService(false);
    // Waits in an event loop of its own: the window still paints and
    // answers the window manager, and what the bus says meanwhile stays
    // queued until the call has returned. The loop takes every event, the
    // user's input too, so that the window manager's close request (which
    // the toolkit counts as input, and would keep queued with it until the
    // call has returned) reaches the caller when it comes; the caller keeps
    // the input back itself while it waits (the console's window holds it
    // and replays it in its turn).
    // The time-out is kept by a precise timer from the call's start: the
    // bus library's own timer may fire up to 5 % early. Its time-out is set
    // a little beyond ours, so that it only cleans up after it.
    QDBusPendingCall pending =
        m_bus.asyncCall(message, m_settings.timeoutMs + m_settings.timeoutMs / 10 + LateReplyGraceMs);
    QElapsedTimer waited;
    waited.start();
    {
        QDBusPendingCallWatcher watcher(pending);
        QEventLoop loop;
        QTimer deadline;
        deadline.setTimerType(Qt::PreciseTimer);
        deadline.setSingleShot(true);
        connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        ++m_waiting;
        if (!pending.isFinished()) {
            deadline.start(m_settings.timeoutMs);
            loop.exec();
        }
        // An application that is quitting ends every event loop at once.
        if (!pending.isFinished() && waited.elapsed() < m_settings.timeoutMs)
            pending.waitForFinished();
        --m_waiting;
    }
    scheduleDelivery();
    if (!pending.isFinished()) {
        // No answer within the time-out; an answer that comes later is dropped.
        if (ownerIsGone())
            throw DbusErrors::exitedDuringCall(method);
        throw DbusErrors::timeout(method, m_settings.timeoutMs);
    }
    const QDBusMessage reply = pending.reply();

    if (reply.type() == QDBusMessage::ErrorMessage) {
        switch (DbusErrors::classify(reply.errorName())) {
        case DbusErrors::Transport::NoAnswer:
            if (ownerIsGone())
                throw DbusErrors::exitedDuringCall(method);
            throw DbusErrors::timeout(method, m_settings.timeoutMs);
        case DbusErrors::Transport::NoOwner:
            throw DbusErrors::notRunning();
        case DbusErrors::Transport::Disconnected:
            throw DbusErrors::noSessionBus(reply.errorMessage());
        case DbusErrors::Transport::None:
            break;
        }
        throw DbusErrors::fromSoftphone(reply.errorName(), reply.errorMessage());
    }
    const QString expected = QString::fromLatin1(replySignature);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != expected)
        throw DbusErrors::badReply(method, reply.signature(), expected);
    return reply;
}

template <const ContractMethod& Method, typename... Args> bool DbusQeltApi::callBool(const Args&... args)
{
    static_assert(takesArguments<Method, Args...>(), "the arguments differ from the contract's signature");
    static_assert(repliesWith<Method>("b"), "the contract's method does not reply with a boolean");
    return call(QString::fromLatin1(Method.name), {QVariant::fromValue(args)...}, Method.reply)
        .arguments()
        .at(0)
        .toBool();
}

template <const ContractMethod& Method, typename... Args> QString DbusQeltApi::callString(const Args&... args)
{
    static_assert(takesArguments<Method, Args...>(), "the arguments differ from the contract's signature");
    static_assert(repliesWith<Method>("s"), "the contract's method does not reply with a text");
    return call(QString::fromLatin1(Method.name), {QVariant::fromValue(args)...}, Method.reply)
        .arguments()
        .at(0)
        .toString();
}

template <const ContractMethod& Method, typename... Args> void DbusQeltApi::callVoid(const Args&... args)
{
    static_assert(takesArguments<Method, Args...>(), "the arguments differ from the contract's signature");
    static_assert(repliesWith<Method>(""), "the contract's method replies with a value");
    call(QString::fromLatin1(Method.name), {QVariant::fromValue(args)...}, Method.reply);
}

void DbusQeltApi::setHeld(HeldSetting setting, const QVariant& value)
{
    if (m_owner.isEmpty()) {
        m_held[setting] = value;
        return;
    }
    try {
        call(QString::fromLatin1(HeldMethods[setting]->name), {value}, HeldMethods[setting]->reply);
    } catch (const ApiError& error) {
        // A softphone that refused the value keeps its old one, so the held
        // value stays too. One that went away or hung gets it when it (or
        // the next one) appears; gone counts as absent, which is no failure.
        if (error.number == DbusErrors::NotRunningNumber || error.number == DbusErrors::TimeoutNumber)
            m_held[setting] = value;
        if (error.number == DbusErrors::NotRunningNumber)
            return;
        throw;
    }
    m_held[setting] = value;
}

void DbusQeltApi::startProgram(bool silent)
{
    const QString program = m_settings.resolvedProgram();
    const QFileInfo info(program);
    if (!info.exists())
        throw DbusErrors::cannotStartProgram(program, QStringLiteral("the file does not exist"));
    if (!info.isFile() || !info.isExecutable())
        throw DbusErrors::cannotStartProgram(program, QStringLiteral("it is not an executable file"));

    QStringList arguments = m_settings.programArguments;
    if (silent)
        arguments.append(QStringLiteral("--silent"));
    // Started directly, never through a shell, and not a child we wait for:
    // its presence is seen on the bus.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!process.startDetached())
        throw DbusErrors::cannotStartProgram(program, process.errorString());
}

bool DbusQeltApi::AcdLogin(const QString& server, const QString& port, const QString& userId,
                           const QString& password, const QString& extension)
{
    return callBool<QeltPc1::AcdLogin>(server, port, userId, password, extension);
}

bool DbusQeltApi::AcdReady(const QString& server, const QString& port)
{
    return callBool<QeltPc1::AcdReady>(server, port);
}

bool DbusQeltApi::AcdQueryNotReadyStates(const QString& server, const QString& port)
{
    return callBool<QeltPc1::AcdQueryNotReadyStates>(server, port);
}

QString DbusQeltApi::AcdNotReadyStates()
{
    return callString<QeltPc1::AcdNotReadyStates>();
}

bool DbusQeltApi::AcdQueryLogoutStates(const QString& server, const QString& port)
{
    return callBool<QeltPc1::AcdQueryLogoutStates>(server, port);
}

QString DbusQeltApi::AcdLogoutStates()
{
    return callString<QeltPc1::AcdLogoutStates>();
}

bool DbusQeltApi::AcdLogout(const QString& server, const QString& port, const QString& reason)
{
    return callBool<QeltPc1::AcdLogout>(server, port, reason);
}

bool DbusQeltApi::AcdNotReady(const QString& server, const QString& port, const QString& reason)
{
    return callBool<QeltPc1::AcdNotReady>(server, port, reason);
}

bool DbusQeltApi::AcdQueryStatus(const QString& server, const QString& port)
{
    return callBool<QeltPc1::AcdQueryStatus>(server, port);
}

QString DbusQeltApi::AcdStatus()
{
    return callString<QeltPc1::AcdStatus>();
}

void DbusQeltApi::AnswerCall(qint32 callId)
{
    callVoid<QeltPc1::AnswerCall>(callId);
}

void DbusQeltApi::MuteSpeaker(bool mute)
{
    callVoid<QeltPc1::MuteSpeaker>(mute);
}

void DbusQeltApi::BlindConference(const QString& number)
{
    callVoid<QeltPc1::BlindConference>(number);
}

void DbusQeltApi::EndCall()
{
    callVoid<QeltPc1::EndCall>();
}

void DbusQeltApi::HoldCall()
{
    callVoid<QeltPc1::HoldCall>();
}

void DbusQeltApi::MakeCall(const QString& number)
{
    callVoid<QeltPc1::MakeCall>(number);
}

void DbusQeltApi::OffHook()
{
    callVoid<QeltPc1::OffHook>();
}

void DbusQeltApi::OnHook()
{
    callVoid<QeltPc1::OnHook>();
}

void DbusQeltApi::MakeCallFromLine(qint32 line, const QString& number)
{
    callVoid<QeltPc1::MakeCallFromLine>(line, number);
}

void DbusQeltApi::OffHookLine(qint32 line)
{
    callVoid<QeltPc1::OffHookLine>(line);
}

void DbusQeltApi::OnHookLine(qint32 line)
{
    callVoid<QeltPc1::OnHookLine>(line);
}

void DbusQeltApi::ResumeCall(qint32 callId)
{
    callVoid<QeltPc1::ResumeCall>(callId);
}

void DbusQeltApi::RecordCall(qint32 callId)
{
    callVoid<QeltPc1::RecordCall>(callId);
}

void DbusQeltApi::SendDtmf(const QString& digit)
{
    callVoid<QeltPc1::SendDtmf>(digit);
}

void DbusQeltApi::BlindTransfer(const QString& number)
{
    callVoid<QeltPc1::BlindTransfer>(number);
}

void DbusQeltApi::PhoneStateSnapshot()
{
    callVoid<QeltPc1::PhoneStateSnapshot>();
}

void DbusQeltApi::ShowMessages()
{
    callVoid<QeltPc1::ShowMessages>();
}

void DbusQeltApi::ParkCall()
{
    callVoid<QeltPc1::ParkCall>();
}

void DbusQeltApi::SpeakerVolumeUp()
{
    callVoid<QeltPc1::SpeakerVolumeUp>();
}

void DbusQeltApi::SpeakerVolumeDown()
{
    callVoid<QeltPc1::SpeakerVolumeDown>();
}

void DbusQeltApi::MicVolumeUp()
{
    callVoid<QeltPc1::MicVolumeUp>();
}

void DbusQeltApi::MicVolumeDown()
{
    callVoid<QeltPc1::MicVolumeDown>();
}

void DbusQeltApi::MeetMe(const QString& number)
{
    callVoid<QeltPc1::MeetMe>(number);
}

void DbusQeltApi::MuteMic(qint32 state)
{
    callVoid<QeltPc1::MuteMic>(state);
}

void DbusQeltApi::Redial()
{
    callVoid<QeltPc1::Redial>();
}

void DbusQeltApi::InitiateTransfer(const QString& number)
{
    callVoid<QeltPc1::InitiateTransfer>(number);
}

void DbusQeltApi::CompleteTransfer()
{
    callVoid<QeltPc1::CompleteTransfer>();
}

void DbusQeltApi::PickUp()
{
    callVoid<QeltPc1::PickUp>();
}

void DbusQeltApi::ExitProgram()
{
    callVoid<QeltPc1::ExitProgram>();
}

void DbusQeltApi::PlayFile(const QString& fileName)
{
    callVoid<QeltPc1::PlayFile>(fileName);
}

void DbusQeltApi::RunProgram()
{
    if (!m_owner.isEmpty()) {
        SetVisible(true);
        return;
    }
    startProgram(false);
}

void DbusQeltApi::RunSilent()
{
    if (m_owner.isEmpty())
        startProgram(true);
}

void DbusQeltApi::InitiateConference(const QString& number)
{
    callVoid<QeltPc1::InitiateConference>(number);
}

void DbusQeltApi::CompleteConference()
{
    callVoid<QeltPc1::CompleteConference>();
}

void DbusQeltApi::SetVoiceWithSmile(bool on)
{
    callVoid<QeltPc1::SetVoiceWithSmile>(on);
}

void DbusQeltApi::SetRecordAllCalls(bool on)
{
    setHeld(RecordAllCalls, on);
}

void DbusQeltApi::SetRecording(bool on)
{
    callVoid<QeltPc1::SetRecording>(on);
}

void DbusQeltApi::SetRecordingFileDir(const QString& dir)
{
    setHeld(RecordingFileDir, dir);
}

void DbusQeltApi::SetRecordingFileName(const QString& fileName)
{
    setHeld(RecordingFileName, fileName);
}

void DbusQeltApi::SetRecordingFileFormat(qint32 format)
{
    setHeld(RecordingFileFormat, format);
}

void DbusQeltApi::SetCompressionFormat(qint32 format)
{
    setHeld(CompressionFormat, format);
}

void DbusQeltApi::SetVisible(bool visible)
{
    callVoid<QeltPc1::SetVisible>(visible);
}

void DbusQeltApi::SendSoftkey(const QString& softkey, qint32 lineId, qint32 callId)
{
    callVoid<QeltPc1::SendSoftkey>(softkey, lineId, callId);
}
