#pragma once

#include "sim/acdagent.h"
#include "sim/simconfig.h"
#include "sim/softphoneaudio.h"
#include "sim/softphonecalls.h"
#include "sim/softphoneevents.h"
#include "sim/timedactions.h"

#include <QList>
#include <QObject>
#include <QTimer>

// The simulated softphone, as the D-Bus service and the window see it: one
// object with the operations of org.qelt.QeltPc1 and the network side, made
// of its parts: the lines and calls (SoftphoneCalls), the ACD agent
// (AcdAgent), audio and recording (SoftphoneAudio) and the softkey table
// (softkeys.h). Every operation either changes the state and queues the
// events it causes, or throws SimError and changes nothing. The events leave
// through events(), on a later turn of the event loop, never from inside the
// operation. The model knows nothing of D-Bus or widgets; it does not play or
// record sound and writes no files.
class SoftphoneModel : public QObject
{
    Q_OBJECT

public:
    using LineView = ::LineView;
    using CallView = ::CallView;

    explicit SoftphoneModel(SimConfig config, QObject* parent = nullptr);

    // Where the model reports what happens.
    SoftphoneEvents* events() { return &m_events; }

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
    QString acdStatus() const { return m_acd.fetchedStatus(); }
    QString acdNotReadyStates() const { return m_acd.fetchedNotReadyStates(); }
    QString acdLogoutStates() const { return m_acd.fetchedLogoutStates(); }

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

    // The network side, for the window and the simulator interface; views
    // hear stateChanged() at once.
    int simulateIncomingCall(int line, const QString& callerId);
    void simulateFarEndAnswer(int callId);
    void simulateFarEndBusy(int callId);
    void simulateFarEndHangUp(int callId);
    void simulateMessageWaiting(int line, bool waiting);

    void setEventsEnabled(bool enabled);
    bool eventsEnabled() const { return m_outbox.enabled(); }
    // Registered with the (simulated) call server: from StationRegister(true)
    // on, for as long as the program runs (Reset keeps it).
    bool registered() const { return m_registered; }
    // What the far end of number (empty: of the numbers not listed) does from
    // now on, until the next reset.
    void setFarEnd(const QString& number, const FarEndRule& rule);
    // Back to the state right after start: no calls, default levels and
    // settings, agent logged out, events on, the far ends of the
    // configuration. Pending timed actions are dropped; a registration still
    // to come after start() is scheduled anew, RegisterDelayMs from now.
    void reset();

    QList<LineView> lines() const { return m_calls.lines(); }
    QList<CallView> calls() const { return m_calls.calls(); }
    int micLevel() const { return m_audio.micLevel(); }
    int speakerLevel() const { return m_audio.speakerLevel(); }
    bool micMuted() const { return m_audio.micMuted(); }
    bool speakerMuted() const { return m_audio.speakerMuted(); }
    bool recordAllCalls() const { return m_audio.recordAllCalls(); }
    bool recording() const { return m_audio.recording(); }
    int recordingFileFormat() const { return m_audio.recordingFileFormat(); }
    int compressionFormat() const { return m_audio.compressionFormat(); }
    QString recordingFileDir() const { return m_audio.recordingFileDir(); }
    QString recordingFileName() const { return m_audio.recordingFileName(); }
    bool playing() const { return m_audio.playing(); }
    bool voiceWithSmile() const { return m_audio.voiceWithSmile(); }
    bool doNotDisturb() const { return m_calls.doNotDisturb(); }
    bool forwardAll() const { return m_calls.forwardAll(); }
    QString acdStateText() const { return m_acd.stateText(); }
    QString lastDialled() const { return m_calls.lastDialled(); }
    int parkedCount() const { return m_calls.parkedCount(); }
    // Timed actions (ringback, far-end answer, park return, registration)
    // still to run, and queued events not yet sent; tests wait for zero.
    int pendingActions() const { return m_timers.pending() + (m_outbox.isEmpty() ? 0 : 1); }
    // Events posted and not yet sent (they leave on a later turn).
    bool eventsQueued() const { return !m_outbox.isEmpty(); }

    static const QStringList& softkeyCatalogue();

private:
    void scheduleRegistration();

    // The parts refer to the configuration and to one another; they are
    // declared in the order they need each other.
    SimConfig m_config;
    const SimConfig m_startConfig;
    SoftphoneEvents m_events;
    EventOutbox m_outbox;
    TimedActions m_timers;
    SoftphoneAudio m_audio;
    AcdAgent m_acd;
    SoftphoneCalls m_calls;
    QTimer m_keepAlive;
    bool m_registered = false;
    bool m_started = false;
};
