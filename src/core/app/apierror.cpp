/*
 * Pairs each of the console's own failure numbers with its text, ready to throw; timedOut keeps
 * its default of false, so the call log shows these as failures rather than time-outs.
 */
#include "core/app/apierror.h"

namespace ConsoleError {

ApiError overflow()
{
    return {OverflowNumber, QStringLiteral("Overflow")};
}

ApiError typeMismatch()
{
    return {TypeMismatchNumber, QStringLiteral("Type mismatch")};
}

ApiError objectNotSet()
{
    return {ObjectNotSetNumber, QStringLiteral("Object variable not set")};
}

ApiError invalidPropertyValue()
{
    return {InvalidPropertyValueNumber, QStringLiteral("Invalid property value")};
}

ApiError internal(const QString& what)
{
    return {InternalNumber, QStringLiteral("Internal error: ") + what};
}

} // namespace ConsoleError
