/*
 * Parses a scenario text into steps, rules and expectations, and matches and prints calls in the
 * same notation. Scenario::parse() checks the text as a whole and hands each line with content to
 * parseLine(), where the keyword selects the parser for the rest. These parsers move one shared
 * Cursor from left to right and throw a ParseError at the first mistake, which parse() turns into
 * a line number and message. Names and argument types are checked against the event and method
 * tables during parsing, so a mistyped call is reported at once instead of never matching later.
 */
#include "sim/scenario.h"

#include "contract/qeltpc1methods.h"
#include "shared/textquoting.h"
#include "sim/simerror.h"

#include <QStringList>
#include <iterator>

namespace {

// The signature has one letter per argument: i for a whole number, s for a text, b for true or
// false. "si" therefore means a text followed by a number, and an empty signature means no
// arguments.
struct EventInfo
{
    const char* name;
    const char* signature;
};

// Mirrors the signals of org.qelt.QeltPc1 (and SoftphoneEvents).
constexpr EventInfo Events[] = {
    {"Buttons", "i"},
    {"CallParkReturned", "s"},
    {"ConnectionKeepAlive", ""},
    {"ConnectionStateChanged", "i"},
    {"DestinationBusy", "i"},
    {"DestinationHangUp", "i"},
    {"DestinationPickUp", "i"},
    {"DisplayUpdate", "si"},
    {"IncomingCall", "iss"},
    {"LineUpdate", "iissisiii"},
    {"MicVolume", "ii"},
    {"MWI", "ii"},
    {"SnapShotEnd", ""},
    {"SnapShotStart", ""},
    {"SpeedDialUpdate", "isii"},
    {"SpkVolume", "i"},
    {"StationRegister", "b"},
};

// The requests of the simulator's mobility service, as calls: the only names
// with a dot. Their arguments are the user, the device and the outcome.
constexpr MethodInfo MobilityCalls[] = {
    {"Mobility.Login", "sss", ""},
    {"Mobility.Logout", "sss", ""},
};

const QStringList& reasons()
{
    // Built on the first call and shared afterwards. parseRule() both checks a reason against this
    // list and prints it in its message.
    static const QStringList list{SimReason::InvalidCallId,   SimReason::InvalidLine, SimReason::InvalidState,
                                  SimReason::InvalidArgument, SimReason::NotFound,    SimReason::NotConnected,
                                  SimReason::Failed};
    return list;
}

// Carries no line number, because the parsers that throw it work within one line;
// Scenario::parse() catches it and adds the number.
struct ParseError
{
    QString message;
};

// Reads one line, left to right.
class Cursor
{
public:
    // The cursor holds a view, so the text must outlive it. Its whole state is that view and a
    // position, so a plain copy serves as a bookmark or for looking ahead.
    explicit Cursor(QStringView line) : m_line(line) {}

    void skipSpace()
    {
        while (m_pos < m_line.size() && m_line[m_pos].isSpace())
            ++m_pos;
    }
    // Nothing but spaces and a comment is left.
    bool atEnd()
    {
        // This moves past spaces even when the answer is no. A # counts as a comment only where a
        // new item could start; inside double quotes it is read by quoted() and stays text.
        skipSpace();
        return m_pos >= m_line.size() || m_line[m_pos] == QLatin1Char('#');
    }
    bool peek(QChar c)
    {
        // Skips spaces but leaves the character itself in place, so callers can decide what to
        // parse next.
        skipSpace();
        return m_pos < m_line.size() && m_line[m_pos] == c;
    }
    bool take(QChar c)
    {
        if (!peek(c))
            return false;
        ++m_pos;
        return true;
    }
    void expect(QChar c, const char* what)
    {
        if (!take(c))
            throw ParseError{QStringLiteral("expected %1 %2").arg(QLatin1String(what), found())};
    }
    // A word: letters, digits and - _ : . + * (the parts of numbers, names and behaviours).
    QString word()
    {
        skipSpace();
        // The result is empty when another kind of character comes first, such as a quote or a
        // bracket; requireWord() turns that into an error. Since : and + belong to words,
        // "answer:500" and "3+" are each read as one.
        const qsizetype start = m_pos;
        while (m_pos < m_line.size()) {
            const QChar c = m_line[m_pos];
            if (!(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') ||
                  c == QLatin1Char(':') || c == QLatin1Char('.') || c == QLatin1Char('+') ||
                  c == QLatin1Char('*')))
                break;
            ++m_pos;
        }
        return m_line.mid(start, m_pos - start).toString();
    }
    QString requireWord(const char* what)
    {
        QString w = word();
        if (w.isEmpty())
            throw ParseError{QStringLiteral("expected %1 %2").arg(QLatin1String(what), found())};
        return w;
    }
    QString quoted()
    {
        expect(QLatin1Char('"'), "a text in double quotes");
        QString text;
        while (m_pos < m_line.size()) {
            // Characters are taken one by one without skipping spaces, so those inside the quotes
            // are kept.
            const QChar c = m_line[m_pos++];
            if (c == QLatin1Char('"'))
                return text;
            if (c == QLatin1Char('\\')) {
                // A backslash as the last character has nothing to escape, so the text counts as
                // not closed.
                if (m_pos >= m_line.size())
                    break;
                const QChar escaped = m_line[m_pos++];
                text += escaped == QLatin1Char('n')   ? QChar(QLatin1Char('\n'))
                        : escaped == QLatin1Char('r') ? QChar(QLatin1Char('\r'))
                                                      : escaped;
            } else {
                text += c;
            }
        }
        throw ParseError{QStringLiteral("the text in double quotes is not closed")};
    }
    // What stands at the cursor, for messages.
    QString found()
    {
        skipSpace();
        if (m_pos >= m_line.size())
            return QStringLiteral("at the end of the line");
        return QStringLiteral("at \"%1\"").arg(m_line.mid(m_pos, 20).toString());
    }

private:
    QStringView m_line;
    qsizetype m_pos = 0;
};

int parseMs(const QString& text, const char* what)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // toInt() also fails on a number too large for an int, so overflow is refused here together
    // with words and negative values.
    if (!ok || value < 0 || value > Scenario::MaxMs)
        throw ParseError{QStringLiteral("%1 must be a number of milliseconds from 0 to %2, not \"%3\"")
                             .arg(QLatin1String(what))
                             .arg(Scenario::MaxMs)
                             .arg(text.left(40))};
    return value;
}

int parseInt(const QString& text, const char* what)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw ParseError{
            // Both values are passed in one arg() call, so a %1 or %2 inside the user's text is
            // not taken for a placeholder. The text is cut to 40 characters to keep the message
            // short.
            QStringLiteral("%1 must be a whole number, not \"%2\"").arg(QLatin1String(what), text.left(40))};
    return value;
}

// One argument: "text", a whole number, true, false, or (for patterns) *.
QVariant parseValue(Cursor& in, bool allowAny)
{
    // Quotes are looked for first, so "true" or "5" in quotes stays a text and does not become a
    // truth value or a number.
    if (in.peek(QLatin1Char('"')))
        return in.quoted();
    const QString w = in.requireWord("an argument");
    if (w == QLatin1String("*")) {
        if (!allowAny)
            throw ParseError{QStringLiteral("* (any value) is not allowed in an event to send")};
        // An invalid QVariant is the mark for "any value"; checkArguments(),
        // CallPattern::matches() and scenarioLiteral() all rely on it.
        return QVariant();
    }
    if (w == QLatin1String("true"))
        return true;
    if (w == QLatin1String("false"))
        return false;
    bool ok = false;
    const int value = w.toInt(&ok);
    if (!ok)
        throw ParseError{
            QStringLiteral("\"%1\" is not an argument: use \"text\", a whole number, true or false")
                .arg(w.left(40))};
    return value;
}

QVariantList parseArguments(Cursor& in, bool allowAny)
{
    QVariantList args;
    // No bracket and an empty pair both give an empty list. A caller that must tell them apart has
    // to peek for the bracket before calling.
    if (!in.take(QLatin1Char('(')))
        return args;
    if (in.take(QLatin1Char(')')))
        return args;
    // After a comma another value is required, so "(1, )" is an error.
    for (;;) {
        args << parseValue(in, allowAny);
        if (in.take(QLatin1Char(')')))
            return args;
        in.expect(QLatin1Char(','), "\",\" or \")\"");
    }
}

bool isName(const QString& name)
{
    if (name.isEmpty() || !name[0].isLetter())
        return false;
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')))
            return false;
    }
    return true;
}

const QStringList& mobilityCalls()
{
    // Built once from the table, so a call added there is known to the checks and messages without
    // further change.
    static const QStringList list = [] {
        QStringList names;
        for (const MethodInfo& info : MobilityCalls)
            names << QLatin1String(info.name);
        return names;
    }();
    return list;
}

int metaTypeOf(char type)
{
    // Letters other than i and s are treated as true or false. A new type letter in the tables
    // needs a case both here and in typeWords().
    return type == 'i' ? QMetaType::Int : type == 's' ? QMetaType::QString : QMetaType::Bool;
}

QString typeWords(char type)
{
    return type == 'i'   ? QStringLiteral("a whole number")
           : type == 's' ? QStringLiteral("a text in double quotes")
                         : QStringLiteral("true or false");
}

// The arguments of an event or a call against the D-Bus types of its
// signature; * (an invalid QVariant) fits any type.
void checkArguments(const QString& name, const QByteArray& types, const QVariantList& args)
{
    // The count has to match before the loop, which uses one index for both lists.
    if (args.size() != types.size())
        throw ParseError{
            QStringLiteral("%1 takes %2 %3, not %4")
                .arg(name)
                .arg(types.size())
                .arg(types.size() == 1 ? QStringLiteral("argument") : QStringLiteral("arguments"))
                .arg(args.size())};
    for (qsizetype i = 0; i < types.size(); ++i) {
        // A * passes for any type. Mobility.Login(1, *, *) fails with argument 1, because the
        // signature "sss" wants a text there.
        if (args[i].isValid() && args[i].typeId() != metaTypeOf(types[i]))
            throw ParseError{
                QStringLiteral("argument %1 of %2 must be %3").arg(i + 1).arg(name, typeWords(types[i]))};
    }
}

// A call of org.qelt.QeltPc1 or of the mobility service, its arguments (when
// given) checked against the method's.
CallPattern parsePattern(Cursor& in)
{
    CallPattern pattern;
    pattern.name = in.requireWord("a method name");
    // Names with a dot are handled first, since isName() would reject the dot and the message
    // could not list the mobility calls.
    if (pattern.name.contains(QLatin1Char('.'))) {
        if (!mobilityCalls().contains(pattern.name))
            throw ParseError{QStringLiteral("\"%1\" is not a call: the names with a dot are those of the "
                                            "mobility service, %2")
                                 .arg(pattern.name.left(40), mobilityCalls().join(QLatin1String(" and ")))};
    } else if (!isName(pattern.name)) {
        throw ParseError{QStringLiteral("\"%1\" is not a method name").arg(pattern.name.left(40))};
    }
    // findMethod() searches both tables, so the mobility calls get their argument types from here
    // as well.
    const MethodInfo* method = findMethod(pattern.name);
    if (method == nullptr)
        throw ParseError{
            QStringLiteral("\"%1\" is not a method of org.qelt.QeltPc1").arg(pattern.name.left(40))};
    // This must be read before parseArguments() consumes the bracket. "Mobility.Login" alone
    // matches any login, while "Mobility.Login()" claims to have no arguments and is refused,
    // because the call takes three.
    pattern.anyArgs = !in.peek(QLatin1Char('('));
    pattern.args = parseArguments(in, true);
    if (!pattern.anyArgs)
        checkArguments(pattern.name, QByteArray(method->arguments), pattern.args);
    return pattern;
}

// An event to wait for, its arguments (when given) checked against the signal's.
CallPattern parseEventPattern(Cursor& in)
{
    CallPattern pattern;
    pattern.name = in.requireWord("an event name");
    const char* signature = eventSignature(pattern.name);
    if (signature == nullptr)
        throw ParseError{QStringLiteral("\"%1\" is not an event").arg(pattern.name.left(40))};
    // As with calls, the bracket decides: "MWI" waits for any such event, "MWI(1, *)" only for one
    // whose first argument is 1.
    pattern.anyArgs = !in.peek(QLatin1Char('('));
    pattern.args = parseArguments(in, true);
    if (!pattern.anyArgs)
        checkArguments(pattern.name, QByteArray(signature), pattern.args);
    return pattern;
}

// The next word is `word`; the cursor stays where it is.
bool nextWordIs(const Cursor& in, const char* word)
{
    // The word is read from a copy, so the caller can still parse it, for instance as an event
    // name rather than an option.
    Cursor ahead = in;
    return ahead.word() == QLatin1String(word);
}

SimEvent parseEvent(Cursor& in)
{
    SimEvent event;
    event.name = in.requireWord("an event name");
    const char* signature = eventSignature(event.name);
    if (signature == nullptr)
        throw ParseError{QStringLiteral("\"%1\" is not an event; the events are %2")
                             .arg(event.name.left(40), eventNames().join(QLatin1String(", ")))};
    // An event to send needs every value, so * is refused and the brackets may be missing only for
    // an empty signature: "raise SnapShotEnd" is accepted, "raise MWI" is not.
    event.args = parseArguments(in, false);
    checkArguments(event.name, QByteArray(signature), event.args);
    return event;
}

bool parseOnOff(const QString& w)
{
    if (w == QLatin1String("on"))
        return true;
    if (w == QLatin1String("off"))
        return false;
    throw ParseError{QStringLiteral("expected on or off, not \"%1\"").arg(w.left(40))};
}

void parseAction(Cursor& in, ScenarioStep& step)
{
    // Only the action's part of the step is filled in; parseLine() has already set the trigger and
    // line number, and checks afterwards that nothing is left on the line.
    const QString verb = in.requireWord("an action");
    if (verb == QLatin1String("raise")) {
        step.action = ScenarioStep::Action::Raise;
        step.event = parseEvent(in);
    } else if (verb == QLatin1String("farend")) {
        step.action = ScenarioStep::Action::FarEnd;
        // Quotes allow a number with characters that word() does not accept, such as spaces.
        const QString number =
            in.peek(QLatin1Char('"')) ? in.quoted() : in.requireWord("a number or default");
        // An empty number stands for the default rule, and the word "default" leads there with or
        // without quotes.
        step.number = number == QLatin1String("default") ? QString() : number;
        const QString behaviour = in.requireWord("answer[:ms], busy, noanswer or reject");
        if (!FarEndRule::parse(behaviour, &step.rule))
            throw ParseError{QStringLiteral("\"%1\" is not a far-end behaviour: use answer[:ms], busy, "
                                            "noanswer or reject")
                                 .arg(behaviour.left(40))};
    } else if (verb == QLatin1String("incoming")) {
        step.action = ScenarioStep::Action::Incoming;
        step.line = parseInt(in.requireWord("a line"), "the line");
        step.text = in.quoted();
    } else if (verb == QLatin1String("answer") || verb == QLatin1String("busy") ||
               verb == QLatin1String("hangup")) {
        step.action = verb == QLatin1String("answer") ? ScenarioStep::Action::Answer
                      : verb == QLatin1String("busy") ? ScenarioStep::Action::Busy
                                                      : ScenarioStep::Action::HangUp;
        // The call id is optional. Without one, step.value keeps the value it was created with.
        if (!in.atEnd())
            step.value = parseInt(in.requireWord("a call id"), "the call id");
    } else if (verb == QLatin1String("mwi")) {
        step.action = ScenarioStep::Action::Mwi;
        step.line = parseInt(in.requireWord("a line"), "the line");
        step.flag = parseOnOff(in.requireWord("on or off"));
    } else if (verb == QLatin1String("delay")) {
        step.action = ScenarioStep::Action::Delay;
        step.value = parseMs(in.requireWord("milliseconds"), "the response delay");
        // parseMs() checks against Scenario::MaxMs, the general limit for times; a response delay
        // has this limit of its own.
        if (step.value > 60000)
            throw ParseError{QStringLiteral("the response delay must lie from 0 to 60000 ms")};
    } else if (verb == QLatin1String("events")) {
        step.action = ScenarioStep::Action::Events;
        step.flag = parseOnOff(in.requireWord("on or off"));
    } else if (verb == QLatin1String("drop")) {
        step.action = ScenarioStep::Action::Drop;
        step.value = parseMs(in.requireWord("milliseconds"), "the time off the bus");
    } else if (verb == QLatin1String("exit")) {
        step.action = ScenarioStep::Action::Exit;
    } else {
        throw ParseError{QStringLiteral("\"%1\" is not an action: use raise, farend, incoming, answer, busy, "
                                        "hangup, mwi, delay, events, drop or exit")
                             .arg(verb.left(40))};
    }
}

void parseRule(Cursor& in, Scenario& scenario, int lineNo)
{
    ScenarioRule rule;
    rule.lineNo = lineNo;
    rule.pattern = parsePattern(in);
    // parsePattern() accepts the mobility calls because steps and expectations may name them, so
    // rules have to turn them away here.
    if (mobilityCalls().contains(rule.pattern.name))
        throw ParseError{QStringLiteral("a rule cannot answer %1: the mobility service answers it as its "
                                        "configuration says")
                             .arg(rule.pattern.name)};
    const QString kind = in.requireWord("error, delay, events or returns");
    if (kind == QLatin1String("returns")) {
        rule.kind = ScenarioRule::Kind::Returns;
        const MethodInfo* method = findMethod(rule.pattern.name);
        const QByteArray result(method->reply);
        // A method without a result leaves nothing to parse, so only the end of the line or the
        // times option may follow.
        if (result.isEmpty()) {
            if (!in.atEnd() && !nextWordIs(in, "times"))
                throw ParseError{QStringLiteral("%1 has no result: write \"returns\" alone, not %2")
                                     .arg(rule.pattern.name, in.found())};
        } else {
            // These cases are caught before parseValue() so that the message names the missing
            // result. Otherwise "times" would be reported as a bad argument, and * with a text
            // about events to send.
            if (in.atEnd() || nextWordIs(in, "times") || nextWordIs(in, "*"))
                throw ParseError{QStringLiteral("expected the result of %1 (%2) %3")
                                     .arg(rule.pattern.name, typeWords(result[0]), in.found())};
            rule.value = parseValue(in, false);
            // The value is checked against the first letter of the method's reply signature, so a
            // text cannot be returned where a number is due.
            if (rule.value.typeId() != metaTypeOf(result[0]))
                throw ParseError{QStringLiteral("the result of %1 must be %2")
                                     .arg(rule.pattern.name, typeWords(result[0]))};
        }
    } else if (kind == QLatin1String("error")) {
        rule.kind = ScenarioRule::Kind::Error;
        rule.reason = in.requireWord("an error reason");
        if (!reasons().contains(rule.reason))
            throw ParseError{QStringLiteral("\"%1\" is not an error reason; the reasons are %2")
                                 .arg(rule.reason.left(40), reasons().join(QLatin1String(", ")))};
        // The message is optional; without a quoted text a standard one naming the reason is used.
        rule.message = in.peek(QLatin1Char('"'))
                           ? in.quoted()
                           : QStringLiteral("Refused by the scenario (%1)").arg(rule.reason);
    } else if (kind == QLatin1String("delay")) {
        rule.kind = ScenarioRule::Kind::Delay;
        rule.delayMs = parseMs(in.requireWord("milliseconds"), "the delay");
        if (rule.delayMs > 60000)
            throw ParseError{QStringLiteral("the delay must lie from 0 to 60000 ms")};
    } else if (kind == QLatin1String("events")) {
        rule.kind = ScenarioRule::Kind::Events;
        // At least one event is required, and further ones follow without a separator. "events
        // MWI(1, 2) SnapShotEnd times 2" stores two events: the look-ahead finds SnapShotEnd and
        // goes on, then finds times and stops.
        do
            rule.events << parseEvent(in);
        while (!in.atEnd() && !nextWordIs(in, "times"));
    } else {
        throw ParseError{
            QStringLiteral("expected error, delay, events or returns, not \"%1\"").arg(kind.left(40))};
    }
    if (!in.atEnd()) {
        const QString option = in.requireWord("times");
        if (option != QLatin1String("times"))
            throw ParseError{QStringLiteral("expected times, not \"%1\"").arg(option.left(40))};
        bool ok = false;
        rule.times = in.requireWord("a count").toInt(&ok);
        if (!ok || rule.times < 1 || rule.times > Scenario::MaxTimes)
            throw ParseError{QStringLiteral("times must be a count from 1 to %1").arg(Scenario::MaxTimes)};
    }
    scenario.rules << rule;
}

void parseExpectation(Cursor& in, Scenario& scenario, int lineNo, bool ordered, bool forbidden)
{
    ScenarioExpectation expectation;
    expectation.lineNo = lineNo;
    // A forbidden call has no place in a sequence, so forbidding one overrides the ordered flag.
    expectation.ordered = ordered && !forbidden;
    expectation.forbidden = forbidden;
    expectation.pattern = parsePattern(in);
    // The options may come in either order, and a repeated one replaces the earlier value.
    while (!in.atEnd()) {
        const QString option = in.requireWord("times or within");
        // For a forbidden call, times is not taken here and ends in the error branch, whose
        // message then offers only within.
        if (option == QLatin1String("times") && !forbidden) {
            QString count = in.requireWord("a count");
            // "times 3+" arrives as the single word "3+": the plus sets atLeast and is removed,
            // leaving 3. A plain "3" clears atLeast and asks for exactly three calls.
            expectation.atLeast = count.endsWith(QLatin1Char('+'));
            if (expectation.atLeast)
                count.chop(1);
            bool ok = false;
            expectation.times = count.toInt(&ok);
            if (!ok || expectation.times < 1 || expectation.times > Scenario::MaxTimes)
                throw ParseError{
                    QStringLiteral("times must be a count from 1 to %1, optionally followed by +")
                        .arg(Scenario::MaxTimes)};
        } else if (option == QLatin1String("within")) {
            expectation.withinMs = parseMs(in.requireWord("milliseconds"), "within");
        } else {
            throw ParseError{
                QStringLiteral("expected %1, not \"%2\"")
                    .arg(forbidden ? QStringLiteral("within") : QStringLiteral("times or within"),
                         option.left(40))};
        }
    }
    scenario.expectations << expectation;
}

void parseLine(Cursor& in, Scenario& scenario, int lineNo)
{
    // Kept from before the keyword is read, so that a line starting with an action can be parsed
    // again from its first word.
    const Cursor start = in;
    const QString keyword = in.requireWord("a keyword");
    if (keyword == QLatin1String("name")) {
        scenario.name = in.quoted();
    } else if (keyword == QLatin1String("timeout")) {
        scenario.timeoutMs = parseMs(in.requireWord("milliseconds"), "the timeout");
    } else if (keyword == QLatin1String("scripted")) {
        scenario.scriptedEvents = true;
    } else if (keyword == QLatin1String("strict")) {
        // Stores the line number rather than a flag; a later strict line replaces an earlier one.
        scenario.strictLine = lineNo;
    } else if (keyword == QLatin1String("when")) {
        parseRule(in, scenario, lineNo);
        return;
    } else if (keyword == QLatin1String("expect") || keyword == QLatin1String("expect-any") ||
               keyword == QLatin1String("forbid")) {
        // The three keywords become two flags: expect is ordered, forbid is forbidden, and
        // expect-any is neither.
        parseExpectation(in, scenario, lineNo, keyword == QLatin1String("expect"),
                         keyword == QLatin1String("forbid"));
        return;
    } else {
        ScenarioStep step;
        step.lineNo = lineNo;
        if (keyword == QLatin1String("at")) {
            step.trigger = ScenarioStep::Trigger::At;
            step.ms = parseMs(in.requireWord("milliseconds"), "at");
            // The action may be left out after at, after and on; the step then has only its
            // trigger.
            if (!in.atEnd())
                parseAction(in, step);
        } else if (keyword == QLatin1String("after")) {
            step.trigger = ScenarioStep::Trigger::AfterCall;
            step.pattern = parsePattern(in);
            if (!in.atEnd())
                parseAction(in, step);
        } else if (keyword == QLatin1String("on")) {
            step.trigger = ScenarioStep::Trigger::OnEvent;
            step.pattern = parseEventPattern(in);
            if (!in.atEnd())
                parseAction(in, step);
        } else if (keyword == QLatin1String("wait")) {
            // A wait takes no action, so anything after its time is reported as unexpected text
            // below.
            step.trigger = ScenarioStep::Trigger::Wait;
            step.ms = parseMs(in.requireWord("milliseconds"), "wait");
        } else {
            // A bare action runs as soon as it is reached.
            in = start;
            // Mistyped keywords end up here too, so they are reported as words that are not an
            // action.
            parseAction(in, step);
        }
        // Steps are stored in the order of their lines. Adding one before the check below does no
        // harm, since an error discards the whole scenario.
        scenario.steps << step;
    }
    if (!in.atEnd())
        throw ParseError{QStringLiteral("unexpected text %1").arg(in.found())};
}

} // namespace

const char* eventSignature(const QString& name)
{
    for (const EventInfo& info : Events) {
        // The comparison is case-sensitive. An empty signature means an event without arguments
        // and nullptr means no such event, so callers must test the pointer and not the text.
        if (name == QLatin1String(info.name))
            return info.signature;
    }
    return nullptr;
}

const MethodInfo* findMethod(const QString& name)
{
    // The result points at a table entry, so the caller must not delete it. The names with a dot
    // are looked up in the second table.
    for (const MethodInfo* info : QeltPc1::Methods) {
        if (name == QLatin1String(info->name))
            return info;
    }
    for (const MethodInfo& info : MobilityCalls) {
        if (name == QLatin1String(info.name))
            return &info;
    }
    return nullptr;
}

QList<MethodInfo> methodInfos()
{
    // Returns copies of the D-Bus methods only; the mobility calls, which findMethod() also knows,
    // are left out.
    QList<MethodInfo> infos;
    for (const MethodInfo* info : QeltPc1::Methods)
        infos.append(*info);
    return infos;
}

QStringList eventNames()
{
    QStringList names;
    for (const EventInfo& info : Events)
        names << QLatin1String(info.name);
    return names;
}

bool CallPattern::matches(const QString& member, const QVariantList& actual) const
{
    if (member != name)
        return false;
    if (anyArgs)
        return true;
    // Besides ruling out a different number of arguments, this makes the shared index in the loop
    // valid.
    if (actual.size() != args.size())
        return false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (!args[i].isValid())
            continue;
        // The types are compared first because QVariant may convert between number types when
        // comparing, and then 1 could match true.
        if (args[i].typeId() != actual[i].typeId() || args[i] != actual[i])
            return false;
    }
    return true;
}

QString scenarioLiteral(const QVariant& value)
{
    // Writes a value the way parseValue() reads it, with the invalid QVariant as *. Whole numbers
    // take the default branch.
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QStringLiteral("*");
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QString:
        return quotedText(value.toString());
    default:
        return value.toString();
    }
}

QString scenarioCall(const QString& name, const QVariantList& args)
{
    QStringList parts;
    for (const QVariant& arg : args)
        parts << scenarioLiteral(arg);
    return name + QLatin1Char('(') + parts.join(QLatin1String(", ")) + QLatin1Char(')');
}

QString CallPattern::toString() const
{
    // Without brackets the pattern means any arguments, so printing "()" here would change its
    // meaning when read back.
    return anyArgs ? name : scenarioCall(name, args);
}

QString ScenarioExpectation::describe() const
{
    QString text = (forbidden ? QStringLiteral("forbid ")
                    : ordered ? QStringLiteral("expect ")
                              : QStringLiteral("expect-any ")) +
                   pattern.toString();
    // "At least once" is printed without a count. Three or more gives " times 3+", and exactly one
    // gives " times 1", so that the two meanings of one stay distinct.
    if (!forbidden && !(times == 1 && atLeast))
        text += QStringLiteral(" times %1%2").arg(times).arg(atLeast ? QStringLiteral("+") : QString());
    // A negative time means no limit; 0 is a limit and is printed.
    if (withinMs >= 0)
        text += QStringLiteral(" within %1").arg(withinMs);
    return text;
}

std::optional<Scenario> Scenario::parse(const QByteArray& text, int* errorLine, QString* error)
{
    *errorLine = 0;
    // The size is checked before the text is decoded. Failures of the whole text leave errorLine
    // at 0, while those in a line set it from 1 upwards. Both pointers are written without a test,
    // so the caller must pass valid ones.
    if (text.size() > MaxTextBytes) {
        *error =
            QStringLiteral("the scenario is larger than %1 MiB").arg(MaxTextBytes / (qsizetype{1024} * 1024));
        return std::nullopt;
    }
    const QString decoded = QString::fromUtf8(text);
    // Decoding replaces invalid bytes with the replacement character. The second test looks for
    // that character's own UTF-8 bytes, so a text that really contains it is not refused for that.
    if (decoded.contains(QChar::ReplacementCharacter) && !text.contains("\xef\xbf\xbd")) {
        *error = QStringLiteral("the scenario is not UTF-8 text");
        return std::nullopt;
    }
    if (decoded.contains(QChar(0))) {
        *error = QStringLiteral("the scenario holds a NUL character");
        return std::nullopt;
    }
    // The parts are views into decoded, which therefore has to live until the loop is done. A
    // carriage return before the line break counts as a space and is skipped by the cursor.
    const QList<QStringView> lines = QStringView(decoded).split(QLatin1Char('\n'));
    if (lines.size() > MaxLines) {
        *error = QStringLiteral("the scenario has more than %1 lines").arg(MaxLines);
        return std::nullopt;
    }
    Scenario scenario;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        Cursor in(lines[i]);
        // Blank and comment lines are passed over but still counted, so the reported numbers agree
        // with a text editor.
        if (in.atEnd())
            continue;
        try {
            parseLine(in, scenario, static_cast<int>(i + 1));
        } catch (const ParseError& failure) {
            *errorLine = static_cast<int>(i + 1);
            *error = failure.message;
            // The first error ends the parse, and what has been collected so far is dropped rather
            // than returned in part.
            return std::nullopt;
        }
    }
    return scenario;
}
