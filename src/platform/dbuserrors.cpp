/*
 * Turns D-Bus error names and the component's own failures into ApiError values with fixed numbers
 * and readable text. The functions return the errors and leave throwing to the caller. For an
 * error reply, DbusQeltApi::call asks classify first and goes on to fromSoftphone only when that
 * gives None.
 */
#include "platform/dbuserrors.h"

#include "contract/qeltpccontract.h"

#include <QLatin1StringView>

namespace DbusErrors {

const QList<Reason>& reasons()
{
    static const QList<Reason> table = {
        {"InvalidCallId", InvalidCallIdNumber},
        {"InvalidLine", InvalidLineNumber},
        {"InvalidState", InvalidStateNumber},
        {"InvalidArgument", InvalidArgumentNumber},
        {"NotFound", NotFoundNumber},
        {"NotConnected", NotConnectedNumber},
        {"Failed", FailedNumber},
    };
    return table;
}

ApiError fromSoftphone(const QString& errorName, const QString& message)
{
    const QLatin1StringView prefix(QeltPcContract::ErrorPrefix);
    if (errorName.startsWith(prefix)) {
        // The rest must equal a table entry whole and in the same case: NotFound gives 1005,
        // notfound falls through to 1000.
        const QStringView reason = QStringView(errorName).mid(prefix.size());
        for (const Reason& known : reasons()) {
            if (reason == QLatin1StringView(known.reason))
                return {known.number, message};
        }
    }
    return {GenericNumber, errorName + QStringLiteral(": ") + message};
}

Transport classify(const QString& errorName)
{
    // NoReply comes both from our own time-out and from the bus when the
    // softphone disconnects before replying; the caller tells them apart.
    static const struct
    {
        const char* name;
        Transport kind;
    } table[] = {
        {"org.freedesktop.DBus.Error.NoReply", Transport::NoAnswer},
        {"org.freedesktop.DBus.Error.Timeout", Transport::NoAnswer},
        {"org.freedesktop.DBus.Error.TimedOut", Transport::NoAnswer},
        {"org.freedesktop.DBus.Error.ServiceUnknown", Transport::NoOwner},
        {"org.freedesktop.DBus.Error.NameHasNoOwner", Transport::NoOwner},
        {"org.freedesktop.DBus.Error.Disconnected", Transport::Disconnected},
    };
    for (const auto& entry : table) {
        if (errorName == QLatin1StringView(entry.name))
            return entry.kind;
    }
    // Unlisted bus errors end here too: org.freedesktop.DBus.Error.UnknownMethod gives None, and
    // fromSoftphone then reports it as 1000 with its full name.
    return Transport::None;
}

ApiError notRunning()
{
    return {NotRunningNumber, QStringLiteral("QELT-PC is not running")};
}

ApiError exitedDuringCall(const QString& method)
{
    // Shares its number with notRunning, so setHeld treats a softphone that left during the call
    // as absent and keeps the value for the next one.
    return {NotRunningNumber, QStringLiteral("QELT-PC exited before answering %1").arg(method)};
}

ApiError timeout(const QString& method, int timeoutMs)
{
    return {TimeoutNumber,
            QStringLiteral("QELT-PC did not answer %1 within %2 ms").arg(method).arg(timeoutMs), true};
}

ApiError cannotStartProgram(const QString& program, const QString& why)
{
    // Both texts go into one arg call, which fills the places in a single pass; chained calls
    // would take a "%2" inside the program path for a placeholder.
    return {CannotStartProgramNumber,
            QStringLiteral("Cannot start the softphone program %1: %2").arg(program, why)};
}

ApiError noSessionBus(const QString& busError)
{
    return {NoSessionBusNumber, QStringLiteral("No D-Bus session bus: %1").arg(busError)};
}

ApiError badReply(const QString& method, const QString& signature, const QString& expected)
{
    return {
        BadReplyNumber,
        QStringLiteral("QELT-PC answered %1 with \"%2\" instead of \"%3\"").arg(method, signature, expected)};
}

ApiError noSuchComponent(const QString& className)
{
    return {NoSuchComponentNumber, QStringLiteral("No component of class %1 is available").arg(className)};
}

} // namespace DbusErrors
