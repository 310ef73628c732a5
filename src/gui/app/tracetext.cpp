/*
 * Turns trace lines and their arrival times into text for export and display, and searches lines
 * by text. Nothing here keeps state: callers pass in the lines, times or row callbacks. Both
 * exports stamp lines through the same dated format, so their times agree.
 */
#include "gui/app/tracetext.h"

#include <QDateTime>

namespace TraceText {

QString clockTime(qint64 msecsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString fileTime(qint64 msecsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString sinceLineBefore(qint64 msecs)
{
    if (msecs < 1000)
        return QStringLiteral("+%1 ms").arg(msecs);
    // Padding to three digits keeps the fraction right: 61005 gives "+61.005 s", not "+61.5 s".
    return QStringLiteral("+%1.%2 s").arg(msecs / 1000).arg(msecs % 1000, 3, 10, QLatin1Char('0'));
}

QString plainText(const QStringList& lines, const QList<qint64>* times)
{
    QString text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        // Times pair with lines by index, so a list given here needs an entry for every line.
        if (times) {
            text += fileTime(times->at(i));
            text += QLatin1Char('\t');
        }
        text += lines.at(i);
    }
    return text;
}

QString csvField(const QString& text)
{
    QString field = text;
    // Doubled quotes, within the outer pair, let commas and line breaks stay inside one field.
    field.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

QString csv(const QStringList& lines, const QList<qint64>& times)
{
    QString text = csvField(QStringLiteral("Arrival")) + QLatin1Char(',') + csvField(QStringLiteral("Text")) +
                   QLatin1String("\r\n");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        text += csvField(fileTime(times.at(i)));
        text += QLatin1Char(',');
        text += csvField(lines.at(i));
        text += QLatin1String("\r\n");
    }
    return text;
}

QString plainToolTip(const QString& text)
{
    QString shown = text;
    if (shown.size() > MaxToolTipChars) {
        shown.truncate(MaxToolTipChars);
        shown += QStringLiteral("\u2026 (%1 characters in all)").arg(text.size());
    }
    // Escaping comes after the cut, so no entity is split; pre-wrap keeps the text's own spaces
    // and breaks.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + shown.toHtmlEscaped() +
           QStringLiteral("</p>");
}

int findLine(int count, const std::function<QString(int)>& lineAt, const std::function<bool(int)>& hidden,
             const QString& needle, int from, bool forward, Qt::CaseSensitivity cs)
{
    if (needle.isEmpty() || count <= 0)
        return -1;
    int start = 0;
    if (forward)
        start = from < 0 ? 0 : from + 1;
    else
        start = (from < 0 || from >= count) ? count - 1 : from - 1;
    for (int step = 0; step < count; ++step) {
        // Adding count keeps a backward step from going negative: of 5 rows, from 0 starts at -1,
        // which becomes 4. Row from itself comes last, so a sole match is found again.
        const int row = forward ? (start + step) % count : ((start - step) % count + count) % count;
        if (hidden && hidden(row))
            continue;
        if (lineAt(row).contains(needle, cs))
            return row;
    }
    return -1;
}

} // namespace TraceText
