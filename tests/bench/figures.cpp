/*
 * Measures the console against a bare counterpart and judges the result, one function for a
 * figure. A figure builds two cases, a preparation step and a measured step for either side, hands
 * them to Bench::compare and then checks flags or the end state, so a run that lost lines or had a
 * failed call is reported instead of printed. The trace figures work in this process on the two
 * windows of TraceWindows, the round trip needs its two services started on the private bus first,
 * and the start-up and memory figures launch child processes. memoryChild is the far end of
 * memory: the same program, started with --memory-child, prints one number that the parent parses.
 */
#include "figures.h"

#include "baretrace.h"
#include "busfactory.h"
#include "contract/qeltpccontract.h"
#include "echoservice.h"
#include "formharness.h"
#include "gui/app/findbar.h"
#include "gui/app/tracefilter.h"
#include "gui/app/tracetools.h"
#include "harness.h"
#include "lineupdates.h"
#include "platform/dbusqeltapi.h"
#include "privatebus.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <ctime>
#include <vector>

namespace Figures {

namespace {

// The trace's own limit, so one burst exactly fills an empty list and a second burst replaces the
// whole content. The checks after the bursts count on this.
constexpr int kLines = Form1::MaxTraceLines;
// Calls per round of the round trip; a round's figure is the mean per call.
constexpr int kCallsPerRound = 500;

// Lets the event loop do what the burst left pending: layout and painting.
void settle()
{
    // The first pass handles what is already queued, sendPostedEvents delivers what that pass
    // posted, and the last pass runs what follows from it. The measured steps of the trace figures
    // end with this call, so work that a list put off is still counted.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Only reports; the caller must still return false itself.
void fail(const QString& figure, const QString& why)
{
    std::fprintf(stderr, "qelt-bench: %s: %s\n", qPrintable(figure), qPrintable(why));
}

// VmHWM of /proc/self/status, in KiB; 0 when it cannot be read.
long peakResidentKib()
{
    // A /proc file reports a size of 0, so the text is read to its end and not by size.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // From "VmHWM:    51200 kB", mid(6) drops the label, trimmed the padding, and the first
        // word gives 51200. A value that is no number becomes 0, the same result as an unreadable
        // file.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

bool within(const Bench::Medians& m, double target)
{
    // A baseline of 0 or less counts as a miss and is never divided by. With a target of 1.5,
    // medians of 30 and 20 pass (1.5), 31 and 20 do not (1.55).
    return m.baseline > 0 && m.project / m.baseline <= target;
}

// The trace lines and labels of events [from, from + count).
struct Texts
{
    // Made before the measurement, so the bare list's measured step does not pay for building its
    // texts. Both vectors share one index: lines[k] and labels[k] belong to event from + k.
    Texts(int from, int count)
    {
        lines.reserve(count);
        labels.reserve(count);
        for (int i = from; i < from + count; ++i) {
            lines.push_back(LineUpdates::traceLine(i));
            labels.push_back(LineUpdates::labelText(i));
        }
    }
    std::vector<QString> lines;
    std::vector<QString> labels;
};

// Form1 with the fakes and the bare baseline, both shown offscreen.
struct TraceWindows
{
    // The bare window takes its size from List1 only after the form is shown, so both lists have
    // the same area to paint. ok stays false unless both windows were exposed; a caller must test
    // it before measuring, since a window that is not exposed does not paint.
    TraceWindows()
    {
        form = &harness.load();
        form->show();
        bare = std::make_unique<BareTrace>(form->List1->size(), kLines);
        bare->show();
        ok = QTest::qWaitForWindowExposed(form) && QTest::qWaitForWindowExposed(bare.get());
        settle();
    }
    FakeQeltApi& api() { return *harness.factory.qelt; }

    // Calls AppendTrace directly, without sending events through the fake component. The second
    // argument is true for the last line alone: fillForm(0) passes it for event kLines - 1. The
    // call to settle keeps the work of filling out of the measured step that follows.
    void fillForm(int from)
    {
        form->List1->clear();
        for (int i = from; i < from + kLines; ++i)
            form->AppendTrace(LineUpdates::traceLine(i), i == from + kLines - 1);
        settle();
    }
    // Like fillForm, each line is made as it is added, so the list owns its
    // texts as the trace does (sharing prepared texts would spare the bare
    // list the freeing of its lines when it is cleared).
    void fillBare(int from)
    {
        bare->clear();
        // Mirrors fillForm: fill for all lines but the last, then one append that also brings the
        // label text.
        for (int i = from; i < from + kLines - 1; ++i)
            bare->fill(LineUpdates::traceLine(i));
        const int last = from + kLines - 1;
        bare->append(LineUpdates::traceLine(last), LineUpdates::labelText(last));
        settle();
    }
    // The project's trace after a burst: every line there, the last one selected.
    bool formHolds(const QString& lastLine) const
    {
        const int last = form->List1->count() - 1;
        // The count is compared first, which guards the item access: on an empty list last is -1
        // and item(-1) would be null. A text in the error box fails the check too, even if the
        // lines are right, and the box is not emptied between rounds.
        return form->List1->count() == kLines && form->List1->currentRow() == last &&
               form->List1->item(last)->text() == lastLine && harness.errorBox.texts.isEmpty();
    }

    // form is a borrowed pointer to what harness.load() returned, so harness has to live as long
    // as form is used.
    FormHarness harness;
    Form1* form = nullptr;
    std::unique_ptr<BareTrace> bare;
    bool ok = false;
};

bool callSucceeds(const QDBusConnection& bus, const QDBusMessage& message, QString* error)
{
    // Blocks for at most five seconds. A timeout or a missing peer comes back as an error message,
    // not as a reply, and so takes the failing path; error is written only there.
    const QDBusMessage reply = bus.call(message, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    *error = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
    return false;
}

// Runs the program to its end; the wall time in ms, or a negative value if
// it failed.
double runToEnd(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    // The output is discarded, so there is no pipe that has to be read while the program runs. Its
    // error output still reaches the terminal.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    double ms = 0;
    bool ok = false;
    // Both the start and the wait lie inside the timed block, so creating the process and its exit
    // are part of the result.
    ms = Bench::elapsedMs([&] {
        process.start(program, arguments);
        ok = process.waitForFinished(30000);
    });
    // ok is false when the program could not be started or outlived the 30 seconds; in the second
    // case the QProcess destructor kills it on return.
    if (!ok || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return ms;
}

// This clock counts from one origin for all processes of the machine, so a time reported by a
// child can be compared with one taken here. The wall clock could be set during a run and distort
// the difference.
long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Runs a start-up program to its end; the time from just before its start to
// the first painted frame it reports, in ms, or a negative value if it failed.
double runToFirstPaint(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Taken before start, so creating the process and loading its libraries count.
    const long long started = monotonicNs();
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return -1;
    // The first line of the form "first-paint <ns>" decides; 12 is the length of the prefix with
    // its space. Started at 1000000000 and painted at 1250000000 gives 250 ms. A number that does
    // not parse, or one not later than the start, gives -1, as does output without such a line.
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("first-paint ")) {
            bool ok = false;
            const long long painted = line.mid(12).trimmed().toLongLong(&ok);
            return ok && painted > started ? static_cast<double>(painted - started) / 1e6 : -1;
        }
    }
    return -1;
}

// The start-up figures run with the softphone on the bus, as a user starts
// the console: the load step's calls reach it.
bool ensureSimulator(PrivateBus& bus, const Programs& programs, const QString& figure)
{
    // A simulator left running by an earlier figure is used again, so these figures work in any
    // order and also alone.
    if (bus.connection().interface()->isServiceRegistered(QString::fromLatin1(QeltPcContract::ServiceName)))
        return true;
    if (bus.startService(programs.simulator, {QStringLiteral("--silent")},
                         QString::fromLatin1(QeltPcContract::ServiceName)))
        return true;
    fail(figure, bus.error());
    return false;
}

QSize consoleWindowSize()
{
    FormHarness harness;
    return harness.create().size();
}

bool copyTree(const QString& from, const QString& to)
{
    // Hidden is needed because the settings lie below .config, which would otherwise be skipped.
    // Only files are listed, so an empty directory is not copied.
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // The rest of the path keeps its leading slash: from /tmp/a to /tmp/b, the file
        // /tmp/a/.config/x becomes /tmp/b/.config/x. This holds only while from has no slash at
        // its end.
        const QString target = to + source.mid(from.size());
        // QFile::copy does not overwrite, so the target tree must not hold the files yet; the
        // first failure ends the copy and leaves what was already written.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

// Every persisted key with a value: the texts, the two passwords (stored
// plainly here; the console's first run seals them) and both check boxes.
const char kKeptSettings[] = "[Settings]\n"
                             "txtPhoneNumber=2001\n"
                             "txtTransferTo=2002\n"
                             "txtConferenceTo=2003\n"
                             "txtMeetMe=3000\n"
                             "txtAcdServer=127.0.0.1\n"
                             "txtAcdPort=8443\n"
                             "txtAcdUID=agent7\n"
                             "txtAcdPWD=secret-acd\n"
                             "txtAcdExtension=2001\n"
                             "txtRecordingFileDir=/tmp/voice\n"
                             "txtRecordingFileName=call\n"
                             "txtPlaybackFileName=/tmp/voice/call.wav\n"
                             "txtExtMobilityServer=127.0.0.1\n"
                             "txtExtMobilityUID=user7\n"
                             "txtExtMobilityPWD=secret-em\n"
                             "chkRecordAllCalls=1\n"
                             "chkMuteSpeaker=1\n";

} // namespace

bool eventBurst()
{
    TraceWindows w;
    if (!w.ok) {
        fail(QStringLiteral("event-burst"), QStringLiteral("the windows were not exposed"));
        return false;
    }
    const Texts texts(0, kLines);
    // Emptying the list belongs to the preparation, so a round measures adding lines to an empty
    // list and never the removal of the previous burst.
    const Bench::Case project{[&] {
                                  w.form->List1->clear();
                                  settle();
                              },
                              [&] {
                                  // The lines go in as events of the fake component, so the
                                  // console's own handling of an event is measured along with the
                                  // list.
                                  for (int i = 0; i < kLines; ++i)
                                      LineUpdates::deliver(w.api(), i);
                                  settle();
                                  return -1.0;
                              }};
    const Bench::Case baseline{[&] {
                                   w.bare->clear();
                                   settle();
                               },
                               [&] {
                                   for (int i = 0; i < kLines; ++i)
                                       w.bare->append(texts.lines[i], texts.labels[i]);
                                   settle();
                                   return -1.0;
                               }};
    const Bench::Medians m = Bench::compare(project, baseline, {});
    // Preparation comes before a burst, not after it, so both lists still hold the last round's
    // lines here and can be checked.
    if (!w.formHolds(texts.lines.back()) || w.bare->count() != kLines) {
        fail(QStringLiteral("event-burst"), QStringLiteral("the trace does not hold the burst"));
        return false;
    }
    Bench::printRatio(QStringLiteral("event-burst"), m, 1.5);
    return within(m, 1.5);
}

bool eventBurstFiltered()
{
    TraceWindows w;
    if (!w.ok) {
        fail(QStringLiteral("event-burst-filtered"), QStringLiteral("the windows were not exposed"));
        return false;
    }
    // A regular expression that about one line in nine matches: most of
    // the burst becomes hidden rows, the dearest case for the view.
    FindBar* bar = w.form->traceTools->findBar();
    TraceFilter& filter = *w.form->traceFilter;
    bar->edit()->setText(QStringLiteral("State:[34]<<OtherParty:5551234"));
    filter.regexBox()->setChecked(true);
    // Both cases run this same burst on the same form; only the filter box differs, so the ratio
    // shows what filtering adds.
    const auto burst = [&] {
        for (int i = 0; i < kLines; ++i)
            LineUpdates::deliver(w.api(), i);
        settle();
        return -1.0;
    };
    // The list is emptied before the box is switched, so the change of filter has no old rows to
    // go through.
    const auto prepare = [&](bool filtered) {
        w.form->List1->clear();
        filter.onlyMatchingBox()->setChecked(filtered);
        settle();
    };
    const Bench::Case project{[&] { prepare(true); }, burst};
    const Bench::Case baseline{[&] { prepare(false); }, burst};
    const Bench::Medians m = Bench::compare(project, baseline, {});
    // The last round was the baseline's: filter once more to check it.
    prepare(true);
    burst();
    int shown = 0;
    // Counts the rows the view really shows, to set against the filter's own counter.
    for (int row = 0; row < w.form->List1->count(); ++row)
        shown += w.form->List1->isRowHidden(row) ? 0 : 1;
    const QString last = LineUpdates::traceLine(kLines - 1);
    // With one line in nine matching, about 11 percent of the rows should be visible. None means
    // the expression matched nothing, and more than a fifth means too little was hidden for the
    // figure to stand for the case it names. The last line must be selected even when its row is
    // hidden.
    if (!w.formHolds(last) || !filter.isActive() || shown != filter.shownLines() || shown == 0 ||
        shown > kLines / 5) {
        fail(QStringLiteral("event-burst-filtered"),
             QStringLiteral("the filtered trace does not hold the burst (%1 shown, %2 counted, %3, %4)")
                 .arg(shown)
                 .arg(filter.shownLines())
                 .arg(filter.info())
                 .arg(w.formHolds(last)));
        return false;
    }
    Bench::printRatio(QStringLiteral("event-burst-filtered"), m, 1.5);
    return within(m, 1.5);
}

bool traceFull()
{
    TraceWindows w;
    if (!w.ok) {
        fail(QStringLiteral("trace-full"), QStringLiteral("the windows were not exposed"));
        return false;
    }
    // The list is full with events [0, kLines); the timed part adds [kLines, 2 kLines).
    const Texts later(kLines, kLines);
    // Refilled for each round, as a burst leaves the later events behind. Every line of the
    // measured step then arrives at a full list, so the cost of dropping the oldest line is
    // included.
    const Bench::Case project{[&] { w.fillForm(0); },
                              [&] {
                                  for (int i = kLines; i < 2 * kLines; ++i)
                                      LineUpdates::deliver(w.api(), i);
                                  settle();
                                  return -1.0;
                              }};
    const Bench::Case baseline{[&] { w.fillBare(0); },
                               [&] {
                                   // later begins at event kLines, so index i here is the same
                                   // event as kLines + i in the project's loop.
                                   for (int i = 0; i < kLines; ++i)
                                       w.bare->append(later.lines[i], later.labels[i]);
                                   settle();
                                   return -1.0;
                               }};
    const Bench::Medians m = Bench::compare(project, baseline, {});
    // The first row must be event kLines and the last one 2 * kLines - 1. With the right count,
    // this shows that the old lines went from the top and none of them stayed.
    if (!w.formHolds(later.lines.back()) || w.form->List1->item(0)->text() != later.lines.front() ||
        w.bare->count() != kLines) {
        fail(QStringLiteral("trace-full"), QStringLiteral("the trace does not hold the last lines"));
        return false;
    }
    Bench::printRatio(QStringLiteral("trace-full"), m, 1.5);
    return within(m, 1.5);
}

bool clearTrace()
{
    TraceWindows w;
    if (!w.ok) {
        fail(QStringLiteral("clear-trace"), QStringLiteral("the windows were not exposed"));
        return false;
    }
    bool emptied = true;
    const Bench::Case project{[&] { w.fillForm(0); },
                              [&] {
                                  w.form->cmdClear_Click();
                                  settle();
                                  // Gathered over the rounds, because the next preparation fills
                                  // the list again and a look at the end would cover the last
                                  // round only.
                                  emptied = emptied && w.form->List1->count() == 0;
                                  return -1.0;
                              }};
    const Bench::Case baseline{[&] { w.fillBare(0); },
                               [&] {
                                   w.bare->clear();
                                   settle();
                                   return -1.0;
                               }};
    const Bench::Medians m = Bench::compare(project, baseline, {});
    if (!emptied || !w.harness.errorBox.texts.isEmpty()) {
        fail(QStringLiteral("clear-trace"), QStringLiteral("Clear Trace left lines or showed an error"));
        return false;
    }
    Bench::printRatio(QStringLiteral("clear-trace"), m, 2);
    return within(m, 2);
}

bool roundTrip(PrivateBus& bus, const Programs& programs)
{
    const QString figure = QStringLiteral("round-trip");
    // Both peers must own their names before the first call. The echo service is this same program
    // started in another mode.
    if (!bus.startService(programs.simulator, {QStringLiteral("--silent")},
                          QString::fromLatin1(QeltPcContract::ServiceName)) ||
        !bus.startService(programs.self, {QStringLiteral("--echo-service")},
                          QString::fromLatin1(EchoService::ServiceName))) {
        fail(figure, bus.error());
        return false;
    }
    const QDBusConnection connection = bus.connection();

    QString error;
    QDBusMessage silence = QDBusMessage::createMethodCall(
        QString::fromLatin1(QeltPcContract::ServiceName), QString::fromLatin1(QeltPcContract::ObjectPath),
        QString::fromLatin1(QeltPcContract::SimulatorInterface), QStringLiteral("SetEventsEnabled"));
    // Sent before the form exists, so that events of the simulator do not mix with the calls being
    // measured.
    silence.setArguments({false});
    if (!callSucceeds(connection, silence, &error)) {
        fail(figure, QStringLiteral("cannot silence the simulator: ") + error);
        return false;
    }

    // The form is declared after the four objects it is given and is therefore destroyed before
    // them; keep this order.
    BusComponentFactory factory(connection);
    MemorySettingsStore store;
    FakePasswordProtection protection;
    RecordingErrorBox errorBox;
    Form1 form(factory, store, protection, errorBox);
    form.Form_Load();
    settle();
    // Errors of the load step show up as texts in the box, not as a return value. Without this
    // check the clicks could be measured on a console that never connected.
    if (!errorBox.texts.isEmpty()) {
        fail(figure, QStringLiteral("the load step failed: ") + errorBox.texts.join(QStringLiteral("; ")));
        return false;
    }

    const QDBusMessage nop = QDBusMessage::createMethodCall(
        QString::fromLatin1(EchoService::ServiceName), QString::fromLatin1(EchoService::ObjectPath),
        QString::fromLatin1(EchoService::InterfaceName), QStringLiteral("Nop"));
    // One call ahead of the measurement, so a dead echo service is reported with its error text
    // and does not cost a timeout for each call of a round.
    if (!callSucceeds(connection, nop, &error)) {
        fail(figure, QStringLiteral("the echo service does not answer: ") + error);
        return false;
    }
    bool bareOk = true;
    // Show: its handler calls SetVisible(true), which answers with no event.
    const Bench::Case project{settle, [&] {
                                  // Timed here and not left to the caller, because the figure is
                                  // the mean of one call: 500 clicks in 40 ms give 0.08 ms.
                                  // click() runs the connected handler before it returns, so the
                                  // calls follow one another as they do in the baseline.
                                  const double ms = Bench::elapsedMs([&] {
                                      for (int i = 0; i < kCallsPerRound; ++i)
                                          form.Command54->click();
                                  });
                                  return ms / kCallsPerRound;
                              }};
    const Bench::Case baseline{settle, [&] {
                                   const double ms = Bench::elapsedMs([&] {
                                       for (int i = 0; i < kCallsPerRound; ++i) {
                                           const QDBusMessage reply =
                                               connection.call(nop, QDBus::Block, 5000);
                                           // A single failed call makes the whole comparison void,
                                           // since an error may return much faster or slower than
                                           // a real reply.
                                           bareOk = bareOk && reply.type() == QDBusMessage::ReplyMessage;
                                       }
                                   });
                                   return ms / kCallsPerRound;
                               }};
    const Bench::Medians m = Bench::compare(project, baseline, {2, 15});
    // Lets anything still queued run first, so that an error it raises is in the box when the box
    // is tested.
    settle();
    if (!errorBox.texts.isEmpty() || !bareOk) {
        fail(figure,
             QStringLiteral("a call failed: ") + errorBox.texts.value(0, QStringLiteral("(bare call)")));
        return false;
    }
    Bench::printRatio(figure, m, 1.3);
    return within(m, 1.3);
}

bool startUp(PrivateBus& bus, const Programs& programs)
{
    const QString figure = QStringLiteral("start-up");
    if (!ensureSimulator(bus, programs, figure))
        return false;
    // The bare window gets the console window's size, so both paint as much.
    const QSize windowSize = consoleWindowSize();
    const QStringList bareArgs = {QStringLiteral("--size"),
                                  QStringLiteral("%1x%2").arg(windowSize.width()).arg(windowSize.height())};
    // Every run gets a new empty home: an empty settings store, no key file.
    std::unique_ptr<QTemporaryDir> home;
    bool ok = true;
    // Reads home through the reference at the time of the call, so newHome has to run before it.
    // One failure keeps ok false for good; the negative time it returns may then be among the
    // medians, which is why ok is tested before they are printed.
    auto run = [&](const QString& program, const QStringList& args) {
        const double ms = runToEnd(program, args, bus.childEnvironment(home->path()));
        ok = ok && ms >= 0;
        return ms;
    };
    // Replacing the pointer also deletes the previous run's directory with all that run left in
    // it.
    auto newHome = [&] { home = std::make_unique<QTemporaryDir>(); };
    const Bench::Case project{newHome, [&] { return run(programs.consoleStart, {}); }};
    const Bench::Case baseline{newHome, [&] { return run(programs.bareStart, bareArgs); }};
    const Bench::Medians m = Bench::compare(project, baseline, {1, 9});
    if (!ok) {
        fail(figure, QStringLiteral("a start-up run failed or did not end"));
        return false;
    }
    // For information: a bare window is no fair measure of 131 controls;
    // start-up-empty and start-up-kept are the figures with a target.
    Bench::printInfo(figure, m);
    return true;
}

bool startUpToFirstPaint(PrivateBus& bus, const Programs& programs, bool kept)
{
    const QString figure = kept ? QStringLiteral("start-up-kept") : QStringLiteral("start-up-empty");
    constexpr double target = 1.2;
    if (!ensureSimulator(bus, programs, figure))
        return false;
    // Every run gets a home of its own: empty, or a copy of one in which the
    // console has already run once with every key stored (the passwords
    // sealed, the key file made).
    QTemporaryDir keptHome;
    if (kept) {
        const QString settings =
            keptHome.filePath(QStringLiteral(".config/QELT API Tester/QELT API Tester.ini"));
        QFile file(settings);
        // sizeof counts the closing zero byte of the text, which must not go into the file, hence
        // the minus one. A short write is treated like a failed one.
        if (!QDir().mkpath(QFileInfo(settings).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
            file.write(kKeptSettings) != qint64(sizeof kKeptSettings - 1)) {
            fail(figure, QStringLiteral("cannot write the stored settings"));
            return false;
        }
        // Flushes the text to disk before the child starts and reads it.
        file.close();
        // The time of this run is thrown away; only its effect on keptHome is wanted.
        if (runToFirstPaint(programs.consoleStart, {}, bus.childEnvironment(keptHome.path())) < 0) {
            fail(figure, QStringLiteral("the console's first run failed"));
            return false;
        }
    }
    std::unique_ptr<QTemporaryDir> home;
    bool ok = true;
    // Each run works on a fresh copy, so what one run changes in its home cannot speed up or slow
    // down the next. The plain program gets the same home as the console. copyTree stands before
    // ok in the expression so that it is called even after an earlier failure.
    auto newHome = [&] {
        home = std::make_unique<QTemporaryDir>();
        if (kept)
            ok = copyTree(keptHome.path(), home->path()) && ok;
    };
    auto run = [&](const QString& program) {
        const double ms = runToFirstPaint(program, {}, bus.childEnvironment(home->path()));
        ok = ok && ms >= 0;
        return ms;
    };
    const Bench::Case project{newHome, [&] { return run(programs.consoleStart); }};
    const Bench::Case baseline{newHome, [&] { return run(programs.plainStart); }};
    const Bench::Medians m = Bench::compare(project, baseline, {2, 21});
    if (!ok) {
        fail(figure, QStringLiteral("a start-up run failed, did not end or did not paint"));
        return false;
    }
    Bench::printRatio(figure, m, target);
    return within(m, target);
}

bool memory(PrivateBus& bus, const Programs& programs)
{
    const QString figure = QStringLiteral("memory");
    QSize listSize;
    {
        FormHarness harness;
        // The harness lives only in this block; the size is all that is needed from it. It goes to
        // both children, though the project side does not use it.
        listSize = harness.create().List1->size();
    }
    const QString size = QStringLiteral("%1x%2").arg(listSize.width()).arg(listSize.height());
    bool ok = true;
    auto child = [&](const QString& side) {
        QProcess process;
        process.setProcessEnvironment(bus.childEnvironment(bus.home()));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(programs.self,
                      {QStringLiteral("--memory-child"), side, QStringLiteral("--list-size"), size});
        const bool ended = process.waitForFinished(60000);
        bool parsed = false;
        // The child prints KiB and the figure is in MiB: 51200 becomes 50. Empty or odd output
        // leaves parsed false and voids the figure.
        const double kib = QString::fromUtf8(process.readAllStandardOutput()).trimmed().toDouble(&parsed);
        ok = ok && ended && process.exitCode() == 0 && parsed;
        return kib / 1024.0;
    };
    // There is nothing to prepare, because every measurement is a new process with a peak of its
    // own.
    const Bench::Case project{{}, [&] { return child(QStringLiteral("project")); }};
    const Bench::Case baseline{{}, [&] { return child(QStringLiteral("baseline")); }};
    const Bench::Medians m = Bench::compare(project, baseline, {0, 5});
    if (!ok) {
        fail(figure, QStringLiteral("a child process failed"));
        return false;
    }
    Bench::printDifference(figure, m, 20);
    // The difference is judged, not the ratio, so memory that both processes need alike cancels
    // out: 65 against 50 MiB is 15 and passes, 71 against 50 is 21 and does not.
    return m.project - m.baseline <= 20;
}

int memoryChild(const QString& side, QSize listSize)
{
    std::unique_ptr<FormHarness> harness;
    std::unique_ptr<BareTrace> bare;
    QWidget* window = nullptr;
    // Exactly one of harness and bare is set here, and the loop below uses that to pick its side.
    // A side other than "project" is taken as the baseline.
    if (side == QLatin1StringView("project")) {
        harness = std::make_unique<FormHarness>();
        window = &harness->load();
    } else {
        bare = std::make_unique<BareTrace>(listSize, kLines);
        window = bare.get();
    }
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return 1;
    for (int i = 0; i < kLines; ++i) {
        // The lines are made one at a time on both sides, so neither holds
        // more than its list.
        if (harness)
            LineUpdates::deliver(*harness->factory.qelt, i);
        else
            bare->append(LineUpdates::traceLine(i), LineUpdates::labelText(i));
    }
    settle();
    // Forces a full paint of the filled window, so the memory that painting takes is part of the
    // peak on both sides.
    window->repaint();
    settle();
    // The peak of this process's own memory. Not getrusage's ru_maxrss: on
    // Linux it survives exec, so a child started by a large parent would
    // report the parent's peak.
    const long kib = peakResidentKib();
    // A peak of 0 means it could not be read. The exit code then tells the parent to drop the
    // figure instead of using a zero.
    if (kib <= 0)
        return 1;
    // The parent parses the whole standard output as one number, so nothing else may be printed
    // there.
    std::printf("%ld\n", kib);
    return 0;
}

} // namespace Figures
