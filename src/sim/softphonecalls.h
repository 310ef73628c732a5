#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <optional>
#include <utility>

class EventOutbox;
class SoftphoneAudio;
class TimedActions;
struct SimConfig;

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

// The lines of the phone and the calls on them, with the rules a desk phone
// follows: one call per line, at most one call in front (dialling, alerting,
// connected, busy or the conference) and the others held or ringing, a
// consultation for a transfer or a conference, parked calls that come back.
// Every operation either changes the state and posts the events it causes, or
// throws SimError and changes nothing. Audio and recording settings belong to
// SoftphoneAudio; this part only asks it whether a call that connects is
// recorded. softphonecalls.cpp holds the lines, the life of a call and the
// network side, callcontrol.cpp the operations on one call or line, and
// callfeatures.cpp transfer, conference, park and the rest.
class SoftphoneCalls
{
public:
    SoftphoneCalls(const SimConfig& config, EventOutbox& events, TimedActions& timers,
                   const SoftphoneAudio& audio);

    // The configured lines, no call, no parked call, nothing dialled; call
    // ids count from 1 again.
    void reset();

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
    static void checkDtmfDigits(const QString& digits);
    // Digits go to the connected call (or the conference); there must be one.
    void sendDtmf() const;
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
    // Recording switched on marks the connected calls, off every call.
    void setRecording(bool on);

    // The network side.
    int simulateIncomingCall(int line, const QString& callerId);
    void simulateFarEndAnswer(int callId);
    void simulateFarEndBusy(int callId);
    void simulateFarEndHangUp(int callId);
    void simulateMessageWaiting(int line, bool waiting);

    // What the softkeys act on beyond the operations above.
    void checkLine(int line) const;
    void checkCallId(int callId) const;
    int foregroundCallId() const;
    int callOnLine(int line) const;
    // The calls in this state, on the line given or on any line (-1).
    QList<int> callsInState(int state, int line) const;
    bool transferInProgress() const;
    bool conferenceInProgress() const;
    // Holds this call, which must be connected.
    void holdConnectedCall(int callId);
    // Ends this call, whatever its state, without the checks of endCall().
    void endCallById(int callId);
    void dropLastConferee();
    // 0 for callId: there is no such call, the refusal names what is missing.
    void divertToVoicemail(int callId);
    void transferToVoicemail(int callId);
    void toggleForwardAll(int position);
    void toggleDoNotDisturb(int position);
    void showOnDisplay(const QString& caption, int position);

    QList<LineView> lines() const;
    QList<CallView> calls() const;
    int lineCount() const { return int(m_lines.size()); }
    QString lastDialled() const { return m_lastDialled; }
    int parkedCount() const { return int(m_parked.size()); }
    bool doNotDisturb() const { return m_doNotDisturb; }
    bool forwardAll() const { return m_forwardAll; }

private:
    struct Line
    {
        QString number;
        QString label;
        bool offHook = false;
        bool mwi = false;
        int callId = 0;
    };
    // What the window sees of a call, and the bookkeeping of this part.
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
    struct Parked
    {
        QString otherParty;
        int origin = CallOrigin::None;
    };

    static QString partyText(const QString& party);
    static QString captionFor(int state, const QString& party);

    Line& lineAt(int line);
    const Line& lineAt(int line) const;
    Call& callAt(int callId);
    int stateOf(int callId) const;
    int lineStateOf(const Line& line) const;
    QList<int> conferenceMembers() const;
    int freeLine() const;
    // A free line for a new call; refused when there is none.
    int takeFreeLine() const;
    int offHookLineWithoutCall() const;
    void checkNumber(const QString& number) const;
    void checkCanTakeForeground() const;
    void holdForeground();

    // The one way a call comes onto a line: the line takes it (and leaves
    // dial tone), an incoming one is announced, the line and the display
    // show it. A connected call is recorded when recording is on.
    Call& addCall(int id, int line, int state, const QString& otherParty, int origin);
    int placeCall(int line, const QString& number, bool isRedialTarget);
    void setCallState(Call& call, int state);
    void farEndAnswers(int callId);
    void farEndBusy(int callId);
    void clearCall(int callId, bool farEndHungUp, const QString& caption = QString());
    void parkReturns(int callId);
    void dropConsultationOf(int callId);
    void resumeCallById(int callId);
    void answerCallById(int callId);
    // The start of a consultation transfer or a conference: holds the
    // connected foreground call and dials the number on a free line. Returns
    // the held call and the new one; refusals name the purpose ("transfer")
    // and the new call ("consultation").
    std::pair<int, int> holdAndDial(const QString& number, QStringView purpose, QStringView newCall);

    void postLineUpdate(int line, int callRefOverride = -1);
    void postDisplay(const QString& caption, int position);

    const SimConfig& m_config;
    EventOutbox& m_events;
    TimedActions& m_timers;
    const SoftphoneAudio& m_audio;
    QList<Line> m_lines;
    QMap<int, Call> m_calls;
    int m_nextCallId = 1;
    std::optional<Consultation> m_consultation;
    QList<int> m_conferenceOrder;
    QMap<int, Parked> m_parked;
    QString m_lastDialled;
    bool m_doNotDisturb = false;
    bool m_forwardAll = false;
};
