// The real window over the real D-Bus component, on the private session bus,
// against a softphone that sends a storm of events with huge texts: every
// event arrives, in order, and the console goes on hearing the softphone.
#include "core/app/componentfactory.h"
#include "core/softphone/eventlines.h"
#include "fakecomponents.h"
#include "gui/app/form1.h"
#include "gui/app/tracelist.h"
#include "platform/dbusqeltapi.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <memory>
#include <numeric>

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
    // Waits for the sender's next word; with blocking, without turning the
    // event loop meanwhile.
    bool expect(const char* word, int timeoutMs, bool blocking = false)
    {
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine()) {
            if (waited.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return false;
            if (blocking)
                m_process.waitForReadyRead(20);
            else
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
    void stormOfHugeTexts_data();
    void stormOfHugeTexts();
};

void TestHugeEvents::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
}

void TestHugeEvents::stormOfHugeTexts_data()
{
    // 120 MiB in all, well past the 63 MiB the bus library holds for a
    // receiver before it stops reading.
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("windowBusy");
    QTest::newRow("taken as it comes") << 120 << false;
    // The window's thread does nothing until the whole storm has left the
    // sender, so the bus library reaches its bound whatever the console does.
    QTest::newRow("window busy while it comes") << 120 << true;
}

void TestHugeEvents::stormOfHugeTexts()
{
    QFETCH(int, count);
    QFETCH(bool, windowBusy);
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
    form.List1->clear();

    QList<int> positions;
    connect(form.oQELT.get(), &QELTApi::DisplayUpdate, &form,
            [&](const QString&, qint32 position) { positions.append(position); });
    sender.command("storm " + QByteArray::number(count) + ' ' + QByteArray::number(bytes));
    QVERIFY(sender.expect("sent", 120000, windowBusy));
    sender.command("buttons 4343");
    QVERIFY(sender.expect("sent", 10000, false));

    // The console still hears the softphone after the storm...
    const QString last = EventLines::Buttons(4343);
    const auto lastLine = [&] {
        const int n = form.List1->count();
        return n > 0 ? form.List1->item(n - 1)->text() : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(lastLine(), last, 60000);
    // ...heard every event of it, in order...
    QList<int> expected(count);
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(positions, expected);
    // ...and the trace holds the newest lines its text budget keeps, in order.
    const int kept = form.List1->count() - 1;
    const qint64 lineBytes =
        TraceList::textBytesOf(EventLines::DisplayUpdate(caption(count - 1, bytes), count - 1));
    QCOMPARE(kept, int(Form1::MaxTraceTextBytes / lineBytes));
    for (int row = 0; row < kept; ++row) {
        const int i = count - kept + row;
        QVERIFY2(form.List1->item(row)->text() == EventLines::DisplayUpdate(caption(i, bytes), i),
                 qPrintable(QStringLiteral("row %1").arg(row)));
    }
    QCOMPARE(errorBox.texts, QStringList());
}

QTEST_MAIN(TestHugeEvents)
#include "tst_huge_events.moc"
