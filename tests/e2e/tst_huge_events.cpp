// The real window over the real D-Bus component, on the private session bus,
// against a softphone that sends a storm of events with huge texts.
#include "app/componentfactory.h"
#include "app/form1.h"
#include "fakecomponents.h"
#include "platform/dbusqeltapi.h"
#include "softphone/eventlines.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <memory>

namespace {

class StormWindowFactory : public ComponentFactory
{
public:
    explicit StormWindowFactory(FakeLog& log) : m_log(log) {}
    std::unique_ptr<QELTApi> createQELTApi() override
    {
        ComponentSettings settings;
        settings.timeoutMs = 5000;
        return std::make_unique<DbusQeltApi>(QDBusConnection::sessionBus(), settings);
    }
    std::unique_ptr<MobilityClient> createMobilityClient() override
    {
        return std::make_unique<FakeMobilityClient>(m_log);
    }

private:
    FakeLog& m_log;
};

// The sender process, driven line by line.
class StormSender
{
public:
    bool start()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(QELT_TEXT_STORM), {});
        return m_process.waitForStarted(5000) && expect("owned", 10000);
    }
    void command(const QByteArray& line) { m_process.write(line + '\n'); }
    bool expect(const char* word, int timeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine()) {
            if (waited.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return false;
            QTest::qWait(20);
        }
        return m_process.readLine().startsWith(word);
    }
    ~StormSender()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }

private:
    QProcess m_process;
};

QString caption(int i, int bytes)
{
    QString text = QString::number(i) + QLatin1Char(':');
    if (text.size() < bytes)
        text.append(QString(bytes - text.size(), QLatin1Char('x')));
    return text;
}

} // namespace

class TestHugeEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void stormOfHugeTexts();
};

void TestHugeEvents::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
}

void TestHugeEvents::stormOfHugeTexts()
{
    const int count = qEnvironmentVariableIntValue("QELT_STORM_COUNT") > 0
                          ? qEnvironmentVariableIntValue("QELT_STORM_COUNT")
                          : 240;
    const int bytes = 1024 * 1024;
    FakeLog log;
    StormWindowFactory factory(log);
    MemorySettingsStore store;
    FakePasswordProtection protection;
    RecordingErrorBox errorBox;
    StormSender sender;
    QVERIFY(sender.start());
    Form1 form(factory, store, protection, errorBox);
    form.Form_Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_COMPARE(form.List1->count(), 1);

    QElapsedTimer clock;
    clock.start();
    int seen = 0;
    int lastIndex = -1;
    bool inOrder = true;
    connect(form.oQELT.get(), &QELTApi::DisplayUpdate, &form, [&](const QString&, qint32 position) {
        ++seen;
        inOrder = inOrder && position == lastIndex + 1;
        lastIndex = position;
    });
    sender.command("storm " + QByteArray::number(count) + ' ' + QByteArray::number(bytes));
    QVERIFY(sender.expect("sent", 120000));
    qInfo("sent after %lld ms; seen %d", clock.elapsed(), seen);
    sender.command("buttons 4343");
    QVERIFY(sender.expect("sent", 10000));
    const QString last = EventLines::Buttons(4343);
    QTRY_VERIFY_WITH_TIMEOUT(form.List1->count() > 0 && form.List1->item(form.List1->count() - 1)->text() == last,
                             60000);
    qInfo("all in after %lld ms; seen %d", clock.elapsed(), seen);
    QCOMPARE(seen, count);
    QVERIFY(inOrder);
    QVERIFY(errorBox.texts.isEmpty());
    Q_UNUSED(caption(0, 0));
}

QTEST_MAIN(TestHugeEvents)
#include "tst_huge_events.moc"
