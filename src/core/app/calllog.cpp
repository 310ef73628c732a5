/*
 * Keeps the component calls as rows of a table model. A call enters through begin, which appends a
 * waiting row and hands out an id; finish or fail later finds the row by that id, fills in its
 * outcome, text and duration, and tells the views. Rows leave only from the front or all at once,
 * and ids rise by one without ever restarting, so an id still leads to its row after older ones
 * have gone. The cell methods turn entries into text for display and screen readers, and into
 * values for sorting.
 */
#include "core/app/calllog.h"

#include <QDateTime>

CallLog::CallLog(QObject* parent) : QAbstractTableModel(parent)
{
}

CallLog::~CallLog() = default;

// The mask has the same three bullets for every password, so it does not give away the length
// either.
QString CallLog::maskedSecret()
{
    return QStringLiteral("\u2022\u2022\u2022");
}

void CallLog::setMaxRows(int maxRows)
{
    // A cap of zero or less becomes 1, so begin never has to drop a front row from an empty log.
    m_maxRows = qMax(1, maxRows);
    if (static_cast<int>(m_entries.size()) > m_maxRows) {
        // With 8 rows and a new cap of 5, drop is 3 and rows 0 to 2 go. The views must hear of the
        // range before the deque changes.
        const int drop = static_cast<int>(m_entries.size()) - m_maxRows;
        beginRemoveRows(QModelIndex(), 0, drop - 1);
        m_entries.erase(m_entries.begin(), m_entries.begin() + drop);
        endRemoveRows();
    }
}

quint64 CallLog::begin(const QString& component, const QString& operation, const QString& arguments)
{
    // Dropping one row is enough, because setMaxRows trims the log as soon as the cap is lowered.
    if (static_cast<int>(m_entries.size()) >= m_maxRows) {
        beginRemoveRows(QModelIndex(), 0, 0);
        m_entries.pop_front();
        endRemoveRows();
    }
    Entry entry;
    entry.id = m_nextId++;
    entry.calledAt = QDateTime::currentMSecsSinceEpoch();
    entry.component = component;
    entry.operation = operation;
    // Each argument comes cut already; this bounds the list of them.
    entry.arguments = arguments.size() <= 8 * MaxTextChars ? arguments : bounded(arguments);
    const int row = static_cast<int>(m_entries.size());
    beginInsertRows(QModelIndex(), row, row);
    m_entries.push_back(std::move(entry));
    endInsertRows();
    return m_entries.back().id;
}

CallLog::Entry* CallLog::find(quint64 id)
{
    // Ids grow by one per row, so a row's place follows from the first id;
    // a row already dropped at the cap is not found.
    if (m_entries.empty() || id < m_entries.front().id)
        return nullptr;
    // With a first id of 5, id 7 gives place 2. The check above keeps this unsigned subtraction
    // from wrapping round.
    const quint64 at = id - m_entries.front().id;
    if (at >= m_entries.size())
        return nullptr;
    Entry& entry = m_entries[static_cast<size_t>(at)];
    return entry.id == id ? &entry : nullptr;
}

void CallLog::completed(quint64 id)
{
    // Callers must have found the entry first: the front of an empty log cannot be read, and the
    // id of a dropped row would give a wrong row.
    const int row = static_cast<int>(id - m_entries.front().id);
    emit dataChanged(index(row, OutcomeColumn), index(row, DurationColumn));
}

void CallLog::finish(quint64 id, qint64 durationNs, const QString& result)
{
    // A call can outlast its row, which the cap or clear may have removed; its result is then
    // dropped without a sign.
    Entry* entry = find(id);
    if (!entry)
        return;
    entry->outcome = Outcome::Returned;
    entry->result = bounded(result);
    entry->durationNs = durationNs;
    completed(id);
}

void CallLog::fail(quint64 id, qint64 durationNs, const ApiError& error)
{
    Entry* entry = find(id);
    if (!entry)
        return;
    entry->outcome = error.timedOut ? Outcome::TimedOut : Outcome::Failed;
    // The text reads like "Error #13 - Type mismatch". A time-out is stored in the same form, and
    // cellText puts its prefix in front.
    entry->result = bounded(failureText(error));
    entry->durationNs = durationNs;
    completed(id);
}

void CallLog::clear()
{
    // m_nextId is left as it is, so a call still waiting finds no row when it ends, instead of
    // completing a newer call's row.
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

QString CallLog::failureText(const ApiError& error)
{
    return QStringLiteral("Error #") + QString::number(error.number) + QStringLiteral(" - ") +
           error.description;
}

QString CallLog::bounded(const QString& text)
{
    if (text.size() <= MaxTextChars)
        return text;
    // A text of 1500 characters keeps its first 1000, followed by the note that there were 1500 in
    // all, so the result is slightly longer than MaxTextChars.
    return text.left(MaxTextChars) + QStringLiteral("\u2026 (%1 characters in all)").arg(text.size());
}

QString CallLog::columnName(int column)
{
    switch (column) {
    case TimeColumn:
        return QStringLiteral("Time");
    case ComponentColumn:
        return QStringLiteral("Component");
    case OperationColumn:
        return QStringLiteral("Operation");
    case ArgumentsColumn:
        return QStringLiteral("Arguments");
    case OutcomeColumn:
        return QStringLiteral("Outcome");
    case DurationColumn:
        return QStringLiteral("Duration (ms)");
    default:
        return {};
    }
}

QString CallLog::cellText(int row, int column) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const Entry& e = entry(row);
    switch (column) {
    case TimeColumn:
        return QDateTime::fromMSecsSinceEpoch(e.calledAt).toString(QStringLiteral("HH:mm:ss.zzz"));
    case ComponentColumn:
        return e.component;
    case OperationColumn:
        return e.operation;
    case ArgumentsColumn:
        return e.arguments;
    case OutcomeColumn:
        switch (e.outcome) {
        case Outcome::Waiting:
            return QStringLiteral("waiting\u2026");
        case Outcome::Returned:
            // Null and empty differ here: a null result reads as "returned", while an operation
            // that returned an empty but non-null string shows an empty cell.
            return e.result.isNull() ? QStringLiteral("returned") : e.result;
        case Outcome::Failed:
            return e.result;
        case Outcome::TimedOut:
            return QStringLiteral("time-out: ") + e.result;
        }
        return {};
    case DurationColumn:
        // The starting value of -1 marks a call that has not ended and gives an empty cell;
        // 1234567 ns shows as 1.2.
        return e.durationNs < 0 ? QString() : QString::number(double(e.durationNs) / 1e6, 'f', 1);
    default:
        return {};
    }
}

int CallLog::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so any valid parent gets 0; otherwise a view could take each cell
    // for a branch.
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int CallLog::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CallLog::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column());
    case Qt::AccessibleTextRole:
        // Read with its column's name: a screen reader moving along a row
        // hears "Outcome: Error #1003 - ...".
        return columnName(index.column()) + QStringLiteral(": ") + cellText(index.row(), index.column());
    case SortRole: {
        const Entry& e = entry(index.row());
        if (index.column() == TimeColumn)
            return QVariant::fromValue(e.id); // the order of the calls, however close in time
        // A waiting call still holds -1 and so sorts below every call with a measured duration.
        if (index.column() == DurationColumn)
            return QVariant::fromValue(e.durationNs);
        return cellText(index.row(), index.column());
    }
    case Qt::TextAlignmentRole:
        if (index.column() == DurationColumn)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant CallLog::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return columnName(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
