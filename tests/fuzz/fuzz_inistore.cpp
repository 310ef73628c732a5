// Fuzzes the console's settings file against QSettings, which wrote the files of earlier
// consoles and must read the ones this store writes. The input is a settings file as a user
// may have edited it:
//   1. Both read it; each of the 17 persisted keys must read the same with both, and the store
//      may refuse only a file that QSettings also finds malformed.
//   2. The store writes all 17 keys as the console's close does: some keep what was read, some
//      get texts taken from the input (which of them, from the input's last bytes). Then every
//      key reads back as written, with the store and with QSettings, and no key of another
//      section reads otherwise than before.
// Where QSettings itself cannot keep what the file holds (it drops a U+FEFF, reads "@..." as a
// value of another type, ...), that comparison is left out for that input and counted; the
// counts are printed when the run ends.

#include "core/app/apierror.h"
#include "persistedkeys.h"
#include "platform/ini/inisettingsstore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMessageLogContext>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

const QString& application = PersistedKeys::Application;
const QString& section = PersistedKeys::Section;
// The console's 17 keys, in the order it reads and writes them.
const QStringList& keys = PersistedKeys::All;

QString directory;

// Why a comparison was left out, and how often.
enum Skip
{
    RefusedByBoth, // a '[' without ']': both call the file malformed
    ByteOrderMark, // QSettings drops a U+FEFF at the start of a value
    NotUtf8,       // bytes that are not UTF-8: the two may replace them differently
    OtherType,     // "@Rect(...)", "@Invalid()" and the like: not a text for QSettings
    TwoWays,       // QSettings reads the key otherwise with value() alone than after allKeys()
    SkipCount
};
std::array<unsigned long, SkipCount> skipped{};
const std::array<const char*, SkipCount> skipNames = {
    "files both refuse (a '[' without ']')", "values with a U+FEFF", "values with bytes that are not UTF-8",
    "values QSettings reads as another type", "keys QSettings reads two ways"};

void report()
{
    std::fprintf(stderr, "fuzz_inistore: comparisons left out where QSettings cannot keep the text:\n");
    for (int i = 0; i < SkipCount; ++i)
        std::fprintf(stderr, "  %lu %s\n", skipped[static_cast<size_t>(i)],
                     skipNames[static_cast<size_t>(i)]);
}

void removeDirectory()
{
    if (!directory.isEmpty())
        QDir(directory).removeRecursively();
}

QString visible(const QString& text)
{
    QString out;
    for (const QChar ch : text) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7f || ch.unicode() >= 0xfff0 || ch.isSurrogate() ||
            ch.unicode() == 0xfeff)
            out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    return out;
}

[[noreturn]] void fail(const char* what, const QString& key, const QString& ours, const QString& theirs,
                       const QByteArray& file)
{
    std::fprintf(stderr, "%s: %s\n  store:     \"%s\"\n  QSettings: \"%s\"\n  file: %s\n", what,
                 qPrintable(key), qPrintable(visible(ours)), qPrintable(visible(theirs)),
                 file.toPercentEncoding(" =[]\n;\"\\,@#/").constData());
    std::abort();
}

// A file name not used for the last 63 inputs: QSettings keeps what it read of a file by name
// and may not notice a file rewritten within the same millisecond. A bounded set of names also
// keeps its cache from growing with every input.
QString freshPath()
{
    static unsigned serial = 0;
    serial = (serial + 1) % 64;
    return directory + QStringLiteral("/f-%1.ini").arg(serial);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::abort();
    }
    return file.readAll();
}

struct TheirReading
{
    QSettings::Status status = QSettings::NoError;
    QMap<QString, QVariant> settingsKeys; // the 17 keys of [Settings] that QSettings holds
    // Those of the 17 that QSettings reads two ways: value() alone parses only the section it
    // picks for the key, and misses [Settings] when a section such as [Settings\a] sorts between;
    // after allKeys(), which parses every section, a key elsewhere ("Settings\txtMeetMe" in
    // [General]) may stand for one of them.
    QStringList ambiguous;
    QMap<QString, QVariant> wholeReading; // of the ambiguous keys, after allKeys()
    QMap<QString, QVariant> otherKeys;    // every key outside [Settings]
};

// QSettings' reading of the bytes, from files of their own.
TheirReading readByQSettings(const QByteArray& bytes)
{
    TheirReading reading;
    const QString lazy = freshPath();
    writeFile(lazy, bytes);
    {
        QSettings settings(lazy, QSettings::IniFormat);
        for (const QString& key : keys) {
            const QVariant value = settings.value(section + u'/' + key);
            if (value.isValid())
                reading.settingsKeys.insert(key, value);
        }
        reading.status = settings.status();
    }
    QFile::remove(lazy);
    const QString whole = freshPath();
    writeFile(whole, bytes);
    {
        const QSettings settings(whole, QSettings::IniFormat);
        for (const QString& key : settings.allKeys()) {
            if (key.startsWith(section + u'/'))
                continue;
            // A key of a section such as [/Settings] is listed as it stands, but value() drops the
            // slashes at the ends of a key and reads it from [Settings]: QSettings cannot give that
            // key's own value, so there is nothing to compare it with.
            if (key.split(u'/', Qt::SkipEmptyParts).join(u'/').startsWith(section + u'/')) {
                ++skipped[TwoWays];
                continue;
            }
            reading.otherKeys.insert(key, settings.value(key));
        }
        for (const QString& key : keys) {
            const QVariant value = settings.value(section + u'/' + key);
            if (value != reading.settingsKeys.value(key)) {
                reading.ambiguous.append(key);
                reading.wholeReading.insert(key, value);
            }
        }
    }
    QFile::remove(whole);
    return reading;
}

// The text QSettings holds for a key, as the store reads a list ("a, b" as "a,b") and an absent
// key (as the empty text); false when what it holds is no text.
bool theirText(const QVariant& value, QString& text)
{
    if (!value.isValid()) {
        text.clear();
        return true;
    }
    if (value.typeId() == QMetaType::QString) {
        text = value.toString();
        return true;
    }
    if (value.typeId() == QMetaType::QStringList) {
        text = value.toStringList().join(u',');
        return true;
    }
    return false;
}

// Compares the store's text of a key with QSettings' reading. Where they differ in a way that
// QSettings is known for, in a line as the user typed it, the difference is counted; any other
// difference fails. A line the store wrote must read back as written, always.
void expectSame(const char* what, const QString& key, const QString& expected, const TheirReading& theirs,
                bool typedByUser, const QByteArray& file)
{
    QString text;
    const bool isText = theirText(theirs.settingsKeys.value(key), text);
    if (isText && text == expected)
        return;
    // Read two ways by QSettings, the key must still read one of them.
    QString other;
    if (theirs.ambiguous.contains(key) && theirText(theirs.wholeReading.value(key), other) &&
        other == expected) {
        ++skipped[TwoWays];
        return;
    }
    if (typedByUser) {
        if (!isText || expected.startsWith(u'@') || expected.contains(QStringLiteral(",@"))) {
            ++skipped[OtherType];
            return;
        }
        if (expected.contains(QChar(0xfeff))) {
            ++skipped[ByteOrderMark];
            return;
        }
        if (expected.contains(QChar::ReplacementCharacter)) {
            ++skipped[NotUtf8];
            return;
        }
    }
    fail(what, key, expected, isText ? text : QStringLiteral("<no text>"), file);
}

// A text taken from the input for a typed field: any bytes, as UTF-8, or as UTF-16 units.
QString typedText(const QByteArray& data, int index)
{
    if (data.isEmpty())
        return QString();
    const qsizetype start = (index * 7) % data.size();
    const QByteArray slice = data.mid(start, 1 + (index * 13) % 23);
    if (index % 3 == 2) {
        QString units;
        for (qsizetype i = 0; i + 1 < slice.size(); i += 2)
            units += QChar(char16_t((uchar(slice[i]) << 8) | uchar(slice[i + 1])));
        return units;
    }
    return QString::fromUtf8(slice);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/qelt-fuzz-inistore-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    directory = QString::fromLocal8Bit(pattern);
    std::atexit(removeDirectory);
    std::atexit(report);
    // QSettings warns about odd keys; arbitrary files are full of them.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray before(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString path = freshPath();
    writeFile(path, before);

    // 1. Both read the file.
    QMap<QString, QString> ours;
    {
        IniSettingsStore store(path);
        store.BeginReads();
        try {
            for (const QString& key : keys)
                ours.insert(key, store.ReadSetting(application, section, key));
        } catch (const ApiError&) {
            ours.clear();
        }
        store.EndReads();
    }
    const TheirReading theirsBefore = readByQSettings(before);
    if (ours.isEmpty()) {
        if (theirsBefore.status != QSettings::FormatError)
            fail("the store refuses a file that QSettings reads without complaint", QString(), QString(),
                 QString(), before);
        ++skipped[RefusedByBoth];
        QFile::remove(path);
        return 0;
    }
    for (const QString& key : keys)
        expectSame("read otherwise than QSettings reads it", key, ours.value(key), theirsBefore, true,
                   before);

    // 2. The close: every key written, some with texts typed in the run.
    const unsigned typedMask = size >= 3 ? (unsigned(data[size - 1]) << 16) |
                                               (unsigned(data[size - 2]) << 8) | unsigned(data[size - 3])
                                         : 0;
    QMap<QString, QString> written = ours;
    for (int i = 0; i < keys.size(); ++i) {
        if ((typedMask >> i) & 1U)
            written.insert(keys.at(i), typedText(before, i));
    }
    {
        IniSettingsStore store(path);
        store.BeginWrites();
        try {
            for (const QString& key : keys)
                store.WriteSetting(application, section, key, written.value(key));
            store.EndWrites();
        } catch (const ApiError& error) {
            fail("the close failed", QString(), error.description, QString(), before);
        }
    }
    const QByteArray after = readFile(path);
    QFile::remove(path);

    const QString again = freshPath();
    writeFile(again, after);
    {
        IniSettingsStore nextRun(again);
        for (const QString& key : keys) {
            const QString text = nextRun.ReadSetting(application, section, key);
            if (text != written.value(key))
                fail("the store does not read back what it wrote", key, text, written.value(key), before);
        }
    }
    QFile::remove(again);

    const TheirReading theirsAfter = readByQSettings(after);
    // A line the store did not rewrite is still the user's.
    for (const QString& key : keys)
        expectSame("QSettings reads a written key otherwise", key, written.value(key), theirsAfter,
                   written.value(key) == ours.value(key), before);
    for (auto it = theirsBefore.otherKeys.cbegin(); it != theirsBefore.otherKeys.cend(); ++it) {
        if (theirsAfter.otherKeys.value(it.key()) != it.value())
            fail("the close changed a key of another section", it.key(), it.value().toString(),
                 theirsAfter.otherKeys.value(it.key()).toString(), before);
    }
    return 0;
}
