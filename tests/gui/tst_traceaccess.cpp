// The trace as a screen reader reads it, with the accessibility layer
// active for the whole program (as when a reader runs): each row names the
// line the list holds at that row, also after the trace has dropped lines
// at its limit, and a dropped line's interface goes with it.
#include "formharness.h"
#include "gui/app/tracelist.h"
#include "gui/app/tracetools.h"

#include <QAccessible>
#include <QListWidget>
#include <QStandardPaths>
#include <QtTest>

// init() builds a new form for each data row, and cleanup() destroys it. The tests hold on to
// interface ids rather than pointers: a pointer to a dropped row would dangle, while looking up
// its id gives nullptr, which can be checked.
class TestTraceAccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowsNameTheirLinesAfterDropsAtTheLimit_data();
    void rowsNameTheirLinesAfterDropsAtTheLimit();
    void clearingDropsEveryRowInterface();

private:
    // Looked up anew on each call. Qt's accessibility cache owns the interface, so callers must
    // not delete it.
    QAccessibleInterface* trace() const { return QAccessible::queryAccessibleInterface(h->form->List1); }
    // Reads every row as a reader moving through the list does; the ids of
    // the rows' interfaces, by row.
    QList<QAccessible::Id> readEveryRow() const;
    void compareRowsWithLines() const;

    std::unique_ptr<FormHarness> h;
};

void TestTraceAccess::initTestCase()
{
    // Must run before init() first asks for the settings path, because it redirects the
    // QStandardPaths locations to test directories.
    QStandardPaths::setTestModeEnabled(true);
    // The events go to this handler instead of a platform bridge.
    QAccessible::installUpdateHandler([](QAccessibleEvent*) {});
}

void TestTraceAccess::init()
{
    // Removed before the form is built, so that it cannot find a file left by an earlier run.
    QFile::remove(TraceWorkbench::defaultViewSettingsPath());
    h = std::make_unique<FormHarness>();
    h->loadThenClear();
    h->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h->form.get()));
    QAccessible::setActive(true);
}

void TestTraceAccess::cleanup()
{
    // The form goes first, so a settings file written during its teardown would be removed too.
    h.reset();
    QFile::remove(TraceWorkbench::defaultViewSettingsPath());
}

QList<QAccessible::Id> TestTraceAccess::readEveryRow() const
{
    QAccessibleInterface* list = trace();
    QList<QAccessible::Id> ids;
    if (!list)
        return ids;
    for (int row = 0; row < list->childCount(); ++row) {
        QAccessibleInterface* child = list->child(row);
        // One missing child empties the whole result, so the callers' size checks fail instead of
        // comparing ids shifted by a row.
        if (!child)
            return {};
        (void)child->text(QAccessible::Name);
        ids.append(QAccessible::uniqueId(child));
    }
    return ids;
}

// Returns void because QVERIFY and QCOMPARE leave with a bare return. A failure marks the test as
// failed but ends only this helper; the calling test runs on.
void TestTraceAccess::compareRowsWithLines() const
{
    const TraceList* lines = h->form->List1;
    QAccessibleInterface* list = trace();
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->childCount(), lines->count());
    for (int row = 0; row < lines->count(); ++row) {
        QAccessibleInterface* child = list->child(row);
        QVERIFY2(child, qPrintable(QString::number(row)));
        QVERIFY(child->isValid());
        QCOMPARE(child->role(), QAccessible::ListItem);
        if (child->text(QAccessible::Name) != lines->item(row)->text())
            QFAIL(qPrintable(QStringLiteral("row %1 reads \"%2\", the list holds \"%3\"")
                                 .arg(row)
                                 .arg(child->text(QAccessible::Name), lines->item(row)->text())));
        // The way back from child to row must agree with the way there; an index left stale by a
        // drop would show here.
        QCOMPARE(list->indexOfChild(child), row);
        QCOMPARE(child->parent(), list);
        QCOMPARE(child->state().selected, lines->item(row)->isSelected());
    }
    // The rows in view stand where the list draws them.
    const QListWidgetItem* current = lines->currentItem();
    if (current) {
        const QRect shown = lines->visualItemRect(current);
        // An item scrolled out or cut off by the viewport's edge is skipped, as its centre might
        // not be hit. Interface rectangles and childAt() use screen coordinates, hence
        // mapToGlobal().
        if (lines->viewport()->rect().contains(shown)) {
            QAccessibleInterface* child = list->child(lines->row(current));
            QCOMPARE(child->rect(), QRect(lines->viewport()->mapToGlobal(shown.topLeft()), shown.size()));
            QVERIFY(!child->state().offscreen);
            QCOMPARE(list->childAt(child->rect().center().x(), child->rect().center().y()), child);
        }
    }
}

void TestTraceAccess::rowsNameTheirLinesAfterDropsAtTheLimit_data()
{
    // "further" counts the lines appended beyond the limit. It must stay below MaxTraceLines,
    // since the test expects one of the first lines at row 0 and uses it to index the ids read
    // before.
    QTest::addColumn<int>("further");
    QTest::addColumn<bool>("select");
    QTest::addColumn<bool>("tallLines");
    QTest::newRow("1,000 selected lines") << 1000 << true << false;
    QTest::newRow("1,000 lines, selection kept") << 1000 << false << false;
    QTest::newRow("one line") << 1 << true << false;
    // Every seventh line has the break: i = 0, 7, ... 294, so 43 of the 300.
    QTest::newRow("lines with a line break among them") << 300 << true << true;
}

void TestTraceAccess::rowsNameTheirLinesAfterDropsAtTheLimit()
{
    QFETCH(int, further);
    QFETCH(bool, select);
    QFETCH(bool, tallLines);
    Form1& form = *h->form;
    for (int i = 0; i < Form1::MaxTraceLines; ++i)
        form.AppendTrace(QStringLiteral("line %1").arg(i), i % 3 == 0);
    QCoreApplication::processEvents();
    QCOMPARE(form.List1->count(), int(Form1::MaxTraceLines));
    // Reading before the drops gives every row an interface and an id; without that there would be
    // nothing to look up afterwards.
    const QList<QAccessible::Id> before = readEveryRow();
    QCOMPARE(before.size(), int(Form1::MaxTraceLines));
    compareRowsWithLines();

    for (int i = 0; i < further; ++i) {
        const QString text = tallLines && i % 7 == 0 ? QStringLiteral("more %1\nsecond line").arg(i)
                                                     : QStringLiteral("more %1").arg(i);
        form.AppendTrace(text, select);
    }
    QCoreApplication::processEvents();
    QCOMPARE(form.List1->count(), int(Form1::MaxTraceLines));
    QCOMPARE(form.List1->item(0)->text(), QStringLiteral("line %1").arg(further));
    compareRowsWithLines();
    // The dropped lines' interfaces are gone; the kept lines' are those read
    // before, now further up the list.
    for (int row = 0; row < further; ++row)
        QCOMPARE(QAccessible::accessibleInterface(before.at(row)), nullptr);
    // An equal id means the row kept its interface. With 300 dropped, the one read at row 300 must
    // now answer at row 0.
    for (int row = further; row < before.size(); ++row)
        QCOMPARE(QAccessible::uniqueId(trace()->child(row - further)), before.at(row));
}

void TestTraceAccess::clearingDropsEveryRowInterface()
{
    Form1& form = *h->form;
    for (int i = 0; i < 50; ++i)
        form.AppendTrace(QStringLiteral("line %1").arg(i), true);
    const QList<QAccessible::Id> ids = readEveryRow();
    QCOMPARE(ids.size(), 50);
    QVERIFY(h->click(QStringLiteral("cmdClear")));
    QCOMPARE(trace()->childCount(), 0);
    QCOMPARE(trace()->child(0), nullptr);
    for (const QAccessible::Id id : ids)
        QCOMPARE(QAccessible::accessibleInterface(id), nullptr);
    // Row 0 is used again here, so an entry surviving the clear would give the new line an old
    // name.
    form.AppendTrace(QStringLiteral("after"), true);
    compareRowsWithLines();
}

QTEST_MAIN(TestTraceAccess)
#include "tst_traceaccess.moc"
