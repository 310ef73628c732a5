#pragma once

#include <QElapsedTimer>
#include <QTimer>

// How long the event loop stood still at worst: the longest gap between two
// ticks of a precise 10 ms timer, from start() until stop().
class StallMeter
{
public:
    static constexpr int TickMs = 10;

    StallMeter();
    // Starts the ticks and the first gap; forgets earlier gaps.
    void start();
    // Stops the ticks, counting the gap up to now; the longest gap in ms.
    double stop();

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    double m_longestMs = 0;
};
