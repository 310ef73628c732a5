// The scenario runner's results for a client: the expectations with their
// verdicts, the journal of the calls received, the near-miss hint, and the
// return of the softphone after a "drop".

#include "sim/scenariorunner.h"

namespace {
const QString Pending = QStringLiteral("pending");
// AcdLogin's password never reaches the journal, as it never reaches the log.
constexpr qsizetype AcdLoginPasswordIndex = 3;
// The journal keeps the newest calls, so that a CallJournal() reply stays
// far below what one D-Bus message may carry.
constexpr qsizetype MaxJournalEntries = 1000;
constexpr qsizetype MaxJournalTextBytes = qsizetype{8} * 1024 * 1024;

qsizetype textBytes(const ScenarioJournalEntry& entry)
{
    qsizetype bytes = entry.method.size() + entry.errorName.size() + entry.errorMessage.toUtf8().size();
    for (const QVariantList* values : {&entry.arguments, &entry.values}) {
        for (const QVariant& value : *values)
            bytes += value.typeId() == QMetaType::QString ? value.toString().toUtf8().size() : 8;
    }
    return bytes;
}
} // namespace

void ScenarioRunner::journalCall(const QString& member, const QVariantList& args)
{
    if (m_state != State::Running)
        return;
    ScenarioJournalEntry entry;
    entry.atMs = static_cast<quint64>(m_clock.elapsed());
    entry.method = member;
    entry.arguments = args;
    if (member == QLatin1String("AcdLogin") && args.size() > AcdLoginPasswordIndex)
        entry.arguments[AcdLoginPasswordIndex] = QStringLiteral("***");
    // The mobility service answers over HTTP: no reply on the bus follows.
    if (!member.startsWith(QLatin1String("Mobility.")))
        entry.reply = Pending;
    m_journalBytes += textBytes(entry);
    m_journal << entry;
    while (m_journal.size() > MaxJournalEntries ||
           (m_journal.size() > 1 && m_journalBytes > MaxJournalTextBytes))
        m_journalBytes -= textBytes(m_journal.takeFirst());

    for (qsizetype i = 0; i < m_scenario.expectations.size() && i < m_progress.size(); ++i) {
        const ScenarioExpectation& e = m_scenario.expectations[i];
        if (m_metAtMs[i] < 0 && !e.forbidden && m_progress[i].count >= e.times)
            m_metAtMs[i] = static_cast<qint64>(entry.atMs);
    }
}

void ScenarioRunner::noteReply(const QString& member, const QVariantList& values, const QString& errorName,
                               const QString& errorMessage)
{
    // The reply comes right after its call, on the same turn; anything else
    // (a call of the simulator's own interface) is no call of the journal.
    if (m_journal.isEmpty() || m_journal.last().reply != Pending || m_journal.last().method != member)
        return;
    ScenarioJournalEntry& entry = m_journal.last();
    m_journalBytes -= textBytes(entry);
    if (errorName.isEmpty()) {
        entry.reply = QStringLiteral("return");
        entry.values = values;
    } else {
        entry.reply = QStringLiteral("error");
        entry.errorName = errorName;
        entry.errorMessage = errorMessage;
    }
    m_journalBytes += textBytes(entry);
}

ScenarioExpectationResults ScenarioRunner::results() const
{
    const bool ended = m_state == State::Passed || m_state == State::Failed;
    ScenarioExpectationResults results;
    for (qsizetype i = 0; i < m_scenario.expectations.size(); ++i) {
        const ScenarioExpectation& e = m_scenario.expectations[i];
        ScenarioExpectationResult result;
        result.line = e.lineNo;
        result.text = e.describe();
        result.count = m_state != State::Loaded && i < m_progress.size() ? m_progress[i].count : 0;
        if (ended && i < m_verdicts.size()) {
            result.verdict = m_verdicts[i] ? QStringLiteral("missed") : QStringLiteral("met");
            result.detail = m_verdicts[i].value_or(QString());
        } else {
            result.verdict = Pending;
        }
        results << result;
    }
    return results;
}

QString ScenarioRunner::nearMiss(const ScenarioExpectation& expectation) const
{
    const qsizetype closest = closestCall(m_journal, expectation.pattern);
    if (closest < 0)
        return QString();
    const ScenarioJournalEntry& call = m_journal[closest];
    return QStringLiteral("; closest call: %1 at %2 ms")
        .arg(scenarioCall(call.method, call.arguments))
        .arg(call.atMs);
}

void ScenarioRunner::softphoneBack(bool ownsName)
{
    if (m_state != State::Running || !m_away)
        return;
    m_away = false;
    if (!ownsName) {
        const QString failure =
            QStringLiteral("line %1: the bus name was taken while the softphone was away").arg(m_awayLine);
        m_stepFailures << failure;
        m_errors << failure;
        finish();
        return;
    }
    scheduleAdvance();
}
