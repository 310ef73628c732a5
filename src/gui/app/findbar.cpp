/*
 * Builds the bar and turns its input into signals. Return, Next and Previous each emit
 * findRequested with a direction; needle() and caseSensitivity() give the search its terms, and
 * setFound() takes its result. The status label holds that result until the next search reports or
 * the text changes. Escape and Close both end in dismiss().
 */
#include "gui/app/findbar.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

FindBar::FindBar(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("TraceFindBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setAccessibleName(QStringLiteral("Find in Trace"));

    m_edit = new QLineEdit(this);
    m_edit->setAccessibleName(QStringLiteral("Find"));
    m_edit->setPlaceholderText(QStringLiteral("Find in trace"));
    m_edit->setClearButtonEnabled(true);
    // The line edit's own clear button has no text: name it for readers.
    for (QToolButton* clear : m_edit->findChildren<QToolButton*>())
        clear->setAccessibleName(QStringLiteral("Clear"));
    m_matchCase = new QCheckBox(QStringLiteral("Match Case"), this);
    m_previous = new QPushButton(QStringLiteral("Previous"), this);
    m_next = new QPushButton(QStringLiteral("Next"), this);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    // Keeps Return in the text from also clicking a button when the bar stands in a dialog.
    for (QPushButton* button : {m_previous, m_next, m_close})
        button->setAutoDefault(false);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("TraceFindStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->hide();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);
    row->addWidget(m_edit, 1);
    row->addWidget(m_matchCase);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(m_status);
    row->addWidget(m_close);

    // returnPressed carries no modifiers, so the keyboard state is read here: Return searches
    // forward, Shift+Return backward.
    connect(m_edit, &QLineEdit::returnPressed, this,
            [this] { emit findRequested(!(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)); });
    connect(m_next, &QPushButton::clicked, this, [this] { emit findRequested(true); });
    connect(m_previous, &QPushButton::clicked, this, [this] { emit findRequested(false); });
    connect(m_close, &QPushButton::clicked, this, &FindBar::dismiss);
    // A result belongs to the text it was found for, so an edit drops it.
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        m_status->clear();
        m_status->hide();
    });
    // An explicit hide keeps the bar hidden when its parent is shown; open() brings it up.
    hide();
}

QString FindBar::needle() const
{
    return m_edit->text();
}

Qt::CaseSensitivity FindBar::caseSensitivity() const
{
    return m_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

QString FindBar::status() const
{
    return m_status->text();
}

void FindBar::setFound(bool found)
{
    m_status->setText(found ? QString() : QStringLiteral("No match"));
    // A reader is told of every search that found nothing, the second in a
    // row as well: the status is an alert that shows each time (AT-SPI
    // speaks a notification as it shows; other bridges take the alert).
    m_status->hide();
    if (found)
        return;
    m_status->show();
    QAccessibleEvent alert(m_status, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void FindBar::open()
{
    // Shown first, because a hidden widget cannot take the focus.
    show();
    raise();
    m_edit->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, typing replaces it.
    m_edit->selectAll();
}

void FindBar::keyPressEvent(QKeyEvent* event)
{
    // The line edit passes on an Escape it does not use. Returning without the base call leaves
    // the event accepted, so it goes no further.
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QFrame::keyPressEvent(event);
}

void FindBar::dismiss()
{
    // Hidden before the signal, so slots of closed() find the bar already gone. The text and Match
    // Case stay for the next open().
    hide();
    emit closed();
}
