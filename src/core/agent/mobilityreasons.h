#pragma once

#include <QString>
#include <QtGlobal>

// The trace texts of the extension mobility panel and the reason texts of the codes that the
// mobility component reports after a failed login or logout.

// Reason text of a code after a failed login; "Unknown error" for any code outside 0..6.
QString LoginReason(qint32 code);

// Reason text of a code after a failed logout; "Unknown error" for any code outside 0..6 and for
// 2, 3 and 5, which have a text of their own only after a failed login.
QString LogoutReason(qint32 code);

// Trace line of the Login (isLogin true) or Logout button for the Boolean that the operation returned.
QString MobilityButtonLine(bool isLogin, bool result);

// Trace line of the login outcome event; `code` is only used (and only needs fetching) when `res` is false.
QString LoginOutcomeLine(bool res, qint32 code);

// Trace line of the logout outcome event; `code` is only used (and only needs fetching) when `res` is false.
QString LogoutOutcomeLine(bool res, qint32 code);
