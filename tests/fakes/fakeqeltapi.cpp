/*
 * Turns softphone operations into FakeLog calls and raises component events in the order they
 * came. An operation hands its name and arguments to the log, which may run a during action,
 * throw, or answer. While such an action runs, the log counts the call as waiting, and events
 * given to raiseAsComponent are queued with their arrival time. A zero timer drains the queue once
 * no call waits, or raiseArrivedBefore drains the older part of it sooner. Both go through
 * raiseNext, which makes the arrival time available to handlers through arrivalOfRaisedEvent.
 */
#include "fakeqeltapi.h"

#include <QTimer>

FakeQeltApi::FakeQeltApi(FakeLog& log, QObject* parent) : QELTApi(parent), m_log(log)
{
}

bool FakeQeltApi::AcdLogin(const QString& server, const QString& port, const QString& userId,
                           const QString& password, const QString& extension)
{
    // With no result set for the name, the log gives an invalid QVariant and toBool() makes it
    // false, so a test has to set true for a login that succeeds.
    return m_log
        .call(QStringLiteral("AcdLogin"),
              {QVariant(server), QVariant(port), QVariant(userId), QVariant(password), QVariant(extension)})
        .toBool();
}

bool FakeQeltApi::AcdReady(const QString& server, const QString& port)
{
    return m_log.call(QStringLiteral("AcdReady"), {QVariant(server), QVariant(port)}).toBool();
}

bool FakeQeltApi::AcdQueryNotReadyStates(const QString& server, const QString& port)
{
    return m_log.call(QStringLiteral("AcdQueryNotReadyStates"), {QVariant(server), QVariant(port)}).toBool();
}

QString FakeQeltApi::AcdNotReadyStates()
{
    // Answered from its own name in the log, apart from AcdQueryNotReadyStates: a test sets both
    // results, and without one this gives an empty string.
    return m_log.call(QStringLiteral("AcdNotReadyStates"), QVariantList{}).toString();
}

bool FakeQeltApi::AcdQueryLogoutStates(const QString& server, const QString& port)
{
    return m_log.call(QStringLiteral("AcdQueryLogoutStates"), {QVariant(server), QVariant(port)}).toBool();
}

QString FakeQeltApi::AcdLogoutStates()
{
    return m_log.call(QStringLiteral("AcdLogoutStates"), QVariantList{}).toString();
}

bool FakeQeltApi::AcdLogout(const QString& server, const QString& port, const QString& reason)
{
    return m_log.call(QStringLiteral("AcdLogout"), {QVariant(server), QVariant(port), QVariant(reason)})
        .toBool();
}

bool FakeQeltApi::AcdNotReady(const QString& server, const QString& port, const QString& reason)
{
    return m_log.call(QStringLiteral("AcdNotReady"), {QVariant(server), QVariant(port), QVariant(reason)})
        .toBool();
}

bool FakeQeltApi::AcdQueryStatus(const QString& server, const QString& port)
{
    return m_log.call(QStringLiteral("AcdQueryStatus"), {QVariant(server), QVariant(port)}).toBool();
}

QString FakeQeltApi::AcdStatus()
{
    return m_log.call(QStringLiteral("AcdStatus"), QVariantList{}).toString();
}

void FakeQeltApi::AnswerCall(qint32 callId)
{
    // The answer is dropped, but the call can still throw a failure set for its name or run a
    // during action, as the operations that return a value do.
    m_log.call(QStringLiteral("AnswerCall"), {QVariant(callId)});
}

void FakeQeltApi::MuteSpeaker(bool mute)
{
    m_log.call(QStringLiteral("MuteSpeaker"), {QVariant(mute)});
}

void FakeQeltApi::BlindConference(const QString& number)
{
    m_log.call(QStringLiteral("BlindConference"), {QVariant(number)});
}

void FakeQeltApi::EndCall()
{
    m_log.call(QStringLiteral("EndCall"), QVariantList{});
}

void FakeQeltApi::HoldCall()
{
    m_log.call(QStringLiteral("HoldCall"), QVariantList{});
}

void FakeQeltApi::MakeCall(const QString& number)
{
    m_log.call(QStringLiteral("MakeCall"), {QVariant(number)});
}

void FakeQeltApi::OffHook()
{
    m_log.call(QStringLiteral("OffHook"), QVariantList{});
}

void FakeQeltApi::OnHook()
{
    m_log.call(QStringLiteral("OnHook"), QVariantList{});
}

void FakeQeltApi::MakeCallFromLine(qint32 line, const QString& number)
{
    m_log.call(QStringLiteral("MakeCallFromLine"), {QVariant(line), QVariant(number)});
}

void FakeQeltApi::OffHookLine(qint32 line)
{
    m_log.call(QStringLiteral("OffHookLine"), {QVariant(line)});
}

void FakeQeltApi::OnHookLine(qint32 line)
{
    m_log.call(QStringLiteral("OnHookLine"), {QVariant(line)});
}

void FakeQeltApi::ResumeCall(qint32 callId)
{
    m_log.call(QStringLiteral("ResumeCall"), {QVariant(callId)});
}

void FakeQeltApi::RecordCall(qint32 callId)
{
    m_log.call(QStringLiteral("RecordCall"), {QVariant(callId)});
}

void FakeQeltApi::SendDtmf(const QString& digit)
{
    m_log.call(QStringLiteral("SendDtmf"), {QVariant(digit)});
}

void FakeQeltApi::BlindTransfer(const QString& number)
{
    m_log.call(QStringLiteral("BlindTransfer"), {QVariant(number)});
}

void FakeQeltApi::PhoneStateSnapshot()
{
    m_log.call(QStringLiteral("PhoneStateSnapshot"), QVariantList{});
}

void FakeQeltApi::ShowMessages()
{
    m_log.call(QStringLiteral("ShowMessages"), QVariantList{});
}

void FakeQeltApi::ParkCall()
{
    m_log.call(QStringLiteral("ParkCall"), QVariantList{});
}

void FakeQeltApi::SpeakerVolumeUp()
{
    m_log.call(QStringLiteral("SpeakerVolumeUp"), QVariantList{});
}

void FakeQeltApi::SpeakerVolumeDown()
{
    m_log.call(QStringLiteral("SpeakerVolumeDown"), QVariantList{});
}

void FakeQeltApi::MicVolumeUp()
{
    m_log.call(QStringLiteral("MicVolumeUp"), QVariantList{});
}

void FakeQeltApi::MicVolumeDown()
{
    m_log.call(QStringLiteral("MicVolumeDown"), QVariantList{});
}

void FakeQeltApi::MeetMe(const QString& number)
{
    m_log.call(QStringLiteral("MeetMe"), {QVariant(number)});
}

void FakeQeltApi::MuteMic(qint32 state)
{
    // Recorded as a number, so toString(FakeCall) writes MuteMic(1), where the bool of MuteSpeaker
    // gives MuteSpeaker(true).
    m_log.call(QStringLiteral("MuteMic"), {QVariant(state)});
}

void FakeQeltApi::Redial()
{
    m_log.call(QStringLiteral("Redial"), QVariantList{});
}

void FakeQeltApi::InitiateTransfer(const QString& number)
{
    m_log.call(QStringLiteral("InitiateTransfer"), {QVariant(number)});
}

void FakeQeltApi::CompleteTransfer()
{
    m_log.call(QStringLiteral("CompleteTransfer"), QVariantList{});
}

void FakeQeltApi::PickUp()
{
    m_log.call(QStringLiteral("PickUp"), QVariantList{});
}

void FakeQeltApi::ExitProgram()
{
    m_log.call(QStringLiteral("ExitProgram"), QVariantList{});
}

void FakeQeltApi::PlayFile(const QString& fileName)
{
    m_log.call(QStringLiteral("PlayFile"), {QVariant(fileName)});
}

void FakeQeltApi::RunProgram()
{
    m_log.call(QStringLiteral("RunProgram"), QVariantList{});
}

void FakeQeltApi::RunSilent()
{
    m_log.call(QStringLiteral("RunSilent"), QVariantList{});
}

void FakeQeltApi::InitiateConference(const QString& number)
{
    m_log.call(QStringLiteral("InitiateConference"), {QVariant(number)});
}

void FakeQeltApi::CompleteConference()
{
    m_log.call(QStringLiteral("CompleteConference"), QVariantList{});
}

void FakeQeltApi::SetVoiceWithSmile(bool on)
{
    m_log.call(QStringLiteral("SetVoiceWithSmile"), {QVariant(on)});
}

void FakeQeltApi::SetRecordAllCalls(bool on)
{
    m_log.call(QStringLiteral("SetRecordAllCalls"), {QVariant(on)});
}

void FakeQeltApi::SetRecording(bool on)
{
    m_log.call(QStringLiteral("SetRecording"), {QVariant(on)});
}

void FakeQeltApi::SetRecordingFileDir(const QString& dir)
{
    m_log.call(QStringLiteral("SetRecordingFileDir"), {QVariant(dir)});
}

void FakeQeltApi::SetRecordingFileName(const QString& fileName)
{
    m_log.call(QStringLiteral("SetRecordingFileName"), {QVariant(fileName)});
}

void FakeQeltApi::SetRecordingFileFormat(qint32 format)
{
    m_log.call(QStringLiteral("SetRecordingFileFormat"), {QVariant(format)});
}

void FakeQeltApi::SetCompressionFormat(qint32 format)
{
    m_log.call(QStringLiteral("SetCompressionFormat"), {QVariant(format)});
}

void FakeQeltApi::SetVisible(bool visible)
{
    m_log.call(QStringLiteral("SetVisible"), {QVariant(visible)});
}

void FakeQeltApi::SendSoftkey(const QString& softkey, qint32 lineId, qint32 callId)
{
    m_log.call(QStringLiteral("SendSoftkey"), {QVariant(softkey), QVariant(lineId), QVariant(callId)});
}

void FakeQeltApi::raiseAsComponent(std::function<void()> emitEvent)
{
    // Both conditions are needed. With a call waiting, the event must not reach handlers before
    // the call has returned; with events still held, raising this one now would let it overtake
    // them.
    if (m_log.waiting() == 0 && m_held.empty()) {
        emitEvent();
        return;
    }
    // The arrival time is taken here, not at delivery, so a handler can tell how long ago the
    // event came. Two events that come at 100 and 105 during one call keep those times however
    // late they are raised.
    m_held.push_back({arrivalNow(), std::move(emitEvent)});
    // A timer per held event is harmless: the first to run after the call drains the queue and the
    // others find it empty. With this as context object, no timer fires after the fake is gone.
    QTimer::singleShot(0, this, &FakeQeltApi::deliverHeld);
}

void FakeQeltApi::deliverHeld()
{
    // Not inside a call: the event loop turns until it has answered.
    if (m_log.waiting() > 0) {
        // Tries again on the next turn of the loop. This happens when a during action runs an
        // event loop of its own, which fires the timer while the call still waits; without a new
        // timer the events could stay held.
        if (!m_held.empty())
            QTimer::singleShot(0, this, &FakeQeltApi::deliverHeld);
        return;
    }
    // The queue is read afresh each time round, because a handler may add events to it or take
    // some out through raiseArrivedBefore.
    while (!m_held.empty() && m_log.waiting() == 0)
        raiseNext();
}

void FakeQeltApi::raiseNext()
{
    // Taken out of the queue before it is raised: a handler that gets back here through
    // raiseArrivedBefore or a nested event loop must find the next event, not the same one again.
    const Held next = std::move(m_held.front());
    m_held.pop_front();
    // Raising can nest, so the outer event's time is put back afterwards rather than -1. If the
    // handler of an event from 100 causes one from 105 to be raised, it sees 100 again once that
    // has returned.
    const qint64 outer = m_raisingArrival;
    m_raisingArrival = next.arrival;
    next.emitEvent();
    m_raisingArrival = outer;
}

qint64 FakeQeltApi::arrivalOfRaisedEvent() const
{
    // Below zero means that no held event is being raised; an event raised at once has only just
    // arrived, so the present time is its arrival.
    return m_raisingArrival >= 0 ? m_raisingArrival : arrivalNow();
}

void FakeQeltApi::raiseArrivedBefore(qint64 moment)
{
    // Stops at the first event that is not older, which keeps the order. With events held from
    // 100, 105 and 110, a moment of 105 raises only the first, as the comparison is strict; the
    // rest stay for their timers. While a call waits, nothing is raised.
    while (!m_held.empty() && m_log.waiting() == 0 && m_held.front().arrival < moment)
        raiseNext();
}
