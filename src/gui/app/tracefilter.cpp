#include "gui/app/tracefilter.h"

#include "core/softphone/eventlines.h"
#include "gui/app/findbar.h"
#include "gui/app/tracelist.h"
#include "gui/app/tracetools.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <vector>

namespace {

// The highlight paints over this much of a line at most: a longer line is
// never in view beyond it, and measuring its text would cost the paint.
constexpr qsizetype HighlightChars = 2000;
constexpr int MaxSpansPerLine = 64;
// A paint spends at most this long finding the matches in view.
constexpr qint64 HighlightBudgetMs = 20;

} // namespace

// The matches in the rows in view, painted over the list's viewport as
// translucent marks. A sibling above the viewport, not its child: the
// viewport moves its children when it scrolls.
class MatchHighlight : public QWidget
{
public:
    MatchHighlight(TraceList& list, const TraceFilter& filter)
        : QWidget(&list), m_list(list), m_filter(filter)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        m_viewport = list.viewport();
        m_viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Over the viewport, wherever the arrival times' strip puts it.
        if (watched == m_viewport && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            setGeometry(m_viewport->geometry());
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        const LineMatcher& matcher = m_filter.matcher();
        QListWidgetItem* top = m_list.itemAt(QPoint(1, 0));
        if (!top || matcher.isEmpty())
            return;
        QPainter painter(this);
        QColor mark = palette().color(QPalette::Highlight);
        mark.setHsv((mark.hue() + 180) % 360, 200, 255, 110);
        const QFontMetrics metrics(m_list.font());
        const int margin = m_list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &m_list) + 1;
        QElapsedTimer spent;
        spent.start();
        for (int row = m_list.row(top); row < m_list.count(); ++row) {
            if (m_list.isRowHidden(row))
                continue;
            const QRect line = m_list.visualItemRect(m_list.item(row));
            if (line.top() >= height())
                break;
            QString text = m_list.item(row)->text().left(HighlightChars);
            // Only the first of a line's lines is marked.
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QChar c = text.at(i);
                if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
                    text.truncate(i);
                    break;
                }
            }
            for (const auto& [start, length] : matcher.spans(text, MaxSpansPerLine)) {
                const int left = line.left() + margin + metrics.horizontalAdvance(text.left(start));
                const int width = metrics.horizontalAdvance(text.mid(start, length));
                painter.fillRect(QRect(left, line.top() + 1, width, line.height() - 2), mark);
            }
            if (spent.elapsed() > HighlightBudgetMs)
                break;
        }
    }

private:
    TraceList& m_list;
    const TraceFilter& m_filter;
    QWidget* m_viewport = nullptr;
};

LineMatcher::LineMatcher(const QString& needle, bool regularExpression, Qt::CaseSensitivity cs)
    : m_needle(needle), m_regex(regularExpression), m_cs(cs)
{
    if (m_regex && !m_needle.isEmpty()) {
        m_expression.setPattern(m_needle);
        m_expression.setPatternOptions(cs == Qt::CaseSensitive ? QRegularExpression::NoPatternOption
                                                               : QRegularExpression::CaseInsensitiveOption);
        if (m_expression.isValid())
            m_expression.optimize();
    }
}

QString LineMatcher::errorText() const
{
    if (isValid())
        return {};
    return QStringLiteral("Invalid regular expression: %1 (at %2)")
        .arg(m_expression.errorString())
        .arg(m_expression.patternErrorOffset());
}

bool LineMatcher::matches(const QString& line) const
{
    if (m_needle.isEmpty())
        return true;
    if (!m_regex)
        return line.contains(m_needle, m_cs);
    return m_expression.match(line).hasMatch();
}

QList<std::pair<qsizetype, qsizetype>> LineMatcher::spans(const QString& text, int maxSpans) const
{
    QList<std::pair<qsizetype, qsizetype>> found;
    if (m_needle.isEmpty() || !isValid())
        return found;
    if (!m_regex) {
        for (qsizetype at = text.indexOf(m_needle, 0, m_cs); at >= 0 && found.size() < maxSpans;
             at = text.indexOf(m_needle, at + m_needle.size(), m_cs))
            found.append({at, m_needle.size()});
        return found;
    }
    QRegularExpressionMatchIterator it = m_expression.globalMatch(text);
    while (it.hasNext() && found.size() < maxSpans) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedLength() > 0)
            found.append({match.capturedStart(), match.capturedLength()});
    }
    return found;
}

TraceFilter::TraceFilter(TraceList& list, TraceWorkbench& tools, QObject* parent)
    : QObject(parent), m_list(list), m_tools(tools)
{
    m_applyTimer.setSingleShot(true);
    m_applyTimer.setInterval(0);
    connect(&m_applyTimer, &QTimer::timeout, this, &TraceFilter::apply);
    m_infoTimer.setSingleShot(true);
    m_infoTimer.setInterval(0);
    connect(&m_infoTimer, &QTimer::timeout, this, &TraceFilter::updateInfo);
    connect(&m_tools, &TraceWorkbench::findBarCreated, this, &TraceFilter::attach);
    connect(&m_tools, &TraceWorkbench::keepAliveHidingChanged, this, [this] {
        if (m_active)
            recount();
    });
    m_tools.setOtherHiding([this](int row) { return hides(row); });
}

TraceFilter::~TraceFilter()
{
    for (const QMetaObject::Connection& c : std::as_const(m_rowConnections))
        disconnect(c);
    m_tools.setOtherHiding(nullptr);
}

void TraceFilter::attach(FindBar* bar)
{
    m_bar = bar;
    m_regex = new QCheckBox(QStringLiteral("Regular Expression"), bar);
    m_onlyMatching = new QCheckBox(QStringLiteral("Show only matching lines"), bar);
    m_info = new QLabel(bar);
    m_info->setTextFormat(Qt::PlainText);
    m_info->setAccessibleName(QStringLiteral("Filter"));
    if (auto* row = qobject_cast<QBoxLayout*>(bar->layout())) {
        int at = row->indexOf(bar->nextButton()) + 1;
        row->insertWidget(at++, m_regex);
        row->insertWidget(at++, m_onlyMatching);
        row->insertWidget(at, m_info);
    }
    // Wide enough for the filter's controls, still clear of the scroll bar
    // and inside the trace, its right edge where it was.
    const QRect place = bar->geometry();
    const int widest = m_list.width() - m_list.verticalScrollBar()->sizeHint().width() - 8;
    const int width = qMax(place.width(), qMin(widest, bar->sizeHint().width() + 60));
    bar->setGeometry(place.right() + 1 - width, place.top(), width, bar->sizeHint().height());

    // In the Tab order right after Next, as they stand.
    QWidget::setTabOrder(bar->nextButton(), m_regex);
    QWidget::setTabOrder(m_regex, m_onlyMatching);

    connect(bar->edit(), &QLineEdit::textChanged, this, &TraceFilter::scheduleApply);
    connect(bar->matchCase(), &QCheckBox::toggled, this, &TraceFilter::scheduleApply);
    connect(m_regex, &QCheckBox::toggled, this, &TraceFilter::scheduleApply);
    connect(m_onlyMatching, &QCheckBox::toggled, this, &TraceFilter::scheduleApply);
    // Closing the bar shows every line again: no filter acts unseen.
    connect(bar, &FindBar::closed, this, [this] { m_onlyMatching->setChecked(false); });
}

void TraceFilter::scheduleApply()
{
    // Several changes in one go (a paste, Match Case with the text) filter once.
    m_applyTimer.start();
}

bool TraceFilter::keepAliveHides(int row) const
{
    return m_tools.keepAliveHidden() && m_list.item(row)->text() == EventLines::ConnectionKeepAlive();
}

std::optional<std::pair<quint64, qint64>> TraceFilter::shownArrivals()
{
    if (!m_active)
        return std::nullopt;
    // Whoever looks at the view next sees the rows as the filter leaves them.
    hidePending(-1, -1);
    return std::pair<quint64, qint64>{m_applied, m_shownArrivals};
}

bool TraceFilter::hides(int row) const
{
    return m_active && !m_matcher.matches(m_list.item(row)->text());
}

void TraceFilter::apply()
{
    if (!m_bar || !m_onlyMatching->isChecked()) {
        deactivate(QString());
        return;
    }
    LineMatcher matcher(m_bar->needle(), m_regex->isChecked(), m_bar->caseSensitivity());
    if (matcher.isEmpty()) {
        deactivate(QString());
        return;
    }
    if (!matcher.isValid()) {
        deactivate(matcher.errorText());
        return;
    }
    // Every line is matched before any row changes, within the budget: an
    // expression that takes too long leaves the trace as it was.
    const int count = m_list.count();
    std::vector<char> pass(static_cast<size_t>(count));
    QElapsedTimer took;
    took.start();
    for (int row = 0; row < count; ++row) {
        pass[static_cast<size_t>(row)] = matcher.matches(m_list.item(row)->text()) ? 1 : 0;
        if (took.elapsed() > ApplyBudgetMs) {
            deactivate(QStringLiteral("The expression takes too long: filter off"));
            return;
        }
    }
    m_pendingHide.clear();
    m_matcher = matcher;
    m_message.clear();
    m_shown = 0;
    ++m_applied;
    m_shownArrivals = 0;
    for (int row = 0; row < count; ++row) {
        const bool hide = !pass[static_cast<size_t>(row)] || keepAliveHides(row);
        if (m_list.isRowHidden(row) != hide)
            m_list.setRowHidden(row, hide);
        if (!hide)
            ++m_shown;
    }
    m_overBudget = false;
    m_arrivalSpentNs = 0;
    m_clock.invalidate();
    if (!m_active) {
        m_active = true;
        QAbstractItemModel* model = m_list.model();
        m_rowConnections = {
            connect(model, &QAbstractItemModel::rowsInserted, this,
                    [this](const QModelIndex&, int first, int last) { filterNewRows(first, last); }),
            connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                    [this](const QModelIndex&, int first, int last) { forgetRows(first, last); }),
            connect(model, &QAbstractItemModel::modelReset, this,
                    [this] {
                        m_shown = 0;
                        scheduleInfo();
                    }),
        };
    }
    if (!m_highlight)
        m_highlight = new MatchHighlight(m_list, *this);
    m_highlight->setGeometry(m_list.viewport()->geometry());
    m_highlight->show();
    m_highlight->raise();
    m_highlight->update();
    updateInfo();
}

void TraceFilter::deactivate(const QString& why)
{
    m_message = why;
    m_pendingHide.clear();
    if (m_active) {
        m_active = false;
        for (const QMetaObject::Connection& c : std::as_const(m_rowConnections))
            disconnect(c);
        m_rowConnections.clear();
        showAll();
    }
    if (m_highlight)
        m_highlight->hide();
    updateInfo();
}

void TraceFilter::showAll()
{
    for (int row = 0; row < m_list.count(); ++row) {
        const bool hide = keepAliveHides(row);
        if (m_list.isRowHidden(row) != hide)
            m_list.setRowHidden(row, hide);
    }
}

bool TraceFilter::timedMatch(const QString& line)
{
    if (m_overBudget)
        return true;
    if (!m_clock.isValid()) {
        m_clock.start();
        m_windowStartNs = 0;
    }
    // Two readings of the clock per line, the second one also telling when
    // the second of arrivals began.
    const qint64 before = m_clock.nsecsElapsed();
    const bool matched = m_matcher.matches(line);
    const qint64 after = m_clock.nsecsElapsed();
    if (after - m_windowStartNs > 1000000000) {
        m_windowStartNs = after;
        m_arrivalSpentNs = 0;
    }
    m_arrivalSpentNs += after - before;
    if (m_arrivalSpentNs > ArrivalBudgetMsPerSecond * 1000000) {
        // Not from inside the list's own notification: the rows change next.
        m_overBudget = true;
        QMetaObject::invokeMethod(
            this,
            [this] { deactivate(QStringLiteral("The expression took too long on new lines: filter off")); },
            Qt::QueuedConnection);
    }
    return matched;
}

void TraceFilter::filterNewRows(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        if (!timedMatch(m_list.item(row)->text())) {
            m_pendingHide.push_back(row);
        } else if (!keepAliveHides(row)) {
            ++m_shown;
            ++m_shownArrivals;
        }
    }
    if (!m_flushQueued) {
        // The lines of a burst are hidden together when the event loop
        // turns, before anything is laid out or painted: hidden rows are
        // persistent indexes of the list, and each one makes every index the
        // burst's selection takes dearer. Meanwhile the viewport takes no
        // paint request per line either; it paints once after.
        m_flushQueued = true;
        QWidget* viewport = m_list.viewport();
        if (viewport->updatesEnabled() && viewport->isVisible()) {
            viewport->setUpdatesEnabled(false);
            m_updatesHeld = true;
        }
        QMetaObject::invokeMethod(this, &TraceFilter::flushHidden, Qt::QueuedConnection);
    }
    scheduleInfo();
}

void TraceFilter::hidePending(int skipFirst, int skipLast)
{
    const int count = m_list.count();
    for (const int row : m_pendingHide) {
        if (row < count && (row < skipFirst || row > skipLast))
            m_list.setRowHidden(row, true);
    }
    m_pendingHide.clear();
}

void TraceFilter::flushHidden()
{
    m_flushQueued = false;
    hidePending(-1, -1);
    if (m_updatesHeld) {
        m_updatesHeld = false;
        m_list.viewport()->setUpdatesEnabled(true);
    }
}

void TraceFilter::forgetRows(int first, int last)
{
    // Whether a leaving row was shown follows from the rules, not from the
    // view: the view forgets its hidden rows before this is told, and the
    // rows that wait to be hidden are not hidden yet. Those that stay are
    // hidden now, before the list's indexes move.
    for (int row = first; row <= last; ++row) {
        if (m_matcher.matches(m_list.item(row)->text()) && !keepAliveHides(row))
            --m_shown;
    }
    hidePending(first, last);
    scheduleInfo();
}

void TraceFilter::recount()
{
    m_shown = 0;
    for (int row = 0; row < m_list.count(); ++row) {
        if (!m_list.isRowHidden(row))
            ++m_shown;
    }
    updateInfo();
}

void TraceFilter::scheduleInfo()
{
    // Once per turn of the event loop, not once per line of a burst.
    if (!m_infoTimer.isActive())
        m_infoTimer.start();
}

QString TraceFilter::info() const
{
    if (!m_message.isEmpty())
        return m_message;
    if (!m_active)
        return {};
    return m_shown == 1 ? QStringLiteral("1 matching line")
                        : QStringLiteral("%1 matching lines").arg(m_shown);
}

void TraceFilter::updateInfo()
{
    m_infoTimer.stop();
    if (m_info)
        m_info->setText(info());
}
