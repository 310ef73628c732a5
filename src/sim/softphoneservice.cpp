// The object behind both adaptors: its plumbing (replies held back, the log,
// events after the replies) and its 60 slots, nearly all one line, that hand a call
// to the model. It is somewhat over 500 lines because the slots must be
// members of the one exported object; the log lives in receivedoperations.*.

#include "sim/softphoneservice.h"

#include "contract/qeltpccontract.h"
#include "documentedadaptors.h"
#include "sim/contractevents.h"
#include "sim/mobilityservice.h"
#include "sim/scenario.h"
#include "sim/scenariorunner.h"
#include "sim/simerror.h"
#include "sim/softkeys.h"
#include "sim/softphoneevents.h"
#include "sim/softphonemodel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <type_traits>

namespace {
constexpr int MaxResponseDelayMs = 60000;
// Counts from zero in AcdLogin(server, port, userId, password, extension). It must move with the
// parameter, or the log masks the wrong argument.
constexpr int AcdLoginPasswordIndex = 3;

// Measures the UTF-8 length only when the number of units leaves the answer open. Were the bound
// 300, a text of 301 units would be too long and one of 100 would fit without counting; 101 to 300
// units are measured.
bool longerThanTextBound(const QString& text)
{
    const qsizetype bound = SoftphoneService::MaxTextBytes;
    // Every UTF-16 unit takes one to three bytes in UTF-8.
    if (text.size() > bound)
        return true;
    if (text.size() * 3 <= bound)
        return false;
    return utf8Length(text) > bound;
}
} // namespace

QString SoftphoneService::objectPath()
{
    return QString::fromLatin1(QeltPcContract::ObjectPath);
}

QString SoftphoneService::serviceName()
{
    return QString::fromLatin1(QeltPcContract::ServiceName);
}

SoftphoneService::SoftphoneService(SoftphoneModel* model, QObject* parent)
    : QObject(parent), m_model(model), m_adaptor(new DocumentedQeltPc1Adaptor(this)),
      m_scenario(new ScenarioRunner(model, this, this))
{
    // QtDBus must know the types that CallJournal() and ScenarioResult() return before it can send
    // them.
    registerScenarioJournalTypes();
    // Needs no member: as a child of this object the adaptor is found by ExportAdaptors and
    // deleted with its parent.
    new DocumentedQeltPcSimulator1Adaptor(this);
    forwardEvents();

    m_propertiesCheck.setSingleShot(true);
    m_propertiesCheck.setInterval(0);
    connect(&m_propertiesCheck, &QTimer::timeout, this, &SoftphoneService::announceChangedProperties);
    SoftphoneEvents* events = m_model->events();
    connect(events, &SoftphoneEvents::stateChanged, this, &SoftphoneService::propertiesMayHaveChanged);
    // Not every operation says stateChanged (the view refreshes on the events
    // as well); what an event reports has changed the state, too.
    connect(events, &SoftphoneEvents::eventRaised, this, &SoftphoneService::propertiesMayHaveChanged);
    connect(m_scenario, &ScenarioRunner::stateChanged, this, &SoftphoneService::propertiesMayHaveChanged);
    // The starting point of the comparison in announceChangedProperties(): values that hold now
    // are not announced until they differ.
    m_announced = simulatorProperties();
}

SoftphoneService::~SoftphoneService() = default;

bool SoftphoneService::registerOn(QDBusConnection& connection)
{
    // On failure m_connection stays unset, and property changes are then compared but not sent.
    if (!connection.registerObject(objectPath(), this, QDBusConnection::ExportAdaptors))
        return false;
    m_connection = connection;
    return true;
}

// ---- the properties of org.qelt.QeltPcSimulator1 ----------------------------

QStringList SoftphoneService::lineRows() const
{
    QStringList rows;
    for (const SoftphoneModel::LineView& line : m_model->calls().lines())
        rows << QStringLiteral("%1:%2:%3").arg(line.line).arg(line.state).arg(line.callId);
    return rows;
}

QStringList SoftphoneService::callRows() const
{
    QStringList rows;
    for (const SoftphoneModel::CallView& call : m_model->calls().calls())
        rows << QStringLiteral("%1:%2:%3:%4:").arg(call.id).arg(call.line).arg(call.state).arg(call.origin) +
                    call.otherParty;
    return rows;
}

QString SoftphoneService::agentState() const
{
    return m_model->acd().stateText();
}

bool SoftphoneService::registered() const
{
    return m_model->registered();
}

bool SoftphoneService::eventsEnabled() const
{
    return m_model->eventsEnabled();
}

QStringList SoftphoneService::mobilitySessions() const
{
    return m_mobility ? m_mobility->sessions() : QStringList();
}

QString SoftphoneService::scenarioStateName() const
{
    return m_scenario->stateName();
}

void SoftphoneService::watchMobility(MobilityService* mobility)
{
    // Cuts every connection from the former service to this object, the lambda below included.
    // Without this, watching the same service twice would report each request twice.
    if (m_mobility)
        disconnect(m_mobility, nullptr, this, nullptr);
    m_mobility = mobility;
    if (mobility != nullptr) {
        connect(mobility, &MobilityService::sessionsChanged, this,
                &SoftphoneService::propertiesMayHaveChanged);
        // The requests the mobility service answered are calls a scenario
        // can expect: Mobility.Login(user, device, outcome) and
        // Mobility.Logout(...), without the password.
        connect(mobility, &MobilityService::requestServed, this,
                [this](const QString& operation, const QString& userId, const QString& device,
                       const QString& outcome) {
                    // Whatever is not "login" is reported as a logout, so a further operation of
                    // the mobility service would need its own case here.
                    emit callReceived(operation == QLatin1String("login") ? QStringLiteral("Mobility.Login")
                                                                          : QStringLiteral("Mobility.Logout"),
                                      {userId, device, outcome});
                });
    }
    // The session list may differ as soon as the service is exchanged, before any session changes.
    propertiesMayHaveChanged();
}

QVariantMap SoftphoneService::simulatorProperties() const
{
    // The properties this object declares itself are those of the interface.
    QVariantMap values;
    // Starting at propertyOffset() leaves out objectName, which QObject declares. A property added
    // to this class takes part in the change announcements without further code.
    const QMetaObject* meta = metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        values.insert(QString::fromLatin1(property.name()), property.read(this));
    }
    return values;
}

// A running timer absorbs further hints, so a burst of changes in one turn of the loop leads to
// one comparison and at most one signal.
void SoftphoneService::propertiesMayHaveChanged()
{
    if (!m_propertiesCheck.isActive())
        m_propertiesCheck.start();
}

void SoftphoneService::callArrives()
{
    // A change not yet announced may have been read already (Get needs no
    // turn of the loop); if this call undid it before the check, the reader
    // would never hear of the way back. So what came before is announced
    // first, and the check starts again for what this call does.
    if (m_propertiesCheck.isActive()) {
        // Take SetEventsEnabled(false) and then SetEventsEnabled(true) in the same turn: a single
        // check at the end would find nothing changed. Here the second call first announces the
        // false left by the first, and the later check announces true.
        m_propertiesCheck.stop();
        announceChangedProperties();
    }
    // Armed before the operation runs, yet the timer can fire only back in the event loop, so the
    // check sees the result. If nothing changed, it sends nothing.
    propertiesMayHaveChanged();
}

// Reads all properties anew and sends those that differ from the last announcement in one
// PropertiesChanged signal.
void SoftphoneService::announceChangedProperties()
{
    const QVariantMap now = simulatorProperties();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (m_announced.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    // The new values become the base even when there is no connection to send on, so changes made
    // before registerOn() are not announced afterwards.
    m_announced = now;
    if (changed.isEmpty() || !m_connection)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        objectPath(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // The last argument would name properties whose values are not sent; it is empty because each
    // changed one travels with its new value.
    signal.setArguments({QString::fromLatin1(QeltPcContract::SimulatorInterface), changed, QStringList()});
    m_connection->send(signal);
}

// ---- replies, log and events ----------------------------------------------

template <typename Body> auto SoftphoneService::serveApi(Body&& body) -> decltype(body())
{
    using Result = decltype(body());
    // Has to run before the operation, since it announces what earlier calls left behind.
    callArrives();
    // A scenario rule applies to calls from the bus only. A call from inside the program has no
    // message to match and goes on with a null rule.
    const ScenarioRule* rule =
        calledFromDBus() ? m_scenario->ruleFor(message().member(), message().arguments()) : nullptr;
    // The two delays add up: a response delay of 200 ms and a Delay rule of 300 ms hold the reply
    // back for 500 ms. A Delay rule changes nothing else, and the operation itself still runs at
    // once.
    const int delay =
        m_responseDelayMs + (rule != nullptr && rule->kind == ScenarioRule::Kind::Delay ? rule->delayMs : 0);
    // Comes before the checks and the operation, so that refused calls are in the log as well.
    logReceivedCall();
    try {
        checkTexts();
        // Thrown into the handler below, so a refusal ordered by the scenario takes the same path
        // as one by the model: error reply, then operationRefused().
        if (rule != nullptr && rule->kind == ScenarioRule::Kind::Error)
            throw SimError{rule->reason, rule->message};
        if (rule != nullptr &&
            (rule->kind == ScenarioRule::Kind::Events || rule->kind == ScenarioRule::Kind::Returns)) {
            // The scenario answers: the softphone does nothing of its own.
            const QList<SimEvent> events = rule->events;
            if constexpr (std::is_void_v<Result>) {
                succeedCall({}, delay);
            } else {
                // A rule value that is missing or cannot be converted becomes the default of the
                // result type, such as false for a bool.
                const Result result = rule->value.value<Result>();
                succeedCall({QVariant::fromValue(result)}, delay);
            }
            // Raised after succeedCall() so that a held-back reply is already counted;
            // raiseEvent() then keeps the events behind it.
            for (const SimEvent& event : events)
                raiseEvent(event);
            if constexpr (std::is_void_v<Result>)
                return;
            else
                return rule->value.value<Result>();
        }
        if constexpr (std::is_void_v<Result>) {
            body();
            succeedCall({}, delay);
            return;
        } else {
            Result result = body();
            // Without a delay this only reports the reply, and QtDBus sends the value returned
            // below. With a delay the value travels in the reply built here, and the returned one
            // is ignored.
            succeedCall({QVariant::fromValue(result)}, delay);
            return result;
        }
    } catch (const SimError& error) {
        failCall(error, delay);
        // A caller inside the program gets neither an error reply nor this signal, only the
        // default result.
        if (calledFromDBus()) {
            emit operationRefused(error.reason, error.message);
        }
    } catch (const std::exception& error) {
        // Exceptions other than SimError end here too, so that none leaves the slot and unwinds
        // into the code of QtDBus.
        const SimError failure{SimReason::Failed, QString::fromLocal8Bit(error.what())};
        failCall(failure, delay);
        if (calledFromDBus()) {
            emit operationRefused(failure.reason, failure.message);
        }
    }
    // Satisfies the compiler after a failure. The bus caller does not see this value, because
    // failCall() has switched the automatic reply off.
    if constexpr (!std::is_void_v<Result>)
        return Result{};
}

// Serves the simulator interface with the same checks and error replies as serveApi(), but without
// scenario rules, log entry or response delay. A client can therefore still lift a long response
// delay or reset the phone without waiting for it.
template <typename Body> auto SoftphoneService::serveSim(Body&& body) -> decltype(body())
{
    using Result = decltype(body());
    callArrives();
    try {
        checkTexts();
        return body();
    } catch (const SimError& error) {
        failCall(error, 0);
    } catch (const std::exception& error) {
        failCall(SimError{SimReason::Failed, QString::fromLocal8Bit(error.what())}, 0);
    }
    if constexpr (!std::is_void_v<Result>)
        return Result{};
}

void SoftphoneService::logReceivedCall()
{
    // Outside a call from the bus, message() holds nothing to log.
    if (!calledFromDBus())
        return;
    const QString member = message().member();
    QList<int> masked;
    if (member == QLatin1String("AcdLogin"))
        masked << AcdLoginPasswordIndex;
    emit operationReceived(m_log.append(formatCall(member, message().arguments(), masked)));
    emit callReceived(member, message().arguments());
}

// Refuses a call when one of its texts exceeds MaxTextBytes. It throws, so it must run inside the
// try block of serveApi() or serveSim(), and before the operation, which then has changed nothing.
void SoftphoneService::checkTexts() const
{
    if (!calledFromDBus())
        return;
    const QVariantList args = message().arguments();
    // The index counts from zero, the message from one: a password too long for AcdLogin is named
    // as argument 4. Arguments that are neither text nor list of texts give an empty list and
    // pass.
    for (qsizetype i = 0; i < args.size(); ++i) {
        // A list of texts (RaiseEvent's arguments) is bound text by text.
        const QStringList texts = args[i].typeId() == QMetaType::QString ? QStringList{args[i].toString()}
                                  : args[i].typeId() == QMetaType::QStringList ? args[i].toStringList()
                                                                               : QStringList();
        if (std::any_of(texts.cbegin(), texts.cend(), longerThanTextBound))
            throw SimError{SimReason::InvalidArgument,
                           QStringLiteral("Argument %1 of %2 is longer than %3 bytes")
                               .arg(i + 1)
                               .arg(message().member())
                               .arg(MaxTextBytes)};
    }
}

void SoftphoneService::succeedCall(const QVariantList& results, int delayMs)
{
    if (!calledFromDBus())
        return;
    // Emitted when the outcome is known, which for a delayed reply is before it leaves.
    emit replied(message().member(), results, QString(), QString());
    if (delayMs <= 0)
        return;
    // Stops QtDBus from answering when the slot returns; without it the caller would get an
    // immediate reply and the held-back one besides.
    setDelayedReply(true);
    replyLater(message().createReply(results), delayMs);
}

// Answers a bus call with the D-Bus error that belongs to the reason of the failure; for a local
// call it does nothing.
void SoftphoneService::failCall(const SimError& error, int delayMs)
{
    if (!calledFromDBus())
        return;
    // Needed even without a delay: QtDBus would otherwise send the slot's default return value as
    // a success.
    setDelayedReply(true);
    const QDBusMessage reply = message().createErrorReply(SimError::dbusName(error.reason), error.message);
    emit replied(message().member(), {}, reply.errorName(), reply.errorMessage());
    if (delayMs > 0)
        replyLater(reply, delayMs);
    else
        connection().send(reply);
}

// Sends the reply after the delay and, once no other is outstanding, runs what afterReplies() has
// collected. The connection is captured now, because connection() belongs to the call being served
// and that is over when the timer fires.
void SoftphoneService::replyLater(const QDBusMessage& reply, int delayMs)
{
    ++m_repliesPending;
    // Precise: a reply held back never leaves before its time.
    QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [this, bus = connection(), reply]() mutable {
        bus.send(reply);
        // Events wait for the last reply due, not for their own. With replies due in 100 and 300
        // ms, an event that arrives after 50 ms leaves after 300.
        if (--m_repliesPending > 0)
            return;
        // Takes the list out before running it. The count is zero by now, so an action that calls
        // afterReplies() again is run directly and does not alter the list being walked.
        const QList<std::function<void()>> actions = std::exchange(m_afterReplies, {});
        for (const auto& action : actions)
            action();
        // The last reply and the last raised event can finish in either order, so both this place
        // and raiseEvent() test whether anything is left.
        if (!eventsPending())
            emit eventsSent();
    });
}

// Keeps the order "reply first, event second". With no reply held back the action runs inside this
// call, so the caller must be ready for its effects at once.
void SoftphoneService::afterReplies(std::function<void()> action)
{
    if (m_repliesPending > 0)
        m_afterReplies.append(std::move(action));
    else
        action();
}

// Connects one model event to the adaptor's signal. The arguments are copied into the action,
// since it may run long after the references passed to the slot have ended.
template <typename... Params>
void SoftphoneService::forward(void (SoftphoneEvents::*modelEvent)(Params...),
                               void (QeltPc1Adaptor::*signal)(Params...))
{
    connect(m_model->events(), modelEvent, this, [this, signal](Params... args) {
        afterReplies([this, signal, ... values = std::decay_t<Params>(args)] {
            // Tested when the event is about to leave, so muting also stops events that were
            // waiting behind a reply. Events from raiseEvent() do not pass here and are sent while
            // the model's are muted.
            if (m_modelEventsMuted)
                return;
            std::invoke(signal, m_adaptor, values...);
            emit eventSent(SimEvent{QString::fromLatin1(QMetaMethod::fromSignal(signal).name()),
                                    QVariantList{QVariant::fromValue(values)...}});
        });
    });
}

void SoftphoneService::raiseEvent(const SimEvent& event)
{
    // Drops the event without a word, which suits the events of a scenario rule; RaiseEvent()
    // makes the same test beforehand to be able to refuse.
    if (!m_model->eventsEnabled())
        return;
    // Like the model's events: on a later turn, and after the replies due.
    ++m_raisedPending;
    QTimer::singleShot(0, this, [this, event] {
        // From here on the event is either sent at once or kept in the list behind the replies, so
        // it no longer counts as raised and waiting.
        --m_raisedPending;
        afterReplies([this, event] { sendEvent(event); });
        if (!eventsPending())
            emit eventsSent();
    });
}

// Finds the signal by name and number of arguments at run time, because a raised event comes as
// data and not as a typed call. An event that matches no signal is not sent, and eventSent() stays
// silent.
void SoftphoneService::sendEvent(const SimEvent& event)
{
    // The generated adaptor's own signals (the object is of a subclass that
    // only changes its introspection).
    const QMetaObject* meta = &QeltPc1Adaptor::staticMetaObject;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // QMetaMethod::invoke() takes up to ten arguments. An event with more is passed over here,
        // before the array below could overflow; LineUpdate with its nine fits.
        if (method.methodType() != QMetaMethod::Signal || method.name() != event.name.toLatin1() ||
            method.parameterCount() != event.args.size() || event.args.size() > 10)
            continue;
        QGenericArgument a[10];
        // The array holds pointers into event.args, not copies. They stay valid because the direct
        // connection below finishes the call before event can go away. Unused places stay empty
        // and are ignored by invoke().
        for (qsizetype k = 0; k < event.args.size(); ++k)
            a[k] = QGenericArgument(event.args[k].typeName(), event.args[k].constData());
        if (method.invoke(m_adaptor, Qt::DirectConnection, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7],
                          a[8], a[9]))
            emit eventSent(event);
        return;
    }
}

// Each event of the model goes out as the signal of the same name; the two
// must take the same parameters, or this does not compile.
void SoftphoneService::forwardEvents()
{
    // The compiler checks each pair but not the list: an event added to SoftphoneEvents needs its
    // own line here, or it never reaches the bus.
    forward(&SoftphoneEvents::Buttons, &QeltPc1Adaptor::Buttons);
    forward(&SoftphoneEvents::CallParkReturned, &QeltPc1Adaptor::CallParkReturned);
    forward(&SoftphoneEvents::ConnectionKeepAlive, &QeltPc1Adaptor::ConnectionKeepAlive);
    forward(&SoftphoneEvents::ConnectionStateChanged, &QeltPc1Adaptor::ConnectionStateChanged);
    forward(&SoftphoneEvents::DestinationBusy, &QeltPc1Adaptor::DestinationBusy);
    forward(&SoftphoneEvents::DestinationHangUp, &QeltPc1Adaptor::DestinationHangUp);
    forward(&SoftphoneEvents::DestinationPickUp, &QeltPc1Adaptor::DestinationPickUp);
    forward(&SoftphoneEvents::DisplayUpdate, &QeltPc1Adaptor::DisplayUpdate);
    forward(&SoftphoneEvents::IncomingCall, &QeltPc1Adaptor::IncomingCall);
    forward(&SoftphoneEvents::LineUpdate, &QeltPc1Adaptor::LineUpdate);
    forward(&SoftphoneEvents::MicVolume, &QeltPc1Adaptor::MicVolume);
    forward(&SoftphoneEvents::MWI, &QeltPc1Adaptor::MWI);
    forward(&SoftphoneEvents::SnapShotEnd, &QeltPc1Adaptor::SnapShotEnd);
    forward(&SoftphoneEvents::SnapShotStart, &QeltPc1Adaptor::SnapShotStart);
    forward(&SoftphoneEvents::SpeedDialUpdate, &QeltPc1Adaptor::SpeedDialUpdate);
    forward(&SoftphoneEvents::SpkVolume, &QeltPc1Adaptor::SpkVolume);
    forward(&SoftphoneEvents::StationRegister, &QeltPc1Adaptor::StationRegister);
}

// ---- org.qelt.QeltPc1 -----------------------------------------------------

bool SoftphoneService::AcdLogin(const QString& server, const QString& port, const QString& userId,
                                const QString& password, const QString& extension)
{
    // The slots below share this form. Capturing by reference is enough, because serveApi() runs
    // the lambda before it returns, even when the reply is held back. A SimError from the part
    // becomes the error reply.
    return serveApi([&] { return m_model->acd().login(server, port, userId, password, extension); });
}

bool SoftphoneService::AcdReady(const QString& server, const QString& port)
{
    return serveApi([&] { return m_model->acd().ready(server, port); });
}

bool SoftphoneService::AcdQueryNotReadyStates(const QString& server, const QString& port)
{
    return serveApi([&] { return m_model->acd().queryNotReadyStates(server, port); });
}

QString SoftphoneService::AcdNotReadyStates()
{
    return serveApi([&] { return m_model->acd().fetchedNotReadyStates(); });
}

bool SoftphoneService::AcdQueryLogoutStates(const QString& server, const QString& port)
{
    return serveApi([&] { return m_model->acd().queryLogoutStates(server, port); });
}

QString SoftphoneService::AcdLogoutStates()
{
    return serveApi([&] { return m_model->acd().fetchedLogoutStates(); });
}

bool SoftphoneService::AcdLogout(const QString& server, const QString& port, const QString& reason)
{
    return serveApi([&] { return m_model->acd().logout(server, port, reason); });
}

bool SoftphoneService::AcdNotReady(const QString& server, const QString& port, const QString& reason)
{
    return serveApi([&] { return m_model->acd().notReady(server, port, reason); });
}

bool SoftphoneService::AcdQueryStatus(const QString& server, const QString& port)
{
    return serveApi([&] { return m_model->acd().queryStatus(server, port); });
}

QString SoftphoneService::AcdStatus()
{
    return serveApi([&] { return m_model->acd().fetchedStatus(); });
}

void SoftphoneService::AnswerCall(int callId)
{
    // The braces without a return make the result void, so the reply to a successful call carries
    // no value.
    serveApi([&] { m_model->calls().answerCall(callId); });
}

void SoftphoneService::MuteSpeaker(bool mute)
{
    serveApi([&] { m_model->audio().muteSpeaker(mute); });
}

void SoftphoneService::BlindConference(const QString& number)
{
    serveApi([&] { m_model->calls().blindConference(number); });
}

void SoftphoneService::EndCall()
{
    serveApi([&] { m_model->calls().endCall(); });
}

void SoftphoneService::HoldCall()
{
    serveApi([&] { m_model->calls().holdCall(); });
}

void SoftphoneService::MakeCall(const QString& number)
{
    serveApi([&] { m_model->calls().makeCall(number); });
}

void SoftphoneService::OffHook()
{
    serveApi([&] { m_model->calls().offHook(); });
}

void SoftphoneService::OnHook()
{
    serveApi([&] { m_model->calls().onHook(); });
}

void SoftphoneService::MakeCallFromLine(int line, const QString& number)
{
    serveApi([&] { m_model->calls().makeCallFromLine(line, number); });
}

void SoftphoneService::OffHookLine(int line)
{
    serveApi([&] { m_model->calls().offHookLine(line); });
}

void SoftphoneService::OnHookLine(int line)
{
    serveApi([&] { m_model->calls().onHookLine(line); });
}

void SoftphoneService::ResumeCall(int callId)
{
    serveApi([&] { m_model->calls().resumeCall(callId); });
}

void SoftphoneService::RecordCall(int callId)
{
    serveApi([&] { m_model->calls().recordCall(callId); });
}

void SoftphoneService::SendDtmf(const QString& digit)
{
    // Goes to the model and not to the calls, because a "*" may stop a file being played instead
    // of reaching a call.
    serveApi([&] { m_model->sendDtmf(digit); });
}

void SoftphoneService::BlindTransfer(const QString& number)
{
    serveApi([&] { m_model->calls().blindTransfer(number); });
}

void SoftphoneService::PhoneStateSnapshot()
{
    serveApi([&] { m_model->calls().phoneStateSnapshot(); });
}

void SoftphoneService::ShowMessages()
{
    serveApi([&] { m_model->calls().showMessages(); });
}

void SoftphoneService::ParkCall()
{
    serveApi([&] { m_model->calls().parkCall(); });
}

void SoftphoneService::SpeakerVolumeUp()
{
    serveApi([&] { m_model->audio().speakerVolumeUp(); });
}

void SoftphoneService::SpeakerVolumeDown()
{
    serveApi([&] { m_model->audio().speakerVolumeDown(); });
}

void SoftphoneService::MicVolumeUp()
{
    serveApi([&] { m_model->audio().micVolumeUp(); });
}

void SoftphoneService::MicVolumeDown()
{
    serveApi([&] { m_model->audio().micVolumeDown(); });
}

void SoftphoneService::MeetMe(const QString& number)
{
    serveApi([&] { m_model->calls().meetMe(number); });
}

void SoftphoneService::MuteMic(int state)
{
    serveApi([&] { m_model->audio().muteMic(state); });
}

void SoftphoneService::Redial()
{
    serveApi([&] { m_model->calls().redial(); });
}

void SoftphoneService::InitiateTransfer(const QString& number)
{
    serveApi([&] { m_model->calls().initiateTransfer(number); });
}

void SoftphoneService::CompleteTransfer()
{
    serveApi([&] { m_model->calls().completeTransfer(); });
}

void SoftphoneService::PickUp()
{
    serveApi([&] { m_model->calls().pickUp(); });
}

void SoftphoneService::ExitProgram()
{
    // The empty body still gets the request logged and answered. It must come first, so that a
    // delayed reply is counted before afterReplies() looks. The zero timer then lets the slot
    // return, and QtDBus sends an undelayed reply before exitRequested() is emitted.
    serveApi([] {});
    // Quit only once the reply (held back or not) has left.
    afterReplies([this] { QTimer::singleShot(0, this, [this] { emit exitRequested(); }); });
}

void SoftphoneService::PlayFile(const QString& fileName)
{
    serveApi([&] { m_model->audio().playFile(fileName); });
}

void SoftphoneService::InitiateConference(const QString& number)
{
    serveApi([&] { m_model->calls().initiateConference(number); });
}

void SoftphoneService::CompleteConference()
{
    serveApi([&] { m_model->calls().completeConference(); });
}

void SoftphoneService::SetVoiceWithSmile(bool on)
{
    serveApi([&] { m_model->audio().setVoiceWithSmile(on); });
}

void SoftphoneService::SetRecordAllCalls(bool on)
{
    serveApi([&] { m_model->audio().setRecordAllCalls(on); });
}

void SoftphoneService::SetRecording(bool on)
{
    // Handled by the model because both the calls and the audio part keep recording state, and the
    // two must change together.
    serveApi([&] { m_model->setRecording(on); });
}

void SoftphoneService::SetRecordingFileDir(const QString& dir)
{
    serveApi([&] { m_model->audio().setRecordingFileDir(dir); });
}

void SoftphoneService::SetRecordingFileName(const QString& fileName)
{
    serveApi([&] { m_model->audio().setRecordingFileName(fileName); });
}

void SoftphoneService::SetRecordingFileFormat(int format)
{
    serveApi([&] { m_model->audio().setRecordingFileFormat(format); });
}

void SoftphoneService::SetCompressionFormat(int format)
{
    serveApi([&] { m_model->audio().setCompressionFormat(format); });
}

void SoftphoneService::SetVisible(bool visible)
{
    serveApi([&] {
        // Stored before the signal, so that a listener asking for the visibility already gets the
        // new value. The window is not known here and is reached through the signal.
        m_visible = visible;
        emit visibilityRequested(visible);
    });
}

void SoftphoneService::SendSoftkey(const QString& softkey, int lineId, int callId)
{
    serveApi([&] { pressSoftkey(m_model->calls(), softkey, lineId, callId); });
}

// ---- org.qelt.QeltPcSimulator1 --------------------------------------------

int SoftphoneService::SimulateIncomingCall(int line, const QString& callerId)
{
    // Gives the id of the new call. Ids count from 1, so the 0 that a local caller gets after a
    // refusal is no call.
    return serveSim([&] { return m_model->simulateIncomingCall(line, callerId); });
}

void SoftphoneService::SimulateFarEndAnswer(int callId)
{
    serveSim([&] { m_model->simulateFarEndAnswer(callId); });
}

void SoftphoneService::SimulateFarEndBusy(int callId)
{
    serveSim([&] { m_model->simulateFarEndBusy(callId); });
}

void SoftphoneService::SimulateFarEndHangUp(int callId)
{
    serveSim([&] { m_model->simulateFarEndHangUp(callId); });
}

void SoftphoneService::SimulateMessageWaiting(int line, bool waiting)
{
    serveSim([&] { m_model->simulateMessageWaiting(line, waiting); });
}

void SoftphoneService::RaiseEvent(const QString& event, const QStringList& arguments)
{
    serveSim([&] {
        // Looks the name up among the events of the contract first, since the number and types of
        // the arguments follow from that declaration.
        const ContractEvent* declared = findContractEvent(event);
        if (declared == nullptr)
            throw SimError{SimReason::InvalidArgument,
                           QStringLiteral("%1 has no signal %2")
                               .arg(QString::fromLatin1(QeltPcContract::Interface), event)};
        QString error;
        // Turns the texts into values of the declared parameter types, which sendEvent() later
        // hands to the signal by type name. On failure error says what was wrong.
        const std::optional<SimEvent> made = eventFromTexts(*declared, arguments, &error);
        if (!made)
            throw SimError{SimReason::InvalidArgument, error};
        // Without this test raiseEvent() would drop the event and the caller would take the empty
        // reply for success.
        if (!m_model->eventsEnabled())
            throw SimError{SimReason::InvalidState,
                           QStringLiteral("Events are off: %1 was not sent").arg(made->toString())};
        raiseEvent(*made);
    });
}

void SoftphoneService::SetEventsEnabled(bool enabled)
{
    // Switching off also clears the events queued in the model and not yet sent; switching on
    // again does not bring them back.
    serveSim([&] { m_model->setEventsEnabled(enabled); });
}

void SoftphoneService::SetResponseDelay(int milliseconds)
{
    serveSim([&] {
        // Both ends are allowed: 0 and 60000 are accepted, -1 and 60001 refused with the old delay
        // kept.
        if (milliseconds < 0 || milliseconds > MaxResponseDelayMs)
            throw SimError{
                SimReason::InvalidArgument,
                QStringLiteral("The response delay must lie from 0 to %1 ms").arg(MaxResponseDelayMs)};
        // Counts from the next call of org.qelt.QeltPc1 on; replies already held back keep the
        // time they were given.
        m_responseDelayMs = milliseconds;
    });
}

QStringList SoftphoneService::OperationLog()
{
    // Returns the rows directly: there is no text to check and nothing changes that would need a
    // property check.
    return m_log.rows();
}

void SoftphoneService::Reset()
{
    serveSim([&] {
        // Cleared before the model, so that the phone returns to its start with no scenario in
        // force.
        m_scenario->clear();
        m_model->reset();
        m_log.clear();
        m_responseDelayMs = 0;
        m_modelEventsMuted = false;
        // The mobility service is optional and has its own sessions, which the model's reset does
        // not reach.
        if (m_mobility)
            m_mobility->resetSessions();
    });
    // Emitted after all parts are back at their start, so a listener that reads them finds the
    // fresh state.
    emit resetDone();
}

void SoftphoneService::LoadScenario(const QString& text)
{
    serveSim([&] {
        int line = 0;
        QString error;
        const std::optional<Scenario> scenario = Scenario::parse(text.toUtf8(), &line, &error);
        if (!scenario)
            throw SimError{SimReason::InvalidArgument,
                           line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(error) : error};
        // Parsing comes first, so a faulty text is refused as such even while another scenario
        // runs; a running one is not replaced.
        if (!m_scenario->load(*scenario))
            throw SimError{SimReason::InvalidState, QStringLiteral("A scenario is running")};
    });
}

void SoftphoneService::RunScenario()
{
    serveSim([&] {
        // run() says only that it did not start. The state tells the two reasons apart, so that
        // the caller learns whether to wait or to load a scenario.
        if (!m_scenario->run())
            throw SimError{SimReason::InvalidState, m_scenario->state() == ScenarioRunner::State::Running
                                                        ? QStringLiteral("The scenario is running already")
                                                        : QStringLiteral("No scenario is loaded")};
    });
}

QString SoftphoneService::ScenarioState()
{
    return m_scenario->stateName();
}

ScenarioExpectationResults SoftphoneService::ScenarioResult(QStringList& failures)
{
    // QtDBus treats a non-const reference as an output argument, so the failures reach the client
    // as a second value after the returned results.
    failures = m_scenario->failures();
    return m_scenario->results();
}

ScenarioJournal SoftphoneService::CallJournal()
{
    return m_scenario->journal();
}
