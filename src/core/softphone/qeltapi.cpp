/*
 * Supplies the defaults for a component that raises each event as it comes: the arrival time is
 * now, and no events are held.
 */
#include "core/softphone/qeltapi.h"

#include <chrono>

QELTApi::QELTApi(QObject* parent) : QObject(parent)
{
}

QELTApi::~QELTApi() = default;

qint64 QELTApi::arrivalNow() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 QELTApi::arrivalOfRaisedEvent() const
{
    return arrivalNow();
}

void QELTApi::raiseArrivedBefore(qint64)
{
}
