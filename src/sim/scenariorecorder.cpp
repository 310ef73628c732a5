#include "sim/scenariorecorder.h"

#include "sim/scenario.h"
#include "sim/softphoneservice.h"

#include <QStringList>

namespace {
constexpr int AcdLoginPasswordIndex = 3;
// Time left after the last entry before a replay gives up waiting.
constexpr qint64 ReplaySlackMs = 10000;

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
    m_clock.start();
    connect(service, &SoftphoneService::callReceived, this,
            [this](const QString& member, const QVariantList& args) { add(true, member, args); });
    connect(service, &SoftphoneService::eventSent, this,
            [this](const SimEvent& event) { add(false, event.name, event.args); });
}

void ScenarioRecorder::add(bool call, const QString& name, const QVariantList& args)
{
    if (m_entries.size() < MaxEntries)
        m_entries << Entry{m_clock.elapsed(), call, name, args};
}

QString ScenarioRecorder::text() const
{
    QStringList steps;
    QStringList expectations;
    qsizetype lastCall = -1;
    qsizetype anchored = -1;
    qint64 lastStepAt = 0;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        if (entry.call) {
            const QString text = callText(entry.name, entry.args);
            // Repeated calls in a row are one expectation with a count.
            if (lastCall >= 0 && !expectations.isEmpty() && i > 0 && m_entries[i - 1].call &&
                callText(m_entries[lastCall].name, m_entries[lastCall].args) == text) {
                QString& row = expectations.last();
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
        if (lastCall < 0) {
            steps << QStringLiteral("at %1 %2").arg(entry.offsetMs).arg(raise);
        } else {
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
    const qint64 end = m_entries.isEmpty() ? 0 : m_entries.last().offsetMs;
    QStringList out{
        QStringLiteral("# Recorded by qelt-pc-sim: the events sent, at their offsets, and the calls"),
        QStringLiteral("# received, in order. Replayed, only these events are sent."),
        QStringLiteral("name \"recorded session\""),
        QStringLiteral("scripted"),
        QStringLiteral("timeout %1").arg(std::min<qint64>(end + ReplaySlackMs, Scenario::MaxMs)),
        QString()};
    out << steps << QString() << expectations;
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
