/*
 * Records the calls, answers and events that a SoftphoneService signals, and writes them out as
 * scenario text. Calls and events become entries stamped by one clock, and a reply is filled into
 * the entry of the newest call, so the order in which the signals arrive matters. The text is
 * built from the entries in a single pass that collects steps, rules and expectations separately
 * and joins them at the end. Building it changes nothing in the recorder, so it can be asked for
 * while recording goes on.
 */
#include "sim/scenariorecorder.h"

#include "contract/qeltpccontract.h"
#include "sim/scenario.h"
#include "sim/softphoneservice.h"

#include <QStringList>

namespace {
// Counted from 0, so this is the fourth argument.
constexpr int AcdLoginPasswordIndex = 3;
// Time left after the last entry before a replay gives up waiting.
constexpr qint64 ReplaySlackMs = 10000;

// Takes the arguments by value, so blanking the password leaves the recorded entry as it was. The
// invalid QVariant put in its place is written as *.
QString callText(const QString& name, QVariantList args)
{
    // The password is not written down; any password matches.
    if (name == QLatin1String("AcdLogin") && args.size() > AcdLoginPasswordIndex)
        args[AcdLoginPasswordIndex] = QVariant();
    return scenarioCall(name, args);
}
} // namespace

ScenarioRecorder::ScenarioRecorder(SoftphoneService* service, QObject* parent) : QObject(parent)
{
    // Started before the signals are connected, because add() reads the elapsed time for each
    // entry.
    m_clock.start();
    connect(service, &SoftphoneService::callReceived, this,
            [this](const QString& member, const QVariantList& args) { add(true, member, args); });
    connect(service, &SoftphoneService::eventSent, this,
            [this](const SimEvent& event) { add(false, event.name, event.args); });
    connect(service, &SoftphoneService::replied, this, &ScenarioRecorder::reply);
}

void ScenarioRecorder::add(bool call, const QString& name, const QVariantList& args)
{
    // Once the list is full, later calls and events are dropped and the earlier ones stay.
    if (m_entries.size() < MaxEntries)
        m_entries << Entry{m_clock.elapsed(), call, name, args, false, {}, {}, {}};
}

void ScenarioRecorder::reply(const QString& member, const QVariantList& values, const QString& errorName,
                             const QString& errorMessage)
{
    // The answer belongs to the call received last (the service answers
    // each call before it takes the next one); a reply to a call of the
    // simulator's own interface has no entry.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        // Events sent between a call and its reply lie on top of the call's entry and are stepped
        // over.
        if (!it->call)
            continue;
        // The search ends at the newest call whether or not it fits: with another name, or with an
        // answer already stored, it is left unchanged.
        if (!it->replied && it->name == member) {
            it->replied = true;
            // An empty list gives an invalid QVariant here, which answerRule() writes as "returns"
            // without a value.
            it->result = values.value(0);
            const QString prefix = QString::fromLatin1(QeltPcContract::ErrorPrefix);
            it->errorReason = errorName.startsWith(prefix) ? errorName.mid(prefix.size()) : errorName;
            it->errorMessage = errorMessage;
        }
        return;
    }
}

namespace {
// The rule that gives a recorded call its answer again, without a count.
QString answerRule(const QString& call, const QVariant& result, const QString& errorReason,
                   const QString& errorMessage)
{
    // The error is tested first, since a refused call may have no value either and would otherwise
    // be written as a plain "returns".
    if (!errorReason.isEmpty())
        return QStringLiteral("when %1 error %2 %3").arg(call, errorReason, scenarioLiteral(errorMessage));
    if (!result.isValid())
        return QStringLiteral("when %1 returns").arg(call);
    return QStringLiteral("when %1 returns %2").arg(call, scenarioLiteral(result));
}
} // namespace

QString ScenarioRecorder::text() const
{
    QStringList steps;
    QStringList rules;
    QString lastRule;
    int lastRuleTimes = 0;
    // Writes out the pending rule with its count. The zero test makes it harmless before the first
    // rule, and the loop needs one more call after its end to write out the last run.
    auto closeRule = [&] {
        if (lastRuleTimes > 0)
            rules << lastRule + QStringLiteral(" times %1").arg(lastRuleTimes);
        lastRuleTimes = 0;
    };
    QStringList expectations;
    qsizetype lastCall = -1;
    // Index of the call that the latest "after" step names, so several events following one call
    // share a single "after".
    qsizetype anchored = -1;
    qint64 lastStepAt = 0;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        if (entry.call) {
            const QString text = callText(entry.name, entry.args);
            if (entry.replied) {
                // Calls in a row that got the same answer are one rule with a count.
                const QString rule = answerRule(text, entry.result, entry.errorReason, entry.errorMessage);
                // Events in between do not end a run, but a different call or answer does: A, A,
                // B, A gives A times 2, B times 1, A times 1, keeping the answers in recorded
                // order.
                if (rule != lastRule || lastRuleTimes == 0) {
                    closeRule();
                    lastRule = rule;
                }
                ++lastRuleTimes;
            }
            // Repeated calls in a row are one expectation with a count.
            if (lastCall >= 0 && !expectations.isEmpty() && i > 0 && m_entries[i - 1].call &&
                callText(m_entries[lastCall].name, m_entries[lastCall].args) == text) {
                QString& row = expectations.last();
                // Searched from the end, since a quoted argument may contain the same word. The
                // separator is 7 characters long, so the number begins at at + 7: "times 2"
                // becomes "times 3".
                const qsizetype at = row.lastIndexOf(QLatin1String(" times "));
                const int count = row.mid(at + 7).toInt();
                row = row.left(at) + QStringLiteral(" times %1").arg(count + 1);
            } else {
                expectations << QStringLiteral("expect %1 times 1").arg(text);
            }
            lastCall = i;
            continue;
        }
        const QString raise = QStringLiteral("raise ") + scenarioCall(entry.name, entry.args);
        // Before any call there is nothing to wait for, so the event is placed by its offset from
        // the start.
        if (lastCall < 0) {
            steps << QStringLiteral("at %1 %2").arg(entry.offsetMs).arg(raise);
        } else {
            // With a call at 1000 and events at 1200 and 1500, this gives "after" the call, "wait
            // 200", the first event, "wait 300", the second event. If several calls came before
            // the event, the newest is the anchor.
            if (anchored != lastCall) {
                steps << QStringLiteral("after ") +
                             callText(m_entries[lastCall].name, m_entries[lastCall].args);
                anchored = lastCall;
                lastStepAt = m_entries[lastCall].offsetMs;
            }
            if (entry.offsetMs > lastStepAt)
                steps << QStringLiteral("wait %1").arg(entry.offsetMs - lastStepAt);
            steps << raise;
        }
        lastStepAt = entry.offsetMs;
    }
    closeRule();
    // A last entry at 5000 gives a timeout of 15000. The sum is capped at Scenario::MaxMs.
    const qint64 end = m_entries.isEmpty() ? 0 : m_entries.last().offsetMs;
    QStringList out{
        QStringLiteral("# Recorded by qelt-pc-sim: the events sent, at their offsets, the calls"),
        QStringLiteral("# received, in order, and the answer each got. Replayed, only these events"),
        QStringLiteral("# are sent, each call gets its recorded answer, and any other call fails."),
        QStringLiteral("name \"recorded session\""),
        QStringLiteral("scripted"),
        QStringLiteral("strict"),
        QStringLiteral("timeout %1").arg(std::min<qint64>(end + ReplaySlackMs, Scenario::MaxMs)),
        QString()};
    out << steps << QString() << rules << QString() << expectations;
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
