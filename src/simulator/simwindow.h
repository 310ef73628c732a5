#pragma once

#include <QList>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QSpinBox;
class QTableWidget;
class SoftphoneModel;
class SoftphoneService;

// The simulator's own small window: the lines with their calls, the
// operations received, and buttons that play the network (an incoming call,
// the far end answering, busy or hanging up, message waiting). It reads the
// model and the service and never talks to the bus itself.
class SimWindow : public QWidget
{
    Q_OBJECT

public:
    SimWindow(SoftphoneModel* model, SoftphoneService* service, QWidget* parent = nullptr);

    static QString stateName(int state);
    static QString originName(int origin);

signals:
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    enum Column
    {
        LineColumn,
        NumberColumn,
        LabelColumn,
        StateColumn,
        CallColumn,
        OtherPartyColumn,
        OriginColumn,
        RecordingColumn,
        MwiColumn,
        ColumnCount
    };

    // An operation received and not yet in the list, with its refusal if any.
    struct PendingLine
    {
        QString text;
        QString refusal;
    };
    static constexpr int MaxLogLines = 1000;
    // Texts from the bus or the configuration are shown up to this many
    // characters and "…": laying out and painting a row grows with its
    // text, and a megabyte-long one would hold the event loop for seconds.
    static constexpr qsizetype MaxShownChars = 300;

    static QString shown(const QString& text);

    void refresh();
    void scheduleRefresh();
    void flushLog();
    static void markRefused(QListWidgetItem* item, const QString& refusal);
    void runAction(const QString& what, const std::function<void()>& action);

    SoftphoneModel* m_model;
    SoftphoneService* m_service;
    QTableWidget* m_lines;
    QListWidget* m_log;
    QLineEdit* m_caller;
    QSpinBox* m_line;
    QSpinBox* m_callId;
    QLabel* m_status;
    QLabel* m_result;
    QList<PendingLine> m_pendingLog;
    int m_newestCallId = 0;
    bool m_refreshQueued = false;
};
