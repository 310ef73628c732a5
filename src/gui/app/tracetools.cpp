#include "gui/app/tracetools.h"

#include "core/softphone/eventlines.h"
#include "gui/app/errorbox.h"
#include "gui/app/findbar.h"
#include "gui/app/form1.h"
#include "gui/app/tracelist.h"
#include "gui/app/tracetext.h"

#include <QAction>
#include <QApplication>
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
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace {

const QString ShowTimesKey = QStringLiteral("Trace/ShowArrivalTimes");
const QString SaveFormatKey = QStringLiteral("Trace/SaveFormat");

double relativeLuminance(const QColor& colour)
{
    const auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The times are quieter than the lines but must stay readable: the palette's
// muted text, moved towards its full text colour until it stands out from
// the strip's background by at least 5:1 (above the 4.5:1 that small text
// needs, so that the edges of its glyphs reach that too), in a light palette
// as in a dark one.
QColor mutedTextColour(const QPalette& palette)
{
    const QColor background = palette.color(QPalette::Active, QPalette::AlternateBase);
    const QColor muted = palette.color(QPalette::Disabled, QPalette::Text).toRgb();
    const QColor full = palette.color(QPalette::Active, QPalette::Text).toRgb();
    constexpr double Wanted = 5.0;
    for (int step = 0; step <= 20; ++step) {
        const double t = step / 20.0;
        const QColor mixed =
            QColor::fromRgbF(static_cast<float>(muted.redF() + (full.redF() - muted.redF()) * t),
                             static_cast<float>(muted.greenF() + (full.greenF() - muted.greenF()) * t),
                             static_cast<float>(muted.blueF() + (full.blueF() - muted.blueF()) * t));
        if (contrastRatio(mixed, background) >= Wanted)
            return mixed;
    }
    // Even the full text colour does not reach it: the most there is.
    return contrastRatio(full, background) >= contrastRatio(muted, background) ? full : muted;
}

// The strip left of the lines on which their arrival times are drawn. It
// stands beside the list's viewport and paints whenever the viewport does,
// row by row at the rows' own heights.
class TraceGutter : public QWidget
{
public:
    TraceGutter(TraceList& list, const TraceWorkbench& tools) : QWidget(&list), m_list(list), m_tools(tools)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    int preferredWidth() const
    {
        return fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")) + 2 * Padding;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().alternateBase());
        if (m_list.revealPending()) {
            // Asking where the rows are would run the list's layout, and
            // with it a scroll, in the middle of the window's painting: the
            // times follow once the list has laid itself out.
            QTimer::singleShot(0, this, qOverload<>(&QWidget::update));
            return;
        }
        painter.setPen(mutedTextColour(palette()));
        painter.setFont(m_list.font());
        const QWidget* viewport = m_list.viewport();
        QListWidgetItem* top = m_list.itemAt(QPoint(1, 0));
        if (!top)
            return;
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

std::optional<TraceWorkbench::SaveChoice> askSavePath(QWidget* parent, TraceWorkbench::FileFormat last)
{
    const QString plainFilter = QStringLiteral("Text files (*.txt)");
    const QString csvFilter = QStringLiteral("CSV files (*.csv)");
    const bool lastCsv = last == TraceWorkbench::FileFormat::Csv;
    const QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                          (lastCsv ? QStringLiteral("/trace.csv") : QStringLiteral("/trace.txt"));
    QFileDialog dialog(parent, QStringLiteral("Save Trace As"), start,
                       plainFilter + QStringLiteral(";;") + csvFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectNameFilter(lastCsv ? csvFilter : plainFilter);
    // A name typed without a suffix gets the chosen filter's, before the
    // dialog asks whether to replace a file of that name.
    dialog.setDefaultSuffix(lastCsv ? QStringLiteral("csv") : QStringLiteral("txt"));
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog, [&dialog, csvFilter](const QString& filter) {
            dialog.setDefaultSuffix(filter == csvFilter ? QStringLiteral("csv") : QStringLiteral("txt"));
        });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosenFilter = dialog.selectedNameFilter();
    QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty())
        return std::nullopt;
    const bool csvChosen = chosenFilter == csvFilter;
    if (QFileInfo(path).suffix().isEmpty())
        path += csvChosen ? QStringLiteral(".csv") : QStringLiteral(".txt");
    const bool csv =
        csvChosen || QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
    return TraceWorkbench::SaveChoice{path, csv ? TraceWorkbench::FileFormat::Csv
                                                : TraceWorkbench::FileFormat::PlainText};
}

} // namespace

TraceWorkbench::TraceWorkbench(Form1& form, TraceList& list, ErrorBox& errorBox, QObject* parent)
    : QObject(parent), m_form(form), m_list(list), m_errorBox(errorBox),
      m_viewSettingsPath(defaultViewSettingsPath()),
      m_saveDialog([this](QWidget* owner) { return askSavePath(owner, lastSaveFormat()); })
{
    m_copy = addAction(QStringLiteral("Copy"), QKeySequence::Copy, [this] { copySelected(); });
    m_copyAll = addAction(QStringLiteral("Copy All"), QKeySequence(), [this] { copyAll(); });
    m_save = addAction(
        QStringLiteral("Save Trace As\u2026"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        [this] { saveAs(); }, Qt::WindowShortcut);
    m_find = addAction(
        QStringLiteral("Find\u2026"), QKeySequence::Find, [this] { openFind(); }, Qt::WindowShortcut);
    m_findNext = addAction(
        QStringLiteral("Find Next"), QKeySequence(Qt::Key_F3),
        [this] {
            if (!findBar()->needle().isEmpty())
                findAgain(true);
            else
                openFind();
        },
        Qt::WindowShortcut);
    m_findPrevious = addAction(
        QStringLiteral("Find Previous"), QKeySequence(Qt::SHIFT | Qt::Key_F3),
        [this] {
            if (!findBar()->needle().isEmpty())
                findAgain(false);
            else
                openFind();
        },
        Qt::WindowShortcut);
    m_goToTrace = addAction(
        QStringLiteral("Go to Trace"), GoToTraceKey(), [this] { m_list.setFocus(Qt::ShortcutFocusReason); },
        Qt::WindowShortcut);
    m_showTimes = addAction(QStringLiteral("Show Arrival Times"), QKeySequence(), nullptr);
    m_showTimes->setCheckable(true);
    {
        const QSettings settings(m_viewSettingsPath, QSettings::IniFormat);
        m_showTimes->setChecked(settings.value(ShowTimesKey, false).toBool());
    }
    connect(m_showTimes, &QAction::toggled, this, [this](bool on) {
        applyTimesShown(on);
        QSettings settings(m_viewSettingsPath, QSettings::IniFormat);
        settings.setValue(ShowTimesKey, on);
    });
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
    // The list lays itself out before the window paints, not while it does
    // (and not at all once it is gone, as the window is taken down).
    m_form.installEventFilter(this);
    connect(&m_list, &QObject::destroyed, this, [this] { m_form.removeEventFilter(this); });
    connect(m_list.verticalScrollBar(), &QScrollBar::valueChanged, m_gutter, qOverload<>(&QWidget::update));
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
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/QELT API Tester/view.ini");
}

QKeySequence TraceWorkbench::GoToTraceKey()
{
    return QKeySequence(Qt::CTRL | Qt::Key_L);
}

QAction* TraceWorkbench::addAction(const QString& text, const QKeySequence& shortcut,
                                   const std::function<void()>& run, Qt::ShortcutContext context)
{
    auto* action = new QAction(text, this);
    action->setShortcut(shortcut);
    // Copy and the view options act only while the trace has the focus
    // (Ctrl+C in a field still copies the field's text); find, save and
    // going to the trace work anywhere in the window, on keys no control of
    // the window takes for itself.
    action->setShortcutContext(context);
    if (run)
        connect(action, &QAction::triggered, this, run);
    m_list.addAction(action);
    return action;
}

QMenu* TraceWorkbench::createContextMenu(QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    // A menu is a window of its own and takes the application's font, not
    // the console's smaller one.
    menu->setFont(m_form.font());
    m_copy->setEnabled(!m_list.selectedItems().isEmpty());
    menu->addAction(m_copy);
    menu->addAction(m_copyAll);
    menu->addAction(m_save);
    menu->addSeparator();
    menu->addAction(m_find);
    menu->addAction(m_goToTrace);
    menu->addSeparator();
    menu->addAction(m_showTimes);
    menu->addAction(m_hideKeepAlive);
    menu->addActions(m_viewActions);
    if (!m_toolActions.isEmpty()) {
        menu->addSeparator();
        menu->addActions(m_toolActions);
    }
    menu->addSeparator();
    menu->addAction(m_clear);
    return menu;
}

void TraceWorkbench::addViewAction(QAction* action)
{
    m_viewActions.append(action);
}

void TraceWorkbench::addToolAction(QAction* action)
{
    m_toolActions.append(action);
}

void TraceWorkbench::setOtherHiding(std::function<bool(int row)> hides)
{
    m_otherHiding = std::move(hides);
}

void TraceWorkbench::showContextMenu(const QPoint& pos)
{
    QMenu* menu = createContextMenu(&m_list);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_list.viewport()->mapToGlobal(pos));
}

bool TraceWorkbench::timesShown() const
{
    return m_showTimes->isChecked();
}

void TraceWorkbench::setTimesShown(bool shown)
{
    m_showTimes->setChecked(shown);
}

void TraceWorkbench::applyTimesShown(bool shown)
{
    auto* gutter = static_cast<TraceGutter*>(m_gutter);
    m_list.setGutterWidth(shown ? gutter->preferredWidth() : 0);
    gutter->setVisible(shown);
    placeGutter();
}

void TraceWorkbench::placeGutter()
{
    const QRect viewport = m_list.viewport()->geometry();
    const int width = static_cast<TraceGutter*>(m_gutter)->preferredWidth();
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

void TraceWorkbench::applyKeepAliveHidden(bool hidden)
{
    const QString keepAlive = EventLines::ConnectionKeepAlive();
    for (int row = 0; row < m_list.count(); ++row) {
        if (m_list.item(row)->text() == keepAlive)
            m_list.setRowHidden(row, hidden || (m_otherHiding && m_otherHiding(row)));
    }
    m_gutter->update();
    emit keepAliveHidingChanged();
}

void TraceWorkbench::hideKeepAliveRows(int first, int last)
{
    const QString keepAlive = EventLines::ConnectionKeepAlive();
    for (int row = first; row <= last; ++row) {
        if (m_list.item(row)->text() == keepAlive)
            m_list.setRowHidden(row, true);
    }
}

QStringList TraceWorkbench::lines() const
{
    QStringList all;
    all.reserve(m_list.count());
    for (int row = 0; row < m_list.count(); ++row)
        all.append(m_list.item(row)->text());
    return all;
}

QList<qint64> TraceWorkbench::arrivals() const
{
    QList<qint64> all;
    all.reserve(m_list.count());
    for (int row = 0; row < m_list.count(); ++row)
        all.append(m_list.arrivalOf(row));
    return all;
}

QString TraceWorkbench::allText() const
{
    const QList<qint64> times = arrivals();
    return TraceText::plainText(lines(), timesShown() ? &times : nullptr);
}

void TraceWorkbench::copySelected() const
{
    const QList<QListWidgetItem*> selected = m_list.selectedItems();
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected.first()->text());
}

void TraceWorkbench::copyAll() const
{
    QGuiApplication::clipboard()->setText(allText());
}

bool TraceWorkbench::saveTo(const QString& path, FileFormat format) const
{
    const QByteArray bytes =
        (format == FileFormat::Csv ? TraceText::csv(lines(), arrivals()) : allText()).toUtf8();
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
    const std::optional<SaveChoice> choice = m_saveDialog(&m_form);
    if (!choice)
        return;
    // The format chosen is the one the dialog offers first next time.
    QSettings settings(m_viewSettingsPath, QSettings::IniFormat);
    settings.setValue(SaveFormatKey,
                      choice->format == FileFormat::Csv ? QStringLiteral("csv") : QStringLiteral("text"));
    settings.sync();
    saveTo(choice->path, choice->format);
}

TraceWorkbench::FileFormat TraceWorkbench::lastSaveFormat() const
{
    const QSettings settings(m_viewSettingsPath, QSettings::IniFormat);
    return settings.value(SaveFormatKey).toString() == QLatin1String("csv") ? FileFormat::Csv
                                                                            : FileFormat::PlainText;
}

void TraceWorkbench::setSaveDialog(SaveDialog dialog)
{
    m_saveDialog = std::move(dialog);
}

FindBar* TraceWorkbench::findBar()
{
    if (!m_findBar) {
        m_findBar = new FindBar(&m_form);
        // Over the top right corner of the trace, clear of its scroll bar.
        const int height = m_findBar->sizeHint().height();
        const int width = qMin(480, m_list.width() - 4);
        const QRect list = m_list.geometry();
        const int scrollBar = m_list.verticalScrollBar()->sizeHint().width();
        m_findBar->setGeometry(list.right() - scrollBar - width, list.top() + 2, width, height);
        connect(m_findBar, &FindBar::findRequested, this, &TraceWorkbench::findAgain);
        connect(m_findBar, &FindBar::closed, &m_list, [this] {
            // Back where the search was started from, if that control can
            // still take the focus; the trace otherwise.
            QWidget* back = m_focusBeforeFind;
            if (back && back->isVisible() && back->isEnabled() && back->window() == m_form.window())
                back->setFocus(Qt::OtherFocusReason);
            else
                m_list.setFocus(Qt::OtherFocusReason);
        });
        m_findBar->addAction(m_find);
        m_findBar->addAction(m_findNext);
        m_findBar->addAction(m_findPrevious);
        emit findBarCreated(m_findBar);
    }
    return m_findBar;
}

void TraceWorkbench::openFind()
{
    FindBar* bar = findBar();
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !bar->isAncestorOf(focus))
        m_focusBeforeFind = focus;
    bar->open();
}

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
    // From the line shown before it (a hidden keep-alive line is not), on
    // the monotonic clock: a step of the wall clock between the two lines
    // does not change the time between them.
    int before = row - 1;
    while (before >= 0 && m_list.isRowHidden(before))
        --before;
    if (before >= 0)
        tip += QLatin1Char('\n') +
               TraceText::sinceLineBefore(m_list.steadyOf(row) - m_list.steadyOf(before)) +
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

bool TraceWorkbench::eventFilter(QObject* watched, QEvent* event)
{
    // Compared with the pointer kept, not asked of the list: the viewport
    // still sends events while the list around it is being destroyed.
    if (watched == &m_form) {
        if (event->type() == QEvent::UpdateRequest)
            m_list.settleLayout();
        return false;
    }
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
        if (!item) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const int row = m_list.row(item);
        QToolTip::showText(help->globalPos(), TraceText::plainToolTip(toolTipFor(row)), m_list.viewport(),
                           m_list.visualItemRect(item));
        return true;
    }
    default:
        break;
    }
    return false;
}
