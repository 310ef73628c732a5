#include "formharness.h"
#include "gui/app/findbar.h"
#include "gui/app/tracefilter.h"
#include "gui/app/tracefollow.h"
#include "gui/app/tracelist.h"
#include "gui/app/tracetools.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QList<bool> hiddenRows(const QListWidget& list)
{
    QList<bool> hidden;
    for (int row = 0; row < list.count(); ++row)
        hidden.append(list.isRowHidden(row));
    return hidden;
}

// Whether the row lies wholly inside the list's viewport.
bool inView(const QListWidget& list, int row)
{
    const QRect rect = list.visualItemRect(list.item(row));
    return rect.isValid() && list.viewport()->rect().contains(rect);
}

} // namespace

class TestTraceFilter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void filterHidesRowsAndKeepsTheTrace();
    void whatMatches_data();
    void whatMatches();
    void anInvalidExpressionIsToldInTheBar();
    void theFilterAndHiddenKeepAlivesCombine();
    void closingTheBarShowsEveryLine();
    void aCostlyExpressionIsBoundedAndTold();
    void matchesAreHighlighted();
    void followScrollsWithoutSelecting();
    void theMarkerCountsLinesBelowAndScrollsOnClick();
    void followAndTheMarkerAtTheLimit();
    void aStormIsFollowedInOneStep();
    void followIsOffByDefaultAndKept();

private:
    void showAndActivate();
    // Opens the find bar and turns the filter on with the text.
    void filter(const QString& needle, bool regex = false, bool matchCase = false);
    TraceWorkbench& tools() const { return *h->form->traceTools; }
    TraceFilter& filterOf() const { return *h->form->traceFilter; }
    TraceFollower& follow() const { return *h->form->traceFollow; }
    TraceList& list() const { return *h->form->List1; }

    std::unique_ptr<FormHarness> h;
};

void TestTraceFilter::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestTraceFilter::init()
{
    QFile::remove(TraceWorkbench::defaultViewSettingsPath());
    h = std::make_unique<FormHarness>();
    h->loadThenClear();
}

void TestTraceFilter::cleanup()
{
    h.reset();
    QFile::remove(TraceWorkbench::defaultViewSettingsPath());
}

void TestTraceFilter::showAndActivate()
{
    h->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h->form.get()));
    h->form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h->form.get()));
}

void TestTraceFilter::filter(const QString& needle, bool regex, bool matchCase)
{
    tools().openFind();
    FindBar* bar = tools().findBar();
    bar->edit()->setText(needle);
    bar->matchCase()->setChecked(matchCase);
    filterOf().regexBox()->setChecked(regex);
    filterOf().onlyMatchingBox()->setChecked(true);
    // Applied at the next turn of the event loop, once for all the changes.
    QCoreApplication::processEvents();
}

void TestTraceFilter::filterHidesRowsAndKeepsTheTrace()
{
    Form1& form = *h->form;
    const QStringList lines{"Alpha one", "beta", "ALPHA two", "gamma", "alpha three"};
    for (const QString& line : lines)
        form.AppendTrace(line, false);
    form.List1->setCurrentRow(1);
    filter(QStringLiteral("alpha"));

    QVERIFY(filterOf().isActive());
    QCOMPARE(hiddenRows(list()), (QList<bool>{false, true, false, true, false}));
    QCOMPARE(h->traceLines(), lines);
    QCOMPARE(list().count(), 5);
    // The selection stays, on a line now hidden.
    QCOMPARE(h->selectedTraceRow(), 1);
    QCOMPARE(filterOf().info(), QStringLiteral("3 matching lines"));
    QCOMPARE(filterOf().infoLabel()->text(), QStringLiteral("3 matching lines"));
    // Copies and saves hold every line.
    tools().copyAll();
    QCOMPARE(QGuiApplication::clipboard()->text(), lines.join(QLatin1Char('\n')));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("trace.txt"));
    QVERIFY(tools().saveTo(path, TraceWorkbench::FileFormat::PlainText));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(saved.readAll()), lines.join(QLatin1Char('\n')));
    // Find passes over the hidden lines.
    form.List1->setCurrentRow(0);
    QVERIFY(tools().findAgain(true));
    QCOMPARE(h->selectedTraceRow(), 2);

    // Lines that arrive while it is on are filtered as they come; the
    // selection rules are the trace's own.
    filter(QStringLiteral("alpha"));
    form.AppendTrace(QStringLiteral("beta again"), true);
    form.AppendTrace(QStringLiteral("alpha again"), false);
    // Hidden together at the next turn of the event loop, before any paint.
    QCoreApplication::processEvents();
    QCOMPARE(hiddenRows(list()), (QList<bool>{false, true, false, true, false, true, false}));
    QCOMPARE(h->selectedTraceRow(), 5);
    QCoreApplication::processEvents();
    QCOMPARE(filterOf().infoLabel()->text(), QStringLiteral("4 matching lines"));
    // At the limit, the dropped lines leave the count, the lines that wait
    // to be hidden keep their place as the indexes move.
    form.List1->setLimits(7, Form1::MaxTraceTextBytes);
    form.AppendTrace(QStringLiteral("delta"), false);
    form.AppendTrace(QStringLiteral("alpha last"), false);
    form.AppendTrace(QStringLiteral("epsilon"), false);
    QCOMPARE(form.List1->item(0)->text(), QStringLiteral("gamma"));
    QCoreApplication::processEvents();
    QCOMPARE(h->traceLines(), (QStringList{"gamma", "alpha three", "beta again", "alpha again", "delta",
                                           "alpha last", "epsilon"}));
    QCOMPARE(hiddenRows(list()), (QList<bool>{true, false, true, false, true, false, true}));
    QCOMPARE(filterOf().info(), QStringLiteral("3 matching lines"));

    // Off: every row shows again.
    filterOf().onlyMatchingBox()->setChecked(false);
    QCoreApplication::processEvents();
    QVERIFY(!filterOf().isActive());
    QCOMPARE(hiddenRows(list()), QList<bool>(7, false));
    QCOMPARE(filterOf().info(), QString());
    QCOMPARE(form.List1->count(), 7);
    QVERIFY(h->errorBox.texts.isEmpty());
}

void TestTraceFilter::whatMatches_data()
{
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QList<bool>>("hidden");
    // Lines: 0 "Alpha one", 1 "beta", 2 "ALPHA two", 3 "gamma", 4 "alpha three", 5 "a.b"
    QTest::newRow("text, any case") << "alpha" << false << false
                                    << QList<bool>{false, true, false, true, false, true};
    QTest::newRow("text, matching case")
        << "alpha" << false << true << QList<bool>{true, true, true, true, false, true};
    QTest::newRow("a dot is a dot in a text")
        << "a.b" << false << false << QList<bool>{true, true, true, true, true, false};
    QTest::newRow("expression") << "^a\\w+ t" << true << false
                                << QList<bool>{true, true, false, true, false, true};
    QTest::newRow("expression, matching case")
        << "^[a-z]+ t" << true << true << QList<bool>{true, true, true, true, false, true};
    QTest::newRow("expression alternatives")
        << "beta|gamma" << true << false << QList<bool>{true, false, true, false, true, true};
    QTest::newRow("matching nothing") << "delta" << false << false << QList<bool>(6, true);
}

void TestTraceFilter::whatMatches()
{
    QFETCH(QString, needle);
    QFETCH(bool, regex);
    QFETCH(bool, matchCase);
    QFETCH(QList<bool>, hidden);
    for (const char* line : {"Alpha one", "beta", "ALPHA two", "gamma", "alpha three", "a.b"})
        h->form->AppendTrace(QString::fromLatin1(line), true);
    filter(needle, regex, matchCase);
    QCOMPARE(hiddenRows(list()), hidden);
    QCOMPARE(filterOf().shownLines(), int(hidden.count(false)));
    QCOMPARE(h->selectedTraceRow(), 5);
    QCOMPARE(list().count(), 6);
}

void TestTraceFilter::anInvalidExpressionIsToldInTheBar()
{
    for (const char* line : {"one (two", "three"})
        h->form->AppendTrace(QString::fromLatin1(line), false);
    filter(QStringLiteral("(two"), true);
    QVERIFY(!filterOf().isActive());
    QCOMPARE(hiddenRows(list()), (QList<bool>{false, false}));
    QVERIFY2(filterOf().infoLabel()->text().startsWith(QStringLiteral("Invalid regular expression: ")),
             qPrintable(filterOf().infoLabel()->text()));
    QVERIFY(filterOf().infoLabel()->isVisibleTo(tools().findBar()));
    QVERIFY(h->errorBox.texts.isEmpty());
    // The same text as a plain text is fine; so is the expression mended.
    filterOf().regexBox()->setChecked(false);
    QCoreApplication::processEvents();
    QCOMPARE(hiddenRows(list()), (QList<bool>{false, true}));
    filterOf().regexBox()->setChecked(true);
    tools().findBar()->edit()->setText(QStringLiteral("\\(two"));
    QCoreApplication::processEvents();
    QVERIFY(filterOf().isActive());
    QCOMPARE(hiddenRows(list()), (QList<bool>{false, true}));
    QCOMPARE(filterOf().info(), QStringLiteral("1 matching line"));
}

void TestTraceFilter::theFilterAndHiddenKeepAlivesCombine()
{
    Form1& form = *h->form;
    QELTApi* api = form.oQELT.get();
    emit api->ConnectionKeepAlive(); // 0
    emit api->MicVolume(3, 0);       // 1
    emit api->ConnectionKeepAlive(); // 2
    emit api->SpkVolume(5);          // 3
    tools().setKeepAliveHidden(true);
    filter(QStringLiteral("Volume"));
    QCOMPARE(hiddenRows(list()), (QList<bool>{true, false, true, false}));
    // Showing the keep-alive lines again leaves the filter's rows hidden.
    tools().setKeepAliveHidden(false);
    QCOMPARE(hiddenRows(list()), (QList<bool>{true, false, true, false}));
    // A filter that matches them shows them only while they are not hidden.
    tools().findBar()->edit()->setText(QStringLiteral("oQELT_"));
    QCoreApplication::processEvents();
    QCOMPARE(hiddenRows(list()), (QList<bool>{false, false, false, false}));
    tools().setKeepAliveHidden(true);
    QCOMPARE(hiddenRows(list()), (QList<bool>{true, false, true, false}));
    QCOMPARE(filterOf().info(), QStringLiteral("2 matching lines"));
    emit api->ConnectionKeepAlive(); // 4, hidden whichever comes first
    emit api->MicVolume(4, 1);       // 5
    QCoreApplication::processEvents();
    QCOMPARE(hiddenRows(list()), (QList<bool>{true, false, true, false, true, false}));
    // The filter off, the keep-alive lines stay hidden.
    filterOf().onlyMatchingBox()->setChecked(false);
    QCoreApplication::processEvents();
    QCOMPARE(hiddenRows(list()), (QList<bool>{true, false, true, false, true, false}));
    tools().setKeepAliveHidden(false);
    QCOMPARE(hiddenRows(list()), QList<bool>(6, false));
}

void TestTraceFilter::closingTheBarShowsEveryLine()
{
    for (const char* line : {"alpha", "beta"})
        h->form->AppendTrace(QString::fromLatin1(line), false);
    filter(QStringLiteral("alpha"));
    QCOMPARE(hiddenRows(list()), (QList<bool>{false, true}));
    QTest::keyClick(tools().findBar()->edit(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    QVERIFY(!tools().findBar()->isVisible());
    QVERIFY(!filterOf().isActive());
    QCOMPARE(hiddenRows(list()), (QList<bool>{false, false}));
}

void TestTraceFilter::aCostlyExpressionIsBoundedAndTold()
{
    // Each of these lines costs the expression below tens of milliseconds
    // (it backtracks until the library gives up); all of them, minutes.
    const QString costly = QString(40, QLatin1Char('a')) + QLatin1Char('!');
    for (int i = 0; i < 2000; ++i)
        list().addLine(costly);
    h->form->AppendTrace(QStringLiteral("aaa"), true);
    QElapsedTimer took;
    took.start();
    filter(QStringLiteral("(a+)+$"), true);
    QVERIFY2(took.elapsed() < 20000, qPrintable(QString::number(took.elapsed())));
    QVERIFY(!filterOf().isActive());
    QCOMPARE(filterOf().infoLabel()->text(), QStringLiteral("The expression takes too long: filter off"));
    QCOMPARE(hiddenRows(list()), QList<bool>(2001, false));
    QVERIFY(h->errorBox.texts.isEmpty());

    // On a short trace it applies, then lines that cost as much go on
    // arriving: the filter goes off and says so.
    h->form->cmdClear_Click();
    h->form->AppendTrace(QStringLiteral("aaa"), false);
    h->form->AppendTrace(QStringLiteral("bbb"), false);
    filterOf().onlyMatchingBox()->setChecked(false);
    QCoreApplication::processEvents();
    filterOf().onlyMatchingBox()->setChecked(true);
    QCoreApplication::processEvents();
    QVERIFY(filterOf().isActive());
    took.restart();
    for (int i = 0; i < 200 && filterOf().isActive(); ++i) {
        h->form->AppendTrace(costly, false);
        QCoreApplication::processEvents();
    }
    QVERIFY2(took.elapsed() < 20000, qPrintable(QString::number(took.elapsed())));
    QVERIFY(!filterOf().isActive());
    QCOMPARE(filterOf().infoLabel()->text(),
             QStringLiteral("The expression took too long on new lines: filter off"));
    for (int row = 0; row < list().count(); ++row)
        QVERIFY(!list().isRowHidden(row));
}

void TestTraceFilter::matchesAreHighlighted()
{
    showAndActivate();
    for (int i = 0; i < 5; ++i)
        h->form->AppendTrace(QStringLiteral("line %1 with some text").arg(i), false);
    QCoreApplication::processEvents();
    const QImage before = list().grab().toImage();
    // Every line matches, so the rows stand where they stood.
    filter(QStringLiteral("some"));
    QCOMPARE(hiddenRows(list()), QList<bool>(5, false));
    QCoreApplication::processEvents();
    const QImage after = list().grab().toImage();
    QCOMPARE(after.size(), before.size());
    // What changed lies over the word, in each row, and nowhere else.
    const QRect first = list().visualItemRect(list().item(0)).translated(list().viewport()->pos());
    const QFontMetrics metrics(list().font());
    const int wordLeft = first.left() + metrics.horizontalAdvance(QStringLiteral("line 0 with "));
    const int wordRight = wordLeft + metrics.horizontalAdvance(QStringLiteral("some")) + 8;
    int changedInWord = 0;
    int changedElsewhere = 0;
    for (int y = first.top(); y <= first.bottom(); ++y) {
        for (int x = first.left(); x < first.right() - 1; ++x) {
            if (before.pixel(x, y) == after.pixel(x, y))
                continue;
            if (x >= wordLeft - 4 && x <= wordRight)
                ++changedInWord;
            else
                ++changedElsewhere;
        }
    }
    QVERIFY(changedInWord > 20);
    QCOMPARE(changedElsewhere, 0);
    // Off again, nothing is marked.
    filterOf().onlyMatchingBox()->setChecked(false);
    QCoreApplication::processEvents();
    QCOMPARE(list().grab().toImage(), before);
}

void TestTraceFilter::followScrollsWithoutSelecting()
{
    showAndActivate();
    Form1& form = *h->form;
    for (int i = 0; i < 300; ++i)
        form.AppendTrace(QStringLiteral("line %1").arg(i), i == 10);
    QCoreApplication::processEvents();
    form.List1->scrollToTop();
    QVERIFY(!inView(list(), 299));

    follow().setFollowing(true);
    QVERIFY(inView(list(), 299));
    for (int i = 0; i < 5; ++i)
        form.AppendTrace(QStringLiteral("new %1").arg(i), false);
    QCoreApplication::processEvents();
    QVERIFY(inView(list(), 304));
    QCOMPARE(h->selectedTraceRow(), 10);
    QCOMPARE(form.List1->currentRow(), 10);
    QVERIFY(!follow().markerShown());
    // A line the console selects is still selected and revealed as before.
    form.AppendTrace(QStringLiteral("selected"), true);
    QCoreApplication::processEvents();
    QCOMPARE(h->selectedTraceRow(), 305);
    QVERIFY(inView(list(), 305));
}

void TestTraceFilter::theMarkerCountsLinesBelowAndScrollsOnClick()
{
    showAndActivate();
    Form1& form = *h->form;
    for (int i = 0; i < 300; ++i)
        form.AppendTrace(QStringLiteral("line %1").arg(i), i == 3);
    QCoreApplication::processEvents();
    // The lines that came below the view are counted, not those in it;
    // seen at the end, then scrolled away from, they are no longer new.
    int lastInView = 0;
    while (inView(list(), lastInView + 1))
        ++lastInView;
    QVERIFY(lastInView > 3 && lastInView < 100);
    QCOMPARE(follow().marker()->text(), QStringLiteral("%1 new lines below").arg(299 - lastInView));
    form.List1->scrollToBottom();
    QVERIFY(!follow().markerShown());
    form.List1->scrollToTop();
    QCoreApplication::processEvents();
    QVERIFY(!follow().markerShown());

    for (int i = 0; i < 7; ++i)
        form.AppendTrace(QStringLiteral("new %1").arg(i), false);
    QCoreApplication::processEvents();
    QVERIFY(follow().markerShown());
    QCOMPARE(follow().marker()->text(), QStringLiteral("7 new lines below"));
    // Over the list's bottom edge, inside it.
    const QRect marker = follow().marker()->geometry();
    QVERIFY(form.List1->rect().contains(marker));
    QVERIFY(marker.bottom() >= form.List1->viewport()->geometry().bottom() - marker.height() - 4);
    QVERIFY(!inView(list(), 306));

    // Hidden lines are not counted ("other" has no n).
    filter(QStringLiteral("n"));
    form.AppendTrace(QStringLiteral("other"), false);
    form.AppendTrace(QStringLiteral("new 7"), false);
    QCoreApplication::processEvents();
    QCOMPARE(follow().marker()->text(), QStringLiteral("8 new lines below"));
    filterOf().onlyMatchingBox()->setChecked(false);
    QCoreApplication::processEvents();

    QTest::mouseClick(follow().marker(), Qt::LeftButton);
    QVERIFY(inView(list(), 308));
    QVERIFY(!follow().markerShown());
    QCOMPARE(h->selectedTraceRow(), 3);
    // At the end too, a line added unselected does not move the view: it
    // is below, and counted.
    form.AppendTrace(QStringLiteral("at the end"), false);
    QCoreApplication::processEvents();
    QVERIFY(!inView(list(), 309));
    QCOMPARE(follow().marker()->text(), QStringLiteral("1 new line below"));
    QTest::mouseClick(follow().marker(), Qt::LeftButton);
    QVERIFY(inView(list(), 309));
    // Scrolling away then back to the end by hand takes the marker away too.
    form.List1->scrollToTop();
    form.AppendTrace(QStringLiteral("one more"), false);
    QCoreApplication::processEvents();
    QCOMPARE(follow().marker()->text(), QStringLiteral("1 new line below"));
    QScrollBar* bar = form.List1->verticalScrollBar();
    bar->setValue(bar->maximum());
    QVERIFY2(!follow().markerShown(),
             qPrintable(QStringLiteral("%1 of %2").arg(bar->value()).arg(bar->maximum())));
    // A line the console selects is revealed: nothing below.
    form.List1->scrollToTop();
    form.AppendTrace(QStringLiteral("selected"), true);
    QCoreApplication::processEvents();
    QVERIFY(!follow().markerShown());
}

void TestTraceFilter::followAndTheMarkerAtTheLimit()
{
    showAndActivate();
    Form1& form = *h->form;
    for (int i = 0; i < Form1::MaxTraceLines; ++i)
        form.List1->addLine(QStringLiteral("line %1").arg(i));
    form.List1->setCurrentRow(20000);
    QCoreApplication::processEvents();
    form.List1->scrollToBottom();
    form.List1->scrollToItem(form.List1->item(5000), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    const QString topLine = form.List1->itemAt(QPoint(1, 1))->text();

    // A storm at the limit, not followed: the view keeps its lines and the
    // marker counts what came below.
    for (int i = 0; i < 1000; ++i)
        form.AppendTrace(QStringLiteral("storm %1").arg(i), false);
    QCoreApplication::processEvents();
    QCOMPARE(form.List1->count(), Form1::MaxTraceLines);
    QCOMPARE(form.List1->itemAt(QPoint(1, 1))->text(), topLine);
    QVERIFY(follow().markerShown());
    QCOMPARE(follow().marker()->text(), QStringLiteral("1000 new lines below"));
    QCOMPARE(h->selectedTraceRow(), 19000); // the same line, 1000 lines before it gone
    QCOMPARE(form.List1->currentItem()->text(), QStringLiteral("line 20000"));
    QTest::mouseClick(follow().marker(), Qt::LeftButton);
    QVERIFY(inView(list(), Form1::MaxTraceLines - 1));
    QCOMPARE(form.List1->item(Form1::MaxTraceLines - 1)->text(), QStringLiteral("storm 999"));

    // Followed: the newest line stays in view, the selection where it was.
    form.List1->scrollToTop();
    follow().setFollowing(true);
    for (int i = 0; i < 500; ++i)
        form.AppendTrace(QStringLiteral("followed %1").arg(i), false);
    QCoreApplication::processEvents();
    QCOMPARE(form.List1->count(), Form1::MaxTraceLines);
    QVERIFY(inView(list(), Form1::MaxTraceLines - 1));
    QCOMPARE(form.List1->item(Form1::MaxTraceLines - 1)->text(), QStringLiteral("followed 499"));
    QVERIFY(!follow().markerShown());
    QCOMPARE(h->selectedTraceRow(), 18500);
    QCOMPARE(form.List1->currentItem()->text(), QStringLiteral("line 20000"));
}

void TestTraceFilter::aStormIsFollowedInOneStep()
{
    showAndActivate();
    Form1& form = *h->form;
    follow().setFollowing(true);
    for (int i = 0; i < 200; ++i)
        form.AppendTrace(QStringLiteral("line %1").arg(i), false);
    QCoreApplication::processEvents();
    QSignalSpy scrolled(form.List1->verticalScrollBar(), &QScrollBar::valueChanged);
    for (int i = 0; i < 2000; ++i)
        form.AppendTrace(QStringLiteral("storm %1").arg(i), false);
    // Nothing per line: the view moves once the storm lets the loop turn.
    QCOMPARE(scrolled.count(), 0);
    QCoreApplication::processEvents();
    QVERIFY(scrolled.count() >= 1 && scrolled.count() <= 2);
    QVERIFY(inView(list(), 2199));
}

void TestTraceFilter::followIsOffByDefaultAndKept()
{
    QVERIFY(!follow().following());
    QVERIFY(follow().followAction()->isCheckable());
    follow().followAction()->trigger();
    QVERIFY(follow().following());
    QVERIFY(QFile::exists(TraceWorkbench::defaultViewSettingsPath()));
    h->loadThenClear();
    QVERIFY(follow().following());
    follow().setFollowing(false);
    h->loadThenClear();
    QVERIFY(!follow().following());
    h->form->Form_Unload();
    for (const QString& key : h->store.values.keys())
        QVERIFY2(!key.contains(QStringLiteral("Follow"), Qt::CaseInsensitive), qPrintable(key));
}

QTEST_MAIN(TestTraceFilter)
#include "tst_tracefilter.moc"
