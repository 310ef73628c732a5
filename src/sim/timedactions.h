#pragma once

#include <functional>

class SoftphoneEvents;

// The model's actions that run later: ringback, the far end answering, a
// parked call coming back, registration at start. Each one runs on its own
// timer; after it the sink says the state changed. dropPending() (a reset)
// turns every action still waiting into nothing.
class TimedActions
{
public:
    explicit TimedActions(SoftphoneEvents* sink);

    void schedule(int delayMs, std::function<void()> action);
    void dropPending();
    // Actions whose timer has not fired yet, dropped ones included.
    int pending() const { return m_pending; }

private:
    SoftphoneEvents* m_sink;
    int m_epoch = 0; // bumped by dropPending(); an action of an older epoch does nothing
    int m_pending = 0;
};
