#pragma once

#include <QSize>
#include <QString>

class PrivateBus;

// The benchmark's figures. Each measures the project's code and its bare
// baseline in the same run and prints one line; false when the target is
// missed. A figure that cannot be measured at all prints why on stderr and
// returns false too.
namespace Figures {

struct Programs
{
    QString self;
    QString simulator;
    QString consoleStart;
    QString bareStart;
    QString plainStart;
};

bool eventBurst();
// The same burst with the find bar's filter on (a regular expression that
// hides most lines), against the burst without it.
bool eventBurstFiltered();
bool traceFull();
bool clearTrace();
bool roundTrip(PrivateBus& bus, const Programs& programs);
bool startUp(PrivateBus& bus, const Programs& programs);
// Process start to the console's first painted frame, against the same
// controls built plainly; with an empty settings store, or with every key
// stored (kept).
bool startUpToFirstPaint(PrivateBus& bus, const Programs& programs, bool kept);
bool memory(PrivateBus& bus, const Programs& programs);

// The child process of the memory figure: fills the project's trace or the
// bare list and prints its peak resident size in KiB; the exit code.
int memoryChild(const QString& side, QSize listSize);

} // namespace Figures
