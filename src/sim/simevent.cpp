/*
 * Turns a call or an event into one line of text, formatting an argument by the type its QVariant
 * holds. Masked positions are replaced before formatting, so a secret's text is not even produced;
 * SimEvent::toString masks nothing.
 */
#include "sim/simevent.h"

#include "shared/textquoting.h"

#include <QStringList>

namespace {
QString formatArgument(const QVariant& value)
{
    // The stored type decides, not the content: the text 1 comes out quoted, the integer 1 bare.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QString:
        return quotedText(value.toString());
    case QMetaType::QStringList:
        return QLatin1Char('[') + value.toStringList().join(QLatin1String(", ")) + QLatin1Char(']');
    default:
        return value.toString();
    }
}
} // namespace

QString formatCall(const QString& name, const QVariantList& args, const QList<int>& masked)
{
    QStringList parts;
    parts.reserve(args.size());
    for (int i = 0; i < args.size(); ++i)
        parts << (masked.contains(i) ? QStringLiteral("***") : formatArgument(args[i]));
    return name + QLatin1Char('(') + parts.join(QLatin1String(", ")) + QLatin1Char(')');
}

QString SimEvent::toString() const
{
    return formatCall(name, args);
}
