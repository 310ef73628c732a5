/*
 * Keeps the lines and calls of the phone and moves calls through their states, posting a line
 * update and a display text at each state change. A line holds the id of its call, or 0, and a
 * call holds its line number, counted from 1; addCall makes this link and clearCall breaks it.
 * Timers play the far end of an outgoing call and compare a generation count to learn whether the
 * call has moved on. The lookups do not check their argument, so ids and lines from outside must
 * first pass checkCallId or checkLine.
 */
#include "sim/softphonecalls.h"

#include "sim/simconfig.h"
#include "sim/simerror.h"
#include "sim/softphoneaudio.h"
#include "sim/softphoneevents.h"
#include "sim/timedactions.h"

namespace {
[[noreturn]] void fail(const QString& reason, const QString& message)
{
    throw SimError{reason, message};
}

// Held and ringing calls are left out: they can wait beside the call in the foreground.
bool isForegroundState(int state)
{
    return state == LineState::Dialing || state == LineState::Ringback || state == LineState::Connected ||
           state == LineState::Busy || state == LineState::Conference;
}
} // namespace

SoftphoneCalls::SoftphoneCalls(const SimConfig& config, EventOutbox& events, TimedActions& timers,
                               const SoftphoneAudio& audio)
    : m_config(config), m_events(events), m_timers(timers), m_audio(audio)
{
}

void SoftphoneCalls::reset()
{
    // The lines are rebuilt from the configuration, so off-hook and message-waiting marks go with
    // the old ones.
    m_lines.clear();
    for (const LineConfig& line : m_config.lines)
        m_lines.append(Line{line.number, line.label});
    m_calls.clear();
    // Ids start at 1 because 0 stands for no call throughout.
    m_nextCallId = 1;
    m_consultation.reset();
    m_conferenceOrder.clear();
    m_parked.clear();
    m_lastDialled.clear();
    m_doNotDisturb = false;
    m_forwardAll = false;
}

QString SoftphoneCalls::partyText(const QString& party)
{
    return party.isEmpty() ? QStringLiteral("Unknown") : party;
}

QString SoftphoneCalls::captionFor(int state, const QString& party)
{
    switch (state) {
    case LineState::Dialing:
        return QStringLiteral("Dialing ") + party;
    case LineState::Ringback:
        return QStringLiteral("Ringback ") + party;
    case LineState::Ringing:
        return QStringLiteral("Incoming call from ") + partyText(party);
    case LineState::Connected:
        return QStringLiteral("Connected ") + partyText(party);
    case LineState::Held:
        return QStringLiteral("On hold ") + partyText(party);
    case LineState::Busy:
        return QStringLiteral("Busy ") + party;
    case LineState::Conference:
        return QStringLiteral("Conference ") + partyText(party);
    default:
        return QString();
    }
}

// ---- lookups and checks -------------------------------------------------

SoftphoneCalls::Line& SoftphoneCalls::lineAt(int line)
{
    return m_lines[line - 1];
}

const SoftphoneCalls::Line& SoftphoneCalls::lineAt(int line) const
{
    return m_lines[line - 1];
}

void SoftphoneCalls::checkLine(int line) const
{
    if (line < 1 || line > m_lines.size())
        fail(SimReason::InvalidLine,
             QStringLiteral("There is no line %1 (lines 1 to %2)").arg(line).arg(m_lines.size()));
}

SoftphoneCalls::Call& SoftphoneCalls::callAt(int callId)
{
    // For an unknown id, operator[] would insert an empty call, so the id must be known to exist.
    return m_calls[callId];
}

void SoftphoneCalls::checkCallId(int callId) const
{
    if (!m_calls.contains(callId))
        fail(SimReason::InvalidCallId, QStringLiteral("There is no call with id %1").arg(callId));
}

int SoftphoneCalls::stateOf(int callId) const
{
    // value() inserts nothing: an unknown id yields the state of a default Call.
    return m_calls.value(callId).state;
}

int SoftphoneCalls::lineStateOf(const Line& line) const
{
    // A call decides the line's state; the hook counts only for a line without one.
    if (line.callId != 0)
        return stateOf(line.callId);
    return line.offHook ? LineState::OffHook : LineState::Idle;
}

int SoftphoneCalls::foregroundCallId() const
{
    // In a conference several calls qualify, and the first one found is returned.
    for (const Call& call : m_calls) {
        if (isForegroundState(call.state))
            return call.id;
    }
    return 0;
}

int SoftphoneCalls::callOnLine(int line) const
{
    return lineAt(line).callId;
}

QList<int> SoftphoneCalls::callsInState(int state, int line) const
{
    QList<int> ids;
    for (const Call& call : m_calls) {
        if (call.state == state && (line == -1 || call.line == line))
            ids << call.id;
    }
    return ids;
}

QList<int> SoftphoneCalls::conferenceMembers() const
{
    return callsInState(LineState::Conference, -1);
}

int SoftphoneCalls::freeLine() const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        // A line that is off hook without a call has dial tone and is not free.
        if (m_lines[i].callId == 0 && !m_lines[i].offHook)
            return i + 1;
    }
    return 0;
}

int SoftphoneCalls::takeFreeLine() const
{
    const int line = freeLine();
    if (line == 0)
        fail(SimReason::InvalidState, QStringLiteral("No free line"));
    return line;
}

int SoftphoneCalls::offHookLineWithoutCall() const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].callId == 0 && m_lines[i].offHook)
            return i + 1;
    }
    return 0;
}

void SoftphoneCalls::checkNumber(const QString& number) const
{
    if (number.trimmed().isEmpty())
        fail(SimReason::InvalidArgument, QStringLiteral("No number given"));
}

// A new call may take the foreground when nothing is there, or when the call
// there is connected: the phone then holds it, as desk phones do.
void SoftphoneCalls::checkCanTakeForeground() const
{
    // This only checks and changes nothing; the caller holds the connected call afterwards with
    // holdForeground(). Dialing, ringback and busy calls all count as still being set up.
    const int id = foregroundCallId();
    if (id == 0)
        return;
    const int state = stateOf(id);
    if (state == LineState::Conference)
        fail(SimReason::InvalidState, QStringLiteral("A conference is active: end it first"));
    if (state != LineState::Connected)
        fail(SimReason::InvalidState, QStringLiteral("Call %1 is still being set up: end it first").arg(id));
}

void SoftphoneCalls::holdForeground()
{
    const int id = foregroundCallId();
    // Just a connected call is held. A conference or a call being set up is left untouched without
    // an error, so a caller that must refuse those runs checkCanTakeForeground() first.
    if (id != 0 && stateOf(id) == LineState::Connected)
        setCallState(callAt(id), LineState::Held);
}

// ---- events -----------------------------------------------------------------

void SoftphoneCalls::postLineUpdate(int line, int callRefOverride)
{
    const Line& l = lineAt(line);
    // The override matters only when the line has no call. After call 4 ends, clearCall passes 4
    // and the update reads Idle with call 4; without an override the reference is 0.
    int callRef = qMax(callRefOverride, 0);
    QString other;
    int origin = CallOrigin::None;
    if (l.callId != 0) {
        const Call& call = m_calls[l.callId];
        callRef = call.id;
        other = call.otherParty;
        origin = call.origin;
    }
    m_events.post(&SoftphoneEvents::LineUpdate, line, callRef, l.label, l.number, lineStateOf(l), other,
                  origin, l.mwi ? 1 : 0, line);
}

void SoftphoneCalls::postDisplay(const QString& caption, int position)
{
    m_events.post(&SoftphoneEvents::DisplayUpdate, caption, position);
}

void SoftphoneCalls::showOnDisplay(const QString& caption, int position)
{
    postDisplay(caption, position);
}

// ---- the life of a call -------------------------------------------------------

SoftphoneCalls::Call& SoftphoneCalls::addCall(int id, int line, int state, const QString& otherParty,
                                              int origin)
{
    Call call;
    call.id = id;
    call.line = line;
    call.state = state;
    call.otherParty = otherParty;
    call.origin = origin;
    // A call that starts in another state gets its recording flag when it is answered, by either
    // end.
    call.recording = state == LineState::Connected && m_audio.recordsNewCalls();
    // The line must be linked and the call stored before the update is posted, because
    // postLineUpdate reads both.
    Line& l = lineAt(line);
    l.offHook = false;
    l.callId = id;
    Call& added = *m_calls.insert(id, call);
    // For an incoming call this event goes out ahead of the line update that shows it ringing.
    if (state == LineState::Ringing)
        m_events.post(&SoftphoneEvents::IncomingCall, id, l.number, otherParty);
    postLineUpdate(line);
    postDisplay(captionFor(state, otherParty), line);
    return added;
}

void SoftphoneCalls::setCallState(Call& call, int state)
{
    call.state = state;
    // Raising the count makes timers set for the earlier state lapse: one that remembered 1 does
    // nothing once the count is 2.
    ++call.generation;
    postLineUpdate(call.line);
    postDisplay(captionFor(state, call.otherParty), call.line);
}

// Dials on the line: ringback after the configured delay, then what the far
// end of the number does.
int SoftphoneCalls::placeCall(int line, const QString& number, bool isRedialTarget)
{
    const Call& call = addCall(m_nextCallId++, line, LineState::Dialing, number, CallOrigin::Outgoing);
    if (isRedialTarget)
        m_lastDialled = number;

    // The timer gets copies, not the reference, since the call may be gone when it fires.
    const int id = call.id;
    const int generation = call.generation;
    m_timers.schedule(m_config.ringbackDelayMs, [this, id, generation] {
        auto it = m_calls.find(id);
        // A call that was ended fails the first test, and one that changed state meanwhile fails
        // the second.
        if (it == m_calls.end() || it->generation != generation)
            return;
        setCallState(*it, LineState::Ringback);
        // The rule is looked up when ringback starts, by the number dialled.
        const FarEndRule rule = m_config.farEndFor(it->otherParty);
        switch (rule.kind) {
        case FarEndRule::Kind::Answer: {
            // setCallState has just raised the generation, so the answer timer needs the new
            // value; the one captured outside would no longer match. With the default delays,
            // ringback starts 300 ms after dialling and the answer comes 2000 ms later, at 2300
            // ms.
            const int ringing = it->generation;
            m_timers.schedule(rule.delayMs, [this, id, ringing] {
                auto ringingCall = m_calls.find(id);
                if (ringingCall != m_calls.end() && ringingCall->generation == ringing)
                    farEndAnswers(id);
            });
            break;
        }
        case FarEndRule::Kind::Busy:
            farEndBusy(id);
            break;
        case FarEndRule::Kind::Reject:
            // A refusal shows as a hang-up by the far end, right after the ringback update.
            clearCall(id, true);
            break;
        case FarEndRule::Kind::NoAnswer:
            break;
        }
    });
    return id;
}

void SoftphoneCalls::farEndAnswers(int callId)
{
    Call& call = callAt(callId);
    call.recording = m_audio.recordsNewCalls();
    setCallState(call, LineState::Connected);
    m_events.post(&SoftphoneEvents::DestinationPickUp, callId);
    // Taking the value and clearing it in one step means the join is tried once.
    const int joinTo = std::exchange(call.joinOnAnswer, 0);
    // The other call may have ended or been resumed since; then the new call simply stays
    // connected. If call 1 is still held when call 2 answers, call 2 is first reported connected,
    // then both go to Conference.
    if (joinTo != 0 && m_calls.contains(joinTo) && stateOf(joinTo) == LineState::Held) {
        m_conferenceOrder = {joinTo, callId};
        setCallState(callAt(joinTo), LineState::Conference);
        setCallState(callAt(callId), LineState::Conference);
    }
}

void SoftphoneCalls::farEndBusy(int callId)
{
    setCallState(callAt(callId), LineState::Busy);
    m_events.post(&SoftphoneEvents::DestinationBusy, callId);
}

// The call leaves the phone; the Idle update still names it. A conference
// left with one member is no conference any more.
void SoftphoneCalls::clearCall(int callId, bool farEndHungUp, const QString& caption)
{
    // The call is taken out first and kept as a copy: the steps below still need its line, while
    // the searches through m_calls must no longer find it.
    const Call call = m_calls.take(callId);
    Line& line = lineAt(call.line);
    // Freeing the line before the update is what makes it report Idle.
    line.callId = 0;
    line.offHook = false;
    if (farEndHungUp)
        m_events.post(&SoftphoneEvents::DestinationHangUp, callId);
    postLineUpdate(call.line, callId);
    postDisplay(caption.isEmpty() ? QStringLiteral("Call ended") : caption, call.line);
    dropConsultationOf(callId);
    // Calls that were to join this one when answered forget it.
    for (Call& other : m_calls) {
        if (other.joinOnAnswer == callId)
            other.joinOnAnswer = 0;
    }
    // Nothing is removed when the call was not a member, so ending an unrelated call leaves the
    // conference alone. From three members, the first to leave changes nothing for the rest; the
    // second leaves one, which goes back to Connected.
    if (m_conferenceOrder.removeAll(callId) > 0) {
        const QList<int> members = conferenceMembers();
        if (members.size() == 1) {
            m_conferenceOrder.clear();
            setCallState(callAt(members.first()), LineState::Connected);
        }
    }
}

void SoftphoneCalls::endCallById(int callId)
{
    clearCall(callId, false);
}

void SoftphoneCalls::resumeCallById(int callId)
{
    // Holding comes first: once this call is connected too, the search for the foreground call
    // could find it instead of the one to be held.
    holdForeground();
    setCallState(callAt(callId), LineState::Connected);
}

void SoftphoneCalls::answerCallById(int callId)
{
    // The check throws before anything has changed, so a refused answer leaves dial tone and calls
    // as they were.
    checkCanTakeForeground();
    // A line with dial tone is put back on hook, and its update posted, before the call connects.
    if (const int dialTone = offHookLineWithoutCall(); dialTone != 0) {
        lineAt(dialTone).offHook = false;
        postLineUpdate(dialTone);
    }
    holdForeground();
    Call& call = callAt(callId);
    call.recording = m_audio.recordsNewCalls();
    setCallState(call, LineState::Connected);
}

// ---- the network side ---------------------------------------------------------

int SoftphoneCalls::simulateIncomingCall(int line, const QString& callerId)
{
    // Zero or a negative line asks for a free one; with none free the call is refused.
    if (line <= 0)
        line = takeFreeLine();
    checkLine(line);
    const Line& l = lineAt(line);
    // Dial tone alone is enough to make a line count as in use.
    if (l.callId != 0 || l.offHook)
        fail(SimReason::InvalidState, QStringLiteral("Line %1 is in use").arg(line));
    if (m_doNotDisturb)
        fail(SimReason::InvalidState, QStringLiteral("Do not disturb is on"));
    if (m_forwardAll)
        fail(SimReason::InvalidState, QStringLiteral("All calls are forwarded"));
    // The id is drawn after all refusals, so a refused call uses up none.
    return addCall(m_nextCallId++, line, LineState::Ringing, callerId, CallOrigin::Incoming).id;
}

void SoftphoneCalls::simulateFarEndAnswer(int callId)
{
    checkCallId(callId);
    // Dialing is accepted as well, so the far end may answer before ringback has begun.
    const int state = stateOf(callId);
    if (state != LineState::Dialing && state != LineState::Ringback)
        fail(SimReason::InvalidState, QStringLiteral("Call %1 is not ringing at the far end").arg(callId));
    // The state change raises the generation, so a ringback or answer timer still pending for this
    // call lapses.
    farEndAnswers(callId);
}

void SoftphoneCalls::simulateFarEndBusy(int callId)
{
    checkCallId(callId);
    const int state = stateOf(callId);
    if (state != LineState::Dialing && state != LineState::Ringback)
        fail(SimReason::InvalidState, QStringLiteral("Call %1 is not ringing at the far end").arg(callId));
    farEndBusy(callId);
}

void SoftphoneCalls::simulateFarEndHangUp(int callId)
{
    checkCallId(callId);
    // No state is excluded: for a ringing incoming call this is the caller giving up.
    clearCall(callId, true);
}

void SoftphoneCalls::simulateMessageWaiting(int line, bool waiting)
{
    checkLine(line);
    // Stored before the events, because the line update carries the mark too.
    lineAt(line).mwi = waiting;
    m_events.post(&SoftphoneEvents::MWI, waiting ? 1 : 0, line);
    postLineUpdate(line);
}

// ---- views --------------------------------------------------------------------

QList<LineView> SoftphoneCalls::lines() const
{
    // The views are copies, so later changes to lines or calls do not reach a list already handed
    // out.
    QList<LineView> views;
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line& l = m_lines[i];
        views.append(LineView{i + 1, l.number, l.label, lineStateOf(l), l.callId,
                              l.callId != 0 ? m_calls.value(l.callId).otherParty : QString(), l.mwi});
    }
    return views;
}

QList<CallView> SoftphoneCalls::calls() const
{
    QList<CallView> views;
    for (const Call& call : m_calls)
        views.append(call);
    return views;
}
