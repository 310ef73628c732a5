#include "core/app/softkeycatalogue.h"

#include <QString>

QStringList SoftkeyCatalogue()
{
    // Kept as three pieces joined without separators; the last has no trailing comma, so the split
    // yields no empty name at the end.
    const QString names =
        QStringLiteral("redial,newcall,hold,transfer,cfwdall,endcall,resume,answer,conference,") +
        QStringLiteral("park,join,meetme,pickup,grouppickup,droplastconferee,callback,barge,cbarge,") +
        QStringLiteral("dnd,divertall,idivert,watch,intercept,transfervmail");
    return names.split(u',');
}
