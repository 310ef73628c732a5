/*
 * Builds a new list of QStrings from the SoftkeyNames table, keeping the table's order.
 */
#include "core/app/softkeycatalogue.h"

#include "shared/softkeynames.h"

#include <QString>

QStringList SoftkeyCatalogue()
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(SoftkeyNames.size()));
    for (const QLatin1StringView name : SoftkeyNames)
        names << QString(name);
    return names;
}
