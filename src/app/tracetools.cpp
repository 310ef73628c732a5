/*
 * Gives a trace list its menu, shortcuts, search, copying and saving, and a strip of arrival times
 * beside the lines. The constructor hangs the actions on the list and filters the events of the
 * list's viewport, through which the strip is repainted and moved and the tooltips are answered.
 * The two check actions hold the view state: the setters only change a check mark, and the toggled
 * signal does the work. Copy All and saving read texts and arrivals from the list by row number,
 * and TraceText formats them.
 */
#include "tracetools.h"

#include "app/errorbox.h"
#include "app/findbar.h"
#include "app/form1.h"
#include "app/tracelist.h"
#include "app/tracetext.h"
#include "softphone/eventlines.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QToolTip>

namespace {

const QString ShowTimesKey = QStringLiteral("Trace/ShowArrivalTimes");

// The strip left of the lines on which their arrival times are drawn. It
// stands beside the list's viewport and paints whenever the viewport does,
// row by row at the rows' own heights.
class TraceGutter : public QWidget
{
public:
    TraceGutter(TraceList& list, const TraceWorkbench& tools) : QWidget(&list), m_list(list), m_tools(tools)
    {
        // Qt does not clear an opaque widget before painting, so paintEvent has to fill the whole
        // rectangle itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    int preferredWidth() const
    {
        // The sample text's width plus the padding on both sides: 72 pixels of text give 72 + 2 *
        // 4 = 80.
        return fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")) + 2 * Padding;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Filled before the early return below, so that an empty list still gets a painted strip.
        painter.fillRect(rect(), palette().alternateBase());
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        painter.setFont(m_list.font());
        const QWidget* viewport = m_list.viewport();
        QListWidgetItem* top = m_list.itemAt(QPoint(1, 0));
        if (!top)
            return;
        // Starts at the topmost row in view and stops at the first one below the viewport, so a
        // long trace does not slow the painting. With a viewport 50 pixels high and rows of 20,
        // the tops 0, 20 and 40 are drawn and 60 ends the loop.
        for (int row = m_list.row(top); row < m_list.count(); ++row) {
            if (m_list.isRowHidden(row))
                continue;
            const QRect line = m_list.visualItemRect(m_list.item(row));
            if (line.top() >= viewport->height())
                break;
            painter.drawText(QRect(Padding, line.top(), width() - 2 * Padding, line.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, m_tools.arrivalText(row));
        }
    }

private:
    static constexpr int Padding = 4;
    TraceList& m_list;
    const TraceWorkbench& m_tools;
};

std::optional<TraceWorkbench::SaveChoice> askSavePath(QWidget* parent)
{
    const QString plainFilter = QStringLiteral("Text files (*.txt)");
    const QString csvFilter = QStringLiteral("CSV files (*.csv)");
    QString chosenFilter = plainFilter;
    const QString start =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/trace.txt");
    const QString path =
        QFileDialog::getSaveFileName(parent, QStringLiteral("Save Trace As"), start,
                                     plainFilter + QStringLiteral(";;") + csvFilter, &chosenFilter);
    if (path.isEmpty())
        return std::nullopt;
    // Either sign is enough for CSV: the CSV filter with any name, or a name such as trace.CSV
    // under the text filter.
    const bool csv = chosenFilter == csvFilter ||
                     QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
    return TraceWorkbench::SaveChoice{path, csv ? TraceWorkbench::FileFormat::Csv
                                                : TraceWorkbench::FileFormat::PlainText};
}

} // namespace

// The order of the steps matters: the show-times action and the gutter must both exist before
// applyTimesShown runs at the end.
TraceWorkbench::TraceWorkbench(Form1& form, TraceList& list, ErrorBox& errorBox, QObject* parent)
    : QObject(parent), m_form(form), m_list(list), m_errorBox(errorBox),
      m_viewSettingsPath(defaultViewSettingsPath()), m_saveDialog(askSavePath)
{
    m_copy = addAction(QStringLiteral("Copy"), QKeySequence::Copy, [this] { copySelected(); });
    m_copyAll = addAction(QStringLiteral("Copy All"), QKeySequence(), [this] { copyAll(); });
    m_save = addAction(QStringLiteral("Save Trace As\u2026"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                       [this] { saveAs(); });
    m_find = addAction(QStringLiteral("Find\u2026"), QKeySequence::Find, [this] { openFind(); });
    // With nothing to search for yet, the key opens the find bar instead of searching.
    m_findNext = addAction(QStringLiteral("Find Next"), QKeySequence(Qt::Key_F3), [this] {
        if (!findBar()->needle().isEmpty())
            findAgain(true);
        else
            openFind();
    });
    m_findPrevious = addAction(QStringLiteral("Find Previous"), QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] {
        if (!findBar()->needle().isEmpty())
            findAgain(false);
        else
            openFind();
    });
    m_showTimes = addAction(QStringLiteral("Show Arrival Times"), QKeySequence(), nullptr);
    m_showTimes->setCheckable(true);
    {
        // Read before toggled is connected, so that restoring the saved state neither writes it
        // back nor calls applyTimesShown while there is no gutter. A missing file or key reads as
        // off.
        const QSettings settings(m_viewSettingsPath, QSettings::IniFormat);
        m_showTimes->setChecked(settings.value(ShowTimesKey, false).toBool());
    }
    connect(m_showTimes, &QAction::toggled, this, [this](bool on) {
        applyTimesShown(on);
        QSettings settings(m_viewSettingsPath, QSettings::IniFormat);
        settings.setValue(ShowTimesKey, on);
    });
    // Unlike the arrival times, this choice is not stored, so a new workbench starts with the
    // lines shown.
    m_hideKeepAlive = addAction(QStringLiteral("Hide Keep-Alive Lines"), QKeySequence(), nullptr);
    m_hideKeepAlive->setCheckable(true);
    connect(m_hideKeepAlive, &QAction::toggled, this, &TraceWorkbench::applyKeepAliveHidden);
    m_clear = addAction(QStringLiteral("Clear Trace"), QKeySequence(), [this] { m_form.cmdClear_Click(); });

    m_list.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&m_list, &QWidget::customContextMenuRequested, this, &TraceWorkbench::showContextMenu);

    auto* gutter = new TraceGutter(m_list, *this);
    gutter->hide();
    m_gutter = gutter;
    m_viewport = m_list.viewport();
    m_list.viewport()->installEventFilter(this);
    connect(m_list.verticalScrollBar(), &QScrollBar::valueChanged, m_gutter, qOverload<>(&QWidget::update));
    // Rows that arrive while the lines are being hidden are checked on their own, without going
    // through the whole list again.
    connect(m_list.model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                if (keepAliveHidden())
                    hideKeepAliveRows(first, last);
            });
    applyTimesShown(m_showTimes->isChecked());
}

TraceWorkbench::~TraceWorkbench() = default;

QString TraceWorkbench::defaultViewSettingsPath()
{
    // The generic location carries no application name, so the folder is spelled out here and does
    // not depend on the name set on the application.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/QELT API Tester/view.ini");
}

// run may be empty: the check actions pass nullptr and connect to toggled themselves.
QAction* TraceWorkbench::addAction(const QString& text, const QKeySequence& shortcut,
                                   const std::function<void()>& run)
{
    auto* action = new QAction(text, this);
    action->setShortcut(shortcut);
    // Only while the trace (or, for the search keys, the find bar) has the
    // focus: Ctrl+C in a field still copies the field's text.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (run)
        connect(action, &QAction::triggered, this, run);
    // A shortcut with this context works only through a widget that holds the action, so without
    // this line the keys would do nothing in the list.
    m_list.addAction(action);
    return action;
}

// Builds a new menu around the shared actions, so their check marks are the same wherever they
// appear. The workbench owns the actions, and deleting the menu leaves them in place.
QMenu* TraceWorkbench::createContextMenu(QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    m_copy->setEnabled(!m_list.selectedItems().isEmpty());
    menu->addAction(m_copy);
    menu->addAction(m_copyAll);
    menu->addAction(m_save);
    menu->addSeparator();
    menu->addAction(m_find);
    menu->addSeparator();
    menu->addAction(m_showTimes);
    menu->addAction(m_hideKeepAlive);
    menu->addSeparator();
    menu->addAction(m_clear);
    return menu;
}

void TraceWorkbench::showContextMenu(const QPoint& pos)
{
    QMenu* menu = createContextMenu(&m_list);
    // popup returns at once, so the menu has to outlive this call; it deletes itself on closing
    // instead of piling up under the list.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_list.viewport()->mapToGlobal(pos));
}

bool TraceWorkbench::timesShown() const
{
    return m_showTimes->isChecked();
}

// Goes through the check mark, so the toggled handler applies and stores the change. Setting the
// state it already has emits nothing.
void TraceWorkbench::setTimesShown(bool shown)
{
    m_showTimes->setChecked(shown);
}

void TraceWorkbench::applyTimesShown(bool shown)
{
    auto* gutter = static_cast<TraceGutter*>(m_gutter);
    // The room is reserved first, so that placeGutter below reads the viewport's geometry after
    // the new width was set.
    m_list.setGutterWidth(shown ? gutter->preferredWidth() : 0);
    gutter->setVisible(shown);
    placeGutter();
}

void TraceWorkbench::placeGutter()
{
    const QRect viewport = m_list.viewport()->geometry();
    const int width = static_cast<TraceGutter*>(m_gutter)->preferredWidth();
    // The strip ends where the viewport begins, in the list's coordinates: a viewport starting at
    // x = 81 and a width of 80 put it on pixels 1 to 80.
    m_gutter->setGeometry(viewport.left() - width, viewport.top(), width, viewport.height());
    m_gutter->update();
}

bool TraceWorkbench::keepAliveHidden() const
{
    return m_hideKeepAlive->isChecked();
}

void TraceWorkbench::setKeepAliveHidden(bool hidden)
{
    m_hideKeepAlive->setChecked(hidden);
}

// Goes over the whole list, since the lines to hide or bring back may stand anywhere. Only a match
// of the full text counts; other rows keep their state.
void TraceWorkbench::applyKeepAliveHidden(bool hidden)
{
    const QString keepAlive = EventLines::ConnectionKeepAlive();
    for (int row = 0; row < m_list.count(); ++row) {
        if (m_list.item(row)->text() == keepAlive)
            m_list.setRowHidden(row, hidden);
    }
    // Hiding or showing rows moves those below them, so their times have to be drawn at new
    // heights.
    m_gutter->update();
}

void TraceWorkbench::hideKeepAliveRows(int first, int last)
{
    const QString keepAlive = EventLines::ConnectionKeepAlive();
    for (int row = first; row <= last; ++row) {
        if (m_list.item(row)->text() == keepAlive)
            m_list.setRowHidden(row, true);
    }
}

// Hidden rows are included, so Copy All and saving take the whole trace whatever the view leaves
// out.
QStringList TraceWorkbench::lines() const
{
    QStringList all;
    all.reserve(m_list.count());
    for (int row = 0; row < m_list.count(); ++row)
        all.append(m_list.item(row)->text());
    return all;
}

// Holds one value per row in the order of lines(), so that entry n of both lists belongs to the
// same line.
QList<qint64> TraceWorkbench::arrivals() const
{
    QList<qint64> all;
    all.reserve(m_list.count());
    for (int row = 0; row < m_list.count(); ++row)
        all.append(m_list.arrivalOf(row));
    return all;
}

// Serves both Copy All and plain text files, which therefore carry the times just when the gutter
// is switched on.
QString TraceWorkbench::allText() const
{
    const QList<qint64> times = arrivals();
    return TraceText::plainText(lines(), timesShown() ? &times : nullptr);
}

void TraceWorkbench::copySelected() const
{
    const QList<QListWidgetItem*> selected = m_list.selectedItems();
    // Without a selection the clipboard keeps what it holds.
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected.first()->text());
}

void TraceWorkbench::copyAll() const
{
    QGuiApplication::clipboard()->setText(allText());
}

// CSV gets the arrivals whether or not the view shows them; plain text follows the view. A false
// result comes after the error box has been shown, so callers need not report it again.
bool TraceWorkbench::saveTo(const QString& path, FileFormat format) const
{
    const QByteArray bytes =
        (format == FileFormat::Csv ? TraceText::csv(lines(), arrivals()) : allText()).toUtf8();
    // QSaveFile writes to a temporary file and puts it in place at commit. The chain below stops
    // at the first failure, so a failed open or short write leaves an existing file as it was.
    QSaveFile file(path);
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (saved)
        return true;
    const QString failure = file.errorString();
    m_errorBox.show(&m_form, Form1::AppTitle,
                    QStringLiteral("The trace could not be saved to %1: %2")
                        .arg(QDir::toNativeSeparators(path),
                             failure.isEmpty() ? QStringLiteral("unknown error") : failure));
    return false;
}

void TraceWorkbench::saveAs() const
{
    if (const std::optional<SaveChoice> choice = m_saveDialog(&m_form))
        saveTo(choice->path, choice->format);
}

void TraceWorkbench::setSaveDialog(SaveDialog dialog)
{
    m_saveDialog = std::move(dialog);
}

// Creates the bar on first use, so callers go through this method rather than m_findBar, which may
// still be null.
FindBar* TraceWorkbench::findBar()
{
    if (!m_findBar) {
        m_findBar = new FindBar(&m_form);
        // Over the top right corner of the trace, clear of its scroll bar.
        const int height = m_findBar->sizeHint().height();
        // A list 300 pixels wide gives qMin(480, 296) = 296; from 484 on the bar stays at 480.
        const int width = qMin(480, m_list.width() - 4);
        const QRect list = m_list.geometry();
        const int scrollBar = m_list.verticalScrollBar()->sizeHint().width();
        m_findBar->setGeometry(list.right() - scrollBar - width, list.top() + 2, width, height);
        connect(m_findBar, &FindBar::findRequested, this, &TraceWorkbench::findAgain);
        connect(m_findBar, &FindBar::closed, &m_list, [this] { m_list.setFocus(Qt::OtherFocusReason); });
        m_findBar->addAction(m_find);
        m_findBar->addAction(m_findNext);
        m_findBar->addAction(m_findPrevious);
    }
    return m_findBar;
}

void TraceWorkbench::openFind()
{
    findBar()->open();
}

// Searches from the current row, passing -1 when there is none. Without a match the bar is told so
// and the selection stays where it was.
bool TraceWorkbench::findAgain(bool forward)
{
    FindBar* bar = findBar();
    const QListWidgetItem* current = m_list.currentItem();
    const int row = TraceText::findLine(
        m_list.count(), [this](int r) { return m_list.item(r)->text(); },
        [this](int r) { return m_list.isRowHidden(r); }, bar->needle(), current ? m_list.row(current) : -1,
        forward, bar->caseSensitivity());
    bar->setFound(row >= 0);
    if (row < 0)
        return false;
    QListWidgetItem* found = m_list.item(row);
    // The found row becomes both current and selected, so the next search starts from it and Copy
    // takes its text.
    m_list.setCurrentItem(found, QItemSelectionModel::ClearAndSelect);
    m_list.scrollToItem(found);
    return true;
}

QString TraceWorkbench::arrivalText(int row) const
{
    return TraceText::clockTime(m_list.arrivalOf(row));
}

QString TraceWorkbench::toolTipFor(int row) const
{
    const QListWidgetItem* item = m_list.item(row);
    if (!item)
        return {};
    QString tip = QStringLiteral("Arrived ") + arrivalText(row);
    // The line before is the previous row even if that row is hidden; row 0 has none.
    if (row > 0)
        tip += QLatin1Char('\n') +
               TraceText::sinceLineBefore(m_list.arrivalOf(row) - m_list.arrivalOf(row - 1)) +
               QStringLiteral(" after the line before");
    // A line longer than the list paints is cut there, so it is wider than
    // the list; measuring the whole of a huge line would take seconds.
    const bool cut = item->text().size() > TraceList::MaxPaintedChars;
    QSize size = item->sizeHint();
    if (!size.isValid() && !cut)
        size = m_list.fontMetrics().size(0, item->text());
    if (cut || size.width() > m_list.viewport()->width())
        tip += QStringLiteral("\n\n") + item->text();
    return tip;
}

// Returning true ends an event's handling here; false passes it on, so the viewport still paints
// and resizes itself.
bool TraceWorkbench::eventFilter(QObject* watched, QEvent* event)
{
    // Compared with the pointer kept, not asked of the list: the viewport
    // still sends events while the list around it is being destroyed.
    if (watched != m_viewport)
        return false;
    switch (event->type()) {
    case QEvent::Paint:
        if (m_gutter->isVisible())
            m_gutter->update();
        break;
    case QEvent::Resize:
        placeGutter();
        break;
    case QEvent::ToolTip: {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QListWidgetItem* item = m_list.itemAt(help->pos());
        // With no row under the pointer an earlier tooltip is taken down, and returning true keeps
        // the list's own tooltip handling out.
        if (!item) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const int row = m_list.row(item);
        // Given the row's rectangle, the tooltip goes away once the pointer leaves that line.
        QToolTip::showText(help->globalPos(), TraceText::plainToolTip(toolTipFor(row)), m_list.viewport(),
                           m_list.visualItemRect(item));
        return true;
    }
    default:
        break;
    }
    return false;
}
