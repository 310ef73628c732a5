#pragma once

#include <QListWidget>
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
class TraceList : public QListWidget
{
    Q_OBJECT

public:
    explicit TraceList(QWidget* parent = nullptr);
    ~TraceList() override;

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

private:
    void forgetRows(int first, int last);

    bool m_revealPending = false;
    qint64 m_textBytes = 0;
    int m_maxLines = std::numeric_limits<int>::max();
    qint64 m_maxTextBytes = std::numeric_limits<qint64>::max();
};
