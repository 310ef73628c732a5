#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>
#include <utility>

class QAction;
class QPushButton;
class TraceList;
class TraceWorkbench;

// Keeps the newest line in view, or says how many arrived out of sight.
//
// With the view option "Follow New Lines" on, the view scrolls to the end
// as lines arrive, the selection left as it is. With it off, lines that
// arrive below the view show a small "N new lines below" marker over the
// list's bottom edge; a click on it scrolls to the end. Lines are counted
// as they come and the view is looked at once per turn of the event loop,
// so a burst costs one scroll, not one per line. Hidden lines (kept-alive
// lines, the filter's) are not counted.
class TraceFollower : public QObject
{
    Q_OBJECT

public:
    TraceFollower(TraceList& list, TraceWorkbench& tools, QObject* parent);
    ~TraceFollower() override;

    QAction* followAction() const { return m_follow; }
    bool following() const;
    void setFollowing(bool on);
    // The marker, made the first time lines arrive out of sight.
    QPushButton* marker() const { return m_marker; }
    bool markerShown() const;
    // The lines the marker counts.
    int linesBelow() const { return m_below; }
    // Looks at the view now rather than at the next turn of the event loop.
    void settle();
    // How many of the arriving lines were shown, when whatever hides rows
    // can tell (see TraceFilter::shownArrivals); else the rows are looked at.
    using ShownArrivals = std::function<std::optional<std::pair<quint64, qint64>>()>;
    void setShownArrivals(ShownArrivals count);

private:
    void linesAdded(int first, int last);
    void scrollToEnd();
    void reachedEnd();
    void showMarker();
    void placeMarker();
    bool atEnd() const;

    TraceList& m_list;
    QAction* m_follow = nullptr;
    QPushButton* m_marker = nullptr;
    QTimer m_settleTimer;
    // Lines added since the view was last looked at, and those of them the
    // marker counts.
    int m_pending = 0;
    int m_below = 0;
    ShownArrivals m_shownArrivals;
    std::optional<std::pair<quint64, qint64>> m_lastShown;
};
