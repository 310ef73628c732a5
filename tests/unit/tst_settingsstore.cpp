/*
 * Checks IniSettingsStore against real files: what it writes, reads, refuses and leaves untouched.
 * The tests build a file, often byte by byte, drive the store over it and judge the result from
 * disk, through a fresh store, through QSettings or by comparing bytes, modes and inodes.
 * initTestCase has to run first, because it moves HOME to a temporary directory before a default
 * path is asked for; init and cleanup then give every data row a directory of its own and remove
 * it. Related calls are bracketed, BeginReads with EndReads and BeginWrites with EndWrites, and
 * failures arrive as ApiError exceptions whose number and text are checked.
 */
#include "core/app/apierror.h"
#include "persistedkeys.h"
#include "platform/ini/inisettingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names the directory and the file when the store picks its own path. A store built on an explicit
// path still takes it as the first part of the address.
const QString application = QStringLiteral("QELT API Tester");
// The INI group that holds the keys. QSettings sees the same keys as "Settings/" followed by the
// key name.
const QString section = QStringLiteral("Settings");

const QStringList persistedKeys = PersistedKeys::All;

// Returns the permission bits with set-uid, set-gid and sticky, without the file type. A failing
// stat gives 07777, which equals none of the modes expected here (0600, 0700, 0400), so a missing
// file fails the comparison instead of passing it.
mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return 07777;
    }
    return st.st_mode & 07777;
}

// Puts exactly these bytes in the file. There is no Text flag, so line breaks are not translated,
// and an existing file is truncated in place, so a second call replaces its whole content.
void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Sets or clears the immutable attribute of a directory: nothing can be
// created, renamed or removed in it, not even by root. False when the file
// system or the user's capabilities do not allow it.
bool setImmutable(const QString& directory, bool immutable)
{
    // O_DIRECTORY makes the open fail for anything but a directory. Reading access is enough,
    // since the attribute is changed by ioctl and not by writing.
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // FS_IOC_SETFLAGS replaces the whole set of flags, so the present set is read first and one
    // bit of it changed. If reading fails nothing is set, because a set starting from 0 would
    // clear the other attributes.
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is no test itself: it fills the table of rows for the test of the same name, which then runs
// once per row.
class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these three by name: the first once before all tests, the other two around
    // every test and, where there is a table, around every row of it. cleanup also runs after a
    // row that failed.
    void initTestCase();
    void init();
    void cleanup();

    void roundTripsAcrossRuns_data();
    void roundTripsAcrossRuns();
    void replacesValueAndKeepsOtherKeys();
    void absentKeyReadsEmptyAndCreatesNothing();
    void writesEveryKeyThroughInOrder();
    void unchangedValueLeavesTheFileAlone_data();
    void unchangedValueLeavesTheFileAlone();
    void absentKeyIsCreatedEvenForTheEmptyText();
    void plainValuesStayReadableInTheFile();
    void handWrittenValues_data();
    void handWrittenValues();
    void fileAndDirectoryArePrivate();
    void defaultFileIsPerUserAndPerApplication();
    void failuresAreReported_data();
    void failuresAreReported();
    void failingWriteIsSeenAtItsKey();
    void unparseableFileIsLeftAsItWas_data();
    void unparseableFileIsLeftAsItWas();
    void handEditedFilesKeepWhatTheyHold_data();
    void handEditedFilesKeepWhatTheyHold();
    void rewriteChangesOnlyTheWrittenKeys_data();
    void rewriteChangesOnlyTheWrittenKeys();
    void writesAreReadBackTheSameByQSettings_data();
    void writesAreReadBackTheSameByQSettings();
    void readOnlyFileIsLeftAlone();
    void symbolicLinkStaysALink();
    void readsTogetherShareOneReading();

private:
    // Reads as the next run does: the bytes on disk are parsed afresh under a
    // new file name, so nothing QSettings holds in memory can hide a value
    // that did not survive the file.
    QString readAsNextRun(const QString& path, const QString& key);
    // Every key and its text as QSettings reads the file, read afresh
    // under a new file name; a list is its items joined by commas.
    QMap<QString, QString> readByQSettings(const QString& path);

    // Stands in for the user's home for the whole run, and is removed with the test object.
    QTemporaryDir m_home;
    // Held by pointer so that it can be replaced: init makes a new directory and cleanup deletes
    // the old one with its contents, so no row finds files of another.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The directory that is immutable at the moment, or empty when there is none. The test sets it
    // after a successful setImmutable, and cleanup uses it to undo that.
    QString m_immutable;
    // Numbers the copies made by both reading helpers. It is not reset between rows, so a copy's
    // file name does not come back during the run.
    int m_copies = 0;
};

void TestSettingsStore::initTestCase()
{
    // Run by run-as-user.sh: the tests of file modes mean nothing as root.
    if (qEnvironmentVariableIsSet("QELT_AS_USER"))
        QVERIFY(::geteuid() != 0);
    // A home of its own: test-mode paths live under $HOME, which other test
    // programs may clean while this one runs.
    QVERIFY(m_home.isValid());
    // Must come before the first question to QStandardPaths, which derives its test-mode paths
    // from HOME. The check below stops the run if the configuration directory still lies outside
    // the temporary home, since cleanup deletes that directory with all it holds.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).startsWith(m_home.path()));
}

void TestSettingsStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSettingsStore::cleanup()
{
    // The attribute has to go before the directory does: nothing inside an immutable directory can
    // be removed, so the temporary directory would stay behind. Doing it here rather than in the
    // test covers a test that returned early on a failed check.
    if (!m_immutable.isEmpty()) {
        setImmutable(m_immutable, false);
        m_immutable.clear();
    }
    m_dir.reset();
    // Stores built without a path write here and not in the row's own directory, so their files
    // have to be removed separately or the next test would find them.
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).removeRecursively();
}

QString TestSettingsStore::readAsNextRun(const QString& path, const QString& key)
{
    // Each call takes a new name, next-run-1.ini, next-run-2.ini and so on, because QSettings
    // shares what it has parsed between objects that use the same file name.
    const QString copy = m_dir->filePath(QStringLiteral("next-run-%1.ini").arg(++m_copies));
    // Returns a text that no test expects. An empty string would look the same as a key that is
    // absent or holds the empty text.
    if (!QFile::copy(path, copy)) {
        return QStringLiteral("<no file to read>");
    }
    IniSettingsStore nextRun(copy);
    return nextRun.ReadSetting(application, section, key);
}

QMap<QString, QString> TestSettingsStore::readByQSettings(const QString& path)
{
    // Stays empty when the file cannot be copied, and looking up a key in it then gives an empty
    // text.
    QMap<QString, QString> values;
    const QString copy = m_dir->filePath(QStringLiteral("qsettings-%1.ini").arg(++m_copies));
    if (!QFile::copy(path, copy))
        return values;
    const QSettings settings(copy, QSettings::IniFormat);
    for (const QString& key : settings.allKeys()) {
        const QVariant value = settings.value(key);
        // QSettings turns an unquoted value with commas into a list, so "a, b" in the file becomes
        // the items "a" and "b". Joining them gives "a,b", the form in which the store reads such
        // a value, so the two can be compared directly.
        values.insert(key, value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',')
                                                                    : value.toString());
    }
    return values;
}

void TestSettingsStore::roundTripsAcrossRuns_data()
{
    // Each row is one text that must come back unchanged. The same table also serves
    // writesAreReadBackTheSameByQSettings, so a row added here is tested in both directions there
    // too.
    QTest::addColumn<QString>("text");

    QTest::newRow("plain") << QStringLiteral("5551234");
    QTest::newRow("empty") << QString();
    // Blanks around an unquoted value are lost on reading, so this row and the next three come
    // back whole only if the blanks are protected in the file.
    QTest::newRow("one blank") << QStringLiteral(" ");
    QTest::newRow("leading blanks") << QStringLiteral("  100");
    QTest::newRow("trailing blanks") << QStringLiteral("100  ");
    QTest::newRow("blanks inside") << QStringLiteral(" a  b ");
    QTest::newRow("equals") << QStringLiteral("a=b=");
    // A semicolon starts a comment in an INI file, so an unprotected one would cut the value
    // short.
    QTest::newRow("semicolon") << QStringLiteral(";a;b");
    QTest::newRow("hash") << QStringLiteral("#not a comment");
    QTest::newRow("comma") << QStringLiteral("a,b");
    QTest::newRow("commas and blanks") << QStringLiteral(" a , b ,");
    QTest::newRow("comma only") << QStringLiteral(",");
    QTest::newRow("double quotes") << QStringLiteral("\"quoted\"");
    QTest::newRow("one double quote") << QStringLiteral("\"");
    // The backslashes here would read as escapes if they were written as they are: \r as a
    // carriage return, \n as a line feed and \x41 as the letter A.
    QTest::newRow("backslashes") << QStringLiteral("C:\\rec\\new\\x41");
    // A backslash just before the line break would join the next line to this value; the test
    // writes a second key after it to notice that.
    QTest::newRow("trailing backslash") << QStringLiteral("dir\\");
    // A leading '@' marks a typed value for QSettings, and "@@" stands for a literal one. These
    // rows make sure that such texts stay texts, whether or not the rest looks like a known type.
    QTest::newRow("at") << QStringLiteral("@");
    QTest::newRow("at at") << QStringLiteral("@@x");
    QTest::newRow("looks like a variant") << QStringLiteral("@Variant(x)");
    QTest::newRow("looks like a byte array") << QStringLiteral("@ByteArray(abc)");
    QTest::newRow("looks like invalid") << QStringLiteral("@Invalid()");
    QTest::newRow("looks like a rect") << QStringLiteral("@Rect(1 2 3 4)");
    QTest::newRow("at inside") << QStringLiteral("user@host");
    QTest::newRow("section header") << QStringLiteral("[Settings]");
    // A raw line feed would end the value and turn "line2" into a line of its own, so it has to be
    // stored as an escape.
    QTest::newRow("newline") << QStringLiteral("line1\nline2");
    QTest::newRow("carriage return") << QStringLiteral("a\r\nb\r");
    QTest::newRow("trailing newline") << QStringLiteral("end\n");
    QTest::newRow("tab") << QStringLiteral("\tcol1\tcol2\t");
    QTest::newRow("control character") << QString(QChar(0x01)) + QStringLiteral("x") + QChar(0x7f);
    // A hex escape reads on for as long as hex digits follow. Written carelessly, \x1 before
    // "ab12" would read as the one escape \x1ab12, and the last F would be taken in by \x1f in the
    // same way.
    QTest::newRow("control before hex digits")
        << QString(QChar(0x01)) + QStringLiteral("ab12") + QChar(0x1f) + u'F';
    QTest::newRow("accented") << QStringLiteral("Émile é à ü");
    QTest::newRow("japanese") << QStringLiteral("日本");
    QTest::newRow("emoji") << QStringLiteral("📞 call 😀");
    QTest::newRow("no-break space") << QStringLiteral("\u00a0x\u00a0");
    QTest::newRow("everything") << QStringLiteral(" = ; # , \" \\ @ é 日本 😀\t\n ");
    // 10001 characters, with a comma in the middle, so a long value also needs protection from
    // being split into a list.
    QTest::newRow("long") << QString(5000, u'x') + QStringLiteral(",") + QString(5000, u'y');
    // U+FEFF is also the byte order mark, which a decoder may drop at the start of a text. The
    // three rows put it first, alone and behind an escape.
    QTest::newRow("leading U+FEFF") << QStringLiteral("\ufeff5551234");
    QTest::newRow("U+FEFF only") << QStringLiteral("\ufeff");
    QTest::newRow("U+FEFF after an escape") << QStringLiteral("\t\ufeffab");
    // The NUL is followed by characters that are digits, so its escape must not take in the "1b"
    // after it.
    QTest::newRow("NUL inside") << QStringLiteral("a") + QChar(0) + QStringLiteral("1b");
    // Half a surrogate pair has no valid UTF-8 form, so these two can survive only as escapes.
    QTest::newRow("lone surrogates") << QString(QChar(0xd800)) + QStringLiteral("x") + QChar(0xdc00);
}

void TestSettingsStore::roundTripsAcrossRuns()
{
    QFETCH(QString, text);
    const QString path = m_dir->filePath(QStringLiteral("store.ini"));
    {
        // The store goes out of scope before anything is read. The second key comes after the
        // tested one so that a value running past its own line would damage it and be noticed.
        IniSettingsStore firstRun(path);
        firstRun.WriteSetting(application, section, QStringLiteral("txtPhoneNumber"), text);
        firstRun.WriteSetting(application, section, QStringLiteral("txtTransferTo"), QStringLiteral("after"));
    }

    const QString restored = readAsNextRun(path, QStringLiteral("txtPhoneNumber"));
    QCOMPARE(restored, text);
    QCOMPARE(readAsNextRun(path, QStringLiteral("txtTransferTo")), QStringLiteral("after"));
    // Reads the original path too, since the helper looks at a copy under another name.
    IniSettingsStore secondRun(path);
    QCOMPARE(secondRun.ReadSetting(application, section, QStringLiteral("txtPhoneNumber")), text);
}

void TestSettingsStore::replacesValueAndKeepsOtherKeys()
{
    const QString path = m_dir->filePath(QStringLiteral("store.ini"));
    IniSettingsStore store(path);
    store.WriteSetting(application, section, QStringLiteral("txtAcdServer"), QStringLiteral("acd1"));
    store.WriteSetting(application, section, QStringLiteral("txtAcdPort"), QStringLiteral("5000"));
    store.WriteSetting(application, section, QStringLiteral("txtAcdServer"), QStringLiteral("acd2"));
    // The empty text replaces "5000" like any other value: it must not be taken for nothing to
    // write, which would leave the old port in place.
    store.WriteSetting(application, section, QStringLiteral("txtAcdPort"), QString());

    QCOMPARE(readAsNextRun(path, QStringLiteral("txtAcdServer")), QStringLiteral("acd2"));
    QCOMPARE(readAsNextRun(path, QStringLiteral("txtAcdPort")), QString());
    // Another section is another address.
    QCOMPARE(IniSettingsStore(path).ReadSetting(application, QStringLiteral("Other"),
                                                QStringLiteral("txtAcdServer")),
             QString());
}

void TestSettingsStore::absentKeyReadsEmptyAndCreatesNothing()
{
    // Neither the file nor its directory exists. Reading must create neither, so merely starting a
    // console leaves no trace on disk.
    const QString missing = m_dir->filePath(QStringLiteral("sub/none.ini"));
    IniSettingsStore firstRun(missing);
    QCOMPARE(firstRun.ReadSetting(application, section, QStringLiteral("txtPhoneNumber")), QString());
    QVERIFY(!QFileInfo::exists(missing));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("sub"))));

    const QString path = m_dir->filePath(QStringLiteral("store.ini"));
    IniSettingsStore store(path);
    store.WriteSetting(application, section, QStringLiteral("txtMeetMe"), QStringLiteral("7000"));
    // Here the file and the section exist and just the key is missing, which also reads as empty
    // and not as an error.
    QCOMPARE(readAsNextRun(path, QStringLiteral("txtPhoneNumber")), QString());
    QVERIFY(!readAsNextRun(path, QStringLiteral("txtMeetMe")).isEmpty());
}

void TestSettingsStore::writesEveryKeyThroughInOrder()
{
    const QString path = m_dir->filePath(QStringLiteral("store.ini"));
    IniSettingsStore store(path);
    for (const QString& key : persistedKeys) {
        // One key gets the empty text and the others a text with a leading blank, such as " value
        // of txtMeetMe", so the loop goes through quoted and empty values as well as through all
        // the keys.
        const QString text =
            key == QStringLiteral("chkMuteSpeaker") ? QString() : QStringLiteral(" value of ") + key;
        store.WriteSetting(application, section, key, text);
        // On disk as soon as it is written, not only when the store goes away.
        QCOMPARE(readAsNextRun(path, key), text);
    }

    // The loop above read each key right after it was written. This second pass shows that no
    // later write disturbed an earlier key.
    IniSettingsStore nextRun(path);
    for (const QString& key : persistedKeys) {
        const QString expected =
            key == QStringLiteral("chkMuteSpeaker") ? QString() : QStringLiteral(" value of ") + key;
        QCOMPARE(nextRun.ReadSetting(application, section, key), expected);
    }
}

// Looks at the raw bytes, because reading the values back would succeed just as well if they were
// escaped or quoted without need.
void TestSettingsStore::plainValuesStayReadableInTheFile()
{
    const QString path = m_dir->filePath(QStringLiteral("store.ini"));
    IniSettingsStore store(path);
    store.WriteSetting(application, section, QStringLiteral("txtPhoneNumber"), QStringLiteral("5551234"));
    store.WriteSetting(application, section, QStringLiteral("txtRecordingFileDir"),
                       QStringLiteral("/home/u/rec"));
    store.WriteSetting(application, section, QStringLiteral("txtMeetMe"), QStringLiteral("Été"));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    QVERIFY2(contents.startsWith("[Settings]\n"), contents.constData());
    // The line breaks on both sides make the match cover the whole line, so quotes around the
    // value or blanks beside the equals sign would fail it.
    QVERIFY2(contents.contains("\ntxtPhoneNumber=5551234\n"), contents.constData());
    QVERIFY2(contents.contains("\ntxtRecordingFileDir=/home/u/rec\n"), contents.constData());
    // Accented letters are expected as plain UTF-8 and not as hex escapes.
    QVERIFY2(contents.contains(QStringLiteral("\ntxtMeetMe=Été\n").toUtf8()), contents.constData());
}

void TestSettingsStore::handWrittenValues_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QByteArray("v=hello world") << QStringLiteral("hello world");
    QTest::newRow("quoted") << QByteArray("v=\" padded \"") << QStringLiteral(" padded ");
    // The blank after the first comma is lost: an unquoted value with commas is a list, and its
    // items "a", "b" and "c" are joined without blanks.
    QTest::newRow("list") << QByteArray("v=a, b,c") << QStringLiteral("a,b,c");
    QTest::newRow("empty") << QByteArray("v=") << QString();
    QTest::newRow("number") << QByteArray("v=0") << QStringLiteral("0");
    QTest::newRow("utf-8") << QStringLiteral("v=日本").toUtf8() << QStringLiteral("日本");
    // Typed into the file by hand: texts, whatever QSettings would make of them.
    QTest::newRow("rect") << QByteArray("v=@Rect(1 2 3 4)") << QStringLiteral("@Rect(1 2 3 4)");
    QTest::newRow("variant") << QByteArray("v=@Variant(AAAAAQ==)") << QStringLiteral("@Variant(AAAAAQ==)");
    QTest::newRow("invalid") << QByteArray("v=@Invalid()") << QStringLiteral("@Invalid()");
    // An item of a list is a text as well, even when it is spelled like a typed value.
    QTest::newRow("size in a list") << QByteArray("v=a, @Size(1 2)") << QStringLiteral("a,@Size(1 2)");
    // As QSettings writes texts: "@@" for a leading '@', "@String()" around a NUL.
    QTest::newRow("doubled at") << QByteArray("v=@@Rect(1 2 3 4)") << QStringLiteral("@Rect(1 2 3 4)");
    // In the file this is a backslash and a zero between a and b. The escape becomes a NUL, so the
    // expected text has three characters.
    QTest::newRow("string with NUL") << QByteArray("v=@String(a\\0b)")
                                     << QStringLiteral("a") + QChar(0) + u'b';
    // In the file the value is "\"x\" \x41\t" with its outer quotes. The hex escape ends at the
    // next backslash, giving A, and the tab at the end is kept because it was escaped.
    QTest::newRow("escapes") << QByteArray("v=\"\\\"x\\\" \\x41\\t\"") << QStringLiteral("\"x\" A\t");
    // The literal is split because a C++ hex escape takes in every hex digit after it: \xbf
    // followed directly by 5551234 would be one oversized escape. The bytes ef bb bf are U+FEFF in
    // UTF-8.
    QTest::newRow("leading U+FEFF") << QByteArray("v=\xef\xbb\xbf"
                                                  "5551234")
                                    << QStringLiteral("\ufeff5551234");
    QTest::newRow("U+FEFF after a quote") << QByteArray("v=\"\xef\xbb\xbf \"") << QStringLiteral("\ufeff ");
    // The byte ff cannot occur in UTF-8, and it reads as one replacement character, U+FFFD, while
    // its neighbours are kept. The literal is split because b is a hex digit.
    QTest::newRow("not UTF-8") << QByteArray("v=a\xff"
                                             "b")
                               << QStringLiteral("a\ufffdb");
}

void TestSettingsStore::handWrittenValues()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);
    const QString path = m_dir->filePath(QStringLiteral("hand.ini"));
    // The line stands alone in the section and the file was not written by the store, so the
    // result depends on its parsing and nothing else.
    writeRaw(path, "[Settings]\n" + line + "\n");
    QCOMPARE(IniSettingsStore(path).ReadSetting(application, section, QStringLiteral("v")), expected);
}

void TestSettingsStore::fileAndDirectoryArePrivate()
{
    // Even with nothing masked by the umask, the file is the user's alone.
    const mode_t oldMask = ::umask(0);
    // Two levels are missing, so the store has to create the directories itself.
    const QString directory = m_dir->filePath(QStringLiteral("new/app"));
    const QString path = directory + QStringLiteral("/store.ini");
    // The umask belongs to the whole process. It is put back both here and after the try, because
    // QFAIL returns at once and would otherwise leave it at 0 for the tests that follow.
    try {
        IniSettingsStore(path).WriteSetting(application, section, QStringLiteral("txtAcdUID"),
                                            QStringLiteral("u"));
    } catch (const ApiError& error) {
        ::umask(oldMask);
        QFAIL(qPrintable(error.description));
    }
    ::umask(oldMask);
    // With a umask of 0 the modes are the ones the store asked for: read and write on the file,
    // plus search on the directory, for the owner alone.
    QCOMPARE(modeOf(path), mode_t(0600));
    QCOMPARE(modeOf(directory), mode_t(0700));

    // A file left readable by others is made private at the next write.
    const QString loose = m_dir->filePath(QStringLiteral("loose.ini"));
    writeRaw(loose, "[Settings]\ntxtAcdUID=old\n");
    // This makes the mode 0646. The write must end in 0600, so it cannot simply take over the mode
    // of the file it replaces.
    QVERIFY(QFile::setPermissions(loose, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                             QFile::ReadOther | QFile::WriteOther));
    IniSettingsStore(loose).WriteSetting(application, section, QStringLiteral("txtAcdUID"),
                                         QStringLiteral("new"));
    QCOMPARE(modeOf(loose), mode_t(0600));
    QCOMPARE(readAsNextRun(loose, QStringLiteral("txtAcdUID")), QStringLiteral("new"));
}

void TestSettingsStore::defaultFileIsPerUserAndPerApplication()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    IniSettingsStore store;
    // The title names both the directory and the file in it.
    QCOMPARE(store.filePath(application), config + QStringLiteral("/QELT API Tester/QELT API Tester.ini"));
    // An application title cannot lead out of the user's configuration directory.
    QCOMPARE(store.filePath(QStringLiteral("../x/y")), config + QStringLiteral("/.._x_y/.._x_y.ini"));
    // Replacing slashes would not help with "..", which holds none, so it gets an underscore in
    // front. The file name is "_.." followed by ".ini", which gives the three dots.
    QCOMPARE(store.filePath(QStringLiteral("..")), config + QStringLiteral("/_../_...ini"));

    store.WriteSetting(application, section, QStringLiteral("txtPhoneNumber"), QStringLiteral("42"));
    // Same section and key but another title, hence another file: "42" and "7" must not overwrite
    // each other.
    store.WriteSetting(QStringLiteral("Other App"), section, QStringLiteral("txtPhoneNumber"),
                       QStringLiteral("7"));
    QCOMPARE(modeOf(config + QStringLiteral("/QELT API Tester")), mode_t(0700));
    QCOMPARE(modeOf(store.filePath(application)), mode_t(0600));

    // A second store without a path must work out the same two files from the titles.
    IniSettingsStore nextRun;
    QCOMPARE(nextRun.ReadSetting(application, section, QStringLiteral("txtPhoneNumber")),
             QStringLiteral("42"));
    QCOMPARE(nextRun.ReadSetting(QStringLiteral("Other App"), section, QStringLiteral("txtPhoneNumber")),
             QStringLiteral("7"));
    QCOMPARE(readAsNextRun(store.filePath(application), QStringLiteral("txtPhoneNumber")),
             QStringLiteral("42"));
}

void TestSettingsStore::failuresAreReported_data()
{
    // layout selects how the path is made unusable and write which call meets it. verb and reason
    // are pieces of the message that has to come out.
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("write");
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("reason");

    // Root ignores permission bits, so the failing stores are made of wrong
    // kinds of files instead.
    QTest::newRow("write: parent is a file")
        << QStringLiteral("parent-is-file") << true << QStringLiteral("write") << QStringLiteral("directory");
    QTest::newRow("write: directory in place of the file")
        << QStringLiteral("directory") << true << QStringLiteral("write")
        << QStringLiteral("not a regular file");
    QTest::newRow("read: directory in place of the file")
        << QStringLiteral("directory") << false << QStringLiteral("read")
        << QStringLiteral("not a regular file");
    QTest::newRow("read: malformed file")
        << QStringLiteral("malformed") << false << QStringLiteral("read") << QStringLiteral("not a valid");
    // Writing would drop what could not be parsed: it is refused instead.
    QTest::newRow("write: malformed file")
        << QStringLiteral("malformed") << true << QStringLiteral("write") << QStringLiteral("not a valid");
}

void TestSettingsStore::failuresAreReported()
{
    QFETCH(QString, layout);
    QFETCH(bool, write);
    QFETCH(QString, verb);
    QFETCH(QString, reason);

    QString path = m_dir->filePath(QStringLiteral("store.ini"));
    if (layout == QStringLiteral("parent-is-file")) {
        // A regular file stands where a directory is needed, so plain-file/sub cannot be created,
        // whoever runs the test.
        writeRaw(m_dir->filePath(QStringLiteral("plain-file")), "x");
        path = m_dir->filePath(QStringLiteral("plain-file/sub/store.ini"));
    } else if (layout == QStringLiteral("directory")) {
        // Makes a directory that is itself named store.ini.
        QVERIFY(QDir().mkpath(path));
    } else {
        // The section header lacks its closing bracket, and that makes the file as a whole invalid
        // although the line after it is well formed.
        writeRaw(path, "[Settings\ntxtPhoneNumber=1\n");
    }

    IniSettingsStore store(path);
    try {
        if (write) {
            store.WriteSetting(application, section, QStringLiteral("txtPhoneNumber"), QStringLiteral("1"));
        } else {
            store.ReadSetting(application, section, QStringLiteral("txtPhoneNumber"));
        }
        // Reached when neither call threw. QFAIL returns from the test, so the checks below apply
        // to a failure that was reported.
        QFAIL("the failure was not reported");
    } catch (const ApiError& error) {
        QCOMPARE(error.number, ConsoleError::SettingsStoreNumber);
        // The message must name the file, say whether reading or writing failed, and give the
        // reason, so that a user can find and mend it.
        QVERIFY2(error.description.contains(path), qPrintable(error.description));
        QVERIFY2(error.description.startsWith(QStringLiteral("Cannot ") + verb),
                 qPrintable(error.description));
        QVERIFY2(error.description.contains(reason), qPrintable(error.description));
    }
    // Both malformed rows, the read and the refused write, must leave the user's bytes as they
    // were.
    if (layout == QStringLiteral("malformed")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("[Settings\ntxtPhoneNumber=1\n"));
    }
}

// An absent key and an empty one read alike through the store, so a store that skipped the write
// as unchanged would go unnoticed. QSettings::contains tells the two apart.
void TestSettingsStore::absentKeyIsCreatedEvenForTheEmptyText()
{
    const QString path = m_dir->filePath(QStringLiteral("created.ini"));
    IniSettingsStore(path).WriteSetting(application, section, QStringLiteral("txtMeetMe"), QString());
    QSettings settings(path, QSettings::IniFormat);
    QVERIFY(settings.contains(section + QStringLiteral("/txtMeetMe")));
    QCOMPARE(settings.value(section + QStringLiteral("/txtMeetMe")).toString(), QString());
}

void TestSettingsStore::unchangedValueLeavesTheFileAlone_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    // The blanks at the ends make this a value that needs protection in the file, so the
    // comparison has to work on the text it stands for.
    QTest::newRow("same text") << QStringLiteral("txtPhoneNumber") << QStringLiteral(" 555 ");
    QTest::newRow("empty text, key empty") << QStringLiteral("txtAcdPort") << QString();
}

void TestSettingsStore::unchangedValueLeavesTheFileAlone()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    const QString path = m_dir->filePath(QStringLiteral("store.ini"));
    IniSettingsStore store(path);
    // Both keys are put in place first, so each row writes a key that exists and already holds the
    // row's text.
    store.WriteSetting(application, section, QStringLiteral("txtPhoneNumber"), QStringLiteral(" 555 "));
    store.WriteSetting(application, section, QStringLiteral("txtAcdPort"), QStringLiteral(""));
    // Gives 0 when the file cannot be examined, which differs from the inode of an existing file.
    const auto inodeOf = [](const QString& file) {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t before = inodeOf(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();

    // A rewrite puts a new file in place while the old one still exists, so
    // the file keeps its inode only when it was not rewritten.
    IniSettingsStore(path).WriteSetting(application, section, key, text);
    QCOMPARE(inodeOf(path), before);
    // Opened again by name, so this reads whatever file is at the path now and not the one opened
    // before the write.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    file.close();
    QCOMPARE(readAsNextRun(path, key), text);

    // What another console wrote since is a change, even when this store wrote
    // the same text before: the last writer wins.
    IniSettingsStore(path).WriteSetting(application, section, key, QStringLiteral("other console"));
    // This store last wrote the same text itself, so it can see the difference only by comparing
    // with the file and not with what it remembers.
    store.WriteSetting(application, section, key, text);
    QCOMPARE(readAsNextRun(path, key), text);

    // A value typed by hand as a list reads as its items joined by commas; the
    // same text written over it is stored as one plain value.
    writeRaw(path, "[Settings]\ntxtPhoneNumber=a, b\n");
    // The typed list reads as "a,b", without the blank. That differs from "a, b", so the write
    // must not be skipped as unchanged, and the blank must survive it.
    store.WriteSetting(application, section, QStringLiteral("txtPhoneNumber"), QStringLiteral("a, b"));
    QCOMPARE(readAsNextRun(path, QStringLiteral("txtPhoneNumber")), QStringLiteral("a, b"));
}

void TestSettingsStore::failingWriteIsSeenAtItsKey()
{
    // The file is fine but its directory takes no new file: QSettings can only
    // tell when it writes the file out.
    const QString directory = m_dir->filePath(QStringLiteral("frozen"));
    const QString path = directory + QStringLiteral("/store.ini");
    IniSettingsStore store(path);
    // Creates the directory and the file while that is still possible, and leaves a value that
    // must outlast the failure.
    store.WriteSetting(application, section, QStringLiteral("txtPhoneNumber"), QStringLiteral("before"));
    if (!setImmutable(directory, true)) {
        QSKIP("cannot make a directory immutable here (needs root on a file system that supports it)");
    }
    // Recorded before the first check that can end the test, so cleanup can undo it in every case.
    m_immutable = directory;

    try {
        store.WriteSetting(application, section, QStringLiteral("txtTransferTo"), QStringLiteral("lost"));
        QFAIL("the failing write was not reported");
    } catch (const ApiError& error) {
        QCOMPARE(error.number, ConsoleError::SettingsStoreNumber);
        QVERIFY2(error.description.startsWith(QStringLiteral("Cannot write the settings file \"") + path),
                 qPrintable(error.description));
    }
    // The text that could not be written does not pass for stored at a second try.
    try {
        // The same key and text once more: a store that had kept "lost" in memory after the first
        // failure would find nothing to change and return without an error.
        store.WriteSetting(application, section, QStringLiteral("txtTransferTo"), QStringLiteral("lost"));
        QFAIL("the second failing write was not reported");
    } catch (const ApiError& error) {
        QCOMPARE(error.number, ConsoleError::SettingsStoreNumber);
    }
    // The file holds what was written before the failure, and not the key that failed.
    QCOMPARE(readAsNextRun(path, QStringLiteral("txtPhoneNumber")), QStringLiteral("before"));
    // Reading still works because the helper puts its copy in the row's directory and not in the
    // frozen one.
    QCOMPARE(readAsNextRun(path, QStringLiteral("txtTransferTo")), QString());
}

void TestSettingsStore::unparseableFileIsLeftAsItWas_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("section without its closing bracket") << QByteArray("[Other");
    QTest::newRow("settings, then a broken section")
        << QByteArray("[Settings]\ntxtPhoneNumber=5551234\ntxtAcdPWD=qelt-secretbox:v1:AAAA\n[Other\n");
    // The length is passed because the bytes contain NULs, at which a plain literal would end. The
    // opening bracket near the end is not closed, and this is what makes the file invalid.
    QTest::newRow("garbage bytes with a broken section")
        << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\xff\n[\x02\xfe", 24);
}

// As the console uses the store: the load step's read fails, then the unload
// writes. The file must come out of both exactly as it went in.
void TestSettingsStore::unparseableFileIsLeftAsItWas()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir->filePath(QStringLiteral("store.ini"));
    writeRaw(path, bytes);
    IniSettingsStore store(path);
    try {
        store.ReadSetting(application, section, QStringLiteral("txtPhoneNumber"));
        QFAIL("the read did not fail");
    } catch (const ApiError& error) {
        QCOMPARE(error.number, ConsoleError::SettingsStoreNumber);
        QVERIFY2(
            error.description.startsWith(QStringLiteral("Cannot read the settings file \"") + path + u'"'),
            qPrintable(error.description));
        QVERIFY2(error.description.contains(QStringLiteral("not a valid settings file")),
                 qPrintable(error.description));
    }

    // Runs one write and expects it to be refused, with a message that also says the file was left
    // alone. The checks return from the lambda, not from the test, so the writes after a failed
    // one are still tried.
    const auto expectLeftAlone = [&](const std::function<void()>& write) {
        try {
            write();
            QFAIL("the write did not fail");
        } catch (const ApiError& error) {
            QCOMPARE(error.number, ConsoleError::SettingsStoreNumber);
            QVERIFY2(error.description.startsWith(QStringLiteral("Cannot write the settings file \"") + path +
                                                  u'"'),
                     qPrintable(error.description));
            QVERIFY2(error.description.contains(QStringLiteral("not a valid settings file")),
                     qPrintable(error.description));
            QVERIFY2(error.description.contains(QStringLiteral("left as it was")),
                     qPrintable(error.description));
        }
    };
    // Inside the bracket the refusal already comes from WriteSetting. EndWrites stands outside the
    // helper, so it must not throw after a write that was refused.
    store.BeginWrites();
    expectLeftAlone(
        [&] { store.WriteSetting(application, section, QStringLiteral("txtPhoneNumber"), QString()); });
    store.EndWrites();
    expectLeftAlone([&] {
        store.WriteSetting(application, section, QStringLiteral("txtTransferTo"), QStringLiteral("x"));
    });
    // KeepSetting stores no new text, yet on a file that cannot be parsed it has to fail like a
    // write.
    expectLeftAlone([&] { store.KeepSetting(application, section, QStringLiteral("txtAcdPWD")); });

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void TestSettingsStore::handEditedFilesKeepWhatTheyHold_data()
{
    QTest::addColumn<QByteArray>("before");
    // Keys and texts alternate in one list, so its length is even.
    QTest::addColumn<QStringList>("typed");   // key, text, key, text...: fields changed in the run
    // Pieces of the file as bytes, each looked for separately in the result. An empty list leaves
    // the row to the checks on values and on other sections.
    QTest::addColumn<QByteArrayList>("kept"); // lines the close must not touch

    // Most rows type into these two fields, which forces the close to change or add lines behind
    // whatever the file ends with.
    const QStringList phoneAndTransferTyped = {QStringLiteral("txtPhoneNumber"), QStringLiteral("typed-555"),
                                               QStringLiteral("txtTransferTo"), QStringLiteral("typed-556")};
    // A value that runs on to the end of the file: the keys the close adds
    // must not become part of it.
    QTest::newRow("last value ends in a backslash")
        << QByteArray("[Settings]\ntxtMeetMe=7000\ntxtRecordingFileDir=C:\\recordings\\")
        << phoneAndTransferTyped << QByteArrayList{"txtRecordingFileDir=C:\\recordings\\"};
    // The backslash stands before CR LF, so the value continues past the line break and a key
    // added there would be swallowed.
    QTest::newRow("last value ends in a backslash and a line break")
        << QByteArray("[Settings]\r\ntxtRecordingFileDir=C:\\rec\\\r\n") << phoneAndTransferTyped
        << QByteArrayList{"txtRecordingFileDir=C:\\rec\\\r\n"};
    QTest::newRow("last value opens a quote")
        << QByteArray("[Settings]\ntxtMeetMe=\"7000\n") << phoneAndTransferTyped
        << QByteArrayList{"txtMeetMe=\"7000\n"};
    // The quote is never closed, so the line that looks like txtTransferTo belongs to the value of
    // txtMeetMe. The typed txtTransferTo therefore has to appear as a real key elsewhere, while
    // these lines stay.
    QTest::newRow("earlier value opens a quote")
        << QByteArray("[Settings]\ntxtMeetMe=\"7000\ntxtTransferTo=old\n; the end\n")
        << QStringList{QStringLiteral("txtTransferTo"), QStringLiteral("typed-556")}
        << QByteArrayList{"txtMeetMe=\"7000\ntxtTransferTo=old\n; the end\n"};
    // Now the field with the open quote changes itself. Its old value spans several lines, and
    // what remains of them must not spoil either of the new values.
    QTest::newRow("earlier value opens a quote, its field retyped")
        << QByteArray("[Settings]\ntxtMeetMe=\"7000\ntxtTransferTo=old\n")
        << QStringList{QStringLiteral("txtMeetMe"), QStringLiteral("7001"), QStringLiteral("txtTransferTo"),
                       QStringLiteral("typed-556")}
        << QByteArrayList{};
    // The settings section has to be added behind an open quote, where its header could be read as
    // part of the value of k.
    QTest::newRow("no settings section, the file ends in a quote")
        << QByteArray("; mine\nloose=1\n[Other]\nk=\"C:\\x\\") << phoneAndTransferTyped
        << QByteArrayList{"loose=1\n[Other]\nk=\"C:\\x\\"};
    QTest::newRow("no section at all, the file ends in a quote")
        << QByteArray("loose=\"1") << phoneAndTransferTyped << QByteArrayList{"loose=\"1"};
    // Lines the close does not own stay as they were typed.
    QTest::newRow("a list typed by hand")
        << QByteArray("[Settings]\ntxtPhoneNumber=555, 556\ntxtTransferTo=a,b\n")
        << QStringList{QStringLiteral("txtMeetMe"), QStringLiteral("7000")}
        << QByteArrayList{"txtPhoneNumber=555, 556\n", "txtTransferTo=a,b\n"};
    // The new text has a comma and a blank. It must come back as "555, 557" and not as the joined
    // items "555,557".
    QTest::newRow("a list typed by hand, then changed")
        << QByteArray("[Settings]\ntxtPhoneNumber=555, 556\n")
        << QStringList{QStringLiteral("txtPhoneNumber"), QStringLiteral("555, 557")} << QByteArrayList{};
    // Lines that are no key are kept, and the rest of the file is read.
    QTest::newRow("lines that are no key")
        << QByteArray(
               "# note\n[Settings]\n// note\ntxtPhoneNumber=1\na stray word\ntxtTransferTo=2\n# the end")
        << QStringList{QStringLiteral("txtTransferTo"), QStringLiteral("3")}
        << QByteArrayList{"# note\n[Settings]\n// note\ntxtPhoneNumber=1\na stray word\n", "# the end"};
    // The NULs make the explicit length necessary. There is no opening bracket without its
    // partner, so unlike the broken files above this one is accepted, kept and added to.
    QTest::newRow("bytes that hold no key")
        << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\xff", 19) << phoneAndTransferTyped
        << QByteArrayList{QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\xff", 19)};
    // Whatever follows a section's ']' on its line is no key; a line
    // before any section is in none, even one that looks like a header.
    QTest::newRow("bytes after a section header")
        << QByteArray("\0[Settings]mb55\ntxtPhoneNumber=in none\n[Settings]mb55\ntxtTransferTo=2\n"
                      "[Settings]x=y\ntxtMeetMe=3\n[Other]\ntxtPhoneNumber=other\n",
                      125)
        << phoneAndTransferTyped
        << QByteArrayList{QByteArray("\0[Settings]mb55\ntxtPhoneNumber=in none\n[Settings]mb55\n", 54),
                          "[Other]\ntxtPhoneNumber=other\n"};
}

// As the console uses the store: all keys read at the start, all written at
// the close, the typed ones changed. Every key reads back as written, with
// this store and with QSettings, which also reads the file as it was before
// as this store did; no key of another section changes.
void TestSettingsStore::handEditedFilesKeepWhatTheyHold()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, typed);
    QFETCH(QByteArrayList, kept);
    const QString path = m_dir->filePath(QStringLiteral("store.ini"));
    writeRaw(path, before);
    // readByQSettings names keys with their section in front, so this prefix tells the console's
    // keys from those of other sections.
    const QString prefix = section + u'/';

    IniSettingsStore store(path);
    QMap<QString, QString> written;
    // The bracket makes all these reads come from a single reading of the file.
    store.BeginReads();
    for (const QString& key : persistedKeys)
        written.insert(key, store.ReadSetting(application, section, key));
    store.EndReads();
    // Taken before the write, as the record against which the other sections are compared at the
    // end. A key that is absent gives an empty text here, as it does in the store.
    const QMap<QString, QString> theirsBefore = readByQSettings(path);
    for (const QString& key : persistedKeys)
        QCOMPARE(written.value(key), theirsBefore.value(prefix + key));

    // Steps over the pairs: with four entries i is 0 and then 2. Fields that were not typed keep
    // the text they were read with.
    for (qsizetype i = 0; i + 1 < typed.size(); i += 2)
        written.insert(typed.at(i), typed.at(i + 1));
    // Every key is written, changed or not, so the store must itself find out which lines really
    // need to change.
    store.BeginWrites();
    for (const QString& key : persistedKeys)
        store.WriteSetting(application, section, key, written.value(key));
    store.EndWrites();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    // Values alone would not show that a line was requoted or moved to another line ending, so the
    // bytes are compared as well.
    for (const QByteArray& line : kept)
        QVERIFY2(after.contains(line), after.constData());
    IniSettingsStore nextRun(path);
    const QMap<QString, QString> theirsAfter = readByQSettings(path);
    for (const QString& key : persistedKeys) {
        QCOMPARE(nextRun.ReadSetting(application, section, key), written.value(key));
        QCOMPARE(theirsAfter.value(prefix + key), written.value(key));
    }
    // Starts from the keys that were there before, so a key of another section that vanished is
    // noticed as well as one that changed.
    for (auto it = theirsBefore.cbegin(); it != theirsBefore.cend(); ++it) {
        if (!it.key().startsWith(prefix))
            QCOMPARE(theirsAfter.value(it.key()), it.value());
    }
}

void TestSettingsStore::rewriteChangesOnlyTheWrittenKeys_data()
{
    // Both columns are whole files, and the result is compared byte for byte, including the place
    // where a new key is put: behind the last key of its section but before a closing comment.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    // txtPhoneNumber is rewritten with what it reads, txtMeetMe changes,
    // chkMuteSpeaker is new; everything else is kept byte for byte.
    QTest::newRow("comments, other sections, bytes that are not UTF-8")
        << QByteArray("\xef\xbb\xbf; written by hand\n"
                      "[Other]\n"
                      "k\xff\xfe=v\xc3(\n"
                      "\n"
                      "[Settings]\n"
                      "txtPhoneNumber = a\xff"
                      "b ; not UTF-8\n"
                      "unknown=\"kept\"\n"
                      "txtMeetMe=old\n"
                      "; a comment at the end of the section\n"
                      "[Third]\n"
                      "x=1\n")
        << QByteArray("\xef\xbb\xbf; written by hand\n"
                      "[Other]\n"
                      "k\xff\xfe=v\xc3(\n"
                      "\n"
                      "[Settings]\n"
                      "txtPhoneNumber = a\xff"
                      "b ; not UTF-8\n"
                      "unknown=\"kept\"\n"
                      "txtMeetMe=\"new, \\\"quoted\\\" \"\n"
                      "chkMuteSpeaker=\n"
                      "; a comment at the end of the section\n"
                      "[Third]\n"
                      "x=1\n");
    // New and changed lines take the CR LF of the file. The last line had no line break and gains
    // one, since chkMuteSpeaker has to follow it.
    QTest::newRow("CRLF lines, no line break at the end")
        << QByteArray("[Settings]\r\ntxtPhoneNumber=a\xff"
                      "b\r\ntxtMeetMe=old")
        << QByteArray("[Settings]\r\ntxtPhoneNumber=a\xff"
                      "b\r\ntxtMeetMe=\"new, \\\"quoted\\\" \"\r\n"
                      "chkMuteSpeaker=\r\n");
    // The last line first gets its line break, then come an empty line and the new section.
    // txtPhoneNumber was absent and read as empty, and writing that empty text still creates the
    // key.
    QTest::newRow("no settings section yet")
        << QByteArray("[Other]\nk=\xff")
        << QByteArray("[Other]\nk=\xff\n\n[Settings]\ntxtPhoneNumber=\ntxtMeetMe=\"new, "
                      "\\\"quoted\\\" \"\nchkMuteSpeaker=\n");
}

void TestSettingsStore::rewriteChangesOnlyTheWrittenKeys()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const QString path = m_dir->filePath(QStringLiteral("store.ini"));
    writeRaw(path, before);

    IniSettingsStore store(path);
    // In two rows the value holds the byte ff, which reads as U+FFFD. Writing the text back must
    // leave the original byte alone; a rewritten line would hold the three bytes of U+FFFD
    // instead.
    const QString phone = store.ReadSetting(application, section, QStringLiteral("txtPhoneNumber"));
    store.BeginWrites();
    store.WriteSetting(application, section, QStringLiteral("txtPhoneNumber"), phone);
    // The comma, the quotes and the blank at the end call for protection, so the file gets "new,
    // \"quoted\" " with its outer quotes.
    store.WriteSetting(application, section, QStringLiteral("txtMeetMe"), QStringLiteral("new, \"quoted\" "));
    // None of the files has this key, and none of the expected results does either: keeping an
    // absent key adds no line, unlike writing an empty text.
    store.KeepSetting(application, section, QStringLiteral("txtAcdPWD"));
    store.WriteSetting(application, section, QStringLiteral("chkMuteSpeaker"), QString());
    store.EndWrites();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), after);
    QCOMPARE(readAsNextRun(path, QStringLiteral("txtMeetMe")), QStringLiteral("new, \"quoted\" "));
}

void TestSettingsStore::writesAreReadBackTheSameByQSettings_data()
{
    // Called from this data function, so the rows go into the table of this test.
    roundTripsAcrossRuns_data();
}

// Files of earlier consoles were written by QSettings, and what this store
// writes stays readable to it.
void TestSettingsStore::writesAreReadBackTheSameByQSettings()
{
    QFETCH(QString, text);
    const QString key = section + QStringLiteral("/txtPhoneNumber");
    const QString ours = m_dir->filePath(QStringLiteral("ours.ini"));
    IniSettingsStore(ours).WriteSetting(application, section, QStringLiteral("txtPhoneNumber"), text);
    {
        // QSettings reads the store's file directly. Its status is checked first, because a file
        // it could not parse would also give an empty value.
        QSettings settings(ours, QSettings::IniFormat);
        QCOMPARE(settings.status(), QSettings::NoError);
        QCOMPARE(settings.value(key).toString(), text);
    }

    // QSettings itself cannot keep a leading U+FEFF or a lone surrogate.
    const bool qsettingsKeepsIt = !text.contains(QChar(0xfeff)) && !text.contains(QChar(0xd800));
    // The test looks for U+FEFF anywhere in the text, so the row that has it behind an escape
    // skips this half as well. The first half, from the store to QSettings, has run for every row.
    if (qsettingsKeepsIt) {
        const QString theirs = m_dir->filePath(QStringLiteral("theirs.ini"));
        {
            QSettings settings(theirs, QSettings::IniFormat);
            settings.setValue(key, text);
            // Writes the file out now, so that status can report a failure and the store below
            // finds the value on disk.
            settings.sync();
            QCOMPARE(settings.status(), QSettings::NoError);
        }
        QCOMPARE(IniSettingsStore(theirs).ReadSetting(application, section, QStringLiteral("txtPhoneNumber")),
                 text);
    }
}

// Needs an ordinary user to mean anything on its own (root may write any
// file); the store refuses by the file's mode as well, so it holds as root.
void TestSettingsStore::readOnlyFileIsLeftAlone()
{
    const QString path = m_dir->filePath(QStringLiteral("store.ini"));
    const QByteArray bytes("[Settings]\ntxtPhoneNumber=frozen\n");
    writeRaw(path, bytes);
    // Leaves mode 0400. The read that follows must still work, since only writing is refused.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    IniSettingsStore store(path);
    QCOMPARE(store.ReadSetting(application, section, QStringLiteral("txtPhoneNumber")),
             QStringLiteral("frozen"));

    // Nothing to change, nothing to refuse.
    store.WriteSetting(application, section, QStringLiteral("txtPhoneNumber"), QStringLiteral("frozen"));
    // In a bracket the changes are gathered and the file is written at the end. WriteSetting
    // therefore accepts both texts here, and the refusal is expected from EndWrites, which is why
    // the try holds that call alone.
    store.BeginWrites();
    store.WriteSetting(application, section, QStringLiteral("txtPhoneNumber"), QStringLiteral("changed"));
    store.WriteSetting(application, section, QStringLiteral("txtMeetMe"), QStringLiteral("new"));
    try {
        store.EndWrites();
        QFAIL("writing a read-only file was not refused");
    } catch (const ApiError& error) {
        QCOMPARE(error.number, ConsoleError::SettingsStoreNumber);
        QVERIFY2(
            error.description.startsWith(QStringLiteral("Cannot write the settings file \"") + path + u'"'),
            qPrintable(error.description));
        QVERIFY2(error.description.contains(QStringLiteral("read-only")), qPrintable(error.description));
    }
    // The store must not get round the mode by making the file writable or by putting a new file
    // in its place.
    QCOMPARE(modeOf(path), mode_t(0400));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void TestSettingsStore::symbolicLinkStaysALink()
{
    // As a dotfile manager keeps it: the link in the settings folder, the
    // file elsewhere.
    const QString target = m_dir->filePath(QStringLiteral("dotfiles/store.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    writeRaw(target, "; mine\n[Settings]\ntxtPhoneNumber=1\n");
    const QString link = m_dir->filePath(QStringLiteral("store.ini"));
    // The link is relative, so it is resolved from the directory that holds the link and not from
    // the current one.
    QVERIFY(QFile::link(QStringLiteral("dotfiles/store.ini"), link));

    IniSettingsStore(link).WriteSetting(application, section, QStringLiteral("txtPhoneNumber"),
                                        QStringLiteral("2"));
    // Replacing the file by renaming a new one over this path would have replaced the link itself,
    // leaving the real file with the old value.
    QVERIFY(QFileInfo(link).isSymLink());
    // symLinkTarget gives the absolute path, although the link was made with a relative one.
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("; mine\n[Settings]\ntxtPhoneNumber=2\n"));
    // The private mode is for the file that holds the data, so it must reach the target behind the
    // link.
    QCOMPARE(modeOf(target), mode_t(0600));
}

void TestSettingsStore::readsTogetherShareOneReading()
{
    const QString path = m_dir->filePath(QStringLiteral("store.ini"));
    IniSettingsStore store(path);
    // A second store on the same path plays another console that writes while the first one is
    // reading.
    IniSettingsStore otherConsole(path);

    // A file that cannot be read is not remembered as empty: every read
    // inside the bracket reports it until the file can be read again.
    const QByteArray good = "[Settings]\ntxtPhoneNumber=1\ntxtMeetMe=2\n";
    writeRaw(path, "[Settings\n");
    store.BeginReads();
    // The second attempt is the one that matters: it shows that the first failure was not
    // remembered as a file without keys, which would read as empty text.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            store.ReadSetting(application, section, QStringLiteral("txtPhoneNumber"));
            QFAIL("the unreadable file was not reported");
        } catch (const ApiError& error) {
            QCOMPARE(error.number, ConsoleError::SettingsStoreNumber);
        }
    }
    // The file is mended while the bracket is still open, and the next read must notice it.
    writeRaw(path, good);
    QCOMPARE(store.ReadSetting(application, section, QStringLiteral("txtPhoneNumber")), QStringLiteral("1"));

    // Inside the bracket the keys stand as the first good read found them.
    otherConsole.WriteSetting(application, section, QStringLiteral("txtMeetMe"), QStringLiteral("20"));
    // The file already holds 20, but the read of txtPhoneNumber fixed all keys for this bracket,
    // txtMeetMe included, so 2 is returned.
    QCOMPARE(store.ReadSetting(application, section, QStringLiteral("txtMeetMe")), QStringLiteral("2"));
    store.EndReads();

    // After it, every read is fresh again.
    QCOMPARE(store.ReadSetting(application, section, QStringLiteral("txtMeetMe")), QStringLiteral("20"));
    // A second change, made after the store has read 20 outside a bracket, shows that this read
    // was not remembered either.
    otherConsole.WriteSetting(application, section, QStringLiteral("txtMeetMe"), QStringLiteral("21"));
    QCOMPARE(store.ReadSetting(application, section, QStringLiteral("txtMeetMe")), QStringLiteral("21"));
}

// Supplies a main with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
