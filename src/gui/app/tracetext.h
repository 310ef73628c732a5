#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The texts the trace's tools make from its lines: arrival times, the copied
// and saved forms, tooltips and the search. Every function keeps each line's
// text exactly as it was added; none of them changes a line.
namespace TraceText {

// The arrival time as the gutter shows it: local "HH:MM:SS.mmm".
QString clockTime(qint64 msecsSinceEpoch);
// The arrival time as a saved file holds it: local "yyyy-MM-ddTHH:mm:ss.zzz".
QString fileTime(qint64 msecsSinceEpoch);
// The time since the line before: "+250 ms", "+1.250 s".
QString sinceLineBefore(qint64 msecs);

// Every line, one a line ("\n" between lines, none after the last); with
// times, each line starts with its file time (date and time) and a tab.
QString plainText(const QStringList& lines, const QList<qint64>* times);
// A header record, then one record per line: the file time and the text, each
// in double quotes (a quote inside doubled), records ended by CRLF. A line's
// own line breaks stay inside its quotes.
QString csv(const QStringList& lines, const QList<qint64>& times);
QString csvField(const QString& text);

// A tooltip that shows the text as it is: the toolkit takes a tooltip that
// looks like markup for markup, so the text goes in escaped, blanks and line
// breaks kept. A text longer than MaxToolTipChars is cut there, and says so.
QString plainToolTip(const QString& text);
inline constexpr qsizetype MaxToolTipChars = 4000;

// The row of the next line (forward) or the previous one that contains the
// needle, starting after (before) `from` and wrapping round the list; the
// line at `from` itself comes last. Hidden rows are passed over. -1 when no
// line matches or the needle is empty. `from` -1 starts at the first
// (forward) or the last line.
int findLine(int count, const std::function<QString(int)>& lineAt, const std::function<bool(int)>& hidden,
             const QString& needle, int from, bool forward, Qt::CaseSensitivity cs);

} // namespace TraceText
