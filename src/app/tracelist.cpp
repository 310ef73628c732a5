#include "tracelist.h"

#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QStyleOptionViewItem>
#include <algorithm>

TraceList::TraceList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    // The lines are never edited, so their text only counts in and out.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { forgetRows(first, last); });
    connect(model(), &QAbstractItemModel::modelReset, this, [this] { m_textBytes = 0; });
}

TraceList::~TraceList()
{
    // The model goes after this part of the object, clearing itself as it goes.
    disconnect(model(), nullptr, this, nullptr);
}

qint64 TraceList::textBytesOf(const QString& text)
{
    return qint64(text.size()) * qint64(sizeof(QChar));
}

void TraceList::forgetRows(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        if (const QListWidgetItem* line = item(row))
            m_textBytes -= textBytesOf(line->text());
    }
}

void TraceList::setLimits(int maxLines, qint64 maxTextBytes)
{
    m_maxLines = maxLines;
    m_maxTextBytes = maxTextBytes;
}

QListWidgetItem* TraceList::appendLine(const QString& text, bool select)
{
    // Without select the lines in view stay in view: the list must not
    // creep by a line per drop.
    const qint64 bytes = textBytesOf(text);
    const auto full = [&] {
        return count() > 0 && (count() >= m_maxLines || m_textBytes + bytes > m_maxTextBytes);
    };
    int topRow = -1;
    int dropped = 0;
    if (full() && !select)
        topRow = indexAt(QPoint(0, 0)).row();
    while (full()) {
        delete takeItem(0);
        ++dropped;
    }
    QListWidgetItem* line = addLine(text);
    if (select)
        selectAndReveal(line);
    else if (topRow > 0 && dropped > 0)
        scrollToItem(item(std::max(0, topRow - dropped)), QAbstractItemView::PositionAtTop);
    return line;
}

QListWidgetItem* TraceList::addLine(const QString& text)
{
    auto* item = new QListWidgetItem(text);
    addItem(item);
    m_textBytes += textBytesOf(text);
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
