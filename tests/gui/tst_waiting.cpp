// A handler whose component call waits in an event loop of its own (as the
// real softphone component does, to keep the window painting): whatever
// reaches the window meanwhile (component events, a button pressed by other
// means than the user's input, a close) runs after the handler, in order,
// and never in its middle.
#include "formchecks.h"
#include "formharness.h"
#include "persistedkeys.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace {

using Raise = std::function<void(FormHarness&)>;

const QString IncomingLine =
    QStringLiteral("Event IncomingCall -> Call ID : 7 Caller : 5550100>> calling on : 202");

} // namespace

Q_DECLARE_METATYPE(Raise)

class TestWaiting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void whatComesDuringAWaitFollowsTheHandler_data();
    void whatComesDuringAWaitFollowsTheHandler();
    void closeDuringAWaitUnloadsAfterTheHandler_data();
    void closeDuringAWaitUnloadsAfterTheHandler();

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
        closed = harness.form->close();
        emit harness.factory.qelt->SpkVolume(9);
        writtenDuring = harness.store.writtenKeys;
    };
    answerWhile(h, raise, &traceDuring, &callsDuring, &deepest);

    QVERIFY(!closed);
    QCOMPARE(writtenDuring, QStringList());
    // The handler ended (its error box included), the held event ran, then
    // the window closed, unloading as its close button does.
    QCOMPARE(h.errorBox.texts, callFails ? QStringList{u"Error #1102 - no answer"_qs} : QStringList());
    QCOMPARE(h.form->txtCallID->text(), callFails ? u"3"_qs : QString());
    QCOMPARE(h.traceLines(), QStringList{u"oQELT_SpkVolume - Value:9"_qs});
    QVERIFY(!h.form->isVisible());
    QCOMPARE(h.store.writtenKeys, PersistedKeys::All);
    QCOMPARE(h.store.values.value(u"txtPhoneNumber"_qs), u"2001"_qs);
}

QTEST_MAIN(TestWaiting)
#include "tst_waiting.moc"
