#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantList>

struct CallPattern;

// One expectation of a scenario as ScenarioResult() gives it over the bus
// (D-Bus type (issis)): its line, its text as the report writes it, its
// verdict ("pending" while the scenario runs, then "met" or "missed"), how
// many calls counted for it, and why it was missed (empty otherwise).
struct ScenarioExpectationResult
{
    int line = 0;
    QString text;
    QString verdict;
    int count = 0;
    QString detail;
};

// One call received while a scenario ran, as CallJournal() gives it (D-Bus
// type (tsavsavss)): when it arrived (milliseconds since the scenario
// started, on a monotonic clock), the method and its arguments, and the
// reply the softphone sent: "return" with its values, "error" with the
// error's name and message, or "none" (a request of the mobility service,
// which answers over HTTP).
struct ScenarioJournalEntry
{
    quint64 atMs = 0;
    QString method;
    QVariantList arguments;
    QString reply = QStringLiteral("none");
    QVariantList values;
    QString errorName;
    QString errorMessage;
};

using ScenarioExpectationResults = QList<ScenarioExpectationResult>;
using ScenarioJournal = QList<ScenarioJournalEntry>;

Q_DECLARE_METATYPE(ScenarioExpectationResult)
Q_DECLARE_METATYPE(ScenarioJournalEntry)

QDBusArgument& operator<<(QDBusArgument& argument, const ScenarioExpectationResult& result);
const QDBusArgument& operator>>(const QDBusArgument& argument, ScenarioExpectationResult& result);
QDBusArgument& operator<<(QDBusArgument& argument, const ScenarioJournalEntry& entry);
const QDBusArgument& operator>>(const QDBusArgument& argument, ScenarioJournalEntry& entry);

// Makes the two types and their lists known to Qt D-Bus (once is enough;
// more calls do no harm).
void registerScenarioJournalTypes();

// The call of the journal that comes closest to the pattern: the same
// method with other arguments, the one that agrees with it in the most
// arguments (the earliest of equals). -1 when no call has that method.
qsizetype closestCall(const ScenarioJournal& journal, const CallPattern& pattern);
