// The scenario's result as JUnit XML, as CI servers read it: a testsuites
// root around one testsuite, with tests, failures, errors and time on both,
// and one testcase (with its time) per expectation and per step failure.

#include "sim/scenariorunner.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamWriter>

namespace {
// Fixed notation with three decimals keeps whole milliseconds: 1234 becomes "1.234".
QString seconds(qint64 ms)
{
    return QString::number(static_cast<double>(ms) / 1000.0, 'f', 3);
}

// The answering far end is the one kind written with its delay, as in "answer:500". The return
// after the switch covers a value outside the enumerators.
QString farEndText(const FarEndRule& rule)
{
    switch (rule.kind) {
    case FarEndRule::Kind::Answer:
        return QStringLiteral("answer:%1").arg(rule.delayMs);
    case FarEndRule::Kind::Busy:
        return QStringLiteral("busy");
    case FarEndRule::Kind::NoAnswer:
        return QStringLiteral("noanswer");
    case FarEndRule::Kind::Reject:
        return QStringLiteral("reject");
    }
    return QString();
}

// Zero stands for the newest call and is left out, so 2 gives "answer 2" and 0 gives "answer".
QString callIdText(const char* verb, int value)
{
    return value > 0 ? QStringLiteral("%1 %2").arg(QLatin1String(verb)).arg(value)
                     : QString::fromLatin1(verb);
}

// A step as a scenario writes it: "answer 2", "at 300 raise MWI(1, 2)".
QString stepText(const ScenarioStep& step)
{
    QString trigger;
    switch (step.trigger) {
    // Leaves the trigger empty, so the step is written as its action alone.
    case ScenarioStep::Trigger::Now:
        break;
    case ScenarioStep::Trigger::At:
        trigger = QStringLiteral("at %1").arg(step.ms);
        break;
    case ScenarioStep::Trigger::AfterCall:
        trigger = QStringLiteral("after ") + step.pattern.toString();
        break;
    case ScenarioStep::Trigger::OnEvent:
        trigger = QStringLiteral("on ") + step.pattern.toString();
        break;
    case ScenarioStep::Trigger::Wait:
        trigger = QStringLiteral("wait %1").arg(step.ms);
        break;
    }
    QString action;
    switch (step.action) {
    case ScenarioStep::Action::None:
        break;
    case ScenarioStep::Action::Raise:
        action = QStringLiteral("raise ") + scenarioCall(step.event.name, step.event.args);
        break;
    case ScenarioStep::Action::FarEnd:
        // Both values are put in by one arg() call, so a percent sign in the number is not taken
        // for a placeholder.
        action =
            QStringLiteral("farend %1 %2")
                .arg(step.number.isEmpty() ? QStringLiteral("default") : step.number, farEndText(step.rule));
        break;
    case ScenarioStep::Action::Incoming:
        // The free text is filled in last, so a "%1" inside it stays as written.
        action = QStringLiteral("incoming %1 %2").arg(step.line).arg(scenarioLiteral(step.text));
        break;
    case ScenarioStep::Action::Answer:
        action = callIdText("answer", step.value);
        break;
    case ScenarioStep::Action::Busy:
        action = callIdText("busy", step.value);
        break;
    case ScenarioStep::Action::HangUp:
        action = callIdText("hangup", step.value);
        break;
    case ScenarioStep::Action::Mwi:
        action = QStringLiteral("mwi %1 %2")
                     .arg(step.line)
                     .arg(step.flag ? QStringLiteral("on") : QStringLiteral("off"));
        break;
    case ScenarioStep::Action::Delay:
        action = QStringLiteral("delay %1").arg(step.value);
        break;
    case ScenarioStep::Action::Events:
        action = step.flag ? QStringLiteral("events on") : QStringLiteral("events off");
        break;
    case ScenarioStep::Action::Drop:
        action = QStringLiteral("drop %1").arg(step.value);
        break;
    case ScenarioStep::Action::Exit:
        action = QStringLiteral("exit");
        break;
    }
    // The space is added when both parts are present: a wait gives "wait 200", and an exit without
    // a trigger gives "exit".
    return trigger.isEmpty() || action.isEmpty() ? trigger + action : trigger + QLatin1Char(' ') + action;
}
} // namespace

// Makes a test case name from a failure message. A message that starts with a line number is named
// after the step on that line, so the report shows the step itself and not just its number.
QString ScenarioRunner::failureName(const QString& failure) const
{
    // Static, so the pattern is compiled once and not again for each failure.
    static const QRegularExpression lineNo(QStringLiteral("^line (\\d+):"));
    const QRegularExpressionMatch match = lineNo.match(failure);
    if (match.hasMatch()) {
        const int line = match.captured(1).toInt();
        for (const ScenarioStep& step : m_scenario.steps) {
            if (step.lineNo == line)
                return QStringLiteral("line %1: %2").arg(line).arg(stepText(step));
        }
    }
    // Reached when the message has no line number or no step has that line. The name is then the
    // text before the first colon, or the whole message if it has none.
    return failure.section(QLatin1Char(':'), 0, 0);
}

// Returns false and sets error when the file cannot be opened or written. The pointer is used
// without a test, so callers must pass a valid one. Opening truncates the file, so an earlier
// report at this path is gone even if writing fails afterwards.
bool ScenarioRunner::writeJUnit(const QString& path, QString* error) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = file.errorString();
        return false;
    }
    // A verdict that holds a value is the reason an expectation was missed; an empty one means it
    // was met.
    qsizetype failures = 0;
    for (const auto& verdict : m_verdicts)
        failures += verdict ? 1 : 0;
    // Step failures also listed in m_errors are left out here, so that one problem is not counted
    // both as a failure and as an error. With 3 verdicts, one of them missed, and 2 step failures,
    // one of them the sole error, the totals are 5 tests, 2 failures and 1 error.
    for (const QString& failure : m_stepFailures)
        failures += m_errors.contains(failure) ? 0 : 1;
    const qsizetype errors = m_errors.size();
    const QString tests = QString::number(m_verdicts.size() + m_stepFailures.size());
    const QString suite = m_scenario.name.isEmpty() ? QStringLiteral("scenario") : m_scenario.name;
    // Used for the root and for the suite: there is a single suite, so their totals are equal.
    auto writeTotals = [&](QXmlStreamWriter& xml) {
        xml.writeAttribute(QStringLiteral("name"), suite);
        xml.writeAttribute(QStringLiteral("tests"), tests);
        xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
        xml.writeAttribute(QStringLiteral("errors"), QString::number(errors));
        xml.writeAttribute(QStringLiteral("time"), seconds(m_durationMs));
    };
    // Must be called while a testcase element is open, as it writes a child of it. The stream
    // writer escapes the message and the text, so quotes and angle brackets from a scenario do not
    // break the XML.
    auto writeOutcome = [](QXmlStreamWriter& xml, const QString& element, const QString& message,
                           const QString& text) {
        xml.writeStartElement(element);
        xml.writeAttribute(QStringLiteral("message"), message);
        xml.writeCharacters(text);
        xml.writeEndElement();
    };

    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    writeTotals(xml);
    xml.writeStartElement(QStringLiteral("testsuite"));
    writeTotals(xml);
    for (qsizetype i = 0; i < m_verdicts.size(); ++i) {
        // Verdicts and expectations are matched by index, so the two lists must keep the same
        // order and there may not be more verdicts than expectations.
        const ScenarioExpectation& e = m_scenario.expectations[i];
        const QString name = QStringLiteral("line %1: %2").arg(e.lineNo).arg(e.describe());
        // A met expectation took until the call that met it; any other
        // verdict was known only at the end.
        const qint64 metAt = i < m_metAtMs.size() ? m_metAtMs[i] : -1;
        xml.writeStartElement(QStringLiteral("testcase"));
        xml.writeAttribute(QStringLiteral("classname"), suite);
        xml.writeAttribute(QStringLiteral("name"), name);
        // An expectation met at 1500 gets "1.500"; one that was missed, or has no recorded time,
        // gets the length of the whole run.
        xml.writeAttribute(QStringLiteral("time"),
                           seconds(!m_verdicts[i] && metAt >= 0 ? metAt : m_durationMs));
        // A testcase without a child element counts as passed, so nothing is written for a met
        // expectation.
        if (m_verdicts[i])
            writeOutcome(xml, QStringLiteral("failure"), *m_verdicts[i],
                         name + QStringLiteral(": ") + *m_verdicts[i]);
        xml.writeEndElement();
    }
    for (const QString& failure : m_stepFailures) {
        xml.writeStartElement(QStringLiteral("testcase"));
        xml.writeAttribute(QStringLiteral("classname"), suite);
        xml.writeAttribute(QStringLiteral("name"), failureName(failure));
        xml.writeAttribute(QStringLiteral("time"), seconds(m_durationMs));
        // Uses the same m_errors test as the totals above; the two have to agree or the counts
        // would not fit the elements.
        writeOutcome(xml, m_errors.contains(failure) ? QStringLiteral("error") : QStringLiteral("failure"),
                     failure, failure);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // QFile buffers its output, so a full disk may show up no earlier than the flush. Success is
    // reported after the writer, the file and the flush have all come through without an error.
    if (xml.hasError() || file.error() != QFileDevice::NoError || !file.flush()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
