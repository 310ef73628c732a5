/*
 * Shows the state of the simulated phone in one window and lets a person act on it from the
 * network side. Signals from the model and the service don't draw anything themselves: they queue
 * log lines and ask for a redraw through scheduleRefresh(), and refresh() then moves the queued
 * lines into the two logs and reads lines, calls and status afresh from the model. The network
 * buttons go the other way, through runAction(), which reports the result and redraws at once. The
 * event form is built from the contract's list, and its chooser, its argument pages and that list
 * share one index. The mobility table has its own path, from watchMobility() to refreshMobility(),
 * outside the queued redraw.
 */
#include "sim-window/simwindow.h"

#include "sim/contractevents.h"
#include "sim/mobilityservice.h"
#include "sim/simerror.h"
#include "sim/softphonemodel.h"
#include "sim/softphoneservice.h"

#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

// A state without a name here is shown as its number, so an added state stays visible in the
// table.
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

// An origin other than these two gives an empty text, which leaves the Origin cell blank.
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

// Limits a text to MaxShownChars UTF-16 units and marks the cut with an ellipsis. The ellipsis
// comes on top of the limit, so a cut text can be one unit longer than MaxShownChars.
QString SimWindow::shown(const QString& text)
{
    if (text.size() <= MaxShownChars)
        return text;
    // A character outside the basic plane takes two units, high surrogate first. If the last kept
    // unit is such a first half, it is dropped too, as the cut would otherwise leave half a
    // character before the ellipsis.
    qsizetype keep = MaxShownChars;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

namespace {
// Taken when a line is queued, so the log shows when something happened and not when the list was
// redrawn up to 50 ms later.
QString now()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
}

// Only words for the person typing: the texts are checked and converted in eventFromTexts() when
// the event is raised.
QString typeHint(const QMetaType& type)
{
    switch (type.id()) {
    case QMetaType::Int:
        return QStringLiteral("whole number");
    case QMetaType::Bool:
        return QStringLiteral("true or false");
    default:
        return QStringLiteral("text");
    }
}
} // namespace

// The model and the service are used throughout the window's life and without a check, so both
// must be non-null and outlive it. The member widgets are created before the body runs because the
// build functions only configure and place them; adding them to a layout gives them their final
// parent.
SimWindow::SimWindow(SoftphoneModel* model, SoftphoneService* service, QWidget* parent)
    : QWidget(parent), m_model(model), m_service(service), m_lines(new QTableWidget(this)),
      m_log(new QListWidget(this)), m_eventLog(new QListWidget(this)), m_eventName(new QComboBox(this)),
      m_eventArguments(new QStackedWidget(this)), m_mobility(new QTableWidget(this)),
      m_mobilityNote(new QLabel(this)), m_caller(new QLineEdit(this)), m_line(new QSpinBox(this)),
      m_callId(new QSpinBox(this)), m_status(new QLabel(this)), m_result(new QLabel(this))
{
    setWindowTitle(QStringLiteral("QELT-PC Simulator"));
    // The installed theme's icon, or the one built in when it has none.
    setWindowIcon(QIcon::fromTheme(QStringLiteral("org.qelt.QeltPcSimulator"),
                                   QIcon(QStringLiteral(":/icons/org.qelt.QeltPcSimulator.png"))));

    // These nine headers and the cells list in refresh() must keep the same order.
    // OtherPartyColumn has to point at "Other party", the sixth of them, since both the stretching
    // and the width calculation depend on it.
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
    // Must follow the call for all columns, which would otherwise set this one back to its
    // contents' width.
    m_lines->horizontalHeader()->setSectionResizeMode(OtherPartyColumn, QHeaderView::Stretch);
    // Never narrower than this, nor than its headers (keepLineHeadersWhole).
    m_lines->setMinimumWidth(MinimumLinesWidth);
    // Tab goes on to the next control rather than from cell to cell, so the
    // buttons can be reached from the keyboard; the arrows move in the table.
    m_lines->setTabKeyNavigation(false);
    m_lines->setObjectName(QStringLiteral("lines"));
    m_lines->setAccessibleName(QStringLiteral("Lines"));
    m_log->setObjectName(QStringLiteral("operations"));
    m_log->setAccessibleName(QStringLiteral("Operations received"));
    m_eventLog->setObjectName(QStringLiteral("events"));
    m_eventLog->setAccessibleName(QStringLiteral("Events sent"));
    m_status->setObjectName(QStringLiteral("status"));
    m_result->setObjectName(QStringLiteral("result"));
    // Texts that came from a caller on the bus or from the configuration are
    // shown as they are, never as markup.
    m_status->setTextFormat(Qt::PlainText);
    m_result->setTextFormat(Qt::PlainText);
    // The two lines take the width they are given and cut what does not fit:
    // a long text (up to MaxShownChars) must not make the whole window as wide
    // as itself, and a wrapped one would take the height the controls need.
    for (QLabel* label : {m_status, m_result})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // The lines and the panels beside them above, the two logs below; the
    // handle between them moves, and both halves grow with the window.
    auto* top = new QWidget(this);
    // Spare width is shared three to one between the lines and the mobility sessions; the network
    // panel has no stretch and stays near its preferred width.
    auto* panels = new QHBoxLayout;
    panels->addWidget(m_lines, 3);
    panels->addWidget(buildNetwork());
    panels->addWidget(buildMobility(), 1);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addLayout(panels, 1);
    topLayout->addWidget(buildRaise());
    topLayout->addWidget(m_status);
    topLayout->addWidget(m_result);

    auto* logs = new QSplitter(Qt::Horizontal, this);
    logs->setObjectName(QStringLiteral("logs"));
    logs->addWidget(buildLog(QStringLiteral("Operations received"), m_log));
    logs->addWidget(buildLog(QStringLiteral("Events sent"), m_eventLog));
    logs->setChildrenCollapsible(false);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("split"));
    split->addWidget(top);
    split->addWidget(logs);
    split->setChildrenCollapsible(false);
    // On resizing, the two halves share the change in height three to two: of 100 pixels gained,
    // about 60 go to the controls and 40 to the logs.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);
    resize(1100, 760);

    connect(m_model->events(), &SoftphoneEvents::stateChanged, this, &SimWindow::scheduleRefresh);
    connect(m_model->events(), &SoftphoneEvents::eventRaised, this, &SimWindow::scheduleRefresh);
    // The operations and events reach their lists with the next redraw, not
    // one by one: a row added to a list lays out every row and repaints the
    // list, which would cost each call far more than the call itself.
    connect(m_service, &SoftphoneService::operationReceived, this, [this](const QString& line) {
        queueLine(m_pendingLog, line);
        scheduleRefresh();
    });
    // A refusal names no operation, so it is added to the newest one logged. This needs the
    // service to report an operation before its refusal, with no other operation in between.
    connect(m_service, &SoftphoneService::operationRefused, this,
            [this](const QString& reason, const QString& message) {
                const QString refusal = QStringLiteral("  -> refused, %1: %2").arg(reason, shown(message));
                // Queued lines are newer than any row in the list, so they come first. Their
                // redraw is already on its way, hence no scheduleRefresh() here. With nothing
                // queued, the operation was already drawn and its row is changed in place.
                if (!m_pendingLog.isEmpty()) {
                    m_pendingLog.last().refusal = refusal;
                    return;
                }
                if (QListWidgetItem* item = m_log->item(m_log->count() - 1))
                    markRefused(item, refusal);
            });
    // Sent: the model's, a scenario's, and those raised here. An event held
    // back while events are off never leaves, so it is not listed either.
    connect(m_service, &SoftphoneService::eventSent, this, [this](const SimEvent& event) {
        queueLine(m_pendingEvents, event.toString());
        scheduleRefresh();
    });
    // Both logs start again with a Reset, as the service's own log does.
    connect(m_service, &SoftphoneService::resetDone, this, [this] {
        // The queues are emptied along with the lists, or lines from before the reset would turn
        // up again at the next redraw.
        m_pendingLog.clear();
        m_pendingEvents.clear();
        m_log->clear();
        m_eventLog->clear();
        scheduleRefresh();
    });
    // Fills the window without waiting for a first signal. It comes after buildNetwork(), so that
    // the line box's provisional upper limit gives way to the model's real number of lines.
    refresh();
}

// The handlers read the caller, line and call boxes at the moment of the click, so nothing has to
// be kept in step while the user types.
QWidget* SimWindow::buildNetwork()
{
    m_caller->setObjectName(QStringLiteral("caller"));
    m_line->setObjectName(QStringLiteral("line"));
    m_callId->setObjectName(QStringLiteral("call"));

    m_caller->setPlaceholderText(QStringLiteral("caller id"));
    m_caller->setText(QStringLiteral("5551234"));
    // Zero is a real value here, shown as "any" and passed on as 0 for an incoming call. The limit
    // of 16 lasts only until refresh() sets it to the number of lines.
    m_line->setRange(0, 16);
    m_line->setSpecialValueText(QStringLiteral("any"));
    // A spin box clamps what it is given, so a call id above this limit would be shown, and acted
    // on, as 1000000.
    m_callId->setRange(0, 1000000);

    auto* incoming = new QPushButton(QStringLiteral("Incoming Call"), this);
    auto* answer = new QPushButton(QStringLiteral("Far End Answers"), this);
    auto* busy = new QPushButton(QStringLiteral("Far End Busy"), this);
    auto* hangUp = new QPushButton(QStringLiteral("Far End Hangs Up"), this);
    auto* mwi = new QPushButton(QStringLiteral("Message Waiting"), this);

    auto* network = new QGroupBox(QStringLiteral("Network"), this);
    network->setObjectName(QStringLiteral("network"));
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

    connect(incoming, &QPushButton::clicked, this, [this] {
        runAction(QStringLiteral("Incoming call"), [this] {
            // The new call's id goes straight into the call box, so the far-end buttons act on
            // that call next. If the model throws, setValue() is not reached and the old id stays.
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
            bool waiting = false;
            for (const auto& view : m_model->calls().lines()) {
                if (view.line == line)
                    waiting = view.mwi;
            }
            m_model->simulateMessageWaiting(line, !waiting);
        });
    });
    return network;
}

// Builds the chooser and the argument pages in one pass over contractEvents(). Entry n, page n and
// event n must stay together, because raiseChosenEvent() uses a single index for all three;
// sorting the chooser alone would raise the wrong event.
QWidget* SimWindow::buildRaise()
{
    auto* box = new QGroupBox(QStringLiteral("Raise an event"), this);
    box->setObjectName(QStringLiteral("raiseEvent"));
    m_eventName->setObjectName(QStringLiteral("eventName"));
    m_eventName->setAccessibleName(QStringLiteral("Event"));
    m_eventArguments->setObjectName(QStringLiteral("eventArguments"));

    // One page of arguments per signal, made from the contract's list; the
    // pages keep what was typed while another event is chosen, and the
    // widest of them sets the form's size, so choosing does not move the
    // rest of the window.
    constexpr int PairsPerRow = 3;
    for (const ContractEvent& event : contractEvents()) {
        m_eventName->addItem(event.name);
        auto* page = new QWidget(m_eventArguments);
        page->setObjectName(QStringLiteral("arguments") + event.name);
        auto* grid = new QGridLayout(page);
        grid->setContentsMargins(0, 0, 0, 0);
        // The field names start again at argument0 on every page, so a field can only be found by
        // searching within its own page.
        for (int i = 0; i < event.arguments.size(); ++i) {
            const ContractEvent::Argument& argument = event.arguments[i];
            auto* label = new QLabel(argument.name, page);
            auto* edit = new QLineEdit(page);
            edit->setObjectName(QStringLiteral("argument%1").arg(i));
            edit->setAccessibleName(argument.name);
            edit->setPlaceholderText(typeHint(argument.type));
            edit->setToolTip(QStringLiteral("%1: %2").arg(argument.name, typeHint(argument.type)));
            if (argument.type.id() == QMetaType::Int)
                edit->setText(QStringLiteral("0"));
            else if (argument.type.id() == QMetaType::Bool)
                edit->setText(QStringLiteral("true"));
            label->setBuddy(edit);
            // Each argument takes two grid columns, label then field, with three arguments to a
            // row. Argument 4, for example, lands in row 1 with its label in column 2 and its
            // field in column 3.
            grid->addWidget(label, i / PairsPerRow, 2 * (i % PairsPerRow));
            grid->addWidget(edit, i / PairsPerRow, 2 * (i % PairsPerRow) + 1);
            connect(edit, &QLineEdit::returnPressed, this, &SimWindow::raiseChosenEvent);
        }
        if (event.arguments.isEmpty())
            grid->addWidget(new QLabel(QStringLiteral("(no arguments)"), page), 0, 0);
        // The fields sit in the odd columns 1, 3 and 5; only these stretch, so the labels stay
        // narrow.
        for (int column = 1; column < 2 * PairsPerRow; column += 2)
            grid->setColumnStretch(column, 1);
        // An empty row after the last used one takes the spare height and keeps the fields at the
        // top of a page that is taller than it needs.
        grid->setRowStretch(grid->rowCount(), 1);
        m_eventArguments->addWidget(page);
    }
    // Connected after filling: the chooser and the stack each select their first entry by
    // themselves, so both already stand at 0.
    connect(m_eventName, &QComboBox::currentIndexChanged, m_eventArguments, &QStackedWidget::setCurrentIndex);

    auto* raise = new QPushButton(QStringLiteral("Raise"), box);
    raise->setObjectName(QStringLiteral("raise"));
    connect(raise, &QPushButton::clicked, this, &SimWindow::raiseChosenEvent);

    auto* layout = new QHBoxLayout(box);
    auto* chooser = new QVBoxLayout;
    chooser->addWidget(m_eventName);
    chooser->addWidget(raise);
    chooser->addStretch();
    layout->addLayout(chooser);
    layout->addWidget(m_eventArguments, 1);
    return box;
}

// The refreshMobility() call at the end gives the panel its first content; no service has been
// handed over at that point, so the note says so.
QWidget* SimWindow::buildMobility()
{
    auto* box = new QGroupBox(QStringLiteral("Mobility sessions"), this);
    box->setObjectName(QStringLiteral("mobilityPanel"));
    m_mobility->setObjectName(QStringLiteral("mobility"));
    m_mobility->setAccessibleName(QStringLiteral("Mobility sessions"));
    m_mobility->setColumnCount(2);
    m_mobility->setHorizontalHeaderLabels({QStringLiteral("Device"), QStringLiteral("User")});
    m_mobility->verticalHeader()->hide();
    m_mobility->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_mobility->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_mobility->setWordWrap(false);
    m_mobility->setTabKeyNavigation(false);
    m_mobility->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_mobilityNote->setObjectName(QStringLiteral("mobilityNote"));
    m_mobilityNote->setTextFormat(Qt::PlainText);
    m_mobilityNote->setWordWrap(true);
    // The text's own width is ignored, so a long address wraps within the panel instead of
    // widening it.
    m_mobilityNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(m_mobility, 1);
    layout->addWidget(m_mobilityNote);
    refreshMobility();
    return box;
}

QWidget* SimWindow::buildLog(const QString& title, QListWidget* list)
{
    auto* pane = new QWidget(this);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title, pane);
    label->setBuddy(list);
    layout->addWidget(label);
    layout->addWidget(list, 1);
    return pane;
}

// Switches to another mobility service, or to none when given null. It may be called repeatedly.
void SimWindow::watchMobility(MobilityService* mobility)
{
    // Without this the previous service would go on triggering redraws, and handing over the same
    // service twice would connect it twice.
    if (m_mobilityService)
        disconnect(m_mobilityService, nullptr, this, nullptr);
    m_mobilityService = mobility;
    if (mobility != nullptr)
        connect(mobility, &MobilityService::sessionsChanged, this, &SimWindow::refreshMobility);
    refreshMobility();
}

// Rebuilds the table and the note from the service's current sessions; no earlier rows are relied
// on.
void SimWindow::refreshMobility()
{
    QList<std::pair<QString, QString>> sessions;
    if (m_mobilityService) {
        // A row is "device:user"; either may hold a ':', so the row is cut
        // where the device on the left has the user on the right.
        for (const QString& row : m_mobilityService->sessions()) {
            qsizetype at = row.indexOf(QLatin1Char(':'));
            // Each colon is tried in turn until the service confirms the pair. For "a:b:c" with
            // user "c" on device "a:b", the first cut asks for the user of "a" and doesn't get
            // "b:c"; the second asks for "a:b", gets "c" and stops.
            while (at >= 0 && m_mobilityService->loggedOnUser(row.left(at)) != row.mid(at + 1))
                at = row.indexOf(QLatin1Char(':'), at + 1);
            // If no cut is confirmed, the first colon is used, so the session is still listed.
            if (at < 0)
                at = row.indexOf(QLatin1Char(':'));
            sessions.append({row.left(at), row.mid(at + 1)});
        }
    }
    // Shrinking the table deletes the surplus items, while growing it leaves new cells without
    // one. That is why the loop below creates items only where there are none and otherwise just
    // changes their text.
    m_mobility->setRowCount(int(sessions.size()));
    for (int row = 0; row < sessions.size(); ++row) {
        const QStringList cells{sessions[row].first, sessions[row].second};
        for (int column = 0; column < 2; ++column) {
            auto* item = m_mobility->item(row, column);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                m_mobility->setItem(row, column, item);
            }
            item->setText(shown(cells[column]));
        }
    }
    // A service whose port is 0 is described as no service, though any sessions it reports are
    // still in the table.
    if (!m_mobilityService || m_mobilityService->port() == 0)
        m_mobilityNote->setText(QStringLiteral("No mobility service"));
    else
        m_mobilityNote->setText(QStringLiteral("%1\n%2 logged on")
                                    .arg(shown(m_mobilityService->baseUrl().toString()))
                                    .arg(sessions.size()));
}

// Every way out after the index check leaves a message in the result line. The texts are checked
// before the events switch, so a typing mistake is reported even while events are off.
void SimWindow::raiseChosenEvent()
{
    const int index = m_eventName->currentIndex();
    // The chooser's index is -1 when it has no entries.
    if (index < 0 || index >= contractEvents().size())
        return;
    const ContractEvent& chosen = contractEvents()[index];
    QStringList texts;
    QWidget* page = m_eventArguments->widget(index);
    for (int i = 0; i < chosen.arguments.size(); ++i) {
        const auto* edit = page->findChild<QLineEdit*>(QStringLiteral("argument%1").arg(i));
        // A field that isn't found gives an empty text, so the list keeps one entry per argument
        // and the later ones don't move up.
        texts << (edit != nullptr ? edit->text() : QString());
    }
    QString error;
    const std::optional<SimEvent> event = eventFromTexts(chosen, texts, &error);
    if (!event) {
        m_result->setText(QStringLiteral("Raise: ") + shown(error));
        return;
    }
    // Asked before raising, because an event held back would otherwise be reported as sent.
    if (!m_model->eventsEnabled()) {
        m_result->setText(QStringLiteral("Raise %1: not sent, events are off").arg(shown(event->toString())));
        return;
    }
    m_service->raiseEvent(*event);
    m_result->setText(QStringLiteral("Raise %1: sent").arg(shown(event->toString())));
}

// Used both for a line about to be measured in flushLog() and for a row already on screen. In the
// second case the cleared size makes the list measure the longer text again.
void SimWindow::markRefused(QListWidgetItem* item, const QString& refusal)
{
    item->setText(item->text() + refusal);
    // The text grew: drop a size kept for the old one.
    item->setData(Qt::SizeHintRole, QVariant());
    item->setForeground(QColor(Qt::darkRed));
}

void SimWindow::queueLine(QList<PendingLine>& pending, const QString& text)
{
    // Kept as shown, and no more rows than the list holds: a storm between
    // two redraws costs the window no more memory than a full list.
    pending.append(PendingLine{now(), shown(text), QString()});
    // Each call adds a single line, so dropping the oldest one is enough to keep the limit.
    if (pending.size() > MaxLogLines)
        pending.removeFirst();
}

void SimWindow::flushLog(QListWidget* list, QList<PendingLine>& pending)
{
    // Leaving here also keeps the scroll position: a redraw that brings no new lines doesn't pull
    // a reader back to the bottom.
    if (pending.isEmpty())
        return;
    // The queue is emptied before the list is touched, so a line queued meanwhile waits for the
    // next redraw and is neither lost nor shown twice.
    const QList<PendingLine> lines = std::exchange(pending, {});
    for (const PendingLine& line : lines) {
        auto* item = new QListWidgetItem(line.time + QStringLiteral("  ") + line.text, list);
        // Must come before the measuring below, as it lengthens the text and clears any stored
        // size.
        if (!line.refusal.isEmpty())
            markRefused(item, line.refusal);
        // Measured once here, so that laying out the list again (after every
        // batch) reads the kept sizes instead of measuring a thousand texts.
        item->setSizeHint(list->sizeHintForIndex(list->model()->index(list->count() - 1, 0)));
    }
    // Trimmed after the whole batch, so the list can briefly hold up to twice MaxLogLines rows.
    // takeItem() hands the row over to the caller, who has to delete it.
    while (list->count() > MaxLogLines)
        delete list->takeItem(0);
    list->scrollToBottom();
}

// Accepting the event closes the window on screen; what follows from that is left to whoever
// listens to closeRequested.
void SimWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit closeRequested();
}

// Runs a model call and turns a SimError into text, such as "Far end busy: " and the error's
// message. Exceptions of other types are not caught. The redraw follows in both cases and
// directly, so the user sees the effect of a click without the usual delay.
void SimWindow::runAction(const QString& what, const std::function<void()>& action)
{
    try {
        action();
        m_result->setText(what + QStringLiteral(": done"));
    } catch (const SimError& error) {
        m_result->setText(what + QStringLiteral(": ") + shown(error.message));
    }
    refresh();
}

// The first request starts the wait and later ones join it without extending it: requests at 0, 10
// and 40 ms give one redraw at about 50 ms. A steady stream of signals therefore can't postpone
// the redraw for ever, and causes at most about 20 a second.
void SimWindow::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(50, this, [this] {
        // Cleared before drawing, so a change signalled during refresh() gets a redraw of its own.
        m_refreshQueued = false;
        refresh();
    });
}

void SimWindow::keepLineHeadersWhole()
{
    // The caller's column stretches into what the others leave; the table
    // is kept at least as wide as the others' texts and the caller's header,
    // so that no header is ever cut.
    const QHeaderView* header = m_lines->horizontalHeader();
    // The scroll bar's width is always counted, so the headers still fit when enough lines appear
    // to need it.
    int needed = 2 * m_lines->frameWidth() + m_lines->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < header->count(); ++column) {
        const int title = header->sectionSizeHint(column);
        // A column counts with the wider of header and texts: 40 and 65 pixels give 65. The
        // caller's column counts with its header alone, whatever its texts need. The cast is there
        // because QTableView makes sizeHintForColumn() protected while the base class has it
        // public; the table's own version still runs.
        needed +=
            column == OtherPartyColumn
                ? title
                : qMax(title, static_cast<const QAbstractItemView*>(m_lines)->sizeHintForColumn(column));
    }
    m_lines->setMinimumWidth(qMax(MinimumLinesWidth, needed));
}

// Redraws everything from the model's present state, so a missed or merged signal does no harm.
// The logs are flushed first, and the table is filled before its width is worked out.
void SimWindow::refresh()
{
    flushLog(m_log, m_pendingLog);
    flushLog(m_eventLog, m_pendingEvents);
    const QList<SoftphoneModel::LineView> lines = m_model->calls().lines();
    QHash<int, SoftphoneModel::CallView> calls;
    for (const SoftphoneModel::CallView& call : m_model->calls().calls())
        calls.insert(call.id, call);
    m_lines->setRowCount(int(lines.size()));
    for (int row = 0; row < lines.size(); ++row) {
        const SoftphoneModel::LineView& line = lines[row];
        // A line whose call id isn't among the calls gets a default CallView, so the row can be
        // filled without a special case.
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
        // The call box follows only an id higher than any seen so far, which leaves a number typed
        // by hand alone. With 7 the newest and 5 typed in, redraws keep the 5 until call 8
        // appears.
        if (line.callId > m_newestCallId) {
            m_newestCallId = line.callId;
            m_callId->setValue(line.callId);
        }
    }
    // If the chosen line is above the new maximum, the spin box lowers it to that maximum.
    m_line->setMaximum(int(lines.size()));
    // Comes after the cells are written, because it measures their texts.
    keepLineHeadersWhole();

    auto muted = [](bool on) { return on ? QStringLiteral(" (muted)") : QString(); };
    QStringList status;
    status
        << QStringLiteral("Mic %1%2").arg(m_model->audio().micLevel()).arg(muted(m_model->audio().micMuted()))
        << QStringLiteral("Speaker %1%2")
               .arg(m_model->audio().speakerLevel())
               .arg(muted(m_model->audio().speakerMuted()))
        << (m_model->audio().recording() ? QStringLiteral("Recording on") : QStringLiteral("Recording off"))
        << (m_model->audio().recordAllCalls() ? QStringLiteral("Record all on")
                                              : QStringLiteral("Record all off"))
        << QStringLiteral("ACD: ") + shown(m_model->acd().stateText());
    // The five parts above are always shown; from here on a part appears only while it applies, so
    // the line stays short in the normal state.
    if (m_model->calls().parkedCount() > 0)
        status << QStringLiteral("Parked: %1").arg(m_model->calls().parkedCount());
    if (m_model->audio().playing())
        status << QStringLiteral("Playing");
    if (m_model->calls().doNotDisturb())
        status << QStringLiteral("DND");
    if (!m_model->eventsEnabled())
        status << QStringLiteral("events off");
    if (m_service->responseDelay() > 0)
        status << QStringLiteral("reply delay %1 ms").arg(m_service->responseDelay());
    m_status->setText(status.join(QStringLiteral("  |  ")));
}
