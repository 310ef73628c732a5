#include "platform/ini/inisyntax.h"

#include <QStringDecoder>

namespace IniSyntax {

static bool isIniSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

static bool isIniSpecial(char ch)
{
    return ch == '\n' || ch == '\r' || ch == '"' || ch == ';' || ch == '=' || ch == '\\';
}

static int hexValue(char16_t ch)
{
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    return -1;
}

static int octValue(char ch)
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

static void chopTrailingBlanks(QString& text, qsizetype limit)
{
    while (text.size() > limit && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
}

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

static void appendHexEscape(QByteArray& out, char16_t ch)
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

} // namespace IniSyntax
