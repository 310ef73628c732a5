/*
 * Shows the call log as a sortable table in its own window and writes its rows out as plain text
 * or CSV. A sort proxy stands between the log and the table, so the writers take view rows, map
 * each back to a log row and read the cells from the log itself. Copying and saving go through the
 * same writers and so give the same text. CallsTool makes the window at the first open and shows
 * that one again later; the layout is read on construction and stored when the window hides or is
 * destroyed while visible.
 */
#include "gui/app/callswindow.h"

#include "core/app/calllog.h"
#include "gui/app/errorbox.h"
#include "gui/app/form1.h"
#include "gui/app/tracetext.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSaveFile>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString GeometryKey = QStringLiteral("Calls/Geometry");
const QString ColumnWidthsKey = QStringLiteral("Calls/ColumnWidths");
// Used column by column where no usable width is stored. A new column needs its entry at its own
// position here, as a missing one would be zero.
constexpr int DefaultWidths[CallLog::ColumnCount] = {90, 100, 150, 260, 280, 90};

std::optional<TraceWorkbench::SaveChoice> askCallsPath(QWidget* parent)
{
    const QString plainFilter = QStringLiteral("Text files (*.txt)");
    const QString csvFilter = QStringLiteral("CSV files (*.csv)");
    QString chosenFilter = plainFilter;
    const QString start =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/calls.txt");
    const QString path =
        QFileDialog::getSaveFileName(parent, QStringLiteral("Save Calls As"), start,
                                     plainFilter + QStringLiteral(";;") + csvFilter, &chosenFilter);
    if (path.isEmpty())
        return std::nullopt;
    // Either sign is enough for CSV: calls.CSV under the text filter counts by its suffix,
    // whatever its case, and calls.txt under the CSV filter counts by the filter.
    const bool csv = chosenFilter == csvFilter ||
                     QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
    return TraceWorkbench::SaveChoice{path, csv ? TraceWorkbench::FileFormat::Csv
                                                : TraceWorkbench::FileFormat::PlainText};
}

} // namespace

const QString CallsWindow::Title = QStringLiteral("Calls - QELT API Tester");

// The log and the error box are held by reference, so both must outlive the window. The table gets
// its model before restoreView runs, because a column's width can only be set once the column
// exists.
CallsWindow::CallsWindow(CallLog& log, ErrorBox& errorBox, QWidget* parent)
    : QWidget(parent, Qt::Window), m_log(log), m_errorBox(errorBox), m_saveDialog(askCallsPath)
{
    setObjectName(QStringLiteral("CallsWindow"));
    setWindowTitle(Title);
    setAccessibleName(QStringLiteral("Calls"));
    // The console's window alone decides when the program ends.
    setAttribute(Qt::WA_QuitOnClose, false);

    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(&m_log);
    m_sorted->setSortRole(CallLog::SortRole);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("CallsTable"));
    m_table->setAccessibleName(QStringLiteral("Calls"));
    m_table->setModel(m_sorted);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setHighlightSections(false);
    // Turning sorting on sorts at once by the header's present indicator, so the explicit sort by
    // time has to come after it.
    m_table->setSortingEnabled(true);
    // In the order of the calls until a header is clicked.
    m_table->sortByColumn(CallLog::TimeColumn, Qt::AscendingOrder);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* menu = createContextMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // A scroll area reports the position in its viewport's coordinates; mapping from the table
        // instead would be off by the header's height.
        menu->popup(m_table->viewport()->mapToGlobal(pos));
    });

    // The action is attached to the window as well as offered in the menu: its shortcut needs a
    // widget to live on, and a menu exists just while it is open.
    const auto makeAction = [this](const QString& text, const QKeySequence& shortcut, auto run) {
        auto* action = new QAction(text, this);
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, run);
        QWidget::addAction(action);
        return action;
    };
    m_copy = makeAction(QStringLiteral("Copy"), QKeySequence::Copy, [this] { copySelected(); });
    m_copyAll = makeAction(QStringLiteral("Copy All"), QKeySequence(), [this] { copyAll(); });
    m_save = makeAction(QStringLiteral("Save Calls As\u2026"), QKeySequence::Save, [this] { saveAs(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_table);
    restoreView();
}

CallsWindow::~CallsWindow()
{
    // A window destroyed while shown would lose its layout otherwise: when QWidget's destructor
    // hides it, the hideEvent override can no longer be reached.
    if (isVisible())
        storeView();
}

// The actions belong to the window and are only lent to the menu, so deleting the menu leaves them
// and their shortcuts in place.
QMenu* CallsWindow::createContextMenu(QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    m_copy->setEnabled(!selectedRows().isEmpty());
    menu->addAction(m_copy);
    menu->addAction(m_copyAll);
    menu->addAction(m_save);
    return menu;
}

void CallsWindow::restoreView()
{
    const QSettings settings(TraceWorkbench::defaultViewSettingsPath(), QSettings::IniFormat);
    const QStringList widths = settings.value(ColumnWidthsKey).toString().split(QLatin1Char(','));
    // Each column falls back on its own: a stored "120,x,0" gives 120 for the first, then the
    // defaults 100 and 150, and the columns past the end of the list take their defaults too.
    for (int column = 0; column < CallLog::ColumnCount; ++column) {
        bool ok = false;
        const int width = widths.value(column).toInt(&ok);
        m_table->setColumnWidth(column, ok && width > 0 && width < 10000 ? width : DefaultWidths[column]);
    }
    // Without a stored entry the byte array is empty, which restoreGeometry refuses, so a first
    // run gets this size.
    if (!restoreGeometry(settings.value(GeometryKey).toByteArray()))
        resize(1000, 340);
}

void CallsWindow::storeView() const
{
    QSettings settings(TraceWorkbench::defaultViewSettingsPath(), QSettings::IniFormat);
    settings.setValue(GeometryKey, saveGeometry());
    QStringList widths;
    for (int column = 0; column < CallLog::ColumnCount; ++column)
        widths.append(QString::number(m_table->columnWidth(column)));
    settings.setValue(ColumnWidthsKey, widths.join(QLatin1Char(',')));
}

void CallsWindow::hideEvent(QHideEvent* event)
{
    storeView();
    QWidget::hideEvent(event);
}

// Gives the cells from the component on, leaving the time to rowTime. The mapping comes first
// because after a sort view row 0 may be log row 7.
QStringList CallsWindow::rowCells(int viewRow) const
{
    const int row = m_sorted->mapToSource(m_sorted->index(viewRow, 0)).row();
    QStringList cells;
    for (int column = CallLog::ComponentColumn; column < CallLog::ColumnCount; ++column)
        cells.append(m_log.cellText(row, column));
    return cells;
}

qint64 CallsWindow::rowTime(int viewRow) const
{
    const int row = m_sorted->mapToSource(m_sorted->index(viewRow, 0)).row();
    return m_log.entry(row).calledAt;
}

QList<int> CallsWindow::allRows() const
{
    QList<int> rows;
    rows.reserve(m_sorted->rowCount());
    for (int row = 0; row < m_sorted->rowCount(); ++row)
        rows.append(row);
    return rows;
}

QList<int> CallsWindow::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model promises no order, and the copied text must follow the rows as shown.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString CallsWindow::plainText(const QList<int>& viewRows) const
{
    // The trace's own writer: each line after its time and a tab.
    QStringList lines;
    QList<qint64> times;
    for (const int row : viewRows) {
        lines.append(rowCells(row).join(QLatin1Char('\t')));
        times.append(rowTime(row));
    }
    return TraceText::plainText(lines, &times);
}

// The header names all columns while a record is the time followed by rowCells, so the two line up
// only while the time is the first column and the component the second.
QString CallsWindow::csv(const QList<int>& viewRows) const
{
    QStringList header;
    for (int column = 0; column < CallLog::ColumnCount; ++column)
        header.append(TraceText::csvField(CallLog::columnName(column)));
    QString text = header.join(QLatin1Char(',')) + QLatin1String("\r\n");
    for (const int row : viewRows) {
        text += TraceText::csvField(TraceText::fileTime(rowTime(row)));
        for (const QString& cell : rowCells(row)) {
            text += QLatin1Char(',');
            text += TraceText::csvField(cell);
        }
        text += QLatin1String("\r\n");
    }
    return text;
}

void CallsWindow::copySelected() const
{
    const QList<int> rows = selectedRows();
    if (!rows.isEmpty())
        QGuiApplication::clipboard()->setText(plainText(rows));
}

void CallsWindow::copyAll() const
{
    QGuiApplication::clipboard()->setText(plainText(allRows()));
}

bool CallsWindow::saveTo(const QString& path, FileFormat format) const
{
    const QByteArray bytes = (format == FileFormat::Csv ? csv(allRows()) : plainText(allRows())).toUtf8();
    // Writes go to a temporary file that replaces the target at commit. If opening, writing or
    // committing fails, a file already at that path keeps its old content.
    QSaveFile file(path);
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (saved)
        return true;
    const QString failure = file.errorString();
    m_errorBox.show(const_cast<CallsWindow*>(this), Form1::AppTitle,
                    QStringLiteral("The calls could not be saved to %1: %2")
                        .arg(QDir::toNativeSeparators(path),
                             failure.isEmpty() ? QStringLiteral("unknown error") : failure));
    return false;
}

void CallsWindow::saveAs() const
{
    if (const std::optional<TraceWorkbench::SaveChoice> choice = m_saveDialog(const_cast<CallsWindow*>(this)))
        saveTo(choice->path, choice->format);
}

void CallsWindow::setSaveDialog(TraceWorkbench::SaveDialog dialog)
{
    m_saveDialog = std::move(dialog);
}

CallsTool::CallsTool(Form1& form, CallLog& log, ErrorBox& errorBox, TraceWorkbench& tools, QObject* parent)
    : QObject(parent), m_form(form), m_log(log), m_errorBox(errorBox)
{
    m_open = new QAction(QStringLiteral("Calls\u2026"), this);
    m_open->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    m_open->setShortcutContext(Qt::WindowShortcut);
    connect(m_open, &QAction::triggered, this, [this] { m_form.trapped([this] { open(); }); });
    m_form.addAction(m_open);
    tools.addToolAction(m_open);
}

// The window is the console's child; it goes with it.
CallsTool::~CallsTool() = default;

CallsWindow* CallsTool::open()
{
    // The pointer clears itself if the window is destroyed, so the next open makes a new one.
    // Closing merely hides the window, which keeps its sort order and selection.
    if (!m_window)
        m_window = new CallsWindow(m_log, m_errorBox, &m_form);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}
