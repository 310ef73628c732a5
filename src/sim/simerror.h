#pragma once

#include <QString>

// A refused operation of the simulated softphone. The D-Bus service turns it
// into an error reply named SimError::dbusName(reason) with the message as the
// text the console shows. The reasons are a small fixed set: the console maps
// each one to a number of its own, so they never change once published.
struct SimError
{
    QString reason;
    QString message;

    static QString dbusName(const QString& reason);
};

namespace SimReason {
inline const QString InvalidCallId = QStringLiteral("InvalidCallId");
inline const QString InvalidLine = QStringLiteral("InvalidLine");
inline const QString InvalidState = QStringLiteral("InvalidState");
inline const QString InvalidArgument = QStringLiteral("InvalidArgument");
inline const QString NotFound = QStringLiteral("NotFound");
inline const QString NotConnected = QStringLiteral("NotConnected");
inline const QString Failed = QStringLiteral("Failed");
} // namespace SimReason
