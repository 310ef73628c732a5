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

// The simulated softphone, as the D-Bus service and the window see it: the
// parts that hold its state and its operations, owned here in the order they
// need each other: the lines and calls (SoftphoneCalls), the ACD agent
// (AcdAgent), audio and recording (SoftphoneAudio); the softkey table
// (softkeys.h) works on the calls. Callers reach an operation through its
// part (calls().makeCall(n), acd().login(...), audio().micVolumeUp()); the
// model itself has only what no single part can do: registration and the
// keep-alive clock, the operations that span two parts, the network side
// (which tells the views at once), the event sink and Reset.
//
// Every operation either changes the state and queues the events it causes,
// or throws SimError and changes nothing. The events leave through events(),
// on a later turn of the event loop, never from inside the operation. The
// model knows nothing of D-Bus or widgets; it does not play or record sound
// and writes no files.
class SoftphoneModel : public QObject
{
    Q_OBJECT

public:
    using LineView = ::LineView;
    using CallView = ::CallView;

    explicit SoftphoneModel(SimConfig config, QObject* parent = nullptr);

    // Where the model reports what happens.
    SoftphoneEvents* events() { return &m_events; }

    // The parts.
    SoftphoneCalls& calls() { return m_calls; }
    const SoftphoneCalls& calls() const { return m_calls; }
    AcdAgent& acd() { return m_acd; }
    const AcdAgent& acd() const { return m_acd; }
    SoftphoneAudio& audio() { return m_audio; }
    const SoftphoneAudio& audio() const { return m_audio; }

    // Registration with the (simulated) call server and the keep-alive clock.
    void start();

    // DTMF digits; "*" is also the key that stops a file being played.
    void sendDtmf(const QString& digits);
    // Recording on or off: the calls' recording flags and the audio's.
    void setRecording(bool on);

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

    // Timed actions (ringback, far-end answer, park return, registration)
    // still to run, and queued events not yet sent; tests wait for zero.
    int pendingActions() const { return m_timers.pending() + (m_outbox.isEmpty() ? 0 : 1); }
    // Events posted and not yet sent (they leave on a later turn).
    bool eventsQueued() const { return !m_outbox.isEmpty(); }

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
