/*
 * Builds a D-Bus error name by appending the given reason to a fixed prefix.
 */
#include "simulator/simerror.h"

QString SimError::dbusName(const QString& reason)
{
    return QStringLiteral("org.qelt.QeltPc1.Error.") + reason;
}
