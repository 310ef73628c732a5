// The operations of org.qelt.QeltPc1 on one call or line: dialling,
// answering, hold and resume, ending, and the hook.

#include "sim/simerror.h"
#include "sim/softphonecalls.h"

namespace {
// A refusal leaves as an exception, so a failed check ends the calling operation at once and needs
// no return after it.
[[noreturn]] void fail(const QString& reason, const QString& message)
{
    throw SimError{reason, message};
}
} // namespace

// A line already off hook without a call is dialled on, so offHook followed by makeCall stays on
// one line. The checks and the choice of line come before holdForeground, so that a refusal there
// leaves the current call unheld.
void SoftphoneCalls::makeCall(const QString& number)
{
    checkNumber(number);
    checkCanTakeForeground();
    int line = offHookLineWithoutCall();
    if (line == 0)
        line = takeFreeLine();
    holdForeground();
    placeCall(line, number, true);
}

void SoftphoneCalls::makeCallFromLine(int line, const QString& number)
{
    checkLine(line);
    checkNumber(number);
    // Only a call makes the line unusable; a line that is merely off hook is accepted.
    if (lineAt(line).callId != 0)
        fail(SimReason::InvalidState, QStringLiteral("Line %1 is in use").arg(line));
    checkCanTakeForeground();
    holdForeground();
    placeCall(line, number, true);
}

void SoftphoneCalls::answerCall(int callId)
{
    checkCallId(callId);
    if (stateOf(callId) != LineState::Ringing)
        fail(SimReason::InvalidState, QStringLiteral("Call %1 is not ringing").arg(callId));
    answerCallById(callId);
}

void SoftphoneCalls::holdCall()
{
    const int id = foregroundCallId();
    // A conference is tested first to get its own message; the next check would refuse it too, but
    // as having no connected call.
    if (id != 0 && stateOf(id) == LineState::Conference)
        fail(SimReason::InvalidState, QStringLiteral("A conference cannot be held"));
    if (id == 0 || stateOf(id) != LineState::Connected)
        fail(SimReason::InvalidState, QStringLiteral("No connected call to hold"));
    setCallState(callAt(id), LineState::Held);
}

void SoftphoneCalls::holdConnectedCall(int callId)
{
    if (stateOf(callId) != LineState::Connected)
        fail(SimReason::InvalidState, QStringLiteral("Call %1 is not connected").arg(callId));
    setCallState(callAt(callId), LineState::Held);
}

void SoftphoneCalls::resumeCall(int callId)
{
    checkCallId(callId);
    if (stateOf(callId) != LineState::Held)
        fail(SimReason::InvalidState, QStringLiteral("Call %1 is not on hold").arg(callId));
    checkCanTakeForeground();
    resumeCallById(callId);
}

// Ends the foreground call if there is one, with all members when it is a conference. Without one,
// a line that is off hook with no call is put back on hook.
void SoftphoneCalls::endCall()
{
    const int id = foregroundCallId();
    if (id != 0) {
        if (stateOf(id) == LineState::Conference) {
            m_conferenceOrder.clear(); // the last member must not fall back to Connected
            for (int member : conferenceMembers())
                clearCall(member, false);
        } else {
            clearCall(id, false);
        }
        return;
    }
    if (const int line = offHookLineWithoutCall(); line != 0) {
        lineAt(line).offHook = false;
        postLineUpdate(line);
        return;
    }
    fail(SimReason::InvalidState, QStringLiteral("No active call to end"));
}

void SoftphoneCalls::offHook()
{
    // A ringing call takes precedence over opening a new line. The return straight after answering
    // also ends the walk over m_calls, so nothing that answering changes there can disturb the
    // loop.
    for (const Call& call : m_calls) {
        if (call.state == LineState::Ringing) {
            answerCallById(call.id);
            return;
        }
    }
    if (offHookLineWithoutCall() != 0)
        fail(SimReason::InvalidState, QStringLiteral("The phone is already off hook"));
    checkCanTakeForeground();
    const int line = takeFreeLine();
    holdForeground();
    lineAt(line).offHook = true;
    postLineUpdate(line);
    postDisplay(QStringLiteral("Enter number"), line);
}

void SoftphoneCalls::onHook()
{
    // These are the two things endCall can end. Testing them first gives a message about the hook,
    // and past this check endCall finds something to do.
    if (foregroundCallId() == 0 && offHookLineWithoutCall() == 0)
        fail(SimReason::InvalidState, QStringLiteral("The phone is already on hook"));
    endCall();
}

void SoftphoneCalls::offHookLine(int line)
{
    checkLine(line);
    Line& l = lineAt(line);
    if (l.callId != 0) {
        if (stateOf(l.callId) != LineState::Ringing)
            fail(SimReason::InvalidState, QStringLiteral("Line %1 is in use").arg(line));
        answerCallById(l.callId);
        return;
    }
    if (l.offHook)
        fail(SimReason::InvalidState, QStringLiteral("Line %1 is already off hook").arg(line));
    checkCanTakeForeground();
    if (const int other = offHookLineWithoutCall(); other != 0) {
        lineAt(other).offHook = false;
        postLineUpdate(other);
    }
    holdForeground();
    l.offHook = true;
    postLineUpdate(line);
    postDisplay(QStringLiteral("Enter number"), line);
}

void SoftphoneCalls::onHookLine(int line)
{
    checkLine(line);
    Line& l = lineAt(line);
    if (l.callId != 0) {
        if (stateOf(l.callId) == LineState::Ringing)
            fail(SimReason::InvalidState,
                 QStringLiteral("Line %1 is ringing: answer or end the call").arg(line));
        // Clears the call of this line alone, held or not. For a conference member that differs
        // from endCall, which clears the other members as well.
        clearCall(l.callId, false);
        return;
    }
    if (!l.offHook)
        fail(SimReason::InvalidState, QStringLiteral("Line %1 is already on hook").arg(line));
    l.offHook = false;
    postLineUpdate(line);
}
