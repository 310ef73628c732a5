#pragma once

#include <QString>

class PrivateBus;

// The bus-burst and stall figures: a burst of LineUpdate signals sent by
// another process (qelt-bench-sender) over the private bus, received by the
// console (a real Form1 over the real D-Bus component, shown offscreen) and,
// as the baseline, by a bare QtDBus receiver that only counts them. Both run
// in this process, one at a time, while a 10 ms timer notes the longest time
// the event loop did not turn.
namespace BusBurst {

// Measures a burst of figureCount signals; prints bus-burst-<figureCount>
// (time) and stall-<figureCount> (the longest gap, the ratio field holding
// the excess in ms). With quick, one round of a tiny burst and no targets:
// true whenever both figures could be measured. With accessible, the
// console runs with the accessibility layer active and a reader that reads
// every row once the trace is full (bus-burst-<figureCount>-a11y and
// stall-<figureCount>-a11y); the baseline is the same bare receiver.
bool run(PrivateBus& bus, const QString& sender, int figureCount, bool quick, bool accessible = false);

} // namespace BusBurst
