#include "baretrace.h"

#include <QLabel>
#include <QListWidget>

BareTrace::BareTrace(QSize listSize, int maxLines, QWidget* parent)
    : QWidget(parent), m_list(new QListWidget(this)), m_label(new QLabel(this)), m_maxLines(maxLines)
{
    m_label->setGeometry(0, 0, listSize.width(), 20);
    m_list->setGeometry(0, 24, listSize.width(), listSize.height());
    // The same layout mode as the console's trace: with the default mode a
    // selected append re-measures every row, and the baseline would time
    // that quadratic layout instead of the list.
    m_list->setLayoutMode(QListView::Batched);
    resize(listSize.width(), listSize.height() + 24);
}

void BareTrace::append(const QString& line, const QString& label)
{
    m_label->setText(label);
    if (m_list->count() >= m_maxLines)
        delete m_list->takeItem(0);
    auto* item = new QListWidgetItem(line);
    m_list->addItem(item);
    m_list->setCurrentItem(item);
    m_list->scrollToItem(item);
}

void BareTrace::fill(const QString& line)
{
    m_list->addItem(line);
}

void BareTrace::clear()
{
    m_list->clear();
}

int BareTrace::count() const
{
    return m_list->count();
}
