// The simulator's own window: its network buttons act on the model, its table
// shows the lines with their calls, and its log shows the operations received
// over the bus, refusals marked.
#include "contract/qeltpccontract.h"
#include "simulator/simconfig.h"
#include "simulator/simevent.h"
#include "simulator/simwindow.h"
#include "simulator/softphonemodel.h"
#include "simulator/softphoneservice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <algorithm>

namespace {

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

} // namespace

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
    void operationLogKeepsTheNewestLines();
    void textsFromTheBusAreNotMarkup();
    void longOperationsAreCut_data();
    void longOperationsAreCut();
    void longTextsInTheTableAndStatusAreCut();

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

    std::unique_ptr<SoftphoneModel> m_model;
    std::unique_ptr<SoftphoneService> m_service;
    std::unique_ptr<SimWindow> m_window;
    QList<SimEvent> m_events;
};

SimConfig TestSimWindow::withAnAgent()
{
    SimConfig config = windowConfig();
    config.acdAgents = {{QStringLiteral("agent1"), QStringLiteral("pw1"), QString()}};
    config.notReadyReasons.clear(); // any reason is accepted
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
    connect(m_model->events(), &SoftphoneEvents::eventRaised, this, [this](const SimEvent& e) {
        if (e.name != QLatin1String("DisplayUpdate"))
            m_events << e;
    });
}

void TestSimWindow::cleanup()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("served"));
    m_window.reset();
    m_service.reset();
    m_model.reset();
}

QPushButton* TestSimWindow::button(const QString& text) const
{
    for (QPushButton* candidate : m_window->findChildren<QPushButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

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

QStringList TestSimWindow::events() const
{
    QStringList texts;
    for (const SimEvent& e : m_events)
        texts << e.toString();
    return texts;
}

void TestSimWindow::settle() const
{
    QVERIFY(QTest::qWaitFor([this] { return m_model->pendingActions() == 0; }, 5000));
    // The window redraws a moment after a change.
    QTest::qWait(80);
}

bool TestSimWindow::serveOnTheBus()
{
    QDBusConnection served =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("served"));
    return served.isConnected() && m_service->registerOn(served);
}

QDBusMessage TestSimWindow::send(const QString& method, const QVariantList& args)
{
    const QDBusConnection served(QStringLiteral("served"));
    QDBusMessage message =
        QDBusMessage::createMethodCall(served.baseService(), SoftphoneService::objectPath(),
                                       QString::fromLatin1(QeltPcContract::Interface), method);
    message.setArguments(args);
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message, 5000);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 5000))
        qWarning("no answer from the service");
    return pending.reply();
}

void TestSimWindow::incomingCallAndFarEndHangsUp()
{
    m_window->findChild<QLineEdit*>(QStringLiteral("caller"))->setText(QStringLiteral("5550100"));
    m_window->findChild<QSpinBox*>(QStringLiteral("line"))->setValue(2);

    QTest::mouseClick(button(QStringLiteral("Incoming Call")), Qt::LeftButton);
    settle();

    QCOMPARE(row(2), (QStringList{"2", "202", "Line 2", "Ringing", "1", "5550100", "in", "", ""}));
    QCOMPARE(m_window->findChild<QSpinBox*>(QStringLiteral("call"))->value(), 1);
    QCOMPARE(events(), (QStringList{"IncomingCall(1, \"202\", \"5550100\")",
                                    "LineUpdate(2, 1, \"Line 2\", \"202\", 4, \"5550100\", 2, 0, 2)"}));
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
    m_model->makeCall(QStringLiteral("2001"));
    settle();
    QCOMPARE(row(1).mid(3, 4), (QStringList{"Ringback", "1", "2001", "out"}));
    // The newest call is the one the buttons act on.
    QCOMPARE(m_window->findChild<QSpinBox*>(QStringLiteral("call"))->value(), 1);
    m_events.clear();

    QTest::mouseClick(this->button(button), Qt::LeftButton);
    settle();

    QCOMPARE(row(1).at(3), state);
    QVERIFY2(events().contains(event), qPrintable(events().join(QLatin1Char(' '))));
}

void TestSimWindow::refusedButtonShowsWhy()
{
    // No call yet: the far end of call 0 cannot answer.
    QTest::mouseClick(button(QStringLiteral("Far End Answers")), Qt::LeftButton);

    QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("result"))->text(),
             QStringLiteral("Far end answers: There is no call with id 0"));
    settle();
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
    QCOMPARE(log->item(0)->text(), QStringLiteral("MicVolumeUp()"));
    QCOMPARE(log->item(1)->text(),
             QStringLiteral("SendDtmf(\"x\")  -> refused, InvalidArgument: Not a DTMF digit: \"x\""));
    // The log the simulator interface returns keeps the calls only.
    QCOMPARE(m_service->operationLog(), (QStringList{"MicVolumeUp()", "SendDtmf(\"x\")"}));
}

void TestSimWindow::operationLogKeepsTheNewestLines()
{
    QVERIFY(serveOnTheBus());
    auto name = [](int i) { return QStringLiteral("take%1").arg(i); };
    auto line = [&](int i) { return QStringLiteral("SetRecordingFileName(\"%1\")").arg(name(i)); };
    const auto* log = m_window->findChild<QListWidget*>(QStringLiteral("operations"));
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
        message.setArguments({i == 1000 ? QStringLiteral("a/b") : name(i)});
        pending << QDBusConnection::sessionBus().asyncCall(message, 5000);
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::all_of(pending.cbegin(), pending.cend(),
                               [](const auto& p) { return p.isFinished(); });
        },
        10000));

    QTRY_COMPARE(log->item(log->count() - 1)->text(), line(1005));
    QCOMPARE(log->count(), 1000);
    QCOMPARE(log->item(0)->text(), line(6));
    QCOMPARE(log->item(1000 - 6)->text(), QStringLiteral("SetRecordingFileName(\"a/b\")  -> refused, "
                                                         "InvalidArgument: A recording file name must not "
                                                         "contain a directory"));
    QCOMPARE(log->item(1000 - 6)->foreground().color(), QColor(Qt::darkRed));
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

    send(method, args);

    const auto* log = m_window->findChild<QListWidget*>(QStringLiteral("operations"));
    QTRY_COMPARE(log->count(), 1);
    QCOMPARE(log->item(0)->text(), shown);
}

void TestSimWindow::longTextsInTheTableAndStatusAreCut()
{
    const SimConfig config = withAnAgent();
    m_window->show();
    const QString server = config.acdServer, port = config.acdPort;

    m_model->simulateIncomingCall(1, QString(5000, QLatin1Char('5')));
    QVERIFY(m_model->acdLogin(server, port, QStringLiteral("agent1"), QStringLiteral("pw1"), QString()));
    QVERIFY(m_model->acdNotReady(server, port, QString(5000, QLatin1Char('r'))));
    settle();

    const QString ellipsis(QChar(0x2026));
    QCOMPARE(row(1).at(5), QString(300, QLatin1Char('5')) + ellipsis);
    const QString status = m_window->findChild<QLabel*>(QStringLiteral("status"))->text();
    QVERIFY2(status.contains(QStringLiteral("ACD: Not ready - ") + QString(288, QLatin1Char('r')) + ellipsis),
             qPrintable(status.left(200)));
    QVERIFY(!status.contains(QString(289, QLatin1Char('r'))));
}

QTEST_MAIN(TestSimWindow)
#include "tst_sim_window.moc"
