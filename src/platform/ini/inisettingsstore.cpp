#include "platform/ini/inisettingsstore.h"

#include "core/app/apierror.h"
#include "platform/ini/inisyntax.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace IniSyntax;

namespace {

constexpr QFile::Permissions privateFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions privateDirectory = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The application title becomes a directory and a file name: keep it one
// path component.
QString fileNameComponent(const QString& application)
{
    QString name = application;
    for (QChar& ch : name) {
        if (ch == u'/' || ch == u'\\' || ch.isNull()) {
            ch = u'_';
        }
    }
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) {
        name.prepend(u'_');
    }
    return name;
}

ApiError readError(const QString& path, const QString& reason)
{
    return {ConsoleError::SettingsStoreNumber, QStringLiteral("Cannot read the settings file \"%1\": %2")
                                                   .arg(QDir::toNativeSeparators(path), reason)};
}

ApiError writeError(const QString& path, const QString& reason)
{
    return {ConsoleError::SettingsStoreNumber, QStringLiteral("Cannot write the settings file \"%1\": %2")
                                                   .arg(QDir::toNativeSeparators(path), reason)};
}

// Why a file that exists cannot be read, or the empty text.
QString unreadableReason(const QFileInfo& info)
{
    if (!info.isFile()) {
        return QStringLiteral("it is not a regular file");
    }
    if (!info.isReadable()) {
        return QStringLiteral("access denied");
    }
    return QString();
}

// The file a write goes to: a symbolic link is followed to its target, so
// that the link stays a link.
QString writeTarget(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

} // namespace

// One settings file as bytes, with where its sections and entries lie. Edits
// change the bytes of one entry, or add one; the rest stays as it was read.
class IniFile
{
public:
    // The file as it is on disk now; an absent file is an empty one. Throws
    // the read failure, or a write failure that says the file is left alone.
    static std::unique_ptr<IniFile> open(const QString& path, bool forWriting);

    std::optional<IniValue> value(const QString& section, const QString& key) const;
    // Leaves the bytes as they are when the key already holds the text.
    void set(const QString& section, const QString& key, const QString& text);
    void save();

    const QString& path() const { return m_path; }

private:
    struct Entry
    {
        QString section;
        QString key;
        qsizetype start = 0;      // of the logical line
        qsizetype end = 0;        // of the logical line
        qsizetype valueStart = 0; // just after the '='
    };
    struct Header
    {
        QString section;
        qsizetype start = 0;
        qsizetype end = 0;
    };

    // Empty when the bytes parse; else why not.
    QString parse();
    const Entry* find(const QString& section, const QString& key) const;
    QByteArray lineBreak() const;
    // Where a new line can go after the logical line [start, end), so that
    // the lines around it read as before; -1 when the line runs on to the
    // end of the file and a line break there would not end it.
    qsizetype insertionAfter(qsizetype start, qsizetype end) const;
    // Puts lines at `at`; at the end of a file whose last line has no line
    // break, one goes before them.
    void insertLines(qsizetype at, const QByteArray& lines);
    bool endsOpen() const;

    QString m_path;
    QString m_target;
    QByteArray m_bytes;
    bool m_exists = false;
    bool m_changed = false;
    std::vector<Entry> m_entries;
    std::vector<Header> m_headers;
    // The file's last logical line of any kind, or -1 when it has none.
    qsizetype m_lastLineStart = -1;
    qsizetype m_lastLineEnd = -1;
};

std::unique_ptr<IniFile> IniFile::open(const QString& path, bool forWriting)
{
    auto file = std::make_unique<IniFile>();
    file->m_path = path;
    file->m_target = forWriting ? writeTarget(path) : path;
    const auto failure = [&](const QString& reason) {
        return forWriting ? writeError(path, reason + QStringLiteral(", so it was left as it was"))
                          : readError(path, reason);
    };

    const QFileInfo info(path);
    if (info.exists()) {
        if (const QString reason = unreadableReason(info); !reason.isEmpty()) {
            throw forWriting && !info.isFile() ? writeError(path, reason) : failure(reason);
        }
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) {
            throw failure(in.errorString());
        }
        file->m_bytes = in.readAll();
        if (in.error() != QFileDevice::NoError) {
            throw failure(in.errorString());
        }
        file->m_exists = true;
    }
    if (const QString reason = file->parse(); !reason.isEmpty()) {
        throw failure(reason);
    }

    if (forWriting && file->m_exists) {
        // A file that others may read is made the user's alone, even when no
        // value changes. One that its owner made read-only is not touched.
        struct stat st
        {
        };
        const QByteArray target = QFile::encodeName(file->m_target);
        if (::stat(target.constData(), &st) == 0 && (st.st_mode & S_IWUSR) != 0 &&
            (st.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::access(target.constData(), W_OK) == 0 &&
            !QFile::setPermissions(file->m_target, privateFile)) {
            throw writeError(path, QStringLiteral("its permissions cannot be restricted to the user"));
        }
    }
    return file;
}

QString IniFile::parse()
{
    m_entries.clear();
    m_headers.clear();
    m_lastLineStart = -1;
    m_lastLineEnd = -1;
    const qsizetype bom = m_bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
    const QByteArrayView data = QByteArrayView(m_bytes).sliced(bom);
    QString section;
    qsizetype dataPos = 0;
    qsizetype lineStart = 0;
    qsizetype lineLen = 0;
    qsizetype equalsPos = -1;
    const auto invalid = [&](const char* what) {
        return QStringLiteral("the file is not a valid settings file (line %1 %2)")
            .arg(lineNumberAt(m_bytes, bom + lineStart))
            .arg(QLatin1StringView(what));
    };
    while (readIniLine(data, dataPos, lineStart, lineLen, equalsPos)) {
        const QByteArrayView line = data.sliced(lineStart, lineLen);
        m_lastLineStart = bom + lineStart;
        m_lastLineEnd = bom + lineStart + lineLen;
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            if (close < 0)
                return invalid("opens a section without a closing \"]\"");
            // What follows the ']' on its line belongs to no key.
            section = sectionName(line.first(close).sliced(1).trimmed());
            m_headers.push_back({section, bom + lineStart, bom + lineStart + lineLen});
            continue;
        }
        // A line that is no key ("# note", a stray word) is kept as it is,
        // like a comment, and holds no value.
        if (equalsPos < 0)
            continue;
        const qsizetype equals = equalsPos - lineStart;
        m_entries.push_back({section, unescapedKey(line.first(equals).trimmed()), bom + lineStart,
                             bom + lineStart + lineLen, bom + equalsPos + 1});
    }
    return QString();
}

qsizetype IniFile::insertionAfter(qsizetype start, qsizetype end) const
{
    // The line stopped at a line break (or a comment, which runs to the
    // next one): a new line after that break starts afresh.
    if (end < m_bytes.size())
        return afterLineBreak(m_bytes, end);
    // The last line of the file: see whether a line put after it (with a
    // line break before it when the file has none at its end) would start
    // afresh, or be carried on by quotes or a backslash still open.
    const qsizetype at = m_bytes.size();
    const QByteArray probe = m_bytes + (endsOpen() ? lineBreak() : QByteArray()) + "x=\n";
    const qsizetype probeAt = probe.size() - 3;
    qsizetype dataPos = start;
    qsizetype lineStart = 0;
    qsizetype lineLen = 0;
    qsizetype equalsPos = -1;
    readIniLine(probe, dataPos, lineStart, lineLen, equalsPos);
    return lineStart + lineLen <= probeAt ? at : -1;
}

bool IniFile::endsOpen() const
{
    return !m_bytes.isEmpty() && m_bytes.back() != '\n' && m_bytes.back() != '\r';
}

void IniFile::insertLines(qsizetype at, const QByteArray& lines)
{
    m_bytes.insert(at, (at == m_bytes.size() && endsOpen() ? lineBreak() : QByteArray()) + lines);
}

// The last entry of the key counts, as when QSettings reads the file.
const IniFile::Entry* IniFile::find(const QString& section, const QString& key) const
{
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->key == key && it->section == section)
            return &*it;
    }
    return nullptr;
}

std::optional<IniValue> IniFile::value(const QString& section, const QString& key) const
{
    const Entry* entry = find(section, key);
    if (entry == nullptr)
        return std::nullopt;
    return unescapedValue(QByteArrayView(m_bytes).sliced(entry->valueStart, entry->end - entry->valueStart));
}

// New lines end as the file's first line does.
QByteArray IniFile::lineBreak() const
{
    const qsizetype lf = m_bytes.indexOf('\n');
    return lf > 0 && m_bytes[lf - 1] == '\r' ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

void IniFile::set(const QString& section, const QString& key, const QString& text)
{
    if (const Entry* entry = find(section, key)) {
        const IniValue current = *value(section, key);
        // The same text stays in the bytes it was written in, a list typed
        // by hand ("555, 556") too.
        if (storedText(current) == text)
            return;
        m_bytes.replace(entry->valueStart, entry->end - entry->valueStart, escapedValue(text));
    } else {
        // An absent key goes after the last line of its section, or after
        // the last one before it that a line break ends, so that no value
        // left open (a trailing backslash, an open quote) can swallow it.
        const QByteArray newline = lineBreak();
        const QByteArray line = escapedKey(key) + '=' + escapedValue(text) + newline;
        std::vector<std::pair<qsizetype, qsizetype>> lines; // of the section, as start and end
        for (const Entry& other : m_entries) {
            if (other.section == section)
                lines.emplace_back(other.start, other.end);
        }
        for (const Header& header : m_headers) {
            if (header.section == section)
                lines.emplace_back(header.start, header.end);
        }
        std::sort(lines.begin(), lines.end());
        qsizetype at = -1;
        for (auto it = lines.rbegin(); it != lines.rend() && at < 0; ++it)
            at = insertionAfter(it->first, it->second);
        if (at >= 0) {
            insertLines(at, line);
        } else {
            const QByteArray block = sectionHeader(section) + newline + line;
            if (m_lastLineStart < 0 || insertionAfter(m_lastLineStart, m_lastLineEnd) >= 0) {
                // A new section at the end of the file, a blank line before it.
                insertLines(m_bytes.size(), (m_bytes.isEmpty() ? QByteArray() : newline) + block);
            } else {
                // The file ends inside a value: the section goes first, and
                // the keys that were in no section stay in none.
                const bool generalFollows =
                    !m_entries.empty() &&
                    (m_headers.empty() || m_entries.front().start < m_headers.front().start);
                const qsizetype bom = m_bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
                m_bytes.insert(bom,
                               block + (generalFollows ? sectionHeader(QString()) + newline : QByteArray()));
            }
        }
    }
    m_changed = true;
    parse();
}

void IniFile::save()
{
    if (!m_changed)
        return;
    const QString target = m_target;
    const QFileInfo info(target);
    if (info.exists()) {
        struct stat st
        {
        };
        const QByteArray name = QFile::encodeName(target);
        if (::stat(name.constData(), &st) == 0 &&
            ((st.st_mode & S_IWUSR) == 0 || ::access(name.constData(), W_OK) != 0)) {
            throw writeError(m_path, QStringLiteral("the file is read-only, so it was left as it was"));
        }
    } else {
        const QString directory = info.absolutePath();
        if (!QFileInfo(directory).isDir()) {
            const QFileInfo directoryInfo(directory);
            if (!QDir().mkpath(directoryInfo.absolutePath()) || !QDir().mkdir(directory, privateDirectory)) {
                throw writeError(m_path, QStringLiteral("its directory cannot be created"));
            }
        }
    }
    // A new file is written beside the old one and put in its place, so
    // the old one stays whole until the new one is complete.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        throw writeError(m_path, out.errorString());
    }
    if (!out.setPermissions(privateFile)) {
        out.cancelWriting();
        throw writeError(m_path, QStringLiteral("its permissions cannot be restricted to the user"));
    }
    if (out.write(m_bytes) != m_bytes.size() || !out.commit()) {
        const QString reason = out.errorString();
        out.cancelWriting();
        throw writeError(m_path, reason);
    }
    m_exists = true;
    m_changed = false;
}

IniSettingsStore::IniSettingsStore() = default;

IniSettingsStore::IniSettingsStore(const QString& filePath) : m_filePath(filePath)
{
}

// Held writes that were never ended still go out as the store goes; only
// EndWrites can report that they failed.
IniSettingsStore::~IniSettingsStore()
{
    if (m_held) {
        try {
            m_held->save();
        } catch (...) {
        }
    }
}

QString IniSettingsStore::filePath(const QString& application) const
{
    if (!m_filePath.isEmpty()) {
        return m_filePath;
    }
    const QString name = fileNameComponent(application);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + name + u'/' +
           name + QStringLiteral(".ini");
}

QString IniSettingsStore::ReadSetting(const QString& application, const QString& section, const QString& key)
{
    const QString path = filePath(application);
    std::unique_ptr<IniFile> opened;
    const IniFile* file = m_read && m_read->path() == path ? m_read.get() : nullptr;
    if (file == nullptr) {
        opened = IniFile::open(path, false);
        file = opened.get();
        if (m_readingTogether)
            m_read = std::move(opened);
    }
    const std::optional<IniValue> value = file->value(section, key);
    return value ? storedText(*value) : QString();
}

void IniSettingsStore::BeginReads()
{
    m_readingTogether = true;
}

void IniSettingsStore::EndReads()
{
    m_readingTogether = false;
    m_read.reset();
}

IniFile& IniSettingsStore::fileForWriting(const QString& path, std::unique_ptr<IniFile>& opened)
{
    if (m_held && m_held->path() != path) {
        // Another file: what is held for the first one goes out first.
        const std::unique_ptr<IniFile> held = std::move(m_held);
        held->save();
    }
    if (m_held)
        return *m_held;
    // Read afresh, so that a value another console wrote in the meantime
    // counts as a change and is replaced.
    opened = IniFile::open(path, true);
    if (m_holding) {
        m_held = std::move(opened);
        return *m_held;
    }
    return *opened;
}

void IniSettingsStore::WriteSetting(const QString& application, const QString& section, const QString& key,
                                    const QString& text)
{
    std::unique_ptr<IniFile> opened;
    IniFile& file = fileForWriting(filePath(application), opened);
    // A key that already holds the text is not written again; an absent key
    // is always written, so that every key exists after an unload. A null
    // QString is stored as the empty text.
    file.set(section, key, text.isNull() ? QStringLiteral("") : text);
    if (!m_holding)
        file.save();
}

void IniSettingsStore::KeepSetting(const QString& application, const QString& section, const QString& key)
{
    (void)section;
    (void)key;
    // Nothing changes; opening the file for writing reports a file that
    // could not be written at all.
    std::unique_ptr<IniFile> opened;
    fileForWriting(filePath(application), opened);
}

void IniSettingsStore::BeginWrites()
{
    m_holding = true;
}

void IniSettingsStore::EndWrites()
{
    m_holding = false;
    if (!m_held)
        return;
    const std::unique_ptr<IniFile> held = std::move(m_held);
    held->save();
}
