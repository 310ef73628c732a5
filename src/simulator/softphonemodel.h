#pragma once

#include "simulator/simconfig.h"
#include "simulator/simevent.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>
#include <utility>

// State codes of a line, as LineUpdate reports them. The README of the
// simulator lists them for the people who read the console's trace.
namespace LineState {
inline constexpr int Idle = 0;       // no call, on hook
inline constexpr int OffHook = 1;    // off hook with dial tone, no call yet
inline constexpr int Dialing = 2;    // number sent, waiting for the network
inline constexpr int Ringback = 3;   // far end alerting
inline constexpr int Ringing = 4;    // incoming call alerting on this line
inline constexpr int Connected = 5;  // talking
inline constexpr int Held = 6;       // held by this phone
inline constexpr int Busy = 7;       // far end busy, busy tone until hung up
inline constexpr int Conference = 8; // connected in this phone's conference
} // namespace LineState

// Who placed the call shown on a line (the Origin of LineUpdate).
namespace CallOrigin {
inline constexpr int None = 0;
inline constexpr int Outgoing = 1;
inline constexpr int Incoming = 2;
} // namespace CallOrigin

// The simulated softphone: lines, calls, audio levels, recording settings and
// the ACD agent, with the rules a desk phone follows. Every operation either
// changes the state and queues the events it causes, or throws SimError and
// changes nothing. Queued events leave through eventRaised() on a later turn
// of the event loop, never from inside the operation, so that a caller who
// answers a request first and relays events afterwards keeps that order.
// The model knows nothing of D-Bus or widgets; it does not play or record
// sound and writes no files.
class SoftphoneModel : public QObject
{
    Q_OBJECT

public:
    struct LineView
    {
        int line = 0;
        QString number;
        QString label;
        int state = LineState::Idle;
        int callId = 0;
        QString otherParty;
        bool mwi = false;
    };
    struct CallView
    {
        int id = 0;
        int line = 0;
        int state = LineState::Idle;
        QString otherParty;
        int origin = CallOrigin::None;
        bool recording = false;
    };

    explicit SoftphoneModel(SimConfig config, QObject* parent = nullptr);

    // Registration with the (simulated) call server and the keep-alive clock.
    void start();

    bool acdLogin(const QString& server, const QString& port, const QString& userId, const QString& password,
                  const QString& extension);
    bool acdReady(const QString& server, const QString& port);
    bool acdNotReady(const QString& server, const QString& port, const QString& reason);
    bool acdLogout(const QString& server, const QString& port, const QString& reason);
    bool acdQueryStatus(const QString& server, const QString& port);
    bool acdQueryNotReadyStates(const QString& server, const QString& port);
    bool acdQueryLogoutStates(const QString& server, const QString& port);
    QString acdStatus() const { return m_acdFetchedStatus; }
    QString acdNotReadyStates() const { return m_acdFetchedNotReady; }
    QString acdLogoutStates() const { return m_acdFetchedLogout; }

    void makeCall(const QString& number);
    void makeCallFromLine(int line, const QString& number);
    void answerCall(int callId);
    void holdCall();
    void resumeCall(int callId);
    void endCall();
    void offHook();
    void onHook();
    void offHookLine(int line);
    void onHookLine(int line);
    void sendDtmf(const QString& digits);
    void blindTransfer(const QString& number);
    void initiateTransfer(const QString& number);
    void completeTransfer();
    void blindConference(const QString& number);
    void initiateConference(const QString& number);
    void completeConference();
    void parkCall();
    void pickUp();
    void redial();
    void showMessages();
    void meetMe(const QString& number);
    void phoneStateSnapshot();
    void recordCall(int callId);
    void sendSoftkey(const QString& softkey, int lineId, int callId);

    void micVolumeUp();
    void micVolumeDown();
    void speakerVolumeUp();
    void speakerVolumeDown();
    void muteMic(int state);
    void muteSpeaker(bool mute);

    void setRecordAllCalls(bool on);
    void setRecording(bool on);
    void setRecordingFileDir(const QString& dir);
    void setRecordingFileName(const QString& fileName);
    void setRecordingFileFormat(int format);
    void setCompressionFormat(int format);
    void playFile(const QString& fileName);
    void setVoiceWithSmile(bool on);

    // The network side, for the window and the simulator interface.
    int simulateIncomingCall(int line, const QString& callerId);
    void simulateFarEndAnswer(int callId);
    void simulateFarEndBusy(int callId);
    void simulateFarEndHangUp(int callId);
    void simulateMessageWaiting(int line, bool waiting);

    void setEventsEnabled(bool enabled);
    bool eventsEnabled() const { return m_eventsEnabled; }
    // Back to the state right after start: no calls, default levels and
    // settings, agent logged out, events on. Pending timed actions are dropped.
    void reset();

    QList<LineView> lines() const;
    QList<CallView> calls() const;
    int micLevel() const { return m_micLevel; }
    int speakerLevel() const { return m_speakerLevel; }
    bool micMuted() const { return m_micMuted; }
    bool speakerMuted() const { return m_speakerMuted; }
    bool recordAllCalls() const { return m_recordAllCalls; }
    bool recording() const { return m_recording; }
    int recordingFileFormat() const { return m_fileFormat; }
    int compressionFormat() const { return m_compression; }
    QString recordingFileDir() const { return m_recordingDir; }
    QString recordingFileName() const { return m_recordingFileName; }
    bool playing() const { return m_playing; }
    bool voiceWithSmile() const { return m_voiceWithSmile; }
    bool doNotDisturb() const { return m_doNotDisturb; }
    bool forwardAll() const { return m_forwardAll; }
    QString acdStateText() const;
    QString lastDialled() const { return m_lastDialled; }
    int parkedCount() const { return int(m_parked.size()); }
    // Timed actions (ringback, far-end answer, park return, registration)
    // still to run, and queued events not yet sent; tests wait for zero.
    int pendingActions() const { return m_pendingActions + (m_outbox.isEmpty() ? 0 : 1); }

    static const QStringList& softkeyCatalogue();

signals:
    void eventRaised(const SimEvent& event);
    // Lines, calls or settings changed; a view may refresh.
    void stateChanged();

private:
    struct Line
    {
        QString number;
        QString label;
        bool offHook = false;
        bool mwi = false;
        int callId = 0;
    };
    // What the window sees of a call, and the model's own bookkeeping.
    struct Call : CallView
    {
        int generation = 0;   // bumped on every state change; stale timers check it
        int joinOnAnswer = 0; // blind conference: the held call to join when answered
    };
    struct Consultation
    {
        enum class Kind
        {
            Transfer,
            Conference
        };
        Kind kind = Kind::Transfer;
        int heldCallId = 0;
        int consultCallId = 0;
    };
    enum class AcdState
    {
        LoggedOut,
        NotReady,
        Ready
    };

    Line& lineAt(int line);
    const Line& lineAt(int line) const;
    void checkLine(int line) const;
    Call& callAt(int callId);
    void checkCallId(int callId) const;
    int lineStateOf(const Line& line) const;
    int foregroundCallId() const;
    QList<int> conferenceMembers() const;
    int freeLine() const;
    int offHookLineWithoutCall() const;
    void checkNumber(const QString& number) const;
    void checkCanTakeForeground() const;
    void holdForeground();

    int placeCall(int line, const QString& number, bool isRedialTarget);
    void setCallState(Call& call, int state);
    void farEndAnswers(int callId);
    void farEndBusy(int callId);
    void clearCall(int callId, bool farEndHungUp, const QString& caption = QString());
    void parkReturns(int callId);
    void dropConsultationOf(int callId);
    void endCallById(int callId);
    void holdCallById(int callId);
    // The start of a consultation transfer or a conference: holds the
    // connected foreground call and dials the number on a free line. Returns
    // the held call and the new one; refusals name the purpose ("transfer")
    // and the new call ("consultation").
    std::pair<int, int> holdAndDial(const QString& number, QStringView purpose, QStringView newCall);
    void resumeCallById(int callId);
    void answerCallById(int callId);

    bool acdServerMatches(const QString& server, const QString& port) const;

    void raise(const QString& name, QVariantList args = {});
    void raiseLineUpdate(int line, int callRefOverride = -1);
    void raiseDisplay(const QString& caption, int position);
    void raiseMicVolume();
    void raiseSpkVolume();
    void schedule(int delayMs, std::function<void()> action);
    void flushOutbox();

    SimConfig m_config;
    QList<Line> m_lines;
    QMap<int, Call> m_calls;
    int m_nextCallId = 1;
    std::optional<Consultation> m_consultation;
    QList<int> m_conferenceOrder;
    struct Parked
    {
        QString otherParty;
        int origin = CallOrigin::None;
    };
    QMap<int, Parked> m_parked;
    QString m_lastDialled;

    int m_micLevel = 5;
    int m_speakerLevel = 5;
    bool m_micMuted = false;
    bool m_speakerMuted = false;

    bool m_recordAllCalls = false;
    bool m_recording = false;
    int m_fileFormat = 0;
    int m_compression = 100;
    QString m_recordingDir;
    QString m_recordingFileName;
    bool m_playing = false;
    bool m_voiceWithSmile = false;
    bool m_doNotDisturb = false;
    bool m_forwardAll = false;

    AcdState m_acdState = AcdState::LoggedOut;
    QString m_acdAgent;
    QString m_acdExtension;
    QString m_acdReason;
    QString m_acdFetchedStatus;
    QString m_acdFetchedNotReady;
    QString m_acdFetchedLogout;

    bool m_eventsEnabled = true;
    QList<SimEvent> m_outbox;
    bool m_flushQueued = false;
    int m_epoch = 0; // bumped by reset(); timed actions of an older epoch do nothing
    int m_pendingActions = 0;
    QTimer m_keepAlive;
};
