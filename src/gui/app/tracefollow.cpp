#include "gui/app/tracefollow.h"

#include "gui/app/tracelist.h"
#include "gui/app/tracetools.h"

#include <QAction>
#include <QEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>

namespace {

const QString FollowKey = QStringLiteral("Trace/FollowNewLines");

} // namespace

TraceFollower::TraceFollower(TraceList& list, TraceWorkbench& tools, QObject* parent)
    : QObject(parent), m_list(list)
{
    m_follow = new QAction(QStringLiteral("Follow New Lines"), this);
    m_follow->setCheckable(true);
    {
        const QSettings settings(TraceWorkbench::defaultViewSettingsPath(), QSettings::IniFormat);
        m_follow->setChecked(settings.value(FollowKey, false).toBool());
    }
    connect(m_follow, &QAction::toggled, this, [this](bool on) {
        QSettings settings(TraceWorkbench::defaultViewSettingsPath(), QSettings::IniFormat);
        settings.setValue(FollowKey, on);
        if (on)
            scrollToEnd();
    });
    tools.addViewAction(m_follow);

    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(0);
    connect(&m_settleTimer, &QTimer::timeout, this, &TraceFollower::settle);
    // Counted only here, per line; looked at in settle, per turn.
    connect(m_list.model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { linesAdded(first, last); });
    connect(m_list.model(), &QAbstractItemModel::modelReset, this, [this] {
        m_pending = 0;
        reachedEnd();
    });
    connect(m_list.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_below > 0 && atEnd())
            reachedEnd();
    });
}

TraceFollower::~TraceFollower() = default;

void TraceFollower::setShownArrivals(ShownArrivals count)
{
    m_shownArrivals = std::move(count);
    m_lastShown = m_shownArrivals ? m_shownArrivals() : std::nullopt;
}

bool TraceFollower::following() const
{
    return m_follow->isChecked();
}

void TraceFollower::setFollowing(bool on)
{
    m_follow->setChecked(on);
}

bool TraceFollower::markerShown() const
{
    return m_marker && m_marker->isVisibleTo(&m_list);
}

void TraceFollower::linesAdded(int first, int last)
{
    m_pending += last - first + 1;
    if (!m_settleTimer.isActive())
        m_settleTimer.start();
}

bool TraceFollower::atEnd() const
{
    const QScrollBar* bar = m_list.verticalScrollBar();
    return bar->value() >= bar->maximum();
}

void TraceFollower::settle()
{
    m_settleTimer.stop();
    const int added = qMin(m_pending, m_list.count());
    m_pending = 0;
    const std::optional<std::pair<quint64, qint64>> shownNow =
        m_shownArrivals ? m_shownArrivals() : std::optional<std::pair<quint64, qint64>>();
    const std::optional<std::pair<quint64, qint64>> shownBefore = std::exchange(m_lastShown, shownNow);
    if (added <= 0)
        return;
    if (following()) {
        scrollToEnd();
        return;
    }
    // Lays the view out now (once for all the lines since the last look), so
    // that the scroll bar tells where the view stands.
    const QModelIndex bottom = m_list.indexAt(QPoint(1, m_list.viewport()->height() - 1));
    if (atEnd()) {
        reachedEnd();
        return;
    }
    int shown = 0;
    if (shownNow && shownBefore && shownNow->first == shownBefore->first) {
        // The filter saw every one of these lines arrive: its count is
        // exact, and asking each hidden row costs a burst dearly.
        shown = static_cast<int>(qMin<qint64>(shownNow->second - shownBefore->second, added));
    } else {
        for (int row = m_list.count() - added; row < m_list.count(); ++row) {
            if (!m_list.isRowHidden(row))
                ++shown;
        }
    }
    if (shown == 0 && m_below == 0)
        return;
    m_below += shown;
    // No more than there are below the view: at the trace's limit the oldest
    // lines go as new ones come.
    if (bottom.isValid()) {
        // A row cut by the bottom edge is not in view yet.
        const bool cut = m_list.visualRect(bottom).bottom() >= m_list.viewport()->height();
        m_below = qMin(m_below, m_list.count() - 1 - bottom.row() + (cut ? 1 : 0));
    }
    if (m_below > 0)
        showMarker();
    else
        reachedEnd();
}

void TraceFollower::scrollToEnd()
{
    m_list.scrollToBottom();
    reachedEnd();
}

void TraceFollower::reachedEnd()
{
    m_below = 0;
    if (m_marker)
        m_marker->hide();
}

void TraceFollower::showMarker()
{
    if (!m_marker) {
        m_marker = new QPushButton(&m_list);
        m_marker->setObjectName(QStringLiteral("TraceNewLinesMarker"));
        m_marker->setFocusPolicy(Qt::NoFocus);
        m_marker->setCursor(Qt::PointingHandCursor);
        m_marker->setToolTip(QStringLiteral("Scroll to the newest line"));
        connect(m_marker, &QPushButton::clicked, this, &TraceFollower::scrollToEnd);
    }
    const QString text =
        m_below == 1 ? QStringLiteral("1 new line below") : QStringLiteral("%1 new lines below").arg(m_below);
    if (m_marker->text() != text) {
        m_marker->setText(text);
        m_marker->setAccessibleName(text);
    }
    placeMarker();
    m_marker->show();
    m_marker->raise();
}

void TraceFollower::placeMarker()
{
    // Centred over the bottom edge of the lines, clear of the scroll bars.
    const QRect viewport = m_list.viewport()->geometry();
    const QSize size = m_marker->sizeHint();
    m_marker->setGeometry(viewport.center().x() - size.width() / 2, viewport.bottom() - size.height() - 2,
                          size.width(), size.height());
}
