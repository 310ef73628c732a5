#pragma once

#include <functional>

class QWidget;

// The console's life after the application object exists: the platform's
// components, the per-user settings store and password protection, the
// window's load step, the window shown, and the event loop until it is
// closed. beforeShow, when given, sees the window just before it is shown
// (the start-up benchmark uses it to close the window after its first
// paint). Returns the event loop's exit code.
int runConsole(const std::function<void(QWidget*)>& beforeShow = {});
