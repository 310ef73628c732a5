// A handler whose component call waits in an event loop of its own (as the
// real softphone component does, to keep the window painting): whatever
// reaches the window meanwhile (component events, a button pressed by other
// means than the user's input, a close) runs after the handler, in the
// order it came, and never in its middle; what comes after a close request
// never runs. The real component's loop takes the user's input too, which
// the window holds in the same order: a click, a key, a shortcut or a menu
// asked for while the call waits takes effect in its turn.
#include "core/media/recordingcodes.h"
#include "core/softphone/eventlines.h"
#include "formchecks.h"
#include "formharness.h"
#include "gui/app/tracetools.h"
#include "persistedkeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <QtTest>
#include <functional>
#include <memory>
#include <utility>

namespace {

using Raise = std::function<void(FormHarness&)>;

const QString IncomingLine =
    QStringLiteral("Event IncomingCall -> Call ID : 7 Caller : 5550100>> calling on : 202");

// What reaches the window while a call of the given name waits (its first
// call only), one step a text: "click NAME" presses a button, "LineUpdate",
// "Buttons" and "DestinationPickUp" come from the softphone component, which
// holds them while its call waits, as the D-Bus one does. The window
// system's own input: "mouse NAME" clicks a control, "menu" right-clicks the
// trace, "key C" types the character into the focus, "save" presses the
// Save Trace As shortcut, "close" is the window's close button.
using Waits = QMap<QString, QStringList>;

const QString LineUpdateLine = EventLines::LineUpdate(1, 4, u"Line 1"_qs, u"2001"_qs, 3, u"2002"_qs, 1, 0, 1);
const QString ButtonsLine = EventLines::Buttons(4343);
const QString PickUpLine = EventLines::DestinationPickUp(4);

// The calls DestinationPickUp's handler makes, after its line.
QStringList pickUp()
{
    return {PickUpLine,
            u"SetRecordAllCalls(true)"_qs,
            QStringLiteral("SetRecordingFileFormat(%1)").arg(WavFileFormat),
            QStringLiteral("SetCompressionFormat(%1)").arg(PcmAdpcmCompression),
            QStringLiteral("SetRecordingFileDir(\"%1\")").arg(PickUpRecordingDir),
            QStringLiteral("SetRecordingFileName(\"%1\")").arg(PickUpRecordingFileName)};
}

// The window-local centre of a control, where the window system's pointer
// events for it come.
QPoint centreOf(FormHarness& h, const QWidget* control)
{
    return control->mapTo(h.form.get(), control->rect().center());
}

void step(FormHarness& h, const QString& what)
{
    FakeQeltApi& q = *h.factory.qelt;
    QWindow* window = h.form->windowHandle();
    if (what.startsWith(u"click "_qs))
        h.form->findChild<QPushButton*>(what.mid(6))->click();
    else if (what.startsWith(u"mouse "_qs))
        QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(h, h.form->findChild<QWidget*>(what.mid(6))));
    else if (what == u"menu"_qs)
        QTest::mouseClick(window, Qt::RightButton, {}, centreOf(h, h.form->List1->viewport()));
    else if (what.startsWith(u"key "_qs))
        QTest::keyClick(window, what.at(4).toLatin1());
    else if (what == u"save"_qs)
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    else if (what == u"close"_qs) {
        // As the window system delivers it (the toolkit's own close() is
        // no input).
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        QCoreApplication::instance()->notify(window, &close);
    } else if (what == u"LineUpdate"_qs)
        q.raiseAsComponent(
            [&q] { emit q.LineUpdate(1, 4, u"Line 1"_qs, u"2001"_qs, 3, u"2002"_qs, 1, 0, 1); });
    else if (what == u"Buttons"_qs)
        q.raiseAsComponent([&q] { emit q.Buttons(4343); });
    else if (what == u"DestinationPickUp"_qs)
        q.raiseAsComponent([&q] { emit q.DestinationPickUp(4); });
    else
        QFAIL(qPrintable(u"no such step: "_qs + what));
}

// Each named call's first run waits in an event loop of its own, in which
// the steps happen one after the other. The loop takes no user input unless
// told to, as the real component's does.
void waitWhile(FormHarness& h, const Waits& waits,
               QEventLoop::ProcessEventsFlags flags = QEventLoop::ExcludeUserInputEvents)
{
    for (auto it = waits.cbegin(); it != waits.cend(); ++it) {
        const QStringList& steps = it.value();
        auto first = std::make_shared<bool>(true);
        h.log.during(it.key(), [&h, steps, first, flags] {
            if (!*first)
                return;
            *first = false;
            QEventLoop loop;
            QTimer::singleShot(0, &loop, [&] {
                for (const QString& what : steps)
                    step(h, what);
                loop.quit();
            });
            loop.exec(flags);
        });
    }
}

// The calls and the new trace lines, in the order they happened.
class CallsAndLines
{
public:
    explicit CallsAndLines(FormHarness& h) : m_h(h)
    {
        QObject::connect(h.form->List1->model(), &QAbstractItemModel::rowsInserted, h.form.get(),
                         [this](const QModelIndex&, int first, int last) {
                             for (int row = first; row <= last; ++row)
                                 mark(m_h.form->List1->model()->index(row, 0).data().toString());
                         });
    }
    // Something else that happened, in its place among the calls and lines.
    void mark(const QString& what) { m_lines.append({int(m_h.log.calls().size()), what}); }
    QStringList order() const
    {
        QStringList out;
        const QStringList calls = callTexts(m_h.log);
        qsizetype line = 0;
        for (qsizetype call = 0; call <= calls.size(); ++call) {
            while (line < m_lines.size() && m_lines[line].first == call)
                out.append(m_lines[line++].second);
            if (call < calls.size())
                out.append(calls[call]);
        }
        return out;
    }

private:
    FormHarness& m_h;
    QList<std::pair<int, QString>> m_lines;
};

} // namespace

Q_DECLARE_METATYPE(Raise)
Q_DECLARE_METATYPE(Waits)

class TestWaiting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void whatComesDuringAWaitFollowsTheHandler_data();
    void whatComesDuringAWaitFollowsTheHandler();
    void closeDuringAWaitUnloadsAfterTheHandler_data();
    void closeDuringAWaitUnloadsAfterTheHandler();
    void heldItemsRunInTheOrderTheyCame_data();
    void heldItemsRunInTheOrderTheyCame();
    void whatComesAfterACloseRequestNeverRuns_data();
    void whatComesAfterACloseRequestNeverRuns();
    void userInputDuringAWaitTakesEffectInItsTurn_data();
    void userInputDuringAWaitTakesEffectInItsTurn();
    void theErrorBoxTakesTheUserInput_data();
    void theErrorBoxTakesTheUserInput();

private:
    // Answer (Command21) for call 3; AnswerCall waits in an event loop in
    // which `raise` runs. Returns the trace and the calls as they stood at the
    // end of the wait.
    void answerWhile(FormHarness& h, const Raise& raise, QStringList* traceDuring, QStringList* callsDuring,
                     int* deepest);
};

void TestWaiting::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestWaiting::answerWhile(FormHarness& h, const Raise& raise, QStringList* traceDuring,
                              QStringList* callsDuring, int* deepest)
{
    h.load();
    h.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.form.get()));
    h.log.clear();
    h.form->txtCallID->setText(QStringLiteral("3"));
    h.form->Command21->setEnabled(true);

    int inside = 0;
    *deepest = 0;
    h.log.during(QStringLiteral("AnswerCall"), [&] {
        *deepest = std::max(*deepest, ++inside);
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            raise(h);
            loop.quit();
        });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        *traceDuring = h.traceLines();
        *callsDuring = callTexts(h.log);
        --inside;
    });
    QVERIFY(h.click(QStringLiteral("Command21")));
}

void TestWaiting::whatComesDuringAWaitFollowsTheHandler_data()
{
    QTest::addColumn<Raise>("raise");
    QTest::addColumn<QStringList>("lines");  // the trace after the handler
    QTest::addColumn<QStringList>("calls");  // the calls after the handler
    QTest::addColumn<QString>("callId");     // txtCallID after it all
    QTest::addColumn<bool>("answerEnabled"); // the Answer button after it all
    QTest::addColumn<QStringList>("errors");

    const QString answer = QStringLiteral("AnswerCall(3)");
    QTest::newRow("a softphone event runs after the answer has cleared the call")
        << Raise([](FormHarness& h) { emit h.factory.qelt->IncomingCall(7, u"202"_qs, u"5550100"_qs); })
        << QStringList{IncomingLine} << QStringList{answer} << u"7"_qs << true << QStringList();
    QTest::newRow("a mobility event") << Raise([](FormHarness& h) { emit h.factory.extn->evLogin(true); })
                                      << QStringList{u"Login -> Successful"_qs} << QStringList{answer}
                                      << QString() << false << QStringList();
    QTest::newRow("a button pressed meanwhile calls after the first call has answered")
        << Raise([](FormHarness& h) { h.form->Command31->click(); }) << QStringList()
        << QStringList{answer, u"SpeakerVolumeUp()"_qs} << QString() << false << QStringList();
    // Pressed again while its first call waits: the second run comes after
    // the first has cleared the call, so it finds no call id.
    QTest::newRow("the same button again: its handler is not entered twice")
        << Raise([](FormHarness& h) { h.form->Command21->click(); }) << QStringList() << QStringList{answer}
        << QString() << false << QStringList{u"Error #13 - Type mismatch"_qs};
    QTest::newRow("several, in the order they came")
        << Raise([](FormHarness& h) {
               emit h.factory.qelt->SpkVolume(9);
               emit h.factory.extn->evLogin(true);
               emit h.factory.qelt->IncomingCall(7, u"202"_qs, u"5550100"_qs);
               h.form->Command31->click();
               emit h.factory.qelt->MicVolume(4, 0);
           })
        << QStringList{u"oQELT_SpkVolume - Value:9"_qs, u"Login -> Successful"_qs, IncomingLine,
                       u"oQELT_MicVolume - Value:4, Mute:0"_qs}
        << QStringList{answer, u"SpeakerVolumeUp()"_qs} << u"7"_qs << true << QStringList();
}

void TestWaiting::whatComesDuringAWaitFollowsTheHandler()
{
    QFETCH(Raise, raise);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, calls);
    QFETCH(QString, callId);
    QFETCH(bool, answerEnabled);
    QFETCH(QStringList, errors);
    FormHarness h;
    QStringList traceDuring, callsDuring;
    int deepest = 0;
    answerWhile(h, raise, &traceDuring, &callsDuring, &deepest);

    // Nothing ran while the call waited.
    QCOMPARE(traceDuring, QStringList());
    QCOMPARE(callsDuring, QStringList{u"AnswerCall(3)"_qs});
    QCOMPARE(deepest, 1);
    // All of it ran once the handler's steps had ended.
    QCOMPARE(h.traceLines(), lines);
    QCOMPARE(callTexts(h.log), calls);
    QCOMPARE(h.form->txtCallID->text(), callId);
    QCOMPARE(h.form->Command21->isEnabled(), answerEnabled);
    QCOMPARE(h.errorBox.texts, errors);
}

void TestWaiting::closeDuringAWaitUnloadsAfterTheHandler_data()
{
    QTest::addColumn<bool>("callFails");
    QTest::newRow("the call answers") << false;
    QTest::newRow("the call fails: after its error box") << true;
}

void TestWaiting::closeDuringAWaitUnloadsAfterTheHandler()
{
    QFETCH(bool, callFails);
    FormHarness h;
    bool closed = true;
    QStringList writtenDuring;
    QStringList traceDuring, callsDuring;
    int deepest = 0;
    const Raise raise = [&](FormHarness& harness) {
        if (callFails)
            harness.log.failOn(u"AnswerCall"_qs, ApiError{1102, u"no answer"_qs});
        harness.form->txtPhoneNumber->setText(u"2001"_qs);
        emit harness.factory.qelt->SpkVolume(9);
        closed = harness.form->close();
        // After the close request: dropped, the console ends.
        emit harness.factory.qelt->MicVolume(4, 0);
        writtenDuring = harness.store.writtenKeys;
    };
    answerWhile(h, raise, &traceDuring, &callsDuring, &deepest);

    QVERIFY(!closed);
    QCOMPARE(writtenDuring, QStringList());
    // The handler ended (its error box included), the event held before the
    // close request ran, then the window closed, unloading as its close
    // button does; the event that came after the request never ran.
    QCOMPARE(h.errorBox.texts, callFails ? QStringList{u"Error #1102 - no answer"_qs} : QStringList());
    QCOMPARE(h.form->txtCallID->text(), callFails ? u"3"_qs : QString());
    QCOMPARE(h.traceLines(), QStringList{u"oQELT_SpkVolume - Value:9"_qs});
    QVERIFY(!h.form->isVisible());
    QCOMPARE(h.store.writtenKeys, PersistedKeys::All);
    QCOMPARE(h.store.values.value(u"txtPhoneNumber"_qs), u"2001"_qs);
}

void TestWaiting::heldItemsRunInTheOrderTheyCame_data()
{
    QTest::addColumn<Waits>("waits");
    QTest::addColumn<QStringList>("order"); // calls and trace lines after Make Call

    const QString make = u"MakeCall(\"2001\")"_qs;
    const QString dtmf1 = u"SendDtmf(\"1\")"_qs;
    const QString dtmf2 = u"SendDtmf(\"2\")"_qs;
    const QString dtmf3 = u"SendDtmf(\"3\")"_qs;
    QTest::newRow("buttons and events interleaved while Make Call waits")
        << Waits{{u"MakeCall"_qs,
                  {u"click Command9"_qs, u"LineUpdate"_qs, u"click Command1"_qs, u"Buttons"_qs,
                   u"click Command10"_qs, u"DestinationPickUp"_qs, u"click Command11"_qs,
                   u"click Command8"_qs}}}
        << QStringList{make, dtmf1, LineUpdateLine, make, ButtonsLine, dtmf2} + pickUp() +
               QStringList{dtmf3, u"EndCall()"_qs};
    QTest::newRow("an event before a button")
        << Waits{{u"MakeCall"_qs, {u"DestinationPickUp"_qs, u"click Command9"_qs}}}
        << QStringList{make} + pickUp() + QStringList{dtmf1};
    // The held Make Call waits in its turn; what comes then queues behind
    // everything held before, events and buttons alike.
    QTest::newRow("what comes while a held handler's call waits")
        << Waits{{u"MakeCall"_qs, {u"click Command1"_qs, u"Buttons"_qs, u"click Command9"_qs}},
                 {u"SendDtmf"_qs, {u"DestinationPickUp"_qs, u"click Command10"_qs, u"LineUpdate"_qs}}}
        << QStringList{make, make, ButtonsLine, dtmf1} + pickUp() + QStringList{dtmf2, LineUpdateLine};
    QTest::newRow("what comes while a held event's calls wait")
        << Waits{{u"MakeCall"_qs, {u"DestinationPickUp"_qs, u"click Command9"_qs}},
                 {u"SetRecordAllCalls"_qs, {u"Buttons"_qs, u"click Command10"_qs, u"LineUpdate"_qs}}}
        << QStringList{make} + pickUp() + QStringList{dtmf1, ButtonsLine, dtmf2, LineUpdateLine};
}

void TestWaiting::heldItemsRunInTheOrderTheyCame()
{
    QFETCH(Waits, waits);
    QFETCH(QStringList, order);
    FormHarness h;
    h.load();
    h.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.form.get()));
    h.log.clear();
    h.form->txtPhoneNumber->setText(u"2001"_qs);
    CallsAndLines happened(h);
    waitWhile(h, waits);

    QVERIFY(h.click(QStringLiteral("Command1")));

    // Every held item ran once, in the order it came.
    QTRY_COMPARE(happened.order(), order);
    QTest::qWait(50);
    QCOMPARE(happened.order(), order);
    QCOMPARE(h.errorBox.texts, QStringList());
}

void TestWaiting::whatComesAfterACloseRequestNeverRuns_data()
{
    QTest::addColumn<QStringList>("before"); // steps before the close request
    QTest::addColumn<bool>("windowSystem");  // the close comes as the window system's event, else close()
    QTest::addColumn<QStringList>("after");  // steps after it
    QTest::addColumn<QStringList>("order");  // calls and trace lines after Make Call

    const QString make = u"MakeCall(\"2001\")"_qs;
    for (const bool windowSystem : {false, true}) {
        const char* how = windowSystem ? "window's close event" : "close()";
        QTest::addRow("%s, then an event", how)
            << QStringList() << windowSystem << QStringList{u"DestinationPickUp"_qs} << QStringList{make};
        QTest::addRow("%s, then buttons and events", how)
            << QStringList() << windowSystem
            << QStringList{u"LineUpdate"_qs, u"click Command9"_qs, u"DestinationPickUp"_qs,
                           u"click Command8"_qs}
            << QStringList{make};
        QTest::addRow("%s: what came before it runs first", how)
            << QStringList{u"DestinationPickUp"_qs, u"click Command9"_qs} << windowSystem
            << QStringList{u"Buttons"_qs, u"click Command10"_qs}
            << QStringList{make} + pickUp() + QStringList{u"SendDtmf(\"1\")"_qs};
    }
}

void TestWaiting::whatComesAfterACloseRequestNeverRuns()
{
    QFETCH(QStringList, before);
    QFETCH(bool, windowSystem);
    QFETCH(QStringList, after);
    QFETCH(QStringList, order);
    FormHarness h;
    h.load();
    h.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.form.get()));
    h.log.clear();
    h.form->txtPhoneNumber->setText(u"2001"_qs);
    CallsAndLines happened(h);
    QStringList steps = before;
    steps.append(u"close"_qs);
    steps += after;
    h.log.during(u"MakeCall"_qs, [&] {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            for (const QString& what : std::as_const(steps)) {
                if (what != u"close"_qs) {
                    step(h, what);
                } else if (windowSystem) {
                    QCloseEvent close;
                    QCoreApplication::sendEvent(h.form->windowHandle(), &close);
                } else {
                    h.form->close();
                }
            }
            loop.quit();
        });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    });
    QVERIFY(h.click(QStringLiteral("Command1")));
    const QStringList atEnd = happened.order();

    // The close waited for the call, then unloaded after what came before it.
    QVERIFY(!h.form->isVisible());
    QCOMPARE(h.store.writtenKeys, PersistedKeys::All);
    QCOMPARE(atEnd, order);
    // What came after the close request never runs, not even later.
    QTest::qWait(100);
    QCOMPARE(happened.order(), order);
    QCOMPARE(h.errorBox.texts, QStringList());
}

void TestWaiting::userInputDuringAWaitTakesEffectInItsTurn_data()
{
    QTest::addColumn<QStringList>("steps"); // while Make Call waits
    QTest::addColumn<QStringList>("order"); // calls, trace lines and what opened, after Make Call
    QTest::addColumn<QString>("number");    // txtPhoneNumber after it all
    QTest::addColumn<bool>("closed");

    const QString make = u"MakeCall(\"2001\")"_qs;
    const QString dtmf1 = u"SendDtmf(\"1\")"_qs;
    QTest::newRow("a click between two events")
        << QStringList{u"DestinationPickUp"_qs, u"mouse Command9"_qs, u"LineUpdate"_qs}
        << QStringList{make} + pickUp() + QStringList{dtmf1, LineUpdateLine} << u"2001"_qs << false;
    // The held Make Call reads the number as it stood when it was clicked.
    QTest::newRow("typing, then a click")
        << QStringList{u"mouse txtPhoneNumber"_qs, u"key 9"_qs, u"mouse Command1"_qs}
        << QStringList{make, u"MakeCall(\"20019\")"_qs} << u"20019"_qs << false;
    QTest::newRow("a click, then typing") << QStringList{u"mouse txtPhoneNumber"_qs, u"mouse Command1"_qs,
                                                         u"mouse txtPhoneNumber"_qs, u"key 9"_qs}
                                          << QStringList{make, make} << u"20019"_qs << false;
    // Neither a dialog nor a menu opens in the middle of the wait.
    QTest::newRow("a shortcut's dialog")
        << QStringList{u"DestinationPickUp"_qs, u"save"_qs, u"Buttons"_qs}
        << QStringList{make} + pickUp() + QStringList{u"(Save Trace As)"_qs, ButtonsLine} << u"2001"_qs
        << false;
    QTest::newRow("the trace's menu")
        << QStringList{u"LineUpdate"_qs, u"menu"_qs, u"Buttons"_qs}
        << QStringList{make, LineUpdateLine, u"(menu)"_qs, ButtonsLine} << u"2001"_qs << false;
    const QStringList aroundTheClose = {
        u"mouse txtPhoneNumber"_qs, u"key 9"_qs, u"mouse Command9"_qs,   u"close"_qs, u"mouse Command10"_qs,
        u"mouse txtPhoneNumber"_qs, u"key 8"_qs, u"DestinationPickUp"_qs};
    QTest::newRow("the close button between clicks and keys")
        << aroundTheClose << QStringList{make, dtmf1} << u"20019"_qs << true;
}

namespace {

// The window loaded, shown and active, as the window system's input needs
// it, the log cleared and a number in Phone Number.
void showForInput(FormHarness& h)
{
    h.load();
    h.form->show();
    h.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.form.get()));
    h.log.clear();
    h.form->txtPhoneNumber->setText(u"2001"_qs);
}

} // namespace

void TestWaiting::userInputDuringAWaitTakesEffectInItsTurn()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, order);
    QFETCH(QString, number);
    QFETCH(bool, closed);
    FormHarness h;
    showForInput(h);
    if (QTest::currentTestFailed())
        return;
    h.form->txtPhoneNumber->setFocus();
    CallsAndLines happened(h);
    h.form->traceTools->setSaveDialog([&happened](QWidget*) {
        happened.mark(u"(Save Trace As)"_qs);
        return std::optional<TraceWorkbench::SaveChoice>();
    });
    // A menu marks its place when it shows.
    class MenuShows : public QObject
    {
    public:
        explicit MenuShows(CallsAndLines& marks) : m_marks(marks) { qApp->installEventFilter(this); }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && qobject_cast<QMenu*>(watched))
                m_marks.mark(u"(menu)"_qs);
            return false;
        }

    private:
        CallsAndLines& m_marks;
    } menuShows(happened);
    waitWhile(h, Waits{{u"MakeCall"_qs, steps}}, QEventLoop::AllEvents);

    QVERIFY(h.click(QStringLiteral("Command1")));

    QTRY_COMPARE(happened.order(), order);
    QTest::qWait(50);
    QCOMPARE(happened.order(), order);
    QCOMPARE(h.form->txtPhoneNumber->text(), number);
    QCOMPARE(!h.form->isVisible(), closed);
    if (closed)
        QCOMPARE(h.store.writtenKeys, PersistedKeys::All);
    QCOMPARE(h.errorBox.texts, QStringList());
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

void TestWaiting::theErrorBoxTakesTheUserInput_data()
{
    // Return is pressed on the box at once, or while the handler of an event
    // that came while the box was up waits for its call.
    QTest::addColumn<bool>("duringAWait");
    // The failing handler was itself held, clicked while Make Call waited:
    // its box is up while the held entries run.
    QTest::addColumn<bool>("heldHandler");
    QTest::addColumn<QStringList>("order"); // calls, trace lines and the box's end

    const QString volume = u"SpeakerVolumeUp()"_qs;
    const QString closed = u"(box closed)"_qs;
    QTest::newRow("at once") << false << false << QStringList{volume, closed};
    QTest::newRow("a held handler's box, at once")
        << false << true << QStringList{u"MakeCall(\"2001\")"_qs, volume, closed};
    QTest::newRow("during a wait: in its turn, after that handler")
        << true << false << QStringList{volume} + pickUp() + QStringList{closed};
}

void TestWaiting::theErrorBoxTakesTheUserInput()
{
    QFETCH(bool, duringAWait);
    QFETCH(bool, heldHandler);
    QFETCH(QStringList, order);
    FormHarness h;
    showForInput(h);
    if (QTest::currentTestFailed())
        return;
    CallsAndLines happened(h);
    h.log.failOn(u"SpeakerVolumeUp"_qs, ApiError{1102, u"no answer"_qs});
    if (heldHandler)
        waitWhile(h, Waits{{u"MakeCall"_qs, {u"mouse Command31"_qs}}}, QEventLoop::AllEvents);
    // Return on the modal box, as the window system delivers it.
    const auto pressReturn = [] {
        if (QWidget* box = QApplication::activeModalWidget())
            QTest::keyClick(box->windowHandle(), Qt::Key_Return);
    };
    h.log.during(u"SetRecordAllCalls"_qs, [&] {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            pressReturn();
            loop.quit();
        });
        loop.exec();
    });
    int answer = 0;
    h.errorBox.whileShown = [&](QWidget* parent, const QString& caption, const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
        QObject::connect(&box, &QDialog::finished, [&happened] { happened.mark(u"(box closed)"_qs); });
        QTimer::singleShot(0, &box, [&] {
            if (duringAWait)
                h.factory.qelt->raiseAsComponent([&h] { emit h.factory.qelt->DestinationPickUp(4); });
            else
                pressReturn();
        });
        // A box that never gets the key fails the test instead of hanging it.
        QTimer::singleShot(5000, &box, [&box] { box.done(-1); });
        answer = box.exec();
    };

    QVERIFY(h.click(heldHandler ? u"Command1"_qs : u"Command31"_qs));

    QCOMPARE(answer, int(QMessageBox::Ok));
    QCOMPARE(happened.order(), order);
    QCOMPARE(h.errorBox.texts, QStringList{u"Error #1102 - no answer"_qs});
}

QTEST_MAIN(TestWaiting)
#include "tst_waiting.moc"
