#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class ErrorBox;
class FindBar;
class Form1;
class QAction;
class QMenu;
class QWidget;
class TraceList;

// The trace as a workbench: its context menu and keyboard shortcuts (copy,
// copy all, save, find, clear), the arrival times beside the lines, the
// lines' tooltips and the hiding of keep-alive lines.
//
// None of it changes a line, the list's count, its indexes or the rules by
// which lines are selected: the times are drawn beside the lines, hidden
// lines stay in the list, and Clear Trace is the button's own handler.
class TraceWorkbench : public QObject
{
    Q_OBJECT

public:
    enum class FileFormat
    {
        PlainText,
        Csv
    };
    struct SaveChoice
    {
        QString path;
        FileFormat format = FileFormat::PlainText;
    };
    // Asks where to save the trace; nothing when the user cancels.
    using SaveDialog = std::function<std::optional<SaveChoice>(QWidget* parent)>;

    // The view options are kept in the file at viewSettingsPath, apart from
    // the persisted fields.
    TraceWorkbench(Form1& form, TraceList& list, ErrorBox& errorBox, QObject* parent);
    ~TraceWorkbench() override;

    static QString defaultViewSettingsPath();

    QAction* copyAction() const { return m_copy; }
    QAction* copyAllAction() const { return m_copyAll; }
    QAction* saveAction() const { return m_save; }
    QAction* findAction() const { return m_find; }
    QAction* findNextAction() const { return m_findNext; }
    QAction* findPreviousAction() const { return m_findPrevious; }
    QAction* showTimesAction() const { return m_showTimes; }
    QAction* hideKeepAliveAction() const { return m_hideKeepAlive; }
    QAction* clearAction() const { return m_clear; }
    QAction* goToTraceAction() const { return m_goToTrace; }
    // The window-wide key that puts the focus on the trace.
    static QKeySequence GoToTraceKey();
    // The context menu, as the trace shows it (the caller owns it).
    QMenu* createContextMenu(QWidget* parent) const;
    // Other tools' entries in the menu: a view option goes after Hide
    // Keep-Alive Lines, a tool into a section of its own before Clear Trace.
    void addViewAction(QAction* action);
    void addToolAction(QAction* action);
    // Whether another tool (the find bar's filter) hides the row, so that
    // showing the keep-alive lines again leaves that tool's rows hidden.
    void setOtherHiding(std::function<bool(int row)> hides);

    bool timesShown() const;
    void setTimesShown(bool shown);
    bool keepAliveHidden() const;
    void setKeepAliveHidden(bool hidden);

    // Every line, one a line, each after its time when times are shown.
    QString allText() const;
    void copySelected() const;
    void copyAll() const;
    // Writes the trace to the file in one step (the file is replaced only
    // once all of it is written); a failure is shown in the error box.
    bool saveTo(const QString& path, FileFormat format) const;
    void saveAs() const;
    void setSaveDialog(SaveDialog dialog);
    // The format of the last save, kept in the view file.
    FileFormat lastSaveFormat() const;

    // The find bar, made the first time it is asked for.
    FindBar* findBar();
    void openFind();
    // Selects the next (previous) line holding the find bar's text, as a
    // click on it would; false when none does.
    bool findAgain(bool forward);

    // The time drawn beside the row, and the row's tooltip.
    QString arrivalText(int row) const;
    QString toolTipFor(int row) const;
    // The strip beside the lines that shows their times.
    QWidget* gutter() const { return m_gutter; }

signals:
    void findBarCreated(FindBar* bar);
    // Hide Keep-Alive Lines hid or showed rows.
    void keepAliveHidingChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showContextMenu(const QPoint& pos);
    void applyTimesShown(bool shown);
    void applyKeepAliveHidden(bool hidden);
    void placeGutter();
    void hideKeepAliveRows(int first, int last);
    QStringList lines() const;
    QList<qint64> arrivals() const;
    QAction* addAction(const QString& text, const QKeySequence& shortcut, const std::function<void()>& run,
                       Qt::ShortcutContext context = Qt::WidgetWithChildrenShortcut);

    Form1& m_form;
    TraceList& m_list;
    ErrorBox& m_errorBox;
    QString m_viewSettingsPath;
    SaveDialog m_saveDialog;
    QWidget* m_gutter = nullptr;
    QPointer<FindBar> m_findBar;
    // Where the focus was when the find bar opened; it goes back there when
    // the bar closes.
    QPointer<QWidget> m_focusBeforeFind;
    const QWidget* m_viewport = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_copyAll = nullptr;
    QAction* m_save = nullptr;
    QAction* m_find = nullptr;
    QAction* m_findNext = nullptr;
    QAction* m_findPrevious = nullptr;
    QAction* m_showTimes = nullptr;
    QAction* m_hideKeepAlive = nullptr;
    QAction* m_clear = nullptr;
    QAction* m_goToTrace = nullptr;
    QList<QAction*> m_viewActions;
    QList<QAction*> m_toolActions;
    std::function<bool(int row)> m_otherHiding;
};
