#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QString>
#include <QTimer>
#include <optional>
#include <utility>
#include <vector>

class FindBar;
class QCheckBox;
class QLabel;
class QWidget;
class TraceList;
class TraceWorkbench;

// What a line must hold to pass the filter: a text, or a regular
// expression, in any case or in the case given.
class LineMatcher
{
public:
    LineMatcher() = default;
    LineMatcher(const QString& needle, bool regularExpression, Qt::CaseSensitivity cs);

    bool isEmpty() const { return m_needle.isEmpty(); }
    bool isValid() const { return !m_regex || m_expression.isValid(); }
    QString errorText() const;
    bool matches(const QString& line) const;
    // Where the matches lie in the text: start and length of each, in order,
    // none empty, at most maxSpans.
    QList<std::pair<qsizetype, qsizetype>> spans(const QString& text, int maxSpans) const;

private:
    QString m_needle;
    bool m_regex = false;
    Qt::CaseSensitivity m_cs = Qt::CaseInsensitive;
    QRegularExpression m_expression;
};

// "Show only matching lines" in the trace's find bar: the lines that do not
// hold the bar's text (or match its regular expression) are hidden rows, so
// the list's count, its indexes, its selection and what Copy All and Save
// include stay as they are; only the view changes. The lines that arrive
// while the filter is on are filtered as they come, the number of lines
// shown is given beside the box, and the matches in the rows in view are
// highlighted.
//
// An expression that is not valid is told in the bar. Matching is bounded in
// time (an expression that backtracks without end on some lines): when
// applying it to the lines already there, or to the lines arriving, takes
// too long, the filter goes off and the bar says so.
class TraceFilter : public QObject
{
    Q_OBJECT

public:
    TraceFilter(TraceList& list, TraceWorkbench& tools, QObject* parent);
    ~TraceFilter() override;

    // How long matching may take: applying to the whole trace at once, and
    // in any second of lines arriving.
    static constexpr qint64 ApplyBudgetMs = 250;
    static constexpr qint64 ArrivalBudgetMsPerSecond = 200;

    // The filter's controls, made with the find bar.
    QCheckBox* onlyMatchingBox() const { return m_onlyMatching; }
    QCheckBox* regexBox() const { return m_regex; }
    // What the filter says beside its box: the number of lines shown, or why
    // it is not applied.
    QString info() const;
    QLabel* infoLabel() const { return m_info; }

    bool isActive() const { return m_active; }
    int shownLines() const { return m_shown; }
    const LineMatcher& matcher() const { return m_matcher; }
    // Whether the filter hides the row.
    bool hides(int row) const;
    // The lines that arrived and were shown since the filter was last
    // applied (the first number tells the application apart), or nothing
    // while it is off: a count that costs no look at the rows.
    std::optional<std::pair<quint64, qint64>> shownArrivals();
    // Hides at once the arrived lines that wait for the next turn of the
    // event loop to be hidden.
    void flushHidden();

private:
    void attach(FindBar* bar);
    void scheduleApply();
    void apply();
    void deactivate(const QString& why);
    void showAll();
    void filterNewRows(int first, int last);
    void forgetRows(int first, int last);
    void hidePending(int skipFirst, int skipLast);
    void recount();
    void scheduleInfo();
    void updateInfo();
    bool keepAliveHides(int row) const;
    // Matches the line, counting the time it took against the arrival budget.
    bool timedMatch(const QString& line);

    TraceList& m_list;
    TraceWorkbench& m_tools;
    QPointer<FindBar> m_bar;
    QCheckBox* m_onlyMatching = nullptr;
    QCheckBox* m_regex = nullptr;
    QLabel* m_info = nullptr;
    QWidget* m_highlight = nullptr;
    LineMatcher m_matcher;
    bool m_active = false;
    int m_shown = 0;
    quint64 m_applied = 0;
    std::vector<int> m_pendingHide;
    bool m_flushQueued = false;
    bool m_updatesHeld = false;
    qint64 m_shownArrivals = 0;
    QString m_message;
    QTimer m_applyTimer;
    QTimer m_infoTimer;
    QList<QMetaObject::Connection> m_rowConnections;
    QElapsedTimer m_clock;
    qint64 m_windowStartNs = 0;
    qint64 m_arrivalSpentNs = 0;
    bool m_overBudget = false;
};
