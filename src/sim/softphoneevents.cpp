/*
 * Collects posted events and sends them as one batch, in order: the first enqueue() starts a zero
 * timer, later ones join its queue.
 */
#include "sim/softphoneevents.h"

#include <QTimer>

EventOutbox::EventOutbox(SoftphoneEvents* sink) : m_sink(sink)
{
}

void EventOutbox::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled)
        m_queue.clear();
}

void EventOutbox::clear()
{
    m_queue.clear();
}

void EventOutbox::enqueue(std::function<void()> send)
{
    m_queue.append(std::move(send));
    if (!m_flushQueued) {
        m_flushQueued = true;
        QTimer::singleShot(0, m_sink, [this] { flush(); });
    }
}

void EventOutbox::flush()
{
    m_flushQueued = false;
    // Emptied before sending, so an event posted by a listener goes into the next batch.
    const QList<std::function<void()>> queued = std::exchange(m_queue, {});
    for (const auto& send : queued) {
        // Events switched off meanwhile are not sent.
        if (m_enabled)
            send();
    }
}
