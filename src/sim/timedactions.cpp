/*
 * Runs delayed actions from single-shot timers; dropping them only advances an epoch, so timers
 * already started still fire but skip their action.
 */
#include "sim/timedactions.h"

#include "sim/softphoneevents.h"

#include <QTimer>

TimedActions::TimedActions(SoftphoneEvents* sink) : m_sink(sink)
{
}

void TimedActions::schedule(int delayMs, std::function<void()> action)
{
    ++m_pending;
    const int epoch = m_epoch;
    QTimer::singleShot(delayMs, m_sink, [this, epoch, action = std::move(action)] {
        // Comes before the epoch check so that dropped actions are counted down too, though only
        // once their timers fire.
        --m_pending;
        if (epoch != m_epoch)
            return;
        action();
        emit m_sink->stateChanged();
    });
}

void TimedActions::dropPending()
{
    ++m_epoch;
}
