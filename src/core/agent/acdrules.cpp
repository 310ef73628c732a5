#include "core/agent/acdrules.h"

QString AcdCaption(AcdButton button, bool result, const QString& statusText)
{
    switch (button) {
    case AcdButton::Login:
        return result ? QStringLiteral("Login successful") : QStringLiteral("Login failed");
    case AcdButton::Logout:
        return result ? QStringLiteral("ACDLogout successful") : QStringLiteral("ACDLogout failed");
    case AcdButton::Ready:
        return result ? QStringLiteral("ACDReady successful") : QStringLiteral("ACDReady failed");
    case AcdButton::NotReady:
        return result ? QStringLiteral("ACDNotReady successful") : QStringLiteral("ACDNotReady failed");
    case AcdButton::Status:
        return result ? statusText : QStringLiteral("Status failed");
    case AcdButton::GetNotReady:
        return result ? QStringLiteral("ACDNotReadyStates succeeded")
                      : QStringLiteral("ACDNotReadyStates failed");
    case AcdButton::GetLogout:
        return result ? QStringLiteral("ACDLogoutStates succeeded")
                      : QStringLiteral("ACDLogoutStates failed");
    }
    Q_UNREACHABLE();
    return QString();
}

QStringList SplitAcdList(const QString& listText)
{
    // Splitting a text without separators yields the whole text as the one piece, the empty text
    // included, so both cases of the reason list come out of the same split.
    return listText.split(u':', Qt::KeepEmptyParts, Qt::CaseSensitive);
}
