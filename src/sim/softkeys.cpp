/*
 * Runs a softkey press by finding its name in a constant table and calling the function of that
 * row. pressSoftkey checks the name, the line and the call before the action runs, so an action
 * may take any id other than -1 as existing. The action settles which call is meant when none was
 * given, then hands over to SoftphoneCalls. A refusal leaves as a thrown SimError. The catalogue
 * of names is built from the same table, whose order is tied to the Softkey enum at compile time.
 */
#include "sim/softkeys.h"

#include "sim/simerror.h"
#include "sim/softphonecalls.h"

#include <array>

namespace {
[[noreturn]] void fail(const QString& reason, const QString& message)
{
    throw SimError{reason, message};
}

// The first call in this state on the line pressed (or any line), else 0.
int firstInState(const SoftkeyPress& press, int state)
{
    // A lineId of -1 goes through unchanged, because callsInState also reads it as any line. Call
    // ids start at 1, which leaves 0 free to mean that nothing was found.
    const QList<int> ids = press.calls.callsInState(state, press.lineId);
    return ids.isEmpty() ? 0 : ids.first();
}

void redial(const SoftkeyPress& press)
{
    press.calls.redial();
}

void newCall(const SoftkeyPress& press)
{
    press.lineId != -1 ? press.calls.offHookLine(press.lineId) : press.calls.offHook();
}

void hold(const SoftkeyPress& press)
{
    press.callId == -1 ? press.calls.holdCall() : press.calls.holdConnectedCall(press.callId);
}

void completeTransfer(const SoftkeyPress& press)
{
    // A press carries no number, so this key can finish a transfer but not start one.
    if (!press.calls.transferInProgress())
        fail(SimReason::InvalidState, QStringLiteral("Start the transfer with a number first"));
    press.calls.completeTransfer();
}

void toggleForwardAll(const SoftkeyPress& press)
{
    press.calls.toggleForwardAll(press.position);
}

void endCall(const SoftkeyPress& press)
{
    if (press.callId != -1)
        return press.calls.endCallById(press.callId);
    if (press.lineId != -1 && press.calls.callOnLine(press.lineId) != 0)
        return press.calls.endCallById(press.calls.callOnLine(press.lineId));
    press.calls.endCall();
}

void resume(const SoftkeyPress& press)
{
    if (press.callId != -1)
        return press.calls.resumeCall(press.callId);
    // Without a call id the choice must be unambiguous. With calls 2 and 5 held and no line given,
    // the press is refused; with the line of call 5 given, call 5 is resumed.
    const QList<int> held = press.calls.callsInState(LineState::Held, press.lineId);
    if (held.isEmpty())
        fail(SimReason::InvalidState, QStringLiteral("No held call"));
    if (held.size() > 1)
        fail(SimReason::InvalidArgument, QStringLiteral("Several calls are held: give the call id"));
    press.calls.resumeCall(held.first());
}

void answer(const SoftkeyPress& press)
{
    // A call id given is passed on whatever its state; the search for a ringing call runs only
    // without one. Unlike resume, several candidates are no reason to refuse: the first one found
    // is answered.
    const int id = press.callId != -1 ? press.callId : firstInState(press, LineState::Ringing);
    if (id == 0)
        fail(SimReason::InvalidState, QStringLiteral("No ringing call"));
    press.calls.answerCall(id);
}

void completeConference(const SoftkeyPress& press)
{
    if (!press.calls.conferenceInProgress())
        fail(SimReason::InvalidState, QStringLiteral("Start the conference with a number first"));
    press.calls.completeConference();
}

void park(const SoftkeyPress& press)
{
    // parkCall() takes no id, so a call named here must already be the foreground one; otherwise a
    // call other than the one asked for could be parked.
    if (press.callId != -1 && press.callId != press.calls.foregroundCallId())
        fail(SimReason::InvalidState, QStringLiteral("Call %1 is not the connected call").arg(press.callId));
    press.calls.parkCall();
}

void meetMeNeedsANumber(const SoftkeyPress&)
{
    fail(SimReason::InvalidArgument, QStringLiteral("Meet-me needs a number: use MeetMe"));
}

void pickUp(const SoftkeyPress& press)
{
    press.calls.pickUp();
}

void dropLastConferee(const SoftkeyPress& press)
{
    press.calls.dropLastConferee();
}

// callback, barge, cbarge, watch, intercept: services of the call server
// that a lone phone cannot play; the display says so.
void notAvailable(const SoftkeyPress& press)
{
    press.calls.showOnDisplay(press.name + QStringLiteral(" not available"), press.position);
}

void toggleDoNotDisturb(const SoftkeyPress& press)
{
    press.calls.toggleDoNotDisturb(press.position);
}

void divertToVoicemail(const SoftkeyPress& press)
{
    // Unlike in answer, a 0 from the search is handed on as it is, not refused here.
    press.calls.divertToVoicemail(press.callId != -1 ? press.callId
                                                     : firstInState(press, LineState::Ringing));
}

void transferToVoicemail(const SoftkeyPress& press)
{
    press.calls.transferToVoicemail(press.callId != -1 ? press.callId : press.calls.foregroundCallId());
}

// A row's position must equal the value of its enum entry. If fewer rows are listed than
// SoftkeyCount, the rest are zero-filled and have a null act, which the check below rejects.
constexpr std::array<SoftkeyAction, SoftkeyCount> Actions{{
    {Softkey::Redial, redial},
    {Softkey::NewCall, newCall},
    {Softkey::Hold, hold},
    {Softkey::Transfer, completeTransfer},
    {Softkey::ForwardAll, toggleForwardAll},
    {Softkey::EndCall, endCall},
    {Softkey::Resume, resume},
    {Softkey::Answer, answer},
    {Softkey::Conference, completeConference},
    {Softkey::Park, park},
    {Softkey::Join, completeConference},
    {Softkey::MeetMe, meetMeNeedsANumber},
    {Softkey::PickUp, pickUp},
    {Softkey::GroupPickUp, pickUp},
    {Softkey::DropLastConferee, dropLastConferee},
    {Softkey::Callback, notAvailable},
    {Softkey::Barge, notAvailable},
    {Softkey::CBarge, notAvailable},
    {Softkey::DoNotDisturb, toggleDoNotDisturb},
    {Softkey::DivertAll, toggleForwardAll},
    {Softkey::IDivert, divertToVoicemail},
    {Softkey::Watch, notAvailable},
    {Softkey::Intercept, notAvailable},
    {Softkey::TransferVoicemail, transferToVoicemail},
}};

// One action for every softkey, in the order of the names: a softkey left out
// or put in the wrong place does not compile.
constexpr bool actionsFollowTheNames()
{
    for (std::size_t i = 0; i < Actions.size(); ++i) {
        if (Actions.at(i).key != static_cast<Softkey>(i) || Actions.at(i).act == nullptr)
            return false;
    }
    return true;
}
static_assert(actionsFollowTheNames(), "the softkey actions must follow SoftkeyNames, one each");
} // namespace

std::span<const SoftkeyAction> softkeyActions()
{
    return Actions;
}

const QStringList& softkeyCatalogue()
{
    // Built on the first call and kept for the life of the program, so the reference returned
    // stays valid.
    static const QStringList names = [] {
        QStringList list;
        for (const SoftkeyAction& action : Actions)
            list << QString(softkeyName(action.key));
        return list;
    }();
    return names;
}

void pressSoftkey(SoftphoneCalls& calls, const QString& softkey, int lineId, int callId)
{
    const SoftkeyAction* action = nullptr;
    for (const SoftkeyAction& candidate : Actions) {
        // The comparison is exact, so upper and lower case matter.
        if (softkeyName(candidate.key) == softkey)
            action = &candidate;
    }
    if (action == nullptr)
        fail(SimReason::InvalidArgument, QStringLiteral("Unknown softkey: \"%1\"").arg(softkey));
    // This must come before the action: callOnLine, for one, indexes the lines without a check of
    // its own.
    if (lineId != -1)
        calls.checkLine(lineId);
    if (callId != -1)
        calls.checkCallId(callId);
    action->act(SoftkeyPress{calls, softkey, lineId, callId, lineId > 0 ? lineId : 0});
}
