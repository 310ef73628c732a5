#pragma once

#include "contract/contractmethod.h"
#include "core/softphone/qeltapi.h"
#include "platform/componentsettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QPointer>
#include <QVariant>
#include <array>
#include <deque>
#include <functional>
#include <optional>

class QDBusServiceWatcher;
class QTimer;

// QELTApi over D-Bus: every operation is one method call, bounded by the
// configured time-out, to org.qelt.QeltPc on the bus it is given; the
// softphone's signals become the component's events, and the name's owner
// changes become PeerConnected / PeerLost.
//
// An operation returns only with its answer (or its failure), but while it
// waits the thread runs an event loop, so the caller's window keeps painting
// and answering the window manager. The loop takes every event, the user's
// input included, so that a window manager's close request is seen when it
// comes: a caller whose window must not act on input meanwhile holds it back
// itself, as the console does. What the bus tells the component (signals,
// owner changes) is queued as it comes and raised in its order, in slices of
// a few milliseconds with the event loop turning between them, never while a
// call waits or inside an event that is still being raised (unless the
// console asks for what came before a moment, raiseArrivedBefore, to hold it
// in its order).
//
// It keeps no call or line state of the softphone; the only thing it holds is
// the last recording configuration, so that the console can configure
// recording before the softphone runs and the softphone gets it when it
// appears. It does not retry calls, and it never starts the softphone on its
// own: only RunProgram and RunSilent do.
class DbusQeltApi : public QELTApi
{
    Q_OBJECT

public:
    DbusQeltApi(const QDBusConnection& bus, const ComponentSettings& settings, QObject* parent = nullptr);
    ~DbusQeltApi() override;

    // The softphone's signals the component passes on: name and exact D-Bus
    // signature, in the interface's order.
    struct SignalEntry
    {
        const char* name;
        const char* signature;
    };
    static QList<SignalEntry> signalTable();

    bool AcdLogin(const QString& server, const QString& port, const QString& userId, const QString& password,
                  const QString& extension) override;
    bool AcdReady(const QString& server, const QString& port) override;
    bool AcdQueryNotReadyStates(const QString& server, const QString& port) override;
    QString AcdNotReadyStates() override;
    bool AcdQueryLogoutStates(const QString& server, const QString& port) override;
    QString AcdLogoutStates() override;
    bool AcdLogout(const QString& server, const QString& port, const QString& reason) override;
    bool AcdNotReady(const QString& server, const QString& port, const QString& reason) override;
    bool AcdQueryStatus(const QString& server, const QString& port) override;
    QString AcdStatus() override;
    void AnswerCall(qint32 callId) override;
    void MuteSpeaker(bool mute) override;
    void BlindConference(const QString& number) override;
    void EndCall() override;
    void HoldCall() override;
    void MakeCall(const QString& number) override;
    void OffHook() override;
    void OnHook() override;
    void MakeCallFromLine(qint32 line, const QString& number) override;
    void OffHookLine(qint32 line) override;
    void OnHookLine(qint32 line) override;
    void ResumeCall(qint32 callId) override;
    void RecordCall(qint32 callId) override;
    void SendDtmf(const QString& digit) override;
    void BlindTransfer(const QString& number) override;
    void PhoneStateSnapshot() override;
    void ShowMessages() override;
    void ParkCall() override;
    void SpeakerVolumeUp() override;
    void SpeakerVolumeDown() override;
    void MicVolumeUp() override;
    void MicVolumeDown() override;
    void MeetMe(const QString& number) override;
    void MuteMic(qint32 state) override;
    void Redial() override;
    void InitiateTransfer(const QString& number) override;
    void CompleteTransfer() override;
    void PickUp() override;
    void ExitProgram() override;
    void PlayFile(const QString& fileName) override;
    void RunProgram() override;
    void RunSilent() override;
    void InitiateConference(const QString& number) override;
    void CompleteConference() override;
    void SetVoiceWithSmile(bool on) override;
    void SetRecordAllCalls(bool on) override;
    void SetRecording(bool on) override;
    void SetRecordingFileDir(const QString& dir) override;
    void SetRecordingFileName(const QString& fileName) override;
    void SetRecordingFileFormat(qint32 format) override;
    void SetCompressionFormat(qint32 format) override;
    void SetVisible(bool visible) override;
    void SendSoftkey(const QString& softkey, qint32 lineId, qint32 callId) override;

    qint64 arrivalOfRaisedEvent() const override;
    void raiseArrivedBefore(qint64 moment) override;

private slots:
    void onOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void onSignal(const QDBusMessage& message);
    void onDisconnected();
    void reconnect();
    void announceInitialOwner();
    void deliverHeld();

private:
    // The recording settings held across softphone runs, in the order they
    // are sent to a new softphone.
    enum HeldSetting
    {
        RecordAllCalls,
        RecordingFileFormat,
        CompressionFormat,
        RecordingFileDir,
        RecordingFileName,
        HeldSettingCount
    };

    QDBusMessage call(const QString& method, const QVariantList& args, const char* replySignature);
    // The calls of the contract's methods (qeltpc1methods.h, generated from
    // its XML): the arguments' types must match the method's signature and
    // the reply the kind asked for, or the call does not compile.
    template <const ContractMethod& Method, typename... Args> bool callBool(const Args&... args);
    template <const ContractMethod& Method, typename... Args> QString callString(const Args&... args);
    template <const ContractMethod& Method, typename... Args> void callVoid(const Args&... args);
    void setHeld(HeldSetting setting, const QVariant& value);
    void sendHeldTo(const QString& owner);
    void setOwner(const QString& owner);
    void startProgram(bool silent);
    bool ownerIsGone();
    // What the bus told the component: a signal of the softphone's
    // interface, taken out of its message (the message itself is let go at
    // once, see onSignal), or else a closure.
    // Each item keeps when it came off the bus (QELTApi::arrivalNow()).
    struct QueuedSignal
    {
        qint64 arrival = 0;
        int entry = -1;
        QString sender;
        QVariantList arguments;
        std::function<void()> news;
    };
    void dispatchSignal(const QueuedSignal& signal);
    // Queues what the bus told the component, to be raised in its turn.
    void deliver(std::function<void()> news);
    // A signal is queued as its values: no closure to allocate per signal.
    void deliver(QueuedSignal signal);
    void scheduleDelivery();
    // Raises the oldest queued item, noting when it came while it is raised.
    void raiseNext();
    void releaseMessages();
    // Watches the softphone's name and takes its signals on m_bus; returns
    // the name's current owner.
    QString listen();

    QDBusConnection m_bus;
    ComponentSettings m_settings;
    QDBusServiceWatcher* m_watcher = nullptr;
    // The unique name that owns the service name as far as the watcher has told us.
    QString m_owner;
    // The owner for which PeerConnected was raised and PeerLost is still due.
    QString m_announced;
    std::array<std::optional<QVariant>, HeldSettingCount> m_held;

    // What the bus told the component and is not yet raised, in its order:
    // signals and owner changes. It is raised in slices of a few
    // milliseconds, with the event loop turning between slices: a softphone
    // that floods the bus would otherwise leave a backlog handled in one long
    // go, while the window neither paints nor answers.
    std::deque<QueuedSignal> m_news;
    // When the item being raised came; -1 while none is.
    qint64 m_raisingArrival = -1;
    // The bus library stops reading from the bus while the messages it has
    // read and not yet freed pass its bound (63 MiB), and starts again only
    // when the message that takes them back under it is freed on the bus's
    // own thread: QtDBus ignores the restart from any other thread, and
    // the connection would never read again. So the component keeps no
    // message, and the messages it was handed are freed on that thread
    // (m_releaser's), in batches, once the event that brought them is gone.
    QPointer<QObject> m_releaser;
    // A session bus connection that the bus closed is made again, every
    // half second until the bus answers; 0 for a connection that is not
    // the session bus's (it stays lost), else the next new connection's
    // number.
    int m_reconnects = 0;
    QTimer* m_reconnectTimer = nullptr;
    QList<QDBusMessage> m_toRelease;
    // Since the last slice ended with news still queued; invalid while the
    // queue was emptied.
    QElapsedTimer m_backlogSince;
    bool m_deliveryScheduled = false;
    bool m_delivering = false;
    // Calls waiting for their answer: what the bus says waits for them too.
    int m_waiting = 0;
};
