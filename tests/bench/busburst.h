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

// Measures a burst of count signals; prints bus-burst-<count> (time) and
// stall-<count> (the longest gap, the ratio field holding the excess in
// ms). With quick, one round and no targets: true whenever both figures
// could be measured.
bool run(PrivateBus& bus, const QString& sender, int count, bool quick);

} // namespace BusBurst
