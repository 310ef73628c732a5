#include "sim/softphonemodel.h"

#include "sim/softkeys.h"

SoftphoneModel::SoftphoneModel(SimConfig config, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_startConfig(m_config), m_outbox(&m_events),
      m_timers(&m_events), m_audio(m_config, m_outbox), m_acd(m_config),
      m_calls(m_config, m_outbox, m_timers, m_audio)
{
    connect(&m_keepAlive, &QTimer::timeout, this,
            [this] { m_outbox.post(&SoftphoneEvents::ConnectionKeepAlive); });
    reset();
}

const QStringList& SoftphoneModel::softkeyCatalogue()
{
    return ::softkeyCatalogue();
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
    m_config.defaultFarEnd = m_startConfig.defaultFarEnd;
    m_config.farEndByNumber = m_startConfig.farEndByNumber;
    m_calls.reset();
    m_audio.reset();
    m_acd.reset();
    m_outbox.setEnabled(true);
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

// ---- ACD agent ------------------------------------------------------------

bool SoftphoneModel::acdLogin(const QString& server, const QString& port, const QString& userId,
                              const QString& password, const QString& extension)
{
    return m_acd.login(server, port, userId, password, extension);
}

bool SoftphoneModel::acdReady(const QString& server, const QString& port)
{
    return m_acd.ready(server, port);
}

bool SoftphoneModel::acdNotReady(const QString& server, const QString& port, const QString& reason)
{
    return m_acd.notReady(server, port, reason);
}

bool SoftphoneModel::acdLogout(const QString& server, const QString& port, const QString& reason)
{
    return m_acd.logout(server, port, reason);
}

bool SoftphoneModel::acdQueryStatus(const QString& server, const QString& port)
{
    return m_acd.queryStatus(server, port);
}

bool SoftphoneModel::acdQueryNotReadyStates(const QString& server, const QString& port)
{
    return m_acd.queryNotReadyStates(server, port);
}

bool SoftphoneModel::acdQueryLogoutStates(const QString& server, const QString& port)
{
    return m_acd.queryLogoutStates(server, port);
}

// ---- calls and lines ------------------------------------------------------

void SoftphoneModel::makeCall(const QString& number)
{
    m_calls.makeCall(number);
}

void SoftphoneModel::makeCallFromLine(int line, const QString& number)
{
    m_calls.makeCallFromLine(line, number);
}

void SoftphoneModel::answerCall(int callId)
{
    m_calls.answerCall(callId);
}

void SoftphoneModel::holdCall()
{
    m_calls.holdCall();
}

void SoftphoneModel::resumeCall(int callId)
{
    m_calls.resumeCall(callId);
}

void SoftphoneModel::endCall()
{
    m_calls.endCall();
}

void SoftphoneModel::offHook()
{
    m_calls.offHook();
}

void SoftphoneModel::onHook()
{
    m_calls.onHook();
}

void SoftphoneModel::offHookLine(int line)
{
    m_calls.offHookLine(line);
}

void SoftphoneModel::onHookLine(int line)
{
    m_calls.onHookLine(line);
}

void SoftphoneModel::sendDtmf(const QString& digits)
{
    SoftphoneCalls::checkDtmfDigits(digits);
    // "*" is also the key that stops a file being played.
    if (digits == QLatin1String("*") && m_audio.stopPlayback())
        return;
    m_calls.sendDtmf();
}

void SoftphoneModel::blindTransfer(const QString& number)
{
    m_calls.blindTransfer(number);
}

void SoftphoneModel::initiateTransfer(const QString& number)
{
    m_calls.initiateTransfer(number);
}

void SoftphoneModel::completeTransfer()
{
    m_calls.completeTransfer();
}

void SoftphoneModel::blindConference(const QString& number)
{
    m_calls.blindConference(number);
}

void SoftphoneModel::initiateConference(const QString& number)
{
    m_calls.initiateConference(number);
}

void SoftphoneModel::completeConference()
{
    m_calls.completeConference();
}

void SoftphoneModel::parkCall()
{
    m_calls.parkCall();
}

void SoftphoneModel::pickUp()
{
    m_calls.pickUp();
}

void SoftphoneModel::redial()
{
    m_calls.redial();
}

void SoftphoneModel::showMessages()
{
    m_calls.showMessages();
}

void SoftphoneModel::meetMe(const QString& number)
{
    m_calls.meetMe(number);
}

void SoftphoneModel::phoneStateSnapshot()
{
    m_calls.phoneStateSnapshot();
}

void SoftphoneModel::recordCall(int callId)
{
    m_calls.recordCall(callId);
}

void SoftphoneModel::sendSoftkey(const QString& softkey, int lineId, int callId)
{
    pressSoftkey(m_calls, softkey, lineId, callId);
}

// ---- audio, recording, playback --------------------------------------------

void SoftphoneModel::micVolumeUp()
{
    m_audio.micVolumeUp();
}

void SoftphoneModel::micVolumeDown()
{
    m_audio.micVolumeDown();
}

void SoftphoneModel::speakerVolumeUp()
{
    m_audio.speakerVolumeUp();
}

void SoftphoneModel::speakerVolumeDown()
{
    m_audio.speakerVolumeDown();
}

void SoftphoneModel::muteMic(int state)
{
    m_audio.muteMic(state);
}

void SoftphoneModel::muteSpeaker(bool mute)
{
    m_audio.muteSpeaker(mute);
}

void SoftphoneModel::setRecordAllCalls(bool on)
{
    m_audio.setRecordAllCalls(on);
}

void SoftphoneModel::setRecording(bool on)
{
    m_calls.setRecording(on);
    m_audio.setRecording(on);
}

void SoftphoneModel::setRecordingFileDir(const QString& dir)
{
    m_audio.setRecordingFileDir(dir);
}

void SoftphoneModel::setRecordingFileName(const QString& fileName)
{
    m_audio.setRecordingFileName(fileName);
}

void SoftphoneModel::setRecordingFileFormat(int format)
{
    m_audio.setRecordingFileFormat(format);
}

void SoftphoneModel::setCompressionFormat(int format)
{
    m_audio.setCompressionFormat(format);
}

void SoftphoneModel::playFile(const QString& fileName)
{
    m_audio.playFile(fileName);
}

void SoftphoneModel::setVoiceWithSmile(bool on)
{
    m_audio.setVoiceWithSmile(on);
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
