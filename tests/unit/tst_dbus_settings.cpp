/*
 * Checks how the softphone component's settings are located, read and defaulted, and how the
 * program to start is found from them. Tests write INI text to a file, load it and compare the
 * fields; the last one places empty files beside the test executable to steer the search for a
 * default program. They share the standard settings file, which cleanup() removes after each test,
 * so the check of the defaults finds none. initTestCase() must run first, because it moves the
 * standard paths away from the user's real configuration.
 */
#include "platform/componentsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestDbusSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void fileLivesApartFromTheConsoleSettings();
    void missingFileGivesDefaults();
    void readsTheComponentsOwnFile();
    void readsTheKeys_data();
    void readsTheKeys();
    void programResolution_data();
    void programResolution();

private:
    void writeIni(const QString& path, const QByteArray& text);
};

void TestDbusSettings::initTestCase()
{
    // Without test mode, filePath() would point at the user's own settings, which cleanup()
    // deletes.
    QStandardPaths::setTestModeEnabled(true);
}

void TestDbusSettings::cleanup()
{
    // Runs after each data row too. Removing a file that does not exist just returns false, which
    // is ignored.
    QFile::remove(ComponentSettings::filePath());
}

void TestDbusSettings::writeIni(const QString& path, const QByteArray& text)
{
    // A failing QVERIFY leaves this helper but not its caller, which carries on with the test
    // marked as failed.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The text reaches the disk when the QFile is destroyed on return, so callers can load the
    // file at once.
    file.write(text);
}

void TestDbusSettings::fileLivesApartFromTheConsoleSettings()
{
    QCOMPARE(ComponentSettings::filePath(),
             QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                 QStringLiteral("/QELT API Tester/softphone-component.ini"));
}

void TestDbusSettings::missingFileGivesDefaults()
{
    const ComponentSettings settings = ComponentSettings::load();

    QCOMPARE(settings.programPath, QString());
    QCOMPARE(settings.programArguments, QStringList());
    QCOMPARE(settings.timeoutMs, 3000);
}

void TestDbusSettings::readsTheComponentsOwnFile()
{
    // 1234 differs from the default of 3000, so the comparison proves that load() without an
    // argument really read filePath().
    writeIni(ComponentSettings::filePath(), "[Call]\nTimeoutMs=1234\n");

    QCOMPARE(ComponentSettings::load().timeoutMs, 1234);
}

void TestDbusSettings::readsTheKeys_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("timeoutMs");

    // QSettings splits an unquoted INI value at commas and drops the blank after them, giving two
    // arguments here.
    QTest::newRow("all keys") << QByteArray(
                                     "[Program]\nPath=/opt/pc/bin/pc\nArguments=--config, /etc/pc.ini\n"
                                     "[Call]\nTimeoutMs=1500\n")
                              << QStringLiteral("/opt/pc/bin/pc")
                              << QStringList{QStringLiteral("--config"), QStringLiteral("/etc/pc.ini")}
                              << 1500;
    // QSettings returns a value without a comma as a single string, which must still become a list
    // of one.
    QTest::newRow("one argument") << QByteArray("[Program]\nArguments=--verbose\n") << QString()
                                  << QStringList{QStringLiteral("--verbose")} << 3000;
    // Quotes protect the comma: the value splits into "a, b" and "c", not into three parts.
    QTest::newRow("quoted argument with comma")
        << QByteArray("[Program]\nArguments=\"a, b\", c\n") << QString()
        << QStringList{QStringLiteral("a, b"), QStringLiteral("c")} << 3000;
    // Zero, negative and non-numeric time-outs fall back to the default instead of being raised to
    // some minimum.
    QTest::newRow("zero time-out") << QByteArray("[Call]\nTimeoutMs=0\n") << QString() << QStringList()
                                   << 3000;
    QTest::newRow("negative time-out")
        << QByteArray("[Call]\nTimeoutMs=-5\n") << QString() << QStringList() << 3000;
    QTest::newRow("text time-out") << QByteArray("[Call]\nTimeoutMs=soon\n") << QString() << QStringList()
                                   << 3000;
    // Too large a value is capped, not replaced by the default: 999999 becomes 60000.
    QTest::newRow("huge time-out") << QByteArray("[Call]\nTimeoutMs=999999\n") << QString() << QStringList()
                                   << 60000;
    QTest::newRow("other section ignored")
        << QByteArray("[Settings]\nPath=/x\nTimeoutMs=5\n") << QString() << QStringList() << 3000;
}

void TestDbusSettings::readsTheKeys()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, path);
    QFETCH(QStringList, arguments);
    QFETCH(int, timeoutMs);
    // A file of its own per row: QSettings caches a file it has read and can
    // miss a rewrite of the same size within the same second.
    const QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("component.ini"));
    writeIni(file, ini);

    const ComponentSettings settings = ComponentSettings::load(file);

    QCOMPARE(settings.programPath, path);
    QCOMPARE(settings.programArguments, arguments);
    QCOMPARE(settings.timeoutMs, timeoutMs);
}

void TestDbusSettings::programResolution_data()
{
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("createBesideExecutable");
    QTest::addColumn<QString>("expected");

    const QString dir = QCoreApplication::applicationDirPath();
    QTest::newRow("absolute path as is")
        << QStringLiteral("/opt/pc/pc") << QString() << QStringLiteral("/opt/pc/pc");
    // absoluteFilePath() does not clean the path, so the expected text still contains "../".
    QTest::newRow("relative to the executable")
        << QStringLiteral("../pc/pc") << QString() << QDir(dir).absoluteFilePath(QStringLiteral("../pc/pc"));
    QTest::newRow("default beside the executable")
        << QString() << QStringLiteral("qelt-pc-sim") << dir + QStringLiteral("/qelt-pc-sim");
    QTest::newRow("default in the build tree") << QString() << QStringLiteral("src/sim-window/qelt-pc-sim")
                                               << dir + QStringLiteral("/src/sim-window/qelt-pc-sim");
    // With no candidate on disk the result is still a path, not an empty string.
    QTest::newRow("default missing names the first candidate")
        << QString() << QString() << dir + QStringLiteral("/qelt-pc-sim");
}

void TestDbusSettings::programResolution()
{
    QFETCH(QString, configured);
    QFETCH(QString, createBesideExecutable);
    QFETCH(QString, expected);
    const QString dir = QCoreApplication::applicationDirPath();
    const QStringList candidates = ComponentSettings::defaultPrograms();
    // The order counts, since the first candidate is also the fallback when neither exists.
    QCOMPARE(candidates, (QStringList{dir + QStringLiteral("/qelt-pc-sim"),
                                      dir + QStringLiteral("/src/sim-window/qelt-pc-sim")}));
    for (const QString& candidate : candidates)
        QVERIFY2(!QFileInfo::exists(candidate), "a stray program beside the test would falsify this test");

    QString created;
    if (!createBesideExecutable.isEmpty()) {
        created = dir + QLatin1Char('/') + createBesideExecutable;
        QVERIFY(QDir().mkpath(QFileInfo(created).absolutePath()));
        QFile file(created);
        // Opening creates an empty file without execute permission; its mere existence is enough
        // for the search to pick it.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    ComponentSettings settings;
    settings.programPath = configured;

    // Resolve, tidy up, then compare: a failing QCOMPARE returns at once and would leave the
    // created file behind, tripping the stray-program check in later rows.
    const QString resolved = settings.resolvedProgram();

    if (!created.isEmpty()) {
        QFile::remove(created);
        // rmpath() removes sim-window and then src as long as they are empty, so a directory with
        // other content survives.
        QDir(dir).rmpath(QStringLiteral("src/sim-window"));
    }
    QCOMPARE(resolved, expected);
}

QTEST_GUILESS_MAIN(TestDbusSettings)
#include "tst_dbus_settings.moc"
