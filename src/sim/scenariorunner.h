#pragma once

#include "sim/scenario.h"
#include "sim/scenariojournal.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

class SoftphoneModel;
class SoftphoneService;

// Plays one scenario against the model and the service: runs its steps in
// order, answers the calls its rules name, and counts the calls against its
// expectations. It ends when every step ran and every expectation is met
// (with no "forbid" and no exact count among them, which only the timeout
// can settle), or at its timeout, and then says which expectations were
// met; always after every event it caused has been sent.
class ScenarioRunner : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        None,
        Loaded,
        Running,
        Passed,
        Failed,
    };

    ScenarioRunner(SoftphoneModel* model, SoftphoneService* service, QObject* parent = nullptr);

    // Takes a scenario; refused (false) while one runs.
    bool load(const Scenario& scenario);
    // Starts the loaded scenario; false when none is loaded or one runs.
    bool run();
    // Ends a running scenario now, with its verdict (the program ends).
    void stop() { finish(); }
    // Stops and forgets the scenario (Reset); a running one gives its
    // verdict first, failed.
    void clear();

    State state() const { return m_state; }
    QString stateName() const;
    const Scenario& scenario() const { return m_scenario; }
    // After the end: one line per expectation and per step that could not run.
    const QStringList& report() const { return m_report; }
    // Writes the result as JUnit XML: a testsuites root around one
    // testsuite, one testcase per expectation and per step failure.
    bool writeJUnit(const QString& path, QString* error) const;

    // Each expectation with its verdict and count so far (during a run:
    // "pending"), as ScenarioResult() gives them.
    ScenarioExpectationResults results() const;
    // The lines of the steps that failed, and other failures of the run.
    const QStringList& failures() const { return m_stepFailures; }
    // The calls received since the scenario started, with their replies.
    const ScenarioJournal& journal() const { return m_journal; }
    // The reply the softphone sent to the call received last (from the
    // service): its values, or an error's name and message.
    void noteReply(const QString& member, const QVariantList& values, const QString& errorName,
                   const QString& errorMessage);
    // After a "drop": the softphone is back on the bus, with its name or
    // (ownsName false) without it, as another client took it meanwhile.
    void softphoneBack(bool ownsName);

    // What the program does for the faults "drop" and "exit".
    void setFaultHandlers(std::function<void(int)> dropFor, std::function<void()> exitProgram);

    // The rule that answers a call received now, or nullptr; a rule with a
    // count is spent by the calls it answered.
    const ScenarioRule* ruleFor(const QString& member, const QVariantList& args);

signals:
    void finished(bool passed);
    void stateChanged();

private:
    struct Seen
    {
        QString name;
        QVariantList args;
    };
    struct Progress
    {
        int count = 0;
        bool outOfOrder = false;
    };

    void onCall(const QString& member, const QVariantList& args);
    void onEvent(const SimEvent& event);
    void journalCall(const QString& member, const QVariantList& args);
    // The hint for an expected call that never arrived: the closest call
    // that did, or nothing.
    QString nearMiss(const ScenarioExpectation& expectation) const;
    // A step failure as a testcase: "line 3: answer 2" for a step's line.
    QString failureName(const QString& failure) const;
    void scheduleAdvance();
    void advance();
    void runAction(const ScenarioStep& step);
    int callIdFor(const ScenarioStep& step) const;
    bool allExpectationsMet() const;
    bool named(const QString& member, const QVariantList& args) const;
    void checkDone();
    // Gives the verdict once every event the scenario caused has left (the
    // model's queue, the raised events, those held behind late replies);
    // then ends the program when exitAfter.
    void finishWhenSent(bool exitAfter = false);
    void settle();
    void finish();
    int elapsed() const { return static_cast<int>(m_clock.elapsed()); }

    SoftphoneModel* m_model;
    SoftphoneService* m_service;
    Scenario m_scenario;
    State m_state = State::None;
    QElapsedTimer m_clock;
    QTimer m_stepTimer;
    QTimer m_timeout;
    qsizetype m_nextStep = 0;
    int m_lastStepAt = 0;
    QList<Seen> m_calls;
    QList<Seen> m_events;
    qsizetype m_callMark = 0;
    qsizetype m_eventMark = 0;
    QList<Progress> m_progress;
    QList<qsizetype> m_ordered; // indexes of the ordered expectations
    qsizetype m_orderCursor = 0;
    QStringList m_stepFailures;
    QStringList m_report;
    QList<std::optional<QString>> m_verdicts; // per expectation: nothing when met, else why not
    bool m_advanceQueued = false;
    bool m_finishPending = false;
    bool m_exitAfterFinish = false;
    QList<int> m_ruleUses;     // per rule: the calls it answered
    QStringList m_strictCalls; // the calls nothing names, in a strict scenario
    int m_strictOverflow = 0;  // those beyond MaxStrictCalls, only counted
    static constexpr int MaxStrictCalls = 100;
    qint64 m_durationMs = 0;
    ScenarioJournal m_journal;
    qsizetype m_journalBytes = 0;
    QList<qint64> m_metAtMs; // per expectation: when it was met, or -1
    bool m_away = false;     // a "drop" runs: the verdict waits for the return
    int m_awayLine = 0;
    QStringList m_errors; // failures that are errors of the run, not of the client
    std::function<void(int)> m_dropFor;
    std::function<void()> m_exitProgram;
};
