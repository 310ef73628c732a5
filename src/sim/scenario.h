#pragma once

#include "contract/contractmethod.h"
#include "sim/simconfig.h"
#include "sim/simevent.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

// A call of org.qelt.QeltPc1 as a scenario names it: MakeCall("123"),
// MakeCallFromLine(1, *), or MakeCall without parentheses for any arguments.
// An invalid QVariant among args stands for "*" (any value).
struct CallPattern
{
    QString name;
    QVariantList args;
    bool anyArgs = false;

    bool matches(const QString& member, const QVariantList& actual) const;
    QString toString() const;
};

// One step of a scenario: what it waits for, then what it does.
struct ScenarioStep
{
    enum class Trigger
    {
        Now,       // as soon as the step is reached
        At,        // ms after the scenario started (at once if that is past)
        AfterCall, // a call matching pattern arrived since the step before ran
        OnEvent,   // an event matching pattern was sent since the step before ran
        Wait,      // ms after the step before ran; does nothing else
    };
    enum class Action
    {
        None,
        Raise,    // sends event
        FarEnd,   // number (empty: the default) now gets rule
        Incoming, // a call from text rings on line (0: the first free line)
        Answer,   // the far end of call value (0: the newest) answers
        Busy,     // ... is busy
        HangUp,   // ... hangs up
        Mwi,      // a message waits (flag) on line
        Delay,    // replies are held back value ms
        Events,   // events on (flag) or off
        Drop,     // the softphone leaves the bus for value ms, then comes back
        Exit,     // the softphone exits
    };

    int lineNo = 0;
    Trigger trigger = Trigger::Now;
    int ms = 0;
    CallPattern pattern;
    Action action = Action::None;
    SimEvent event;
    QString number;
    FarEndRule rule;
    QString text;
    int line = 0;
    int value = 0;
    bool flag = false;
};

// What a matching call gets instead of the usual answer.
struct ScenarioRule
{
    enum class Kind
    {
        Error,   // refused with org.qelt.QeltPc1.Error.<reason>
        Delay,   // answered as usual, delayMs later
        Events,  // answered without doing anything, then the events are sent
        Returns, // answered with value (invalid for a method without a result), without doing anything
    };
    int lineNo = 0;
    CallPattern pattern;
    Kind kind = Kind::Error;
    QString reason;
    QString message;
    int delayMs = 0;
    QList<SimEvent> events;
    QVariant value;
    int times = 0; // answers this many matching calls, then the next rule does; 0: every one
};

// A call that must (or must not) arrive while the scenario runs.
struct ScenarioExpectation
{
    int lineNo = 0;
    CallPattern pattern;
    bool ordered = true;
    bool forbidden = false;
    int times = 1;
    bool atLeast = true; // times N+ (at least) or times N (exactly)
    int withinMs = -1;   // counted from the scenario's start; -1: any time before its end

    QString describe() const;
};

// A scenario as read from its text (see README-sim.md, "Scenarios").
struct Scenario
{
    QString name;
    int timeoutMs = 10000;
    bool scriptedEvents = false; // only the steps' and rules' events are sent
    int strictLine = 0;          // "strict": a call that no expectation or rule names fails; 0: not strict
    QList<ScenarioStep> steps;
    QList<ScenarioRule> rules;
    QList<ScenarioExpectation> expectations;

    // Limits that keep any input cheap to refuse.
    static constexpr qsizetype MaxTextBytes = qsizetype{4} * 1024 * 1024;
    static constexpr int MaxLines = 100000;
    static constexpr int MaxMs = 24 * 3600 * 1000;
    static constexpr int MaxTimes = 1000000;

    // Reads a scenario. On a mistake returns nothing and sets errorLine (1 is
    // the first line; 0 for the text as a whole) and error.
    static std::optional<Scenario> parse(const QByteArray& text, int* errorLine, QString* error);
};

// A call a scenario can name: a method of org.qelt.QeltPc1 or a request of
// the mobility service (Mobility.Login, Mobility.Logout), with the D-Bus
// types of its arguments and of its reply ('i', 's' or 'b'; empty: none);
// the methods are those generated from the contract's XML.
using MethodInfo = ContractMethod;
// nullptr for a name that is neither.
const MethodInfo* findMethod(const QString& name);
// The methods of org.qelt.QeltPc1 alone, in the order of the interface.
QList<MethodInfo> methodInfos();

// The events of org.qelt.QeltPc1 with the D-Bus types of their arguments
// ('i', 's' or 'b'); an empty string for an event without arguments.
// Returns nullptr for a name that is not an event.
const char* eventSignature(const QString& name);
QStringList eventNames();

// A value or call as a scenario writes it: "text" (quotedText: \\, \", \n
// and \r escaped), whole numbers, true/false, * for an invalid QVariant (any value).
QString scenarioLiteral(const QVariant& value);
QString scenarioCall(const QString& name, const QVariantList& args);
