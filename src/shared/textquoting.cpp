#include "shared/textquoting.h"

namespace {
// The escape of c, or nullptr for a character that stands as it is.
const char* escapeOf(QChar c)
{
    switch (c.unicode()) {
    case u'\\':
        return "\\\\";
    case u'"':
        return "\\\"";
    case u'\n':
        return "\\n";
    case u'\r':
        return "\\r";
    default:
        return nullptr;
    }
}
} // namespace

QString quotedText(const QString& text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : text) {
        if (const char* escape = escapeOf(c))
            quoted += QLatin1String(escape);
        else
            quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}
