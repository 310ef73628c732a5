#pragma once

#include <QString>
#include <QtGlobal>

// A failure raised by one step of a handler: thrown by value, caught only by
// Form1's two failure helpers (and by Clear Trace, which ignores it).
struct ApiError
{
    qint32 number = 0;
    QString description;
    // The component gave up waiting for the answer (the call's time-out),
    // as opposed to an answer that was a failure.
    bool timedOut = false;
};

// The console's own failures. They keep these numbers and descriptions for
// good, so that users can tell them apart from the components' failures.
namespace ConsoleError {
inline constexpr qint32 OverflowNumber = 6;
inline constexpr qint32 TypeMismatchNumber = 13;
inline constexpr qint32 ObjectNotSetNumber = 91;
inline constexpr qint32 InvalidPropertyValueNumber = 380;
// The settings store cannot be read or written (see SettingsStore).
inline constexpr qint32 SettingsStoreNumber = 75;
// The per-user password protection cannot protect a value (key file refused).
inline constexpr qint32 PasswordProtectionNumber = 76;
// Anything that is not an ApiError (out of memory, a library's exception).
inline constexpr qint32 InternalNumber = 51;

ApiError overflow();
ApiError typeMismatch();
ApiError objectNotSet();
ApiError invalidPropertyValue();
ApiError internal(const QString& what);
} // namespace ConsoleError
