#include "app/findbar.h"
#include "app/labeltips.h"
#include "app/tracelist.h"
#include "app/tracetext.h"
#include "app/tracetools.h"
#include "formharness.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGroupBox>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

namespace {

// A small reader of the CSV the trace is saved as (RFC 4180): fields in
// double quotes or bare, a doubled quote inside quotes, records ended by CRLF
// or LF outside quotes.
QList<QStringList> readCsv(const QString& text, bool* wellFormed)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    bool inQuotes = false;
    *wellFormed = true;
    const auto endField = [&] {
        record.append(field);
        field.clear();
        quoted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            if (!field.isEmpty() || quoted)
                *wellFormed = false;
            inQuotes = true;
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            endField();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            continue;
        } else if (c == QLatin1Char('\n')) {
            endField();
            records.append(record);
            record.clear();
        } else {
            if (quoted)
                *wellFormed = false;
            field += c;
        }
    }
    if (inQuotes)
        *wellFormed = false;
    if (!field.isEmpty() || !record.isEmpty()) {
        endField();
        records.append(record);
    }
    return records;
}

QString plainOfToolTip(const QString& tip)
{
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// The first row, from the top, at which the column differs clearly from the
// background: the frame's top border line where no caption stands.
int firstLineRow(const QImage& image, int x)
{
    const QColor background = image.pixelColor(x, image.height() / 2);
    for (int y = 0; y < image.height() / 2; ++y) {
        const QColor c = image.pixelColor(x, y);
        if (qAbs(c.lightness() - background.lightness()) > 12)
            return y;
    }
    return -1;
}

} // namespace

class TestWorkbench : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void contextMenuListsTheActionsInOrder();
    void clearTraceRunsTheButtonsHandler();
    void copyAndSaveKeepEveryLineExact_data();
    void copyAndSaveKeepEveryLineExact();
    void saveAsAsksThenWritesAndACancelWritesNothing();
    void aSaveThatFailsIsShownAndLeavesTheOldFile();
    void shortcutsActOnlyWhileTheTraceHasTheFocus();
    void find_data();
    void find();
    void findSelectsAsAClickDoesAndF3Repeats();
    void hidingKeepAliveLinesChangesNoIndex();
    void arrivalTimesAreMonotonicAndShownOnlyWhenOn();
    void showingTimesIsKeptInTheViewFile();
    void lineToolTips();
    void clippedLabelsHaveTheirWholeTextAsToolTip_data();
    void clippedLabelsHaveTheirWholeTextAsToolTip();
    void framesDrawTheirBorderAboveEveryControl();

private:
    void showAndActivate();
    TraceWorkbench& tools() const { return *h->form->traceTools; }

    std::unique_ptr<FormHarness> h;
};

void TestWorkbench::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestWorkbench::init()
{
    QFile::remove(TraceWorkbench::defaultViewSettingsPath());
    h = std::make_unique<FormHarness>();
    h->loadThenClear();
}

void TestWorkbench::cleanup()
{
    h.reset();
    QFile::remove(TraceWorkbench::defaultViewSettingsPath());
}

void TestWorkbench::showAndActivate()
{
    h->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h->form.get()));
    h->form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h->form.get()));
}

void TestWorkbench::contextMenuListsTheActionsInOrder()
{
    std::unique_ptr<QMenu> menu(tools().createContextMenu(h->form.get()));
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts, (QStringList{"Copy", "Copy All", "Save Trace As\u2026", "-", "Find\u2026", "-",
                                 "Show Arrival Times", "Hide Keep-Alive Lines", "Follow New Lines", "-",
                                 "Calls\u2026", "-", "Clear Trace"}));
    // Copy needs a selected line; both toggles start off.
    QVERIFY(!tools().copyAction()->isEnabled());
    QVERIFY(tools().showTimesAction()->isCheckable() && !tools().showTimesAction()->isChecked());
    QVERIFY(tools().hideKeepAliveAction()->isCheckable() && !tools().hideKeepAliveAction()->isChecked());
    h->form->AppendTrace(QStringLiteral("a line"), true);
    menu.reset(tools().createContextMenu(h->form.get()));
    QVERIFY(tools().copyAction()->isEnabled());
    QCOMPARE(tools().copyAction()->shortcut(), QKeySequence(QKeySequence::Copy));
    QCOMPARE(tools().findAction()->shortcut(), QKeySequence(QKeySequence::Find));
    QCOMPARE(tools().findNextAction()->shortcut(), QKeySequence(Qt::Key_F3));
    QCOMPARE(tools().findPreviousAction()->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F3));
    QCOMPARE(h->form->List1->contextMenuPolicy(), Qt::CustomContextMenu);
}

void TestWorkbench::clearTraceRunsTheButtonsHandler()
{
    Form1& form = *h->form;
    for (int i = 0; i < 50; ++i)
        form.AppendTrace(QStringLiteral("line %1").arg(i), i == 20);
    form.txtPhoneNumber->setText(QStringLiteral("5551234"));
    tools().clearAction()->trigger();
    QCOMPARE(form.List1->count(), 0);
    QCOMPARE(form.List1->currentItem(), nullptr);
    QVERIFY(h->log.calls().isEmpty());
    QVERIFY(h->errorBox.texts.isEmpty());
    QCOMPARE(form.txtPhoneNumber->text(), QStringLiteral("5551234"));
}

void TestWorkbench::copyAndSaveKeepEveryLineExact_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("markup") << QStringLiteral("<b>bold</b> <a href=\"x\">link</a>");
    QTest::newRow("entity") << QStringLiteral("&amp; &lt;");
    QTest::newRow("tab") << QStringLiteral("a\tb\t");
    QTest::newRow("new line") << QStringLiteral("first\nsecond\n");
    QTest::newRow("CR LF") << QStringLiteral("first\r\nsecond\r");
    QTest::newRow("quotes") << QStringLiteral("\"quoted\" and \"\" a lone \" quote");
    QTest::newRow("comma") << QStringLiteral("a,b,,c");
    QTest::newRow("BOM") << QStringLiteral("\uFEFFstarts with a BOM \uFEFF");
    QTest::newRow("blanks") << QStringLiteral("  padded  ");
    QTest::newRow("non-ASCII") << QStringLiteral("Gr\u00fc\u00dfe \u65e5\u672c \U0001F600");
    QTest::newRow("very long") << QString(200000, QLatin1Char('x')) + QStringLiteral("<end>");
}

void TestWorkbench::copyAndSaveKeepEveryLineExact()
{
    QFETCH(QString, text);
    Form1& form = *h->form;
    form.AppendTrace(QStringLiteral("before"), false);
    form.AppendTrace(text, true);
    form.AppendTrace(QStringLiteral("after"), false);
    const QStringList lines{QStringLiteral("before"), text, QStringLiteral("after")};

    QGuiApplication::clipboard()->setText(QStringLiteral("<old clipboard>"));
    tools().copyAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    tools().copyAllAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), lines.join(QLatin1Char('\n')));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString plainPath = dir.filePath(QStringLiteral("trace.txt"));
    QVERIFY(tools().saveTo(plainPath, TraceWorkbench::FileFormat::PlainText));
    QCOMPARE(readAll(plainPath), lines.join(QLatin1Char('\n')).toUtf8());

    const QString csvPath = dir.filePath(QStringLiteral("trace.csv"));
    QVERIFY(tools().saveTo(csvPath, TraceWorkbench::FileFormat::Csv));
    bool wellFormed = false;
    const QList<QStringList> records = readCsv(QString::fromUtf8(readAll(csvPath)), &wellFormed);
    QVERIFY(wellFormed);
    QCOMPARE(records.size(), 4);
    QCOMPARE(records.at(0), (QStringList{"Arrival", "Text"}));
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(records.at(row + 1).size(), 2);
        QCOMPARE(records.at(row + 1).at(0), TraceText::fileTime(form.List1->arrivalOf(row)));
        QCOMPARE(records.at(row + 1).at(1), lines.at(row));
    }

    // With the times shown, each copied or saved plain line starts with its time.
    tools().setTimesShown(true);
    QStringList timed;
    for (int row = 0; row < 3; ++row)
        timed.append(tools().arrivalText(row) + QLatin1Char('\t') + lines.at(row));
    tools().copyAllAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), timed.join(QLatin1Char('\n')));
    QVERIFY(tools().saveTo(plainPath, TraceWorkbench::FileFormat::PlainText));
    QCOMPARE(readAll(plainPath), timed.join(QLatin1Char('\n')).toUtf8());
    tools().copyAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), text);

    // Nothing of it changed a line.
    QCOMPARE(h->traceLines(), lines);
    QVERIFY(h->errorBox.texts.isEmpty());
}

void TestWorkbench::saveAsAsksThenWritesAndACancelWritesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    h->form->AppendTrace(QStringLiteral("one"), true);
    h->form->AppendTrace(QStringLiteral("two"), true);
    int asked = 0;
    std::optional<TraceWorkbench::SaveChoice> answer;
    tools().setSaveDialog([&](QWidget* parent) {
        ++asked;
        [&] { QCOMPARE(parent, h->form.get()); }();
        return answer;
    });

    tools().saveAction()->trigger();
    QCOMPARE(asked, 1);
    QVERIFY(QDir(dir.path()).isEmpty());
    QVERIFY(h->errorBox.texts.isEmpty());

    answer =
        TraceWorkbench::SaveChoice{dir.filePath(QStringLiteral("t.csv")), TraceWorkbench::FileFormat::Csv};
    tools().saveAction()->trigger();
    QCOMPARE(asked, 2);
    bool wellFormed = false;
    const QList<QStringList> records = readCsv(QString::fromUtf8(readAll(answer->path)), &wellFormed);
    QVERIFY(wellFormed);
    QCOMPARE(records.size(), 3);
    QCOMPARE(records.at(2).at(1), QStringLiteral("two"));
    QVERIFY(h->errorBox.texts.isEmpty());
}

void TestWorkbench::aSaveThatFailsIsShownAndLeavesTheOldFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    h->form->AppendTrace(QStringLiteral("line"), true);

    // A folder that does not exist.
    const QString missing = dir.filePath(QStringLiteral("no such folder/trace.txt"));
    QVERIFY(!tools().saveTo(missing, TraceWorkbench::FileFormat::PlainText));
    QCOMPARE(h->errorBox.texts.size(), 1);
    QCOMPARE(h->errorBox.captions, QStringList{QStringLiteral("QELT API Tester")});
    QVERIFY2(h->errorBox.texts.first().contains(QStringLiteral("no such folder")),
             qPrintable(h->errorBox.texts.first()));
    QVERIFY(!QFile::exists(missing));

    // A path that is a folder: the folder stays as it was.
    h->errorBox.texts.clear();
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QVERIFY(!tools().saveTo(dir.filePath(QStringLiteral("sub")), TraceWorkbench::FileFormat::Csv));
    QCOMPARE(h->errorBox.texts.size(), 1);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("sub"))).isDir());
}

void TestWorkbench::shortcutsActOnlyWhileTheTraceHasTheFocus()
{
    showAndActivate();
    Form1& form = *h->form;
    form.AppendTrace(QStringLiteral("the trace line"), true);

    // In a field, Ctrl+C copies the field's text, not the trace line.
    form.txtPhoneNumber->setText(QStringLiteral("5551234"));
    form.txtPhoneNumber->setFocus();
    form.txtPhoneNumber->selectAll();
    QTRY_VERIFY(form.txtPhoneNumber->hasFocus());
    QTest::keyClick(form.txtPhoneNumber, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("5551234"));
    QTest::keyClick(form.txtPhoneNumber, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(!form.findChild<FindBar*>() || !form.findChild<FindBar*>()->isVisible());

    form.List1->setFocus();
    QTRY_VERIFY(form.List1->hasFocus());
    QTest::keyClick(form.List1, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("the trace line"));
    QTest::keyClick(form.List1, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(tools().findBar()->isVisible());
    QTRY_VERIFY(tools().findBar()->edit()->hasFocus());
    // Escape closes the bar and gives the focus back to the trace.
    QTest::keyClick(tools().findBar()->edit(), Qt::Key_Escape);
    QVERIFY(!tools().findBar()->isVisible());
    QTRY_VERIFY(form.List1->hasFocus());
}

void TestWorkbench::find_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("found");
    // Lines: 0 "Alpha one", 1 "beta", 2 "ALPHA two", 3 "gamma", 4 "alpha three"
    QTest::newRow("next, any case") << 0 << "alpha" << false << true << 2;
    QTest::newRow("next, matching case") << 0 << "alpha" << true << true << 4;
    QTest::newRow("next wraps to the top") << 4 << "alpha" << false << true << 0;
    QTest::newRow("previous") << 4 << "alpha" << false << false << 2;
    QTest::newRow("previous wraps to the bottom") << 0 << "ALPHA" << true << false << 2;
    QTest::newRow("the only match is the current line") << 1 << "beta" << true << true << 1;
    QTest::newRow("nothing selected, next") << -1 << "alpha" << false << true << 0;
    QTest::newRow("nothing selected, previous") << -1 << "alpha" << false << false << 4;
    QTest::newRow("case decides: no match") << 0 << "BETA" << true << true << -1;
    QTest::newRow("no match") << 2 << "delta" << false << true << -1;
    QTest::newRow("empty text") << 2 << "" << false << true << -1;
}

void TestWorkbench::find()
{
    QFETCH(int, from);
    QFETCH(QString, needle);
    QFETCH(bool, matchCase);
    QFETCH(bool, forward);
    QFETCH(int, found);
    Form1& form = *h->form;
    for (const char* line : {"Alpha one", "beta", "ALPHA two", "gamma", "alpha three"})
        form.AppendTrace(QString::fromLatin1(line), false);
    if (from >= 0)
        form.List1->setCurrentRow(from);
    FindBar* bar = tools().findBar();
    bar->edit()->setText(needle);
    bar->matchCase()->setChecked(matchCase);

    QCOMPARE(tools().findAgain(forward), found >= 0);
    QCOMPARE(h->selectedTraceRow(), found >= 0 ? found : from);
    QCOMPARE(bar->status().isEmpty(), found >= 0);
    QCOMPARE(form.List1->count(), 5);
}

void TestWorkbench::findSelectsAsAClickDoesAndF3Repeats()
{
    showAndActivate();
    Form1& form = *h->form;
    for (int i = 0; i < 300; ++i)
        form.AppendTrace(i % 100 == 50 ? QStringLiteral("match %1").arg(i) : QStringLiteral("line %1").arg(i),
                         false);
    form.List1->setCurrentRow(0);
    QSignalSpy selectionChanged(form.List1, &QListWidget::itemSelectionChanged);

    form.List1->setFocus();
    QTRY_VERIFY(form.List1->hasFocus());
    QTest::keyClick(form.List1, Qt::Key_F, Qt::ControlModifier);
    FindBar* bar = tools().findBar();
    QTRY_VERIFY(bar->edit()->hasFocus());
    QTest::keyClicks(bar->edit(), QStringLiteral("MATCH"));
    QTest::keyClick(bar->edit(), Qt::Key_Return);
    QCOMPARE(h->selectedTraceRow(), 50);
    QCOMPARE(form.List1->currentRow(), 50);
    QCOMPARE(form.List1->selectedItems().size(), 1);
    QVERIFY(selectionChanged.count() >= 1);
    QTRY_VERIFY(form.List1->viewport()->rect().contains(form.List1->visualItemRect(form.List1->item(50))));

    // F3 and Shift+F3 repeat the search, in the bar and in the trace.
    QTest::keyClick(bar->edit(), Qt::Key_F3);
    QCOMPARE(h->selectedTraceRow(), 150);
    form.List1->setFocus();
    QTRY_VERIFY(form.List1->hasFocus());
    QTest::keyClick(form.List1, Qt::Key_F3);
    QCOMPARE(h->selectedTraceRow(), 250);
    QTest::keyClick(form.List1, Qt::Key_F3);
    QCOMPARE(h->selectedTraceRow(), 50);
    QTest::keyClick(form.List1, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(h->selectedTraceRow(), 250);
    QCOMPARE(form.List1->selectedItems().size(), 1);
    // The bar is not modal: the window's buttons still work while it is open.
    QVERIFY(bar->isVisible());
    QVERIFY(h->click(QStringLiteral("Command1")));
}

void TestWorkbench::hidingKeepAliveLinesChangesNoIndex()
{
    Form1& form = *h->form;
    QELTApi* api = form.oQELT.get();
    emit api->PeerConnected();
    emit api->ConnectionKeepAlive();
    emit api->MicVolume(3, 0);
    emit api->ConnectionKeepAlive();
    form.AppendTrace(QStringLiteral("oQELT_ConnectionKeepAlive and more"), false);
    const QStringList before = h->traceLines();
    QCOMPARE(before.size(), 5);
    form.List1->setCurrentRow(2);

    tools().setKeepAliveHidden(true);
    QCOMPARE(h->traceLines(), before);
    QCOMPARE(form.List1->count(), 5);
    QList<bool> hidden;
    for (int row = 0; row < form.List1->count(); ++row)
        hidden.append(form.List1->isRowHidden(row));
    QCOMPARE(hidden, (QList<bool>{false, true, false, true, false}));
    QCOMPARE(h->selectedTraceRow(), 2);

    // A keep-alive arriving while they are hidden is hidden too; other lines are not.
    emit api->ConnectionKeepAlive();
    emit api->SnapShotEnd();
    QCOMPARE(form.List1->count(), 7);
    QVERIFY(form.List1->isRowHidden(5));
    QVERIFY(!form.List1->isRowHidden(6));
    QCOMPARE(form.List1->item(5)->text(), QStringLiteral("oQELT_ConnectionKeepAlive"));
    // Copy All still gives every line.
    tools().copyAll();
    QCOMPARE(QGuiApplication::clipboard()->text().split(QLatin1Char('\n')), h->traceLines());

    tools().setKeepAliveHidden(false);
    for (int row = 0; row < form.List1->count(); ++row)
        QVERIFY(!form.List1->isRowHidden(row));
    QCOMPARE(form.List1->count(), 7);
    QCOMPARE(h->selectedTraceRow(), 6);
}

void TestWorkbench::arrivalTimesAreMonotonicAndShownOnlyWhenOn()
{
    showAndActivate();
    Form1& form = *h->form;
    const QRect listGeometry = form.List1->geometry();
    for (int i = 0; i < 20; ++i) {
        form.AppendTrace(QStringLiteral("line %1").arg(i), true);
        if (i % 5 == 0)
            QTest::qWait(15);
    }
    QCoreApplication::processEvents();
    const QRect viewportOff = form.List1->viewport()->geometry();
    for (int row = 1; row < form.List1->count(); ++row)
        QVERIFY(form.List1->arrivalOf(row) >= form.List1->arrivalOf(row - 1));
    QVERIFY(form.List1->arrivalOf(19) - form.List1->arrivalOf(0) >= 40);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(qAbs(now - form.List1->arrivalOf(19)) < 60000);

    // Off: no gutter, the lines use the whole list, copies carry no times.
    QVERIFY(!tools().timesShown());
    QVERIFY(!tools().gutter()->isVisible());
    tools().copyAll();
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("line 0\n")));

    tools().showTimesAction()->trigger();
    QVERIFY(tools().timesShown());
    QVERIFY(tools().gutter()->isVisible());
    const QRect viewportOn = form.List1->viewport()->geometry();
    QCOMPARE(viewportOn.left(), viewportOff.left() + tools().gutter()->width());
    QCOMPARE(tools().gutter()->geometry().right() + 1, viewportOn.left());
    QVERIFY(tools().gutter()->width() >=
            form.List1->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")));
    // The list keeps its place and size, and its lines their texts.
    QCOMPARE(form.List1->geometry(), listGeometry);
    QCOMPARE(form.List1->item(7)->text(), QStringLiteral("line 7"));
    const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"));
    QVERIFY(clock.match(tools().arrivalText(7)).hasMatch());
    QCOMPARE(tools().arrivalText(7),
             QDateTime::fromMSecsSinceEpoch(form.List1->arrivalOf(7)).toString("HH:mm:ss.zzz"));
    // The gutter draws something beside the lines; with times off again it is gone.
    const QImage gutter = tools().gutter()->grab().toImage();
    bool drawn = false;
    for (int x = 0; x < gutter.width() && !drawn; ++x)
        drawn = gutter.pixelColor(x, form.List1->visualItemRect(form.List1->item(19)).center().y()) !=
                gutter.pixelColor(0, 0);
    QVERIFY(drawn);

    tools().showTimesAction()->trigger();
    QVERIFY(!tools().gutter()->isVisible());
    QCOMPARE(form.List1->viewport()->geometry(), viewportOff);
}

void TestWorkbench::showingTimesIsKeptInTheViewFile()
{
    QVERIFY(!QFile::exists(TraceWorkbench::defaultViewSettingsPath()));
    tools().setTimesShown(true);
    QVERIFY(QFile::exists(TraceWorkbench::defaultViewSettingsPath()));
    // A new window shows them from the start.
    h->loadThenClear();
    QVERIFY(tools().timesShown());
    QVERIFY(tools().gutter()->isVisibleTo(h->form->List1));
    tools().setTimesShown(false);
    h->loadThenClear();
    QVERIFY(!tools().timesShown());
    // The persisted fields know nothing of it.
    h->form->Form_Unload();
    for (const QString& key : h->store.values.keys())
        QVERIFY2(!key.contains(QStringLiteral("Arrival"), Qt::CaseInsensitive), qPrintable(key));
}

void TestWorkbench::lineToolTips()
{
    showAndActivate();
    Form1& form = *h->form;
    form.AppendTrace(QStringLiteral("first"), false);
    QTest::qWait(30);
    const QString longLine = QStringLiteral("<b>long</b> ") + QString(600, QLatin1Char('y'));
    form.AppendTrace(longLine, false);
    form.AppendTrace(QStringLiteral("short"), false);

    const QString first = tools().toolTipFor(0);
    QCOMPARE(first, QStringLiteral("Arrived ") + tools().arrivalText(0));
    const QString second = tools().toolTipFor(1);
    const qint64 gap = form.List1->arrivalOf(1) - form.List1->arrivalOf(0);
    QVERIFY(gap >= 25);
    QVERIFY2(second.contains(TraceText::sinceLineBefore(gap) + QStringLiteral(" after the line before")),
             qPrintable(second));
    QVERIFY(second.endsWith(QStringLiteral("\n\n") + longLine));
    QVERIFY(!tools().toolTipFor(2).contains(QStringLiteral("short")));

    // Shown as plain text when the pointer rests on the line.
    const QRect rect = form.List1->visualItemRect(form.List1->item(1));
    QHelpEvent help(QEvent::ToolTip, rect.center(), form.List1->viewport()->mapToGlobal(rect.center()));
    QApplication::sendEvent(form.List1->viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(plainOfToolTip(QToolTip::text()), second);
    QToolTip::hideText();

    QCOMPARE(TraceText::sinceLineBefore(250), QStringLiteral("+250 ms"));
    QCOMPARE(TraceText::sinceLineBefore(61005), QStringLiteral("+61.005 s"));
}

void TestWorkbench::clippedLabelsHaveTheirWholeTextAsToolTip_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cut");
    QTest::newRow("Label4, a line summary") << "Label4"
                                            << "LineRef:1<<callRef:1001<<LineLabel:Line 1" << true;
    QTest::newRow("Label4, short") << "Label4"
                                   << "Mic" << false;
    QTest::newRow("Label3, markup") << "Label3"
                                    << "<b>QELT-PC</b> is running a long time" << true;
    QTest::newRow("Label3, fits") << "Label3"
                                  << "QELT-PC Running" << false;
    QTest::newRow("lblAcdStatus, two lines") << "lblAcdStatus"
                                             << "Ready\nsince 10:00" << true;
    QTest::newRow("lblAcdStatus, long") << "lblAcdStatus"
                                        << "Agent 4711 is logged in, not ready: lunch break" << true;
    QTest::newRow("lblAcdStatus, fits") << "lblAcdStatus"
                                        << "Login OK" << false;
}

void TestWorkbench::clippedLabelsHaveTheirWholeTextAsToolTip()
{
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(bool, cut);
    showAndActivate();
    auto* l = h->control<QLabel>(label);
    QVERIFY(l);
    const QRect geometry = l->geometry();
    l->setText(QStringLiteral("a text far too long for any of these labels to show whole"));
    QHelpEvent first(QEvent::ToolTip, QPoint(2, 2), l->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(l, &first);
    QVERIFY(!l->toolTip().isEmpty());

    l->setText(text);
    QCOMPARE(labelTextIsCut(*l), cut);
    // As the pointer rests on it.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), l->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(l, &help);
    QCOMPARE(l->toolTip().isEmpty(), !cut);
    if (cut)
        QCOMPARE(plainOfToolTip(l->toolTip()), text);
    // Drawing it gives the same.
    l->setText(QStringLiteral("x"));
    l->repaint();
    QVERIFY(l->toolTip().isEmpty());
    l->setText(text);
    l->repaint();
    QCOMPARE(l->toolTip().isEmpty(), !cut);
    QCOMPARE(l->text(), text);
    QCOMPARE(l->geometry(), geometry);
}

void TestWorkbench::framesDrawTheirBorderAboveEveryControl()
{
    showAndActivate();
    const QList<QGroupBox*> frames = h->form->findChildren<QGroupBox*>();
    QCOMPARE(frames.size(), 11);
    for (QGroupBox* frame : frames) {
        // The frame alone, without its controls.
        QImage image(frame->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        frame->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        const int line = firstLineRow(image, frame->width() - 12);
        int topmost = frame->height();
        for (const QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            topmost = qMin(topmost, child->geometry().top());
        const QString what =
            frame->title() + QStringLiteral(": border at %1, first control at %2").arg(line).arg(topmost);
        QVERIFY2(line >= 0, qPrintable(what));
        // On the caption's line, above every control of the frame.
        QVERIFY2(line < topmost, qPrintable(what));
        QVERIFY2(line <= frame->fontMetrics().height(), qPrintable(what));
    }
}

QTEST_MAIN(TestWorkbench)
#include "tst_workbench.moc"
