/*
 * Reads and sets the controls of a Form1 by object name, so that window tests can compare whole
 * states as text. A test typically prepares the form with setFields, takes controlStates, runs a
 * handler, and compares the new states with withChanges applied to the old ones. callTexts gives
 * the fakes' calls in the same textual manner, and TraceProbe takes both kinds of record whenever
 * a trace line is added.
 */
#include "formchecks.h"

#include "gui/app/form1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

ControlStates controlStates(const Form1& form)
{
    ControlStates states;
    // Searches the whole tree of children, not just the top level. Should two controls share a
    // name, the later one found replaces the earlier in the map.
    for (const QWidget* widget : form.findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        // Unnamed widgets and the toolkit's own parts (scroll bars, the edit
        // field of a combo box) are not controls of the window.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
            states.insert(name, edit->text());
        } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            states.insert(name, label->text());
        } else if (const auto* box = qobject_cast<const QCheckBox*>(widget)) {
            states.insert(name, box->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked"));
        } else if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
            states.insert(name, button->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"));
        } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            QStringList entries;
            for (int i = 0; i < combo->count(); ++i)
                entries.append(combo->itemText(i));
            // An empty combo box gives " []". A widget of a kind not tested for here, such as the
            // trace list, gets no entry at all.
            states.insert(name, combo->currentText() + QStringLiteral(" [") + entries.join(QLatin1Char('|')) +
                                    QLatin1Char(']'));
        }
    }
    return states;
}

ControlStates withChanges(ControlStates before, const QVariantMap& changed)
{
    // A name missing from before is added, not ignored, so a misspelt control makes the comparison
    // with the real states fail.
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        before.insert(it.key(), it.value().toString());
    return before;
}

bool setFields(Form1& form, const QVariantMap& fields)
{
    // Entries are applied in key order, not the order written, and "+" sorts before letters:
    // "+Box" is handled before "Box". On a false return, the entries already handled stay applied.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        QString name = it.key();
        const bool addEntry = name.startsWith(QLatin1Char('+'));
        if (addEntry)
            name.remove(0, 1);
        QWidget* widget = form.findChild<QWidget*>(name);
        if (!widget)
            return false;
        const QVariant& value = it.value();
        auto* combo = qobject_cast<QComboBox*>(widget);
        // Only a combo box takes an added entry.
        if (addEntry && !combo)
            return false;
        if (combo) {
            if (addEntry) {
                combo->addItem(value.toString());
                // addItem appends, so the new entry is the last: with three entries before, it
                // gets index 3.
                combo->setCurrentIndex(combo->count() - 1);
            } else if (combo->isEditable()) {
                combo->setEditText(value.toString());
            } else {
                // Without the case flag, an entry "Ready" would also be found for "ready".
                const int index =
                    combo->findText(value.toString(), Qt::MatchExactly | Qt::MatchCaseSensitive);
                if (index < 0)
                    return false;
                combo->setCurrentIndex(index);
            }
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // Emits textChanged when the text differs, but not textEdited, which Qt keeps for
            // typing by the user.
            edit->setText(value.toString());
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(value.toString());
        } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            box->setChecked(value.toBool());
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            button->setEnabled(value.toBool());
        } else {
            return false;
        }
    }
    return true;
}

QStringList callTexts(const FakeLog& log)
{
    QStringList texts;
    for (const FakeCall& call : log.calls())
        texts.append(toString(call));
    return texts;
}

TraceProbe::TraceProbe(const Form1& form, const FakeLog& log) : m_form(form), m_log(log)
{
    // rowsInserted comes after the row is in the model and, on one thread, runs before the handler
    // goes on, so the record shows the moment of the line. Both lists grow together: the same
    // index in each belongs to the same insertion. The form and the log are held by reference and
    // must outlive their use here.
    connect(form.List1->model(), &QAbstractItemModel::rowsInserted, this, [this] {
        statesAtLine.append(controlStates(m_form));
        callsAtLine.append(int(m_log.calls().size()));
    });
}
