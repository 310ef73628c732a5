#include "tracelist.h"

#include "app/tracetext.h"

#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QStyleOptionViewItem>

TraceList::TraceList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
}

QListWidgetItem* TraceList::addLine(const QString& text)
{
    auto* item = new QListWidgetItem(text);
    item->setData(ArrivalRole, TraceText::arrivalNow());
    addItem(item);
    // The size the delegate gives this text, kept with the item so that no
    // layout has to shape the text again.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    item->setSizeHint(itemDelegate()->sizeHint(option, indexFromItem(item)));
    return item;
}

void TraceList::selectAndReveal(QListWidgetItem* item)
{
    {
        // The view would react to the new current row by laying out the
        // whole list at once to find the row's place; it learns of it at
        // its next layout instead.
        const QSignalBlocker blocker(selectionModel());
        setCurrentItem(item);
    }
    viewport()->update();
    m_revealPending = true;
    scheduleDelayedItemsLayout();
}

void TraceList::doItemsLayout()
{
    QListWidget::doItemsLayout();
    if (m_revealPending) {
        m_revealPending = false;
        if (QListWidgetItem* item = currentItem())
            scrollToItem(item);
    }
}

qint64 TraceList::arrivalOf(int row) const
{
    const QListWidgetItem* line = item(row);
    return line ? line->data(ArrivalRole).toLongLong() : 0;
}

void TraceList::setGutterWidth(int width)
{
    setViewportMargins(width, 0, 0, 0);
}
