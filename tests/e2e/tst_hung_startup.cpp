// The console's start-up, as its main runs it, with a softphone that hangs:
// the process owns the softphone's name and answers nothing. The load step's
// first call waits one time-out, its failure ends the load step through the
// step's trap and the error box shows then; the window shows after the box.
// Nothing else in the start-up may wait for the softphone.
#include "console/consolemain.h"
#include "consoleenvironment.h"
#include "contract/qeltpccontract.h"
#include "gui/app/form1.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr int kTimeoutMs = 3000;

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// In the console's process: says on stdout when the error box and the
// window first show, then answers the box as a user would and closes the
// window, so that the start-up runs to its end by itself.
class ShowReporter : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow())
            return false;
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            std::printf("box %lld %s\n", monotonicNs(), qPrintable(box->text()));
            std::fflush(stdout);
            QMetaObject::invokeMethod(
                box, [box] { box->reject(); }, Qt::QueuedConnection);
        } else if (qobject_cast<Form1*>(widget) && !m_windowSeen) {
            m_windowSeen = true;
            std::printf("window %lld\n", monotonicNs());
            std::fflush(stdout);
            QMetaObject::invokeMethod(
                widget, [widget] { widget->close(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_windowSeen = false;
};

int runConsoleChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    ShowReporter reporter;
    app.installEventFilter(&reporter);
    return runConsole();
}

bool writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

class TestHungStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void errorBoxAfterOneTimeOut_data();
    void errorBoxAfterOneTimeOut();

private:
    QProcess m_softphone;
};

void TestHungStartup::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    m_softphone.start(QStringLiteral(QELT_HUNG_SOFTPHONE), {});
    QVERIFY(m_softphone.waitForStarted());
    QByteArray said;
    while (!said.contains("owned\n") && m_softphone.waitForReadyRead(10000))
        said += m_softphone.readAllStandardOutput();
    QVERIFY2(said.contains("owned\n"), "the hung softphone did not take the name");
    QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QString::fromLatin1(QeltPcContract::ServiceName)));
}

void TestHungStartup::cleanupTestCase()
{
    m_softphone.kill();
    m_softphone.waitForFinished();
}

void TestHungStartup::errorBoxAfterOneTimeOut_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("nothing stored") << QByteArray();
    // A checked Mute Speaker and Record All Calls are restored without a call.
    QTest::newRow("every key stored")
        << QByteArray("[Settings]\ntxtPhoneNumber=2001\ntxtTransferTo=2002\ntxtConferenceTo=2003\n"
                      "txtMeetMe=3000\ntxtAcdServer=127.0.0.1\ntxtAcdPort=8443\ntxtAcdUID=agent7\n"
                      "txtAcdPWD=plain\ntxtAcdExtension=2001\ntxtRecordingFileDir=/tmp/voice\n"
                      "txtRecordingFileName=call\ntxtPlaybackFileName=/tmp/voice/call.wav\n"
                      "txtExtMobilityServer=127.0.0.1\ntxtExtMobilityUID=user7\ntxtExtMobilityPWD=plain\n"
                      "chkRecordAllCalls=1\nchkMuteSpeaker=1\n");
}

void TestHungStartup::errorBoxAfterOneTimeOut()
{
    QFETCH(QByteArray, stored);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString configDir = home.filePath(QStringLiteral("config"));
    QVERIFY(writeFile(configDir + QStringLiteral("/QELT API Tester/softphone-component.ini"),
                      "[Call]\nTimeoutMs=" + QByteArray::number(kTimeoutMs) + "\n"));
    if (!stored.isEmpty())
        QVERIFY(writeFile(configDir + QStringLiteral("/QELT API Tester/QELT API Tester.ini"), stored));

    QProcess console;
    console.setProcessEnvironment(consoleEnvironment(home.path(), configDir));
    console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const long long started = monotonicNs();
    console.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--console")});
    QVERIFY(console.waitForStarted());
    QVERIFY2(console.waitForFinished(30000), "the console did not end");
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
    QCOMPARE(console.exitCode(), 0);

    QStringList boxes;
    double boxMs = -1;
    double windowMs = -1;
    for (const QByteArray& line : console.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() < 2)
            continue;
        const double ms = static_cast<double>(words.at(1).toLongLong() - started) / 1e6;
        if (words.at(0) == "box") {
            boxes.append(QString::fromUtf8(line.mid(line.indexOf(' ', 4) + 1)));
            boxMs = ms;
        } else if (words.at(0) == "window") {
            windowMs = ms;
        }
    }
    QCOMPARE(boxes, QStringList{QStringLiteral("Error #1102 - QELT-PC did not answer SetRecordingFileFormat "
                                               "within %1 ms")
                                    .arg(kTimeoutMs)});
    // One time-out after the start, with room for a slow start-up, and well
    // before a second time-out could have passed.
    QVERIFY2(boxMs >= kTimeoutMs - 100 && boxMs < 1.8 * kTimeoutMs, qPrintable(QString::number(boxMs)));
    // The window opens all the same, once the box has been answered.
    QVERIFY2(windowMs >= boxMs && windowMs < 1.8 * kTimeoutMs, qPrintable(QString::number(windowMs)));
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--console") == 0)
        return runConsoleChild(argc, argv);
    QApplication app(argc, argv);
    TestHungStartup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hung_startup.moc"
