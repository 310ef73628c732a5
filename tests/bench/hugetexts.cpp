/*
 * Measures how long the event loop stalls while a child process floods the bus with large signals,
 * received by a Form1 or by a bare counter. run keeps one Sender for all rounds and alternates the
 * two sides. In each round storm points the shared onTaken at its own counter, sends the command,
 * spins the loop until the count is reached and returns the longest gap. The worst gap of each
 * side is printed, and their difference is held against the target.
 */
#include "hugetexts.h"

#include "busfactory.h"
#include "contract/qeltpccontract.h"
#include "core/softphone/eventlines.h"
#include "fakecomponents.h"
#include "gui/app/form1.h"
#include "harness.h"
#include "privatebus.h"
#include "stallmeter.h"

#include <QApplication>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace HugeTexts {

namespace {

constexpr int kStormCount = 240;
constexpr int kTextBytes = 1024 * 1024;
constexpr double kStallTargetMs = 100;
constexpr int kDeadlineMs = 120000;
const QString kFigure = QStringLiteral("stall-huge-texts");

void fail(const QString& why)
{
    std::fprintf(stderr, "qelt-bench: %s: %s\n", qPrintable(kFigure), qPrintable(why));
}

// The baseline: takes the same signals off the bus and counts them.
class BareReceiver : public QObject
{
    Q_OBJECT
public:
    // Must be set before a signal arrives, as calling an empty std::function throws.
    std::function<void()> onSignalTaken;
public slots:
    void onSignal(const QDBusMessage&) { onSignalTaken(); }
};

// The sender process, driven line by line.
class Sender
{
public:
    bool start(const QString& program, const QProcessEnvironment& env)
    {
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, {});
        return m_process.waitForStarted(5000) && expect("owned");
    }
    void storm(int count)
    {
        // For 20 signals the child reads the line "storm 20 1048576".
        m_process.write(QStringLiteral("storm %1 %2\n").arg(count).arg(kTextBytes).toLatin1());
    }
    bool expect(const char* word)
    {
        // Takes one line and compares its beginning, so calls must follow the order in which the
        // child prints. Waiting in slices of 100 ms lets the deadline and the child's exit be
        // noticed.
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine()) {
            if (waited.elapsed() > kDeadlineMs || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(100);
        }
        return m_process.readLine().startsWith(word);
    }
    ~Sender()
    {
        // Closing the pipe gives the child an end of input to finish on; it is killed only if it
        // still runs after 5 s.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }

private:
    QProcess m_process;
};

// One storm: the longest gap of the timer, in ms, from the storm's start
// until `taken` has counted every signal and what they left pending is
// done; negative when the storm did not arrive whole.
double storm(Sender& sender, int count, int& taken, std::function<void()>& onTaken)
{
    QEventLoop loop;
    taken = 0;
    // Captures the local loop by reference, so it is valid only until storm returns; the next
    // round replaces it.
    onTaken = [&] {
        // Quits at exactly count. A surplus signal still raises taken, and the check at the end
        // then rejects the round.
        if (++taken == count)
            loop.quit();
    };
    StallMeter stalls;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(kDeadlineMs);
    // Started before the command is written, so that the first signals fall inside the measured
    // time.
    stalls.start();
    sender.storm(count);
    loop.exec();
    // What the last signals left pending (layout, painting) counts too.
    QCoreApplication::processEvents();
    // Three tick intervals give the timer a chance to fire after the pending work and close the
    // gap it caused.
    QTest::qWait(3 * StallMeter::TickMs);
    const double longest = stalls.stop();
    // expect comes first, so the reply is consumed even when the count is wrong and is not taken
    // for the next storm's.
    if (!sender.expect("sent") || taken != count)
        return -1;
    return longest;
}

} // namespace

bool run(PrivateBus& bus, const QString& senderProgram, bool quick)
{
    const int count = quick ? 20 : kStormCount;
    // The sender has to own the bus name itself, so programs left from earlier figures are ended
    // first.
    bus.stopServices();
    Sender sender;
    if (!sender.start(senderProgram, bus.childEnvironment(bus.home()))) {
        fail(QStringLiteral("the sender did not start or could not own the name"));
        return false;
    }
    QDBusConnection connection = bus.connection();
    int taken = 0;
    std::function<void()> onTaken;
    bool checked = true;

    auto projectRound = [&]() -> double {
        BusComponentFactory factory(connection);
        MemorySettingsStore store;
        FakePasswordProtection protection;
        RecordingErrorBox errorBox;
        Form1 form(factory, store, protection, errorBox);
        form.Form_Load();
        form.show();
        if (!QTest::qWaitForWindowExposed(&form) ||
            !QTest::qWaitFor([&] { return form.List1->count() > 0; }, 5000)) {
            fail(QStringLiteral("the console did not start on the bus"));
            return -1;
        }
        // Drops the start-up entries waited for above, so that the storm begins with an empty
        // trace.
        form.List1->clear();
        // onTaken is captured by reference, so the call reaches whatever storm assigns to it
        // afterwards. With the form as context, the connection ends with the form.
        QObject::connect(form.oQELT.get(), &QELTApi::DisplayUpdate, &form, [&] { onTaken(); });
        const double gap = storm(sender, count, taken, onTaken);
        // The storm's last line is the trace's last, whole.
        QString caption = QString::number(count - 1) + QLatin1Char(':');
        // Pads to the full size: for 240 signals the caption is "239:" and 1048572 times x,
        // 1048576 characters in all.
        caption.append(QString(kTextBytes - caption.size(), QLatin1Char('x')));
        const int last = form.List1->count() - 1;
        if (gap >= 0 &&
            (last < 0 || form.List1->item(last)->text() != EventLines::DisplayUpdate(caption, count - 1) ||
             !errorBox.texts.isEmpty())) {
            fail(QStringLiteral("the trace does not end with the storm's last line"));
            // The gap is still returned; the loop condition ends the run once this pair of rounds
            // is done.
            checked = false;
        }
        return gap;
    };
    auto baselineRound = [&]() -> double {
        BareReceiver receiver;
        receiver.onSignalTaken = [&] { onTaken(); };
        const QString service = QString::fromLatin1(QeltPcContract::ServiceName);
        const QString path = QString::fromLatin1(QeltPcContract::ObjectPath);
        const QString interface = QString::fromLatin1(QeltPcContract::Interface);
        // Subscribed for this storm only, because the same connection also serves the console's
        // rounds.
        connection.connect(service, path, interface, QStringLiteral("DisplayUpdate"), &receiver,
                           SLOT(onSignal(QDBusMessage)));
        const double gap = storm(sender, count, taken, onTaken);
        connection.disconnect(service, path, interface, QStringLiteral("DisplayUpdate"), &receiver,
                              SLOT(onSignal(QDBusMessage)));
        return gap;
    };

    const Bench::Rounds rounds = quick ? Bench::Rounds{0, 1} : Bench::Rounds{1, 3};
    std::vector<double> project, baseline;
    for (int i = 0; i < rounds.warmUp + rounds.measured && checked; ++i) {
        const bool projectFirst = i % 2 == 0;
        const double first = projectFirst ? projectRound() : baselineRound();
        const double second = projectFirst ? baselineRound() : projectRound();
        if (first < 0 || second < 0) {
            fail(QStringLiteral("a storm did not arrive whole"));
            return false;
        }
        // first and second follow the running order and are mapped back to their sides here: in
        // round 1 the baseline ran first, so second is the console's gap.
        if (i >= rounds.warmUp) {
            project.push_back(projectFirst ? first : second);
            baseline.push_back(projectFirst ? second : first);
        }
    }
    // Past this point all rounds have run, so both vectors hold at least one value and max_element
    // can be dereferenced.
    if (!checked)
        return false;
    // The longest stall of all rounds on each side: a stall is a worst case.
    const Bench::Medians gap{*std::max_element(project.begin(), project.end()),
                             *std::max_element(baseline.begin(), baseline.end())};
    Bench::printDifference(kFigure, gap, kStallTargetMs);
    // Worst gaps of 130 ms and 20 ms differ by 110 and miss the target of 100; a quick run passes
    // regardless.
    return quick || gap.project - gap.baseline <= kStallTargetMs;
}

} // namespace HugeTexts

#include "hugetexts.moc"
