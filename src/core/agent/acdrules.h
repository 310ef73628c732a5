#pragma once

#include <QString>
#include <QStringList>

// The texts of the ACD agent panel: its status captions and the splitting of the reason lists.

// The seven buttons of the ACD panel, by what they do.
enum class AcdButton
{
    Login,
    Logout,
    Ready,
    NotReady,
    Status,
    GetNotReady,
    GetLogout,
};

// Caption of the ACD status label after `button`'s first operation returned `result`. For Status
// with a true result the caption is `statusText` unchanged (the text the caller fetched); every
// other case ignores `statusText`.
QString AcdCaption(AcdButton button, bool result, const QString& statusText = QString());

// The entries of a reason list text: the whole text as one entry when it holds no ":", otherwise
// the pieces between the ":" separators, empty pieces included (n separators give n + 1 entries).
QStringList SplitAcdList(const QString& listText);
