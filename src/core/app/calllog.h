#pragma once

#include "core/app/apierror.h"

#include <QAbstractTableModel>
#include <QString>
#include <deque>

// What the console asked of its two components: one row per operation, with
// the wall-clock time it was called, its arguments (a password never in the
// clear), its outcome and how long it took. A row is added when the call
// starts (its outcome then reads as waiting) and completed when it returns or
// fails, so a call that waits for its answer shows while it waits.
//
// Bounded like the trace: at most maxRows rows, the oldest going first, and
// each text cut at MaxTextChars. Widget-free: the Calls window shows it, the
// tests read it.
class CallLog : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        TimeColumn,
        ComponentColumn,
        OperationColumn,
        ArgumentsColumn,
        OutcomeColumn,
        DurationColumn,
        ColumnCount
    };
    enum class Outcome
    {
        Waiting,
        Returned,
        Failed,
        TimedOut
    };
    struct Entry
    {
        quint64 id = 0;
        qint64 calledAt = 0; // ms since the epoch, wall clock
        QString component;
        QString operation;
        QString arguments;
        Outcome outcome = Outcome::Waiting;
        QString result; // the return value, or the failure as the error box shows it
        qint64 durationNs = -1;
    };
    // The raw value of a cell for sorting: times and durations as numbers.
    static constexpr int SortRole = Qt::UserRole + 1;
    static constexpr int DefaultMaxRows = 32767;
    static constexpr qsizetype MaxTextChars = 1000;
    // What a password argument reads as.
    static QString maskedSecret();

    explicit CallLog(QObject* parent = nullptr);
    ~CallLog() override;

    void setMaxRows(int maxRows);
    int maxRows() const { return m_maxRows; }

    // Adds a row for a call that starts now; its id for finish and fail.
    quint64 begin(const QString& component, const QString& operation, const QString& arguments);
    // The call returned: result is its return value as text (empty for an
    // operation that returns nothing).
    void finish(quint64 id, qint64 durationNs, const QString& result);
    void fail(quint64 id, qint64 durationNs, const ApiError& error);
    void clear();

    const Entry& entry(int row) const { return m_entries.at(static_cast<size_t>(row)); }
    // A cell as the window shows it, copies and saves it.
    QString cellText(int row, int column) const;
    static QString columnName(int column);
    // The error box's text for a failure.
    static QString failureText(const ApiError& error);
    // Cuts a text at MaxTextChars, saying how long it was.
    static QString bounded(const QString& text);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    Entry* find(quint64 id);
    void completed(quint64 id);

    std::deque<Entry> m_entries;
    quint64 m_nextId = 1;
    int m_maxRows = DefaultMaxRows;
};
