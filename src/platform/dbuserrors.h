#pragma once

#include "core/app/apierror.h"

#include <QList>
#include <QString>

// The failures of the softphone control component over D-Bus: the one table
// that turns the softphone's D-Bus error names into fixed numbers, and the
// component's own failures. The numbers never change once released; a new
// reason gets the next free number of its block. docs/dbus-errors.md shows
// the same table for users.
namespace DbusErrors {

// 1000-1099: what the softphone reported.
inline constexpr qint32 GenericNumber = 1000;
inline constexpr qint32 InvalidCallIdNumber = 1001;
inline constexpr qint32 InvalidLineNumber = 1002;
inline constexpr qint32 InvalidStateNumber = 1003;
inline constexpr qint32 InvalidArgumentNumber = 1004;
inline constexpr qint32 NotFoundNumber = 1005;
inline constexpr qint32 NotConnectedNumber = 1006;
inline constexpr qint32 FailedNumber = 1007;

// 1100-1199: failures of the component itself.
inline constexpr qint32 NotRunningNumber = 1101;
inline constexpr qint32 TimeoutNumber = 1102;
inline constexpr qint32 CannotStartProgramNumber = 1103;
inline constexpr qint32 NoSessionBusNumber = 1104;
inline constexpr qint32 BadReplyNumber = 1105;
inline constexpr qint32 NoSuchComponentNumber = 1106;

struct Reason
{
    const char* reason;
    qint32 number;
};

// Every reason the softphone may give, in number order.
const QList<Reason>& reasons();

// A failure the softphone answered with. A known reason keeps the message as
// the description; any other error name gives GenericNumber and the
// description "<error name>: <message>", so the user sees who failed and how.
ApiError fromSoftphone(const QString& errorName, const QString& message);

// What the bus itself reports instead of the softphone's answer.
enum class Transport
{
    None,         // not a transport error: the softphone's own answer
    NoAnswer,     // no reply in time, or the softphone went away before replying
    NoOwner,      // the name has no owner (any more)
    Disconnected, // the session bus connection is gone
};
Transport classify(const QString& errorName);

ApiError notRunning();
ApiError exitedDuringCall(const QString& method);
ApiError timeout(const QString& method, int timeoutMs);
ApiError cannotStartProgram(const QString& program, const QString& why);
ApiError noSessionBus(const QString& busError);
ApiError badReply(const QString& method, const QString& signature, const QString& expected);
ApiError noSuchComponent(const QString& className);

} // namespace DbusErrors
