#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// The INI syntax of the settings file, read as QSettings reads it and written
// so that QSettings reads back the same text: section headers, keys, values
// and their escapes. Pure functions on bytes and texts; the settings store
// (inisettingsstore.cpp) keeps the file's bytes and edits them through these.
namespace IniSyntax {

// A value as written in the file: one text, or a list when unquoted commas
// part it.
struct IniValue
{
    QString text;
    QStringList items;
    bool isList = false;
};

// Finds the next logical line from dataPos: a section header or an entry.
// Comments (from a ';' at the start of a line, or after an entry) and blank
// lines are skipped; a quoted part or a backslash before a line end carries
// the line on. equalsPos is the first '=' outside quotes, or -1.
bool readIniLine(QByteArrayView data, qsizetype& dataPos, qsizetype& lineStart, qsizetype& lineLen,
                 qsizetype& equalsPos);

// A section or key name: '\' stands for '/', "%XX" and "%UXXXX" for one
// character each.
QString unescapedKey(QByteArrayView key);

QByteArray escapedKey(const QString& key);

QString sectionName(QByteArrayView header);

QByteArray sectionHeader(const QString& section);

// Undoes QSettings' escaping of a value: quotes, backslash escapes (\n, \",
// \xNNNN, octal), blanks around unquoted parts. Runs of other bytes are
// UTF-8; a U+FEFF among them is a character of the value like any other, and
// bytes that are not UTF-8 read as U+FFFD.
IniValue unescapedValue(QByteArrayView str);

// The text a value stands for. "@@" starts a text that starts with '@' and
// "@String(...)" holds a text with NUL characters in it (both as QSettings
// writes them); any other text is itself, even one QSettings would read as a
// value of another type: a text typed into the file comes back as typed.
QString typedText(const QString& text);

// A list typed by hand ("a, b") reads as its items joined by commas.
QString storedText(const IniValue& value);

// Writes a text the way QSettings writes a QString value, so that either
// reads it back as the same text. Beyond what QSettings does, a U+FEFF and a
// lone surrogate are written as \x escapes: QSettings' own reader would drop
// the first at the start of a value and UTF-8 cannot carry the second.
QByteArray escapedValue(const QString& value);

// Where the physical line that holds `pos` ends, its line break included.
qsizetype afterLineBreak(const QByteArray& bytes, qsizetype pos);

int lineNumberAt(const QByteArray& bytes, qsizetype pos);

} // namespace IniSyntax
