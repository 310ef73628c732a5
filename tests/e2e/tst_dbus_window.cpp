// The real window with the real D-Bus component against the real simulator on
// the private session bus: what a user sees in the trace, the labels and the
// error box after pressing buttons, and when the simulator dies, hangs or a
// stranger on the bus imitates it.
#include "contract/qeltpccontract.h"
#include "core/app/componentfactory.h"
#include "fakecomponents.h"
#include "gui/app/form1.h"
#include "platform/dbusqeltapi.h"
#include "tst_simulator_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>

namespace {

using namespace SimulatorBus;

const QString Api = QString::fromLatin1(QeltPcContract::Interface);

// The softphone is the real component; the mobility component is a fake
// (this test is not about it).
class SoftphoneWindowFactory : public ComponentFactory
{
public:
    SoftphoneWindowFactory(FakeLog& log, const ComponentSettings& settings) : m_log(log), m_settings(settings)
    {
    }
    std::unique_ptr<QELTApi> createQELTApi() override
    {
        return std::make_unique<DbusQeltApi>(QDBusConnection::sessionBus(), m_settings);
    }
    std::unique_ptr<MobilityClient> createMobilityClient() override
    {
        return std::make_unique<FakeMobilityClient>(m_log);
    }

private:
    FakeLog& m_log;
    ComponentSettings m_settings;
};

QString lineUpdate(int line, int call, const QString& label, const QString& extension, int state,
                   const QString& other, int origin)
{
    return QStringLiteral("LineRef:%1<<callRef:%2<<LineLabel:%3<<Extension:%4<<State:%5<<OtherParty:%6"
                          "<<Origin:%7<<MWI:0<<Button:%1")
        .arg(line)
        .arg(call)
        .arg(label, extension)
        .arg(state)
        .arg(other)
        .arg(origin);
}

// What DestinationPickUp sends the softphone, as the simulator logs it.
const QStringList FixedRecordingConfiguration{QStringLiteral("SetRecordAllCalls(true)"),
                                              QStringLiteral("SetRecordingFileFormat(1)"),
                                              QStringLiteral("SetCompressionFormat(101)"),
                                              QStringLiteral("SetRecordingFileDir(\"c:\\\\voicetemp\\\\\")"),
                                              QStringLiteral("SetRecordingFileName(\"abc\")")};

} // namespace

class TestDbusWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void absentSoftphoneFailsInTheErrorBox();
    void buttonsReachTheSimulatorAndItsEventsTheTrace();
    void incomingCallAndAnswer();
    void strangerImitatingTheSoftphoneIsIgnored();
    void killedMidCallThenStartedAgain();
    void stoppedSimulatorCostsOneErrorBox();
    void slowSoftphoneLeavesTheWindowPainting_data();
    void slowSoftphoneLeavesTheWindowPainting();

private:
    void loadForm(int timeoutMs = 2000);
    // Presses the button and waits for the simulator's start-up events.
    void startWith(QPushButton* button);
    void connectCall(const QString& number);
    QStringList trace() const;
    void click(QPushButton* button);

    QTemporaryDir m_dir;
    FakeLog m_log;
    std::unique_ptr<SoftphoneWindowFactory> m_factory;
    MemorySettingsStore m_store;
    FakePasswordProtection m_protection;
    RecordingErrorBox m_errorBox;
    std::unique_ptr<Form1> m_form;
};

void TestDbusWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    QVERIFY(m_dir.isValid());
    QVERIFY(writeConfig(m_dir.filePath(QStringLiteral("sim.ini")), "Default=answer:100\n400=noanswer\n"));
}

void TestDbusWindow::init()
{
    QVERIFY(!simulatorRuns());
    m_errorBox.texts.clear();
}

void TestDbusWindow::cleanup()
{
    m_form.reset();
    m_factory.reset();
    if (const pid_t pid = simulatorPid()) {
        ::kill(pid, SIGCONT);
        ::kill(pid, SIGKILL);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!simulatorRuns(), 10000);
}

void TestDbusWindow::loadForm(int timeoutMs)
{
    ComponentSettings settings;
    settings.programPath = QStringLiteral(QELT_SIM_PATH);
    settings.programArguments = {QStringLiteral("--config"), m_dir.filePath(QStringLiteral("sim.ini"))};
    settings.timeoutMs = timeoutMs;
    m_factory = std::make_unique<SoftphoneWindowFactory>(m_log, settings);
    m_form = std::make_unique<Form1>(*m_factory, m_store, m_protection, m_errorBox);
    m_form->Form_Load();
    QVERIFY(m_form->oQELT);
}

void TestDbusWindow::click(QPushButton* button)
{
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestDbusWindow::startWith(QPushButton* button)
{
    m_form->List1->clear();
    click(button);
    QTRY_COMPARE_WITH_TIMEOUT(m_form->Label3->text(), QStringLiteral("Register = True"), 10000);
    QTRY_COMPARE(trace(), (QStringList{QStringLiteral("Event PeerConnected -> QELT-PC Running"),
                                       QStringLiteral("oQELT_ConnectionStateChanged -> Connected")}));
}

void TestDbusWindow::connectCall(const QString& number)
{
    m_form->txtPhoneNumber->setText(number);
    click(m_form->Command1);
    QTRY_VERIFY(trace().contains(QStringLiteral("Event Destination -> AnsweredCall ID : 1")));
}

QStringList TestDbusWindow::trace() const
{
    QStringList lines;
    for (int i = 0; i < m_form->List1->count(); ++i)
        lines.append(m_form->List1->item(i)->text());
    return lines;
}

void TestDbusWindow::absentSoftphoneFailsInTheErrorBox()
{
    loadForm();
    m_form->txtPhoneNumber->setText(QStringLiteral("2001"));

    QElapsedTimer clock;
    clock.start();
    click(m_form->Command1);

    QCOMPARE(m_errorBox.texts, QStringList{QStringLiteral("Error #1101 - QELT-PC is not running")});
    // Not a time-out: the call was never sent.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCoreApplication::processEvents();
    QCOMPARE(m_form->Label3->text(), QStringLiteral("Status: Unknown"));
    QCOMPARE(trace(), QStringList());
}

void TestDbusWindow::buttonsReachTheSimulatorAndItsEventsTheTrace()
{
    loadForm();
    // Run Program: the window shown, then Run Program again only shows it.
    startWith(m_form->Command23);
    click(m_form->Command23);
    // The load step's recording codes were held and reach the new softphone first.
    QCOMPARE(operationLog(),
             (QStringList{QStringLiteral("SetRecordingFileFormat(1)"),
                          QStringLiteral("SetCompressionFormat(101)"), QStringLiteral("SetVisible(true)")}));
    m_form->List1->clear();

    connectCall(QStringLiteral("2001"));

    const QString line1 = QStringLiteral("Line 1"), ext = QStringLiteral("201"), to = QStringLiteral("2001");
    QCOMPARE(trace(), (QStringList{lineUpdate(1, 1, line1, ext, 2, to, 1),
                                   QStringLiteral("oQELT_DisplayUpdate - Caption:Dialing 2001, Postion:1"),
                                   lineUpdate(1, 1, line1, ext, 3, to, 1),
                                   QStringLiteral("oQELT_DisplayUpdate - Caption:Ringback 2001, Postion:1"),
                                   lineUpdate(1, 1, line1, ext, 5, to, 1),
                                   QStringLiteral("oQELT_DisplayUpdate - Caption:Connected 2001, Postion:1"),
                                   QStringLiteral("Event Destination -> AnsweredCall ID : 1")}));
    QCOMPARE(
        m_form->Label4->text(),
        QStringLiteral("LineRef:1<<callRef:1<<LineLabel:Line 1<<State:5<<OtherParty:2001<<Origin:1<<MWI:0"
                       "<<Button:1"));
    // The answered call re-sent the fixed recording configuration.
    QCOMPARE(operationLog().mid(3),
             QStringList{QStringLiteral("MakeCall(\"2001\")")} + FixedRecordingConfiguration);

    m_form->List1->clear();
    click(m_form->Command31); // speaker Volume Up
    QTRY_COMPARE(trace(), QStringList{QStringLiteral("oQELT_SpkVolume - Value:6")});

    // Exit: the label changes only when the softphone has gone.
    click(m_form->Command22);
    QTRY_COMPARE_WITH_TIMEOUT(m_form->Label3->text(), QStringLiteral("QELT-PC Exited"), 10000);
    QCOMPARE(trace().constLast(), QStringLiteral("Event PeerLost -> QELT-PC Exited"));
    QTRY_VERIFY(!simulatorRuns());
    QCOMPARE(m_errorBox.texts, QStringList());
}

void TestDbusWindow::incomingCallAndAnswer()
{
    loadForm();
    startWith(m_form->Command52);
    connectCall(QStringLiteral("2001"));
    m_form->List1->clear();

    const QDBusMessage rang =
        simulator(QStringLiteral("SimulateIncomingCall"), {2, QStringLiteral("5550100")});
    QCOMPARE(rang.arguments().value(0).toInt(), 2);

    const QString line1 = QStringLiteral("Line 1"), line2 = QStringLiteral("Line 2");
    const QString to = QStringLiteral("2001"), from = QStringLiteral("5550100");
    QTRY_COMPARE(trace(),
                 (QStringList{
                     QStringLiteral("Event IncomingCall -> Call ID : 2 Caller : 5550100>> calling on : 202"),
                     lineUpdate(2, 2, line2, QStringLiteral("202"), 4, from, 2),
                     QStringLiteral("oQELT_DisplayUpdate - Caption:Incoming call from 5550100, Postion:2"),
                 }));
    QCOMPARE(m_form->txtCallID->text(), QStringLiteral("2"));
    QVERIFY(m_form->Command21->isEnabled());

    m_form->List1->clear();
    click(m_form->Command21); // Answer

    QCOMPARE(m_form->txtCallID->text(), QString());
    QVERIFY(!m_form->Command21->isEnabled());
    // The first call goes on hold, the new one is connected.
    QTRY_COMPARE(trace(), (QStringList{
                              lineUpdate(1, 1, line1, QStringLiteral("201"), 6, to, 1),
                              QStringLiteral("oQELT_DisplayUpdate - Caption:On hold 2001, Postion:1"),
                              lineUpdate(2, 2, line2, QStringLiteral("202"), 5, from, 2),
                              QStringLiteral("oQELT_DisplayUpdate - Caption:Connected 5550100, Postion:2"),
                          }));
    QCOMPARE(m_errorBox.texts, QStringList());
}

void TestDbusWindow::strangerImitatingTheSoftphoneIsIgnored()
{
    loadForm();
    startWith(m_form->Command52);
    m_form->List1->clear();
    QDBusConnection stranger =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"));
    QVERIFY(stranger.isConnected());

    // Same path, interface, name and signature as the softphone's: once
    // broadcast, once sent to the console's connection alone.
    QDBusMessage broadcast = QDBusMessage::createSignal(Path, Api, QStringLiteral("IncomingCall"));
    broadcast.setArguments({66, QStringLiteral("201"), QStringLiteral("stranger")});
    QVERIFY(stranger.send(broadcast));
    QDBusMessage targeted = QDBusMessage::createTargetedSignal(QDBusConnection::sessionBus().baseService(),
                                                               Path, Api, QStringLiteral("StationRegister"));
    targeted.setArguments({false});
    QVERIFY(stranger.send(targeted));
    // A round trip of the stranger's own: its signals have left before this answer.
    QVERIFY(stranger.interface()->isServiceRegistered(Service).value());
    // Then the real softphone speaks.
    QVERIFY(simulator(QStringLiteral("SimulateMessageWaiting"), {1, true}).type() ==
            QDBusMessage::ReplyMessage);

    QTRY_VERIFY(!trace().isEmpty());
    QTRY_COMPARE(trace().size(), 2);
    QCOMPARE(trace().at(0), QStringLiteral("Event MWI -> Line 1MWI state = 1"));
    QCoreApplication::processEvents();
    QCOMPARE(trace().size(), 2);
    QCOMPARE(m_form->txtCallID->text(), QString());
    QVERIFY(!m_form->Command21->isEnabled());
    QCOMPARE(m_form->Label3->text(), QStringLiteral("Register = True"));
    QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
}

void TestDbusWindow::killedMidCallThenStartedAgain()
{
    loadForm();
    startWith(m_form->Command52);
    connectCall(QStringLiteral("2001"));
    m_form->List1->clear();

    ::kill(simulatorPid(), SIGKILL);

    QTRY_COMPARE_WITH_TIMEOUT(m_form->Label3->text(), QStringLiteral("QELT-PC Exited"), 10000);
    QCOMPARE(trace(), QStringList{QStringLiteral("Event PeerLost -> QELT-PC Exited")});
    click(m_form->Command4); // Hold
    QCOMPARE(m_errorBox.texts, QStringList{QStringLiteral("Error #1101 - QELT-PC is not running")});

    startWith(m_form->Command52);
    // The new softphone got the configuration the last DestinationPickUp set.
    QCOMPARE(operationLog(), FixedRecordingConfiguration);
    m_form->txtPhoneNumber->setText(QStringLiteral("2002"));
    click(m_form->Command1);
    QTRY_COMPARE(trace().value(2), lineUpdate(1, 1, QStringLiteral("Line 1"), QStringLiteral("201"), 2,
                                              QStringLiteral("2002"), 1));
    QCOMPARE(m_errorBox.texts.size(), 1);
}

void TestDbusWindow::stoppedSimulatorCostsOneErrorBox()
{
    loadForm(1000);
    startWith(m_form->Command52);
    m_form->List1->clear();
    const pid_t pid = simulatorPid();
    QVERIFY(pid > 0);

    ::kill(pid, SIGSTOP);
    QElapsedTimer clock;
    clock.start();
    click(m_form->Command31); // speaker Volume Up
    const qint64 blocked = clock.elapsed();
    ::kill(pid, SIGCONT);

    QCOMPARE(m_errorBox.texts, QStringList{QStringLiteral(
                                   "Error #1102 - QELT-PC did not answer SpeakerVolumeUp within 1000 ms")});
    QVERIFY2(blocked >= 900 && blocked < 5000, qPrintable(QString::number(blocked)));
    // A stopped program still owns its name: it was not lost, and it goes on
    // once resumed (the late call included).
    QCOMPARE(m_form->Label3->text(), QStringLiteral("Register = True"));
    click(m_form->Command31);
    QTRY_COMPARE(trace(), (QStringList{QStringLiteral("oQELT_SpkVolume - Value:6"),
                                       QStringLiteral("oQELT_SpkVolume - Value:7")}));
    QCOMPARE(m_errorBox.texts.size(), 1);
}

namespace {

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void TestDbusWindow::slowSoftphoneLeavesTheWindowPainting_data()
{
    // The simulator answers 1500 ms late; the component waits `timeoutMs`.
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("error");
    QTest::newRow("answer within the time-out") << 5000 << QString();
    QTest::newRow("no answer within the time-out")
        << 700 << QStringLiteral("Error #1102 - QELT-PC did not answer SpeakerVolumeUp within 700 ms");
}

void TestDbusWindow::slowSoftphoneLeavesTheWindowPainting()
{
    QFETCH(int, timeoutMs);
    QFETCH(QString, error);
    m_store.writtenKeys.clear();
    loadForm(timeoutMs);
    startWith(m_form->Command52);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->List1->clear();
    QVERIFY(simulator(QStringLiteral("SetResponseDelay"), {1500}).type() == QDBusMessage::ReplyMessage);

    // While the call waits: the window is asked to repaint, the network
    // raises a message waiting, and a window close request comes.
    PaintCounter counter;
    m_form->installEventFilter(&counter);
    int paintsDuring = -1;
    QStringList traceDuring{QStringLiteral("<not seen>")};
    bool closedDuring = true;
    QTimer::singleShot(200, m_form.get(), [&] {
        m_form->update();
        QVERIFY(simulator(QStringLiteral("SimulateMessageWaiting"), {1, true}).type() ==
                QDBusMessage::ReplyMessage);
    });
    QTimer::singleShot(500, m_form.get(), [&] {
        paintsDuring = counter.paints;
        traceDuring = trace();
        closedDuring = m_form->close();
    });

    QElapsedTimer clock;
    clock.start();
    click(m_form->Command31); // speaker Volume Up
    const qint64 waited = clock.elapsed();

    // The handler waited for its answer or its time-out, with the window
    // painting and no event handled meanwhile; the window closed after it.
    QVERIFY2(waited >= qMin(timeoutMs, 1500) - 100, qPrintable(QString::number(waited)));
    QVERIFY2(paintsDuring > 0, qPrintable(QString::number(paintsDuring)));
    QCOMPARE(traceDuring, QStringList());
    QVERIFY(!closedDuring);
    QCOMPARE(m_errorBox.texts, error.isEmpty() ? QStringList() : QStringList{error});
    QVERIFY(!m_form->isVisible());
    QCOMPARE(m_store.writtenKeys.size(), 17);

    // What the softphone raised reached the console after the close
    // request (the simulator sends it behind its late answer): the close
    // ends the console, so none of it is handled, not even later.
    QTest::qWait(2000);
    QCOMPARE(trace(), QStringList());
}

QTEST_MAIN(TestDbusWindow)
#include "tst_dbus_window.moc"
