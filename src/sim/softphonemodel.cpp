/*
 * Ties the parts of the phone together where one operation needs several of them: registration,
 * reset, DTMF and recording. The network-side operations change the calls first and then emit
 * stateChanged() directly, ahead of the queued events; one that throws skips the signal.
 * Registration is a timed action like the others, so reset() drops it and schedules it again if it
 * was still to come.
 */
#include "sim/softphonemodel.h"

// m_startConfig copies m_config, not the parameter, which is already moved from; this relies on
// m_config being declared first.
SoftphoneModel::SoftphoneModel(SimConfig config, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_startConfig(m_config), m_outbox(&m_events),
      m_timers(&m_events), m_audio(m_config, m_outbox), m_acd(m_config),
      m_calls(m_config, m_outbox, m_timers, m_audio)
{
    connect(&m_keepAlive, &QTimer::timeout, this,
            [this] { m_outbox.post(&SoftphoneEvents::ConnectionKeepAlive); });
    reset();
}

void SoftphoneModel::start()
{
    m_started = true;
    scheduleRegistration();
    if (m_config.keepAliveSeconds > 0)
        m_keepAlive.start(m_config.keepAliveSeconds * 1000);
}

void SoftphoneModel::scheduleRegistration()
{
    m_timers.schedule(m_config.registerDelayMs, [this] {
        m_registered = true;
        m_outbox.post(&SoftphoneEvents::StationRegister, true);
        m_outbox.post(&SoftphoneEvents::ConnectionStateChanged, 1);
    });
}

void SoftphoneModel::reset()
{
    m_timers.dropPending();
    // The far-end rules are what setFarEnd() changes in the configuration, so they are copied back
    // from m_startConfig.
    m_config.defaultFarEnd = m_startConfig.defaultFarEnd;
    m_config.farEndByNumber = m_startConfig.farEndByNumber;
    m_calls.reset();
    m_audio.reset();
    m_acd.reset();
    m_outbox.setEnabled(true);
    // Comes after the resets of the parts, so that an event posted by one of them is dropped as
    // well.
    m_outbox.clear();
    // The registration of the start was dropped with the other timed
    // actions: it comes again, as after a fresh start.
    if (m_started && !m_registered)
        scheduleRegistration();
    emit m_events.stateChanged();
}

void SoftphoneModel::setEventsEnabled(bool enabled)
{
    m_outbox.setEnabled(enabled);
    emit m_events.stateChanged();
}

void SoftphoneModel::setFarEnd(const QString& number, const FarEndRule& rule)
{
    if (number.isEmpty())
        m_config.defaultFarEnd = rule;
    else
        m_config.farEndByNumber.insert(number, rule);
}

void SoftphoneModel::sendDtmf(const QString& digits)
{
    // Refused digits throw before playback or a call is touched. A "*" that stops playback is used
    // up and needs no connected call.
    SoftphoneCalls::checkDtmfDigits(digits);
    // "*" is also the key that stops a file being played.
    if (digits == QLatin1String("*") && m_audio.stopPlayback())
        return;
    m_calls.sendDtmf();
}

void SoftphoneModel::setRecording(bool on)
{
    m_calls.setRecording(on);
    m_audio.setRecording(on);
}

// ---- the network side -------------------------------------------------------

int SoftphoneModel::simulateIncomingCall(int line, const QString& callerId)
{
    const int id = m_calls.simulateIncomingCall(line, callerId);
    emit m_events.stateChanged();
    return id;
}

void SoftphoneModel::simulateFarEndAnswer(int callId)
{
    m_calls.simulateFarEndAnswer(callId);
    emit m_events.stateChanged();
}

void SoftphoneModel::simulateFarEndBusy(int callId)
{
    m_calls.simulateFarEndBusy(callId);
    emit m_events.stateChanged();
}

void SoftphoneModel::simulateFarEndHangUp(int callId)
{
    m_calls.simulateFarEndHangUp(callId);
    emit m_events.stateChanged();
}

void SoftphoneModel::simulateMessageWaiting(int line, bool waiting)
{
    m_calls.simulateMessageWaiting(line, waiting);
    emit m_events.stateChanged();
}
