// The simulator's own window: its network buttons act on the model, its table
// shows the lines with their calls, its logs show the operations received
// over the bus (refusals marked) and the events sent, each with its time; its
// form raises any signal of the contract, and its mobility panel follows the
// sessions of the mobility service.
#include "contract/qeltpccontract.h"
#include "mobilityform.h"
#include "sim-window/simwindow.h"
#include "sim/mobilityservice.h"
#include "sim/simconfig.h"
#include "sim/simevent.h"
#include "sim/softphonemodel.h"
#include "sim/softphoneservice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QXmlStreamReader>
#include <algorithm>

namespace {

// Drives a real simulator window through its widgets, found by object name or button text, and
// checks what follows in the model, on the session bus and in the window's own table, labels and
// logs. Before each test init() builds a model, a service on that model and a window on both, and
// cleanup() takes them down in reverse. Tests that need the bus call serveOnTheBus() first and
// then send(), which keeps the event loop turning because service and client share one thread. The
// model works through pending actions and the window redraws a little later, so checks come after
// settle() or poll with QTRY macros. Zero delays in the shared configuration keep those waits
// short.
SimConfig windowConfig()
{
    SimConfig config;
    config.ringbackDelayMs = 0;
    config.registerDelayMs = 0;
    config.keepAliveSeconds = 0;
    // The far end never answers by itself: the window's buttons decide.
    config.defaultFarEnd = FarEndRule{FarEndRule::Kind::NoAnswer, 0};
    return config;
}

// A row of a log without its time, once it is checked that the row starts
// with one (hh:mm:ss.zzz and two spaces).
QString withoutTime(const QListWidgetItem* item)
{
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  "));
    // QListWidget::item() gives null for a row out of range, as for count() - 1 on a list still
    // empty. Such an item ends up as "<no time> <no row>", so a polling QTRY_COMPARE can run
    // before the first row exists.
    const QString text = item != nullptr ? item->text() : QStringLiteral("<no row>");
    const QRegularExpressionMatch match = time.match(text);
    return match.hasMatch() ? text.mid(match.capturedLength()) : QStringLiteral("<no time> ") + text;
}

// The signals of org.qelt.QeltPc1 with their arguments' names, read from the
// interface file itself.
QList<std::pair<QString, QStringList>> contractSignals()
{
    QFile file(QStringLiteral(QELT_SOURCE_DIR "/dbus/org.qelt.QeltPc1.xml"));
    QList<std::pair<QString, QStringList>> found;
    if (!file.open(QIODevice::ReadOnly))
        return found;
    QXmlStreamReader xml(&file);
    bool inSignal = false;
    // atEnd() also becomes true on a parse error, so a malformed file ends the loop with the
    // signals read up to there.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"signal") {
            // The pair starts with no arguments; the arg elements that follow are added to the
            // last pair, which is therefore the signal now open.
            found.append({xml.attributes().value(QStringLiteral("name")).toString(), {}});
            inSignal = true;
        } else if (xml.isEndElement() && xml.name() == u"signal") {
            inSignal = false;
        } else if (inSignal && xml.isStartElement() && xml.name() == u"arg") {
            // The inSignal flag keeps out the arg elements of methods, which have the same tag.
            // Without it they would be added to the signal before them, or last() would be called
            // on an empty list.
            found.last().second << xml.attributes().value(QStringLiteral("name")).toString();
        }
    }
    return found;
}

} // namespace

// The signals of one name that reach the default connection.
class SignalCatcher : public QObject
{
    Q_OBJECT

public:
    // Messages in the order of arrival; a test reads the member name and the arguments from them.
    QList<QDBusMessage> caught;

public slots:
    // Takes the whole message instead of typed parameters, so the one slot can be connected to any
    // signal of the contract whatever its signature. It is connected by name through SLOT(), so it
    // has to stay a slot with exactly this parameter type.
    void onSignal(const QDBusMessage& message) { caught << message; }
};

// Qt Test runs the private slots as tests, with init() before and cleanup() after each one, and
// once more for each row of a matching _data() slot. The helpers are plain private methods so that
// they are not taken for tests.
class TestSimWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void incomingCallAndFarEndHangsUp();
    void farEndAnswersOrIsBusy_data();
    void farEndAnswersOrIsBusy();
    void refusedButtonShowsWhy();
    void messageWaitingToggles();
    void operationLogMarksRefusals();
    void resetEmptiesBothLogs();
    void operationLogKeepsTheNewestLines();
    void textsFromTheBusAreNotMarkup();
    void longOperationsAreCut_data();
    void longOperationsAreCut();
    void longTextsInTheTableAndStatusAreCut();
    void eventChoicesAreTheContractsSignals();
    void raisedEventGoesOnTheBus_data();
    void raisedEventGoesOnTheBus();
    void badArgumentTextIsRefused_data();
    void badArgumentTextIsRefused();
    void eventsLogListsWhatIsSent();
    void eventsLogKeepsTheNewestAndCutsLongRows();
    void mobilityPanelFollowsLoginAndLogout();
    void resizesWithoutOverlap();
    void tabLeavesTheTablesAndReachesEveryButton_data();
    void tabLeavesTheTablesAndReachesEveryButton();
    void lineHeadersAreNeverCut();
    void windowHasItsIcon();

private:
    QPushButton* button(const QString& text) const;
    QStringList row(int line) const;
    QStringList events() const;
    void settle() const;
    // Exports the service on a connection of its own; send() calls it from the
    // default connection without a blocking call (both live on this thread).
    bool serveOnTheBus();
    QDBusMessage send(const QString& method, const QVariantList& args);
    // Builds the model, service and window anew with one ACD agent that may
    // give any not-ready reason; the window is not shown. Gives the config.
    SimConfig withAnAgent();
    // Chooses the event in the form and types the texts into its arguments.
    void chooseEvent(const QString& name, const QStringList& texts);
    // Null when the window has no list of that name; the tests use the pointer directly.
    QListWidget* eventLog() const { return m_window->findChild<QListWidget*>(QStringLiteral("events")); }
    QString result() const { return m_window->findChild<QLabel*>(QStringLiteral("result"))->text(); }

    // Declared in the order of dependence: the service holds a pointer to the model, and the
    // window pointers to both. Members are destroyed in reverse order, so the window goes first
    // even without cleanup().
    std::unique_ptr<SoftphoneModel> m_model;
    std::unique_ptr<SoftphoneService> m_service;
    std::unique_ptr<SimWindow> m_window;
    // Filled by the connection made in init(), without the DisplayUpdate events. withAnAgent()
    // replaces the model and does not connect again, so tests that call it cannot use events().
    QList<SimEvent> m_events;
};

SimConfig TestSimWindow::withAnAgent()
{
    SimConfig config = windowConfig();
    config.acdAgents = {{QStringLiteral("agent1"), QStringLiteral("pw1"), QString()}};
    config.notReadyReasons.clear(); // any reason is accepted
    // The window and the service go before the model is replaced, since the assignment below
    // destroys the old model while they would still point to it.
    m_window.reset();
    m_service.reset();
    m_model = std::make_unique<SoftphoneModel>(config);
    m_service = std::make_unique<SoftphoneService>(m_model.get());
    m_window = std::make_unique<SimWindow>(m_model.get(), m_service.get());
    return config;
}

void TestSimWindow::init()
{
    m_model = std::make_unique<SoftphoneModel>(windowConfig());
    m_service = std::make_unique<SoftphoneService>(m_model.get());
    m_window = std::make_unique<SimWindow>(m_model.get(), m_service.get());
    m_window->show();
    m_events.clear();
    // Records straight from the model, before the bus and independent of the window's log.
    // DisplayUpdate is left out so that the tests can compare exact lists of the call and line
    // events.
    connect(m_model->events(), &SoftphoneEvents::eventRaised, this, [this](const SimEvent& e) {
        if (e.name != QLatin1String("DisplayUpdate"))
            m_events << e;
    });
}

void TestSimWindow::cleanup()
{
    // Closes the named connection even if the test never opened it, which does nothing. Left open,
    // connectToBus() would hand the next test the connection already known by that name instead of
    // a new one.
    QDBusConnection::disconnectFromBus(QStringLiteral("served"));
    // Users before what they use: the window points to the service and the model, the service to
    // the model.
    m_window.reset();
    m_service.reset();
    m_model.reset();
}

// Finds the first push button with exactly this text, so a changed label or an added mnemonic
// gives null here. The button that raises events is looked up by its object name instead.
QPushButton* TestSimWindow::button(const QString& text) const
{
    for (QPushButton* candidate : m_window->findChildren<QPushButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// Takes the line number as the user sees it, counted from 1, and reads table row line - 1. A cell
// without an item counts as empty text, and an absent table gives an empty list, so both show up
// as a failed comparison and not as a crash.
QStringList TestSimWindow::row(int line) const
{
    const auto* table = m_window->findChild<QTableWidget*>(QStringLiteral("lines"));
    QStringList cells;
    for (int column = 0; table && column < table->columnCount(); ++column) {
        const QTableWidgetItem* item = table->item(line - 1, column);
        cells << (item ? item->text() : QString());
    }
    return cells;
}

// Writes the recorded events as text, for example MWI(1, 3), so that name, argument order and
// quoting are compared in one go.
QStringList TestSimWindow::events() const
{
    QStringList texts;
    for (const SimEvent& e : m_events)
        texts << e.toString();
    return texts;
}

// Waits for the model first and for the redraw second; the other way round, the redraw could come
// before the last change. A timeout fails the test but returns from this helper alone, so the
// caller runs on to its next check.
void TestSimWindow::settle() const
{
    QVERIFY(QTest::qWaitFor([this] { return m_model->pendingActions() == 0; }, 5000));
    // The window redraws a moment after a change.
    QTest::qWait(80);
}

bool TestSimWindow::serveOnTheBus()
{
    // A second connection gives the service its own unique bus name. Calls and signals then really
    // travel through the bus daemon, although both ends are in this process.
    QDBusConnection served =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("served"));
    return served.isConnected() && m_service->registerOn(served);
}

QDBusMessage TestSimWindow::send(const QString& method, const QVariantList& args)
{
    // Looks up the connection opened by serveOnTheBus() by its name; it does not open a new one.
    const QDBusConnection served(QStringLiteral("served"));
    QDBusMessage message =
        QDBusMessage::createMethodCall(served.baseService(), SoftphoneService::objectPath(),
                                       QString::fromLatin1(QeltPcContract::Interface), method);
    message.setArguments(args);
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message, 5000);
    // Waiting here runs the event loop, which lets the service on this same thread receive the
    // call and answer it. After a timeout reply() gives an invalid message, which is neither a
    // reply nor an error, so the callers' type checks fail.
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 5000))
        qWarning("no answer from the service");
    // Errors come back as a message of type ErrorMessage and not as a failure, so a test can
    // expect a refusal.
    return pending.reply();
}

void TestSimWindow::incomingCallAndFarEndHangsUp()
{
    m_window->findChild<QLineEdit*>(QStringLiteral("caller"))->setText(QStringLiteral("5550100"));
    m_window->findChild<QSpinBox*>(QStringLiteral("line"))->setValue(2);

    QTest::mouseClick(button(QStringLiteral("Incoming Call")), Qt::LeftButton);
    settle();

    // The nine columns in order: line, number, name, state, call, far number, direction, then two
    // that are empty here. The last is the message waiting mark, as messageWaitingToggles() shows.
    QCOMPARE(row(2), (QStringList{"2", "202", "Line 2", "Ringing", "1", "5550100", "in", "", ""}));
    // The form has picked up the new call's id by itself, which is why the next click reaches call
    // 1 without setting the field.
    QCOMPARE(m_window->findChild<QSpinBox*>(QStringLiteral("call"))->value(), 1);
    // Order matters as well as content: the call is announced before its line changes. Line state
    // 4 goes with "Ringing" in the table, and 0 below with "Idle".
    QCOMPARE(events(), (QStringList{"IncomingCall(1, \"202\", \"5550100\")",
                                    "LineUpdate(2, 1, \"Line 2\", \"202\", 4, \"5550100\", 2, 0, 2)"}));
    // Forgets the events of the first half, so that the next comparison covers the hang-up alone.
    m_events.clear();

    QTest::mouseClick(button(QStringLiteral("Far End Hangs Up")), Qt::LeftButton);
    settle();

    QCOMPARE(row(2), (QStringList{"2", "202", "Line 2", "Idle", "", "", "", "", ""}));
    QCOMPARE(events(), (QStringList{"DestinationHangUp(1)",
                                    "LineUpdate(2, 1, \"Line 2\", \"202\", 0, \"\", 0, 0, 2)"}));
    QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("result"))->text(),
             QStringLiteral("Far end hangs up: done"));
}

void TestSimWindow::farEndAnswersOrIsBusy_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("event");
    QTest::newRow("answers") << "Far End Answers"
                             << "Connected"
                             << "DestinationPickUp(1)";
    QTest::newRow("busy") << "Far End Busy"
                          << "Busy"
                          << "DestinationBusy(1)";
}

void TestSimWindow::farEndAnswersOrIsBusy()
{
    QFETCH(QString, button);
    QFETCH(QString, state);
    QFETCH(QString, event);
    m_model->calls().makeCall(QStringLiteral("2001"));
    settle();
    // mid(3, 4) takes the columns state, call, far number and direction. The call stays in
    // Ringback because the configured far end does not answer, so the state checked below can come
    // only from the button.
    QCOMPARE(row(1).mid(3, 4), (QStringList{"Ringback", "1", "2001", "out"}));
    // The newest call is the one the buttons act on.
    QCOMPARE(m_window->findChild<QSpinBox*>(QStringLiteral("call"))->value(), 1);
    m_events.clear();

    // The fetched column hides the method of the same name, hence this->.
    QTest::mouseClick(this->button(button), Qt::LeftButton);
    settle();

    QCOMPARE(row(1).at(3), state);
    // Looks for the one event among the others, since the line updates that go with it are not the
    // point here.
    QVERIFY2(events().contains(event), qPrintable(events().join(QLatin1Char(' '))));
}

void TestSimWindow::refusedButtonShowsWhy()
{
    // No call yet: the far end of call 0 cannot answer.
    QTest::mouseClick(button(QStringLiteral("Far End Answers")), Qt::LeftButton);

    // Checked before settle(): the click runs the button's handler at once, so the message is
    // there when mouseClick() returns.
    QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("result"))->text(),
             QStringLiteral("Far end answers: There is no call with id 0"));
    settle();
    // A refused action must leave no trace in the model, not even a line update.
    QCOMPARE(events(), QStringList());
}

void TestSimWindow::messageWaitingToggles()
{
    m_window->findChild<QSpinBox*>(QStringLiteral("line"))->setValue(3);

    QTest::mouseClick(button(QStringLiteral("Message Waiting")), Qt::LeftButton);
    settle();
    QCOMPARE(row(3).constLast(), QStringLiteral("yes"));
    QTest::mouseClick(button(QStringLiteral("Message Waiting")), Qt::LeftButton);
    settle();

    QCOMPARE(row(3).constLast(), QString());
    // The same button sets and then clears the mark. The first argument of MWI and the eighth of
    // LineUpdate go from 1 to 0 together, while the line stays idle with no call.
    QCOMPARE(events(), (QStringList{"MWI(1, 3)", "LineUpdate(3, 0, \"Line 3\", \"203\", 0, \"\", 0, 1, 3)",
                                    "MWI(0, 3)", "LineUpdate(3, 0, \"Line 3\", \"203\", 0, \"\", 0, 0, 3)"}));
}

void TestSimWindow::operationLogMarksRefusals()
{
    QVERIFY(serveOnTheBus());
    QCOMPARE(send(QStringLiteral("MicVolumeUp"), {}).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(send(QStringLiteral("SendDtmf"), {QStringLiteral("x")}).type(), QDBusMessage::ErrorMessage);

    const auto* log = m_window->findChild<QListWidget*>(QStringLiteral("operations"));
    // The list takes the operations in batches, with the window's next redraw.
    QTRY_COMPARE(log->count(), 2);
    // Rows are appended, so the oldest operation is at the top.
    QCOMPARE(withoutTime(log->item(0)), QStringLiteral("MicVolumeUp()"));
    QCOMPARE(withoutTime(log->item(1)),
             QStringLiteral("SendDtmf(\"x\")  -> refused, InvalidArgument: Not a DTMF digit: \"x\""));
    // The log the simulator interface returns keeps the calls only.
    QCOMPARE(m_service->operationLog(), (QStringList{"MicVolumeUp()", "SendDtmf(\"x\")"}));
}

void TestSimWindow::resetEmptiesBothLogs()
{
    QVERIFY(serveOnTheBus());
    const auto* log = m_window->findChild<QListWidget*>(QStringLiteral("operations"));
    QCOMPARE(send(QStringLiteral("MakeCall"), {QStringLiteral("5551234")}).type(),
             QDBusMessage::ReplyMessage);
    // One wait for both lists. The number of events a call sends is left open, since this test is
    // about emptying the lists.
    QTRY_VERIFY(log->count() == 1 && eventLog()->count() >= 1);

    // Rows still waiting for the next redraw go too: nothing from before
    // the Reset comes back after it.
    QCOMPARE(send(QStringLiteral("MicVolumeUp"), {}).type(), QDBusMessage::ReplyMessage);
    // Called directly and right after the reply, so no turn of the event loop comes between the
    // operation above and the Reset. Over the bus, waiting for the answer would give the window
    // time to draw the waiting row first.
    m_service->Reset();
    settle();
    // settle() has waited past a redraw, so a row still held back for drawing would have appeared
    // by now.
    QCOMPARE(log->count(), 0);
    QCOMPARE(eventLog()->count(), 0);

    // And they fill again afterwards.
    QCOMPARE(send(QStringLiteral("MicVolumeDown"), {}).type(), QDBusMessage::ReplyMessage);
    settle();
    QCOMPARE(log->count(), 1);
    QCOMPARE(withoutTime(log->item(0)), QStringLiteral("MicVolumeDown()"));
    QVERIFY(eventLog()->count() >= 1);
}

void TestSimWindow::operationLogKeepsTheNewestLines()
{
    QVERIFY(serveOnTheBus());
    auto name = [](int i) { return QStringLiteral("take%1").arg(i); };
    auto line = [&](int i) { return QStringLiteral("SetRecordingFileName(\"%1\")").arg(name(i)); };
    const auto* log = m_window->findChild<QListWidget*>(QStringLiteral("operations"));
    // These five are drawn before the flood starts, so the trimming has to drop rows already in
    // the list as well as keep the new ones.
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(send(QStringLiteral("SetRecordingFileName"), {name(i)}).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(log->count(), 5);

    // More than the list holds, sent without waiting, so that they arrive
    // between two redraws; one of them is refused.
    const QDBusConnection served(QStringLiteral("served"));
    QList<QDBusPendingCall> pending;
    for (int i = 6; i <= 1005; ++i) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            served.baseService(), SoftphoneService::objectPath(),
            QString::fromLatin1(QeltPcContract::Interface), QStringLiteral("SetRecordingFileName"));
        // Operation 1000 has a slash in its name and is the one refused. It lies near the end, so
        // it is still in the list after trimming.
        message.setArguments({i == 1000 ? QStringLiteral("a/b") : name(i)});
        pending << QDBusConnection::sessionBus().asyncCall(message, 5000);
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Refusals count as finished too; the aim is to have all 1000 answers in before the
            // list is read.
            return std::all_of(pending.cbegin(), pending.cend(),
                               [](const auto& p) { return p.isFinished(); });
        },
        10000));

    QTRY_COMPARE(withoutTime(log->item(log->count() - 1)), line(1005));
    // Operations 1 to 1005 were sent and 1000 rows stay, so 1 to 5 are gone and row k holds
    // operation k + 6. Row 0 is therefore take6, and the refused operation 1000 is at row 994,
    // written 1000 - 6.
    QCOMPARE(log->count(), 1000);
    QCOMPARE(withoutTime(log->item(0)), line(6));
    QCOMPARE(withoutTime(log->item(1000 - 6)),
             QStringLiteral("SetRecordingFileName(\"a/b\")  -> refused, "
                            "InvalidArgument: A recording file name must not "
                            "contain a directory"));
    QCOMPARE(log->item(1000 - 6)->foreground().color(), QColor(Qt::darkRed));
    // The row just above, operation 999, has no brush of its own, which shows that the red is set
    // per row and does not spread to its neighbours.
    QCOMPARE(log->item(1000 - 7)->foreground().style(), Qt::NoBrush);
}

void TestSimWindow::textsFromTheBusAreNotMarkup()
{
    const SimConfig config = withAnAgent();
    QVERIFY(serveOnTheBus());
    const QString server = config.acdServer, port = config.acdPort;
    const QVariantList login{server, port, QStringLiteral("agent1"), QStringLiteral("pw1"),
                             QStringLiteral("201")};
    QCOMPARE(send(QStringLiteral("AcdLogin"), login).arguments(), QVariantList{true});

    const QVariantList reason{server, port, QStringLiteral("<b>Lunch</b>")};
    QCOMPARE(send(QStringLiteral("AcdNotReady"), reason).arguments(), QVariantList{true});
    settle();

    const auto* status = m_window->findChild<QLabel*>(QStringLiteral("status"));
    QVERIFY(status->text().contains(QStringLiteral("ACD: Not ready - <b>Lunch</b>")));
    // text() gives back the raw string whatever the format, so the check above would pass even if
    // the label drew bold text. The format is what proves that the tags are shown as typed; a
    // QLabel left on its automatic format would interpret them.
    QCOMPARE(status->textFormat(), Qt::PlainText);
    QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("result"))->textFormat(), Qt::PlainText);
}

void TestSimWindow::longOperationsAreCut_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("shown");

    const QString ellipsis(QChar(0x2026));
    // The window shows 300 characters of a row and "…"; a refusal is cut on
    // its own, so that the reason stays in sight.
    QTest::newRow("accepted") << "SetRecordingFileDir" << QVariantList{QString(5000, QLatin1Char('d'))}
                              << QStringLiteral("SetRecordingFileDir(\"") + QString(279, QLatin1Char('d')) +
                                     ellipsis;
    QTest::newRow("refused, the message repeats the text")
        << "SendSoftkey" << QVariantList{QString(5000, QLatin1Char('k')), -1, -1}
        << QStringLiteral("SendSoftkey(\"") + QString(287, QLatin1Char('k')) + ellipsis +
               QStringLiteral("  -> refused, InvalidArgument: Unknown softkey: \"") +
               QString(282, QLatin1Char('k')) + ellipsis;
    QTest::newRow("refused, over the text bound")
        << "MakeCall" << QVariantList{QString(qsizetype{1024} * 1024, QLatin1Char('7'))}
        << QStringLiteral("MakeCall(\"") + QString(290, QLatin1Char('7')) + ellipsis +
               QStringLiteral("  -> refused, InvalidArgument: Argument 1 of MakeCall is longer than "
                              "65536 bytes");
    QTest::newRow("short rows stay whole")
        << "MakeCall" << QVariantList{QStringLiteral("2001")} << QStringLiteral("MakeCall(\"2001\")");
}

void TestSimWindow::longOperationsAreCut()
{
    QFETCH(QString, method);
    QFETCH(QVariantList, args);
    QFETCH(QString, shown);
    QVERIFY(serveOnTheBus());

    // The answer is ignored, because the rows contain accepted and refused calls and the list must
    // show both.
    send(method, args);

    const auto* log = m_window->findChild<QListWidget*>(QStringLiteral("operations"));
    QTRY_COMPARE(log->count(), 1);
    QCOMPARE(withoutTime(log->item(0)), shown);
}

void TestSimWindow::longTextsInTheTableAndStatusAreCut()
{
    const SimConfig config = withAnAgent();
    m_window->show();
    const QString server = config.acdServer, port = config.acdPort;

    // Set on the model directly, so the long texts do not pass the service's checks of arguments
    // first.
    m_model->simulateIncomingCall(1, QString(5000, QLatin1Char('5')));
    QVERIFY(m_model->acd().login(server, port, QStringLiteral("agent1"), QStringLiteral("pw1"), QString()));
    QVERIFY(m_model->acd().notReady(server, port, QString(5000, QLatin1Char('r'))));
    settle();

    const QString ellipsis(QChar(0x2026));
    QCOMPARE(row(1).at(5), QString(300, QLatin1Char('5')) + ellipsis);
    const QString status = m_window->findChild<QLabel*>(QStringLiteral("status"))->text();
    // The 300 characters are counted from "Not ready - ", which has 12, leaving 288 of the reason.
    // The "ACD: " before it is not counted.
    QVERIFY2(status.contains(QStringLiteral("ACD: Not ready - ") + QString(288, QLatin1Char('r')) + ellipsis),
             qPrintable(status.left(200)));
    // One character more must not be there, so the cut is exact and the full text does not appear
    // elsewhere in the status.
    QVERIFY(!status.contains(QString(289, QLatin1Char('r'))));
}

// Picks the event and fills its page as a user would, without raising it. The texts must cover all
// arguments of the event, because a field left over fails the test. The checks return from this
// helper alone, so a caller that must stop has to ask currentTestFailed().
void TestSimWindow::chooseEvent(const QString& name, const QStringList& texts)
{
    auto* choice = m_window->findChild<QComboBox*>(QStringLiteral("eventName"));
    QVERIFY(choice != nullptr);
    const int index = choice->findText(name);
    QVERIFY2(index >= 0, qPrintable(name));
    choice->setCurrentIndex(index);
    const QWidget* page =
        m_window->findChild<QStackedWidget*>(QStringLiteral("eventArguments"))->currentWidget();
    // The page shown must belong to the name chosen; this catches a list and a stack of pages that
    // are sorted differently.
    QCOMPARE(page->objectName(), QStringLiteral("arguments") + name);
    for (int i = 0; i < texts.size(); ++i) {
        // Searched within the page, since every page numbers its own fields from argument0.
        auto* edit = page->findChild<QLineEdit*>(QStringLiteral("argument%1").arg(i));
        QVERIFY2(edit != nullptr, qPrintable(QStringLiteral("%1 has no argument %2").arg(name).arg(i)));
        edit->setText(texts[i]);
    }
    QVERIFY(page->findChild<QLineEdit*>(QStringLiteral("argument%1").arg(texts.size())) == nullptr);
}

void TestSimWindow::eventChoicesAreTheContractsSignals()
{
    const QList<std::pair<QString, QStringList>> contract = contractSignals();
    QVERIFY(!contract.isEmpty());
    const auto* choice = m_window->findChild<QComboBox*>(QStringLiteral("eventName"));
    const auto* pages = m_window->findChild<QStackedWidget*>(QStringLiteral("eventArguments"));
    QStringList names;
    for (int i = 0; i < choice->count(); ++i)
        names << choice->itemText(i);
    QStringList expected;
    QHash<QString, QStringList> arguments;
    for (const auto& signal : contract) {
        expected << signal.first;
        arguments.insert(signal.first, signal.second);
    }
    // By name, ignoring case, as a person looks for one.
    expected.sort(Qt::CaseInsensitive);
    // Compares the whole list in order, so a signal added to the interface file but not to the
    // form fails here, and so does an event that the contract does not have.
    QCOMPARE(names, expected);
    // Each form asks for the signal's arguments, by their names, in order.
    QCOMPARE(pages->count(), int(contract.size()));
    for (int i = 0; i < pages->count(); ++i) {
        QStringList asked;
        // Ends at the first number without a field, so the fields must be numbered from 0 without
        // gaps.
        for (int k = 0;; ++k) {
            const auto* edit = pages->widget(i)->findChild<QLineEdit*>(QStringLiteral("argument%1").arg(k));
            if (edit == nullptr)
                break;
            asked << edit->accessibleName();
        }
        // Page i goes with entry i of the list, whose order was checked above. A signal without
        // arguments must have a page with no fields, giving two empty lists.
        QCOMPARE(asked, arguments.value(names[i]));
    }
}

// One row per event with the texts typed and the typed values expected on the bus. Some rows also
// test the reading of texts: " 5 " becomes 5, "False" becomes false whatever its case, an empty
// text is accepted for a string argument, and quotes or tags pass unchanged.
void TestSimWindow::raisedEventGoesOnTheBus_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QVariantList>("args");

    QTest::newRow("Buttons") << "Buttons" << QStringList{"7"} << QVariantList{7};
    QTest::newRow("CallParkReturned")
        << "CallParkReturned" << QStringList{"5550100"} << QVariantList{QStringLiteral("5550100")};
    QTest::newRow("ConnectionKeepAlive") << "ConnectionKeepAlive" << QStringList{} << QVariantList{};
    QTest::newRow("ConnectionStateChanged")
        << "ConnectionStateChanged" << QStringList{"1"} << QVariantList{1};
    QTest::newRow("DestinationBusy") << "DestinationBusy" << QStringList{"3"} << QVariantList{3};
    QTest::newRow("DestinationHangUp") << "DestinationHangUp" << QStringList{"4"} << QVariantList{4};
    QTest::newRow("DestinationPickUp") << "DestinationPickUp" << QStringList{" 5 "} << QVariantList{5};
    QTest::newRow("DisplayUpdate") << "DisplayUpdate" << QStringList{"Connected \"123\"", "2"}
                                   << QVariantList{QStringLiteral("Connected \"123\""), 2};
    QTest::newRow("IncomingCall") << "IncomingCall" << QStringList{"9", "201", "<b>5551234</b>"}
                                  << QVariantList{9, QStringLiteral("201"), QStringLiteral("<b>5551234</b>")};
    QTest::newRow("LineUpdate")
        << "LineUpdate" << QStringList{"1", "2", "Line 1", "201", "5", "123", "1", "0", "1"}
        << QVariantList{1, 2, QStringLiteral("Line 1"), QStringLiteral("201"), 5, QStringLiteral("123"), 1,
                        0, 1};
    QTest::newRow("MicVolume") << "MicVolume" << QStringList{"4", "1"} << QVariantList{4, 1};
    QTest::newRow("MWI") << "MWI" << QStringList{"1", "2"} << QVariantList{1, 2};
    QTest::newRow("SnapShotEnd") << "SnapShotEnd" << QStringList{} << QVariantList{};
    QTest::newRow("SnapShotStart") << "SnapShotStart" << QStringList{} << QVariantList{};
    QTest::newRow("SpeedDialUpdate") << "SpeedDialUpdate" << QStringList{"4", "", "0", "4"}
                                     << QVariantList{4, QString(), 0, 4};
    QTest::newRow("SpkVolume") << "SpkVolume" << QStringList{"-1"} << QVariantList{-1};
    QTest::newRow("StationRegister") << "StationRegister" << QStringList{"False"} << QVariantList{false};
}

void TestSimWindow::raisedEventGoesOnTheBus()
{
    QFETCH(QString, event);
    QFETCH(QStringList, texts);
    QFETCH(QVariantList, args);
    QVERIFY(serveOnTheBus());
    const QDBusConnection served(QStringLiteral("served"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    SignalCatcher catcher;
    const QString interface = QString::fromLatin1(QeltPcContract::Interface);
    // Subscribes on the default connection to signals from the unique name of the served one, so
    // that signals from another program using the same interface are not caught.
    QVERIFY(bus.connect(served.baseService(), SoftphoneService::objectPath(), interface, event, &catcher,
                        SLOT(onSignal(QDBusMessage))));
    // A call on the same connection: the match rule is in place once it returns.
    QVERIFY(bus.interface()->isServiceRegistered(served.baseService()).value());

    chooseEvent(event, texts);
    // A failed check in chooseEvent() ends only that method; without this the test would raise an
    // event from a half-filled form.
    if (QTest::currentTestFailed())
        return;
    QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("raise")), Qt::LeftButton);

    // Built from the expected typed values and not from the texts typed, so the result line also
    // shows that " 5 " was sent as the number 5.
    const QString sent = SimEvent{event, args}.toString();
    QCOMPARE(result(), QStringLiteral("Raise ") + sent + QStringLiteral(": sent"));
    // Polled, because the signal travels through the bus and back to this thread's event loop. The
    // result line above is written during the click and needs no wait.
    QTRY_COMPARE(catcher.caught.size(), 1);
    QCOMPARE(catcher.caught[0].member(), event);
    QCOMPARE(catcher.caught[0].arguments(), args);
    QTRY_COMPARE(eventLog()->count(), 1);
    QCOMPARE(withoutTime(eventLog()->item(0)), sent);
    bus.disconnect(served.baseService(), SoftphoneService::objectPath(), interface, event, &catcher,
                   SLOT(onSignal(QDBusMessage)));
}

void TestSimWindow::badArgumentTextIsRefused_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("not a number") << "LineUpdate"
                                  << QStringList{"1", "2", "Line 1", "201", "two", "123", "1", "0", "1"}
                                  << "Raise: LineUpdate: State must be a whole number, not \"two\"";
    QTest::newRow("empty") << "MWI" << QStringList{"", "1"}
                           << "Raise: MWI: State must be a whole number, not \"\"";
    QTest::newRow("fraction") << "Buttons" << QStringList{"1.5"}
                              << "Raise: Buttons: Value must be a whole number, not \"1.5\"";
    // 2147483648 is one more than the largest 32-bit int, so it has to be refused and not wrapped
    // to a negative number.
    QTest::newRow("beyond int") << "SpkVolume" << QStringList{"2147483648"}
                                << "Raise: SpkVolume: Value must be a whole number, not \"2147483648\"";
    QTest::newRow("not a Boolean") << "StationRegister" << QStringList{"yes"}
                                   << "Raise: StationRegister: succ must be true or false, not \"yes\"";
    // The limit of 300 counts from the event's name, after "Raise: ". This start has 49
    // characters, so 251 of the 5000 typed are shown before the ellipsis.
    const QString start = QStringLiteral("DestinationBusy: id must be a whole number, not \"");
    QTest::newRow("long text, cut") << "DestinationBusy" << QStringList{QString(5000, QLatin1Char('x'))}
                                    << QStringLiteral("Raise: ") + start +
                                           QString(300 - start.size(), QLatin1Char('x')) + QChar(0x2026);
}

void TestSimWindow::badArgumentTextIsRefused()
{
    QFETCH(QString, event);
    QFETCH(QStringList, texts);
    QFETCH(QString, refusal);
    // Watches the service itself, so that an event sent but not listed would be noticed too.
    QSignalSpy sent(m_service.get(), &SoftphoneService::eventSent);

    chooseEvent(event, texts);
    if (QTest::currentTestFailed())
        return;
    QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("raise")), Qt::LeftButton);

    QCOMPARE(result(), refusal);
    // Gives a wrongly sent event time to reach the list before its absence is checked.
    settle();
    QCOMPARE(sent.size(), 0);
    QCOMPARE(eventLog()->count(), 0);
}

void TestSimWindow::eventsLogListsWhatIsSent()
{
    QSignalSpy sent(m_service.get(), &SoftphoneService::eventSent);
    m_window->findChild<QSpinBox*>(QStringLiteral("line"))->setValue(2);
    QTest::mouseClick(button(QStringLiteral("Incoming Call")), Qt::LeftButton);
    settle();

    // The model's own events, in the order sent.
    QVERIFY(sent.size() >= 2);
    QCOMPARE(eventLog()->count(), int(sent.size()));
    QCOMPARE(withoutTime(eventLog()->item(0)), QStringLiteral("IncomingCall(1, \"202\", \"5551234\")"));
    QCOMPARE(withoutTime(eventLog()->item(1)),
             QStringLiteral("LineUpdate(2, 1, \"Line 2\", \"202\", 4, \"5551234\", 2, 0, 2)"));
    const int before = eventLog()->count();

    // A scripted scenario mutes the model's events: they are not sent, and
    // not listed; one raised by hand still goes out.
    m_service->setModelEventsMuted(true);
    QTest::mouseClick(button(QStringLiteral("Message Waiting")), Qt::LeftButton);
    chooseEvent(QStringLiteral("MWI"), {QStringLiteral("1"), QStringLiteral("3")});
    QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("raise")), Qt::LeftButton);
    settle();
    // Exactly one row more: the button's events were held back and the raised one was not.
    QCOMPARE(eventLog()->count(), before + 1);
    QCOMPARE(withoutTime(eventLog()->item(before)), QStringLiteral("MWI(1, 3)"));
    m_service->setModelEventsMuted(false);

    // With events off nothing is sent, so nothing is listed, and the window says so.
    m_model->setEventsEnabled(false);
    chooseEvent(QStringLiteral("Buttons"), {QStringLiteral("3")});
    QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("raise")), Qt::LeftButton);
    QCOMPARE(result(), QStringLiteral("Raise Buttons(3): not sent, events are off"));
    m_service->raiseEvent(SimEvent{QStringLiteral("Buttons"), {4}});
    settle();
    QCOMPARE(eventLog()->count(), before + 1);
    // The spy and the list agree to the end, so nothing was sent unlisted while events were off.
    QCOMPARE(sent.size(), before + 1);
}

void TestSimWindow::eventsLogKeepsTheNewestAndCutsLongRows()
{
    // More than the list holds, sent between two redraws.
    for (int i = 1; i <= 1200; ++i)
        m_service->raiseEvent(SimEvent{QStringLiteral("Buttons"), {i}});
    m_service->raiseEvent(SimEvent{QStringLiteral("DisplayUpdate"), {QString(5000, QLatin1Char('d')), 1}});

    // "DisplayUpdate(" and its quote take 15 characters, and 15 + 285 = 300.
    const QString cut = QStringLiteral("DisplayUpdate(\"") + QString(285, QLatin1Char('d')) + QChar(0x2026);
    QTRY_COMPARE(withoutTime(eventLog()->item(eventLog()->count() - 1)), cut);
    QCOMPARE(eventLog()->count(), 1000);
    // 1201 events were raised and 1000 rows stay, so the first 201 are dropped and Buttons(202) is
    // at the top. Row 998 is Buttons(1200), and the long DisplayUpdate is last at 999.
    QCOMPARE(withoutTime(eventLog()->item(0)), QStringLiteral("Buttons(202)"));
    QCOMPARE(withoutTime(eventLog()->item(998)), QStringLiteral("Buttons(1200)"));
}

void TestSimWindow::mobilityPanelFollowsLoginAndLogout()
{
    MobilityServiceConfig config;
    config.enabled = true;
    config.users = {{"alice", "a-pw"}, {"bob", "b-pw"}, {"carol", "c-pw"}};
    config.devices.insert("desk-1", {});
    // This device starts with bob logged on, so the panel has a session to show before any request
    // is made.
    config.devices.insert("desk-2", {true, "bob"});
    // Lets carol log on below at desk:3, which is not among the devices entered here.
    config.acceptUnlistedDevices = true;
    MobilityService mobility;
    QVERIFY(mobility.start(config));
    const auto* panel = m_window->findChild<QTableWidget*>(QStringLiteral("mobility"));
    const auto* note = m_window->findChild<QLabel*>(QStringLiteral("mobilityNote"));
    // The service is already running, but the window does not know of it until watchMobility() is
    // called.
    QCOMPARE(panel->rowCount(), 0);
    QCOMPARE(note->text(), QStringLiteral("No mobility service"));
    const auto rows = [panel] {
        QStringList texts;
        for (int row = 0; row < panel->rowCount(); ++row)
            texts << panel->item(row, 0)->text() + QLatin1Char('|') + panel->item(row, 1)->text();
        return texts;
    };
    QNetworkAccessManager network;
    const auto post = [&](const char* operation, const QByteArray& body) {
        return postMobilityForm(network, mobility.baseUrl(), QLatin1String(operation), body);
    };

    m_window->watchMobility(&mobility);
    // Compared without waiting: sessions that exist already must be shown at once, not just after
    // the next change.
    QCOMPARE(rows(), QStringList{"desk-2|bob"});
    QVERIFY(note->text().startsWith(mobility.baseUrl().toString()));

    // Goes over HTTP to the running service, so the panel learns of the login from the service and
    // not from the test.
    QVERIFY(post("login", "userId=alice&password=a-pw&device=desk-1").contains("success"));
    QTRY_COMPARE(rows(), (QStringList{"desk-1|alice", "desk-2|bob"}));
    // A device whose name holds the separator of the sessions' rows.
    QVERIFY(post("login", "userId=carol&password=c-pw&device=desk%3A3").contains("success"));
    QTRY_COMPARE(rows(), (QStringList{"desk-1|alice", "desk-2|bob", "desk:3|carol"}));
    QVERIFY(post("logout", "userId=bob&password=b-pw&device=desk-2").contains("success"));
    QTRY_COMPARE(rows(), (QStringList{"desk-1|alice", "desk:3|carol"}));
    // Two remain of the three sessions: bob has logged off, while alice and carol are still on.
    QVERIFY(note->text().endsWith(QStringLiteral("2 logged on")));
}

void TestSimWindow::resizesWithoutOverlap()
{
    // A long text in the status line must not make the window as wide as itself.
    const SimConfig config = withAnAgent();
    QVERIFY(m_model->acd().login(config.acdServer, config.acdPort, QStringLiteral("agent1"),
                                 QStringLiteral("pw1"), QString()));
    QVERIFY(m_model->acd().notReady(config.acdServer, config.acdPort, QString(5000, QLatin1Char('r'))));
    m_model->simulateIncomingCall(1, QString(5000, QLatin1Char('5')));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    settle();

    const QSize least = m_window->minimumSizeHint();
    // The least size has to fit a screen of 1024 by 768 even with texts of 5000 characters in the
    // status line and the table.
    QVERIFY2(least.width() <= 1024 && least.height() <= 768,
             qPrintable(QStringLiteral("%1x%2").arg(least.width()).arg(least.height())));

    const QStringList names{"lines",  "caller",         "line",     "call",         "eventName",
                            "raise",  "eventArguments", "mobility", "mobilityNote", "status",
                            "result", "operations",     "events"};
    QList<QWidget*> parts;
    for (const QString& name : names) {
        auto* part = m_window->findChild<QWidget*>(name);
        QVERIFY2(part != nullptr, qPrintable(name));
        parts << part;
    }
    for (const char* text :
         {"Incoming Call", "Far End Answers", "Far End Busy", "Far End Hangs Up", "Message Waiting"})
        parts << button(QString::fromLatin1(text));
    // Positions of nested widgets are relative to their parents, so they are mapped to the window
    // before they can be compared.
    const auto placed = [this](const QWidget* part) {
        return QRect(part->mapTo(m_window.get(), QPoint(0, 0)), part->size());
    };
    // Checks that the parts are visible, not empty, inside the window and apart from one another;
    // the 18 parts make 153 pairs. A failed check leaves this lambda alone, not the test.
    const auto checkLayout = [&] {
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QRect rect = placed(parts[i]);
            QVERIFY2(parts[i]->isVisible() && !rect.isEmpty() && m_window->rect().contains(rect),
                     qPrintable(parts[i]->objectName() + parts[i]->property("text").toString()));
            // Starts at i + 1, so a pair is tested once and no part is compared with itself.
            for (qsizetype k = i + 1; k < parts.size(); ++k)
                QVERIFY2(!rect.intersects(placed(parts[k])),
                         qPrintable(parts[i]->objectName() + QLatin1String(" / ") + parts[k]->objectName() +
                                    parts[k]->property("text").toString()));
        }
        // The panels get at least what they need to show their controls.
        for (const char* name : {"network", "raiseEvent", "mobilityPanel"}) {
            const auto* box = m_window->findChild<QGroupBox*>(QLatin1String(name));
            QVERIFY2(box->width() >= box->minimumSizeHint().width() &&
                         box->height() >= box->minimumSizeHint().height(),
                     name);
        }
    };

    // Asks for less than the window can take; the check below shows that its minimum holds and
    // that the parts are still laid out properly there.
    m_window->resize(200, 150);
    QTest::qWait(50);
    QVERIFY(m_window->width() >= least.width() && m_window->height() >= least.height());
    checkLayout();
    // Stops at the first bad layout, since the growth measured below would mean nothing after it.
    if (QTest::currentTestFailed())
        return;
    QList<QSize> small;
    for (const char* name : {"lines", "operations", "events"})
        small << m_window->findChild<QWidget*>(QLatin1String(name))->size();

    m_window->resize(least.width() + 600, least.height() + 400);
    QTest::qWait(50);
    checkLayout();
    // The table and the logs take the room won.
    int i = 0;
    for (const char* name : {"lines", "operations", "events"}) {
        const QSize large = m_window->findChild<QWidget*>(QLatin1String(name))->size();
        // Each of the three must grow both ways, so none of them takes all the new room for
        // itself.
        QVERIFY2(large.width() > small[i].width() && large.height() > small[i].height(), name);
        ++i;
    }
}

// Creates the QApplication that the widgets need. The generated code included next requires just
// the class definitions, so test bodies may also follow it.
QTEST_MAIN(TestSimWindow)
#include "tst_sim_window.moc"

void TestSimWindow::tabLeavesTheTablesAndReachesEveryButton_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("backwards");
    QTest::newRow("Lines, Tab") << "lines" << false;
    QTest::newRow("Lines, Shift+Tab") << "lines" << true;
    QTest::newRow("Mobility sessions, Tab") << "mobility" << false;
}

void TestSimWindow::tabLeavesTheTablesAndReachesEveryButton()
{
    QFETCH(QString, table);
    QFETCH(bool, backwards);
    m_model->simulateIncomingCall(1, QStringLiteral("5551234"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    // Key focus is given to the active window alone; without this wait focusWidget() could be
    // null.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    settle();
    auto* start = m_window->findChild<QTableWidget*>(table);
    QVERIFY(start);
    start->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(start->hasFocus());

    const Qt::KeyboardModifiers modifiers = backwards ? Qt::ShiftModifier : Qt::NoModifier;
    QList<QWidget*> reached;
    // The limit ends the loop if the focus circles among other widgets without coming back, and
    // the check after the loop then reports it.
    for (int press = 0; press < 200; ++press) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        // The key goes to the widget that has the focus now, as from a keyboard. Shift with Tab
        // moves backwards through the same chain.
        QTest::keyClick(focus, Qt::Key_Tab, modifiers);
        QWidget* next = QApplication::focusWidget();
        // One press takes the focus out of the table.
        if (press == 0)
            QVERIFY2(next != start, "Tab stays in the table");
        if (next == start)
            break;
        if (!reached.contains(next))
            reached.append(next);
    }
    QVERIFY2(QApplication::focusWidget() == start, "the focus does not come round to the table");
    // Takes every kind of button, not just push buttons, and leaves out the hidden, the disabled
    // and those inside a table header, which a user is not expected to reach with Tab.
    for (QAbstractButton* button : m_window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(m_window.get()) || !button->isEnabled() ||
            qobject_cast<QHeaderView*>(button->parentWidget()))
            continue;
        QVERIFY2(reached.contains(button),
                 qPrintable(button->text() + QLatin1Char(' ') + button->objectName()));
    }
}

void TestSimWindow::lineHeadersAreNeverCut()
{
    // A number of 200 digits would claim nearly all the width if its column could push the others
    // aside.
    m_model->simulateIncomingCall(1, QString(200, QLatin1Char('5')));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    settle();
    // As narrow as the window goes.
    m_window->resize(m_window->minimumSizeHint().width(), m_window->height());
    settle();
    auto* lines = m_window->findChild<QTableWidget*>(QStringLiteral("lines"));
    QVERIFY(lines);
    QHeaderView* header = lines->horizontalHeader();
    // The columns together fit the visible width, so no title is hidden by scrolling. Polled
    // because the columns may be fitted a little after the resize.
    QTRY_VERIFY(header->length() <= lines->viewport()->width());
    for (int column = 0; column < header->count(); ++column) {
        const QString title = lines->horizontalHeaderItem(column)->text();
        // The hint is what the header needs for its title, so a narrower section would cut the
        // text.
        QVERIFY2(header->sectionSize(column) >= header->sectionSizeHint(column),
                 qPrintable(QStringLiteral("%1: %2 < %3")
                                .arg(title)
                                .arg(header->sectionSize(column))
                                .arg(header->sectionSizeHint(column))));
    }
    const QSize least = m_window->minimumSizeHint();
    // Wide titles must not be paid for with a window wider than 1024.
    QVERIFY2(least.width() <= 1024, qPrintable(QString::number(least.width())));
}

void TestSimWindow::windowHasItsIcon()
{
    // From the icon theme when the program is installed, else the one built in.
    QVERIFY(!m_window->windowIcon().isNull());
    // An icon can be non-null and still have no image behind it, so one is actually drawn.
    QVERIFY(!m_window->windowIcon().pixmap(48, 48).isNull());
}
