// Fuzzes the scenario reader with arbitrary bytes. Whatever the text holds, reading it must not
// crash or hang; a text it accepts must hold only what a scenario may (times and counts in
// their ranges, events with the arguments of their signal, calls of the interface with its
// arguments, results of the method's type), and a refusal must say why.

#include "sim/scenario.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void checkEvent(const SimEvent& event)
{
    const char* signature = eventSignature(event.name);
    check(signature != nullptr, "an accepted event is not an event");
    check(QByteArray(signature).size() == event.args.size(), "an accepted event has the wrong arguments");
}

// A call pattern names a method (or mobility request) and, when it gives arguments, as many
// as the method takes.
void checkCall(const CallPattern& pattern)
{
    const MethodInfo* method = findMethod(pattern.name);
    check(method != nullptr, "an accepted call is not a method");
    check(pattern.anyArgs || QByteArray(method->arguments).size() == pattern.args.size(),
          "an accepted call has the wrong number of arguments");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    int line = -1;
    QString error;
    const std::optional<Scenario> scenario = Scenario::parse(text, &line, &error);
    if (!scenario) {
        check(!error.isEmpty(), "a refusal without a reason");
        check(line >= 0, "a refusal on a negative line");
        return 0;
    }
    check(scenario->timeoutMs >= 0 && scenario->timeoutMs <= Scenario::MaxMs, "timeout out of range");
    for (const ScenarioStep& step : scenario->steps) {
        check(step.ms >= 0 && step.ms <= Scenario::MaxMs, "a step's time out of range");
        if (step.action == ScenarioStep::Action::Raise)
            checkEvent(step.event);
        if (step.trigger == ScenarioStep::Trigger::AfterCall)
            checkCall(step.pattern);
        if (step.trigger == ScenarioStep::Trigger::OnEvent)
            check(eventSignature(step.pattern.name) != nullptr, "an awaited event is not an event");
    }
    for (const ScenarioRule& rule : scenario->rules) {
        check(rule.delayMs >= 0 && rule.delayMs <= 60000, "a rule's delay out of range");
        for (const SimEvent& event : rule.events)
            checkEvent(event);
        checkCall(rule.pattern);
        check(rule.times >= 0 && rule.times <= Scenario::MaxTimes, "a rule's count out of range");
        if (rule.kind == ScenarioRule::Kind::Returns) {
            const QByteArray result(findMethod(rule.pattern.name)->reply);
            check(result.isEmpty() ? !rule.value.isValid() : rule.value.isValid(),
                  "a result where the method has none, or none where it has one");
        }
    }
    for (const ScenarioExpectation& expectation : scenario->expectations) {
        check(expectation.times >= 1 && expectation.times <= Scenario::MaxTimes, "a count out of range");
        checkCall(expectation.pattern);
        // What the report prints of it must be readable back as the same pattern.
        const QString pattern = expectation.pattern.toString();
        int again = 0;
        QString why;
        const auto reread = Scenario::parse(("expect " + pattern).toUtf8(), &again, &why);
        check(reread && reread->expectations.size() == 1 &&
                  reread->expectations[0].pattern.toString() == pattern,
              "a pattern does not read back as written");
    }
    return 0;
}
