// The features of the phone beyond one call: transfer and conference, park
// and pick-up, redial, voicemail and meet-me, the snapshot, DTMF, recording a
// call, and what the softkeys need besides.

#include "sim/simconfig.h"
#include "sim/simerror.h"
#include "sim/softphonecalls.h"
#include "sim/softphoneevents.h"
#include "sim/timedactions.h"

namespace {
[[noreturn]] void fail(const QString& reason, const QString& message)
{
    throw SimError{reason, message};
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}
} // namespace

// ---- transfer and conference ------------------------------------------------

void SoftphoneCalls::dropConsultationOf(int callId)
{
    // A consultation ties two calls together, so it ends when either of them is named here; any
    // other id leaves it alone.
    if (m_consultation && (m_consultation->heldCallId == callId || m_consultation->consultCallId == callId))
        m_consultation.reset();
}

bool SoftphoneCalls::transferInProgress() const
{
    return m_consultation && m_consultation->kind == Consultation::Kind::Transfer;
}

bool SoftphoneCalls::conferenceInProgress() const
{
    return m_consultation && m_consultation->kind == Consultation::Kind::Conference;
}

// No second call is placed: the number is only checked and named in the text that goes with
// clearing the connected call.
void SoftphoneCalls::blindTransfer(const QString& number)
{
    checkNumber(number);
    const int id = foregroundCallId();
    if (id == 0 || stateOf(id) != LineState::Connected)
        fail(SimReason::InvalidState, QStringLiteral("No connected call to transfer"));
    clearCall(id, false, QStringLiteral("Transferred to ") + number);
}

// The common first half of a transfer and a conference: holds the connected call and dials the
// second one. It returns the held id and then the new id, so with call 5 connected and call 6
// placed the result is {5, 6}. The two texts only fill in the messages.
std::pair<int, int> SoftphoneCalls::holdAndDial(const QString& number, QStringView purpose,
                                                QStringView newCall)
{
    checkNumber(number);
    if (m_consultation)
        fail(SimReason::InvalidState, QStringLiteral("A transfer or conference is already in progress"));
    const int held = foregroundCallId();
    if (held == 0 || stateOf(held) != LineState::Connected)
        fail(SimReason::InvalidState, QStringLiteral("No connected call to %1").arg(purpose));
    // The line is looked for before the call goes on hold, so that having none leaves the caller
    // connected.
    const int line = freeLine();
    if (line == 0)
        fail(SimReason::InvalidState, QStringLiteral("No free line for the %1 call").arg(newCall));
    setCallState(callAt(held), LineState::Held);
    return {held, placeCall(line, number, false)};
}

void SoftphoneCalls::initiateTransfer(const QString& number)
{
    const auto [held, consult] = holdAndDial(number, u"transfer", u"consultation");
    // Stored only once holdAndDial has returned, so a refused attempt leaves no consultation
    // behind.
    m_consultation = Consultation{Consultation::Kind::Transfer, held, consult};
}

void SoftphoneCalls::completeTransfer()
{
    if (!transferInProgress())
        fail(SimReason::InvalidState, QStringLiteral("No transfer in progress"));
    // A copy, so that both ids stay usable even if clearing the first call resets m_consultation.
    const Consultation c = *m_consultation;
    const int consultState = stateOf(c.consultCallId);
    // Ringback is enough: the transfer may be completed before the target answers. Held is
    // accepted too, for a user who has gone back to the first call.
    if (consultState != LineState::Ringback && consultState != LineState::Connected &&
        consultState != LineState::Held)
        fail(SimReason::InvalidState, QStringLiteral("The transfer target cannot take the call yet"));
    // Read before the consultation call is cleared, because the text for the held call still needs
    // it.
    const QString target = m_calls.value(c.consultCallId).otherParty;
    clearCall(c.consultCallId, false, QStringLiteral("Transferred"));
    clearCall(c.heldCallId, false, QStringLiteral("Transferred to ") + target);
}

// Stores no consultation, so completeConference does not apply here. The new call itself carries
// the id to join once it is answered: with 5 held and 6 dialled, call 6 gets joinOnAnswer 5.
void SoftphoneCalls::blindConference(const QString& number)
{
    const auto [held, added] = holdAndDial(number, u"conference", u"conference");
    callAt(added).joinOnAnswer = held;
}

void SoftphoneCalls::initiateConference(const QString& number)
{
    const auto [held, consult] = holdAndDial(number, u"conference", u"consultation");
    m_consultation = Consultation{Consultation::Kind::Conference, held, consult};
}

void SoftphoneCalls::completeConference()
{
    if (!conferenceInProgress())
        fail(SimReason::InvalidState, QStringLiteral("No conference in progress"));
    const Consultation c = *m_consultation;
    const int consultState = stateOf(c.consultCallId);
    // Unlike a transfer, a conference needs a party who has answered, so Ringback is refused.
    if (consultState != LineState::Connected && consultState != LineState::Held)
        fail(SimReason::InvalidState, QStringLiteral("The conference party has not answered"));
    m_consultation.reset();
    // The order matters to dropLastConferee, which clears the last entry. With 5 held and 6
    // consulted the list is {5, 6}, and 6 is the one dropped.
    m_conferenceOrder = {c.heldCallId, c.consultCallId};
    setCallState(callAt(c.heldCallId), LineState::Conference);
    setCallState(callAt(c.consultCallId), LineState::Conference);
}

void SoftphoneCalls::dropLastConferee()
{
    if (m_conferenceOrder.size() < 2)
        fail(SimReason::InvalidState, QStringLiteral("No conference"));
    clearCall(m_conferenceOrder.last(), false, QStringLiteral("Conferee dropped"));
}

// ---- park and pick-up ---------------------------------------------------------

void SoftphoneCalls::parkCall()
{
    const int id = foregroundCallId();
    if (id == 0 || stateOf(id) != LineState::Connected)
        fail(SimReason::InvalidState, QStringLiteral("No connected call to park"));
    // A copy rather than a reference, since the party's name and origin are needed while the call
    // itself is being cleared.
    const Call call = m_calls[id];
    m_parked.insert(id, Parked{call.otherParty, call.origin});
    clearCall(id, false, QStringLiteral("Parked ") + partyText(call.otherParty));
    // Picking the call up does not cancel this timer. The test for the id makes it do nothing when
    // the call is no longer parked.
    m_timers.schedule(m_config.parkReturnMs, [this, id] {
        if (m_parked.contains(id))
            parkReturns(id);
    });
}

// The parked call rings again under its own id, or is lost without a line.
void SoftphoneCalls::parkReturns(int callId)
{
    // Taking the entry out first means the call can no longer be picked up, whether it finds a
    // line or not. CallParkReturned is posted in both cases, ahead of the call's new state or its
    // hang-up.
    const Parked parked = m_parked.take(callId);
    m_events.post(&SoftphoneEvents::CallParkReturned, parked.otherParty);
    const int line = freeLine();
    if (line == 0) {
        m_events.post(&SoftphoneEvents::DestinationHangUp, callId);
        return;
    }
    // It returns as an incoming call whatever its origin was; pickUp, by contrast, restores the
    // origin stored when it was parked.
    addCall(callId, line, LineState::Ringing, parked.otherParty, CallOrigin::Incoming);
}

void SoftphoneCalls::pickUp()
{
    if (m_parked.isEmpty())
        fail(SimReason::NotFound, QStringLiteral("No call to pick up"));
    checkCanTakeForeground();
    const int line = takeFreeLine();
    holdForeground();
    // The keys are sorted, so the lowest call id comes first: with 7 and 4 parked, 4 is picked up,
    // even if 7 was parked earlier. The entry is removed only after the checks and the choice of
    // line, so a refusal there leaves the call parked.
    const int id = m_parked.firstKey();
    const Parked parked = m_parked.take(id);
    addCall(id, line, LineState::Connected, parked.otherParty, parked.origin);
}

// ---- calls to a number the phone knows ----------------------------------------

void SoftphoneCalls::redial()
{
    if (m_lastDialled.isEmpty())
        fail(SimReason::NotFound, QStringLiteral("No number to redial"));
    // Going through makeCall applies the same checks as a typed number and uses a line that is
    // already off hook.
    makeCall(m_lastDialled);
}

void SoftphoneCalls::showMessages()
{
    if (m_config.voicemailNumber.isEmpty())
        fail(SimReason::NotFound, QStringLiteral("No voicemail number configured"));
    checkCanTakeForeground();
    // The line is asked for before the foreground call is held, so a refusal does not interrupt
    // that call. Unlike makeCall, this does not first look for a line that is off hook.
    const int line = takeFreeLine();
    holdForeground();
    placeCall(line, m_config.voicemailNumber, false);
}

void SoftphoneCalls::meetMe(const QString& number)
{
    checkNumber(number);
    checkCanTakeForeground();
    const int line = takeFreeLine();
    holdForeground();
    placeCall(line, number, false);
}

void SoftphoneCalls::divertToVoicemail(int callId)
{
    // Id 0 stands for no call and gets the same message as a call in the wrong state.
    if (callId == 0 || stateOf(callId) != LineState::Ringing)
        fail(SimReason::InvalidState, QStringLiteral("No ringing call to divert"));
    clearCall(callId, false, QStringLiteral("Diverted to voicemail"));
}

void SoftphoneCalls::transferToVoicemail(int callId)
{
    if (callId == 0 || stateOf(callId) != LineState::Connected)
        fail(SimReason::InvalidState, QStringLiteral("No connected call to transfer"));
    // The number only has to be configured; it is not dialled, and the caller's call is simply
    // cleared.
    if (m_config.voicemailNumber.isEmpty())
        fail(SimReason::NotFound, QStringLiteral("No voicemail number configured"));
    clearCall(callId, false, QStringLiteral("Transferred to voicemail"));
}

// ---- what the phone shows and sends --------------------------------------------

void SoftphoneCalls::phoneStateSnapshot()
{
    // The start and end events enclose the whole picture: first the number of buttons, then an
    // update per line, then one per speed dial.
    m_events.post(&SoftphoneEvents::SnapShotStart);
    m_events.post(&SoftphoneEvents::Buttons, int(m_lines.size() + m_config.speedDials.size()));
    for (int line = 1; line <= m_lines.size(); ++line)
        postLineUpdate(line);
    for (int i = 0; i < m_config.speedDials.size(); ++i) {
        // Speed dials are numbered on from the lines, counting from 1. With 2 lines, the first
        // speed dial (i = 0) is button 3 and the next is 4.
        const int button = int(m_lines.size()) + i + 1;
        m_events.post(&SoftphoneEvents::SpeedDialUpdate, button, m_config.speedDials[i].label, 0, button);
    }
    m_events.post(&SoftphoneEvents::SnapShotEnd);
}

void SoftphoneCalls::checkDtmfDigits(const QString& digits)
{
    static const QString valid = QStringLiteral("0123456789*#ABCD");
    if (digits.isEmpty())
        fail(SimReason::InvalidArgument, QStringLiteral("No DTMF digit given"));
    for (const QChar c : digits) {
        // Lower-case a to d pass as well, since each character is compared in upper case. One
        // wrong character refuses the whole text.
        if (!valid.contains(c.toUpper()))
            fail(SimReason::InvalidArgument, QStringLiteral("Not a DTMF digit: \"%1\"").arg(c));
    }
}

// Only checks that there is a call to carry the tones; it changes no state and posts no event.
void SoftphoneCalls::sendDtmf() const
{
    const int id = foregroundCallId();
    if (id == 0 || (stateOf(id) != LineState::Connected && stateOf(id) != LineState::Conference))
        fail(SimReason::InvalidState, QStringLiteral("DTMF needs a connected call"));
}

void SoftphoneCalls::recordCall(int callId)
{
    checkCallId(callId);
    // A reference, so that the flag set below stays on the stored call.
    Call& call = callAt(callId);
    if (call.state != LineState::Connected && call.state != LineState::Conference)
        fail(SimReason::InvalidState, QStringLiteral("Call %1 is not connected").arg(callId));
    if (call.recording)
        fail(SimReason::InvalidState, QStringLiteral("Call %1 is already being recorded").arg(callId));
    call.recording = true;
    postDisplay(QStringLiteral("Recording ") + partyText(call.otherParty), call.line);
}

// Switching off clears the flag on every call, whatever its state. Switching on reaches only
// connected and conference calls, so a held or ringing call keeps the flag it had. Unlike
// recordCall, it neither refuses a call already being recorded nor shows a text.
void SoftphoneCalls::setRecording(bool on)
{
    for (Call& call : m_calls) {
        if (!on)
            call.recording = false;
        else if (call.state == LineState::Connected || call.state == LineState::Conference)
            call.recording = true;
    }
}

void SoftphoneCalls::toggleForwardAll(int position)
{
    // Flipped before the text is made, so the display tells the new state: from off, it shows
    // "Forward all on".
    m_forwardAll = !m_forwardAll;
    postDisplay(QStringLiteral("Forward all ") + onOff(m_forwardAll), position);
}

void SoftphoneCalls::toggleDoNotDisturb(int position)
{
    m_doNotDisturb = !m_doNotDisturb;
    postDisplay(QStringLiteral("Do not disturb ") + onOff(m_doNotDisturb), position);
}
