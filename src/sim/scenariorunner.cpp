#include "sim/scenariorunner.h"

#include "sim/simerror.h"
#include "sim/softphonemodel.h"
#include "sim/softphoneservice.h"

#include <algorithm>

ScenarioRunner::ScenarioRunner(SoftphoneModel* model, SoftphoneService* service, QObject* parent)
    : QObject(parent), m_model(model), m_service(service)
{
    m_stepTimer.setSingleShot(true);
    m_timeout.setSingleShot(true);
    connect(&m_stepTimer, &QTimer::timeout, this, &ScenarioRunner::advance);
    connect(&m_timeout, &QTimer::timeout, this, &ScenarioRunner::finish);
    connect(service, &SoftphoneService::callReceived, this, &ScenarioRunner::onCall);
    connect(service, &SoftphoneService::eventSent, this, &ScenarioRunner::onEvent);
    // After onCall, so that the counts of the call are known.
    connect(service, &SoftphoneService::callReceived, this, &ScenarioRunner::journalCall);
    connect(service, &SoftphoneService::replied, this, &ScenarioRunner::noteReply);
}

bool ScenarioRunner::load(const Scenario& scenario)
{
    if (m_state == State::Running)
        return false;
    m_scenario = scenario;
    m_state = State::Loaded;
    m_report.clear();
    emit stateChanged();
    return true;
}

bool ScenarioRunner::run()
{
    if (m_state == State::None || m_state == State::Running)
        return false;
    m_state = State::Running;
    m_clock.start();
    m_nextStep = 0;
    m_lastStepAt = 0;
    m_calls.clear();
    m_events.clear();
    m_callMark = 0;
    m_eventMark = 0;
    m_progress = QList<Progress>(m_scenario.expectations.size());
    m_ordered.clear();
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
        m_stepFailures << QStringLiteral("the scenario was reset before its end");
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

void ScenarioRunner::setFaultHandlers(std::function<void(int)> dropFor, std::function<void()> exitProgram)
{
    m_dropFor = std::move(dropFor);
    m_exitProgram = std::move(exitProgram);
}

const ScenarioRule* ScenarioRunner::ruleFor(const QString& member, const QVariantList& args) const
{
    if (m_state != State::Running)
        return nullptr;
    for (const ScenarioRule& rule : m_scenario.rules) {
        if (rule.pattern.matches(member, args))
            return &rule;
    }
    return nullptr;
}

void ScenarioRunner::onCall(const QString& member, const QVariantList& args)
{
    if (m_state != State::Running)
        return;
    m_calls << Seen{member, args};
    const int now = elapsed();
    auto inTime = [now](const ScenarioExpectation& e) { return e.withinMs < 0 || now <= e.withinMs; };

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
            if (inTime(e) && ++m_progress[due].count >= e.times)
                ++m_orderCursor;
            scheduleAdvance();
            return;
        }
    }
    if (m_orderCursor > 0) {
        const qsizetype previous = m_ordered[m_orderCursor - 1];
        if (m_scenario.expectations[previous].pattern.matches(member, args)) {
            ++m_progress[previous].count;
            scheduleAdvance();
            return;
        }
    }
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
    if (m_advanceQueued)
        return;
    m_advanceQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_advanceQueued = false;
        advance();
    });
}

void ScenarioRunner::advance()
{
    while (m_state == State::Running && m_nextStep < m_scenario.steps.size()) {
        const ScenarioStep step = m_scenario.steps[m_nextStep];
        const int now = elapsed();
        qsizetype callMark = m_calls.size();
        switch (step.trigger) {
        case ScenarioStep::Trigger::Now:
            break;
        case ScenarioStep::Trigger::At:
        case ScenarioStep::Trigger::Wait: {
            const int due = step.trigger == ScenarioStep::Trigger::At ? step.ms : m_lastStepAt + step.ms;
            if (due > now) {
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
        ++m_nextStep;
        m_lastStepAt = now;
        m_callMark = callMark;
        m_eventMark = m_events.size();
        runAction(step);
    }
    checkDone();
}

int ScenarioRunner::callIdFor(const ScenarioStep& step) const
{
    if (step.value > 0)
        return step.value;
    int newest = 0;
    for (const CallView& call : m_model->calls())
        newest = std::max(newest, call.id);
    if (newest == 0)
        throw SimError{SimReason::InvalidCallId, QStringLiteral("there is no call")};
    return newest;
}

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
            m_away = m_dropFor != nullptr;
            m_awayLine = step.lineNo;
            if (m_dropFor)
                m_dropFor(step.value);
            break;
        case ScenarioStep::Action::Exit:
            finish();
            if (m_exitProgram)
                m_exitProgram();
            break;
        }
    } catch (const SimError& error) {
        m_stepFailures
            << QStringLiteral("line %1: the step could not run: %2").arg(step.lineNo).arg(error.message);
    }
}

bool ScenarioRunner::allExpectationsMet() const
{
    for (qsizetype i = 0; i < m_scenario.expectations.size(); ++i) {
        const ScenarioExpectation& e = m_scenario.expectations[i];
        // A forbidden call can only be ruled out at the end.
        if (e.forbidden || m_progress[i].count < e.times)
            return false;
    }
    return true;
}

void ScenarioRunner::checkDone()
{
    if (m_state == State::Running && m_nextStep >= m_scenario.steps.size() && !m_away && allExpectationsMet())
        finish();
}

void ScenarioRunner::finish()
{
    if (m_state != State::Running)
        return;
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
            why = QStringLiteral("arrived out of order");
        } else if (p.count == 0) {
            why = e.withinMs >= 0 ? QStringLiteral("did not arrive within %1 ms").arg(e.withinMs)
                                  : QStringLiteral("never arrived");
        } else if (p.count < e.times || (!e.atLeast && p.count != e.times)) {
            why = QStringLiteral("arrived %1 time(s), expected %2%3")
                      .arg(p.count)
                      .arg(e.atLeast ? QStringLiteral("at least ") : QString())
                      .arg(e.times);
        }
        if (why && !e.forbidden && p.count == 0)
            *why += nearMiss(e);
        if (why)
            passed = false;
        m_verdicts << why;
        m_report << QStringLiteral("line %1: %2: %3")
                        .arg(e.lineNo)
                        .arg(e.describe(),
                             why ? QStringLiteral("missed (%1)").arg(*why) : QStringLiteral("met"));
    }
    if (m_nextStep < m_scenario.steps.size()) {
        passed = false;
        m_stepFailures
            << QStringLiteral("line %1: the step was never reached").arg(m_scenario.steps[m_nextStep].lineNo);
    }
    m_report << m_stepFailures;
    m_state = passed ? State::Passed : State::Failed;
    emit stateChanged();
    emit finished(passed);
}
