#pragma once

#include "sim/receivedoperations.h"
#include "sim/scenariojournal.h"
#include "sim/simevent.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <optional>

class QDBusMessage;
class MobilityService;
class QeltPc1Adaptor;
class SoftphoneEvents;
class ScenarioRunner;
class SoftphoneModel;
struct ScenarioRule;
struct SimError;

// The object /org/qelt/QeltPc: the slots behind the two generated adaptors
// (org.qelt.QeltPc1 and org.qelt.QeltPcSimulator1). Each slot hands the call
// to the model and turns a SimError into a D-Bus error reply. The service also
// relays the model's events as the signals of org.qelt.QeltPc1, always after
// the reply of the call that caused them, holds replies back when a response
// delay is set, and keeps the log of the operations received.
// It does not own the bus name; main() asks for it once the object is exported.
// The read-only properties of org.qelt.QeltPcSimulator1 are read here (the
// generated adaptor forwards to the properties of the same name), and each
// change is announced with org.freedesktop.DBus.Properties.PropertiesChanged.
class SoftphoneService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_PROPERTY(QStringList Lines READ lineRows)
    Q_PROPERTY(QStringList Calls READ callRows)
    Q_PROPERTY(QString AgentState READ agentState)
    Q_PROPERTY(bool Registered READ registered)
    Q_PROPERTY(bool EventsEnabled READ eventsEnabled)
    Q_PROPERTY(int ResponseDelay READ responseDelay)
    Q_PROPERTY(QStringList MobilitySessions READ mobilitySessions)
    Q_PROPERTY(QString ScenarioState READ scenarioStateName)

public:
    explicit SoftphoneService(SoftphoneModel* model, QObject* parent = nullptr);
    ~SoftphoneService() override;

    bool registerOn(QDBusConnection& connection);

    QStringList operationLog() const { return m_log.rows(); }
    bool visible() const { return m_visible; }
    int responseDelay() const { return m_responseDelayMs; }

    // The properties of org.qelt.QeltPcSimulator1.
    QStringList lineRows() const;
    QStringList callRows() const;
    QString agentState() const;
    bool registered() const;
    bool eventsEnabled() const;
    QStringList mobilitySessions() const;
    QString scenarioStateName() const;
    // Whose sessions MobilitySessions shows (none: always empty).
    void watchMobility(MobilityService* mobility);

    ScenarioRunner* scenario() const { return m_scenario; }
    // Sends an event as the softphone's own, after the replies due (while
    // events are on); also when the model's events are muted.
    void raiseEvent(const SimEvent& event);
    // Muted: the model's own events are not sent (a scripted scenario sends
    // the events itself).
    void setModelEventsMuted(bool muted) { m_modelEventsMuted = muted; }
    bool modelEventsMuted() const { return m_modelEventsMuted; }
    // Raised events not sent yet, or events held behind replies still due;
    // eventsSent() says when none is left.
    bool eventsPending() const { return m_raisedPending > 0 || !m_afterReplies.isEmpty(); }

    static QString objectPath();
    static QString serviceName();

    // The longest text argument accepted, in bytes of UTF-8: a longer one is
    // refused with InvalidArgument before the operation runs.
    static constexpr qsizetype MaxTextBytes = qsizetype{64} * 1024;

public slots:
    // org.qelt.QeltPc1
    bool AcdLogin(const QString& server, const QString& port, const QString& userId, const QString& password,
                  const QString& extension);
    bool AcdReady(const QString& server, const QString& port);
    bool AcdQueryNotReadyStates(const QString& server, const QString& port);
    QString AcdNotReadyStates();
    bool AcdQueryLogoutStates(const QString& server, const QString& port);
    QString AcdLogoutStates();
    bool AcdLogout(const QString& server, const QString& port, const QString& reason);
    bool AcdNotReady(const QString& server, const QString& port, const QString& reason);
    bool AcdQueryStatus(const QString& server, const QString& port);
    QString AcdStatus();
    void AnswerCall(int callId);
    void MuteSpeaker(bool mute);
    void BlindConference(const QString& number);
    void EndCall();
    void HoldCall();
    void MakeCall(const QString& number);
    void OffHook();
    void OnHook();
    void MakeCallFromLine(int line, const QString& number);
    void OffHookLine(int line);
    void OnHookLine(int line);
    void ResumeCall(int callId);
    void RecordCall(int callId);
    void SendDtmf(const QString& digit);
    void BlindTransfer(const QString& number);
    void PhoneStateSnapshot();
    void ShowMessages();
    void ParkCall();
    void SpeakerVolumeUp();
    void SpeakerVolumeDown();
    void MicVolumeUp();
    void MicVolumeDown();
    void MeetMe(const QString& number);
    void MuteMic(int state);
    void Redial();
    void InitiateTransfer(const QString& number);
    void CompleteTransfer();
    void PickUp();
    void ExitProgram();
    void PlayFile(const QString& fileName);
    void InitiateConference(const QString& number);
    void CompleteConference();
    void SetVoiceWithSmile(bool on);
    void SetRecordAllCalls(bool on);
    void SetRecording(bool on);
    void SetRecordingFileDir(const QString& dir);
    void SetRecordingFileName(const QString& fileName);
    void SetRecordingFileFormat(int format);
    void SetCompressionFormat(int format);
    void SetVisible(bool visible);
    void SendSoftkey(const QString& softkey, int lineId, int callId);

    // org.qelt.QeltPcSimulator1
    int SimulateIncomingCall(int line, const QString& callerId);
    void SimulateFarEndAnswer(int callId);
    void SimulateFarEndBusy(int callId);
    void SimulateFarEndHangUp(int callId);
    void SimulateMessageWaiting(int line, bool waiting);
    void RaiseEvent(const QString& event, const QStringList& arguments);
    void SetEventsEnabled(bool enabled);
    void SetResponseDelay(int milliseconds);
    QStringList OperationLog();
    void Reset();
    void LoadScenario(const QString& text);
    void RunScenario();
    QString ScenarioState();
    ScenarioExpectationResults ScenarioResult(QStringList& failures);
    ScenarioJournal CallJournal();

signals:
    void visibilityRequested(bool visible);
    void exitRequested();
    void operationReceived(const QString& line);
    // The operation last received was refused with this error reply.
    void operationRefused(const QString& reason, const QString& message);
    // Every call of org.qelt.QeltPc1 received over the bus, with its
    // arguments, and every request the watched mobility service answered
    // (Mobility.Login and Mobility.Logout, see watchMobility).
    void callReceived(const QString& member, const QVariantList& args);
    // The reply the service made for the call it serves now (sent now or,
    // with a delay, later): the values returned, or an error's name and
    // message.
    void replied(const QString& member, const QVariantList& values, const QString& errorName,
                 const QString& errorMessage);
    // Every event sent on the bus, the model's and the raised ones.
    void eventSent(const SimEvent& event);
    // Nothing is pending any more (see eventsPending).
    void eventsSent();
    // Reset has put every setting back to its start value.
    void resetDone();

private:
    template <typename Body> auto serveApi(Body&& body) -> decltype(body());
    template <typename Body> auto serveSim(Body&& body) -> decltype(body());

    void logReceivedCall();
    // Throws SimError for a text argument of the call over MaxTextBytes.
    void checkTexts() const;
    void replyLater(const QDBusMessage& reply, int delayMs);
    void failCall(const SimError& error, int delayMs);
    void succeedCall(const QVariantList& results, int delayMs);
    void afterReplies(std::function<void()> action);
    void forwardEvents();
    // Compares the properties with those last announced, on a later turn of
    // the event loop (so that many changes at once make one signal, after
    // the reply of the call that made them), and sends PropertiesChanged.
    void propertiesMayHaveChanged();
    // At the start of every call served: announces what changed before it.
    void callArrives();
    void announceChangedProperties();
    QVariantMap simulatorProperties() const;
    void sendEvent(const SimEvent& event);
    template <typename... Params>
    void forward(void (SoftphoneEvents::*event)(Params...), void (QeltPc1Adaptor::*signal)(Params...));

    SoftphoneModel* m_model;
    QeltPc1Adaptor* m_adaptor;
    ReceivedOperations m_log;
    bool m_visible = false;
    int m_responseDelayMs = 0;
    int m_repliesPending = 0;
    int m_raisedPending = 0;
    QList<std::function<void()>> m_afterReplies;
    ScenarioRunner* m_scenario;
    bool m_modelEventsMuted = false;
    QPointer<MobilityService> m_mobility;
    std::optional<QDBusConnection> m_connection;
    QTimer m_propertiesCheck;
    QVariantMap m_announced;
};
