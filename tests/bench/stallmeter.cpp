/*
 * Each tick closes the current gap, keeps it if it is the longest and opens the next. An idle loop
 * yields about 10 ms, a blocked one roughly its blocked time.
 */
#include "stallmeter.h"

#include <algorithm>

StallMeter::StallMeter()
{
    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(TickMs);
    QObject::connect(&m_ticker, &QTimer::timeout, [this] {
        m_longestMs = std::max(m_longestMs, double(m_sinceTick.nsecsElapsed()) / 1e6);
        m_sinceTick.start();
    });
}

void StallMeter::start()
{
    m_longestMs = 0;
    m_ticker.start();
    m_sinceTick.start();
}

double StallMeter::stop()
{
    m_longestMs = std::max(m_longestMs, double(m_sinceTick.nsecsElapsed()) / 1e6);
    m_ticker.stop();
    return m_longestMs;
}
