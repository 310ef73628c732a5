/*
 * Plays a desk phone in memory: lines, calls, audio settings and an ACD agent, with timers and
 * simulate methods acting as the network. Phone operations check arguments and state first and
 * leave through fail() before they change anything. They then work on m_lines and m_calls, mostly
 * through placeCall(), setCallState() and clearCall(), which also raise the matching events.
 * Events wait in m_outbox for the event loop, so they come after the operation has returned.
 * Delayed steps go through schedule(), where m_epoch cancels those from before a reset(); a call's
 * generation cancels ringback and answer steps it has moved past.
 */
#include "simulator/softphonemodel.h"

#include "simulator/simerror.h"

#include <QFileInfo>

namespace {
// Microphone and speaker levels run from 0 to this value; reset() clamps the configured levels
// into that range.
constexpr int MaxLevel = 10;

// Throws, so the code after a failed check does not run and may rely on what was checked.
[[noreturn]] void fail(const QString& reason, const QString& message)
{
    throw SimError{reason, message};
}

// The states in which a call occupies the phone. Ringing and held calls are left out, so they can
// exist beside a foreground call. Busy is included: a busy call has to be ended before another one
// can start.
bool isForegroundState(int state)
{
    return state == LineState::Dialing || state == LineState::Ringback || state == LineState::Connected ||
           state == LineState::Busy || state == LineState::Conference;
}

// A caller may come without an id, and the captions still need a name for the party.
QString partyText(const QString& party)
{
    return party.isEmpty() ? QStringLiteral("Unknown") : party;
}

// Dialing, ringback and busy use the party as it is, because those calls are outgoing and were
// placed with a number. Idle and off hook have no caption here and give an empty text.
QString captionFor(int state, const QString& party)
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

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}
} // namespace

// sendSoftkey() accepts exactly these names, case included. A name added here without a branch
// there is accepted but ends in the "not available" display text.
const QStringList& SoftphoneModel::softkeyCatalogue()
{
    static const QStringList names{
        QStringLiteral("redial"),   QStringLiteral("newcall"),     QStringLiteral("hold"),
        QStringLiteral("transfer"), QStringLiteral("cfwdall"),     QStringLiteral("endcall"),
        QStringLiteral("resume"),   QStringLiteral("answer"),      QStringLiteral("conference"),
        QStringLiteral("park"),     QStringLiteral("join"),        QStringLiteral("meetme"),
        QStringLiteral("pickup"),   QStringLiteral("grouppickup"), QStringLiteral("droplastconferee"),
        QStringLiteral("callback"), QStringLiteral("barge"),       QStringLiteral("cbarge"),
        QStringLiteral("dnd"),      QStringLiteral("divertall"),   QStringLiteral("idivert"),
        QStringLiteral("watch"),    QStringLiteral("intercept"),   QStringLiteral("transfervmail")};
    return names;
}

SoftphoneModel::SoftphoneModel(SimConfig config, QObject* parent)
    : QObject(parent), m_config(std::move(config))
{
    // The timer is only connected here; start() sets it running. With events off, raise() drops
    // the keep-alive but the timer goes on.
    connect(&m_keepAlive, &QTimer::timeout, this, [this] { raise(QStringLiteral("ConnectionKeepAlive")); });
    reset();
    m_eventsEnabled = true;
}

// Registration is a scheduled action, so a reset() before the delay is over cancels both of its
// events.
void SoftphoneModel::start()
{
    schedule(m_config.registerDelayMs, [this] {
        raise(QStringLiteral("StationRegister"), {true});
        raise(QStringLiteral("ConnectionStateChanged"), {1});
    });
    // Seconds become milliseconds: 30 gives a timer of 30000 ms. Zero or less leaves keep-alives
    // off.
    if (m_config.keepAliveSeconds > 0)
        m_keepAlive.start(m_config.keepAliveSeconds * 1000);
}

// Brings the phone back to its configured starting state. m_pendingActions is left alone because
// the old timers still fire and count themselves down.
void SoftphoneModel::reset()
{
    // Makes actions scheduled earlier do nothing. Call ids start at 1 again below, so without this
    // an old timer for call 1 could act on a new call 1.
    ++m_epoch;
    m_lines.clear();
    for (const LineConfig& line : m_config.lines)
        m_lines.append(Line{line.number, line.label});
    m_calls.clear();
    m_nextCallId = 1;
    m_consultation.reset();
    m_conferenceOrder.clear();
    m_parked.clear();
    m_lastDialled.clear();
    m_micLevel = qBound(0, m_config.micLevel, MaxLevel);
    m_speakerLevel = qBound(0, m_config.speakerLevel, MaxLevel);
    m_micMuted = false;
    m_speakerMuted = false;
    m_recordAllCalls = false;
    m_recording = false;
    m_fileFormat = 0;
    m_compression = 100;
    m_recordingDir.clear();
    m_recordingFileName.clear();
    m_playing = false;
    m_voiceWithSmile = false;
    m_doNotDisturb = false;
    m_forwardAll = false;
    m_acdState = AcdState::LoggedOut;
    m_acdAgent.clear();
    m_acdExtension.clear();
    m_acdReason.clear();
    m_acdFetchedStatus.clear();
    m_acdFetchedNotReady.clear();
    m_acdFetchedLogout.clear();
    m_eventsEnabled = true;
    // A flush may still be queued. It is harmless: it finds the outbox empty, or delivers events
    // raised after the reset.
    m_outbox.clear();
    emit stateChanged();
}

// Turning events off also discards those waiting, so events raised just before do not slip out
// afterwards.
void SoftphoneModel::setEventsEnabled(bool enabled)
{
    m_eventsEnabled = enabled;
    if (!enabled)
        m_outbox.clear();
}

// ---- lookups and checks -------------------------------------------------

SoftphoneModel::Line& SoftphoneModel::lineAt(int line)
{
    return m_lines[line - 1];
}

const SoftphoneModel::Line& SoftphoneModel::lineAt(int line) const
{
    return m_lines[line - 1];
}

// With four lines, 1 to 4 pass; 0, negative numbers and 5 throw.
void SoftphoneModel::checkLine(int line) const
{
    if (line < 1 || line > m_lines.size())
        fail(SimReason::InvalidLine,
             QStringLiteral("There is no line %1 (lines 1 to %2)").arg(line).arg(m_lines.size()));
}

SoftphoneModel::Call& SoftphoneModel::callAt(int callId)
{
    // The operator inserts a default call when the id is missing, so callers must know that the
    // call exists, for example through checkCallId(). The reference points into m_calls, so
    // changes through it are kept.
    return m_calls[callId];
}

void SoftphoneModel::checkCallId(int callId) const
{
    if (!m_calls.contains(callId))
        fail(SimReason::InvalidCallId, QStringLiteral("There is no call with id %1").arg(callId));
}

// The state is derived, not stored in the line: a call decides it, and offHook counts only when
// there is none.
int SoftphoneModel::lineStateOf(const Line& line) const
{
    if (line.callId != 0)
        return m_calls.value(line.callId).state;
    return line.offHook ? LineState::OffHook : LineState::Idle;
}

// Returns 0 for none, which is no valid id because numbering starts at 1. In a conference several
// calls qualify and the id of the first one found is returned.
int SoftphoneModel::foregroundCallId() const
{
    for (const Call& call : m_calls) {
        if (isForegroundState(call.state))
            return call.id;
    }
    return 0;
}

QList<int> SoftphoneModel::conferenceMembers() const
{
    QList<int> members;
    for (const Call& call : m_calls) {
        if (call.state == LineState::Conference)
            members << call.id;
    }
    return members;
}

// Picks the lowest free line, or 0 when there is none. A line with dial tone is not free;
// offHookLineWithoutCall() finds that one.
int SoftphoneModel::freeLine() const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].callId == 0 && !m_lines[i].offHook)
            return i + 1;
    }
    return 0;
}

int SoftphoneModel::offHookLineWithoutCall() const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].callId == 0 && m_lines[i].offHook)
            return i + 1;
    }
    return 0;
}

// Blanks are removed for this test only; the number itself is dialled as given.
void SoftphoneModel::checkNumber(const QString& number) const
{
    if (number.trimmed().isEmpty())
        fail(SimReason::InvalidArgument, QStringLiteral("No number given"));
}

// A new call may take the foreground when nothing is there, or when the call
// there is connected: the phone then holds it, as desk phones do.
void SoftphoneModel::checkCanTakeForeground() const
{
    // This only checks and does not hold anything. Callers finish their other checks before they
    // call holdForeground(), so a refused operation does not leave the old call on hold.
    const int id = foregroundCallId();
    if (id == 0)
        return;
    const int state = m_calls.value(id).state;
    if (state == LineState::Conference)
        fail(SimReason::InvalidState, QStringLiteral("A conference is active: end it first"));
    if (state != LineState::Connected)
        fail(SimReason::InvalidState, QStringLiteral("Call %1 is still being set up: end it first").arg(id));
}

// Callers run checkCanTakeForeground() first, so what can be in the foreground by now is a
// connected call or nothing. With nothing there, this does nothing.
void SoftphoneModel::holdForeground()
{
    const int id = foregroundCallId();
    if (id != 0 && m_calls.value(id).state == LineState::Connected)
        setCallState(callAt(id), LineState::Held);
}

// ---- events ---------------------------------------------------------------

void SoftphoneModel::raise(const QString& name, QVariantList args)
{
    // With events off the event is lost, not kept for later.
    if (!m_eventsEnabled)
        return;
    m_outbox.append(SimEvent{name, std::move(args)});
    // One zero timer delivers everything raised until the event loop runs again. The operation
    // that raised the events has returned by then, and their order is kept.
    if (!m_flushQueued) {
        m_flushQueued = true;
        QTimer::singleShot(0, this, [this] { flushOutbox(); });
    }
}

void SoftphoneModel::flushOutbox()
{
    // The flag is cleared and the outbox emptied before anything is emitted, so an event raised by
    // a receiver goes into a new batch with its own timer instead of changing the list being
    // walked.
    m_flushQueued = false;
    const QList<SimEvent> events = std::exchange(m_outbox, {});
    for (const SimEvent& event : events) {
        // Tested for each event, because a receiver may turn events off while the batch is being
        // delivered.
        if (m_eventsEnabled)
            emit eventRaised(event);
    }
}

// Reports the line as it is now, so callers change m_lines and m_calls first. callRefOverride
// matters only when the line has no call: clearCall() passes the ended call's id there, so the
// update still says which call has gone. A negative override counts as 0.
void SoftphoneModel::raiseLineUpdate(int line, int callRefOverride)
{
    const Line& l = lineAt(line);
    int callRef = qMax(callRefOverride, 0);
    QString other;
    int origin = CallOrigin::None;
    if (l.callId != 0) {
        const Call& call = m_calls[l.callId];
        callRef = call.id;
        other = call.otherParty;
        origin = call.origin;
    }
    raise(QStringLiteral("LineUpdate"),
          {line, callRef, l.label, l.number, lineStateOf(l), other, origin, l.mwi ? 1 : 0, line});
}

void SoftphoneModel::raiseDisplay(const QString& caption, int position)
{
    raise(QStringLiteral("DisplayUpdate"), {caption, position});
}

void SoftphoneModel::raiseMicVolume()
{
    raise(QStringLiteral("MicVolume"), {m_micLevel, m_micMuted ? 1 : 0});
}

// Unlike MicVolume, this event has no mute field, so a muted speaker is reported as level 0. The
// real level stays in m_speakerLevel and is reported again once the mute ends.
void SoftphoneModel::raiseSpkVolume()
{
    raise(QStringLiteral("SpkVolume"), {m_speakerMuted ? 0 : m_speakerLevel});
}

// Runs an action later, unless reset() comes first. It also emits stateChanged(), so the action
// itself need not. An action may schedule another one, as ringback does for the answer.
void SoftphoneModel::schedule(int delayMs, std::function<void()> action)
{
    ++m_pendingActions;
    const int epoch = m_epoch;
    QTimer::singleShot(delayMs, this, [this, epoch, action = std::move(action)] {
        // Counted down before the epoch test, since cancelled actions were counted too and the
        // number would otherwise never return to zero.
        --m_pendingActions;
        if (epoch != m_epoch)
            return;
        action();
        emit stateChanged();
    });
}

// ---- calls ------------------------------------------------------------------

void SoftphoneModel::setCallState(Call& call, int state)
{
    // The call must be the entry in m_calls, not a copy, because raiseLineUpdate() reads the state
    // from there. The new generation makes ringback and answer timers set for the earlier state do
    // nothing.
    call.state = state;
    ++call.generation;
    raiseLineUpdate(call.line);
    raiseDisplay(captionFor(state, call.otherParty), call.line);
}

// Puts a new outgoing call on the line and starts the timers that play the far end. The caller has
// already checked the line and held the previous call. isRedialTarget is false for consultation,
// conference, voicemail and meet-me calls, so redial() keeps the number dialled before them.
int SoftphoneModel::placeCall(int line, const QString& number, bool isRedialTarget)
{
    Line& l = lineAt(line);
    Call call;
    call.id = m_nextCallId++;
    call.line = line;
    call.state = LineState::Dialing;
    call.otherParty = number;
    call.origin = CallOrigin::Outgoing;
    // Dial tone ends when the call takes the line; it must not come back as OffHook once the call
    // is over.
    l.offHook = false;
    l.callId = call.id;
    // Inserted before the events are raised, because raiseLineUpdate() looks the call up by the id
    // now stored in the line.
    m_calls.insert(call.id, call);
    if (isRedialTarget)
        m_lastDialled = number;
    raiseLineUpdate(line);
    raiseDisplay(captionFor(LineState::Dialing, number), line);

    const int id = call.id;
    const int generation = call.generation;
    // The timer keeps the id and generation, not a reference, since the call may be gone by then.
    // If the far end was made to answer during dialing, the generation has moved on and ringback
    // is skipped.
    schedule(m_config.ringbackDelayMs, [this, id, generation] {
        auto it = m_calls.find(id);
        if (it == m_calls.end() || it->generation != generation)
            return;
        setCallState(*it, LineState::Ringback);
        const FarEndRule rule = m_config.farEndFor(it->otherParty);
        switch (rule.kind) {
        case FarEndRule::Kind::Answer: {
            // Read after the change to Ringback, which raised the generation by one. The answer
            // therefore comes only if the call is still in that same ringback when the second
            // delay ends.
            const int ringing = it->generation;
            schedule(rule.delayMs, [this, id, ringing] {
                auto answered = m_calls.find(id);
                if (answered != m_calls.end() && answered->generation == ringing)
                    farEndAnswers(id);
            });
            break;
        }
        case FarEndRule::Kind::Busy:
            farEndBusy(id);
            break;
        case FarEndRule::Kind::Reject:
            // A rejected call has already gone through Ringback; it then leaves the line as a
            // hang-up by the far end, unlike a busy call, which stays until it is ended.
            clearCall(id, true);
            break;
        case FarEndRule::Kind::NoAnswer:
            // The call stays in Ringback until the user or a simulate method ends or changes it.
            break;
        }
    });
    return id;
}

void SoftphoneModel::farEndAnswers(int callId)
{
    Call& call = callAt(callId);
    // Recording is decided when the call connects, from both switches as they are at that moment.
    call.recording = m_recordAllCalls || m_recording;
    setCallState(call, LineState::Connected);
    raise(QStringLiteral("DestinationPickUp"), {callId});
    // Set by blindConference() to the held call. It is cleared as it is read, so the join is tried
    // once. If the held call has ended or is no longer held, the new call just stays connected.
    const int joinTo = std::exchange(call.joinOnAnswer, 0);
    if (joinTo != 0 && m_calls.contains(joinTo) && m_calls[joinTo].state == LineState::Held) {
        m_conferenceOrder = {joinTo, callId};
        setCallState(callAt(joinTo), LineState::Conference);
        setCallState(callAt(callId), LineState::Conference);
    }
}

// The call keeps its line and counts as foreground until it is ended, so other calls are refused
// meanwhile.
void SoftphoneModel::farEndBusy(int callId)
{
    setCallState(callAt(callId), LineState::Busy);
    raise(QStringLiteral("DestinationBusy"), {callId});
}

// The common way out for a call, whether it is ended, transferred, parked, diverted or dropped. It
// frees the line, raises the events and then removes what other parts still remember of the call.
// An empty caption means "Call ended".
void SoftphoneModel::clearCall(int callId, bool farEndHungUp, const QString& caption)
{
    // Taken out as a copy, because its line is still needed after the entry is gone.
    const Call call = m_calls.take(callId);
    Line& line = lineAt(call.line);
    line.callId = 0;
    line.offHook = false;
    if (farEndHungUp)
        raise(QStringLiteral("DestinationHangUp"), {callId});
    // The line is empty by now, so the id is passed along to tell receivers which call ended.
    raiseLineUpdate(call.line, callId);
    raiseDisplay(caption.isEmpty() ? QStringLiteral("Call ended") : caption, call.line);
    dropConsultationOf(callId);
    // A blind conference may still be waiting to join this call; the link is removed so that its
    // answer does not look for it.
    for (Call& other : m_calls) {
        if (other.joinOnAnswer == callId)
            other.joinOnAnswer = 0;
    }
    // A conference needs two parties. When call 3 leaves the conference of 2 and 3, call 2 becomes
    // an ordinary connected call again and can be held or transferred. endCall() empties the order
    // first, which skips this step.
    if (m_conferenceOrder.removeAll(callId) > 0) {
        const QList<int> members = conferenceMembers();
        if (members.size() == 1) {
            m_conferenceOrder.clear();
            setCallState(callAt(members.first()), LineState::Connected);
        }
    }
}

// A consultation needs both of its calls, so the end of either one cancels it. The other call
// keeps its state.
void SoftphoneModel::dropConsultationOf(int callId)
{
    if (m_consultation && (m_consultation->heldCallId == callId || m_consultation->consultCallId == callId))
        m_consultation.reset();
}

void SoftphoneModel::endCallById(int callId)
{
    clearCall(callId, false);
}

void SoftphoneModel::holdCallById(int callId)
{
    setCallState(callAt(callId), LineState::Held);
}

// The hold comes first, so two calls are not connected at the same time. The caller has checked
// that the foreground may be taken.
void SoftphoneModel::resumeCallById(int callId)
{
    holdForeground();
    setCallState(callAt(callId), LineState::Connected);
}

// Expects a ringing call. The check can still refuse, and it stands before any change, so the call
// then goes on ringing.
void SoftphoneModel::answerCallById(int callId)
{
    checkCanTakeForeground();
    // Answering ends a dial tone waiting on another line; otherwise that line would stay off hook
    // beside the call.
    if (const int dialTone = offHookLineWithoutCall(); dialTone != 0) {
        lineAt(dialTone).offHook = false;
        raiseLineUpdate(dialTone);
    }
    holdForeground();
    Call& call = callAt(callId);
    call.recording = m_recordAllCalls || m_recording;
    setCallState(call, LineState::Connected);
}

void SoftphoneModel::makeCall(const QString& number)
{
    checkNumber(number);
    checkCanTakeForeground();
    int line = offHookLineWithoutCall();
    if (line == 0)
        line = freeLine();
    if (line == 0)
        fail(SimReason::InvalidState, QStringLiteral("No free line"));
    holdForeground();
    placeCall(line, number, true);
}

void SoftphoneModel::makeCallFromLine(int line, const QString& number)
{
    checkLine(line);
    checkNumber(number);
    // A line that is off hook without a call passes, and placeCall() then turns its dial tone into
    // the call.
    if (lineAt(line).callId != 0)
        fail(SimReason::InvalidState, QStringLiteral("Line %1 is in use").arg(line));
    checkCanTakeForeground();
    holdForeground();
    placeCall(line, number, true);
}

void SoftphoneModel::answerCall(int callId)
{
    checkCallId(callId);
    if (m_calls[callId].state != LineState::Ringing)
        fail(SimReason::InvalidState, QStringLiteral("Call %1 is not ringing").arg(callId));
    answerCallById(callId);
}

void SoftphoneModel::holdCall()
{
    const int id = foregroundCallId();
    // The conference gets its own message; the next check would refuse it too, but would say that
    // there is no connected call.
    if (id != 0 && m_calls[id].state == LineState::Conference)
        fail(SimReason::InvalidState, QStringLiteral("A conference cannot be held"));
    if (id == 0 || m_calls[id].state != LineState::Connected)
        fail(SimReason::InvalidState, QStringLiteral("No connected call to hold"));
    holdCallById(id);
}

void SoftphoneModel::resumeCall(int callId)
{
    checkCallId(callId);
    if (m_calls[callId].state != LineState::Held)
        fail(SimReason::InvalidState, QStringLiteral("Call %1 is not on hold").arg(callId));
    checkCanTakeForeground();
    resumeCallById(callId);
}

// Ends the foreground call or the whole conference; without either, it ends a dial tone. Held and
// ringing calls are not touched.
void SoftphoneModel::endCall()
{
    const int id = foregroundCallId();
    if (id != 0) {
        if (m_calls[id].state == LineState::Conference) {
            m_conferenceOrder.clear(); // the last member must not fall back to Connected
            // conferenceMembers() returns a separate list of ids, so clearCall() can remove
            // entries from m_calls during the loop.
            for (int member : conferenceMembers())
                clearCall(member, false);
        } else {
            clearCall(id, false);
        }
        return;
    }
    if (const int line = offHookLineWithoutCall(); line != 0) {
        lineAt(line).offHook = false;
        raiseLineUpdate(line);
        return;
    }
    fail(SimReason::InvalidState, QStringLiteral("No active call to end"));
}

// Lifting the handset answers a ringing call if there is one; otherwise it gives dial tone on the
// lowest free line and holds a connected call.
void SoftphoneModel::offHook()
{
    for (const Call& call : m_calls) {
        if (call.state == LineState::Ringing) {
            // The loop must end here, since answering changes the calls it is walking through.
            answerCallById(call.id);
            return;
        }
    }
    if (offHookLineWithoutCall() != 0)
        fail(SimReason::InvalidState, QStringLiteral("The phone is already off hook"));
    checkCanTakeForeground();
    const int line = freeLine();
    if (line == 0)
        fail(SimReason::InvalidState, QStringLiteral("No free line"));
    holdForeground();
    lineAt(line).offHook = true;
    raiseLineUpdate(line);
    raiseDisplay(QStringLiteral("Enter number"), line);
}

void SoftphoneModel::onHook()
{
    // Checked here so that the message speaks of the hook; endCall() would fail as well, but with
    // a text about calls.
    if (foregroundCallId() == 0 && offHookLineWithoutCall() == 0)
        fail(SimReason::InvalidState, QStringLiteral("The phone is already on hook"));
    endCall();
}

void SoftphoneModel::offHookLine(int line)
{
    checkLine(line);
    Line& l = lineAt(line);
    if (l.callId != 0) {
        // A ringing call is the one case where a line with a call can be taken off hook: it is
        // answered.
        if (m_calls[l.callId].state != LineState::Ringing)
            fail(SimReason::InvalidState, QStringLiteral("Line %1 is in use").arg(line));
        answerCallById(l.callId);
        return;
    }
    if (l.offHook)
        fail(SimReason::InvalidState, QStringLiteral("Line %1 is already off hook").arg(line));
    checkCanTakeForeground();
    // Dial tone moves here from another line, so only one line has it at a time. offHook() refuses
    // in that situation instead.
    if (const int other = offHookLineWithoutCall(); other != 0) {
        lineAt(other).offHook = false;
        raiseLineUpdate(other);
    }
    holdForeground();
    l.offHook = true;
    raiseLineUpdate(line);
    raiseDisplay(QStringLiteral("Enter number"), line);
}

// Works on the given line whatever is in the foreground, so it can end a held call. A ringing call
// is refused and goes on ringing.
void SoftphoneModel::onHookLine(int line)
{
    checkLine(line);
    Line& l = lineAt(line);
    if (l.callId != 0) {
        if (m_calls[l.callId].state == LineState::Ringing)
            fail(SimReason::InvalidState,
                 QStringLiteral("Line %1 is ringing: answer or end the call").arg(line));
        clearCall(l.callId, false);
        return;
    }
    if (!l.offHook)
        fail(SimReason::InvalidState, QStringLiteral("Line %1 is already on hook").arg(line));
    l.offHook = false;
    raiseLineUpdate(line);
}

// Checks the digits and the state; apart from stopping playback it changes nothing and raises no
// event. One bad character refuses the whole text, while small letters a to d are accepted.
void SoftphoneModel::sendDtmf(const QString& digits)
{
    static const QString valid = QStringLiteral("0123456789*#ABCD");
    if (digits.isEmpty())
        fail(SimReason::InvalidArgument, QStringLiteral("No DTMF digit given"));
    for (const QChar c : digits) {
        if (!valid.contains(c.toUpper()))
            fail(SimReason::InvalidArgument, QStringLiteral("Not a DTMF digit: \"%1\"").arg(c));
    }
    // "*" is also the key that stops a file being played.
    if (m_playing && digits == QLatin1String("*")) {
        // Only the single digit "*" does this, and no call is needed. The same digit during a
        // connected call is ordinary DTMF once nothing is playing.
        m_playing = false;
        raiseDisplay(QStringLiteral("Playback stopped"), 0);
        return;
    }
    const int id = foregroundCallId();
    if (id == 0 || (m_calls[id].state != LineState::Connected && m_calls[id].state != LineState::Conference))
        fail(SimReason::InvalidState, QStringLiteral("DTMF needs a connected call"));
}

// The number is not dialled: the call leaves this phone, and the number appears in the display
// text alone.
void SoftphoneModel::blindTransfer(const QString& number)
{
    checkNumber(number);
    const int id = foregroundCallId();
    if (id == 0 || m_calls[id].state != LineState::Connected)
        fail(SimReason::InvalidState, QStringLiteral("No connected call to transfer"));
    clearCall(id, false, QStringLiteral("Transferred to ") + number);
}

// Shared start of transfers and conferences: it holds the connected call, dials a second one and
// returns both ids, the held one first. purpose and newCall only fill in the error messages.
std::pair<int, int> SoftphoneModel::holdAndDial(const QString& number, QStringView purpose,
                                                QStringView newCall)
{
    checkNumber(number);
    if (m_consultation)
        fail(SimReason::InvalidState, QStringLiteral("A transfer or conference is already in progress"));
    const int held = foregroundCallId();
    if (held == 0 || m_calls[held].state != LineState::Connected)
        fail(SimReason::InvalidState, QStringLiteral("No connected call to %1").arg(purpose));
    // The line is found before the call is put on hold, so a lack of lines leaves the call
    // connected.
    const int line = freeLine();
    if (line == 0)
        fail(SimReason::InvalidState, QStringLiteral("No free line for the %1 call").arg(newCall));
    holdCallById(held);
    return {held, placeCall(line, number, false)};
}

void SoftphoneModel::initiateTransfer(const QString& number)
{
    const auto [held, consult] = holdAndDial(number, u"transfer", u"consultation");
    m_consultation = Consultation{Consultation::Kind::Transfer, held, consult};
}

// The target may still be ringing: Ringback is enough, while dialing and busy are refused. Both
// calls then leave the phone.
void SoftphoneModel::completeTransfer()
{
    if (!m_consultation || m_consultation->kind != Consultation::Kind::Transfer)
        fail(SimReason::InvalidState, QStringLiteral("No transfer in progress"));
    // Copied, because the first clearCall() below resets m_consultation. The target's number is
    // read early for the same reason: its call is gone when the second caption is built.
    const Consultation c = *m_consultation;
    const int consultState = m_calls.value(c.consultCallId).state;
    if (consultState != LineState::Ringback && consultState != LineState::Connected &&
        consultState != LineState::Held)
        fail(SimReason::InvalidState, QStringLiteral("The transfer target cannot take the call yet"));
    const QString target = m_calls.value(c.consultCallId).otherParty;
    clearCall(c.consultCallId, false, QStringLiteral("Transferred"));
    clearCall(c.heldCallId, false, QStringLiteral("Transferred to ") + target);
}

// Sets no consultation, so there is nothing to complete: farEndAnswers() joins the two calls as
// soon as the new one is answered.
void SoftphoneModel::blindConference(const QString& number)
{
    const auto [held, added] = holdAndDial(number, u"conference", u"conference");
    callAt(added).joinOnAnswer = held;
}

void SoftphoneModel::initiateConference(const QString& number)
{
    const auto [held, consult] = holdAndDial(number, u"conference", u"consultation");
    m_consultation = Consultation{Consultation::Kind::Conference, held, consult};
}

void SoftphoneModel::completeConference()
{
    if (!m_consultation || m_consultation->kind != Consultation::Kind::Conference)
        fail(SimReason::InvalidState, QStringLiteral("No conference in progress"));
    const Consultation c = *m_consultation;
    const int consultState = m_calls.value(c.consultCallId).state;
    // Stricter than a transfer: the party must have answered, so Ringback is refused. Held is
    // accepted, because the user may have gone back to the first call.
    if (consultState != LineState::Connected && consultState != LineState::Held)
        fail(SimReason::InvalidState, QStringLiteral("The conference party has not answered"));
    m_consultation.reset();
    // The order decides who is last. With calls 2 and 3, "droplastconferee" drops 3, the one added
    // later.
    m_conferenceOrder = {c.heldCallId, c.consultCallId};
    setCallState(callAt(c.heldCallId), LineState::Conference);
    setCallState(callAt(c.consultCallId), LineState::Conference);
}

void SoftphoneModel::parkCall()
{
    const int id = foregroundCallId();
    if (id == 0 || m_calls[id].state != LineState::Connected)
        fail(SimReason::InvalidState, QStringLiteral("No connected call to park"));
    // Copied before clearCall() removes the entry. The parked call keeps its id but no line, so
    // the line is free for other calls.
    const Call call = m_calls[id];
    m_parked.insert(id, Parked{call.otherParty, call.origin});
    clearCall(id, false, QStringLiteral("Parked ") + partyText(call.otherParty));
    // The timer looks in m_parked first, because pickUp() may have taken the call out by then.
    schedule(m_config.parkReturnMs, [this, id] {
        if (m_parked.contains(id))
            parkReturns(id);
    });
}

// The parked call rings again under its old id. It counts as incoming even if it was dialled from
// here, since it now comes in from the network.
void SoftphoneModel::parkReturns(int callId)
{
    const Parked parked = m_parked.take(callId);
    raise(QStringLiteral("CallParkReturned"), {parked.otherParty});
    const int line = freeLine();
    if (line == 0) {
        // Without a free line the call cannot ring. It has already left m_parked, so it is lost
        // and reported as hung up.
        raise(QStringLiteral("DestinationHangUp"), {callId});
        return;
    }
    Call call;
    call.id = callId;
    call.line = line;
    call.state = LineState::Ringing;
    call.otherParty = parked.otherParty;
    call.origin = CallOrigin::Incoming;
    // The call and the line's link to it are both stored before the events, which read them.
    m_calls.insert(callId, call);
    lineAt(line).callId = callId;
    raise(QStringLiteral("IncomingCall"), {callId, lineAt(line).number, parked.otherParty});
    raiseLineUpdate(line);
    raiseDisplay(captionFor(LineState::Ringing, parked.otherParty), line);
}

void SoftphoneModel::pickUp()
{
    if (m_parked.isEmpty())
        fail(SimReason::NotFound, QStringLiteral("No call to pick up"));
    checkCanTakeForeground();
    const int line = freeLine();
    if (line == 0)
        fail(SimReason::InvalidState, QStringLiteral("No free line"));
    holdForeground();
    // The lowest call id comes first, not the call parked longest: with 5 parked before 3, call 3
    // is picked up. Unlike a returning call, it keeps its original origin.
    const int id = m_parked.firstKey();
    const Parked parked = m_parked.take(id);
    Call call;
    call.id = id;
    call.line = line;
    call.otherParty = parked.otherParty;
    call.origin = parked.origin;
    call.recording = m_recordAllCalls || m_recording;
    m_calls.insert(id, call);
    lineAt(line).callId = id;
    setCallState(callAt(id), LineState::Connected);
}

void SoftphoneModel::redial()
{
    if (m_lastDialled.isEmpty())
        fail(SimReason::NotFound, QStringLiteral("No number to redial"));
    // Goes through makeCall(), so redialling obeys the same rules for foreground and line, and the
    // number stays the redial target.
    makeCall(m_lastDialled);
}

// Checks the configured number before the line, so a phone without voicemail says so even when
// every line is in use.
void SoftphoneModel::showMessages()
{
    if (m_config.voicemailNumber.isEmpty())
        fail(SimReason::NotFound, QStringLiteral("No voicemail number configured"));
    checkCanTakeForeground();
    const int line = freeLine();
    if (line == 0)
        fail(SimReason::InvalidState, QStringLiteral("No free line"));
    holdForeground();
    placeCall(line, m_config.voicemailNumber, false);
}

void SoftphoneModel::meetMe(const QString& number)
{
    checkNumber(number);
    checkCanTakeForeground();
    const int line = freeLine();
    if (line == 0)
        fail(SimReason::InvalidState, QStringLiteral("No free line"));
    holdForeground();
    placeCall(line, number, false);
}

// Sends the whole button layout between a start and an end event. Speed dials are numbered after
// the lines: with 2 lines and 3 speed dials, Buttons reports 5 and the speed dials are buttons 3,
// 4 and 5. It goes through raise(), so with events off nothing is sent.
void SoftphoneModel::phoneStateSnapshot()
{
    raise(QStringLiteral("SnapShotStart"));
    raise(QStringLiteral("Buttons"), {int(m_lines.size() + m_config.speedDials.size())});
    for (int line = 1; line <= m_lines.size(); ++line)
        raiseLineUpdate(line);
    for (int i = 0; i < m_config.speedDials.size(); ++i) {
        const int button = int(m_lines.size()) + i + 1;
        raise(QStringLiteral("SpeedDialUpdate"), {button, m_config.speedDials[i].label, 0, button});
    }
    raise(QStringLiteral("SnapShotEnd"));
}

// Marks this one call and leaves the global switches alone. Asking twice is an error, unlike
// setRecording().
void SoftphoneModel::recordCall(int callId)
{
    checkCallId(callId);
    Call& call = callAt(callId);
    if (call.state != LineState::Connected && call.state != LineState::Conference)
        fail(SimReason::InvalidState, QStringLiteral("Call %1 is not connected").arg(callId));
    if (call.recording)
        fail(SimReason::InvalidState, QStringLiteral("Call %1 is already being recorded").arg(callId));
    call.recording = true;
    raiseDisplay(QStringLiteral("Recording ") + partyText(call.otherParty), call.line);
}

// Turns a key name into the matching operation. -1 means "not given" for both ids; other values
// must exist, and they are checked even for keys that do not use them.
void SoftphoneModel::sendSoftkey(const QString& softkey, int lineId, int callId)
{
    if (!softkeyCatalogue().contains(softkey))
        fail(SimReason::InvalidArgument, QStringLiteral("Unknown softkey: \"%1\"").arg(softkey));
    if (lineId != -1)
        checkLine(lineId);
    if (callId != -1)
        checkCallId(callId);
    // Position 0 stands for the phone as a whole, used in display texts when no line was given.
    const int position = lineId > 0 ? lineId : 0;
    // Looks for a call in the given state, on the given line or on any line for -1. It returns 0
    // when there is none.
    auto firstInState = [this, lineId](int state) {
        for (const Call& call : m_calls) {
            if (call.state == state && (lineId == -1 || call.line == lineId))
                return call.id;
        }
        return 0;
    };

    if (softkey == QLatin1String("redial")) {
        redial();
    } else if (softkey == QLatin1String("newcall")) {
        // Without a line this is offHook(), which answers a ringing call before it offers dial
        // tone.
        lineId != -1 ? offHookLine(lineId) : offHook();
    } else if (softkey == QLatin1String("hold")) {
        if (callId == -1)
            return holdCall();
        // With an id, a conference member is refused too, since its state is Conference and not
        // Connected.
        if (m_calls[callId].state != LineState::Connected)
            fail(SimReason::InvalidState, QStringLiteral("Call %1 is not connected").arg(callId));
        holdCallById(callId);
    } else if (softkey == QLatin1String("resume")) {
        if (callId != -1)
            return resumeCall(callId);
        // Without an id the choice must be clear: one held call is resumed, several are refused
        // instead of guessing. A line given narrows the search.
        QList<int> held;
        for (const Call& call : m_calls) {
            if (call.state == LineState::Held && (lineId == -1 || call.line == lineId))
                held << call.id;
        }
        if (held.isEmpty())
            fail(SimReason::InvalidState, QStringLiteral("No held call"));
        if (held.size() > 1)
            fail(SimReason::InvalidArgument, QStringLiteral("Several calls are held: give the call id"));
        resumeCall(held.first());
    } else if (softkey == QLatin1String("answer")) {
        const int id = callId != -1 ? callId : firstInState(LineState::Ringing);
        if (id == 0)
            fail(SimReason::InvalidState, QStringLiteral("No ringing call"));
        answerCall(id);
    } else if (softkey == QLatin1String("endcall")) {
        // From the narrowest target to the widest: the given call, then the call on the given
        // line, then whatever endCall() finds. The first two also end held and ringing calls.
        if (callId != -1)
            return endCallById(callId);
        if (lineId != -1 && lineAt(lineId).callId != 0)
            return endCallById(lineAt(lineId).callId);
        endCall();
    } else if (softkey == QLatin1String("transfer")) {
        if (!m_consultation || m_consultation->kind != Consultation::Kind::Transfer)
            fail(SimReason::InvalidState, QStringLiteral("Start the transfer with a number first"));
        completeTransfer();
    } else if (softkey == QLatin1String("conference") || softkey == QLatin1String("join")) {
        if (!m_consultation || m_consultation->kind != Consultation::Kind::Conference)
            fail(SimReason::InvalidState, QStringLiteral("Start the conference with a number first"));
        completeConference();
    } else if (softkey == QLatin1String("cfwdall") || softkey == QLatin1String("divertall")) {
        m_forwardAll = !m_forwardAll;
        raiseDisplay(QStringLiteral("Forward all ") + onOff(m_forwardAll), position);
    } else if (softkey == QLatin1String("dnd")) {
        m_doNotDisturb = !m_doNotDisturb;
        raiseDisplay(QStringLiteral("Do not disturb ") + onOff(m_doNotDisturb), position);
    } else if (softkey == QLatin1String("park")) {
        // Only the foreground call can be parked, so another id is refused; parkCall() then checks
        // that the call is connected.
        if (callId != -1 && callId != foregroundCallId())
            fail(SimReason::InvalidState, QStringLiteral("Call %1 is not the connected call").arg(callId));
        parkCall();
    } else if (softkey == QLatin1String("meetme")) {
        fail(SimReason::InvalidArgument, QStringLiteral("Meet-me needs a number: use MeetMe"));
    } else if (softkey == QLatin1String("pickup") || softkey == QLatin1String("grouppickup")) {
        pickUp();
    } else if (softkey == QLatin1String("droplastconferee")) {
        // The last entry is the party that joined later. clearCall() turns the remaining member
        // back into a connected call.
        if (m_conferenceOrder.size() < 2)
            fail(SimReason::InvalidState, QStringLiteral("No conference"));
        clearCall(m_conferenceOrder.last(), false, QStringLiteral("Conferee dropped"));
    } else if (softkey == QLatin1String("idivert")) {
        // The state is tested again because a given id may belong to a call in any state;
        // firstInState() finds only ringing ones.
        const int id = callId != -1 ? callId : firstInState(LineState::Ringing);
        if (id == 0 || m_calls[id].state != LineState::Ringing)
            fail(SimReason::InvalidState, QStringLiteral("No ringing call to divert"));
        clearCall(id, false, QStringLiteral("Diverted to voicemail"));
    } else if (softkey == QLatin1String("transfervmail")) {
        const int id = callId != -1 ? callId : foregroundCallId();
        if (id == 0 || m_calls[id].state != LineState::Connected)
            fail(SimReason::InvalidState, QStringLiteral("No connected call to transfer"));
        if (m_config.voicemailNumber.isEmpty())
            fail(SimReason::NotFound, QStringLiteral("No voicemail number configured"));
        clearCall(id, false, QStringLiteral("Transferred to voicemail"));
    } else {
        // callback, barge, cbarge, watch, intercept: services of the call
        // server that a lone phone cannot play; the display says so.
        raiseDisplay(softkey + QStringLiteral(" not available"), position);
    }
}

// ---- audio, recording, playback --------------------------------------------

void SoftphoneModel::micVolumeUp()
{
    // At the limit the level stays put, yet the event is raised, so each key press gets an answer.
    // From 10 it stays 10.
    m_micLevel = qMin(m_micLevel + 1, MaxLevel);
    raiseMicVolume();
}

void SoftphoneModel::micVolumeDown()
{
    m_micLevel = qMax(m_micLevel - 1, 0);
    raiseMicVolume();
}

void SoftphoneModel::speakerVolumeUp()
{
    m_speakerLevel = qMin(m_speakerLevel + 1, MaxLevel);
    raiseSpkVolume();
}

void SoftphoneModel::speakerVolumeDown()
{
    m_speakerLevel = qMax(m_speakerLevel - 1, 0);
    raiseSpkVolume();
}

// Takes a number, not a bool, so values other than 0 and 1 can be refused. The level is kept
// through the mute.
void SoftphoneModel::muteMic(int state)
{
    if (state != 0 && state != 1)
        fail(SimReason::InvalidArgument, QStringLiteral("Mute state must be 0 or 1, not %1").arg(state));
    m_micMuted = state == 1;
    raiseMicVolume();
}

void SoftphoneModel::muteSpeaker(bool mute)
{
    m_speakerMuted = mute;
    raiseSpkVolume();
}

// Takes effect when a call next connects or is picked up; calls already connected are not changed.
void SoftphoneModel::setRecordAllCalls(bool on)
{
    m_recordAllCalls = on;
}

// Switching on marks connected and conference calls; held and ringing ones are left as they are.
// Switching off stops recording for every call, including those started by recordCall() or by the
// record-all switch.
void SoftphoneModel::setRecording(bool on)
{
    m_recording = on;
    for (Call& call : m_calls) {
        if (!on)
            call.recording = false;
        else if (call.state == LineState::Connected || call.state == LineState::Conference)
            call.recording = true;
    }
    raiseDisplay(QStringLiteral("Recording ") + onOff(on), 0);
}

void SoftphoneModel::setRecordingFileDir(const QString& dir)
{
    if (dir.trimmed().isEmpty())
        fail(SimReason::InvalidArgument, QStringLiteral("No recording directory given"));
    m_recordingDir = dir;
}

// Both kinds of slash are refused, so the name cannot lead out of the directory kept separately in
// m_recordingDir.
void SoftphoneModel::setRecordingFileName(const QString& fileName)
{
    if (fileName.trimmed().isEmpty())
        fail(SimReason::InvalidArgument, QStringLiteral("No recording file name given"));
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')))
        fail(SimReason::InvalidArgument,
             QStringLiteral("A recording file name must not contain a directory"));
    m_recordingFileName = fileName;
}

void SoftphoneModel::setRecordingFileFormat(int format)
{
    if (format != 0 && format != 1)
        fail(SimReason::InvalidArgument, QStringLiteral("Unknown recording file format %1").arg(format));
    m_fileFormat = format;
}

// These four values are accepted; reset() sets 100.
void SoftphoneModel::setCompressionFormat(int format)
{
    if (format != 100 && format != 101 && format != 0 && format != 3)
        fail(SimReason::InvalidArgument, QStringLiteral("Unknown compression format %1").arg(format));
    m_compression = format;
}

// Only checks the file and sets the flag; no sound is played. The flag stays on until sendDtmf()
// gets "*" or the phone is reset, even if the file is short.
void SoftphoneModel::playFile(const QString& fileName)
{
    if (fileName.isEmpty())
        fail(SimReason::InvalidArgument, QStringLiteral("No file name given"));
    const QFileInfo info(fileName);
    if (!info.isFile())
        fail(SimReason::NotFound, QStringLiteral("File not found: %1").arg(fileName));
    if (!info.isReadable())
        fail(SimReason::Failed, QStringLiteral("Cannot read the file %1").arg(fileName));
    m_playing = true;
    raiseDisplay(QStringLiteral("Playing ") + info.fileName(), 0);
}

void SoftphoneModel::setVoiceWithSmile(bool on)
{
    m_voiceWithSmile = on;
}

// ---- ACD agent ------------------------------------------------------------

bool SoftphoneModel::acdServerMatches(const QString& server, const QString& port) const
{
    // Every ACD request names the server, and a wrong one makes it return false. The server name
    // ignores case; the port is compared as text, so "080" does not match "80".
    return server.compare(m_config.acdServer, Qt::CaseInsensitive) == 0 && port == m_config.acdPort;
}

bool SoftphoneModel::acdLogin(const QString& server, const QString& port, const QString& userId,
                              const QString& password, const QString& extension)
{
    // ACD requests report a refusal by returning false, not through fail(). A second login is
    // refused until the agent logs out.
    if (!acdServerMatches(server, port) || m_acdState != AcdState::LoggedOut)
        return false;
    // An agent entry without an extension accepts any extension. The agent starts as not ready,
    // without a reason, and has to call acdReady() next.
    for (const AcdAgentConfig& agent : m_config.acdAgents) {
        if (agent.user == userId && agent.password == password &&
            (agent.extension.isEmpty() || agent.extension == extension)) {
            m_acdState = AcdState::NotReady;
            m_acdAgent = userId;
            m_acdExtension = extension;
            m_acdReason.clear();
            return true;
        }
    }
    return false;
}

bool SoftphoneModel::acdReady(const QString& server, const QString& port)
{
    if (!acdServerMatches(server, port) || m_acdState == AcdState::LoggedOut)
        return false;
    m_acdState = AcdState::Ready;
    m_acdReason.clear();
    return true;
}

bool SoftphoneModel::acdNotReady(const QString& server, const QString& port, const QString& reason)
{
    if (!acdServerMatches(server, port) || m_acdState == AcdState::LoggedOut)
        return false;
    // An empty reason list in the configuration accepts every reason; otherwise the text must
    // match an entry exactly. An agent who is already not ready may change the reason this way.
    if (!m_config.notReadyReasons.isEmpty() && !m_config.notReadyReasons.contains(reason))
        return false;
    m_acdState = AcdState::NotReady;
    m_acdReason = reason;
    return true;
}

bool SoftphoneModel::acdLogout(const QString& server, const QString& port, const QString& reason)
{
    if (!acdServerMatches(server, port) || m_acdState == AcdState::LoggedOut)
        return false;
    if (!m_config.logoutReasons.isEmpty() && !m_config.logoutReasons.contains(reason))
        return false;
    // The agent, extension and reason go with the login; texts fetched by the query methods stay.
    m_acdState = AcdState::LoggedOut;
    m_acdAgent.clear();
    m_acdExtension.clear();
    m_acdReason.clear();
    return true;
}

bool SoftphoneModel::acdQueryStatus(const QString& server, const QString& port)
{
    if (!acdServerMatches(server, port))
        return false;
    // Keeps the state text of this moment; later state changes do not alter it until the next
    // query. No login is needed.
    m_acdFetchedStatus = acdStateText();
    return true;
}

bool SoftphoneModel::acdQueryNotReadyStates(const QString& server, const QString& port)
{
    if (!acdServerMatches(server, port))
        return false;
    // The reasons become one text with colons between them, such as "Break:Lunch". An empty list
    // gives an empty text and still counts as success.
    m_acdFetchedNotReady = m_config.notReadyReasons.join(QLatin1Char(':'));
    return true;
}

bool SoftphoneModel::acdQueryLogoutStates(const QString& server, const QString& port)
{
    if (!acdServerMatches(server, port))
        return false;
    m_acdFetchedLogout = m_config.logoutReasons.join(QLatin1Char(':'));
    return true;
}

QString SoftphoneModel::acdStateText() const
{
    switch (m_acdState) {
    case AcdState::LoggedOut:
        return QStringLiteral("Logged out");
    case AcdState::Ready:
        return QStringLiteral("Ready");
    case AcdState::NotReady:
        // With the reason "Lunch" this gives "Not ready - Lunch".
        return m_acdReason.isEmpty() ? QStringLiteral("Not ready")
                                     : QStringLiteral("Not ready - ") + m_acdReason;
    }
    return QString();
}

// ---- the network side -------------------------------------------------------

int SoftphoneModel::simulateIncomingCall(int line, const QString& callerId)
{
    // Zero or less means any line. The chosen line passes through the same checks as a given one.
    if (line <= 0) {
        line = freeLine();
        if (line == 0)
            fail(SimReason::InvalidState, QStringLiteral("No free line"));
    }
    checkLine(line);
    Line& l = lineAt(line);
    if (l.callId != 0 || l.offHook)
        fail(SimReason::InvalidState, QStringLiteral("Line %1 is in use").arg(line));
    // Do not disturb and forward-all stop the call before it gets an id, so a refused call leaves
    // no gap in the numbering.
    if (m_doNotDisturb)
        fail(SimReason::InvalidState, QStringLiteral("Do not disturb is on"));
    if (m_forwardAll)
        fail(SimReason::InvalidState, QStringLiteral("All calls are forwarded"));
    Call call;
    call.id = m_nextCallId++;
    call.line = line;
    call.state = LineState::Ringing;
    call.otherParty = callerId;
    call.origin = CallOrigin::Incoming;
    m_calls.insert(call.id, call);
    l.callId = call.id;
    // The call comes first and its line second, so a receiver knows the caller before the line
    // changes to ringing.
    raise(QStringLiteral("IncomingCall"), {call.id, l.number, callerId});
    raiseLineUpdate(line);
    raiseDisplay(captionFor(LineState::Ringing, callerId), line);
    // The simulate methods emit this themselves, unlike operations such as makeCall(), so the
    // window follows even when events are off.
    emit stateChanged();
    return call.id;
}

// Also accepts a call still dialing. Its generation changes, so the ringback and answer timers
// already running do nothing when they fire.
void SoftphoneModel::simulateFarEndAnswer(int callId)
{
    checkCallId(callId);
    const int state = m_calls[callId].state;
    if (state != LineState::Dialing && state != LineState::Ringback)
        fail(SimReason::InvalidState, QStringLiteral("Call %1 is not ringing at the far end").arg(callId));
    farEndAnswers(callId);
    emit stateChanged();
}

void SoftphoneModel::simulateFarEndBusy(int callId)
{
    checkCallId(callId);
    const int state = m_calls[callId].state;
    if (state != LineState::Dialing && state != LineState::Ringback)
        fail(SimReason::InvalidState, QStringLiteral("Call %1 is not ringing at the far end").arg(callId));
    farEndBusy(callId);
    emit stateChanged();
}

// Works in every call state, including held and ringing, because the other side can hang up at any
// time.
void SoftphoneModel::simulateFarEndHangUp(int callId)
{
    checkCallId(callId);
    clearCall(callId, true);
    emit stateChanged();
}

// Can be set on a line with or without a call. The flag is stored first, since the line update
// carries it as well.
void SoftphoneModel::simulateMessageWaiting(int line, bool waiting)
{
    checkLine(line);
    lineAt(line).mwi = waiting;
    raise(QStringLiteral("MWI"), {waiting ? 1 : 0, line});
    raiseLineUpdate(line);
    emit stateChanged();
}

// ---- views ------------------------------------------------------------------

QList<SoftphoneModel::LineView> SoftphoneModel::lines() const
{
    // The views are copies made at this moment, in line order, so a caller may keep them while the
    // model changes.
    QList<LineView> views;
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line& l = m_lines[i];
        views.append(LineView{i + 1, l.number, l.label, lineStateOf(l), l.callId,
                              l.callId != 0 ? m_calls.value(l.callId).otherParty : QString(), l.mwi});
    }
    return views;
}

QList<SoftphoneModel::CallView> SoftphoneModel::calls() const
{
    QList<CallView> views;
    for (const Call& call : m_calls)
        views.append(call);
    return views;
}
