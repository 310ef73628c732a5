/*
 * Plays a scenario as a state machine on the Qt event loop. run() resets everything a run collects
 * and starts the clock; from then on the service's signals feed onCall() and onEvent(), which
 * record what arrived, count calls against the expectations and queue advance(). advance() runs
 * steps in order until one has to wait for a time, a call or an event. When the steps are done and
 * the expectations met, or at the timeout, finishWhenSent() marks the verdict as due, settle()
 * waits for outgoing events, and finish() works out the verdict from the counts.
 */
#include "sim/scenariorunner.h"

#include "sim/simerror.h"
#include "sim/softphonemodel.h"
#include "sim/softphoneservice.h"

#include <algorithm>

ScenarioRunner::ScenarioRunner(SoftphoneModel* model, SoftphoneService* service, QObject* parent)
    : QObject(parent), m_model(model), m_service(service)
{
    // A coarse timer may fire up to 5 % early: a step or the timeout would
    // then come before its time.
    m_stepTimer.setSingleShot(true);
    m_stepTimer.setTimerType(Qt::PreciseTimer);
    m_timeout.setSingleShot(true);
    m_timeout.setTimerType(Qt::PreciseTimer);
    connect(&m_stepTimer, &QTimer::timeout, this, &ScenarioRunner::advance);
    // The timeout takes the same way out as an early end: finish() judges by the counts alone, so
    // a run with a "forbid" can still pass here.
    connect(&m_timeout, &QTimer::timeout, this, [this] { finishWhenSent(); });
    connect(service, &SoftphoneService::callReceived, this, &ScenarioRunner::onCall);
    connect(service, &SoftphoneService::eventSent, this, &ScenarioRunner::onEvent);
    // After onCall, so that the counts of the call are known.
    connect(service, &SoftphoneService::callReceived, this, &ScenarioRunner::journalCall);
    connect(service, &SoftphoneService::replied, this, &ScenarioRunner::noteReply);
    // settle() gives up without a new try while the service holds events back; this signal starts
    // it again.
    connect(service, &SoftphoneService::eventsSent, this, [this] {
        if (m_finishPending)
            settle();
    });
}

bool ScenarioRunner::load(const Scenario& scenario)
{
    if (m_state == State::Running)
        return false;
    // Progress and verdicts of the previous run stay until run() resizes them, so in state Loaded
    // they may not fit this scenario; results() shows a count of 0 then.
    m_scenario = scenario;
    m_state = State::Loaded;
    m_report.clear();
    emit stateChanged();
    return true;
}

bool ScenarioRunner::run()
{
    // Passed and Failed are let through: the same scenario can run again without a new load(),
    // which is why all state of a run is reset below.
    if (m_state == State::None || m_state == State::Running)
        return false;
    m_state = State::Running;
    m_clock.start();
    m_nextStep = 0;
    m_lastStepAt = 0;
    m_calls.clear();
    m_events.clear();
    // The marks are indexes into m_calls and m_events: a waiting step looks only at entries from
    // its mark on.
    m_callMark = 0;
    m_eventMark = 0;
    m_progress = QList<Progress>(m_scenario.expectations.size());
    m_ordered.clear();
    // Keeps the positions of the ordered expectations in scenario order. With expectations 0 and 2
    // ordered and 1 not, m_ordered is {0, 2}, and m_orderCursor 1 means that expectation 2 is due.
    for (qsizetype i = 0; i < m_scenario.expectations.size(); ++i) {
        if (m_scenario.expectations[i].ordered)
            m_ordered << i;
    }
    m_orderCursor = 0;
    m_stepFailures.clear();
    m_report.clear();
    m_verdicts.clear();
    m_journal.clear();
    m_journalBytes = 0;
    m_metAtMs = QList<qint64>(m_scenario.expectations.size(), -1);
    m_away = false;
    m_errors.clear();
    m_finishPending = false;
    m_exitAfterFinish = false;
    m_ruleUses = QList<int>(m_scenario.rules.size(), 0);
    m_strictCalls.clear();
    m_strictOverflow = 0;
    // finish() lifts the muting again, so it lasts no longer than the run.
    m_service->setModelEventsMuted(m_scenario.scriptedEvents);
    m_timeout.start(m_scenario.timeoutMs);
    emit stateChanged();
    scheduleAdvance();
    return true;
}

void ScenarioRunner::clear()
{
    // A running scenario ends with its verdict first: whoever waits for it
    // (a headless run from a file exits with it) learns it did not pass.
    if (m_state == State::Running) {
        // Must be noted before finish(), which passes a run only when there are no step failures.
        m_stepFailures << QStringLiteral("the scenario was reset before its end");
        // Ends at once instead of through finishWhenSent(): the scenario is replaced below, before
        // a later turn could judge it.
        finish();
    }
    m_stepTimer.stop();
    m_timeout.stop();
    m_scenario = Scenario();
    m_journal.clear();
    m_journalBytes = 0;
    m_state = State::None;
    m_report.clear();
    emit stateChanged();
}

QString ScenarioRunner::stateName() const
{
    switch (m_state) {
    case State::None:
        return QStringLiteral("none");
    case State::Loaded:
        return QStringLiteral("loaded");
    case State::Running:
        return QStringLiteral("running");
    case State::Passed:
        return QStringLiteral("passed");
    case State::Failed:
        return QStringLiteral("failed");
    }
    return QString();
}

// Either handler may be empty: a "drop" then does nothing, and an "exit" only ends the scenario.
void ScenarioRunner::setFaultHandlers(std::function<void(int)> dropFor, std::function<void()> exitProgram)
{
    m_dropFor = std::move(dropFor);
    m_exitProgram = std::move(exitProgram);
}

// The first matching rule in scenario order wins, and asking spends it, so ask once per call. With
// times 2 it answers two calls; the third goes to a later matching rule or gets nullptr. A times
// of 0 never runs out. The pointer leads into m_scenario and is valid only until load() or clear()
// replaces it.
const ScenarioRule* ScenarioRunner::ruleFor(const QString& member, const QVariantList& args)
{
    if (m_state != State::Running)
        return nullptr;
    for (qsizetype i = 0; i < m_scenario.rules.size(); ++i) {
        const ScenarioRule& rule = m_scenario.rules[i];
        if ((rule.times > 0 && m_ruleUses[i] >= rule.times) || !rule.pattern.matches(member, args))
            continue;
        ++m_ruleUses[i];
        return &rule;
    }
    return nullptr;
}

// Looks at patterns only: a rule already spent or an expectation whose time has passed still names
// the call. A "forbid" does not, so in a strict scenario a forbidden call that nothing else names
// is reported twice, as missed and as strict.
bool ScenarioRunner::named(const QString& member, const QVariantList& args) const
{
    for (const ScenarioExpectation& e : m_scenario.expectations) {
        if (!e.forbidden && e.pattern.matches(member, args))
            return true;
    }
    return std::any_of(m_scenario.rules.cbegin(), m_scenario.rules.cend(),
                       [&](const ScenarioRule& rule) { return rule.pattern.matches(member, args); });
}

void ScenarioRunner::onCall(const QString& member, const QVariantList& args)
{
    if (m_state != State::Running)
        return;
    // Kept with the arguments as received, since the patterns of later steps are matched against
    // them; only the copy for the report is masked.
    m_calls << Seen{member, args};
    const int now = elapsed();
    if (m_scenario.strictLine > 0 && !named(member, args)) {
        // Bounds the report: 103 unnamed calls give 100 lines, and finish() adds one line for the
        // 3 more.
        if (m_strictCalls.size() < MaxStrictCalls) {
            QVariantList shown = args;
            // The password of a login never reaches the report.
            if (member == QLatin1String("AcdLogin") && shown.size() > 3)
                shown[3] = QVariant();
            // One arg() for all: a text of the call may hold a %.
            m_strictCalls << QStringLiteral("line %1: strict: %2 arrived at %3 ms, and no expect, expect-any "
                                            "or rule names it")
                                 .arg(QString::number(m_scenario.strictLine), scenarioCall(member, shown),
                                      QString::number(now));
        } else {
            ++m_strictOverflow;
        }
    }
    // A negative withinMs sets no limit, and the limit itself is still in time: with 500, a call
    // at 500 ms counts and one at 501 ms does not.
    auto inTime = [now](const ScenarioExpectation& e) { return e.withinMs < 0 || now <= e.withinMs; };

    // One call may count for several unordered expectations, and for an ordered one below as well.
    for (qsizetype i = 0; i < m_scenario.expectations.size(); ++i) {
        const ScenarioExpectation& e = m_scenario.expectations[i];
        if (!e.ordered && e.pattern.matches(member, args) && (e.forbidden || inTime(e)))
            ++m_progress[i].count;
    }
    // Ordered: the call counts for the expectation now due, or once more for
    // the one before it; matching a later one means it came out of order.
    if (m_orderCursor < m_ordered.size()) {
        const qsizetype due = m_ordered[m_orderCursor];
        const ScenarioExpectation& e = m_scenario.expectations[due];
        if (e.pattern.matches(member, args)) {
            // The count rises only for a call in time, as && skips the increment otherwise. With
            // times 2, the first call leaves the cursor here and the second moves it on. A late
            // call is used up without moving the cursor.
            if (inTime(e) && ++m_progress[due].count >= e.times)
                ++m_orderCursor;
            scheduleAdvance();
            return;
        }
    }
    // Comes after the check of the expectation now due, so that with two equal patterns in a row
    // the second call goes to the second one. A repeat counted here takes an exact count over its
    // number, and finish() then reports it as missed.
    if (m_orderCursor > 0) {
        const qsizetype previous = m_ordered[m_orderCursor - 1];
        if (m_scenario.expectations[previous].pattern.matches(member, args)) {
            ++m_progress[previous].count;
            scheduleAdvance();
            return;
        }
    }
    // Only marks the first later match and counts nothing. With A, B and C ordered and A due, an
    // early C is marked; if C comes again in its turn and reaches its count, finish() disregards
    // the mark.
    for (qsizetype k = m_orderCursor + 1; k < m_ordered.size(); ++k) {
        if (m_scenario.expectations[m_ordered[k]].pattern.matches(member, args)) {
            m_progress[m_ordered[k]].outOfOrder = true;
            break;
        }
    }
    scheduleAdvance();
}

void ScenarioRunner::onEvent(const SimEvent& event)
{
    if (m_state != State::Running)
        return;
    m_events << Seen{event.name, event.args};
    scheduleAdvance();
}

// Steps run on a turn of their own, never inside the call or event that
// triggers them: the call is answered and done first.
void ScenarioRunner::scheduleAdvance()
{
    // Several calls and events within one turn share a single advance().
    if (m_advanceQueued)
        return;
    m_advanceQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before advance(), so that a call or event caused by a step can queue the next
        // round.
        m_advanceQueued = false;
        advance();
    });
}

void ScenarioRunner::advance()
{
    // Once the verdict is due, no step runs any more.
    if (m_finishPending)
        return;
    while (m_state == State::Running && m_nextStep < m_scenario.steps.size()) {
        // A copy, so that the step stays valid even if m_scenario is replaced while its action
        // runs.
        const ScenarioStep step = m_scenario.steps[m_nextStep];
        const int now = elapsed();
        // Unless the step waits for a call, a later after-call step sees only calls that arrive
        // from here on.
        qsizetype callMark = m_calls.size();
        switch (step.trigger) {
        case ScenarioStep::Trigger::Now:
            break;
        case ScenarioStep::Trigger::At:
        case ScenarioStep::Trigger::Wait: {
            // "At" counts from the start of the run, "Wait" from the moment the previous step
            // really ran. If that was at 1200 ms, a wait of 300 is due at 1500; reached at 1450,
            // the timer gets the remaining 50 ms.
            const int due = step.trigger == ScenarioStep::Trigger::At ? step.ms : m_lastStepAt + step.ms;
            if (due > now) {
                // Calls and events may bring advance() back here sooner; it then restarts the
                // timer with what is left.
                m_stepTimer.start(due - now);
                return;
            }
            break;
        }
        case ScenarioStep::Trigger::AfterCall: {
            auto found = std::find_if(m_calls.cbegin() + m_callMark, m_calls.cend(), [&](const Seen& seen) {
                return step.pattern.matches(seen.name, seen.args);
            });
            if (found == m_calls.cend())
                return;
            // Goes just past the match and not to the end: with A and B already received, "after
            // A" leaves the mark on B, and a following "after B" is met at once.
            callMark = (found - m_calls.cbegin()) + 1;
            break;
        }
        case ScenarioStep::Trigger::OnEvent: {
            auto found =
                std::find_if(m_events.cbegin() + m_eventMark, m_events.cend(),
                             [&](const Seen& seen) { return step.pattern.matches(seen.name, seen.args); });
            if (found == m_events.cend())
                return;
            break;
        }
        }
        // All of this is set before the action runs: an event the action causes then lies beyond
        // m_eventMark and can trigger the next step. Unlike the call mark, the event mark skips
        // everything received so far.
        ++m_nextStep;
        m_lastStepAt = now;
        m_callMark = callMark;
        m_eventMark = m_events.size();
        runAction(step);
    }
    checkDone();
}

// Without a number in the step, the call with the highest id is meant. The SimError thrown when
// there is none becomes a step failure in runAction().
int ScenarioRunner::callIdFor(const ScenarioStep& step) const
{
    if (step.value > 0)
        return step.value;
    int newest = 0;
    for (const CallView& call : m_model->calls().calls())
        newest = std::max(newest, call.id);
    if (newest == 0)
        throw SimError{SimReason::InvalidCallId, QStringLiteral("there is no call")};
    return newest;
}

// A SimError fails the verdict but does not stop the run: the following steps still get their
// turn.
void ScenarioRunner::runAction(const ScenarioStep& step)
{
    try {
        switch (step.action) {
        case ScenarioStep::Action::None:
            break;
        case ScenarioStep::Action::Raise:
            m_service->raiseEvent(step.event);
            break;
        case ScenarioStep::Action::FarEnd:
            m_model->setFarEnd(step.number, step.rule);
            break;
        case ScenarioStep::Action::Incoming:
            m_model->simulateIncomingCall(step.line, step.text);
            break;
        case ScenarioStep::Action::Answer:
            m_model->simulateFarEndAnswer(callIdFor(step));
            break;
        case ScenarioStep::Action::Busy:
            m_model->simulateFarEndBusy(callIdFor(step));
            break;
        case ScenarioStep::Action::HangUp:
            m_model->simulateFarEndHangUp(callIdFor(step));
            break;
        case ScenarioStep::Action::Mwi:
            m_model->simulateMessageWaiting(step.line, step.flag);
            break;
        case ScenarioStep::Action::Delay:
            m_service->SetResponseDelay(step.value);
            break;
        case ScenarioStep::Action::Events:
            m_model->setEventsEnabled(step.flag);
            break;
        case ScenarioStep::Action::Drop:
            // Set before the handler runs, so that a softphoneBack() from within it finds the
            // flag. Without a handler nobody would report the return, so the flag stays false and
            // checkDone() is not held up.
            m_away = m_dropFor != nullptr;
            m_awayLine = step.lineNo;
            if (m_dropFor)
                m_dropFor(step.value);
            break;
        case ScenarioStep::Action::Exit:
            finishWhenSent(true);
            break;
        }
    } catch (const SimError& error) {
        m_stepFailures
            << QStringLiteral("line %1: the step could not run: %2").arg(step.lineNo).arg(error.message);
    }
}

// Decides only whether the run may end early. With no expectations and no strict line it is true,
// and the run ends after its last step.
bool ScenarioRunner::allExpectationsMet() const
{
    // So can a call that nothing names, in a strict scenario.
    if (m_scenario.strictLine > 0)
        return false;
    for (qsizetype i = 0; i < m_scenario.expectations.size(); ++i) {
        const ScenarioExpectation& e = m_scenario.expectations[i];
        // A forbidden call, or one more call than an exact count, can only be
        // ruled out at the end.
        if (e.forbidden || !e.atLeast || m_progress[i].count < e.times)
            return false;
    }
    return true;
}

void ScenarioRunner::checkDone()
{
    if (m_state == State::Running && m_nextStep >= m_scenario.steps.size() && !m_away && allExpectationsMet())
        finishWhenSent();
}

void ScenarioRunner::finishWhenSent(bool exitAfter)
{
    if (m_state != State::Running)
        return;
    // Noted even when the verdict is already due, so that an exit asked for during the wait is not
    // lost.
    m_exitAfterFinish = m_exitAfterFinish || exitAfter;
    if (m_finishPending)
        return;
    m_finishPending = true;
    // The state stays Running until finish(), so calls that arrive during the wait are still
    // answered by the rules and counted.
    m_stepTimer.stop();
    m_timeout.stop();
    settle();
}

// Events leave on later turns: the model's from its queue, the raised ones
// after the replies due. The verdict comes on a turn after the last of them
// (the service says eventsSent when what it held back has gone).
void ScenarioRunner::settle()
{
    QTimer::singleShot(0, this, [this] {
        if (!m_finishPending || m_state != State::Running || m_service->eventsPending())
            return;
        // The model's queue has no signal connected here, so it is asked again on each turn until
        // it is empty.
        if (m_model->eventsQueued()) {
            settle();
            return;
        }
        // Read first, because finish() resets it. The program exits only after finished() has gone
        // out to its listeners.
        const bool exitAfter = m_exitAfterFinish;
        finish();
        if (exitAfter && m_exitProgram)
            m_exitProgram();
    });
}

void ScenarioRunner::finish()
{
    // Gives one verdict per run: stop() may come in any state, and a second call changes nothing.
    if (m_state != State::Running)
        return;
    m_finishPending = false;
    m_exitAfterFinish = false;
    m_stepTimer.stop();
    m_timeout.stop();
    m_durationMs = m_clock.elapsed();
    m_service->setModelEventsMuted(false);
    m_report.clear();
    m_verdicts.clear();
    bool passed = m_stepFailures.isEmpty();
    for (qsizetype i = 0; i < m_scenario.expectations.size(); ++i) {
        const ScenarioExpectation& e = m_scenario.expectations[i];
        const Progress& p = m_progress[i];
        std::optional<QString> why;
        if (e.forbidden) {
            if (p.count > 0)
                why = QStringLiteral("arrived %1 time(s)").arg(p.count);
        } else if (p.outOfOrder && p.count < e.times) {
            // Tested before the plain counts, as it tells more than "never arrived"; it applies
            // only while the count is short.
            why = QStringLiteral("arrived out of order");
        } else if (p.count == 0) {
            why = e.withinMs >= 0 ? QStringLiteral("did not arrive within %1 ms").arg(e.withinMs)
                                  : QStringLiteral("never arrived");
        } else if (p.count < e.times || (!e.atLeast && p.count != e.times)) {
            // Catches too few calls as well as too many: three calls for an exact 2 give "arrived
            // 3 times, expected 2".
            why = QStringLiteral("arrived %1 %2, expected %3%4")
                      .arg(p.count)
                      .arg(p.count == 1 ? QStringLiteral("time") : QStringLiteral("times"))
                      .arg(e.atLeast ? QStringLiteral("at least ") : QString())
                      .arg(e.times);
        }
        if (why && !e.forbidden && p.count == 0)
            *why += nearMiss(e);
        if (why)
            passed = false;
        // One entry per expectation, met or not, since results() reads the verdicts by the same
        // index.
        m_verdicts << why;
        m_report << QStringLiteral("line %1: %2: %3")
                        .arg(e.lineNo)
                        .arg(e.describe(),
                             why ? QStringLiteral("missed (%1)").arg(*why) : QStringLiteral("met"));
    }
    // Joined only now, so failures() does not show the strict calls during a run.
    m_stepFailures << m_strictCalls;
    if (m_strictOverflow > 0)
        m_stepFailures << QStringLiteral("line %1: strict: %2 more calls that nothing names")
                              .arg(m_scenario.strictLine)
                              .arg(m_strictOverflow);
    // Names only the first step not reached; the ones behind it were waiting for it.
    if (m_nextStep < m_scenario.steps.size()) {
        passed = false;
        m_stepFailures
            << QStringLiteral("line %1: the step was never reached").arg(m_scenario.steps[m_nextStep].lineNo);
    }
    m_report << m_stepFailures;
    // Looks at the list again, because the strict calls were added after the first look.
    passed = passed && m_stepFailures.isEmpty();
    // State and report are complete before the signals go out, so a slot can read them and may
    // already load or run again.
    m_state = passed ? State::Passed : State::Failed;
    emit stateChanged();
    emit finished(passed);
}
