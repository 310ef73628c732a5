/*
 * Moves a scenario's results and its call journal over D-Bus and finds the recorded call nearest
 * to a pattern. The reading operators take the fields in the order in which the writing ones put
 * them, so a change to one side needs the same change on the other, and it also changes the D-Bus
 * type that clients see. Qt D-Bus learns of the operators through registerScenarioJournalTypes(),
 * which has to run before values of these types are sent or received.
 */
#include "sim/scenariojournal.h"

#include "sim/scenario.h"

#include <QDBusMetaType>
#include <QDBusVariant>

namespace {
// The arguments as variants of the bus (av), whatever their own types.
void writeVariants(QDBusArgument& argument, const QVariantList& values)
{
    // The element type is named up front, so an empty list still goes out as a typed array and the
    // entry keeps its signature.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const QVariant& value : values)
        argument << QDBusVariant(value);
    argument.endArray();
}

QVariantList readVariants(const QDBusArgument& argument)
{
    QVariantList values;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant value;
        argument >> value;
        values << value.variant();
    }
    argument.endArray();
    return values;
}
} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const ScenarioExpectationResult& result)
{
    argument.beginStructure();
    argument << result.line << result.text << result.verdict << result.count << result.detail;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ScenarioExpectationResult& result)
{
    argument.beginStructure();
    argument >> result.line >> result.text >> result.verdict >> result.count >> result.detail;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const ScenarioJournalEntry& entry)
{
    argument.beginStructure();
    argument << static_cast<qulonglong>(entry.atMs) << entry.method;
    writeVariants(argument, entry.arguments);
    argument << entry.reply;
    writeVariants(argument, entry.values);
    argument << entry.errorName << entry.errorMessage;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ScenarioJournalEntry& entry)
{
    qulonglong at = 0;
    argument.beginStructure();
    argument >> at >> entry.method;
    entry.arguments = readVariants(argument);
    argument >> entry.reply;
    entry.values = readVariants(argument);
    argument >> entry.errorName >> entry.errorMessage;
    argument.endStructure();
    entry.atMs = at;
    return argument;
}

void registerScenarioJournalTypes()
{
    qDBusRegisterMetaType<ScenarioExpectationResult>();
    qDBusRegisterMetaType<ScenarioExpectationResults>();
    qDBusRegisterMetaType<ScenarioJournalEntry>();
    qDBusRegisterMetaType<ScenarioJournal>();
}

qsizetype closestCall(const ScenarioJournal& journal, const CallPattern& pattern)
{
    qsizetype best = -1;
    // Starting below zero lets a call with the right method and no agreeing argument still win:
    // for MakeCall("123") a lone MakeCall("9") scores 0, and 0 beats -1.
    int bestScore = -1;
    for (qsizetype i = 0; i < journal.size(); ++i) {
        const ScenarioJournalEntry& entry = journal[i];
        if (entry.method != pattern.name)
            continue;
        // Each argument compared on its own, as the pattern would match it.
        int score = 0;
        // Stops at the shorter list. A pattern without arguments scores 0 for each call of its
        // method, so the earliest one is returned.
        for (qsizetype k = 0; k < entry.arguments.size() && k < pattern.args.size(); ++k) {
            const CallPattern one{pattern.name, {pattern.args[k]}, false};
            score += one.matches(pattern.name, {entry.arguments[k]}) ? 1 : 0;
        }
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}
