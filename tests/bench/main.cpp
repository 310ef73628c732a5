// qelt-bench: the project's trace (with its filter on, against itself), Clear Trace, D-Bus round trip,
// start-up and memory, each against a bare baseline measured in the same run. Prints one line per figure:
//   NAME project=<median> baseline=<median> ratio=<project/baseline> target=<target>
// (times in ms; for memory, MB, and the ratio field holds the difference).
// Runs offscreen on a private session bus of its own; never touches the
// user's bus or settings. Exit code 1 when a target is missed.
//
//   qelt-bench [--only NAME,NAME...] [--burst-counts N,N...] [--quick]
// bus-burst-N also prints stall-N, measured in the same bursts;
// bus-burst-100000-a11y the same with the accessibility layer active.
// stall-huge-texts is a storm of 240 signals whose texts are 1 MiB each.
// --burst-counts runs bus-burst-N for each count given (after the figures
// of --only, or alone), to show how the time grows with the burst.
#include "busburst.h"
#include "echoservice.h"
#include "figures.h"
#include "hugetexts.h"
#include "privatebus.h"

#include <QApplication>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const QStringList kFigures = {QStringLiteral("event-burst"),      QStringLiteral("event-burst-filtered"),
                              QStringLiteral("trace-full"),       QStringLiteral("clear-trace"),
                              QStringLiteral("round-trip"),       QStringLiteral("start-up"),
                              QStringLiteral("start-up-empty"),   QStringLiteral("start-up-kept"),
                              QStringLiteral("memory"),           QStringLiteral("bus-burst-32767"),
                              QStringLiteral("bus-burst-100000"), QStringLiteral("bus-burst-100000-a11y")};
// The storm of huge texts (hugetexts.h).
const QStringList kHugeTextFigures = {QStringLiteral("stall-huge-texts")};

// --quick (bus-burst figures): one round of a tiny burst, to show that each
// figure can be measured and printed; the exit code then ignores the targets.

const char* const kUsage =
    "usage: qelt-bench [--only NAME,NAME...] [--burst-counts N,N...] [--quick]\n"
    "Measures the console against bare baselines and prints one line per figure:\n"
    "  NAME project=<median> baseline=<median> ratio=<project/baseline> target=<target>\n"
    "Exit code 0: every target met; 1: a target missed; 2: bad arguments or no bus.\n";

// Every argument is one this program knows, each option with its value.
bool argumentsKnown(const QStringList& args)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1StringView("--only") || arg == QLatin1StringView("--burst-counts")) {
            if (++i == args.size())
                return false;
        } else if (arg != QLatin1StringView("--quick")) {
            return false;
        }
    }
    return true;
}

QSize parseSize(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    return parts.size() == 2 ? QSize(parts.at(0).toInt(), parts.at(1).toInt()) : QSize(600, 200);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--echo-service") == 0)
        return EchoService::run(argc, argv);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = QApplication::arguments();

    if (args.size() >= 3 && args.at(1) == QLatin1StringView("--memory-child")) {
        const qsizetype at = args.indexOf(QStringLiteral("--list-size"));
        return Figures::memoryChild(args.at(2), parseSize(at > 0 ? args.value(at + 1) : QString()));
    }

    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        std::printf("Figures: %s\n", qPrintable((kFigures + kHugeTextFigures).join(QLatin1Char(','))));
        return 0;
    }
    if (!argumentsKnown(args)) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    QStringList selected = kFigures + kHugeTextFigures;
    const qsizetype only = args.indexOf(QStringLiteral("--only"));
    if (only > 0) {
        selected = args.value(only + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& name : selected) {
            if (!kFigures.contains(name) && !kHugeTextFigures.contains(name)) {
                std::fprintf(stderr, "qelt-bench: unknown figure %s (known: %s)\n", qPrintable(name),
                             qPrintable((kFigures + kHugeTextFigures).join(QLatin1Char(','))));
                return 2;
            }
        }
    }

    const Figures::Programs programs{QCoreApplication::applicationFilePath(), QStringLiteral(QELT_SIM_PATH),
                                     QStringLiteral(QELT_BENCH_CONSOLE_START),
                                     QStringLiteral(QELT_BENCH_BARE_START),
                                     QStringLiteral(QELT_BENCH_PLAIN_START)};
    std::fprintf(stderr, "qelt-bench: %d cores, Qt %s, offscreen; medians of repeated rounds after warm-up\n",
                 QThread::idealThreadCount(), qVersion());

    const qsizetype counts = args.indexOf(QStringLiteral("--burst-counts"));
    if (counts > 0) {
        if (only < 0)
            selected.clear();
        for (const QString& count : args.value(counts + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            if (count.toInt(&ok) <= 0 || !ok) {
                std::fprintf(stderr, "qelt-bench: not a burst count: %s\n", qPrintable(count));
                return 2;
            }
            selected.append(QStringLiteral("bus-burst-") + count);
        }
    }

    PrivateBus bus;
    const bool quick = args.contains(QStringLiteral("--quick"));
    // Every bus burst needs it, those of --burst-counts too.
    const bool anyBurst = std::any_of(selected.begin(), selected.end(), [](const QString& name) {
        return name.startsWith(QLatin1StringView("bus-burst-"));
    });
    const bool needsBus = anyBurst || selected.contains(QStringLiteral("round-trip")) ||
                          selected.contains(QStringLiteral("start-up")) ||
                          selected.contains(QStringLiteral("start-up-empty")) ||
                          selected.contains(QStringLiteral("start-up-kept")) ||
                          selected.contains(QStringLiteral("memory")) ||
                          selected.contains(QStringLiteral("stall-huge-texts"));
    if (needsBus && !bus.start()) {
        std::fprintf(stderr, "qelt-bench: %s\n", qPrintable(bus.error()));
        return 2;
    }

    bool allMet = true;
    for (const QString& name : selected) {
        bool met = false;
        if (name == QLatin1StringView("event-burst"))
            met = Figures::eventBurst();
        else if (name == QLatin1StringView("event-burst-filtered"))
            met = Figures::eventBurstFiltered();
        else if (name == QLatin1StringView("trace-full"))
            met = Figures::traceFull();
        else if (name == QLatin1StringView("clear-trace"))
            met = Figures::clearTrace();
        else if (name == QLatin1StringView("round-trip"))
            met = Figures::roundTrip(bus, programs);
        else if (name == QLatin1StringView("start-up"))
            met = Figures::startUp(bus, programs);
        else if (name == QLatin1StringView("start-up-empty"))
            met = Figures::startUpToFirstPaint(bus, programs, false);
        else if (name == QLatin1StringView("start-up-kept"))
            met = Figures::startUpToFirstPaint(bus, programs, true);
        else if (name == QLatin1StringView("memory"))
            met = Figures::memory(bus, programs);
        else if (name == QLatin1StringView("stall-huge-texts"))
            met = HugeTexts::run(bus, QStringLiteral(QELT_TEXT_STORM), quick);
        else if (name.startsWith(QLatin1StringView("bus-burst-"))) {
            const bool accessible = name.endsWith(QLatin1StringView("-a11y"));
            const QString count = name.mid(10).chopped(accessible ? 5 : 0);
            met = BusBurst::run(bus, QStringLiteral(QELT_BENCH_SENDER), count.toInt(), quick, accessible);
        }
        if (!met)
            std::fprintf(stderr, "qelt-bench: %s: target missed\n", qPrintable(name));
        allMet = allMet && met;
    }
    return allMet ? 0 : 1;
}
