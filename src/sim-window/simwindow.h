#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class MobilityService;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class SoftphoneModel;
class SoftphoneService;
struct SimEvent;

// The simulator's own small window: the lines with their calls, the
// operations received and the events sent (each with its time), buttons that
// play the network (an incoming call, the far end answering, busy or hanging
// up, message waiting), a form that raises any event of org.qelt.QeltPc1
// with arguments typed in, and who is logged on to which device through the
// mobility service. It reads the model and the service and never talks to
// the bus itself.
class SimWindow : public QWidget
{
    Q_OBJECT

public:
    SimWindow(SoftphoneModel* model, SoftphoneService* service, QWidget* parent = nullptr);

    // Whose sessions the mobility panel shows (none: an empty panel).
    void watchMobility(MobilityService* mobility);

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

    // An operation received or an event sent and not yet in its list, with
    // its time (hh:mm:ss.zzz) and an operation's refusal if any.
    struct PendingLine
    {
        QString time;
        QString text;
        QString refusal;
    };
    static constexpr int MaxLogLines = 1000;
    static constexpr int MinimumLinesWidth = 320;
    // Texts from the bus or the configuration are shown up to this many
    // characters and "…": laying out and painting a row grows with its
    // text, and a megabyte-long one would hold the event loop for seconds.
    static constexpr qsizetype MaxShownChars = 300;

    static QString shown(const QString& text);

    void refresh();
    void keepLineHeadersWhole();
    void scheduleRefresh();
    static void queueLine(QList<PendingLine>& pending, const QString& text);
    static void flushLog(QListWidget* list, QList<PendingLine>& pending);
    static void markRefused(QListWidgetItem* item, const QString& refusal);
    void runAction(const QString& what, const std::function<void()>& action);
    QWidget* buildNetwork();
    QWidget* buildRaise();
    QWidget* buildMobility();
    QWidget* buildLog(const QString& title, QListWidget* list);
    void raiseChosenEvent();
    void refreshMobility();

    SoftphoneModel* m_model;
    SoftphoneService* m_service;
    QTableWidget* m_lines;
    QListWidget* m_log;
    QListWidget* m_eventLog;
    QComboBox* m_eventName;
    QStackedWidget* m_eventArguments;
    QTableWidget* m_mobility;
    QLabel* m_mobilityNote;
    QPointer<MobilityService> m_mobilityService;
    QLineEdit* m_caller;
    QSpinBox* m_line;
    QSpinBox* m_callId;
    QLabel* m_status;
    QLabel* m_result;
    QList<PendingLine> m_pendingLog;
    QList<PendingLine> m_pendingEvents;
    int m_newestCallId = 0;
    bool m_refreshQueued = false;
};
