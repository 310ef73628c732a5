#pragma once

#include <QString>
#include <functional>
#include <vector>

// A small measuring harness: warm-up rounds that are thrown away, then
// repeated rounds whose median is the figure. The project's case and its
// baseline alternate round by round, so that a machine that speeds up or
// slows down during the run affects both sides alike.
namespace Bench {

struct Case
{
    // Untimed preparation of one round.
    std::function<void()> setup;
    // The timed work of one round; returns its own duration in ms when it
    // measures itself (a child process, a batch average), or a negative
    // value to have the harness time the call.
    std::function<double()> run;
};

struct Medians
{
    double project = 0;
    double baseline = 0;
};

struct Rounds
{
    int warmUp = 2;
    int measured = 9;
};

double median(std::vector<double> values);
double elapsedMs(const std::function<void()>& work);
Medians compare(const Case& project, const Case& baseline, Rounds rounds);

// Prints "NAME project=.. baseline=.. ratio=.. target=.." on stdout. For a
// difference figure the ratio field holds project - baseline.
void printRatio(const QString& name, const Medians& m, double target);
void printDifference(const QString& name, const Medians& m, double target);
// The same line with target=none: a figure given for information only.
void printInfo(const QString& name, const Medians& m);

} // namespace Bench
