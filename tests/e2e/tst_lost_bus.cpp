// The real window over the real D-Bus component when the session bus closes
// the console's connection: the softphone is lost as when it exits, a call
// says that there is no bus, and once a bus answers at the same address
// again the console hears the softphone again.
//
// The test runs its own bus daemon, at an address of its own that it gives
// the console as the session bus's, so that it can end and start it.
#include "core/app/componentfactory.h"
#include "core/softphone/eventlines.h"
#include "fakecomponents.h"
#include "gui/app/form1.h"
#include "platform/dbusqeltapi.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

class SessionBusFactory : public ComponentFactory
{
public:
    explicit SessionBusFactory(FakeLog& log) : m_log(log) {}
    std::unique_ptr<QELTApi> createQELTApi() override
    {
        ComponentSettings settings;
        settings.timeoutMs = 2000;
        return std::make_unique<DbusQeltApi>(QDBusConnection::sessionBus(), settings);
    }
    std::unique_ptr<MobilityClient> createMobilityClient() override
    {
        return std::make_unique<FakeMobilityClient>(m_log);
    }

private:
    FakeLog& m_log;
};

// A process that says a word on stdout when it is ready.
bool startAndExpect(QProcess& process, const QString& program, const QStringList& arguments, const char* word)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (!process.canReadLine()) {
        if (waited.elapsed() > 10000 || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(50);
    }
    return word == nullptr || process.readLine().startsWith(word);
}

void end(QProcess& process)
{
    process.kill();
    process.waitForFinished(5000);
}

} // namespace

class TestLostBus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void lostBusIsToldThenFoundAgain();

private:
    bool startBus();

    QTemporaryDir m_dir;
    QString m_address;
    QProcess m_daemon;
};

bool TestLostBus::startBus()
{
    QFile::remove(m_dir.filePath(QStringLiteral("bus")));
    return startAndExpect(m_daemon, QStringLiteral("dbus-daemon"),
                          {QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address"), QStringLiteral("--address=") + m_address},
                          "unix:");
}

void TestLostBus::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    m_address = QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("bus"));
    QVERIFY(startBus());
    // Before anything in this process has asked for the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLocal8Bit());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestLostBus::cleanupTestCase()
{
    end(m_daemon);
}

void TestLostBus::lostBusIsToldThenFoundAgain()
{
    FakeLog log;
    SessionBusFactory factory(log);
    MemorySettingsStore store;
    FakePasswordProtection protection;
    RecordingErrorBox errorBox;
    auto sender = std::make_unique<QProcess>();
    QVERIFY(startAndExpect(*sender, QStringLiteral(QELT_TEXT_STORM), {}, "owned"));
    Form1 form(factory, store, protection, errorBox);
    form.Form_Load();
    const QString running = EventLines::PeerConnected();
    QTRY_COMPARE(form.List1->count(), 1);
    QCOMPARE(form.List1->item(0)->text(), running);

    // The bus goes, and the softphone with it.
    end(m_daemon);
    QTRY_COMPARE(form.List1->count(), 2);
    QCOMPARE(form.List1->item(1)->text(), EventLines::PeerLost());
    QCOMPARE(form.Label3->text(), QString(EventLines::PeerExitedCaption));
    end(*sender);
    QTest::mouseClick(form.Command31, Qt::LeftButton); // speaker Volume Up
    QCOMPARE(errorBox.texts.size(), 1);
    QVERIFY2(errorBox.texts.at(0).contains(QStringLiteral("No D-Bus session bus")),
             qPrintable(errorBox.texts.at(0)));

    // A bus at the same address again, and a softphone on it.
    QVERIFY(startBus());
    sender = std::make_unique<QProcess>();
    QVERIFY(startAndExpect(*sender, QStringLiteral(QELT_TEXT_STORM), {}, "owned"));
    QTRY_COMPARE_WITH_TIMEOUT(form.List1->count(), 3, 10000);
    QCOMPARE(form.List1->item(2)->text(), running);
    sender->write("buttons 4343\n");
    QTRY_COMPARE(form.List1->count(), 4);
    QCOMPARE(form.List1->item(3)->text(), EventLines::Buttons(4343));
    QCOMPARE(errorBox.texts.size(), 1);
    sender->closeWriteChannel();
    sender->waitForFinished(5000);
}

QTEST_MAIN(TestLostBus)
#include "tst_lost_bus.moc"
