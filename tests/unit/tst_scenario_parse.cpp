// The scenario reader: each element of the format means what the simulator's
// README says, and a file with a mistake is refused with the line it is on
// and a message that says what is wrong.
#include "qeltpc1adaptor.h"
#include "shared/textquoting.h"
#include "sim/scenario.h"
#include "sim/simevent.h"

#include <QMetaMethod>
#include <QTest>

namespace {

// The parsed scenario in words, one row per element ("line N: ..."), so that
// a row of the table reads like the README and a difference shows plainly.
QString value(const QVariant& v)
{
    // Shows the type along with the value: the text "1" prints with quotes and the number 1
    // without. An argument parsed as the wrong type therefore makes the rows differ.
    switch (v.typeId()) {
    // An invalid QVariant is how a pattern stores "*", an argument that matches whatever value
    // comes.
    case QMetaType::UnknownType:
        return QStringLiteral("*");
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
        return QString::number(v.toInt());
    case QMetaType::QString:
        // A line feed is spelled out so that a row stays on one line. Quotes and backslashes are
        // not escaped again, which is why the row "name with escapes" expects them bare.
        return QLatin1Char('"') + v.toString().replace(QLatin1Char('\n'), QLatin1String("<LF>")) +
               QLatin1Char('"');
    // A type that the format does not have appears by name in angle brackets, so it shows as a
    // difference instead of passing as an empty text.
    default:
        return QStringLiteral("<%1>").arg(QString::fromLatin1(v.typeName()));
    }
}

// Writes the parentheses even without arguments, so "SnapShotStart" and "SnapShotEnd()" both end
// up with them when they are events to send.
QString callText(const QString& name, const QVariantList& args)
{
    QStringList parts;
    for (const QVariant& arg : args)
        parts << value(arg);
    return name + QLatin1Char('(') + parts.join(QLatin1String(", ")) + QLatin1Char(')');
}

// Keeps two cases apart that both have an empty argument list: "MakeCall" accepts any arguments,
// while "EndCall()" accepts a call without arguments only.
QString patternText(const CallPattern& pattern)
{
    return pattern.anyArgs ? pattern.name + QStringLiteral(" with any arguments")
                           : callText(pattern.name, pattern.args);
}

QString farEndText(const FarEndRule& rule)
{
    switch (rule.kind) {
    case FarEndRule::Kind::Answer:
        return QStringLiteral("answers after %1 ms").arg(rule.delayMs);
    case FarEndRule::Kind::Busy:
        return QStringLiteral("is busy");
    case FarEndRule::Kind::NoAnswer:
        return QStringLiteral("does not answer");
    case FarEndRule::Kind::Reject:
        return QStringLiteral("rejects");
    }
    // Reached only with a value outside the enumeration. There is no default case, so a compiler
    // that warns about unhandled enumerators can point to a new kind that has no text here.
    return {};
}

// Id 0 stands for an action written without an id, such as a bare "answer"; "answer 3" names call
// 3.
QString callOf(int id)
{
    return id == 0 ? QStringLiteral("the newest call") : QStringLiteral("call %1").arg(id);
}

// Builds a row from two independent halves, when the step starts and what it does, since the
// format lets a trigger stand in front of an action. "at 100 raise MWI(1, 1)" gives "100 ms after
// the start" and "send MWI(1, 1)".
QString stepText(const ScenarioStep& step)
{
    QString when;
    switch (step.trigger) {
    case ScenarioStep::Trigger::Now:
        when = QStringLiteral("at once");
        break;
    case ScenarioStep::Trigger::At:
        when = QStringLiteral("%1 ms after the start").arg(step.ms);
        break;
    case ScenarioStep::Trigger::AfterCall:
        when = QStringLiteral("after the call ") + patternText(step.pattern);
        break;
    case ScenarioStep::Trigger::OnEvent:
        when = QStringLiteral("on the event ") + patternText(step.pattern);
        break;
    // Counted from the step before, while At counts from the start. Both use the same field ms, so
    // the trigger decides what the number means.
    case ScenarioStep::Trigger::Wait:
        when = QStringLiteral("%1 ms after the step before").arg(step.ms);
        break;
    }
    QString what;
    switch (step.action) {
    // A trigger written alone, such as "at 250" or "wait 200", is still a step. It does nothing
    // itself, but its place in the list matters to a wait that follows.
    case ScenarioStep::Action::None:
        what = QStringLiteral("nothing");
        break;
    case ScenarioStep::Action::Raise:
        what = QStringLiteral("send ") + callText(step.event.name, step.event.args);
        break;
    case ScenarioStep::Action::FarEnd:
        // An empty number marks the rule written as "farend default", which covers the numbers
        // without a rule of their own.
        what = (step.number.isEmpty() ? QStringLiteral("the far end of other numbers")
                                      : QStringLiteral("the far end of %1").arg(step.number)) +
               QLatin1Char(' ') + farEndText(step.rule);
        break;
    case ScenarioStep::Action::Incoming:
        // The number goes through value() for its quotes, so a caller without a number still
        // shows, as "" in the row.
        what = QStringLiteral("%1 calls in on line %2").arg(value(step.text)).arg(step.line);
        break;
    case ScenarioStep::Action::Answer:
        what = QStringLiteral("the far end of %1 answers").arg(callOf(step.value));
        break;
    case ScenarioStep::Action::Busy:
        what = QStringLiteral("the far end of %1 is busy").arg(callOf(step.value));
        break;
    case ScenarioStep::Action::HangUp:
        what = QStringLiteral("the far end of %1 hangs up").arg(callOf(step.value));
        break;
    case ScenarioStep::Action::Mwi:
        what = QStringLiteral("message waiting on line %1 %2")
                   .arg(step.line)
                   .arg(step.flag ? QStringLiteral("on") : QStringLiteral("off"));
        break;
    case ScenarioStep::Action::Delay:
        what = QStringLiteral("replies %1 ms late").arg(step.value);
        break;
    case ScenarioStep::Action::Events:
        what = step.flag ? QStringLiteral("events on") : QStringLiteral("events off");
        break;
    case ScenarioStep::Action::Drop:
        what = QStringLiteral("off the bus for %1 ms").arg(step.value);
        break;
    case ScenarioStep::Action::Exit:
        what = QStringLiteral("exit");
        break;
    }
    // The two texts go in with one call of arg, which replaces both markers in a single pass. With
    // separate calls a "%" followed by a digit inside the first text could be taken for a marker.
    return QStringLiteral("line %1: step %2: %3").arg(step.lineNo).arg(when, what);
}

QString ruleText(const ScenarioRule& rule)
{
    QString what;
    switch (rule.kind) {
    case ScenarioRule::Kind::Error:
        what = QStringLiteral("refused with %1 %2").arg(rule.reason, value(rule.message));
        break;
    case ScenarioRule::Kind::Delay:
        what = QStringLiteral("answered %1 ms late").arg(rule.delayMs);
        break;
    // The braces give the list a scope of its own; without them the later case label would jump
    // past its initialisation, which C++ does not allow.
    case ScenarioRule::Kind::Events: {
        QStringList events;
        for (const SimEvent& event : rule.events)
            events << callText(event.name, event.args);
        what = QStringLiteral("answered with the events ") + events.join(QLatin1String(", "));
        break;
    }
    case ScenarioRule::Kind::Returns:
        // An invalid value stands for "returns" written alone, the reply of a method without a
        // result. It must not go through value() here, which would print it as "*".
        what = rule.value.isValid() ? QStringLiteral("answered with %1").arg(value(rule.value))
                                    : QStringLiteral("answered without a result");
        break;
    }
    // A rule without "times" adds no suffix. With one, "times 2" adds ", for 2 call(s)".
    if (rule.times > 0)
        what += QStringLiteral(", for %1 call(s)").arg(rule.times);
    return QStringLiteral("line %1: %2 %3").arg(rule.lineNo).arg(patternText(rule.pattern), what);
}

QString expectationText(const ScenarioExpectation& e)
{
    // A forbidden call has no count and no order to report, so those fields are left out. A
    // negative withinMs means that no time limit was given.
    if (e.forbidden)
        return QStringLiteral("line %1: %2 must not arrive%3")
            .arg(e.lineNo)
            .arg(patternText(e.pattern),
                 e.withinMs < 0 ? QString() : QStringLiteral(" within %1 ms").arg(e.withinMs));
    // atLeast separates "times 2", which means exactly two, from "times 3+", which means three or
    // more. An expectation without a count reads as at least one. "expect" sets ordered, and
    // "expect-any" does not.
    return QStringLiteral("line %1: %2 must arrive %3 %4 time(s)%5%6")
        .arg(e.lineNo)
        .arg(patternText(e.pattern), e.atLeast ? QStringLiteral("at least") : QStringLiteral("exactly"))
        .arg(e.times)
        .arg(e.ordered ? QStringLiteral(", in order") : QStringLiteral(", in any order"),
             e.withinMs < 0 ? QString() : QStringLiteral(", within %1 ms of the start").arg(e.withinMs));
}

// Only what differs from a scenario of an empty file.
QStringList summary(const Scenario& scenario)
{
    QStringList rows;
    if (!scenario.name.isEmpty())
        rows << QStringLiteral("named ") + value(scenario.name);
    // 10000 is the timeout of an empty file, so a scenario that asks for exactly this value gets
    // no row.
    if (scenario.timeoutMs != 10000)
        rows << QStringLiteral("ends after %1 ms").arg(scenario.timeoutMs);
    if (scenario.scriptedEvents)
        rows << QStringLiteral("only scripted events");
    // The setting is kept as the number of the line that turned it on; 0 means that the scenario
    // is not strict.
    if (scenario.strictLine > 0)
        rows << QStringLiteral("line %1: strict").arg(scenario.strictLine);
    for (const ScenarioStep& step : scenario.steps)
        rows << stepText(step);
    for (const ScenarioRule& rule : scenario.rules)
        rows << ruleText(rule);
    for (const ScenarioExpectation& e : scenario.expectations)
        rows << expectationText(e);
    return rows;
}

} // namespace

class TestScenarioParse : public QObject
{
    Q_OBJECT

private slots:
    void goodFiles_data();
    void goodFiles();
    void badFiles_data();
    void badFiles();
    void quotedTextsReadBack_data();
    void quotedTextsReadBack();
    void callsAndEventsAreThoseOfTheInterface();
};

void TestScenarioParse::goodFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("meaning");

    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("comments and blank lines")
        << QByteArray("# a comment\n\n   \n\t# another\n") << QStringList();
    QTest::newRow("name with escapes") << QByteArray("name \"a \\\"b\\\" \\\\ c\\nd # not a comment\"\n")
                                       << QStringList{"named \"a \"b\" \\ c<LF>d # not a comment\""};
    QTest::newRow("timeout") << QByteArray("timeout 6000\n") << QStringList{"ends after 6000 ms"};
    // Both ends of the range are accepted, 0 and the 86400000 ms of one day. When the setting is
    // repeated, the later line wins.
    QTest::newRow("timeout at the bounds")
        << QByteArray("timeout 0\ntimeout 86400000\n") << QStringList{"ends after 86400000 ms"};
    QTest::newRow("scripted") << QByteArray("scripted\n") << QStringList{"only scripted events"};
    // Covers negative numbers, empty texts and booleans as arguments. An event without arguments
    // may be written with or without parentheses and means the same in both forms.
    QTest::newRow("raise at once, types of the arguments")
        << QByteArray("raise LineUpdate(1, -2, \"Line 1\", \"201\", 5, \"\", 1, 0, 1)\nraise "
                      "StationRegister(false)\n"
                      "raise SnapShotStart\nraise SnapShotEnd()\n")
        << QStringList{"line 1: step at once: send LineUpdate(1, -2, \"Line 1\", \"201\", 5, \"\", 1, 0, 1)",
                       "line 2: step at once: send StationRegister(false)",
                       "line 3: step at once: send SnapShotStart()",
                       "line 4: step at once: send SnapShotEnd()"};
    QTest::newRow("at, with and without an action")
        << QByteArray("at 100 raise MWI(1, 1)  # trailing comment\nat 250\n")
        << QStringList{"line 1: step 100 ms after the start: send MWI(1, 1)",
                       "line 2: step 250 ms after the start: nothing"};
    // The first two lines differ in the parentheses only: "EndCall()" waits for a call without
    // arguments, "MakeCall" for one with whatever arguments. On the third line "*" leaves just the
    // second argument open.
    QTest::newRow("after a call, with any or given arguments")
        << QByteArray("after EndCall()\nafter MakeCall\nafter MakeCallFromLine(1, *) answer\n")
        << QStringList{
               "line 1: step after the call EndCall(): nothing",
               "line 2: step after the call MakeCall with any arguments: nothing",
               "line 3: step after the call MakeCallFromLine(1, *): the far end of the newest call answers"};
    QTest::newRow("on an event")
        << QByteArray("on DestinationPickUp(*) hangup\non SnapShotEnd\n")
        << QStringList{
               "line 1: step on the event DestinationPickUp(*): the far end of the newest call hangs up",
               "line 2: step on the event SnapShotEnd with any arguments: nothing"};
    QTest::newRow("wait") << QByteArray("wait 200\n")
                          << QStringList{"line 1: step 200 ms after the step before: nothing"};
    QTest::newRow("far end")
        << QByteArray(
               "farend 123 answer:500\nfarend default busy\nfarend \"+49 30 1\" noanswer\nfarend 9 reject\n"
               "farend 8 answer\n")
        << QStringList{"line 1: step at once: the far end of 123 answers after 500 ms",
                       "line 2: step at once: the far end of other numbers is busy",
                       "line 3: step at once: the far end of +49 30 1 does not answer",
                       "line 4: step at once: the far end of 9 rejects",
                       "line 5: step at once: the far end of 8 answers after 2000 ms"};
    QTest::newRow("network actions")
        << QByteArray("incoming 2 \"5551234\"\nincoming 0 \"\"\nanswer\nanswer 3\nbusy 2\nhangup\n"
                      "mwi 1 on\nmwi 3 off\n")
        << QStringList{"line 1: step at once: \"5551234\" calls in on line 2",
                       "line 2: step at once: \"\" calls in on line 0",
                       "line 3: step at once: the far end of the newest call answers",
                       "line 4: step at once: the far end of call 3 answers",
                       "line 5: step at once: the far end of call 2 is busy",
                       "line 6: step at once: the far end of the newest call hangs up",
                       "line 7: step at once: message waiting on line 1 on",
                       "line 8: step at once: message waiting on line 3 off"};
    // A delay of 0 is a step of its own and not the same as leaving the line out: it can end a
    // delay that was set earlier. 60000 is the upper bound.
    QTest::newRow("softphone faults")
        << QByteArray("events off\nevents on\ndelay 60000\ndelay 0\ndrop 1500\nexit\n")
        << QStringList{"line 1: step at once: events off",
                       "line 2: step at once: events on",
                       "line 3: step at once: replies 60000 ms late",
                       "line 4: step at once: replies 0 ms late",
                       "line 5: step at once: off the bus for 1500 ms",
                       "line 6: step at once: exit"};
    QTest::newRow("rules")
        << QByteArray(
               "when MakeCall(\"999\") error NotFound \"No such number\"\nwhen Redial error InvalidState\n"
               "when HoldCall delay 400\nwhen PhoneStateSnapshot() events SnapShotStart() SnapShotEnd()\n")
        << QStringList{
               "line 1: MakeCall(\"999\") refused with NotFound \"No such number\"",
               "line 2: Redial with any arguments refused with InvalidState \"Refused by the scenario "
               "(InvalidState)\"",
               "line 3: HoldCall with any arguments answered 400 ms late",
               "line 4: PhoneStateSnapshot() answered with the events SnapShotStart(), SnapShotEnd()"};
    QTest::newRow("every error reason")
        << QByteArray("when Redial error InvalidCallId\nwhen Redial error InvalidLine\n"
                      "when Redial error InvalidArgument\nwhen Redial error NotConnected\n"
                      "when Redial error Failed\n")
        << QStringList{
               // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): long rows are cut in two
               "line 1: Redial with any arguments refused with InvalidCallId \"Refused by the scenario "
               "(InvalidCallId)\"",
               "line 2: Redial with any arguments refused with InvalidLine \"Refused by the scenario "
               "(InvalidLine)\"",
               "line 3: Redial with any arguments refused with InvalidArgument \"Refused by the scenario "
               "(InvalidArgument)\"",
               "line 4: Redial with any arguments refused with NotConnected \"Refused by the scenario "
               "(NotConnected)\"",
               "line 5: Redial with any arguments refused with Failed \"Refused by the scenario (Failed)\""};
    // "times" may follow each kind of rule. After a bare "returns" it is read as the count and not
    // as a result, so "returns times 3" means three replies without a value.
    QTest::newRow("rules that answer, with counts")
        << QByteArray("when AcdStatus returns \"Ready\"\nwhen AcdLogin(*, *, *, *, *) returns false times 2\n"
                      "when EndCall() returns\nwhen SendSoftkey(\"Hold\", 1, *) returns times 3\n"
                      "when HoldCall error InvalidState \"x\" times 1\n"
                      "when PhoneStateSnapshot events SnapShotStart() SnapShotEnd times 2\n"
                      "when HoldCall delay 5 times 4\n")
        << QStringList{"line 1: AcdStatus with any arguments answered with \"Ready\"",
                       "line 2: AcdLogin(*, *, *, *, *) answered with false, for 2 call(s)",
                       "line 3: EndCall() answered without a result",
                       "line 4: SendSoftkey(\"Hold\", 1, *) answered without a result, for 3 call(s)",
                       "line 5: HoldCall with any arguments refused with InvalidState \"x\", for 1 call(s)",
                       // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): a long row cut in two
                       "line 6: PhoneStateSnapshot with any arguments answered with the events "
                       "SnapShotStart(), SnapShotEnd(), for 2 call(s)",
                       "line 7: HoldCall with any arguments answered 5 ms late, for 4 call(s)"};
    QTest::newRow("strict")
        << QByteArray("scripted\n# every call must be named\nstrict\nexpect EndCall\n")
        << QStringList{"only scripted events", "line 3: strict",
                       "line 4: EndCall with any arguments must arrive at least 1 time(s), in order"};
    QTest::newRow("call arguments of each type")
        << QByteArray("expect MakeCallFromLine(2, \"5\")\nforbid MuteSpeaker(false)\n"
                      "expect-any SendSoftkey(*, 1, 2)\nafter Mobility.Logout(*, *, *)\n")
        << QStringList{"line 4: step after the call Mobility.Logout(*, *, *): nothing",
                       "line 1: MakeCallFromLine(2, \"5\") must arrive at least 1 time(s), in order",
                       "line 2: MuteSpeaker(false) must not arrive",
                       "line 3: SendSoftkey(*, 1, 2) must arrive at least 1 time(s), in any order"};
    QTest::newRow("expectations")
        << QByteArray("expect MakeCall(\"123\") within 4000\nexpect EndCall() times 2\n"
                      "expect-any Redial times 3+ within 100\nforbid BlindTransfer\nforbid SendDtmf(\"5\") "
                      "within 50\n"
                      "expect MuteSpeaker(true)\n")
        << QStringList{
               // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): long rows are cut in two
               "line 1: MakeCall(\"123\") must arrive at least 1 time(s), in order, within 4000 ms of the "
               "start",
               "line 2: EndCall() must arrive exactly 2 time(s), in order",
               "line 3: Redial with any arguments must arrive at least 3 time(s), in any order, within "
               "100 ms of the start",
               "line 4: BlindTransfer with any arguments must not arrive",
               "line 5: SendDtmf(\"5\") must not arrive within 50 ms",
               "line 6: MuteSpeaker(true) must arrive at least 1 time(s), in order"};
    QTest::newRow("mobility calls")
        << QByteArray("after Mobility.Login(\"alice\", *, \"success\")\nexpect Mobility.Logout\n"
                      "forbid Mobility.Login(*, \"lobby\", *)\n")
        << QStringList{"line 1: step after the call Mobility.Login(\"alice\", *, \"success\"): nothing",
                       "line 2: Mobility.Logout with any arguments must arrive at least 1 time(s), in order",
                       "line 3: Mobility.Login(*, \"lobby\", *) must not arrive"};
    QTest::newRow("Windows line ends and indentation")
        << QByteArray("name \"w\"\r\n\r\n  wait 5\r\n\texpect Redial()\r\n")
        << QStringList{"named \"w\"", "line 3: step 5 ms after the step before: nothing",
                       "line 4: Redial() must arrive at least 1 time(s), in order"};
}

void TestScenarioParse::goodFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, meaning);

    // Start values for the failure message below, which shows the line and the error of the reader
    // when a good file is refused.
    int line = -1;
    QString error;
    const std::optional<Scenario> scenario = Scenario::parse(text, &line, &error);
    QVERIFY2(scenario.has_value(), qPrintable(QStringLiteral("line %1: %2").arg(line).arg(error)));
    QCOMPARE(summary(*scenario), meaning);
}

void TestScenarioParse::badFiles_data()
{
    // Each text holds a mistake and comes with the line it is on. The message column is often just
    // the beginning or a part of the real message, as badFiles looks for it inside the error text;
    // long lists of names are thus cut after the first one.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown keyword after comments") << QByteArray("name \"x\"\n# c\n\nexpekt MakeCall\n") << 4
                                                    << "\"expekt\" is not an action: use raise";
    QTest::newRow("keyword without its value")
        << QByteArray("timeout\n") << 1 << "expected milliseconds at the end of the line";
    QTest::newRow("negative time")
        << QByteArray("wait 1\ntimeout -5\n") << 2
        << "the timeout must be a number of milliseconds from 0 to 86400000, not \"-5\"";
    // One above the upper bound that the good files accept for the timeout, which shows that "at"
    // has the same range.
    QTest::newRow("time over a day") << QByteArray("at 86400001 exit\n") << 1
                                     << "at must be a number of milliseconds from 0 to 86400000";
    QTest::newRow("text not closed") << QByteArray("\nincoming 1 \"555\n") << 2
                                     << "the text in double quotes is not closed";
    QTest::newRow("text where a name belongs")
        << QByteArray("name x\n") << 1 << "expected a text in double quotes at \"x\"";
    // The message goes on to list the known events; the expected part stops at the first of them.
    QTest::newRow("unknown event") << QByteArray("raise Ringing(1)\n") << 1
                                   << "\"Ringing\" is not an event; the events are Buttons";
    QTest::newRow("event with too few arguments")
        << QByteArray("raise MWI(1)\n") << 1 << "MWI takes 2 arguments, not 1";
    QTest::newRow("event argument of the wrong type")
        << QByteArray("raise MWI(\"1\", 1)\n") << 1 << "argument 1 of MWI must be a whole number";
    QTest::newRow("text event argument given a number")
        << QByteArray("raise DisplayUpdate(1, 1)\n") << 1
        << "argument 1 of DisplayUpdate must be a text in double quotes";
    // "*" is valid in a pattern, where it is compared with something. An event to send needs a
    // definite value for each argument.
    QTest::newRow("any value in an event to send")
        << QByteArray("raise MWI(*, 1)\n") << 1 << "* (any value) is not allowed in an event to send";
    QTest::newRow("arguments without a comma")
        << QByteArray("raise MWI(1 1)\n") << 1 << "expected \",\" or \")\" at \"1)\"";
    // A bare word is not taken for a text. Without this rule a forgotten pair of quotes would go
    // unnoticed.
    QTest::newRow("word that is no argument")
        << QByteArray("expect MakeCall(yes)\n") << 1
        << "\"yes\" is not an argument: use \"text\", a whole number, true or false";
    QTest::newRow("unknown error reason") << QByteArray("when MakeCall error Nope\n") << 1
                                          << "\"Nope\" is not an error reason; the reasons are InvalidCallId";
    QTest::newRow("rule delay over a minute")
        << QByteArray("when MakeCall delay 60001\n") << 1 << "the delay must lie from 0 to 60000 ms";
    QTest::newRow("unknown rule") << QByteArray("when MakeCall ignore\n") << 1
                                  << "expected error, delay, events or returns, not \"ignore\"";
    // Calls are those of org.qelt.QeltPc1, with its arguments.
    QTest::newRow("misspelled method")
        << QByteArray("forbid MakeCal\n") << 1 << "\"MakeCal\" is not a method of org.qelt.QeltPc1";
    QTest::newRow("rule for no method") << QByteArray("# r\nwhen NoSuchMethod error Failed\n") << 2
                                        << "\"NoSuchMethod\" is not a method of org.qelt.QeltPc1";
    QTest::newRow("step after no method")
        << QByteArray("after Redail hangup\n") << 1 << "\"Redail\" is not a method of org.qelt.QeltPc1";
    // Numbers are not converted to booleans, nor texts to either, in the rows that follow. Each
    // method has fixed argument types, and a pattern of the wrong type could not match a real
    // call.
    QTest::newRow("number where a boolean goes")
        << QByteArray("forbid MuteSpeaker(1)\n") << 1 << "argument 1 of MuteSpeaker must be true or false";
    QTest::newRow("text where a boolean goes") << QByteArray("expect SetVisible(\"true\")\n") << 1
                                               << "argument 1 of SetVisible must be true or false";
    QTest::newRow("number where a text goes") << QByteArray("forbid MakeCall(1)\n") << 1
                                              << "argument 1 of MakeCall must be a text in double quotes";
    QTest::newRow("text where a number goes") << QByteArray("forbid MakeCallFromLine(\"2\", \"5\")\n") << 1
                                              << "argument 1 of MakeCallFromLine must be a whole number";
    QTest::newRow("too many arguments")
        << QByteArray("expect MakeCall(\"1\", \"2\")\n") << 1 << "MakeCall takes 1 argument, not 2";
    QTest::newRow("arguments to a method without")
        << QByteArray("expect-any EndCall(1)\n") << 1 << "EndCall takes 0 arguments, not 1";
    QTest::newRow("too few arguments of a mobility request")
        << QByteArray("expect Mobility.Login(\"alice\")\n") << 1 << "Mobility.Login takes 3 arguments, not 1";
    // Events are checked in a trigger just as in a raise, except that "*" is allowed here.
    QTest::newRow("event awaited with a wrong argument")
        << QByteArray("on MWI(\"1\", *) exit\n") << 1 << "argument 1 of MWI must be a whole number";
    QTest::newRow("result of the wrong type") << QByteArray("when AcdStatus returns 1\n") << 1
                                              << "the result of AcdStatus must be a text in double quotes";
    // AcdLogin has a result, so "times" right after "returns" cannot stand for a value. The same
    // words are valid for a method without a result, as in the good files.
    QTest::newRow("result missing") << QByteArray("when AcdLogin returns times 2\n") << 1
                                    << "expected the result of AcdLogin (true or false) at \"times 2\"";
    QTest::newRow("any value as a result")
        << QByteArray("when AcdReady returns *\n") << 1 << "expected the result of AcdReady (true or false)";
    // The opposite case: EndCall returns nothing, so a value after "returns" is refused and the
    // word has to stand alone.
    QTest::newRow("result of a method without one")
        << QByteArray("when EndCall returns true\n") << 1
        << "EndCall has no result: write \"returns\" alone, not at \"true\"";
    QTest::newRow("rule answering no call")
        << QByteArray("when Redial returns times 0\n") << 1 << "times must be a count from 1 to 1000000";
    QTest::newRow("unknown option of a rule")
        << QByteArray("when Redial error Failed \"m\" twice\n") << 1 << "expected times, not \"twice\"";
    QTest::newRow("text after strict") << QByteArray("strict now\n") << 1 << "unexpected text at \"now\"";
    // The mobility calls can be awaited, expected and forbidden, as the good files show, but a
    // rule cannot decide their answer.
    QTest::newRow("rule for the mobility service")
        << QByteArray("when Mobility.Login error Failed\n") << 1 << "a rule cannot answer Mobility.Login";
    QTest::newRow("unknown name with a dot")
        << QByteArray("expect Mobility.Query\n") << 1
        << "\"Mobility.Query\" is not a call: the names with a dot are those of "
           "the mobility service, Mobility.Login and Mobility.Logout";
    QTest::newRow("number as a method") << QByteArray("expect 123\n") << 1 << "\"123\" is not a method name";
    QTest::newRow("zero times") << QByteArray("expect MakeCall times 0\n") << 1
                                << "times must be a count from 1 to 1000000";
    // A forbidden call may not come at all, so a count makes no sense there and "within" is the
    // one option left.
    QTest::newRow("count on a forbid")
        << QByteArray("forbid MakeCall times 2\n") << 1 << "expected within, not \"times\"";
    QTest::newRow("unknown option of expect")
        << QByteArray("expect MakeCall soon\n") << 1 << "expected times or within, not \"soon\"";
    QTest::newRow("call where an event belongs")
        << QByteArray("on MakeCall() exit\n") << 1 << "\"MakeCall\" is not an event";
    QTest::newRow("unknown far end") << QByteArray("farend 123 sometimes\n") << 1
                                     << "\"sometimes\" is not a far-end behaviour";
    // Only "answer" takes a time after a colon. The message quotes the whole word, including the
    // ":100".
    QTest::newRow("delay on busy") << QByteArray("farend 123 busy:100\n") << 1
                                   << "\"busy:100\" is not a far-end behaviour";
    QTest::newRow("neither on nor off")
        << QByteArray("mwi 1 maybe\n") << 1 << "expected on or off, not \"maybe\"";
    QTest::newRow("response delay over a minute")
        << QByteArray("delay 70000\n") << 1 << "the response delay must lie from 0 to 60000 ms";
    QTest::newRow("call id not a number")
        << QByteArray("answer x\n") << 1 << "the call id must be a whole number, not \"x\"";
    QTest::newRow("text after an element")
        << QByteArray("name \"x\" extra\n") << 1 << "unexpected text at \"extra\"";
    QTest::newRow("text after exit") << QByteArray("exit now\n") << 1 << "unexpected text at \"now\"";
    QTest::newRow("line counted across Windows line ends")
        << QByteArray("name \"w\"\r\n\r\nwait x\r\n") << 3 << "wait must be a number of milliseconds";
    QTest::newRow("the first mistake counts")
        << QByteArray("wait 1\nbad one\nworse two\n") << 2 << "\"bad\" is not an action";
    // Mistakes of the text as a whole have no line.
    QTest::newRow("not UTF-8") << QByteArray("name \"\xff\xfe\"\n") << 0 << "the scenario is not UTF-8 text";
    // The length is given because the literal contains a NUL, at which the array would otherwise
    // end. "wait 1" and its line feed are 7 bytes, the NUL and the last line feed bring them to 9.
    QTest::newRow("NUL character") << QByteArray("wait 1\n\0\n", 9) << 0
                                   << "the scenario holds a NUL character";
    // As many line feeds as the limit allows lines are already one too many. The limit is taken
    // from the Scenario class, but the message spells the number out, so changing the constant
    // needs a change here as well.
    QTest::newRow("too many lines") << QByteArray(Scenario::MaxLines, '\n') << 0
                                    << "the scenario has more than 100000 lines";
    // One byte over the limit. Blanks alone form a single blank line, so nothing but the size can
    // be refused.
    QTest::newRow("too large") << QByteArray(Scenario::MaxTextBytes + 1, ' ') << 0
                               << "the scenario is larger than 4 MiB";
}

void TestScenarioParse::badFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(QString, message);

    // -1 is not a line that a row expects, so a reader that refuses the text but forgets to set
    // the line is noticed, even where the expected line is 0.
    int errorLine = -1;
    QString error;
    const std::optional<Scenario> scenario = Scenario::parse(text, &errorLine, &error);
    QVERIFY(!scenario.has_value());
    QCOMPARE(errorLine, line);
    QVERIFY2(error.contains(message), qPrintable(error));
}

namespace {
// Gives a type the one-letter code that the tables of the reader use, so that both sides can be
// compared as plain text. A method without a result has an empty code.
QByteArray typeCode(const QMetaType& type)
{
    switch (type.id()) {
    case QMetaType::Int:
        return "i";
    case QMetaType::QString:
        return "s";
    case QMetaType::Bool:
        return "b";
    case QMetaType::Void:
        return "";
    // A type without a code keeps its name behind a "?", so a new type in the interface appears by
    // name in the failed comparison.
    default:
        return "?" + QByteArray(type.name());
    }
}
} // namespace

// The reader checks calls and events against its own tables; they must be
// the interface's, as the adaptor generated from its XML has it.
void TestScenarioParse::callsAndEventsAreThoseOfTheInterface()
{
    QStringList interfaceMethods;
    QStringList interfaceEvents;
    const QMetaObject& meta = QeltPc1Adaptor::staticMetaObject;
    // Starting at methodOffset leaves out what the adaptor inherits, such as deleteLater and
    // destroyed of QObject, which are not part of the interface.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        QByteArray arguments;
        for (int k = 0; k < method.parameterCount(); ++k)
            arguments += typeCode(method.parameterMetaType(k));
        const QString name = QString::fromLatin1(method.name());
        // In the adaptor a method of the interface is a slot and an event is a signal. A slot also
        // carries its reply type, so EndCall becomes "EndCall() -> " with nothing behind the
        // arrow, and the event MWI with its two numbers becomes "MWI(ii)".
        if (method.methodType() == QMetaMethod::Slot)
            interfaceMethods << QStringLiteral("%1(%2) -> %3")
                                    .arg(name, QString::fromLatin1(arguments),
                                         QString::fromLatin1(typeCode(method.returnMetaType())));
        else if (method.methodType() == QMetaMethod::Signal)
            interfaceEvents << QStringLiteral("%1(%2)").arg(name, QString::fromLatin1(arguments));
    }
    QStringList readerMethods;
    for (const MethodInfo& info : methodInfos()) {
        readerMethods << QStringLiteral("%1(%2) -> %3")
                             .arg(QLatin1String(info.name), QLatin1String(info.arguments),
                                  QLatin1String(info.reply));
    }
    QStringList readerEvents;
    for (const QString& name : eventNames())
        readerEvents << QStringLiteral("%1(%2)").arg(name, QLatin1String(eventSignature(name)));
    // Neither side promises an order, so both are sorted first. They stay lists and not sets, so
    // an entry that is there twice still shows.
    interfaceMethods.sort();
    readerMethods.sort();
    interfaceEvents.sort();
    readerEvents.sort();
    // Two empty lists would compare equal, so this makes sure that the meta-object really had
    // methods to compare.
    QVERIFY(!interfaceMethods.isEmpty());
    QCOMPARE(readerMethods, interfaceMethods);
    QCOMPARE(readerEvents, interfaceEvents);
    // Every method of the interface is a call a scenario names.
    for (const MethodInfo& info : methodInfos())
        QVERIFY(findMethod(QLatin1String(info.name)) != nullptr);
}

// A text quoted for a scenario or for the operation log reads back as the
// same text: the escaping and the reader agree, and a line of the log is a
// valid call of a scenario.
void TestScenarioParse::quotedTextsReadBack_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("plain") << QStringLiteral("0612345678");
    QTest::newRow("double quotes") << QStringLiteral("say \"hi\" \"");
    // The final backslash stands right before the closing quote. Unless it is doubled, it would
    // escape that quote and leave the text open.
    QTest::newRow("backslashes") << QStringLiteral("c:\\voicetemp\\");
    // A backslash followed by the letter n must come back as these two characters. Quoting that
    // left the backslash alone would make the reader see a line feed.
    QTest::newRow("backslash before n") << QStringLiteral("c:\\new\\n");
    QTest::newRow("backslash before quote") << QStringLiteral("\\\"");
    QTest::newRow("line feed") << QStringLiteral("first\nsecond\n");
    QTest::newRow("carriage return") << QStringLiteral("\rfirst\r\nsecond");
    QTest::newRow("tabs") << QStringLiteral("\tcolumn\tcolumn\t");
    // The characters that end an argument or a call lose that meaning inside quotes. A reader that
    // split the line at commas or parentheses first would cut this text apart.
    QTest::newRow("closing parenthesis and comma") << QStringLiteral("a), \"b\", (c");
    QTest::newRow("hash") << QStringLiteral("# not a comment");
    QTest::newRow("non-ASCII") << QStringLiteral("Zoë → 電話 😀");
    QTest::newRow("everything") << QStringLiteral(" \\\"\n\r\t\\n é ");
}

void TestScenarioParse::quotedTextsReadBack()
{
    QFETCH(QString, text);

    const QString quoted = quotedText(text);
    // The reader takes a file line by line, so a raw line end inside the quotes would break the
    // text in two. It has to be written as an escape.
    QVERIFY2(!quoted.contains(QLatin1Char('\n')) && !quoted.contains(QLatin1Char('\r')), qPrintable(quoted));
    // The scenario side and the log side each have a function for quoting. Equal results here are
    // what makes a line of the log usable in a scenario.
    QCOMPARE(scenarioLiteral(text), quoted);

    // Once as the scenario writes the call, once as the operation log does.
    const QStringList lines{QStringLiteral("expect MakeCall(%1)").arg(quoted),
                            QStringLiteral("expect ") + formatCall(QStringLiteral("MakeCall"), {text})};
    for (const QString& line : lines) {
        int errorLine = -1;
        QString error;
        const std::optional<Scenario> scenario = Scenario::parse(line.toUtf8(), &errorLine, &error);
        QVERIFY2(scenario.has_value(), qPrintable(QStringLiteral("line %1: %2").arg(errorLine).arg(error)));
        QCOMPARE(scenario->expectations.size(), 1);
        const CallPattern& pattern = scenario->expectations.first().pattern;
        QCOMPARE(pattern.name, QStringLiteral("MakeCall"));
        // A text with commas or parentheses that was read wrongly would show up here as more than
        // one argument.
        QCOMPARE(pattern.args.size(), 1);
        // The type is checked separately because toString also converts numbers: an argument read
        // as a whole number could otherwise pass as text. For "0612345678" the leading zero would
        // be lost as well.
        QCOMPARE(pattern.args.first().typeId(), QMetaType::QString);
        QCOMPARE(pattern.args.first().toString(), text);
    }
}

// Runs without an application object, as parsing and quoting need no event loop.
QTEST_APPLESS_MAIN(TestScenarioParse)
#include "tst_scenario_parse.moc"
