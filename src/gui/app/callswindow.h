#pragma once

#include "gui/app/tracetools.h"

#include <QPointer>
#include <QWidget>

class CallLog;
class ErrorBox;
class Form1;
class QAction;
class QMenu;
class QSortFilterProxyModel;
class QTableView;

// The Calls window: the console's own calls on its components, one row
// each (CallLog), in a table that sorts by any column. Copy, Copy All and
// Save As write the rows in the order shown, as the trace writes its lines:
// plain text with the call's time first, or CSV. Its place, size and column
// widths are kept in the view settings file beside the trace's.
class CallsWindow : public QWidget
{
    Q_OBJECT

public:
    using FileFormat = TraceWorkbench::FileFormat;

    CallsWindow(CallLog& log, ErrorBox& errorBox, QWidget* parent);
    ~CallsWindow() override;

    static const QString Title;

    QTableView* table() const { return m_table; }
    QAction* copyAction() const { return m_copy; }
    QAction* copyAllAction() const { return m_copyAll; }
    QAction* saveAction() const { return m_save; }
    QMenu* createContextMenu(QWidget* parent) const;

    // The rows in the order shown: plain text (each row's cells after its
    // time, tab-separated), or CSV with a header record.
    QString plainText(const QList<int>& viewRows) const;
    QString csv(const QList<int>& viewRows) const;
    QList<int> allRows() const;
    QList<int> selectedRows() const;
    void copySelected() const;
    void copyAll() const;
    bool saveTo(const QString& path, FileFormat format) const;
    void saveAs() const;
    void setSaveDialog(TraceWorkbench::SaveDialog dialog);

    // Writes the place, size and column widths to the view settings.
    void storeView() const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void restoreView();
    QStringList rowCells(int viewRow) const;
    qint64 rowTime(int viewRow) const;

    CallLog& m_log;
    ErrorBox& m_errorBox;
    QSortFilterProxyModel* m_sorted = nullptr;
    QTableView* m_table = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_copyAll = nullptr;
    QAction* m_save = nullptr;
    TraceWorkbench::SaveDialog m_saveDialog;
};

// Opens the Calls window: an entry in the trace's context menu and a
// shortcut of the console's window (Ctrl+Shift+L), which no control uses.
class CallsTool : public QObject
{
    Q_OBJECT

public:
    CallsTool(Form1& form, CallLog& log, ErrorBox& errorBox, TraceWorkbench& tools, QObject* parent);
    ~CallsTool() override;

    QAction* openAction() const { return m_open; }
    // The window, made the first time it is opened.
    CallsWindow* window() const { return m_window; }
    CallsWindow* open();

private:
    Form1& m_form;
    CallLog& m_log;
    ErrorBox& m_errorBox;
    QAction* m_open = nullptr;
    QPointer<CallsWindow> m_window;
};
