/*
 * Checks the window's trace list and its error box: what a new line does to the selection and the
 * scroll position, which old lines go at the limits, how rows are painted, and what a failure
 * shows. Tests either append to a freshly loaded Form1 and read List1, or drive a TraceList of
 * their own when they need other limits. A line added with selection brings itself into view; one
 * added without leaves the user's line and view alone, even while older lines are dropped.
 * Failures are read from a recording box, except in one test that inspects the real message box
 * from a timer.
 */
#include "formharness.h"
#include "gui/app/errorbox.h"
#include "gui/app/tracelist.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QtTest>
#include <limits>
#include <stdexcept>

namespace {

// Chooses which of the window's two wrappers runs the failing steps, so that one test body covers
// form.trapped and form.untrapped.
enum class Helper
{
    Trapped,
    Untrapped
};

// The kinds of exception the steps can throw: an ApiError, which brings its own number and
// description, a std::exception, which has just a text, and a plain int, which has neither.
enum class Failure
{
    Api,
    Std,
    Unknown
};

// True only if the row lies wholly inside the viewport; a row cut off at an edge counts as out of
// view. A row the list has not laid out yet has an invalid rectangle and gives false, so the
// function can be polled with QTRY_VERIFY.
bool lineInView(QListWidget* list, int row)
{
    const QRect rect = list->visualItemRect(list->item(row));
    return rect.isValid() && list->viewport()->rect().contains(rect);
}

} // namespace

// QFETCH and addColumn pass values through QVariant, which needs these declarations for the two
// enums. The macro has to stand outside any namespace, hence its place after the closing brace.
Q_DECLARE_METATYPE(Helper)
Q_DECLARE_METATYPE(Failure)

class TestTrace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void appendWithSelectSelectsAndScrollsToTheNewLine();
    void appendWithoutSelectKeepsTheOlderSelectionAndScroll();
    void appendWithoutSelectOnAnUnselectedList();
    void appendWithoutSelectKeepsTheViewOfALongTrace();
    void linesAreKeptLiterally_data();
    void linesAreKeptLiterally();
    void fullTraceDropsTheOldestLine();
    void oneLineRowLooksAsTheStyleDrawsIt_data();
    void oneLineRowLooksAsTheStyleDrawsIt();
    void tallLineHasItsOwnRow_data();
    void tallLineHasItsOwnRow();
    void fullTraceKeepsTheViewWithoutSelect();
    void textBudgetDropsTheOldestLines_data();
    void textBudgetDropsTheOldestLines();
    void textBudgetKeepsTheViewWithoutSelect();
    void clearTrace_data();
    void clearTrace();
    void errorBoxText_data();
    void errorBoxText();
    void errorBoxCaptionFromHandlers_data();
    void errorBoxCaptionFromHandlers();
    void realErrorBoxIsPlainWithOneOkButtonAndNoIcon();
    void failureHelpers_data();
    void failureHelpers();

private:
    void show();

    // A loaded window of fresh fakes for each test; the load's calls forgotten.
    std::unique_ptr<FormHarness> h;
};

void TestTrace::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestTrace::init()
{
    h = std::make_unique<FormHarness>();
    // The load's own calls would otherwise stand at the front of the log, and tests that expect an
    // empty log or a single call would fail.
    h->loadThenClear();
}

void TestTrace::cleanup()
{
    h.reset();
}

// Needed by the tests that look at positions, scrolling or painting, because the list has no
// dependable geometry before the window is exposed. Tests that just read texts and row numbers
// leave it out and run faster.
void TestTrace::show()
{
    h->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h->form.get()));
}

void TestTrace::appendWithSelectSelectsAndScrollsToTheNewLine()
{
    show();
    Form1& form = *h->form;
    for (int i = 0; i < 200; ++i) {
        // Each append must move the selection at once, so the row is checked inside the loop. At
        // the end exactly one row is selected, which shows that the earlier ones were deselected
        // along the way.
        form.AppendTrace(QStringLiteral("line %1").arg(i), true);
        QCOMPARE(h->selectedTraceRow(), i);
    }
    QCOMPARE(form.List1->count(), 200);
    QCOMPARE(form.List1->currentRow(), 199);
    QCOMPARE(form.List1->selectedItems().size(), 1);
    QVERIFY(lineInView(form.List1, 199));
    QVERIFY(!lineInView(form.List1, 0));
}

void TestTrace::appendWithoutSelectKeepsTheOlderSelectionAndScroll()
{
    show();
    Form1& form = *h->form;
    for (int i = 0; i < 100; ++i)
        form.AppendTrace(QStringLiteral("line %1").arg(i), true);
    // The user picks an older line, which is in view.
    form.List1->setCurrentRow(95);
    QVERIFY(lineInView(form.List1, 95));
    const int scroll = form.List1->verticalScrollBar()->value();

    for (int i = 100; i < 200; ++i)
        form.AppendTrace(QStringLiteral("line %1").arg(i), false);
    // Lets any postponed layout and scrolling take place before the checks. Without it a jump that
    // comes one event later would go unnoticed.
    QCoreApplication::processEvents();

    QCOMPARE(form.List1->count(), 200);
    QCOMPARE(h->selectedTraceRow(), 95);
    QCOMPARE(form.List1->selectedItems().size(), 1);
    QCOMPARE(form.List1->verticalScrollBar()->value(), scroll);
    QVERIFY(lineInView(form.List1, 95));
    QVERIFY(!lineInView(form.List1, 199));
    QCOMPARE(form.List1->item(199)->text(), QStringLiteral("line 199"));
}

void TestTrace::appendWithoutSelectOnAnUnselectedList()
{
    show();
    Form1& form = *h->form;
    for (int i = 0; i < 50; ++i)
        form.AppendTrace(QStringLiteral("line %1").arg(i), false);
    QCOMPARE(form.List1->count(), 50);
    // Adding lines must not select anything by itself. With no selection to keep, the view stays
    // at the very top although 50 lines have come in below.
    QCOMPARE(h->selectedTraceRow(), -1);
    QCOMPARE(form.List1->verticalScrollBar()->value(), 0);
}

void TestTrace::appendWithoutSelectKeepsTheViewOfALongTrace()
{
    // A trace far longer than a screen: the user reads an older line while
    // events keep adding lines without selecting them. Once the list has
    // settled, the same lines are in view and the same line is selected.
    show();
    Form1& form = *h->form;
    for (int i = 0; i < 5000; ++i)
        form.AppendTrace(QStringLiteral("line %1").arg(i), false);
    // Laying out 5000 rows may take several turns of the event loop. Scrolling to row 2500 makes
    // sense only once the last row has a valid rectangle.
    QTRY_VERIFY(form.List1->visualItemRect(form.List1->item(4999)).isValid());
    form.List1->setCurrentRow(2500);
    form.List1->scrollToItem(form.List1->item(2500), QAbstractItemView::PositionAtTop);
    QTRY_VERIFY(lineInView(form.List1, 2500));
    const auto topLine = [&] {
        // Asks for the item just inside the viewport's top left corner. Comparing its text, and
        // not the scroll value, shows what the user actually reads there.
        const QListWidgetItem* item = form.List1->itemAt(QPoint(2, 2));
        return item ? item->text() : QStringLiteral("<no line at the top>");
    };
    QCOMPARE(topLine(), QStringLiteral("line 2500"));

    for (int i = 0; i < 10; ++i) {
        form.AppendTrace(QStringLiteral("late %1").arg(i), false);
        // Events run after each line and not just at the end, so every append meets a list that
        // has already settled, as when events arrive one by one.
        QCoreApplication::processEvents();
    }
    // Let any layout the list still has pending run to its end.
    QTest::qWait(300);

    QCOMPARE(form.List1->count(), 5010);
    QCOMPARE(h->selectedTraceRow(), 2500);
    QCOMPARE(topLine(), QStringLiteral("line 2500"));
    QVERIFY(lineInView(form.List1, 2500));
    QVERIFY(!lineInView(form.List1, 5009));

    // A line added with selection then comes into view, and stays there.
    form.AppendTrace(QStringLiteral("selected"), true);
    QTRY_VERIFY(lineInView(form.List1, 5010));
    QTest::qWait(300);
    QVERIFY(lineInView(form.List1, 5010));
    QCOMPARE(h->selectedTraceRow(), 5010);
}

void TestTrace::linesAreKeptLiterally_data()
{
    QTest::addColumn<QString>("text");
    // The texts are ones that a rich-text widget, a button label or a trimming step would change:
    // tags, entities, an ampersand shortcut, outer blanks, tabs and line breaks. The last row
    // includes a character beyond 16 bits, which takes two QChar units.
    QTest::newRow("empty") << QString();
    QTest::newRow("markup") << QStringLiteral("<b>x</b>");
    QTest::newRow("entity") << QStringLiteral("&amp;");
    QTest::newRow("mnemonic") << QStringLiteral("&File");
    QTest::newRow("blanks") << QStringLiteral("  two blanks either side  ");
    QTest::newRow("tab") << QStringLiteral("a\tb");
    QTest::newRow("newline") << QStringLiteral("first\nsecond");
    QTest::newRow("non-ASCII") << QStringLiteral("Gr\u00fc\u00dfe \u65e5\u672c \U0001F600");
}

void TestTrace::linesAreKeptLiterally()
{
    QFETCH(QString, text);
    Form1& form = *h->form;
    form.AppendTrace(QStringLiteral("before"), true);
    form.AppendTrace(text, true);
    QCOMPARE(form.List1->count(), 2);
    QCOMPARE(form.List1->item(1)->text(), text);
    // Both the item's text and the data a delegate would paint are compared, and both must equal
    // the input exactly. The line added before it makes sure the odd text, even the empty one,
    // gets a row of its own.
    QCOMPARE(form.List1->item(1)->data(Qt::DisplayRole).toString(), text);
    QCOMPARE(h->traceLines(), (QStringList{QStringLiteral("before"), text}));
    QCOMPARE(h->selectedTraceRow(), 1);
}

void TestTrace::fullTraceDropsTheOldestLine()
{
    // The console keeps running at the limit: the oldest line goes, the newest
    // is always the last one, and selecting it still works.
    Form1& form = *h->form;
    QCOMPARE(Form1::MaxTraceLines, 32767);
    // Painting is switched off while the list is filled; otherwise each of the 32767 appends could
    // ask for a repaint. Item texts and the count do not depend on it.
    form.List1->setUpdatesEnabled(false);
    for (int i = 0; i < 32767; ++i)
        form.AppendTrace(QStringLiteral("line %1").arg(i), false);
    form.List1->setUpdatesEnabled(true);
    QCOMPARE(form.List1->count(), 32767);
    QCOMPARE(form.List1->item(0)->text(), QStringLiteral("line 0"));

    form.AppendTrace(QStringLiteral("newest"), true);
    QCOMPARE(form.List1->count(), 32767);
    QCOMPARE(form.List1->item(0)->text(), QStringLiteral("line 1"));
    QCOMPARE(form.List1->item(32765)->text(), QStringLiteral("line 32766"));
    QCOMPARE(form.List1->item(32766)->text(), QStringLiteral("newest"));
    QCOMPARE(h->selectedTraceRow(), 32766);

    // Without selection the selected line stays the one the user had.
    form.AppendTrace(QStringLiteral("newer"), false);
    QCOMPARE(form.List1->count(), 32767);
    QCOMPARE(form.List1->item(0)->text(), QStringLiteral("line 2"));
    QCOMPARE(form.List1->item(32766)->text(), QStringLiteral("newer"));
    // The selection belongs to the line and not to the row number. "newest" moved from row 32766
    // to 32765 when the oldest line went, and it must still be the selected one.
    QCOMPARE(form.List1->selectedItems().size(), 1);
    QCOMPARE(form.List1->selectedItems().first()->text(), QStringLiteral("newest"));

    // An empty text is a line like any other: it pushes out the oldest one, becomes the last row
    // and can be selected.
    form.AppendTrace(QString(), true);
    QCOMPARE(form.List1->count(), 32767);
    QCOMPARE(form.List1->item(32766)->text(), QString());
    QCOMPARE(h->selectedTraceRow(), 32766);
    QVERIFY(h->errorBox.texts.isEmpty());
}

void TestTrace::oneLineRowLooksAsTheStyleDrawsIt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("selected");
    QTest::newRow("plain") << QStringLiteral("LineRef:1<<callRef:5<<State:2<<OtherParty:5551234") << false;
    QTest::newRow("plain, selected") << QStringLiteral("LineRef:1<<callRef:5<<State:2") << true;
    QTest::newRow("markup") << QStringLiteral("<b>x</b> &amp; &File") << false;
    QTest::newRow("blanks and a tab") << QStringLiteral("  a\tb  ") << false;
    QTest::newRow("non-ASCII") << QStringLiteral("Gr\u00fc\u00dfe \u65e5\u672c \U0001F600") << false;
}

void TestTrace::oneLineRowLooksAsTheStyleDrawsIt()
{
    // The trace draws a one-line row from its shaped text, not through the
    // style's text drawing: what it paints must be what the style paints.
    QFETCH(QString, text);
    QFETCH(bool, selected);
    show();
    Form1& form = *h->form;
    form.AppendTrace(text, false);
    QListWidgetItem* item = form.List1->item(0);
    // The option is built by hand and given unchanged to both delegates, so any difference in the
    // pictures comes from the delegates. The row is added without selection; the selected look
    // comes from the state flag alone.
    QStyleOptionViewItem option;
    option.initFrom(form.List1->viewport());
    option.widget = form.List1;
    option.font = form.List1->font();
    option.fontMetrics = form.List1->fontMetrics();
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Focus and mouse-over depend on where the focus and the pointer happen to be during the run.
    // They are removed so that the drawing is the same each time.
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    option.state |= QStyle::State_Enabled;
    if (selected)
        option.state |= QStyle::State_Selected;
    // The rectangle starts at 0,0 so that the picture's pixels match the row's. The height is the
    // row's real one, while the width is fixed and so independent of the window's size.
    option.rect = QRect(0, 0, 1200, form.List1->visualItemRect(item).height());
    const auto painted = [&](const QAbstractItemDelegate& delegate) {
        QImage image(option.rect.size(), QImage::Format_RGB32);
        // A new image holds undefined pixels, and a delegate need not paint every one of them.
        // Filling both pictures with the list's background first makes them comparable.
        image.fill(form.List1->viewport()->palette().color(form.List1->viewport()->backgroundRole()));
        QPainter painter(&image);
        delegate.paint(&painter, option, form.List1->indexFromItem(item));
        return image;
    };
    const QStyledItemDelegate styles;
    const QImage drawn = painted(*form.List1->itemDelegate());
    // Painted twice, the second time from the shapes kept.
    QCOMPARE(painted(*form.List1->itemDelegate()), drawn);
    const QImage expected = painted(styles);
    if (drawn != expected) {
        // Both pictures are saved to the temporary directory before the test fails, since a failed
        // image comparison alone does not show where they differ.
        drawn.save(QDir::temp().filePath(QStringLiteral("trace-line.png")));
        expected.save(QDir::temp().filePath(QStringLiteral("trace-line-expected.png")));
        QFAIL("the row is not drawn as the style draws it (trace-line.png, trace-line-expected.png)");
    }
}

void TestTrace::tallLineHasItsOwnRow_data()
{
    QTest::addColumn<int>("tallRow");
    QTest::newRow("first line") << 0;
    QTest::newRow("among one-line lines") << 2;
    QTest::newRow("last line") << 3;
}

void TestTrace::tallLineHasItsOwnRow()
{
    // A line with a line break is taller than the one-line rows around it,
    // wherever it stands, and the rows after it start below it; once it has
    // left the trace every row is one line high again.
    QFETCH(int, tallRow);
    TraceList list;
    list.resize(300, 200);
    // The byte limit is set out of reach, so only the limit of four lines can drop anything in
    // this test.
    list.setLimits(4, std::numeric_limits<qint64>::max());
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    for (int row = 0; row < 4; ++row)
        list.appendLine(row == tallRow ? QStringLiteral("first\nsecond\nthird") : QStringLiteral("line"),
                        true);
    // The height of a one-line row is taken from a neighbour, row 1 if the tall line is row 0 and
    // row 0 otherwise. Measuring it avoids any assumption about font or style.
    const int oneRow = list.visualItemRect(list.item(tallRow == 0 ? 1 : 0)).height();
    QVERIFY(oneRow > 0);
    for (int row = 0; row < 4; ++row) {
        const QRect rect = list.visualItemRect(list.item(row));
        // Three lines of text must need more than two full rows. Three times is not demanded,
        // because the space around the text need not grow with the number of lines.
        if (row == tallRow)
            QVERIFY2(rect.height() > 2 * oneRow, qPrintable(QString::number(rect.height())));
        else
            QCOMPARE(rect.height(), oneRow);
        // Rectangles are relative to the viewport and move with scrolling, so each row is compared
        // with the one before it. QRect::bottom is the last pixel inside, hence the + 1 for rows
        // that touch without gap or overlap.
        if (row > 0)
            QCOMPARE(rect.top(), list.visualItemRect(list.item(row - 1)).bottom() + 1);
    }

    // Adds one line more than the tall row's number, which is just enough to drop it. For row 2
    // that is three lines: rows 0, 1 and 2 go, the tall one last.
    for (int i = 0; i <= tallRow; ++i)
        list.appendLine(QStringLiteral("later"), true);
    QCOMPARE(list.count(), 4);
    for (int row = 0; row < 4; ++row) {
        QVERIFY(!list.item(row)->text().contains(u'\n'));
        QCOMPARE(list.visualItemRect(list.item(row)).height(), oneRow);
    }
}

void TestTrace::fullTraceKeepsTheViewWithoutSelect()
{
    // At the limit a line added without selection still leaves the user's
    // line selected and in view, and the lines shown stay the same.
    show();
    Form1& form = *h->form;
    form.List1->setUpdatesEnabled(false);
    for (int i = 0; i < Form1::MaxTraceLines; ++i)
        form.AppendTrace(QStringLiteral("line %1").arg(i), false);
    form.List1->setUpdatesEnabled(true);
    form.List1->setCurrentRow(20000);
    form.List1->scrollToItem(form.List1->item(20000), QAbstractItemView::PositionAtCenter);
    QCoreApplication::processEvents();
    const auto topLine = [&] {
        const QListWidgetItem* item = form.List1->itemAt(QPoint(2, 2));
        return item ? item->text() : QStringLiteral("<no line at the top>");
    };
    const QString top = topLine();
    QVERIFY(lineInView(form.List1, 20000));

    for (int i = 0; i < 3; ++i)
        form.AppendTrace(QStringLiteral("late %1").arg(i), false);
    QCoreApplication::processEvents();

    QCOMPARE(form.List1->count(), Form1::MaxTraceLines);
    QCOMPARE(form.List1->item(Form1::MaxTraceLines - 1)->text(), QStringLiteral("late 2"));
    QCOMPARE(form.List1->selectedItems().size(), 1);
    QCOMPARE(form.List1->selectedItems().first()->text(), QStringLiteral("line 20000"));
    QCOMPARE(topLine(), top);
    QVERIFY(lineInView(form.List1, form.List1->currentRow()));
}

namespace {

// A line of the given size in bytes as the trace counts them (UTF-16), whose
// start names it.
QString sizedLine(const QString& name, qint64 bytes)
{
    // The name and a blank always stay whole, even if that exceeds the size asked for.
    // sizedLine("s0", 10) gives the five characters "s0 xx", which is 10 bytes, while a size of 2
    // still gives "s0 " with 6 bytes.
    QString line = name + QLatin1Char(' ');
    line.resize(std::max(qsizetype(bytes / 2), line.size()), QLatin1Char('x'));
    return line;
}

QStringList listLines(const QListWidget& list)
{
    QStringList lines;
    for (int i = 0; i < list.count(); ++i)
        lines.append(list.item(i)->text());
    return lines;
}

} // namespace

void TestTrace::textBudgetDropsTheOldestLines_data()
{
    // A trace of at most 100 lines and 1000 bytes of text: lines of `small`
    // bytes first (`smallLines` of them), then `bigLines` of `big` bytes;
    // the newest `kept` lines remain.
    QTest::addColumn<int>("smallLines");
    QTest::addColumn<qint64>("small");
    QTest::addColumn<int>("bigLines");
    QTest::addColumn<qint64>("big");
    QTest::addColumn<int>("kept");
    QTest::newRow("lines of a tenth: ten fit") << 0 << qint64(0) << 15 << qint64(100) << 10;
    QTest::newRow("lines of 40%: two fit") << 0 << qint64(0) << 5 << qint64(400) << 2;
    // 100 + 900 comes to exactly 1000, which is still within the budget. In the next row 100 + 902
    // is over it, and one old line has to go.
    QTest::newRow("exactly full: both stay") << 1 << qint64(100) << 1 << qint64(900) << 2;
    QTest::newRow("one byte over: the older goes") << 1 << qint64(100) << 1 << qint64(902) << 1;
    // 50 lines of 10 bytes and one of 900 make 1400 bytes. Dropping the 40 oldest brings that to
    // 100 + 900 = 1000, so ten small lines and the big one remain.
    QTest::newRow("one big line pushes out many small ones") << 50 << qint64(10) << 1 << qint64(900) << 11;
    QTest::newRow("lines larger than the budget: the newest stays alone")
        << 3 << qint64(10) << 3 << qint64(1002) << 1;
    // The names make these lines longer than 2 bytes, but the budget still does not decide. The
    // last hundred, s50 to s149, take 50 x 8 + 50 x 10 = 900 bytes, so it is the limit of 100
    // lines that drops the first fifty.
    QTest::newRow("the line count still counts") << 150 << qint64(2) << 0 << qint64(0) << 100;
}

void TestTrace::textBudgetDropsTheOldestLines()
{
    QFETCH(int, smallLines);
    QFETCH(qint64, small);
    QFETCH(int, bigLines);
    QFETCH(qint64, big);
    QFETCH(int, kept);
    TraceList list;
    list.setLimits(100, 1000);
    QStringList added;
    for (int i = 0; i < smallLines; ++i)
        added.append(sizedLine(QStringLiteral("s%1").arg(i), small));
    for (int i = 0; i < bigLines; ++i)
        added.append(sizedLine(QStringLiteral("b%1").arg(i), big));
    for (const QString& line : added)
        list.appendLine(line, true);

    // What remains is the end of the input in its old order, so lines go from the front and never
    // from the middle. The newest was added with selection and must be the current and sole
    // selected row.
    QCOMPARE(listLines(list), added.mid(added.size() - kept));
    QCOMPARE(list.currentRow(), kept - 1);
    QCOMPARE(list.selectedItems().size(), 1);
    qint64 bytes = 0;
    for (const QString& line : listLines(list))
        bytes += TraceList::textBytesOf(line);
    // The list keeps a running total, and it must equal the sum over the lines still there. A
    // total not reduced on a drop would make later appends remove too much.
    QCOMPARE(list.textBytes(), bytes);
    // With a single line left the budget may be exceeded, because the newest line is kept whatever
    // its size, as in the row with lines of 1002 bytes.
    if (kept > 1)
        QVERIFY(bytes <= 1000);

    // Clear Trace gives the whole budget back: a line of the whole budget
    // then fits beside nothing else, and the next short line pushes it out.
    list.clear();
    QCOMPARE(list.textBytes(), qint64(0));
    list.appendLine(sizedLine(QStringLiteral("full"), 1000), false);
    QCOMPARE(list.count(), 1);
    list.appendLine(QStringLiteral("z"), false);
    QCOMPARE(listLines(list), QStringList{QStringLiteral("z")});
}

void TestTrace::textBudgetKeepsTheViewWithoutSelect()
{
    // The console's trace holds 64 MiB of text; over it the oldest lines go
    // as for the line count.
    QCOMPARE(Form1::MaxTraceTextBytes, qint64(64) * 1024 * 1024);
    {
        Form1& form = *h->form;
        const qint64 MiB = qint64{1024} * 1024;
        form.List1->setUpdatesEnabled(false);
        for (int i = 0; i < 66; ++i)
            form.AppendTrace(sizedLine(QStringLiteral("line %1").arg(i), MiB), i == 65);
        QCOMPARE(form.List1->count(), 64);
        QVERIFY(form.List1->item(0)->text().startsWith(QStringLiteral("line 2 ")));
        QVERIFY(form.List1->item(63)->text().startsWith(QStringLiteral("line 65 ")));
        QCOMPARE(h->selectedTraceRow(), 63);
        h->form->cmdClear_Click();
    }

    // The user reads a line near the top while big lines arrive without
    // selection: several old lines go at once, and the lines shown and the
    // selected line stay the same.
    TraceList list;
    // 100000 bytes are filled exactly by the 1000 lines of 100 bytes added below. Nothing is
    // dropped yet, and from then on each new line has to make its own room.
    list.setLimits(Form1::MaxTraceLines, qint64{100} * 1000);
    list.resize(300, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    for (int i = 0; i < 1000; ++i)
        list.appendLine(sizedLine(QStringLiteral("line %1").arg(i), 100), false);
    QCOMPARE(list.count(), 1000);
    list.setCurrentRow(100);
    list.scrollToItem(list.item(100), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    const auto topLine = [&] {
        const QListWidgetItem* item = list.itemAt(QPoint(2, 2));
        return item ? item->text().section(QLatin1Char(' '), 0, 1) : QStringLiteral("<no line at the top>");
    };
    QCOMPARE(topLine(), QStringLiteral("line 100"));

    // Each of these takes the room of ten old lines.
    for (int i = 0; i < 3; ++i) {
        list.appendLine(sizedLine(QStringLiteral("late %1").arg(i), 1000), false);
        QCoreApplication::processEvents();
    }

    QCOMPARE(list.count(), 1000 - 30 + 3);
    QVERIFY(list.item(0)->text().startsWith(QStringLiteral("line 30 ")));
    QVERIFY(list.item(list.count() - 1)->text().startsWith(QStringLiteral("late 2 ")));
    QCOMPARE(list.selectedItems().size(), 1);
    QVERIFY(list.selectedItems().first()->text().startsWith(QStringLiteral("line 100 ")));
    QCOMPARE(topLine(), QStringLiteral("line 100"));

    // A drop that takes the top line itself leaves the list at its start.
    list.appendLine(sizedLine(QStringLiteral("huge"), 100 * 1000 - 2100), false);
    // The huge line has 100000 - 2100 = 97900 bytes, which leaves room for two late lines of 1000
    // but not for three. So late 1, late 2 and the huge line remain, and the line the user was
    // reading is gone.
    QCOMPARE(list.count(), 3);
    QCOMPARE(topLine(), QStringLiteral("late 1"));
}

void TestTrace::clearTrace_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("selectedRow");
    QTest::newRow("empty list") << 0 << -1;
    QTest::newRow("one selected line") << 1 << 0;
    QTest::newRow("many lines, first selected") << 1000 << 0;
    QTest::newRow("many lines, last selected") << 1000 << 999;
    QTest::newRow("many lines, none selected") << 1000 << -1;
}

void TestTrace::clearTrace()
{
    QFETCH(int, lines);
    QFETCH(int, selectedRow);
    show();
    Form1& form = *h->form;
    // Only the append whose number equals selectedRow selects its line. With -1 that is never the
    // case, so the list is filled without any selection.
    for (int i = 0; i < lines; ++i)
        form.AppendTrace(QStringLiteral("line %1").arg(i), i == selectedRow);
    form.txtPhoneNumber->setText(QStringLiteral("5551234"));
    h->log.clear();

    QVERIFY(h->click(QStringLiteral("cmdClear")));

    QCOMPARE(form.List1->count(), 0);
    QVERIFY(form.List1->selectedItems().isEmpty());
    // The current item is kept apart from the selection. It has to be gone as well, or later code
    // could act on a line that no longer exists.
    QCOMPARE(form.List1->currentItem(), nullptr);
    QVERIFY(h->errorBox.texts.isEmpty());
    // It touches nothing but the trace list.
    QVERIFY(h->log.calls().isEmpty());
    QCOMPARE(form.txtPhoneNumber->text(), QStringLiteral("5551234"));
    QCOMPARE(form.Label3->text(), QStringLiteral("Status: Unknown"));

    // The emptied list takes new lines from the top again.
    form.AppendTrace(QStringLiteral("again"), true);
    QCOMPARE(h->traceLines(), QStringList{QStringLiteral("again")});
    QCOMPARE(h->selectedTraceRow(), 0);
}

void TestTrace::errorBoxText_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << 5 << "Invalid call"
                           << "Error #5 - Invalid call";
    QTest::newRow("negative") << -7 << "x"
                              << "Error #-7 - x";
    QTest::newRow("empty description") << 91 << ""
                                       << "Error #91 - ";
    QTest::newRow("zero") << 0 << "none"
                          << "Error #0 - none";
    QTest::newRow("largest") << 2147483647 << "max"
                             << "Error #2147483647 - max";
    // The smallest int is written as a difference because the literal 2147483648 does not fit an
    // int before the minus sign is applied.
    QTest::newRow("smallest") << int(-2147483647 - 1) << "min"
                              << "Error #-2147483648 - min";
    QTest::newRow("markup kept") << 1 << "<b>x</b> &amp;"
                                 << "Error #1 - <b>x</b> &amp;";
    QTest::newRow("blanks kept") << 2 << "  padded  "
                                 << "Error #2 -   padded  ";
}

void TestTrace::errorBoxText()
{
    QFETCH(int, number);
    QFETCH(QString, description);
    QFETCH(QString, text);
    h->form->ShowErrorBox(ApiError{number, description});
    QCOMPARE(h->errorBox.texts, QStringList{text});
    QCOMPARE(h->errorBox.captions, QStringList{QStringLiteral("QELT API Tester")});
}

void TestTrace::errorBoxCaptionFromHandlers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("operation");
    // Make Call traps its failures; Initiate Transfer installs no trap.
    QTest::newRow("trapping handler") << "Command1"
                                      << "MakeCall";
    QTest::newRow("handler without a trap") << "Command35"
                                            << "InitiateTransfer";
}

void TestTrace::errorBoxCaptionFromHandlers()
{
    QFETCH(QString, button);
    QFETCH(QString, operation);
    // Arms the operation behind the button to fail. Both handlers must end in the same text and
    // caption, whether or not they trap the failure themselves, and the negative number keeps its
    // sign.
    h->log.failOn(operation, ApiError{-2147467259, QStringLiteral("Unspecified error")});
    QVERIFY(h->click(button));
    QCOMPARE(h->errorBox.texts, QStringList{QStringLiteral("Error #-2147467259 - Unspecified error")});
    QCOMPARE(h->errorBox.captions, QStringList{QStringLiteral("QELT API Tester")});
}

void TestTrace::realErrorBoxIsPlainWithOneOkButtonAndNoIcon()
{
    MessageErrorBox realBox;
    // A second window on the same fakes, but with the real message box in place of the recording
    // one. It is shown without a load, since only ShowErrorBox is needed from it.
    Form1 form(h->factory, h->store, h->protection, realBox);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Holds copies of everything the test wants to know, because the box may no longer exist once
    // ShowErrorBox returns. The starting values differ from those expected for format, icon,
    // button count and the rest, so a member that was never filled in fails its check.
    struct Seen
    {
        bool found = false;
        QString title;
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        QString labelText;
        Qt::TextFormat labelFormat = Qt::AutoText;
        QMessageBox::Icon icon = QMessageBox::Information;
        bool pixmapNull = false;
        int buttons = 0;
        QMessageBox::StandardButtons standard;
        bool modal = false;
        QWidget* parent = nullptr;
    } seen;

    // Inspect the box while it is open, then press its OK button.
    QTimer poll;
    poll.setInterval(10);
    // ShowErrorBox does not return until the box is closed, so the look at the box has to come
    // from a timer started beforehand. It tries every 10 ms until a modal message box is active,
    // then stops and reads it once.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        seen.found = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.format = box->textFormat();
        // The label inside the box is read too, by the object name Qt gives it. What counts is
        // that the widget that draws the text also treats it as plain, so that "<b>" is shown and
        // not obeyed.
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            seen.labelText = label->text();
            seen.labelFormat = label->textFormat();
        }
        seen.icon = box->icon();
        seen.pixmapNull = box->iconPixmap().isNull();
        seen.buttons = int(box->buttons().size());
        seen.standard = box->standardButtons();
        seen.modal = box->isModal() || box->windowModality() != Qt::NonModal;
        seen.parent = box->parentWidget();
        // Without an OK button the box is dismissed another way, so the test goes on to the checks
        // and fails there instead of waiting.
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    });
    poll.start();
    QTimer guard; // never leave the test hanging on a box nobody closes
    guard.setSingleShot(true);
    // If the poll never finds a message box, whatever modal window is open gets closed after ten
    // seconds. ShowErrorBox then returns and the check on seen.found fails.
    connect(&guard, &QTimer::timeout, this, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    guard.start(10000);

    form.ShowErrorBox(ApiError{5, QStringLiteral("<b>x</b> &amp; Invalid call")});

    QVERIFY(seen.found);
    QCOMPARE(seen.title, QStringLiteral("QELT API Tester"));
    QCOMPARE(seen.text, QStringLiteral("Error #5 - <b>x</b> &amp; Invalid call"));
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.labelText, seen.text);
    QCOMPARE(seen.labelFormat, Qt::PlainText);
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QVERIFY(seen.pixmapNull);
    QCOMPARE(seen.buttons, 1);
    QCOMPARE(seen.standard, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(seen.modal);
    QCOMPARE(seen.parent, &form);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestTrace::failureHelpers_data()
{
    QTest::addColumn<Helper>("helper");
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("text");
    // For the two kinds without a number of their own, only the start of the text is given: the
    // internal number and the dash. What follows is checked separately in the test.
    const QString internal = QStringLiteral("Error #%1 - ").arg(ConsoleError::InternalNumber);
    QTest::newRow("trapped, ApiError") << Helper::Trapped << Failure::Api << "Error #-3 - step failed";
    QTest::newRow("untrapped, ApiError") << Helper::Untrapped << Failure::Api << "Error #-3 - step failed";
    QTest::newRow("trapped, std::exception") << Helper::Trapped << Failure::Std << internal;
    QTest::newRow("untrapped, std::exception") << Helper::Untrapped << Failure::Std << internal;
    QTest::newRow("trapped, unknown") << Helper::Trapped << Failure::Unknown << internal;
    QTest::newRow("untrapped, unknown") << Helper::Untrapped << Failure::Unknown << internal;
}

void TestTrace::failureHelpers()
{
    QFETCH(Helper, helper);
    QFETCH(Failure, failure);
    QFETCH(QString, text);
    Form1& form = *h->form;
    form.txtCallID->setText(QStringLiteral("old"));
    bool restRan = false;

    const auto steps = [&] {
        // A step that succeeds keeps its effect; nothing is undone.
        form.txtCallID->setText(QStringLiteral("changed"));
        form.Command21->setEnabled(true);
        // Every case throws, so the line after the switch is reached only if no exception was
        // raised. That makes restRan show whether the remaining steps were skipped.
        switch (failure) {
        case Failure::Api:
            throw ApiError{-3, QStringLiteral("step failed")};
        case Failure::Std:
            throw std::runtime_error("library gave up");
        case Failure::Unknown:
            throw 42;
        }
        restRan = true;
    };
    if (helper == Helper::Trapped)
        form.trapped(steps);
    else
        form.untrapped(steps);

    // The wrapper reports the failure but does not roll back: the changed text and the enabled
    // button stay as the steps left them, while nothing after the throw has run.
    QCOMPARE(form.txtCallID->text(), QStringLiteral("changed"));
    QVERIFY(form.Command21->isEnabled());
    QVERIFY(!restRan);
    QCOMPARE(h->errorBox.texts.size(), 1);
    // An ApiError row gives the complete message, the others just its beginning. For those the
    // size check below demands that some description follows the dash, and a std::exception must
    // bring its own text along.
    QVERIFY2(h->errorBox.texts.first().startsWith(text), qPrintable(h->errorBox.texts.first()));
    if (failure == Failure::Std)
        QVERIFY(h->errorBox.texts.first().contains(QStringLiteral("library gave up")));
    if (failure != Failure::Api)
        QVERIFY(h->errorBox.texts.first().size() > text.size());
    QCOMPARE(h->errorBox.captions, QStringList{QStringLiteral("QELT API Tester")});

    // Steps that succeed show nothing.
    h->errorBox.texts.clear();
    // Counts the runs of the steps, so that a wrapper that shows no error because it never called
    // them would be noticed. Each of the two must call its steps exactly once.
    int ran = 0;
    form.trapped([&] { ++ran; });
    form.untrapped([&] { ++ran; });
    QCOMPARE(ran, 2);
    QVERIFY(h->errorBox.texts.isEmpty());
}

// Row geometry and painting need a QApplication, which this main function sets up before the test
// object is created. The generated moc code is included below it, since the class is declared here
// and not in a header.
QTEST_MAIN(TestTrace)
#include "tst_trace.moc"
