/*
 * Drives the console window through load, edit and close against the INI store and the password
 * sealing, then checks what a later window shows and what the file on disk holds. State is seeded
 * through a window, through a store or as raw bytes, and read back through fields, QSettings or
 * the bytes themselves. The settings file and the key file are shared by the tests: the settings
 * file is removed before each test row, while the key carries over. Paths are switched to Qt's
 * test-mode directories once, ahead of any path lookup.
 */
#include "formharness.h"
#include "persistedkeys.h"
#include "platform/ini/inisettingsstore.h"
#include "platform/sodiumpasswordprotection.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

namespace {

const QString kApp = QStringLiteral("QELT API Tester");
const QString kSection = QStringLiteral("Settings");

// Each key is also the object name of its line edit, so this one list addresses both the stored
// values and the window's fields.
const QStringList kTextKeys = PersistedKeys::TextFields;

// Texts that break a naive INI store: its own syntax, QSettings' own
// notations, line ends, blanks, non-ASCII and the empty text.
const QStringList kHostile = {
    QStringLiteral("= ; # , \" \\ @"),
    QStringLiteral("key=value"),
    QStringLiteral("[Settings]"),
    QStringLiteral("line1\nline2"),
    QStringLiteral("cr\r\nlf\r"),
    QStringLiteral("  leading and trailing  "),
    QStringLiteral(" "),
    QString(),
    QStringLiteral("Gr\u00fc\u00dfe, \u65e5\u672c\u8a9e, \U0001F600"),
    QStringLiteral("@Variant(\\0\\0\\0\\x7f)"),
    QStringLiteral("@ByteArray(abc)"),
    QStringLiteral("@Invalid()"),
    QStringLiteral("@@"),
    QStringLiteral("; not a comment"),
    QStringLiteral("# not a comment"),
    QStringLiteral("\"quoted\""),
    QStringLiteral("a, b, c"),
    QStringLiteral("C:\\path\\to\\file.wav"),
    QStringLiteral("%U0041 %41 %"),
    QStringLiteral("tab\there\\x41\\n"),
    QString(3000, QLatin1Char('x')) + QStringLiteral("=end"),
};

// One run of the console: the window with the real settings store and the real
// password protection, each a fresh object, the components faked.
struct Run
{
    // The factory is built from log, so log must stay declared above it: members are constructed
    // in declaration order.
    Run() : factory(log) {}
    // Takes the window down while the store, protection, factory and error box it was given still
    // exist, also when a failed check leaves a test early.
    ~Run() { form.reset(); }

    // Form_Load() is called by hand after construction. The returned reference is valid until
    // close() or the end of the Run, whichever comes first.
    Form1& load()
    {
        form = std::make_unique<Form1>(factory, store, protection, errorBox);
        form->Form_Load();
        return *form;
    }
    // A failed QVERIFY returns from this helper alone: the test is marked as failed, the window
    // stays, and the caller carries on. After a successful close form is null, so field() may not
    // be used any more.
    void close()
    {
        QVERIFY(form->close());
        form.reset();
    }
    // findChild() gives null for an unknown name and the callers dereference the result unchecked,
    // so key must name a line edit of the open window.
    QLineEdit* field(const QString& key) const { return form->findChild<QLineEdit*>(key); }

    IniSettingsStore store;
    SodiumPasswordProtection protection;
    FakeLog log;
    FakeComponentFactory factory;
    // Outlives the window, so messages raised during close() can still be read afterwards.
    RecordingErrorBox errorBox;
    // Null before load() and again after close().
    std::unique_ptr<Form1> form;
};

// Asks a temporary store for the path, so the tests look where the store itself reads and writes.
QString iniPath()
{
    return IniSettingsStore().filePath(kApp);
}

// A file that is missing or cannot be opened gives the same empty array as an empty file. A test
// that looks for the absence of some text therefore needs another check that the file has content.
QByteArray iniBytes()
{
    QFile file(iniPath());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Creates the folder first, since initTestCase() removes it and no store may have written yet. The
// QFile closes on return, which flushes the bytes before the caller loads a window.
void writeIni(const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(iniPath()).absolutePath()));
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Reads past the store and the protection, so a password comes back in its sealed form. The lookup
// key is section and name, such as "Settings/txtAcdPWD"; a missing entry gives an empty string.
QString rawStored(const QString& key)
{
    QSettings settings(iniPath(), QSettings::IniFormat);
    return settings.value(kSection + QLatin1Char('/') + key).toString();
}

} // namespace

// Qt Test runs the test slots in the order declared here. A slot with a matching _data slot runs
// once per row, and init() goes before each of those rows, but after the _data slot has built
// them.
class TestPersistence : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void hostileValuesRoundTripAcrossTwoRuns_data();
    void hostileValuesRoundTripAcrossTwoRuns();
    void noPasswordInClearAfterUnload();
    void plainStoredPasswordIsProtectedAtTheNextUnload();
    void passwordThatCannotBeOpenedRestoresEmpty_data();
    void passwordThatCannotBeOpenedRestoresEmpty();
    void unloadStopsAtAPasswordThatCannotBeProtected();
    void unreadableFileIsLeftAsItWas_data();
    void unreadableFileIsLeftAsItWas();
    void unopenedSealsGoBackUnchanged_data();
    void unopenedSealsGoBackUnchanged();
    void longValuesRoundTrip_data();
    void longValuesRoundTrip();
    void storedTextsComeBackAsStored_data();
    void storedTextsComeBackAsStored();
    void readOnlyFileStaysUnwritten();

private:
    // Application folders below the test-mode config and data locations, both wiped once in
    // initTestCase().
    QString m_configDir;
    QString m_dataDir;
};

void TestPersistence::initTestCase()
{
    // Run by run-as-user.sh: the tests of file modes mean nothing as root.
    if (qEnvironmentVariableIsSet("QELT_AS_USER"))
        QVERIFY(::geteuid() != 0);
    // Must come before the path lookups below and before any store or protection is built with its
    // default path, or they would resolve to the user's real folders.
    QStandardPaths::setTestModeEnabled(true);
    m_configDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + kApp;
    m_dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' + kApp;
    // Never the user's own files: both live in the test-mode directories.
    QVERIFY2(iniPath().contains(QStringLiteral("/.qttest/")), qPrintable(iniPath()));
    QVERIFY2(SodiumPasswordProtection::defaultKeyFilePath().contains(QStringLiteral("/.qttest/")),
             qPrintable(SodiumPasswordProtection::defaultKeyFilePath()));
    // Deletes after the two path checks on purpose: a failed QVERIFY2 returns from the function,
    // so nothing is wiped when a path lies outside the test directories.
    QDir(m_configDir).removeRecursively();
    QDir(m_dataDir).removeRecursively();
}

// The result of the removal is ignored because there may be no file yet. A file left read-only by
// a failed test goes too, as deleting depends on the folder's permissions and not on the file's.
void TestPersistence::init()
{
    // Every test starts as a first run with this user's key kept.
    QFile::remove(iniPath());
}

void TestPersistence::hostileValuesRoundTripAcrossTwoRuns_data()
{
    QTest::addColumn<int>("offset");
    // Field i holds hostile value (i + offset): over the rows every value
    // passes through every field, the two password fields included.
    for (int offset = 0; offset < kHostile.size(); ++offset)
        QTest::addRow("offset %d", offset) << offset;
}

void TestPersistence::hostileValuesRoundTripAcrossTwoRuns()
{
    QFETCH(int, offset);
    QHash<QString, QString> typed;
    // Offsets 0 to 3 already cover the four combinations: both boxes on, both off, recording
    // alone, mute alone.
    const bool recordAll = offset % 2 == 0;
    const bool mute = offset % 3 == 0;
    {
        // The inner scope ends the first window and its store before the second run is built, so
        // the values can reach it through the files alone.
        Run first;
        first.load();
        QVERIFY(first.errorBox.texts.isEmpty());
        for (int i = 0; i < kTextKeys.size(); ++i) {
            // The index wraps around: with 21 values and offset 20, field 0 gets the last value
            // and field 1 gets (1 + 20) % 21 = 0, the first.
            const QString& value = kHostile.at((i + offset) % kHostile.size());
            typed.insert(kTextKeys.at(i), value);
            first.field(kTextKeys.at(i))->setText(value);
            // Reads the text straight back, so a change made by the line edit itself is not
            // mistaken for a fault in the storage.
            QCOMPARE(first.field(kTextKeys.at(i))->text(), value);
        }
        first.form->chkRecordAllCalls->setChecked(recordAll);
        first.form->chkMuteSpeaker->setChecked(mute);
        first.close();
        QVERIFY2(first.errorBox.texts.isEmpty(), qPrintable(first.errorBox.texts.join(u'\n')));
    }
    QVERIFY(QFileInfo::exists(iniPath()));
    // In Qt's permission layout 0x0077 covers the group and other bits. None may be set, as the
    // file holds personal settings.
    QCOMPARE(QFileInfo(iniPath()).permissions() & 0x0077, QFileDevice::Permissions());
    // In some rows one of these fields holds the empty text, so an empty password must be stored
    // with the prefix as well.
    for (const QString& key : {QStringLiteral("txtAcdPWD"), QStringLiteral("txtExtMobilityPWD")})
        QVERIFY2(rawStored(key).startsWith(SodiumPasswordProtection::protectedPrefix()), qPrintable(key));

    Run second;
    Form1& form = second.load();
    QVERIFY2(second.errorBox.texts.isEmpty(), qPrintable(second.errorBox.texts.join(u'\n')));
    for (const QString& key : kTextKeys) {
        // The empty text was typed as a null QString; the comparison below treats null and empty
        // as equal.
        const QString shown = second.field(key)->text();
        QVERIFY2(shown == typed.value(key), qPrintable(key + QStringLiteral(": ") + shown));
    }
    QCOMPARE(form.chkRecordAllCalls->isChecked(), recordAll);
    QCOMPARE(form.chkMuteSpeaker->isChecked(), mute);
    // The restore sends no mute, and the rest of the load step ran.
    QVERIFY(!second.log.names().contains(QStringLiteral("MuteSpeaker")));
    QVERIFY(form.oQELT && form.oExtn);
}

void TestPersistence::noPasswordInClearAfterUnload()
{
    // The part searched for later, hunter2, is plain letters and a digit, so INI escaping of the
    // characters around it cannot hide it from a byte search.
    const QString acd = QStringLiteral(" hunter2ACD =;#\"\\@ \u00e9\n");
    const QString mobility = QStringLiteral("hunter2EXT");
    QString previous;
    // Round 0 types the passwords. Round 1 gets them from the sealed values and closes without an
    // edit, so the second save also has to seal what it restored.
    for (int round = 0; round < 2; ++round) {
        Run run;
        run.load();
        if (round == 0) {
            run.field(QStringLiteral("txtAcdPWD"))->setText(acd);
            run.field(QStringLiteral("txtExtMobilityPWD"))->setText(mobility);
        } else {
            QCOMPARE(run.field(QStringLiteral("txtAcdPWD"))->text(), acd);
            QCOMPARE(run.field(QStringLiteral("txtExtMobilityPWD"))->text(), mobility);
        }
        run.close();
        QVERIFY(run.errorBox.texts.isEmpty());

        const QByteArray bytes = iniBytes();
        // Without this, a missing file would pass the search for clear text below.
        QVERIFY(!bytes.isEmpty());
        QVERIFY(!bytes.contains("hunter2"));
        QVERIFY(bytes.contains(SodiumPasswordProtection::protectedPrefix().toUtf8()));
        // A fresh nonce for every value: the same password never looks the same twice.
        const QString sealed = rawStored(QStringLiteral("txtAcdPWD"));
        QVERIFY(sealed.startsWith(SodiumPasswordProtection::protectedPrefix()));
        // Compares against a null string in round 0, so the check takes effect in round 1.
        QVERIFY(sealed != previous);
        previous = sealed;
        QVERIFY(rawStored(QStringLiteral("txtExtMobilityPWD"))
                    .startsWith(SodiumPasswordProtection::protectedPrefix()));
    }
}

void TestPersistence::plainStoredPasswordIsProtectedAtTheNextUnload()
{
    // As an older console or the user's own hand would have left it.
    IniSettingsStore handWritten;
    handWritten.WriteSetting(kApp, kSection, QStringLiteral("txtAcdPWD"), QStringLiteral("plainHunter3"));
    // A password of two blanks must be neither trimmed nor taken for an absent one.
    handWritten.WriteSetting(kApp, kSection, QStringLiteral("txtExtMobilityPWD"), QStringLiteral("  "));
    // Shows that the clear text really is on disk first, so that its absence after the close means
    // something.
    QVERIFY(iniBytes().contains("plainHunter3"));

    {
        Run run;
        run.load();
        QCOMPARE(run.field(QStringLiteral("txtAcdPWD"))->text(), QStringLiteral("plainHunter3"));
        QCOMPARE(run.field(QStringLiteral("txtExtMobilityPWD"))->text(), QStringLiteral("  "));
        run.close();
    }
    QVERIFY(!iniBytes().contains("plainHunter3"));
    QVERIFY(rawStored(QStringLiteral("txtAcdPWD")).startsWith(SodiumPasswordProtection::protectedPrefix()));
    QVERIFY(rawStored(QStringLiteral("txtExtMobilityPWD"))
                .startsWith(SodiumPasswordProtection::protectedPrefix()));

    // A third look at the values, now from their sealed form: the first window got them in clear.
    Run again;
    again.load();
    QCOMPARE(again.field(QStringLiteral("txtAcdPWD"))->text(), QStringLiteral("plainHunter3"));
    QCOMPARE(again.field(QStringLiteral("txtExtMobilityPWD"))->text(), QStringLiteral("  "));
}

void TestPersistence::passwordThatCannotBeOpenedRestoresEmpty_data()
{
    QTest::addColumn<QString>("stored");
    // The folder and the key in it are gone when this function returns. The row keeps just the
    // sealed text, which nothing in the test run can open any more.
    QTemporaryDir otherHome;
    QVERIFY(otherHome.isValid());
    // Sealed with another user's key.
    SodiumPasswordProtection otherUser(otherHome.filePath(QStringLiteral("other.key")));
    QTest::newRow("another user's") << otherUser.protect(QStringLiteral("theirSecret"));
    // These three rows break at different points: a body that is not base64, well-formed base64 of
    // three bytes, and no body at all.
    QTest::newRow("damaged") << SodiumPasswordProtection::protectedPrefix() +
                                    QStringLiteral("!!not base64!!");
    QTest::newRow("cut short") << SodiumPasswordProtection::protectedPrefix() + QStringLiteral("AAAA");
    QTest::newRow("prefix only") << SodiumPasswordProtection::protectedPrefix();
}

void TestPersistence::passwordThatCannotBeOpenedRestoresEmpty()
{
    QFETCH(QString, stored);
    IniSettingsStore handWritten;
    handWritten.WriteSetting(kApp, kSection, QStringLiteral("txtAcdPWD"), stored);
    // An ordinary field next to the bad password, to show that one value that does not open leaves
    // the others restored.
    handWritten.WriteSetting(kApp, kSection, QStringLiteral("txtAcdUID"), QStringLiteral("agent7"));

    Run run;
    Form1& form = run.load();
    QCOMPARE(run.field(QStringLiteral("txtAcdPWD"))->text(), QString());
    QCOMPARE(run.field(QStringLiteral("txtAcdUID"))->text(), QStringLiteral("agent7"));
    // The window opens normally: the rest of the restore and the load step ran.
    QVERIFY(run.errorBox.texts.isEmpty());
    QVERIFY(form.oQELT && form.oExtn);
}

void TestPersistence::unloadStopsAtAPasswordThatCannotBeProtected()
{
    // A key file other users may read is refused, so sealing the ACD
    // password (the 8th key) fails: the 7 keys before it are in the file,
    // the 10 after it are not, and the failure is shown.
    QTemporaryDir keyDir;
    QVERIFY(keyDir.isValid());
    const QString keyPath = keyDir.filePath(QStringLiteral("password.key"));
    {
        QFile key(keyPath);
        QVERIFY(key.open(QIODevice::WriteOnly));
        // Secretbox keys are 32 bytes long, so the length gives no cause for refusal and the
        // file's mode alone decides.
        QVERIFY(key.write(QByteArray(32, 'k')) == 32);
    }
    QVERIFY(QFile::setPermissions(keyPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));

    // Built by hand because Run uses the protection's default key path. The window is declared
    // last and so is destroyed before the objects it was given.
    IniSettingsStore store;
    SodiumPasswordProtection protection(keyPath);
    FakeLog log;
    FakeComponentFactory factory(log);
    RecordingErrorBox errorBox;
    auto form = std::make_unique<Form1>(factory, store, protection, errorBox);
    form->Form_Load();
    for (const QString& key : PersistedKeys::TextFields)
        form->findChild<QLineEdit*>(key)->setText(key + QStringLiteral(" value"));
    form->chkMuteSpeaker->setChecked(true);
    // A failed save does not hold the window open: the close still succeeds and the error box
    // carries the news.
    QVERIFY(form->close());

    QCOMPARE(errorBox.texts.size(), 1);
    QVERIFY2(errorBox.texts.first().startsWith(QStringLiteral("Error #76 - ")),
             qPrintable(errorBox.texts.first()));
    // The file itself, not a settings object: one of those could be served
    // from the process's cache of what was written but never reached the disk.
    const QByteArray bytes = iniBytes();
    // Were the key missing from the list, this would be -1 and the loop would expect no key at all
    // in the file.
    const int failing = int(PersistedKeys::All.indexOf(QStringLiteral("txtAcdPWD")));
    for (int i = 0; i < PersistedKeys::All.size(); ++i) {
        const QByteArray key = PersistedKeys::All.at(i).toUtf8();
        // The leading line break ties the match to the start of a line, so a key that ends like
        // another cannot match inside it. The expected text also requires the keys ahead of the
        // password to be text fields; a check box moved there would fail this test.
        if (i < failing)
            QVERIFY2(bytes.contains("\n" + key + "=" + key + " value\n"), key.constData());
        else
            QVERIFY2(!bytes.contains("\n" + key + "="), key.constData());
    }
}

void TestPersistence::unreadableFileIsLeftAsItWas_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("section without its closing bracket") << QByteArray("[Other");
    // Well-formed values ahead of the broken section do not rescue the file: it is still refused
    // as a whole.
    QTest::newRow("values, then a broken section")
        << QByteArray("[Settings]\ntxtPhoneNumber=5551234\ntxtAcdPWD=qelt-secretbox:v1:AAAA\n[Other\n");
    // The length is given because the bytes contain zeros, at which a plain QByteArray(const
    // char*) would stop. It must match the literal, 24 bytes here.
    QTest::newRow("garbage bytes with a broken section")
        << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\xff\n[\x02\xfe", 24);
}

void TestPersistence::unreadableFileIsLeftAsItWas()
{
    QFETCH(QByteArray, bytes);
    writeIni(bytes);
    Run run;
    Form1& form = run.load();
    QCOMPARE(run.errorBox.texts.size(), 1);
    const QString readFailure =
        QStringLiteral("Error #75 - Cannot read the settings file \"%1\": ").arg(iniPath());
    QVERIFY2(run.errorBox.texts.first().startsWith(readFailure), qPrintable(run.errorBox.texts.first()));
    // The failing read ended the load step.
    QVERIFY(!form.oQELT);
    // Gives the close something to save, so a write that went ahead would alter the file.
    for (const QString& key : kTextKeys)
        run.field(key)->setText(QStringLiteral("typed"));
    run.close();

    // One box at the close says the file was left as it was, and it was.
    QCOMPARE(run.errorBox.texts.size(), 2);
    const QString& closing = run.errorBox.texts.at(1);
    QVERIFY2(closing.startsWith(
                 QStringLiteral("Error #75 - Cannot write the settings file \"%1\": ").arg(iniPath())),
             qPrintable(closing));
    QVERIFY2(closing.contains(QStringLiteral("left as it was")), qPrintable(closing));
    QCOMPARE(iniBytes(), bytes);
}

void TestPersistence::unopenedSealsGoBackUnchanged_data()
{
    QTest::addColumn<QString>("keyChange");
    QTest::addColumn<QString>("typedAcdPassword");
    QTest::newRow("key file lost") << QStringLiteral("lost") << QString();
    QTest::newRow("key file replaced") << QStringLiteral("replaced") << QString();
    QTest::newRow("key file lost, a new ACD password typed")
        << QStringLiteral("lost") << QStringLiteral("newAcd");
}

// A settings folder copied without its key file, or a backup put back over a
// newer key: the seals do not open, and the close must not destroy them.
void TestPersistence::unopenedSealsGoBackUnchanged()
{
    QFETCH(QString, keyChange);
    QFETCH(QString, typedAcdPassword);
    const QString acd = QStringLiteral("ownAcdSecret");
    const QString mobility = QStringLiteral("ownExtSecret");
    {
        Run first;
        first.load();
        first.field(QStringLiteral("txtAcdPWD"))->setText(acd);
        first.field(QStringLiteral("txtExtMobilityPWD"))->setText(mobility);
        first.close();
    }
    // Both seals are kept as text, to be compared later with what the second run writes back.
    const QString acdSeal = rawStored(QStringLiteral("txtAcdPWD"));
    const QString mobilitySeal = rawStored(QStringLiteral("txtExtMobilityPWD"));
    const QString keyPath = SodiumPasswordProtection::defaultKeyFilePath();
    QFile keyFile(keyPath);
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    // Kept in memory to be put back at the end, both for the third run and for the tests that
    // follow, which share this key file.
    const QByteArray ownKey = keyFile.readAll();
    keyFile.close();
    // Removes the old file so that a new one is created, and narrows its mode to the owner before
    // writing, since a key that others may read is refused. The checks return from the lambda
    // alone, not from the test.
    const auto putKey = [&](const QByteArray& key) {
        QFile::remove(keyPath);
        QFile file(keyPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(file.write(key), key.size());
    };
    if (keyChange == QStringLiteral("lost"))
        QVERIFY(QFile::remove(keyPath));
    else
        putKey(QByteArray(32, 'r'));

    {
        Run second;
        second.load();
        QVERIFY(second.errorBox.texts.isEmpty());
        QCOMPARE(second.field(QStringLiteral("txtAcdPWD"))->text(), QString());
        QCOMPARE(second.field(QStringLiteral("txtExtMobilityPWD"))->text(), QString());
        second.field(QStringLiteral("txtAcdUID"))->setText(QStringLiteral("agent9"));
        // In the first two rows this sets the empty text that is already there, which must not
        // count as a new, empty password.
        second.field(QStringLiteral("txtAcdPWD"))->setText(typedAcdPassword);
        second.close();
        QVERIFY2(second.errorBox.texts.isEmpty(), qPrintable(second.errorBox.texts.join(u'\n')));
    }
    // Sealing again would use a fresh nonce and give other text, so equality proves that the old
    // seal itself was written back.
    QCOMPARE(rawStored(QStringLiteral("txtExtMobilityPWD")), mobilitySeal);
    QCOMPARE(rawStored(QStringLiteral("txtAcdUID")), QStringLiteral("agent9"));
    if (typedAcdPassword.isEmpty()) {
        QCOMPARE(rawStored(QStringLiteral("txtAcdPWD")), acdSeal);
    } else {
        // The key file was lost in this row, so the new password had to be sealed under a newly
        // made key. A fresh protection object opening it shows that this key was saved to disk.
        SodiumPasswordProtection current;
        QCOMPARE(current.unprotect(rawStored(QStringLiteral("txtAcdPWD"))), std::optional(typedAcdPassword));
    }

    // With the user's own key back, what was never retyped opens again.
    putKey(ownKey);
    Run third;
    third.load();
    QCOMPARE(third.field(QStringLiteral("txtExtMobilityPWD"))->text(), mobility);
    // A password typed in the second run was sealed under the key just replaced, so it now
    // restores as empty. An untouched one still has its first seal and opens with the returned
    // key.
    QCOMPARE(third.field(QStringLiteral("txtAcdPWD"))->text(), typedAcdPassword.isEmpty() ? acd : QString());
}

void TestPersistence::longValuesRoundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("length");
    // A QLineEdit holds 32767 characters by default, so a text of 32768 would lose its last one
    // unless the window raises the limit.
    QTest::newRow("one more than a line edit's default limit")
        << QStringLiteral("txtRecordingFileDir") << 32768;
    QTest::newRow("a long text") << QStringLiteral("txtPhoneNumber") << 100000;
    QTest::newRow("a long password") << QStringLiteral("txtExtMobilityPWD") << 40000;
}

void TestPersistence::longValuesRoundTrip()
{
    QFETCH(QString, key);
    QFETCH(int, length);
    QString value;
    value.reserve(length);
    // Repeats a to z, so a cut or shifted piece shows up in the comparison. For length 32768 the
    // last index is 32767, and 32767 % 26 = 7 gives h.
    for (int i = 0; i < length; ++i)
        value += QChar(u'a' + i % 26);
    {
        Run first;
        first.load();
        first.field(key)->setText(value);
        first.close();
    }
    {
        // Stored by hand, as a long text gets there without the window.
        Run second;
        // Loads and closes without an edit, so the third run reads a value that has been through
        // two saves.
        second.load();
        QCOMPARE(second.field(key)->text(), value);
        second.close();
    }
    IniSettingsStore handWritten;
    // At least 65536 characters, written without passing through a line edit, so the limit is
    // tested on the restoring side alone.
    handWritten.WriteSetting(kApp, kSection, QStringLiteral("txtMeetMe"), value + value);
    Run third;
    third.load();
    QCOMPARE(third.field(key)->text(), value);
    QCOMPARE(third.field(QStringLiteral("txtMeetMe"))->text(), value + value);
}

void TestPersistence::storedTextsComeBackAsStored_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("line"); // the value as typed into the file
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("bytesKept"); // the line is still in the file after the close

    // QSettings would read this notation as a rectangle and not as text; the field must show the
    // characters as they stand.
    QTest::newRow("rect") << QStringLiteral("txtPhoneNumber") << QByteArray("@Rect(1 2 3 4)")
                          << QStringLiteral("@Rect(1 2 3 4)") << true;
    QTest::newRow("variant") << QStringLiteral("txtTransferTo") << QByteArray("@Variant(AAAACgAAAAA=)")
                             << QStringLiteral("@Variant(AAAACgAAAAA=)") << true;
    // The literal is split because a hex escape takes in all hex digits that follow, and 7000
    // would become part of \xbf.
    QTest::newRow("leading U+FEFF") << QStringLiteral("txtMeetMe")
                                    << QByteArray("\xef\xbb\xbf"
                                                  "7000")
                                    << QStringLiteral("\ufeff7000") << true;
    // The line is not expected to survive here, since a password stored in clear is sealed at the
    // close.
    QTest::newRow("leading U+FEFF in a password")
        << QStringLiteral("txtAcdPWD") << QByteArray("\xef\xbb\xbfpw") << QStringLiteral("\ufeffpw") << false;
    // Each invalid byte is shown as one U+FFFD, from which the original bytes cannot be rebuilt.
    // Keeping the line therefore means not writing an unedited value back from the text in its
    // field.
    QTest::newRow("not UTF-8") << QStringLiteral("txtAcdServer")
                               << QByteArray("acd\xff\xfe"
                                             "1")
                               << QStringLiteral("acd\ufffd\ufffd1") << true;
}

void TestPersistence::storedTextsComeBackAsStored()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, line);
    QFETCH(QString, shown);
    QFETCH(bool, bytesKept);
    // Another section that is not UTF-8, in its key and its value.
    const QByteArray other("[Other]\nk\xff\xfe=v\xc3(\n");
    const QByteArray stored = key.toLatin1() + '=' + line + '\n';
    // The foreign section stands at the very top, so the check after each close can demand it byte
    // for byte with startsWith().
    writeIni(other + "\n[Settings]\n" + stored);
    // The second round loads what the first one saved. For the password row that means clear text
    // in the first round and a seal in the second.
    for (int round = 0; round < 2; ++round) {
        Run run;
        run.load();
        QVERIFY2(run.errorBox.texts.isEmpty(), qPrintable(run.errorBox.texts.join(u'\n')));
        QCOMPARE(run.field(key)->text(), shown);
        run.close();
        QVERIFY2(run.errorBox.texts.isEmpty(), qPrintable(run.errorBox.texts.join(u'\n')));
        const QByteArray bytes = iniBytes();
        QVERIFY2(bytes.startsWith(other), bytes.constData());
        if (bytesKept)
            QVERIFY2(bytes.contains("\n" + stored), bytes.constData());
    }
}

// Needs an ordinary user to mean anything on its own (root may write any
// file); the store refuses by the file's mode as well, so it holds as root.
void TestPersistence::readOnlyFileStaysUnwritten()
{
    // The clear password would normally be sealed at the close; here even that must not touch the
    // file.
    const QByteArray bytes("[Settings]\ntxtPhoneNumber=frozen\ntxtAcdPWD=plainPw\n");
    writeIni(bytes);
    QVERIFY(QFile::setPermissions(iniPath(), QFile::ReadOwner));
    Run run;
    run.load();
    QVERIFY(run.errorBox.texts.isEmpty());
    QCOMPARE(run.field(QStringLiteral("txtPhoneNumber"))->text(), QStringLiteral("frozen"));
    // An edit makes the refused save matter: the new text must reach the error path and not the
    // file.
    run.field(QStringLiteral("txtPhoneNumber"))->setText(QStringLiteral("changed"));
    run.close();

    // One box for the whole save, although more than one key would have been written.
    QCOMPARE(run.errorBox.texts.size(), 1);
    QVERIFY2(run.errorBox.texts.first().startsWith(
                 QStringLiteral("Error #75 - Cannot write the settings file \"%1\": ").arg(iniPath())),
             qPrintable(run.errorBox.texts.first()));
    QVERIFY2(run.errorBox.texts.first().contains(QStringLiteral("read-only")),
             qPrintable(run.errorBox.texts.first()));
    // The owner's, group's and others' bits: the "user" ones follow who runs the test.
    QCOMPARE(QFileInfo(iniPath()).permissions() & 0x7077, QFileDevice::Permissions(QFileDevice::ReadOwner));
    QCOMPARE(iniBytes(), bytes);
    QVERIFY(QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::WriteOwner));
}

// Supplies main() with the application object that the widgets need. The class is declared in a
// .cpp file, so its moc output has to be included here, after the class.
QTEST_MAIN(TestPersistence)
#include "tst_persistence.moc"
