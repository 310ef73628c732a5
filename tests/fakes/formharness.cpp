/*
 * Builds Form1 on the harness's fakes and works it through its widgets. One of the building
 * methods must run first, as the others dereference form.
 */
#include "formharness.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QTest>

FormHarness::FormHarness() = default;

FormHarness::~FormHarness() = default;

Form1& FormHarness::create()
{
    // Assignment alone would construct the new window while the old one still lived on the same
    // fakes.
    form.reset();
    form = std::make_unique<Form1>(factory, store, protection, errorBox);
    return *form;
}

Form1& FormHarness::load()
{
    create();
    form->Form_Load();
    return *form;
}

Form1& FormHarness::loadThenClear()
{
    load();
    log.clear();
    errorBox.texts.clear();
    errorBox.captions.clear();
    return *form;
}

bool FormHarness::click(const QString& name) const
{
    auto* button = form->findChild<QAbstractButton*>(name);
    // isVisibleTo() ignores whether the window itself is shown, so a form never shown can still be
    // clicked.
    if (!button || !button->isEnabled() || !button->isVisibleTo(form.get()))
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

QStringList FormHarness::traceLines() const
{
    QStringList lines;
    for (int i = 0; i < form->List1->count(); ++i)
        lines.append(form->List1->item(i)->text());
    return lines;
}

int FormHarness::selectedTraceRow() const
{
    const auto selected = form->List1->selectedItems();
    // -1 means nothing is selected, since 0 is a real row.
    return selected.isEmpty() ? -1 : form->List1->row(selected.first());
}
