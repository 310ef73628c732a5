#include "busburst.h"

#include "busfactory.h"
#include "contract/qeltpccontract.h"
#include "fakecomponents.h"
#include "fakelog.h"
#include "fakemobilityclient.h"
#include "gui/app/form1.h"
#include "harness.h"
#include "lineupdates.h"
#include "platform/dbusqeltapi.h"
#include "privatebus.h"
#include "stallmeter.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace BusBurst {

namespace {

constexpr double kTimeTarget = 1.25;
// With the accessibility layer active, as with a screen reader running.
constexpr double kAccessibleTimeTarget = 1.5;
constexpr double kStallTargetMs = 50;
// A burst that has not arrived by then is reported as failed.
constexpr int kDeadlineMs = 120000;

void fail(const QString& figure, const QString& why)
{
    std::fprintf(stderr, "qelt-bench: %s: %s\n", qPrintable(figure), qPrintable(why));
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The baseline: takes the same signals off the bus and counts them.
class BareReceiver : public QObject
{
    Q_OBJECT
public:
    int count = 0;
    std::function<void()> onCount;
public slots:
    void onSignal(const QDBusMessage&)
    {
        ++count;
        onCount();
    }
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
    bool prepare(int count, int from)
    {
        m_process.write(QStringLiteral("prepare %1 %2\n").arg(count).arg(from).toLatin1());
        return expect("ready");
    }
    void go() { m_process.write("go\n"); }
    // Waits for the "sent" that ends a go.
    bool sent() { return expect("sent"); }
    ~Sender()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }

private:
    bool expect(const char* word)
    {
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine()) {
            if (waited.elapsed() > 60000 || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(100);
        }
        return m_process.readLine().startsWith(word);
    }
    QProcess m_process;
};

// The console as its main builds it, but over the private bus and with the
// in-memory store: shown, loaded, with the softphone announced and the
// trace emptied again.
struct Console
{
    explicit Console(const QDBusConnection& bus) : factory(bus)
    {
        form = std::make_unique<Form1>(factory, store, protection, errorBox);
        form->Form_Load();
        form->show();
        const bool exposed = QTest::qWaitForWindowExposed(form.get());
        // The component announces the softphone (PeerConnected) after the load.
        ok = QTest::qWaitFor([&] { return form->List1->count() > 0; }, 5000);
        ok = ok && exposed && form->List1->count() == 1 && errorBox.texts.isEmpty();
        form->List1->clear();
        settle();
    }
    BusComponentFactory factory;
    MemorySettingsStore store;
    FakePasswordProtection protection;
    RecordingErrorBox errorBox;
    std::unique_ptr<Form1> form;
    bool ok = false;
};

struct Round
{
    double ms = -1;
    double longestGapMs = -1;
};

// Runs one burst: go, then the event loop until the receiver has counted
// every signal and what it left pending (layout, painting) is done.
Round burst(Sender& sender, int count, int& received, std::function<void()>& onCount)
{
    if (!sender.prepare(count, 0))
        return {};
    QEventLoop loop;
    received = 0;
    onCount = [&] {
        if (received == count)
            loop.quit();
    };
    StallMeter stalls;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);

    QElapsedTimer timer;
    deadline.start(kDeadlineMs);
    timer.start();
    stalls.start();
    sender.go();
    loop.exec();
    settle();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const double longest = stalls.stop();
    if (!sender.sent() || received != count)
        return {};
    return {ms, longest};
}

} // namespace

// Reads rows of the trace as a screen reader moving through it does, from
// the row given, at most count of them; false if a row reads otherwise
// than the line the list holds there.
bool readRows(const TraceList* list, int from, int count)
{
    QAccessibleInterface* trace = QAccessible::queryAccessibleInterface(const_cast<TraceList*>(list));
    if (!trace || trace->childCount() != list->count())
        return false;
    bool same = true;
    for (int row = from; row < std::min(list->count(), from + count); ++row) {
        QAccessibleInterface* line = trace->child(row);
        same = same && line && line->text(QAccessible::Name) == list->item(row)->text();
    }
    return same;
}

bool run(PrivateBus& bus, const QString& senderProgram, int figureCount, bool quick, bool accessible)
{
    const QString timeFigure =
        QStringLiteral("bus-burst-%1").arg(figureCount) + (accessible ? QStringLiteral("-a11y") : QString());
    const QString stallFigure =
        QStringLiteral("stall-%1").arg(figureCount) + (accessible ? QStringLiteral("-a11y") : QString());
    // A quick run keeps the figure's name, with a burst too small to time.
    const int count = quick ? 200 : figureCount;
    // The sender owns the softphone's name: a simulator that an earlier
    // figure started on this bus goes first.
    bus.stopServices();
    Sender sender;
    if (!sender.start(senderProgram, bus.childEnvironment(bus.home()))) {
        fail(timeFigure, QStringLiteral("the sender did not start or could not own the name"));
        return false;
    }
    QDBusConnection connection = bus.connection();

    int received = 0;
    std::function<void()> onCount;
    bool checked = true;
    auto projectRound = [&]() -> Round {
        if (accessible) {
            // The events reach a handler instead of a platform bridge; the
            // interfaces are made and kept as for a reader.
            QAccessible::installUpdateHandler([](QAccessibleEvent*) {});
            QAccessible::setActive(true);
        }
        const auto inactive = qScopeGuard([&] {
            if (accessible) {
                QAccessible::setActive(false);
                QAccessible::installUpdateHandler(nullptr);
            }
        });
        Console console(connection);
        if (!console.ok) {
            fail(timeFigure, QStringLiteral("the console did not start on the bus"));
            return {};
        }
        // A reader reads the whole list once it is full, as when the user
        // moves through it, some rows at a time; the rows' interfaces
        // are kept from then on.
        constexpr int kRowsPerRead = 200;
        int nextRow = accessible ? 0 : Form1::MaxTraceLines;
        bool readRight = true;
        QTimer reader;
        QObject::connect(&reader, &QTimer::timeout, [&] {
            readRight = readRows(console.form->List1, nextRow, kRowsPerRead) && readRight;
            nextRow += kRowsPerRead;
            if (nextRow >= Form1::MaxTraceLines)
                reader.stop();
        });
        QObject::connect(console.form->oQELT.get(), &QELTApi::LineUpdate, console.form.get(), [&] {
            ++received;
            if (nextRow == 0 && !reader.isActive() && console.form->List1->count() == Form1::MaxTraceLines)
                reader.start(0);
            onCount();
        });
        const Round r = burst(sender, count, received, onCount);
        // Every line there once the burst is over, in order, the last one
        // selected and in the label.
        const TraceList* list = console.form->List1;
        const int kept = std::min(count, int(Form1::MaxTraceLines));
        const int last = list->count() - 1;
        const bool holds = list->count() == kept && list->currentRow() == last &&
                           list->item(last)->text() == LineUpdates::traceLine(count - 1) &&
                           list->item(0)->text() == LineUpdates::traceLine(count - kept) &&
                           console.form->Label4->text() == LineUpdates::labelText(count - 1) &&
                           console.errorBox.texts.isEmpty() && readRight &&
                           (!accessible || readRows(list, 0, list->count()));
        if (!holds) {
            fail(timeFigure,
                 QStringLiteral("the trace does not hold the burst (%1 lines)").arg(list->count()));
            checked = false;
        }
        return r;
    };
    auto baselineRound = [&]() -> Round {
        BareReceiver receiver;
        receiver.onCount = [&] {
            received = receiver.count;
            onCount();
        };
        connection.connect(QString::fromLatin1(QeltPcContract::ServiceName),
                           QString::fromLatin1(QeltPcContract::ObjectPath),
                           QString::fromLatin1(QeltPcContract::Interface), QStringLiteral("LineUpdate"),
                           &receiver, SLOT(onSignal(QDBusMessage)));
        const Round r = burst(sender, count, received, onCount);
        connection.disconnect(QString::fromLatin1(QeltPcContract::ServiceName),
                              QString::fromLatin1(QeltPcContract::ObjectPath),
                              QString::fromLatin1(QeltPcContract::Interface), QStringLiteral("LineUpdate"),
                              &receiver, SLOT(onSignal(QDBusMessage)));
        return r;
    };

    const Bench::Rounds rounds = quick ? Bench::Rounds{0, 1} : Bench::Rounds{1, 5};
    std::vector<double> projectMs, baselineMs, projectGap, baselineGap;
    bool measured = true;
    for (int i = 0; i < rounds.warmUp + rounds.measured && measured && checked; ++i) {
        Round p;
        Round b;
        if (i % 2 == 0) {
            p = projectRound();
            b = baselineRound();
        } else {
            b = baselineRound();
            p = projectRound();
        }
        measured = p.ms >= 0 && b.ms >= 0;
        if (i >= rounds.warmUp) {
            projectMs.push_back(p.ms);
            baselineMs.push_back(b.ms);
            projectGap.push_back(p.longestGapMs);
            baselineGap.push_back(b.longestGapMs);
        }
    }
    if (!measured) {
        fail(timeFigure, QStringLiteral("a burst did not arrive whole"));
        return false;
    }
    if (!checked)
        return false;
    const Bench::Medians time{Bench::median(projectMs), Bench::median(baselineMs)};
    // The longest stall of all rounds on each side: a stall is a worst case.
    const Bench::Medians gap{*std::max_element(projectGap.begin(), projectGap.end()),
                             *std::max_element(baselineGap.begin(), baselineGap.end())};
    const double target = accessible ? kAccessibleTimeTarget : kTimeTarget;
    Bench::printRatio(timeFigure, time, target);
    Bench::printDifference(stallFigure, gap, kStallTargetMs);
    if (quick)
        return true;
    return time.project <= target * time.baseline && gap.project - gap.baseline <= kStallTargetMs;
}

} // namespace BusBurst

#include "busburst.moc"
