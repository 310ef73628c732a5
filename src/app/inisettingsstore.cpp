#include "app/inisettingsstore.h"

#include "app/apierror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringList>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// ---- The INI syntax, read as QSettings reads it

bool isIniSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

bool isIniSpecial(char ch)
{
    return ch == '\n' || ch == '\r' || ch == '"' || ch == ';' || ch == '=' || ch == '\\';
}

int hexValue(char16_t ch)
{
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    return -1;
}

int octValue(char ch)
{
    return ch >= '0' && ch <= '7' ? ch - '0' : -1;
}

// Finds the next logical line from dataPos: a section header or an entry.
// Comments (from a ';' at the start of a line, or after an entry) and blank
// lines are skipped; a quoted part or a backslash before a line end carries
// the line on. equalsPos is the first '=' outside quotes, or -1.
bool readIniLine(QByteArrayView data, qsizetype& dataPos, qsizetype& lineStart, qsizetype& lineLen,
                 qsizetype& equalsPos)
{
    const qsizetype dataLen = data.size();
    bool inQuotes = false;
    equalsPos = -1;
    lineStart = dataPos;
    while (lineStart < dataLen && isIniSpace(data[lineStart]))
        ++lineStart;

    qsizetype i = lineStart;
    while (i < dataLen) {
        char ch = data[i];
        while (!isIniSpecial(ch)) {
            if (++i == dataLen)
                break;
            ch = data[i];
        }
        if (i == dataLen)
            break;
        ++i;
        if (ch == '=') {
            if (!inQuotes && equalsPos == -1)
                equalsPos = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (ch == '\\') {
            if (i < dataLen) {
                const char escaped = data[i++];
                if (i < dataLen) {
                    const char next = data[i];
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == lineStart + 1) {
                while (i < dataLen && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < dataLen && isIniSpace(data[i]))
                    ++i;
                lineStart = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    dataPos = i;
    lineLen = i - lineStart;
    return lineLen > 0;
}

// A section or key name: '\' stands for '/', "%XX" and "%UXXXX" for one
// character each.
QString unescapedKey(QByteArrayView key)
{
    const QString decoded = QString::fromUtf8(key);
    const qsizetype size = decoded.size();
    QString result;
    result.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        const QChar ch = decoded.at(i);
        if (ch == u'\\') {
            result += u'/';
            ++i;
            continue;
        }
        if (ch != u'%' || i == size - 1) {
            result += ch;
            ++i;
            continue;
        }
        qsizetype firstDigit = i + 1;
        int digits = 2;
        if (decoded.at(firstDigit) == u'U') {
            ++firstDigit;
            digits = 4;
        }
        bool ok = false;
        const ushort code = firstDigit + digits > size
                                ? 0
                                : QStringView(decoded).sliced(firstDigit, digits).toUShort(&ok, 16);
        if (!ok) {
            result += u'%';
            ++i;
            continue;
        }
        result += QChar(code);
        i = firstDigit + digits;
    }
    return result;
}

QByteArray escapedKey(const QString& key)
{
    QByteArray result;
    for (const QChar qch : key) {
        const char16_t ch = qch.unicode();
        if (ch == u'/') {
            result += '\\';
        } else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
                   ch == u'_' || ch == u'-' || ch == u'.') {
            result += char(ch);
        } else if (ch <= 0xff) {
            result += '%' + QByteArray::number(ch, 16).toUpper().rightJustified(2, '0');
        } else {
            result += "%U" + QByteArray::number(ch, 16).toUpper().rightJustified(4, '0');
        }
    }
    return result;
}

QString sectionName(QByteArrayView header)
{
    if (header.compare("general", Qt::CaseInsensitive) == 0)
        return QString();
    if (header.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(header.sliced(1));
    return unescapedKey(header);
}

QByteArray sectionHeader(const QString& section)
{
    if (section.isEmpty())
        return QByteArrayLiteral("[General]");
    if (section.compare(QStringLiteral("general"), Qt::CaseInsensitive) == 0)
        return QByteArrayLiteral("[%") + section.toLatin1() + ']';
    return '[' + escapedKey(section) + ']';
}

void chopTrailingBlanks(QString& text, qsizetype limit)
{
    while (text.size() > limit && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
}

// A value as written in the file: one text, or a list when unquoted commas
// part it.
struct IniValue
{
    QString text;
    QStringList items;
    bool isList = false;
};

// Undoes QSettings' escaping of a value: quotes, backslash escapes (\n, \",
// \xNNNN, octal), blanks around unquoted parts. Runs of other bytes are
// UTF-8; a U+FEFF among them is a character of the value like any other, and
// bytes that are not UTF-8 read as U+FFFD.
IniValue unescapedValue(QByteArrayView str)
{
    static constexpr char escapeCodes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                              {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                              {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    IniValue result;
    QString& text = result.text;
    bool inQuotedString = false;
    bool currentValueIsQuoted = false;
    char16_t escapeVal = 0;
    qsizetype i = 0;
    qsizetype chopLimit = 0;
    char ch = 0;
    QStringDecoder fromUtf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);

skipSpaces:
    while (i < str.size() && ((ch = str[i]) == ' ' || ch == '\t'))
        ++i;
normal:
    chopLimit = text.size();
    while (i < str.size()) {
        switch (str[i]) {
        case '\\':
            ++i;
            if (i >= str.size())
                goto end;
            ch = str[i++];
            for (const auto& code : escapeCodes) {
                if (ch == code[0]) {
                    text += QLatin1Char(code[1]);
                    goto normal;
                }
            }
            if (ch == 'x') {
                escapeVal = 0;
                if (i >= str.size())
                    goto end;
                if (hexValue(char16_t(uchar(str[i]))) != -1)
                    goto hexEscape;
            } else if (octValue(ch) != -1) {
                escapeVal = char16_t(octValue(ch));
                goto octEscape;
            } else if (ch == '\n' || ch == '\r') {
                if (i < str.size()) {
                    const char next = str[i];
                    if ((next == '\n' || next == '\r') && next != ch)
                        ++i;
                }
            }
            // Any other escaped character is dropped.
            chopLimit = text.size();
            break;
        case '"':
            ++i;
            currentValueIsQuoted = true;
            inQuotedString = !inQuotedString;
            if (!inQuotedString)
                goto skipSpaces;
            break;
        case ',':
            if (!inQuotedString) {
                if (!currentValueIsQuoted)
                    chopTrailingBlanks(text, chopLimit);
                if (!result.isList) {
                    result.isList = true;
                    result.items.clear();
                }
                result.items.append(text);
                text.clear();
                currentValueIsQuoted = false;
                ++i;
                goto skipSpaces;
            }
            Q_FALLTHROUGH();
        default: {
            qsizetype j = i + 1;
            while (j < str.size()) {
                ch = str[j];
                if (ch == '\\' || ch == '"' || ch == ',')
                    break;
                ++j;
            }
            text += QString(fromUtf8(str.first(j).sliced(i)));
            i = j;
        }
        }
    }
    if (!currentValueIsQuoted)
        chopTrailingBlanks(text, chopLimit);
    goto end;

hexEscape:
    if (i >= str.size()) {
        text += QChar(escapeVal);
        goto end;
    }
    if (const int h = hexValue(char16_t(uchar(str[i]))); h != -1) {
        escapeVal = char16_t((escapeVal << 4) + h);
        ++i;
        goto hexEscape;
    }
    text += QChar(escapeVal);
    goto normal;

octEscape:
    if (i >= str.size()) {
        text += QChar(escapeVal);
        goto end;
    }
    if (const int o = octValue(str[i]); o != -1) {
        escapeVal = char16_t((escapeVal << 3) + o);
        ++i;
        goto octEscape;
    }
    text += QChar(escapeVal);
    goto normal;

end:
    if (result.isList)
        result.items.append(text);
    return result;
}

// The text a value stands for. "@@" starts a text that starts with '@' and
// "@String(...)" holds a text with NUL characters in it (both as QSettings
// writes them); any other text is itself, even one QSettings would read as a
// value of another type: a text typed into the file comes back as typed.
QString typedText(const QString& text)
{
    if (text.startsWith(QLatin1StringView("@String(")) && text.endsWith(u')'))
        return text.sliced(8).chopped(1);
    if (text.startsWith(QLatin1StringView("@@")))
        return text.sliced(1);
    return text;
}

// A list typed by hand ("a, b") reads as its items joined by commas.
QString storedText(const IniValue& value)
{
    if (!value.isList)
        return typedText(value.text);
    QStringList items;
    for (const QString& item : value.items)
        items.append(typedText(item));
    return items.join(u',');
}

void appendHexEscape(QByteArray& out, char16_t ch)
{
    out += "\\x" + QByteArray::number(ch, 16);
}

// Writes a text the way QSettings writes a QString value, so that either
// reads it back as the same text. Beyond what QSettings does, a U+FEFF and a
// lone surrogate are written as \x escapes: QSettings' own reader would drop
// the first at the start of a value and UTF-8 cannot carry the second.
QByteArray escapedValue(const QString& value)
{
    QString text = value;
    if (text.contains(QChar::Null))
        text = QStringLiteral("@String(") + text + u')';
    else if (text.startsWith(u'@'))
        text.prepend(u'@');

    QByteArray out;
    out.reserve(text.size() + text.size() / 2);
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const char16_t ch = text.at(k).unicode();
        if (ch == u';' || ch == u',' || ch == u'=')
            needsQuotes = true;
        // After a \x or \0 escape a hex digit would be read as part of it.
        if (escapeNextIfDigit && hexValue(ch) != -1) {
            appendHexEscape(out, ch);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case u'\0':
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case u'\a':
            out += "\\a";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\v':
            out += "\\v";
            break;
        case u'"':
        case u'\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            if (QChar::isHighSurrogate(ch) && k + 1 < text.size() && text.at(k + 1).isLowSurrogate()) {
                out += QStringView(text).sliced(k, 2).toUtf8();
                ++k;
            } else if (ch <= 0x1f || ch == 0xfeff || QChar::isSurrogate(ch)) {
                appendHexEscape(out, ch);
                escapeNextIfDigit = true;
            } else if (ch < 0x80) {
                out += char(ch);
            } else {
                out += QStringView(text).sliced(k, 1).toUtf8();
            }
        }
    }
    if (needsQuotes || (!out.isEmpty() && (out.front() == ' ' || out.back() == ' '))) {
        out.prepend('"');
        out += '"';
    }
    return out;
}

// Where the physical line that holds `pos` ends, its line break included.
qsizetype afterLineBreak(const QByteArray& bytes, qsizetype pos)
{
    while (pos < bytes.size() && bytes[pos] != '\n' && bytes[pos] != '\r')
        ++pos;
    if (pos < bytes.size() && bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n')
        return pos + 2;
    return pos < bytes.size() ? pos + 1 : pos;
}

int lineNumberAt(const QByteArray& bytes, qsizetype pos)
{
    int line = 1;
    for (qsizetype i = 0; i < pos && i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
            ++line;
    }
    return line;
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
        qsizetype end = 0;        // of the logical line
        qsizetype valueStart = 0; // just after the '='
    };
    struct Header
    {
        QString section;
        qsizetype end = 0;
    };

    // Empty when the bytes parse; else why not.
    QString parse();
    const Entry* find(const QString& section, const QString& key) const;
    QByteArray lineBreak() const;

    QString m_path;
    QString m_target;
    QByteArray m_bytes;
    bool m_exists = false;
    bool m_changed = false;
    std::vector<Entry> m_entries;
    std::vector<Header> m_headers;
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
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            if (close < 0)
                return invalid("opens a section without a closing \"]\"");
            section = sectionName(line.first(close).sliced(1).trimmed());
            m_headers.push_back({section, bom + lineStart + lineLen});
            continue;
        }
        if (equalsPos < 0)
            return invalid("is neither a section, a key nor a comment");
        const qsizetype equals = equalsPos - lineStart;
        m_entries.push_back({section, unescapedKey(line.first(equals).trimmed()), bom + lineStart + lineLen,
                             bom + equalsPos + 1});
    }
    return QString();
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
        // The same text stays in the bytes it was written in.
        if (!current.isList && storedText(current) == text)
            return;
        m_bytes.replace(entry->valueStart, entry->end - entry->valueStart, escapedValue(text));
    } else {
        // An absent key goes after the last line of its section.
        const QByteArray newline = lineBreak();
        const QByteArray line = escapedKey(key) + '=' + escapedValue(text) + newline;
        qsizetype at = -1;
        for (const Entry& other : m_entries) {
            if (other.section == section)
                at = other.end;
        }
        for (const Header& header : m_headers) {
            if (header.section == section && header.end > at)
                at = header.end;
        }
        const bool endsOpen = !m_bytes.isEmpty() && m_bytes.back() != '\n' && m_bytes.back() != '\r';
        if (at >= 0) {
            at = afterLineBreak(m_bytes, at);
            m_bytes.insert(at, (at == m_bytes.size() && endsOpen ? newline : QByteArray()) + line);
        } else {
            if (endsOpen)
                m_bytes += newline;
            if (!m_bytes.isEmpty())
                m_bytes += newline;
            m_bytes += sectionHeader(section) + newline + line;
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
    const std::unique_ptr<IniFile> file = IniFile::open(filePath(application), false);
    const std::optional<IniValue> value = file->value(section, key);
    return value ? storedText(*value) : QString();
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
