#pragma once

#include <QElapsedTimer>
#include <QListWidget>
#include <functional>
#include <limits>

// The trace list: a list box that keeps up with a softphone reporting a
// burst of events, at any length up to the trace's limit.
//
// A plain list view measures every row (shaping its text) each time it lays
// itself out, and selecting a new row forces a layout at once, so selecting
// each appended line costs time in proportion to the whole list. Here each
// line is measured once, when it is added, and a new current line is
// scrolled into view by the next layout the view makes, so a burst of lines
// costs one layout instead of one per line.
//
// Nor is a line's text shaped when it is added: a one-line text takes one row
// of the font's height, and its width counts only once the line is painted
// (the delegate measures the rows it paints). The list is as wide as the
// widest line shown so far, so the horizontal scroll reaches every line in
// view; a line never shown is never measured. Lines that hold a line break
// are measured as they are added, being taller than one row.
class TraceList : public QListWidget
{
    Q_OBJECT

public:
    explicit TraceList(QWidget* parent = nullptr);
    ~TraceList() override;

    // The most of a line's text that is measured and painted: a longer line
    // shows its start, then an ellipsis.
    static constexpr qsizetype MaxPaintedChars = 4000;

    // What a line's text costs the list: its UTF-16 code units, as stored.
    static qint64 textBytesOf(const QString& text);

    // The trace's bounds: at most maxLines lines and maxTextBytes of text
    // (as textBytesOf counts it). Unbounded until set.
    void setLimits(int maxLines, qint64 maxTextBytes);
    // Adds a line at the end. Over a bound the oldest lines go first, as
    // many as it takes, never the new one (a new line larger than the whole
    // text budget stays, alone). With select the new line becomes the
    // selected one and is scrolled into view; without it the selection
    // stays and the lines in view stay in view.
    QListWidgetItem* appendLine(const QString& text, bool select);

    // Adds a line at the end, measured once, with no bound.
    QListWidgetItem* addLine(const QString& text);
    // The bytes of text the list holds, kept up to date however lines leave
    // (taken out, or all cleared at once).
    qint64 textBytes() const { return m_textBytes; }
    // Makes the item the current and only selected line; it is scrolled into
    // view by the view's next layout, at the latest when control returns to
    // the event loop.
    void selectAndReveal(QListWidgetItem* item);

    void doItemsLayout() override;
    // Runs the layout the view has put off, with the scroll that reveals a
    // new current line, now. Called before the window paints: a layout that
    // first runs inside the painting (when something drawn beside the lines
    // asks where a row is) scrolls the view while the window is being
    // painted, and that scroll could copy the pixels of a widget over the
    // list (the find bar) into rows that are then never painted again.
    void settleLayout();
    // A layout is due that will scroll a new current line into view.
    bool revealPending() const { return m_revealPending; }

    // Each line keeps when it arrived, under this role: the wall clock's
    // milliseconds since the epoch as read when the line was added, so that
    // the time shown matches other logs of that moment even after the
    // system clock was stepped or the machine resumed. Not part of the
    // line's text.
    static constexpr int ArrivalRole = Qt::UserRole + 1;
    // And the monotonic clock's milliseconds at that moment, under this
    // role: what the time between two lines is counted on.
    static constexpr int SteadyRole = Qt::UserRole + 2;
    qint64 arrivalOf(int row) const;
    qint64 steadyOf(int row) const;
    // Where the wall clock is read: milliseconds since the epoch. The system
    // clock unless set (a test sets a clock that jumps).
    using WallClock = std::function<qint64()>;
    void setWallClock(WallClock clock);
    // Keeps a strip of the given width at the left edge free of lines, for
    // the arrival times drawn beside them (0: no strip). The list keeps its
    // own place and size.
    void setGutterWidth(int width);

protected:
    void changeEvent(QEvent* event) override;

private:
    friend class TraceLineDelegate;
    // The size of one row of plain one-line text, as wide as the widest
    // line painted so far.
    QSize rowSize();
    // A painted line was wider than the rows so far: widen them.
    void widenTo(int width);

    int m_rowHeight = -1;
    int m_widest = 0;
    bool m_widenPending = false;

    void forgetRows(int first, int last);

    bool m_revealPending = false;
    qint64 m_textBytes = 0;
    // Lines with a size of their own (those with a line break), so that a
    // layout of one-line lines need not look at each line for one.
    int m_ownSizedLines = 0;
    void setOwnSizedLines(int lines);
    WallClock m_wallClock;
    QElapsedTimer m_steadyClock;
    int m_maxLines = std::numeric_limits<int>::max();
    qint64 m_maxTextBytes = std::numeric_limits<qint64>::max();
};
