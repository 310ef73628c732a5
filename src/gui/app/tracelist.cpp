#include "gui/app/tracelist.h"

#include "gui/app/tracetext.h"

#include <QApplication>
#include <QCache>
#include <QDateTime>
#include <QEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QSignalBlocker>
#include <QStaticText>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QtMath>
#include <algorithm>

namespace {

// How many lines keep their shaped text: several windows full, so that the
// rows in view are shaped once however often a burst repaints them.
constexpr int kShapedLines = 512;
// Longer lines are drawn by the style as they come: an event's text may run
// to a mebibyte, whose glyphs kept for several windows full would take far
// more memory than the lines themselves.
constexpr qsizetype kShapedTextMax = 4096;

bool breaksLines(QStringView text)
{
    // One vectorised search per break character is cheaper than looking at
    // each character for all four: every line of a burst is searched.
    return text.contains(u'\n') || text.contains(u'\r') || text.contains(QChar::LineSeparator) ||
           text.contains(QChar::ParagraphSeparator);
}

// A trace line: its text, and when it came as members rather than as item
// data, which would cost the line two more allocations as it is added.
class TraceLine : public QListWidgetItem
{
public:
    TraceLine(const QString& text, qint64 arrival, qint64 steady)
        : QListWidgetItem(text), m_arrival(arrival), m_steady(steady)
    {
    }

    QVariant data(int role) const override
    {
        if (role == TraceList::ArrivalRole)
            return m_arrival;
        if (role == TraceList::SteadyRole)
            return m_steady;
        return QListWidgetItem::data(role);
    }
    void setData(int role, const QVariant& value) override
    {
        if (role == TraceList::ArrivalRole)
            m_arrival = value.toLongLong();
        else if (role == TraceList::SteadyRole)
            m_steady = value.toLongLong();
        // The views learn of the change as of any other.
        QListWidgetItem::setData(role, value);
    }
    QListWidgetItem* clone() const override { return new TraceLine(*this); }

private:
    qint64 m_arrival;
    qint64 m_steady;
};

} // namespace

// Sizes rows from the list's one row size unless a line has a size of its
// own, and measures each row it paints.
class TraceLineDelegate : public QStyledItemDelegate
{
public:
    explicit TraceLineDelegate(TraceList* list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (m_measuring)
            return QStyledItemDelegate::sizeHint(option, index);
        // A layout asks for every row. While no line has a size of its own
        // the answer needs no look at the line: reading 32,767 lines, one
        // pointer chase each, made the layout after each dropped line cost
        // more than the line itself.
        if (m_list->m_ownSizedLines > 0) {
            const QVariant own = index.data(Qt::SizeHintRole);
            if (own.isValid())
                return own.toSize();
        }
        return m_list->rowSize();
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem line = option;
        initStyleOption(&line, index);
        if (!paintsShaped(line)) {
            m_measuring = true;
            const int width = QStyledItemDelegate::sizeHint(option, index).width();
            m_measuring = false;
            QStyleOptionViewItem wide = option;
            if (width > option.rect.width()) {
                // Painted whole now (not elided), the rows widened for the next layout.
                wide.rect.setWidth(width);
                m_list->widenTo(width);
            }
            QStyledItemDelegate::paint(painter, wide, index);
            return;
        }
        // A one-line row is shaped once and drawn from then on from its
        // glyphs: a burst repaints the rows in view at every turn of the
        // event loop, and the style shapes a row's text three times per
        // paint (to measure it, to elide it, to draw it).
        const QStyle* style = line.widget ? line.widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, line.widget) + 1;
        const ShapedLine& shaped = shapedLine(line.text, line.font);
        const int width = shaped.width + 2 * margin;
        if (width > line.rect.width()) {
            line.rect.setWidth(width);
            m_list->widenTo(width);
        }
        const QPalette::ColorGroup group = !(line.state & QStyle::State_Enabled)  ? QPalette::Disabled
                                           : !(line.state & QStyle::State_Active) ? QPalette::Inactive
                                                                                  : QPalette::Normal;
        const QColor ink = line.palette.color(
            group, (line.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
        // The style draws the row without its text (background, selection,
        // hover and focus marks), the text goes where the style puts it.
        QStyleOptionViewItem bare = line;
        bare.text.clear();
        bare.features &= ~QStyleOptionViewItem::HasDisplay;
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &bare, line.widget)
                                   .adjusted(margin, 0, -margin, 0);
        style->drawControl(QStyle::CE_ItemViewItem, &bare, painter, line.widget);
        const QRect placed =
            QStyle::alignedRect(line.direction, line.displayAlignment & Qt::AlignVertical_Mask,
                                QSize(textRect.width(), shaped.height), textRect);
        painter->save();
        painter->setClipRect(line.rect);
        painter->setFont(line.font);
        painter->setPen(ink);
        painter->drawStaticText(QPointF(textRect.x(), placed.top()), shaped.text);
        painter->restore();
    }

    // The lines' shapes are of the list's font and style.
    void forgetShapes() { m_shaped.clear(); }

    // The unmeasured size of a one-line text, for the row height.
    QSize measure(const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        m_measuring = true;
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        m_measuring = false;
        return size;
    }

protected:
    // Only the start of a very long line is measured and painted, cut with
    // an ellipsis: shaping a text costs time in proportion to its length
    // (a 1 MiB line took seconds per paint), and no window shows more of it.
    // The line's text itself stays whole.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->text.size() > TraceList::MaxPaintedChars) {
            qsizetype kept = TraceList::MaxPaintedChars;
            if (option->text.at(kept - 1).isHighSurrogate())
                --kept;
            option->text = option->text.left(kept) + QChar(0x2026);
        }
    }

private:
    struct ShapedLine
    {
        QStaticText text;
        int width = 0;
        int height = 0;
    };

    // Rows drawn from their glyphs: one line of text of at most
    // kShapedTextMax characters, left to right, not wrapped, no icon or
    // check box, and none of the marks the style fits to the text's width
    // (selection, focus, hover; the current line and the one under the
    // pointer, so at most two rows of a paint). Any other row the style
    // draws whole.
    static bool paintsShaped(const QStyleOptionViewItem& line)
    {
        constexpr auto others = QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator |
                                QStyleOptionViewItem::HasDecoration;
        constexpr auto marks =
            QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Editing;
        return (line.features & QStyleOptionViewItem::HasDisplay) && !(line.features & others) &&
               !(line.state & marks) && line.direction == Qt::LeftToRight && !line.text.isEmpty() &&
               line.text.size() <= kShapedTextMax && !breaksLines(line.text);
    }

    const ShapedLine& shapedLine(const QString& text, const QFont& font) const
    {
        if (const ShapedLine* known = m_shaped.object(text))
            return *known;
        auto* shaped = new ShapedLine;
        shaped->text.setTextFormat(Qt::PlainText);
        QTextOption option;
        option.setWrapMode(QTextOption::ManualWrap);
        shaped->text.setTextOption(option);
        shaped->text.setPerformanceHint(QStaticText::AggressiveCaching);
        shaped->text.setText(text);
        shaped->text.prepare(QTransform(), font);
        const QSizeF size = shaped->text.size();
        shaped->width = qCeil(size.width());
        // As the style rounds the height of the text it centres in the row.
        shaped->height = qRound(size.height());
        m_shaped.insert(text, shaped);
        return *shaped;
    }

    TraceList* m_list;
    mutable bool m_measuring = false;
    // The shapes of the lines painted lately, by their painted text.
    mutable QCache<QString, ShapedLine> m_shaped{kShapedLines};
};

TraceList::TraceList(QWidget* parent) : QListWidget(parent), m_wallClock(&QDateTime::currentMSecsSinceEpoch)
{
    m_steadyClock.start();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setItemDelegate(new TraceLineDelegate(this));
    // While every line is one row the view takes the first row's size for
    // all of them: a layout (one after each dropped line once the trace is
    // full) then walks no line at all.
    setUniformItemSizes(true);
    // The lines are never edited, so their text only counts in and out.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { forgetRows(first, last); });
    connect(model(), &QAbstractItemModel::modelReset, this, [this] {
        m_textBytes = 0;
        setOwnSizedLines(0);
    });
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
        if (const QListWidgetItem* line = item(row)) {
            m_textBytes -= textBytesOf(line->text());
            if (m_ownSizedLines > 0 && line->data(Qt::SizeHintRole).isValid())
                setOwnSizedLines(m_ownSizedLines - 1);
        }
    }
}

void TraceList::setOwnSizedLines(int lines)
{
    // A taller line breaks the rows' one size: the view asks each row for
    // its own while one is in the trace.
    if ((lines == 0) != (m_ownSizedLines == 0))
        setUniformItemSizes(lines == 0);
    m_ownSizedLines = lines;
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
    auto* item = new TraceLine(text, m_wallClock(), m_steadyClock.elapsed());
    m_textBytes += textBytesOf(text);
    if (breaksLines(text)) {
        // Taller than a row: its own size, measured once, before it is added.
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        addItem(item);
        auto* delegate = static_cast<TraceLineDelegate*>(itemDelegate());
        setOwnSizedLines(m_ownSizedLines + 1);
        item->setSizeHint(delegate->measure(option, indexFromItem(item)));
        return item;
    }
    addItem(item);
    return item;
}

QSize TraceList::rowSize()
{
    if (m_rowHeight < 0) {
        // The height of a row of one-line text in the list's font and style.
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.text = QStringLiteral("Xg");
        option.features |= QStyleOptionViewItem::HasDisplay;
        option.font = font();
        option.fontMetrics = fontMetrics();
        const QSize size = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
        m_rowHeight = size.height();
    }
    return {m_widest, m_rowHeight};
}

void TraceList::widenTo(int width)
{
    if (width <= m_widest)
        return;
    m_widest = width;
    if (!m_widenPending) {
        // Not from within the painting: the layout follows it.
        m_widenPending = true;
        QTimer::singleShot(0, this, [this] {
            m_widenPending = false;
            scheduleDelayedItemsLayout();
        });
    }
}

void TraceList::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_rowHeight = -1;
        m_widest = 0;
        if (auto* delegate = dynamic_cast<TraceLineDelegate*>(itemDelegate()))
            delegate->forgetShapes();
    }
    QListWidget::changeEvent(event);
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
    // An emptied list starts narrow again.
    if (count() == 0)
        m_widest = 0;
    QListWidget::doItemsLayout();
    if (m_revealPending) {
        m_revealPending = false;
        if (QListWidgetItem* item = currentItem())
            scrollToItem(item);
    }
}

void TraceList::settleLayout()
{
    executeDelayedItemsLayout();
}

qint64 TraceList::arrivalOf(int row) const
{
    const QListWidgetItem* line = item(row);
    return line ? line->data(ArrivalRole).toLongLong() : 0;
}

qint64 TraceList::steadyOf(int row) const
{
    const QListWidgetItem* line = item(row);
    return line ? line->data(SteadyRole).toLongLong() : 0;
}

void TraceList::setWallClock(WallClock clock)
{
    m_wallClock = clock ? std::move(clock) : WallClock(&QDateTime::currentMSecsSinceEpoch);
}

void TraceList::setGutterWidth(int width)
{
    setViewportMargins(width, 0, 0, 0);
}
