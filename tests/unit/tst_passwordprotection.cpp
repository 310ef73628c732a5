/*
 * Tests how passwords are sealed for storage and how the key file behind them is made, read and
 * refused. Before each test init supplies an empty temporary directory; a second
 * SodiumPasswordProtection on the same key path then stands for the next run of the program. When
 * a key cannot be used, protect throws an ApiError while unprotect answers with an empty optional,
 * and the tests check both sides. The helpers look past the class at the raw sealed bytes and at
 * the file system. HOME is redirected before the first test, because one test uses the default key
 * path.
 */
#include "core/app/apierror.h"
#include "platform/sodiumpasswordprotection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <latch>
#include <sodium.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// What the tests need to know of a path. The defaults describe a path that is not there, so a
// missing file compares as mode 0 and size 0 instead of needing a separate error.
struct FileState
{
    bool exists = false;
    mode_t mode = 0;
    uid_t owner = 0;
    off_t size = 0;
    bool regular = false;
};

FileState stateOf(const QString& path)
{
    struct stat st
    {
    };
    // lstat describes a symbolic link itself, not its target. The refusal tests depend on this: a
    // link to a good key must show up as something other than a regular file.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return {};
    }
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky,
    // so a plain key file compares directly with 0600. The values fill the struct by position and
    // must follow the order of its fields.
    return {true, st.st_mode & 07777, st.st_uid, st.st_size, S_ISREG(st.st_mode)};
}

// A file that cannot be opened gives the same empty array as an empty file. Tests that compare
// contents therefore need another check that the file exists, or a comparison that two empty
// arrays would fail.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a protected value holds after its prefix.
QByteArray sealedPart(const QString& value)
{
    // The value must be at least as long as the prefix, as sliced does not accept a start past the
    // end. With its default options fromBase64 skips characters outside the alphabet, so this
    // helper is more lenient than unprotect.
    return QByteArray::fromBase64(
        value.sliced(SodiumPasswordProtection::protectedPrefix().size()).toLatin1());
}

// Turns the exception of protect into a value that the checks can look at; an empty optional means
// that it succeeded. The protected text is dropped, and an exception of another type passes
// through and fails the test.
std::optional<ApiError> protectFailure(SodiumPasswordProtection& protection, const QString& plain)
{
    try {
        protection.protect(plain);
    } catch (const ApiError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

class TestPasswordProtection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void roundTripsAcrossRuns_data();
    void roundTripsAcrossRuns();
    void freshNonceForEveryValue();
    void anotherUsersKeyOpensNothing();
    void damagedValuesOpenNothing_data();
    void damagedValuesOpenNothing();
    void isProtectedLooksAtThePrefix_data();
    void isProtectedLooksAtThePrefix();
    void keyFileIsCreatedPrivately();
    void existingKeyIsUsedAsIs();
    void unprotectCreatesNoKey();
    void refusedKeyFiles_data();
    void refusedKeyFiles();
    void keyDirectoryThatCannotBeMadeIsReported();
    void racingConsolesShareOneKey();
    void defaultKeyFileIsInTheUsersDataDirectory();

private:
    // The "keys" directory is not made by init. A test that protects something first thus also
    // exercises the creation of the directory, and a test that writes a key file by hand has to
    // make it itself.
    QString keyPath(const QString& name = QStringLiteral("password.key")) const
    {
        return m_dir->filePath(QStringLiteral("keys/") + name);
    }

    // Lives as long as the test object and is removed with it, while m_dir is replaced for each
    // test function and data row.
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPasswordProtection::initTestCase()
{
    // A home of its own: test-mode paths live under $HOME, which other test
    // programs may clean while this one runs.
    QVERIFY(m_home.isValid());
    // The environment has to change before the first question to QStandardPaths, as the paths are
    // derived from HOME.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QStandardPaths::setTestModeEnabled(true);
    // This check also protects the real home: cleanup deletes the whole generic data directory,
    // which must therefore lie inside the temporary one before a test may run.
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).startsWith(m_home.path()));
    // sodium_init returns 0 the first time, 1 when the library is already initialised and -1 on
    // failure. The tests call libsodium themselves, so they cannot rely on the class having done
    // this.
    QVERIFY(sodium_init() >= 0);
}

void TestPasswordProtection::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestPasswordProtection::cleanup()
{
    m_dir.reset();
    // The default key file lies here and not in m_dir, so it would otherwise outlive its test.
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).removeRecursively();
}

void TestPasswordProtection::roundTripsAcrossRuns_data()
{
    QTest::addColumn<QString>("plain");

    // An empty password is a value like the others: it must come back as an optional that holds an
    // empty string, not as an empty optional.
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii") << QStringLiteral("s3cret-Pass");
    QTest::newRow("blanks kept") << QStringLiteral("  pass word  ");
    QTest::newRow("accented") << QStringLiteral("pässwörd-é");
    QTest::newRow("japanese") << QStringLiteral("日本語のパスワード");
    QTest::newRow("emoji") << QStringLiteral("🔑key😀");
    QTest::newRow("control characters") << QStringLiteral("a\tb\nc\r\x01");
    // A password that begins with the prefix must be sealed like other text, not passed through as
    // if it were already protected.
    QTest::newRow("looks protected") << QStringLiteral("qelt-secretbox:v1:AAAA");
    QTest::newRow("long") << QString(2000, u'p');
    // Found by the fuzz target: a leading U+FEFF was taken for a byte order mark and dropped.
    QTest::newRow("leading zero-width no-break space") << QStringLiteral("\uFEFF\uFFFF");
}

void TestPasswordProtection::roundTripsAcrossRuns()
{
    QFETCH(QString, plain);
    QString stored;
    {
        // The block ends the first object before nextRun is made below, so the second one finds
        // nothing but the stored text and the key file.
        SodiumPasswordProtection firstRun(keyPath());
        stored = firstRun.protect(plain);
        QVERIFY(firstRun.isProtected(stored));
        QCOMPARE(firstRun.unprotect(stored), std::optional<QString>(plain));
    }

    // Plain ASCII, so any settings file can hold it; nothing of the password
    // shows, neither as text nor as bytes inside the sealed part.
    QVERIFY(stored.startsWith(QStringLiteral("qelt-secretbox:v1:")));
    // The range leaves out the blank (0x20) and DEL (0x7f) as well as control characters, so
    // line-based formats cannot trim or split the value.
    for (const QChar ch : stored) {
        QVERIFY2(ch.unicode() > 0x20 && ch.unicode() < 0x7f, qPrintable(stored));
    }
    const QByteArray sealed = sealedPart(stored);
    // The nonce takes 24 bytes and the tag 16, and the cipher adds no padding. The 11 bytes of
    // "s3cret-Pass" thus make a sealed part of 24 + 16 + 11 = 51 bytes. The size is counted in
    // UTF-8 bytes, not in characters.
    QCOMPARE(sealed.size(),
             qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.toUtf8().size());
    // A very short text could turn up in random bytes by chance, and an empty one is contained in
    // everything, so the search starts at six characters. Six characters are at least six bytes,
    // which make eight full base64 characters; the first eight therefore depend on neither padding
    // nor later bytes.
    if (plain.size() >= 6) {
        QVERIFY(!stored.sliced(SodiumPasswordProtection::protectedPrefix().size()).contains(plain));
        QVERIFY(!sealed.contains(plain.toUtf8()));
        QVERIFY(!stored.contains(QString::fromLatin1(plain.toUtf8().toBase64()).left(8)));
    }

    SodiumPasswordProtection nextRun(keyPath());
    QCOMPARE(nextRun.unprotect(stored), std::optional<QString>(plain));
}

void TestPasswordProtection::freshNonceForEveryValue()
{
    SodiumPasswordProtection protection(keyPath());
    const QString first = protection.protect(QStringLiteral("same"));
    const QString second = protection.protect(QStringLiteral("same"));
    QVERIFY(first != second);
    // The sealed part begins with the nonce. Comparing just these 24 bytes shows that the nonce
    // itself changed, as the same key and nonce would make equal texts seal to equal values.
    QVERIFY(sealedPart(first).left(crypto_secretbox_NONCEBYTES) !=
            sealedPart(second).left(crypto_secretbox_NONCEBYTES));
    QCOMPARE(protection.unprotect(first), std::optional<QString>(QStringLiteral("same")));
    QCOMPARE(protection.unprotect(second), std::optional<QString>(QStringLiteral("same")));
}

void TestPasswordProtection::anotherUsersKeyOpensNothing()
{
    SodiumPasswordProtection mine(keyPath(QStringLiteral("mine.key")));
    SodiumPasswordProtection theirs(keyPath(QStringLiteral("theirs.key")));
    const QString myValue = mine.protect(QStringLiteral("my password"));
    const QString theirValue = theirs.protect(QStringLiteral("their password"));
    // Two different keys are the premise of the checks below. The comparison also fails if neither
    // file could be read, since both would then be empty.
    QVERIFY(contentsOf(keyPath(QStringLiteral("mine.key"))) !=
            contentsOf(keyPath(QStringLiteral("theirs.key"))));

    QCOMPARE(theirs.unprotect(myValue), std::nullopt);
    QCOMPARE(mine.unprotect(theirValue), std::nullopt);
    // Opening its own value last shows that the two refusals came from the foreign key and not
    // from an object that opens nothing at all.
    QCOMPARE(mine.unprotect(myValue), std::optional<QString>(QStringLiteral("my password")));
}

void TestPasswordProtection::damagedValuesOpenNothing_data()
{
    using Damage = std::function<QString(const QString&)>;
    // The column holds functions, because the nonce is random and the text to damage exists only
    // once the test has protected a password. QFETCH must name the same type as this column.
    QTest::addColumn<Damage>("damage");

    const qsizetype prefix = SodiumPasswordProtection::protectedPrefix().size();
    // Decodes the sealed part, changes its bytes and encodes it again. The text stays valid base64
    // behind a valid prefix, so these rows get past the checks of the form and reach the
    // decryption.
    const auto reseal = [prefix](const QString& value, const std::function<QByteArray(QByteArray)>& change) {
        return value.left(prefix) + QString::fromLatin1(change(sealedPart(value)).toBase64());
    };

    QTest::newRow("one ciphertext bit") << Damage([reseal](const QString& v) {
        return reseal(v, [](QByteArray b) {
            // The last byte belongs to the ciphertext. The 25 characters of the test password give
            // 24 + 16 + 25 = 65 bytes, so this is byte 64.
            b[b.size() - 1] = char(b.at(b.size() - 1) ^ 0x01);
            return b;
        });
    });
    QTest::newRow("one nonce bit") << Damage([reseal](const QString& v) {
        return reseal(v, [](QByteArray b) {
            b[0] = char(b.at(0) ^ 0x80);
            return b;
        });
    });
    QTest::newRow("one tag bit") << Damage([reseal](const QString& v) {
        return reseal(v, [](QByteArray b) {
            // crypto_secretbox_easy writes the tag in front of the ciphertext, so the byte right
            // after the 24 of the nonce is the first one of the tag.
            b[crypto_secretbox_NONCEBYTES] = char(b.at(crypto_secretbox_NONCEBYTES) ^ 0x10);
            return b;
        });
    });
    QTest::newRow("last byte cut") << Damage(
        [reseal](const QString& v) { return reseal(v, [](const QByteArray& b) { return b.chopped(1); }); });
    QTest::newRow("byte added") << Damage(
        [reseal](const QString& v) { return reseal(v, [](const QByteArray& b) { return b + '\0'; }); });
    // 40 bytes is the length of a sealed empty password, so the length alone cannot refuse this
    // value. The tag was computed for a longer ciphertext and does not match an empty one.
    QTest::newRow("nonce and tag only") << Damage([reseal](const QString& v) {
        return reseal(v, [](const QByteArray& b) {
            return b.left(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
        });
    });
    // With 27 bytes there is no complete tag. Subtracting nonce and tag from the length would give
    // a negative message size, so the length has to be checked before the decryption.
    QTest::newRow("shorter than nonce and tag") << Damage([reseal](const QString& v) {
        return reseal(v, [](const QByteArray& b) { return b.left(crypto_secretbox_NONCEBYTES + 3); });
    });
    // The whole value has 18 characters of prefix and 88 of base64. Half of these 106 are 53,
    // which leaves the prefix intact with 35 characters of base64 behind it.
    QTest::newRow("text cut in half") << Damage([](const QString& v) { return v.left(v.size() / 2); });
    QTest::newRow("prefix only") << Damage([prefix](const QString& v) { return v.left(prefix); });
    QTest::newRow("prefix cut") << Damage(
        [prefix](const QString& v) { return v.left(prefix - 1) + v.mid(prefix); });
    QTest::newRow("other version") << Damage(
        [prefix](const QString& v) { return QStringLiteral("qelt-secretbox:v2:") + v.mid(prefix); });
    QTest::newRow("no prefix") << Damage([prefix](const QString& v) { return v.mid(prefix); });
    // Replaces a character instead of inserting one, so the length still fits and just the
    // character itself is wrong.
    QTest::newRow("not base64") << Damage(
        [prefix](const QString& v) { return v.left(prefix + 4) + u'!' + v.mid(prefix + 5); });
    // A decoder that skips foreign characters, as sealedPart does, would get the good bytes back
    // from this value. It must be refused all the same, which calls for strict decoding; the
    // trailing newline below is the same case at the end.
    QTest::newRow("blank inside") << Damage(
        [prefix](const QString& v) { return v.left(prefix + 4) + u' ' + v.mid(prefix + 4); });
    QTest::newRow("non-ascii inside")
        << Damage([prefix](const QString& v) { return v.left(prefix + 4) + u'é' + v.mid(prefix + 5); });
    QTest::newRow("trailing newline") << Damage([](const QString& v) { return v + u'\n'; });
    QTest::newRow("empty") << Damage([](const QString&) { return QString(); });
}

void TestPasswordProtection::damagedValuesOpenNothing()
{
    QFETCH(std::function<QString(const QString&)>, damage);
    SodiumPasswordProtection protection(keyPath());
    const QString good = protection.protect(QStringLiteral("a password of some length"));
    const QString damaged = damage(good);
    // Guards the table: a damage function that changed nothing would otherwise fail below with a
    // misleading result.
    QVERIFY(damaged != good);
    QCOMPARE(protection.unprotect(damaged), std::nullopt);
    // The good value still opens afterwards, so the damage was the cause, and a failed attempt
    // does not spoil the object for later ones.
    QCOMPARE(protection.unprotect(good), std::optional<QString>(QStringLiteral("a password of some length")));
}

void TestPasswordProtection::isProtectedLooksAtThePrefix_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("isProtected");

    QTest::newRow("plain password") << QStringLiteral("hunter2") << false;
    QTest::newRow("empty") << QString() << false;
    // The answer is about the form alone: the bare prefix counts as protected here, although
    // unprotect refuses it in the damage table.
    QTest::newRow("prefix") << QStringLiteral("qelt-secretbox:v1:") << true;
    QTest::newRow("prefix and data") << QStringLiteral("qelt-secretbox:v1:AAAA") << true;
    QTest::newRow("prefix not first") << QStringLiteral(" qelt-secretbox:v1:AAAA") << false;
    QTest::newRow("upper case") << QStringLiteral("QELT-SECRETBOX:V1:AAAA") << false;
    QTest::newRow("other version") << QStringLiteral("qelt-secretbox:v2:AAAA") << false;
}

void TestPasswordProtection::isProtectedLooksAtThePrefix()
{
    QFETCH(QString, stored);
    QFETCH(bool, isProtected);
    // No key file exists in this test and the object is const, so the answer has to come from the
    // text without a key.
    const SodiumPasswordProtection protection(keyPath());
    QCOMPARE(protection.isProtected(stored), isProtected);
}

void TestPasswordProtection::keyFileIsCreatedPrivately()
{
    // Even with nothing masked by the umask, the key is the user's alone.
    const mode_t oldMask = ::umask(0);
    SodiumPasswordProtection protection(keyPath());
    // The umask belongs to the whole process and QVERIFY leaves the function when it fails. The
    // result is therefore kept and the old mask put back before the first check; protectFailure
    // turning the exception into a value makes that possible.
    const std::optional<ApiError> failure = protectFailure(protection, QStringLiteral("x"));
    ::umask(oldMask);
    QVERIFY2(!failure, failure ? qPrintable(failure->description) : "");

    const FileState key = stateOf(keyPath());
    QVERIFY(key.regular);
    QCOMPARE(key.mode, mode_t(0600));
    QCOMPARE(key.owner, ::geteuid());
    QCOMPARE(key.size, off_t(crypto_secretbox_KEYBYTES));
    // The directory counts as well: whoever may write in it could replace the key file, whatever
    // the mode of the file itself.
    QCOMPARE(stateOf(m_dir->filePath(QStringLiteral("keys"))).mode, mode_t(0700));
    // Nothing but the key is left beside it.
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("keys")))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("password.key")});
}

void TestPasswordProtection::existingKeyIsUsedAsIs()
{
    // A key file made by hand, and a value sealed with it directly: the
    // stored form is exactly prefix + base64(nonce + secretbox).
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), size_t(key.size()));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("keys"))));
    {
        QFile file(keyPath());
        // NewOnly makes the open fail if the file is already there. The permissions are given at
        // creation because a key file that other users can access is refused, and the end of the
        // block closes the file before the class reads it.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(file.write(key), key.size());
    }
    const QByteArray message = QStringLiteral("Ünïcode 🔑").toUtf8();
    // One buffer laid out as it is stored: nonce, tag, ciphertext. The message has 14 bytes in
    // UTF-8, so the buffer has 24 + 16 + 14 = 54.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(),
                      Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    // The box goes right behind the nonce in the same buffer. The two areas do not overlap, so the
    // nonce is still intact when it is encoded.
    QCOMPARE(crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                                   reinterpret_cast<const unsigned char*>(message.constData()),
                                   static_cast<unsigned long long>(message.size()), nonce,
                                   reinterpret_cast<const unsigned char*>(key.constData())),
             0);
    const QString stored = QStringLiteral("qelt-secretbox:v1:") + QString::fromLatin1(sealed.toBase64());

    SodiumPasswordProtection protection(keyPath());
    QCOMPARE(protection.unprotect(stored), std::optional<QString>(QStringLiteral("Ünïcode 🔑")));
    const QString mine = protection.protect(QStringLiteral("again"));
    // By now the key has served for opening and for sealing, and neither may have rewritten the
    // file.
    QCOMPARE(contentsOf(keyPath()), key);

    // And the other way round: what it protects opens with the same key directly.
    const QByteArray box = sealedPart(mine);
    // For "again" the box has 24 + 16 + 5 = 45 bytes, which leaves 5 for the opened text. The
    // subtraction relies on protect having returned a complete value.
    QByteArray opened(box.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES,
                      Qt::Uninitialized);
    const auto* boxNonce = reinterpret_cast<const unsigned char*>(box.constData());
    QCOMPARE(crypto_secretbox_open_easy(
                 reinterpret_cast<unsigned char*>(opened.data()), boxNonce + crypto_secretbox_NONCEBYTES,
                 static_cast<unsigned long long>(box.size() - crypto_secretbox_NONCEBYTES), boxNonce,
                 reinterpret_cast<const unsigned char*>(key.constData())),
             0);
    QCOMPARE(opened, QByteArray("again"));

    // A value that opens with the key but holds no UTF-8 text is not a password.
    const QByteArray notText("\xff\xfe\xc3");
    // Sealed correctly with the right key, so the tag matches and the decryption succeeds. Only
    // the check of the text can refuse it: 0xff and 0xfe do not occur in UTF-8, and 0xc3 lacks its
    // second byte.
    QByteArray badBox(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + notText.size(),
                      Qt::Uninitialized);
    auto* badNonce = reinterpret_cast<unsigned char*>(badBox.data());
    randombytes_buf(badNonce, crypto_secretbox_NONCEBYTES);
    QCOMPARE(crypto_secretbox_easy(badNonce + crypto_secretbox_NONCEBYTES,
                                   reinterpret_cast<const unsigned char*>(notText.constData()),
                                   static_cast<unsigned long long>(notText.size()), badNonce,
                                   reinterpret_cast<const unsigned char*>(key.constData())),
             0);
    QCOMPARE(
        protection.unprotect(QStringLiteral("qelt-secretbox:v1:") + QString::fromLatin1(badBox.toBase64())),
        std::nullopt);
}

void TestPasswordProtection::unprotectCreatesNoKey()
{
    // This object makes the "keys" directory and a key under another name. The missing
    // password.key below is thus not just due to a missing directory, and the value is a
    // well-formed one.
    SodiumPasswordProtection elsewhere(keyPath(QStringLiteral("other.key")));
    const QString value = elsewhere.protect(QStringLiteral("pw"));

    SodiumPasswordProtection fresh(keyPath());
    QCOMPARE(fresh.unprotect(value), std::nullopt);
    QVERIFY(!stateOf(keyPath()).exists);
}

void TestPasswordProtection::refusedKeyFiles_data()
{
    using Spoil = std::function<bool(const QString& key)>;
    QTest::addColumn<Spoil>("spoil");
    QTest::addColumn<QString>("reason");

    const auto chmodTo = [](mode_t mode) {
        return Spoil(
            [mode](const QString& key) { return ::chmod(QFile::encodeName(key).constData(), mode) == 0; });
    };
    // A shorter size cuts the key. A longer one appends a zero byte, so the first 32 bytes are
    // still the good key and the file must be refused for its length alone.
    const auto sizeTo = [](qsizetype size) {
        return Spoil([size](const QString& key) {
            QFile file(key);
            return file.resize(size);
        });
    };

    // The modes go through the rights one at a time: 0640 lets the group read, 0620 lets it write,
    // 0602 lets others write and 0601 lets them execute. A single bit outside the owner's rights
    // is enough to refuse the key.
    QTest::newRow("mode 0644") << chmodTo(0644) << QStringLiteral("other users");
    QTest::newRow("mode 0640") << chmodTo(0640) << QStringLiteral("other users");
    QTest::newRow("mode 0620") << chmodTo(0620) << QStringLiteral("other users");
    QTest::newRow("mode 0602") << chmodTo(0602) << QStringLiteral("other users");
    QTest::newRow("mode 0601") << chmodTo(0601) << QStringLiteral("other users");
    QTest::newRow("empty") << sizeTo(0) << QStringLiteral("32 bytes");
    QTest::newRow("one byte short") << sizeTo(crypto_secretbox_KEYBYTES - 1) << QStringLiteral("32 bytes");
    QTest::newRow("one byte long") << sizeTo(crypto_secretbox_KEYBYTES + 1) << QStringLiteral("32 bytes");
    // The target keeps its mode, owner and contents, so the link is the one thing left to object
    // to. Checking the target through the link would find nothing wrong.
    QTest::newRow("symbolic link to a good key") << Spoil([](const QString& key) {
        const QString real = key + QStringLiteral(".real");
        return QFile::rename(key, real) && QFile::link(real, key);
    }) << QStringLiteral("symbolic link");
    QTest::newRow("directory") << Spoil([](const QString& key) {
        return QFile::remove(key) && QDir().mkdir(key);
    }) << QStringLiteral("not a regular file");
    // Made with mode 0600 and the user as owner, so the type is what has to be refused. This must
    // happen without a blocking open, as opening a fifo for reading waits until a writer comes.
    QTest::newRow("fifo") << Spoil([](const QString& key) {
        return QFile::remove(key) && ::mkfifo(QFile::encodeName(key).constData(), 0600) == 0;
    }) << QStringLiteral("not a regular file");
    QTest::newRow("owned by another user") << Spoil([](const QString& key) {
        return ::chown(QFile::encodeName(key).constData(), ::geteuid() + 1000, ::getegid()) == 0;
    }) << QStringLiteral("not owned by the user");
}

void TestPasswordProtection::refusedKeyFiles()
{
    QFETCH(std::function<bool(const QString&)>, spoil);
    QFETCH(QString, reason);
    // Asked before the key is made, as the chown of this row would fail for an ordinary user and
    // look like a broken test.
    if (QByteArray(QTest::currentDataTag()) == "owned by another user" && ::geteuid() != 0) {
        QSKIP("only root can give a file to another user");
    }

    QString value;
    {
        // The value is sealed while the key is still good. For the rows that change just the mode,
        // the owner or the place of the key, it would still open if the refusal were missing.
        SodiumPasswordProtection before(keyPath());
        value = before.protect(QStringLiteral("pw"));
    }
    QVERIFY(spoil(keyPath()));
    const FileState spoiled = stateOf(keyPath());
    // Contents are read from regular files alone: a directory has none to read, and reading a fifo
    // without a writer would hang the test.
    const QByteArray spoiledContents = spoiled.regular ? contentsOf(keyPath()) : QByteArray();

    SodiumPasswordProtection after(keyPath());
    // The same key file gives two kinds of answer: unprotect reports no password, while protect
    // throws, because it must not return a value that was not sealed.
    QCOMPARE(after.unprotect(value), std::nullopt);
    const std::optional<ApiError> failure = protectFailure(after, QStringLiteral("pw"));
    QVERIFY(failure.has_value());
    QCOMPARE(failure->number, ConsoleError::PasswordProtectionNumber);
    // The message has to name the file as well as the reason, so that the user knows which file to
    // repair.
    QVERIFY2(failure->description.contains(keyPath()), qPrintable(failure->description));
    QVERIFY2(failure->description.contains(reason), qPrintable(failure->description));

    // A refused key file is left as it was, never replaced by a new key.
    const FileState now = stateOf(keyPath());
    QCOMPARE(now.mode, spoiled.mode);
    QCOMPARE(now.size, spoiled.size);
    QCOMPARE(now.regular, spoiled.regular);
    if (spoiled.regular) {
        QCOMPARE(contentsOf(keyPath()), spoiledContents);
    }
}

void TestPasswordProtection::keyDirectoryThatCannotBeMadeIsReported()
{
    // A regular file takes the name that the key directory needs, so making the directory fails
    // even for root, whom permissions would not stop.
    QFile blocker(m_dir->filePath(QStringLiteral("keys")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    SodiumPasswordProtection protection(keyPath());
    const std::optional<ApiError> failure = protectFailure(protection, QStringLiteral("pw"));
    QVERIFY(failure.has_value());
    QCOMPARE(failure->number, ConsoleError::PasswordProtectionNumber);
    QVERIFY2(failure->description.contains(keyPath()) &&
                 failure->description.contains(QStringLiteral("directory")),
             qPrintable(failure->description));
    // Needs a directory of its own, since "keys" is blocked. It supplies a well-formed value, so
    // that unprotect is asked about a real one and still answers without an exception.
    SodiumPasswordProtection elsewhere(m_dir->filePath(QStringLiteral("elsewhere/password.key")));
    QCOMPARE(protection.unprotect(elsewhere.protect(QStringLiteral("pw"))), std::nullopt);
}

void TestPasswordProtection::racingConsolesShareOneKey()
{
    // Two consoles that find no key file and create one at the same moment end
    // up with the same key: what either protects, the other opens.
    for (int round = 0; round < 25; ++round) {
        // A new name in each round, as a race to create the key can only happen while the file is
        // missing. The many rounds raise the chance of hitting the critical moment.
        const QString key = keyPath(QStringLiteral("race-%1.key").arg(round));
        std::latch start(2);
        QString values[2];
        QString failures[2];
        // Runs in both threads. Each writes only the array elements of its own index, so no lock
        // is needed, and the joins below make the results visible to the main thread.
        const auto console = [&](int index) {
            SodiumPasswordProtection protection(key);
            // Holds each thread until the other has built its object too, so that the two calls of
            // protect start as close together as possible.
            start.arrive_and_wait();
            // An exception that leaves a thread function ends the whole program, so it is stored
            // as text and checked after both threads are done.
            try {
                values[index] = protection.protect(QStringLiteral("race %1").arg(index));
            } catch (const ApiError& error) {
                failures[index] = error.description;
            }
        };
        std::thread first(console, 0);
        std::thread second(console, 1);
        first.join();
        second.join();
        QVERIFY2(failures[0].isEmpty() && failures[1].isEmpty(), qPrintable(failures[0] + failures[1]));

        // A third object reads the key that stayed on disk. Had the threads sealed with different
        // keys, at least one of the two values would not open.
        SodiumPasswordProtection later(key);
        QCOMPARE(later.unprotect(values[0]), std::optional<QString>(QStringLiteral("race 0")));
        QCOMPARE(later.unprotect(values[1]), std::optional<QString>(QStringLiteral("race 1")));
    }
    const QStringList left = QDir(m_dir->filePath(QStringLiteral("keys")))
                                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // The two checks together leave room for nothing but one key per round, race-0.key to
    // race-24.key: a temporary file left behind would raise the count, even a hidden one or one
    // with ".key" in its name.
    QCOMPARE(left.filter(QStringLiteral(".key")).size(), left.size());
    QCOMPARE(left.size(), 25);
}

void TestPasswordProtection::defaultKeyFileIsInTheUsersDataDirectory()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Built without a path, so it uses the default key file, which the redirected HOME places
    // inside m_home.
    SodiumPasswordProtection protection;
    QCOMPARE(protection.keyFilePath(), data + QStringLiteral("/QELT API Tester/password.key"));
    const QString value = protection.protect(QStringLiteral("pw"));
    QCOMPARE(stateOf(data + QStringLiteral("/QELT API Tester/password.key")).mode, mode_t(0600));
    QCOMPARE(stateOf(data + QStringLiteral("/QELT API Tester")).mode, mode_t(0700));
    // A new object that is also given no path opens the value, so the default path leads to the
    // same key each time.
    QCOMPARE(SodiumPasswordProtection().unprotect(value), std::optional<QString>(QStringLiteral("pw")));
}

QTEST_GUILESS_MAIN(TestPasswordProtection)
#include "tst_passwordprotection.moc"
