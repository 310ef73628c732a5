/*
 * Times two cases in alternating rounds, reduces each side to its median and prints one line per
 * figure. compare drives the rounds through runOnce, which returns either the duration the case
 * reports or the one elapsedMs took. The print functions format the resulting pair.
 */
#include "harness.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace Bench {

// Taken by value, since sorting reorders it. An even count averages the two middle values: 4, 1,
// 3, 2 gives 2.5.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double elapsedMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

namespace {

double runOnce(const Case& c)
{
    if (c.setup)
        c.setup();
    // A reported 0 still counts as the case's own measurement; a negative value selects the time
    // taken here.
    double own = -1;
    const double timed = elapsedMs([&] { own = c.run(); });
    return own >= 0 ? own : timed;
}

} // namespace

Medians compare(const Case& project, const Case& baseline, Rounds rounds)
{
    for (int i = 0; i < rounds.warmUp; ++i) {
        runOnce(project);
        runOnce(baseline);
    }
    std::vector<double> p;
    std::vector<double> b;
    for (int i = 0; i < rounds.measured; ++i) {
        // Alternate which side goes first, so neither always follows the other.
        if (i % 2 == 0) {
            p.push_back(runOnce(project));
            b.push_back(runOnce(baseline));
        } else {
            b.push_back(runOnce(baseline));
            p.push_back(runOnce(project));
        }
    }
    return {median(p), median(b)};
}

void printRatio(const QString& name, const Medians& m, double target)
{
    // A baseline of 0, which median also gives for no rounds, prints ratio 0 instead of dividing
    // by zero.
    const double ratio = m.baseline > 0 ? m.project / m.baseline : 0;
    std::printf("%s project=%.3f baseline=%.3f ratio=%.2f target=%g\n", qPrintable(name), m.project,
                m.baseline, ratio, target);
    std::fflush(stdout);
}

void printInfo(const QString& name, const Medians& m)
{
    const double ratio = m.baseline > 0 ? m.project / m.baseline : 0;
    std::printf("%s project=%.3f baseline=%.3f ratio=%.2f target=none\n", qPrintable(name), m.project,
                m.baseline, ratio);
    std::fflush(stdout);
}

void printDifference(const QString& name, const Medians& m, double target)
{
    // With project 130 and baseline 20 the ratio field reads 110.0.
    std::printf("%s project=%.1f baseline=%.1f ratio=%.1f target=%g\n", qPrintable(name), m.project,
                m.baseline, m.project - m.baseline, target);
    std::fflush(stdout);
}

} // namespace Bench
