/*
 * Puts the contract's error prefix in front of the reason, which is taken unchanged.
 */
#include "sim/simerror.h"

#include "contract/qeltpccontract.h"

QString SimError::dbusName(const QString& reason)
{
    return QString::fromLatin1(QeltPcContract::ErrorPrefix) + reason;
}
