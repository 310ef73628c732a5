#pragma once

#include "core/app/apierror.h"

#include <QString>
#include <functional>

// The failure an operation raises, or number 0 with "<no failure>" when it
// raises none, so that a test can compare both fields in one line.
inline ApiError failureOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const ApiError& error) {
        return error;
    }
    return {0, QStringLiteral("<no failure>")};
}
