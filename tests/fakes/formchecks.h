#pragma once

#include "fakelog.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class Form1;

// What a window test looks at besides the calls: the state of every named
// control, one text each, so that a test can say which controls a handler
// changed and check that it changed nothing else.
//   text box, label      its text
//   check box            "checked" or "unchecked"
//   button               "enabled" or "disabled"
//   combo box            its text, then its entries: "B [A|B|C]"
// The trace list is left out (tests read it through FormHarness).
using ControlStates = QMap<QString, QString>;
ControlStates controlStates(const Form1& form);

// The states after a handler: `before` with the entries of `changed` replaced.
ControlStates withChanges(ControlStates before, const QVariantMap& changed);

// Sets controls as a user (or an earlier event) would have left them, by name:
//   text box, label      the text
//   check box            checked when true (raises no click)
//   button               enabled when true
//   editable combo box   its text; list-only combo box: selects the entry with exactly that text
//   "+name"              adds the text as a new entry of that combo box and selects it,
//                        for texts the user cannot pick from the list
// False when a control is missing or a list lacks the entry.
bool setFields(Form1& form, const QVariantMap& fields);

// The calls the fakes received, each as toString(FakeCall).
QStringList callTexts(const FakeLog& log);

// Records, at the moment each line is added to the trace, the states of the
// controls and the number of calls made so far: shows what a handler did
// before and what after its line.
class TraceProbe : public QObject
{
    Q_OBJECT

public:
    TraceProbe(const Form1& form, const FakeLog& log);

    QList<ControlStates> statesAtLine;
    QList<int> callsAtLine;

private:
    const Form1& m_form;
    const FakeLog& m_log;
};
