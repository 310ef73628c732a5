/*
 * Keeps a bounded log of text rows: append() shortens a long row, adds it and drops the oldest
 * until both limits hold, with m_bytes kept in step with m_rows.
 */
#include "sim/receivedoperations.h"

qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // A surrogate pair is two units but one character of 4 bytes. A lone surrogate counts
            // 3, the size of its replacement character.
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

QString ReceivedOperations::cut(const QString& row)
{
    if (row.size() <= MaxRowChars)
        return row;
    qsizetype keep = MaxRowChars;
    // Steps back one unit so that the cut does not split a surrogate pair.
    if (row.at(keep - 1).isHighSurrogate())
        --keep;
    return row.left(keep) + QStringLiteral("\u2026 [cut, %1 characters in all]").arg(row.size());
}

QString ReceivedOperations::append(const QString& row)
{
    QString kept = cut(row);
    m_rows.append(kept);
    m_bytes += utf8Length(kept);
    while (m_rows.size() > MaxRows || m_bytes > MaxBytes)
        m_bytes -= utf8Length(m_rows.takeFirst());
    return kept;
}

void ReceivedOperations::clear()
{
    m_rows.clear();
    m_bytes = 0;
}
