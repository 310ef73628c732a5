/*
 * Draws the model's lines, calls and settings, logs the operations the service receives, and lets
 * the user play the network. Signals from the model and the service go through scheduleRefresh(),
 * which gathers those arriving within 50 ms into one refresh(). The buttons take a shorter path
 * through runAction(), which calls the model, shows the outcome and refreshes at once. refresh()
 * first moves the waiting operations from m_pendingLog into the list, then fills the table and the
 * status text from the model.
 */
#include "simulator/simwindow.h"

#include "simulator/simerror.h"
#include "simulator/softphonemodel.h"
#include "simulator/softphoneservice.h"

#include <QCloseEvent>
#include <QColor>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

// A state without a name here is shown as its number, so an unexpected value stays visible in the
// table instead of leaving a blank cell.
QString SimWindow::stateName(int state)
{
    switch (state) {
    case LineState::Idle:
        return QStringLiteral("Idle");
    case LineState::OffHook:
        return QStringLiteral("Off hook");
    case LineState::Dialing:
        return QStringLiteral("Dialing");
    case LineState::Ringback:
        return QStringLiteral("Ringback");
    case LineState::Ringing:
        return QStringLiteral("Ringing");
    case LineState::Connected:
        return QStringLiteral("Connected");
    case LineState::Held:
        return QStringLiteral("Held");
    case LineState::Busy:
        return QStringLiteral("Busy");
    case LineState::Conference:
        return QStringLiteral("Conference");
    default:
        return QString::number(state);
    }
}

// CallOrigin::None and unknown values give an empty cell.
QString SimWindow::originName(int origin)
{
    switch (origin) {
    case CallOrigin::Outgoing:
        return QStringLiteral("out");
    case CallOrigin::Incoming:
        return QStringLiteral("in");
    default:
        return QString();
    }
}

// A text of exactly 300 UTF-16 units comes back unchanged; a longer one gives at most 301, the
// ellipsis included.
QString SimWindow::shown(const QString& text)
{
    if (text.size() <= MaxShownChars)
        return text;
    // A character outside the basic plane takes two units. If the unit at index 299 is the first
    // half of such a pair, keep drops to 299, so the cut does not leave half a character before
    // the ellipsis.
    qsizetype keep = MaxShownChars;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

// The model and the service are not owned here and must outlive the window, since later redraws
// and button clicks read them through the stored pointers.
SimWindow::SimWindow(SoftphoneModel* model, SoftphoneService* service, QWidget* parent)
    : QWidget(parent), m_model(model), m_service(service), m_lines(new QTableWidget(this)),
      m_log(new QListWidget(this)), m_caller(new QLineEdit(this)), m_line(new QSpinBox(this)),
      m_callId(new QSpinBox(this)), m_status(new QLabel(this)), m_result(new QLabel(this))
{
    setWindowTitle(QStringLiteral("QELT-PC Simulator"));

    m_lines->setColumnCount(ColumnCount);
    m_lines->setHorizontalHeaderLabels(
        {QStringLiteral("Line"), QStringLiteral("Number"), QStringLiteral("Label"), QStringLiteral("State"),
         QStringLiteral("Call"), QStringLiteral("Other party"), QStringLiteral("Origin"),
         QStringLiteral("Rec"), QStringLiteral("MWI")});
    m_lines->verticalHeader()->hide();
    m_lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lines->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lines->setWordWrap(false);
    // Every column as wide as its texts; the caller's number takes what is left,
    // so no column hides behind a scroll bar.
    m_lines->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_lines->horizontalHeader()->setSectionResizeMode(OtherPartyColumn, QHeaderView::Stretch);
    m_lines->setObjectName(QStringLiteral("lines"));
    m_lines->setAccessibleName(QStringLiteral("Lines"));
    m_log->setObjectName(QStringLiteral("operations"));
    m_log->setAccessibleName(QStringLiteral("Operations received"));
    m_status->setObjectName(QStringLiteral("status"));
    m_result->setObjectName(QStringLiteral("result"));
    // Texts that came from a caller on the bus or from the configuration are
    // shown as they are, never as markup.
    m_status->setTextFormat(Qt::PlainText);
    m_result->setTextFormat(Qt::PlainText);
    m_caller->setObjectName(QStringLiteral("caller"));
    m_line->setObjectName(QStringLiteral("line"));
    m_callId->setObjectName(QStringLiteral("call"));

    m_caller->setPlaceholderText(QStringLiteral("caller id"));
    m_caller->setText(QStringLiteral("5551234"));
    // Zero is shown as "any" and makes simulateIncomingCall() pick a free line. The limit of 16
    // lasts until the first refresh() sets it to the model's number of lines.
    m_line->setRange(0, 16);
    m_line->setSpecialValueText(QStringLiteral("any"));
    // Call ids start at 1, so with 0 in this box the far-end buttons are refused by the model.
    m_callId->setRange(0, 1000000);

    auto* incoming = new QPushButton(QStringLiteral("Incoming Call"), this);
    auto* answer = new QPushButton(QStringLiteral("Far End Answers"), this);
    auto* busy = new QPushButton(QStringLiteral("Far End Busy"), this);
    auto* hangUp = new QPushButton(QStringLiteral("Far End Hangs Up"), this);
    auto* mwi = new QPushButton(QStringLiteral("Message Waiting"), this);

    auto* network = new QGroupBox(QStringLiteral("Network"), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Caller"), m_caller);
    form->addRow(QStringLiteral("Line"), m_line);
    form->addRow(QStringLiteral("Call"), m_callId);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {incoming, answer, busy, hangUp, mwi})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* networkLayout = new QHBoxLayout(network);
    networkLayout->addLayout(form);
    networkLayout->addLayout(buttons);

    auto* top = new QHBoxLayout;
    top->addWidget(m_lines, 3);
    top->addWidget(network, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 2);
    layout->addWidget(m_status);
    layout->addWidget(m_result);
    layout->addWidget(new QLabel(QStringLiteral("Operations received"), this));
    layout->addWidget(m_log, 2);
    resize(820, 520);

    connect(incoming, &QPushButton::clicked, this, [this] {
        runAction(QStringLiteral("Incoming call"), [this] {
            // The new call's id goes straight into the Call box, so the far-end buttons act on
            // that call next. If the model refuses, the exception leaves before setValue() and the
            // box keeps its old id.
            m_callId->setValue(m_model->simulateIncomingCall(m_line->value(), m_caller->text()));
        });
    });
    connect(answer, &QPushButton::clicked, this, [this] {
        runAction(QStringLiteral("Far end answers"),
                  [this] { m_model->simulateFarEndAnswer(m_callId->value()); });
    });
    connect(busy, &QPushButton::clicked, this, [this] {
        runAction(QStringLiteral("Far end busy"), [this] { m_model->simulateFarEndBusy(m_callId->value()); });
    });
    connect(hangUp, &QPushButton::clicked, this, [this] {
        runAction(QStringLiteral("Far end hangs up"),
                  [this] { m_model->simulateFarEndHangUp(m_callId->value()); });
    });
    connect(mwi, &QPushButton::clicked, this, [this] {
        runAction(QStringLiteral("Message waiting"), [this] {
            const int line = qMax(m_line->value(), 1);
            // The button toggles: it reads the line's present flag and sends the opposite. If the
            // line is not found, the flag stays false and simulateMessageWaiting() refuses the
            // line number.
            bool waiting = false;
            for (const auto& view : m_model->lines()) {
                if (view.line == line)
                    waiting = view.mwi;
            }
            m_model->simulateMessageWaiting(line, !waiting);
        });
    });

    // Both signals end in the same queued redraw, so an operation that raises several events does
    // not redraw the window for each of them.
    connect(m_model->events(), &SoftphoneEvents::stateChanged, this, &SimWindow::scheduleRefresh);
    connect(m_model->events(), &SoftphoneEvents::eventRaised, this, &SimWindow::scheduleRefresh);
    // The operations reach the list with the next redraw, not one by one: a
    // row added to the list lays out every row and repaints the list, which
    // would cost each call far more than the call itself.
    connect(m_service, &SoftphoneService::operationReceived, this, [this](const QString& line) {
        m_pendingLog.append(PendingLine{line, QString()});
        scheduleRefresh();
    });
    connect(m_service, &SoftphoneService::operationRefused, this,
            [this](const QString& reason, const QString& message) {
                // The message is shortened on its own because it is added after the operation's
                // text has been cut; a long operation can therefore not push the refusal out of
                // the row.
                const QString refusal = QStringLiteral("  -> refused, %1: %2").arg(reason, shown(message));
                // A refusal is attached to the newest operation. While that one still waits, the
                // text is stored with it for flushLog(); otherwise its row already exists and the
                // last list item is changed.
                if (!m_pendingLog.isEmpty()) {
                    m_pendingLog.last().refusal = refusal;
                    return;
                }
                if (QListWidgetItem* item = m_log->item(m_log->count() - 1))
                    markRefused(item, refusal);
            });
    // Fills the window once at the start; otherwise it would stay empty until the first signal or
    // button click.
    refresh();
}

// Appends to whatever the item shows, so calling it twice for one row would show two refusals.
void SimWindow::markRefused(QListWidgetItem* item, const QString& refusal)
{
    item->setText(item->text() + refusal);
    // The text grew: drop a size kept for the old one.
    item->setData(Qt::SizeHintRole, QVariant());
    item->setForeground(QColor(Qt::darkRed));
}

void SimWindow::flushLog()
{
    if (m_pendingLog.isEmpty())
        return;
    // Taking the whole batch out first means that a later refusal finds its row in the list, not
    // in m_pendingLog. With 1200 waiting operations the loop starts at index 200 and adds the
    // newest 1000.
    const QList<PendingLine> lines = std::exchange(m_pendingLog, {});
    // Lines that would be dropped at once are never added.
    for (qsizetype i = qMax<qsizetype>(0, lines.size() - MaxLogLines); i < lines.size(); ++i) {
        // Passing m_log appends the item to the list, which then owns it.
        auto* item = new QListWidgetItem(shown(lines[i].text), m_log);
        // This comes before the measuring below, because markRefused() lengthens the text and
        // clears the size hint.
        if (!lines[i].refusal.isEmpty())
            markRefused(item, lines[i].refusal);
        // Measured once here, so that laying out the list again (after every
        // batch) reads the kept sizes instead of measuring a thousand texts.
        item->setSizeHint(m_log->sizeHintForIndex(m_log->model()->index(m_log->count() - 1, 0)));
    }
    // takeItem() gives up the list's ownership, so the row has to be deleted here. With 900 rows
    // and 300 new ones, the oldest 200 go.
    while (m_log->count() > MaxLogLines)
        delete m_log->takeItem(0);
    m_log->scrollToBottom();
}

// main() turns off quitting on the last closed window, so closing this one ends the program
// through the signal.
void SimWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit closeRequested();
}

// Runs the model call behind one button. The model refuses by throwing SimError, which is caught
// here because an exception must not travel out of a slot into Qt's event loop. Other exception
// types are not caught.
void SimWindow::runAction(const QString& what, const std::function<void()>& action)
{
    try {
        action();
        m_result->setText(what + QStringLiteral(": done"));
    } catch (const SimError& error) {
        m_result->setText(what + QStringLiteral(": ") + shown(error.message));
    }
    // Redraws directly so that the table changes together with the result text, also after a
    // refusal. A redraw queued by the model's signals may still follow.
    refresh();
}

// The first request starts a 50 ms timer and later ones join it, so a burst of signals costs one
// redraw. The timer is not restarted, so a steady stream cannot postpone the redraw forever.
void SimWindow::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(50, this, [this] {
        // Cleared before the redraw, so a signal sent while refresh() runs can queue the next one.
        m_refreshQueued = false;
        refresh();
    });
}

void SimWindow::refresh()
{
    // This goes first because the last step may clear the list; operations flushed after that
    // would reappear in a log that was just emptied.
    flushLog();
    const QList<SoftphoneModel::LineView> lines = m_model->lines();
    // Indexed by id for the lookup in each row. A line without a call has id 0, which is not in
    // the hash, so value() returns a default CallView.
    QHash<int, SoftphoneModel::CallView> calls;
    for (const SoftphoneModel::CallView& call : m_model->calls())
        calls.insert(call.id, call);
    // Existing cells are kept and get new texts below; missing ones are created there. A lower
    // count removes the surplus rows with their items.
    m_lines->setRowCount(int(lines.size()));
    for (int row = 0; row < lines.size(); ++row) {
        const SoftphoneModel::LineView& line = lines[row];
        const SoftphoneModel::CallView call = calls.value(line.callId);
        const QStringList cells{QString::number(line.line),
                                line.number,
                                line.label,
                                stateName(line.state),
                                line.callId != 0 ? QString::number(line.callId) : QString(),
                                line.otherParty,
                                originName(call.origin),
                                call.recording ? QStringLiteral("yes") : QString(),
                                line.mwi ? QStringLiteral("yes") : QString()};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = m_lines->item(row, column);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                m_lines->setItem(row, column, item);
            }
            item->setText(shown(cells[column]));
        }
        // The Call box follows a call whose id is higher than those shown before. Other redraws
        // leave the box alone, so an id the user has chosen is not overwritten every 50 ms.
        if (line.callId > m_newestCallId) {
            m_newestCallId = line.callId;
            m_callId->setValue(line.callId);
        }
    }
    // The spin box lowers its own value if it lies above the new maximum.
    m_line->setMaximum(int(lines.size()));

    auto muted = [](bool on) { return on ? QStringLiteral(" (muted)") : QString(); };
    QStringList status;
    status << QStringLiteral("Mic %1%2").arg(m_model->micLevel()).arg(muted(m_model->micMuted()))
           << QStringLiteral("Speaker %1%2").arg(m_model->speakerLevel()).arg(muted(m_model->speakerMuted()))
           << (m_model->recording() ? QStringLiteral("Recording on") : QStringLiteral("Recording off"))
           << (m_model->recordAllCalls() ? QStringLiteral("Record all on") : QStringLiteral("Record all off"))
           << QStringLiteral("ACD: ") + shown(m_model->acdStateText());
    if (m_model->parkedCount() > 0)
        status << QStringLiteral("Parked: %1").arg(m_model->parkedCount());
    if (m_model->playing())
        status << QStringLiteral("Playing");
    if (m_model->doNotDisturb())
        status << QStringLiteral("DND");
    if (!m_model->eventsEnabled())
        status << QStringLiteral("events off");
    if (m_service->responseDelay() > 0)
        status << QStringLiteral("reply delay %1 ms").arg(m_service->responseDelay());
    m_status->setText(status.join(QStringLiteral("  |  ")));
    // The service's operation log is empty after it was cleared, so the rows shown here go as
    // well.
    if (m_log->count() > 0 && m_service->operationLog().isEmpty())
        m_log->clear();
}
