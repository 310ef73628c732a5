/*
 * Turns the results and reason codes of extension mobility logins and logouts into trace lines.
 * The two outcome functions look up the reason in their own table, then share outcomeLine for the
 * wording.
 */
#include "core/agent/mobilityreasons.h"

#include <QLatin1StringView>

namespace {

const QLatin1StringView UnknownError("Unknown error");

// code and reason are used only on failure: "Login", false, 5 and "Authentication failed" give
// "Login -> Failed. Reason code 5 (Authentication failed)".
QString outcomeLine(QLatin1StringView action, bool res, qint32 code, const QString& reason)
{
    if (res)
        return action + QLatin1StringView(" -> Successful");
    return action + QLatin1StringView(" -> Failed. Reason code ") + QString::number(code) +
           QLatin1StringView(" (") + reason + QLatin1StringView(")");
}

} // namespace

QString LoginReason(qint32 code)
{
    switch (code) {
    case 0:
        return QStringLiteral("No error");
    case 1:
        return QStringLiteral("Invalid server address");
    case 2:
        return QStringLiteral("Another user logged on");
    case 3:
        return QStringLiteral("Device does not allow logon");
    case 4:
        return QStringLiteral("Unknown device");
    case 5:
        return QStringLiteral("Authentication failed");
    case 6:
        return QStringLiteral("MSXML component failed to load");
    default:
        return UnknownError;
    }
}

// Knows fewer codes than LoginReason: 2, 3 and 5 have a text there but give "Unknown error" here.
QString LogoutReason(qint32 code)
{
    switch (code) {
    case 0:
        return QStringLiteral("No error");
    case 1:
        return QStringLiteral("Invalid server address");
    case 4:
        return QStringLiteral("Unknown device");
    case 6:
        return QStringLiteral("MSXML component failed to load");
    default:
        return UnknownError;
    }
}

// Words the result without a reason code, for example "Extension Mobility Login: Success".
QString MobilityButtonLine(bool isLogin, bool result)
{
    return QLatin1StringView("Extension Mobility ") +
           (isLogin ? QLatin1StringView("Login: ") : QLatin1StringView("Logout: ")) +
           (result ? QLatin1StringView("Success") : QLatin1StringView("Failed"));
}

QString LoginOutcomeLine(bool res, qint32 code)
{
    // The reason is looked up only on failure, since outcomeLine drops it on success.
    return outcomeLine(QLatin1StringView("Login"), res, code, res ? QString() : LoginReason(code));
}

QString LogoutOutcomeLine(bool res, qint32 code)
{
    return outcomeLine(QLatin1StringView("Logout"), res, code, res ? QString() : LogoutReason(code));
}
