#pragma once

#include <QString>

class PrivateBus;

// The stall-huge-texts figure: a storm of DisplayUpdate signals whose
// captions are 1 MiB each, sent by another process (qelt-test-text-storm)
// over the private bus, received by the console (a real Form1 over the real
// D-Bus component, shown offscreen) and, as the baseline, by a bare QtDBus
// receiver that only counts them. The figure is the longest time a 10 ms
// timer did not fire from the storm's start until every signal was taken,
// the ratio field holding the console's excess in ms.
namespace HugeTexts {

// With quick, one round of a short storm and no target: true whenever the
// figure could be measured.
bool run(PrivateBus& bus, const QString& sender, bool quick);

} // namespace HugeTexts
