/*
 * Runs a Form1 window and its TraceWorkbench through their actions, keys, find bar, time gutter,
 * tool tips and saved files, and compares what comes out with the lines and clocks the list itself
 * holds. init() builds a new FormHarness before each test function and each data row, and
 * cleanup() destroys it; both delete the view settings file, so no choice made in one test reaches
 * the next. Functions ending in _data fill tables whose columns the test of the same name fetches
 * by name. Tests that depend on focus, window shortcuts or painting call showAndActivate() first.
 * The helpers at the top read the saved CSV back and measure colours and pixels independently of
 * the code under test.
 */
#include "formharness.h"
#include "gui/app/findbar.h"
#include "gui/app/labeltips.h"
#include "gui/app/tracelist.h"
#include "gui/app/tracetext.h"
#include "gui/app/tracetools.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <cmath>

namespace {

// A small reader of the CSV the trace is saved as (RFC 4180): fields in
// double quotes or bare, a doubled quote inside quotes, records ended by CRLF
// or LF outside quotes.
QList<QStringList> readCsv(const QString& text, bool* wellFormed)
{
    // A finished field moves from field to record at a comma or line end, and a finished record
    // moves to records at a line end or at the end of the text.
    QList<QStringList> records;
    QStringList record;
    QString field;
    // quoted stays true from a field's opening quote to the end of that field, while inQuotes is
    // true only between the quotes. The difference catches text after a closing quote: in "a"b the
    // b arrives with inQuotes false and quoted true, and the input is marked as malformed.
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
                // Inside quotes a quote is either half of a doubled one or the closing one, and
                // only the next character tells. For "a""b" the third quote is skipped by the
                // extra ++i and the field becomes a"b.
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
            // A quote may open a field only at its very start; in ab"c" the field already holds
            // ab, so the input is malformed. Reading goes on all the same, and the caller must
            // look at wellFormed as well as at the records.
            if (!field.isEmpty() || quoted)
                *wellFormed = false;
            inQuotes = true;
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            endField();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            // Only the CR of a CR LF pair outside quotes is dropped, and the LF after it then ends
            // the record. A CR inside quotes never comes here and stays in the field, which the
            // rows with line breaks in their text rely on.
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
    // The text ended before the closing quote came.
    if (inQuotes)
        *wellFormed = false;
    // Takes in a last record that has no line end: for a,b the record holds a and the field holds
    // b at this point. After a final line end both are empty, so no extra empty record is added.
    if (!field.isEmpty() || !record.isEmpty()) {
        endField();
        records.append(record);
    }
    return records;
}

// Counts the times a widget shows.
class ShowCounter : public QObject
{
public:
    // Read directly by the test. It grows by one for each Show event of a widget this object is
    // installed on as an event filter.
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++count;
        // False lets the event go on to the widget; true would keep the widget from handling its
        // own showing.
        return false;
    }
};

// Relative luminance of an sRGB colour, from 0 for black to 1 for white. The three weights add up
// to 1, green counting most because the eye is most sensitive to it. Alpha plays no part.
double luminance(const QColor& colour)
{
    // Undoes the sRGB transfer curve, which is a straight line near black and a power curve above
    // it. The weights hold for linear light only, so this has to come before the sum.
    const auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// Contrast ratio of two colours in either order, from 1 for equal colours to 21 for black on
// white: (1 + 0.05) / (0 + 0.05). The added 0.05 also keeps the divisor above zero.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Turns a tool tip's HTML back into the text a user reads. If the tip had not escaped its text, a
// line such as <b>long</b> would come back as long, and the comparison with the original line
// would fail.
QString plainOfToolTip(const QString& tip)
{
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// Gives the exact bytes, as the file is opened without the text flag and no line ends are
// translated. A file that cannot be opened gives a marker instead of an empty array, so it cannot
// pass for an empty file.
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
    // The background is sampled in the same column at half height, so the caller has to pick a
    // column where nothing is drawn there. Lightness runs from 0 to 255, and a difference of up to
    // 12 still counts as background. The result is -1 when the upper half holds no such row.
    const QColor background = image.pixelColor(x, image.height() / 2);
    for (int y = 0; y < image.height() / 2; ++y) {
        const QColor c = image.pixelColor(x, y);
        if (qAbs(c.lightness() - background.lightness()) > 12)
            return y;
    }
    return -1;
}

} // namespace

// Qt Test finds the tests through the meta-object and runs the private slots in the order they are
// declared, so a new test must be declared among them. initTestCase() runs once at the start,
// init() and cleanup() around each test function and each data row.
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
    void copyStaysWithTheFocusedControl();
    void traceKeysWorkFromEveryControl_data();
    void traceKeysWorkFromEveryControl();
    void traceKeysTakeNoKeyOfAControl();
    void find_data();
    void find();
    void findSelectsAsAClickDoesAndF3Repeats();
    void hidingKeepAliveLinesChangesNoIndex();
    void arrivalTimesAreMonotonicAndShownOnlyWhenOn();
    void showingTimesIsKeptInTheViewFile();
    void lineToolTips();
    void timesFollowTheWallClockThroughItsSteps();
    void screenShowsTheLinesThroughABurst_data();
    void screenShowsTheLinesThroughABurst();
    void clippedLabelsHaveTheirWholeTextAsToolTip_data();
    void clippedLabelsHaveTheirWholeTextAsToolTip();
    void framesDrawTheirBorderAboveEveryControl();
    void everyButtonIsNamedAndNoDescriptionIsMarkup();
    void noMatchIsAnnounced();
    void arrivalTimesAreReadable_data();
    void arrivalTimesAreReadable();
    void saveAsAddsTheFiltersSuffixAndRemembersTheFilter();

private:
    // Checks with QVERIFY, so it has to return void: a failed check leaves the function with a
    // plain return.
    void showAndActivate();
    // Asks the harness at each call instead of keeping a reference, so that a test which calls
    // loadThenClear() again midway reaches the workbench of the form the harness then holds.
    TraceWorkbench& tools() const { return *h->form->traceTools; }

    // Set by init() and null again after cleanup(), so it can be used only inside a test.
    std::unique_ptr<FormHarness> h;
};

void TestWorkbench::initTestCase()
{
    // Sends the standard writable locations to test folders instead of the user's own. It has to
    // run before init() first asks for the view settings path, and Qt Test calls initTestCase()
    // before any init().
    QStandardPaths::setTestModeEnabled(true);
}

void TestWorkbench::init()
{
    // Must come before the harness loads its form, since a new window takes its view choices from
    // this file. One left by a run that broke off would start the test with the times already on.
    QFile::remove(TraceWorkbench::defaultViewSettingsPath());
    h = std::make_unique<FormHarness>();
    h->loadThenClear();
}

void TestWorkbench::cleanup()
{
    // The form goes first, so that the file is deleted after anything the form may still write to
    // it while closing.
    h.reset();
    QFile::remove(TraceWorkbench::defaultViewSettingsPath());
}

void TestWorkbench::showAndActivate()
{
    // Showing a window and making it active are both asynchronous, so each is waited for. Key
    // presses reach shortcuts and controls take focus only in an active window, and pictures taken
    // from the screen need an exposed one.
    h->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h->form.get()));
    h->form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h->form.get()));
}

void TestWorkbench::contextMenuListsTheActionsInOrder()
{
    // The caller owns each menu that createContextMenu() returns. Deleting it also takes it out of
    // its parent form, so holding it in a unique_ptr does not lead to a second delete.
    std::unique_ptr<QMenu> menu(tools().createContextMenu(h->form.get()));
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    // Separators are written as "-", so the comparison covers the grouping of the actions as well
    // as their names and order.
    QCOMPARE(texts, (QStringList{"Copy", "Copy All", "Save Trace As\u2026", "-", "Find\u2026", "Go to Trace",
                                 "-", "Show Arrival Times", "Hide Keep-Alive Lines", "Follow New Lines", "-",
                                 "Calls\u2026", "-", "Clear Trace"}));
    // In the window's own font, as the rest of the console.
    QCOMPARE(menu->font(), h->form->font());
    // Copy needs a selected line; both toggles start off.
    QVERIFY(!tools().copyAction()->isEnabled());
    QVERIFY(tools().showTimesAction()->isCheckable() && !tools().showTimesAction()->isChecked());
    QVERIFY(tools().hideKeepAliveAction()->isCheckable() && !tools().hideKeepAliveAction()->isChecked());
    // The true makes the added line the selected one, which is what Copy needs. The menu is then
    // made anew, and Copy must be enabled from there on.
    h->form->AppendTrace(QStringLiteral("a line"), true);
    menu.reset(tools().createContextMenu(h->form.get()));
    QVERIFY(tools().copyAction()->isEnabled());
    QCOMPARE(tools().copyAction()->shortcut(), QKeySequence(QKeySequence::Copy));
    QCOMPARE(tools().findAction()->shortcut(), QKeySequence(QKeySequence::Find));
    QCOMPARE(tools().findNextAction()->shortcut(), QKeySequence(Qt::Key_F3));
    QCOMPARE(tools().findPreviousAction()->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F3));
    QCOMPARE(tools().goToTraceAction()->shortcut(), TraceWorkbench::GoToTraceKey());
    // With this policy the list emits customContextMenuRequested instead of handling the request
    // itself, which is what lets the workbench show its own menu.
    QCOMPARE(h->form->List1->contextMenuPolicy(), Qt::CustomContextMenu);
}

void TestWorkbench::clearTraceRunsTheButtonsHandler()
{
    Form1& form = *h->form;
    // The selected line is number 20, in the middle of the 50, so clearing has to drop a current
    // item that is not at either end.
    for (int i = 0; i < 50; ++i)
        form.AppendTrace(QStringLiteral("line %1").arg(i), i == 20);
    form.txtPhoneNumber->setText(QStringLiteral("5551234"));
    tools().clearAction()->trigger();
    QCOMPARE(form.List1->count(), 0);
    QCOMPARE(form.List1->currentItem(), nullptr);
    // Clearing concerns the trace alone: no call is logged, no error is shown and the phone number
    // typed before stays in its field.
    QVERIFY(h->log.calls().isEmpty());
    QVERIFY(h->errorBox.texts.isEmpty());
    QCOMPARE(form.txtPhoneNumber->text(), QStringLiteral("5551234"));
}

// Each row is a text that one of the output forms could spoil: line breaks, quotes and commas need
// quoting in CSV, markup and entities could be taken for HTML, and blanks or tabs at the ends
// could be trimmed.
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
    // QString::fromUtf8() drops a BOM at the very start of its input. This text is always the
    // second line written, so its BOMs stand inside the file and have to survive.
    QTest::newRow("BOM") << QStringLiteral("\uFEFFstarts with a BOM \uFEFF");
    QTest::newRow("blanks") << QStringLiteral("  padded  ");
    // The last character lies outside the basic plane and takes two QChars, so cutting or
    // converting text one QChar at a time would break it.
    QTest::newRow("non-ASCII") << QStringLiteral("Gr\u00fc\u00dfe \u65e5\u672c \U0001F600");
    // The line is 200,000 + 5 = 200,005 characters long, and its distinct ending shows up any
    // cutting at a length limit.
    QTest::newRow("very long") << QString(200000, QLatin1Char('x')) + QStringLiteral("<end>");
}

void TestWorkbench::copyAndSaveKeepEveryLineExact()
{
    QFETCH(QString, text);
    Form1& form = *h->form;
    // The text under test stands between two others and is the only one added as selected, so Copy
    // must take the selected line and not simply the first or the last.
    form.AppendTrace(QStringLiteral("before"), false);
    form.AppendTrace(text, true);
    form.AppendTrace(QStringLiteral("after"), false);
    const QStringList lines{QStringLiteral("before"), text, QStringLiteral("after")};

    // A known text goes in first, so a Copy that does nothing is noticed. This matters most for
    // the empty row, where a clipboard that was empty already would look like success.
    QGuiApplication::clipboard()->setText(QStringLiteral("<old clipboard>"));
    tools().copyAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    tools().copyAllAction()->trigger();
    // Lines are joined by a single LF with none after the last one.
    QCOMPARE(QGuiApplication::clipboard()->text(), lines.join(QLatin1Char('\n')));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString plainPath = dir.filePath(QStringLiteral("trace.txt"));
    QVERIFY(tools().saveTo(plainPath, TraceWorkbench::FileFormat::PlainText));
    // Compared as bytes: the file is UTF-8 with no BOM in front, no CR added to the line ends and
    // no line end after the last line.
    QCOMPARE(readAll(plainPath), lines.join(QLatin1Char('\n')).toUtf8());

    const QString csvPath = dir.filePath(QStringLiteral("trace.csv"));
    QVERIFY(tools().saveTo(csvPath, TraceWorkbench::FileFormat::Csv));
    bool wellFormed = false;
    const QList<QStringList> records = readCsv(QString::fromUtf8(readAll(csvPath)), &wellFormed);
    QVERIFY(wellFormed);
    // One header and three lines make four records, also for the texts with line breaks in them,
    // because those breaks stand inside quotes.
    QCOMPARE(records.size(), 4);
    QCOMPARE(records.at(0), (QStringList{"Arrival", "Text"}));
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(records.at(row + 1).size(), 2);
        // The CSV has its arrival column even while the times are off; the switch changes only
        // Copy All and the plain file.
        QCOMPARE(records.at(row + 1).at(0), TraceText::fileTime(form.List1->arrivalOf(row)));
        QCOMPARE(records.at(row + 1).at(1), lines.at(row));
    }

    // With the times shown, each copied or saved plain line starts with its time.
    tools().setTimesShown(true);
    // The time and a tab go once before each trace line, not before each line of the file:
    // "first\nsecond\n" gets a single time, in front of first.
    QStringList timed;
    for (int row = 0; row < 3; ++row)
        timed.append(TraceText::fileTime(form.List1->arrivalOf(row)) + QLatin1Char('\t') + lines.at(row));
    tools().copyAllAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), timed.join(QLatin1Char('\n')));
    QVERIFY(tools().saveTo(plainPath, TraceWorkbench::FileFormat::PlainText));
    QCOMPARE(readAll(plainPath), timed.join(QLatin1Char('\n')).toUtf8());
    // Copy gives the bare text even while the times are shown, unlike Copy All.
    tools().copyAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), text);

    // Nothing of it changed a line.
    QCOMPARE(h->traceLines(), lines);
    // The error box is a recorder in the harness, so an unexpected message appears here as a text
    // instead of stopping the test in a modal dialog.
    QVERIFY(h->errorBox.texts.isEmpty());
}

void TestWorkbench::saveAsAsksThenWritesAndACancelWritesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    h->form->AppendTrace(QStringLiteral("one"), true);
    h->form->AppendTrace(QStringLiteral("two"), true);
    int asked = 0;
    // Starts without a value, which the workbench takes as a cancelled dialog. The function set
    // below reads it by reference, so assigning a choice later changes the next answer without
    // setting the function again.
    std::optional<TraceWorkbench::SaveChoice> answer;
    tools().setSaveDialog([&](QWidget* parent) {
        ++asked;
        // QCOMPARE leaves the function with a plain return when it fails, which does not compile
        // in a function that returns a value. The inner lambda returns void and gives the macro a
        // place to return from.
        [&] { QCOMPARE(parent, h->form.get()); }();
        return answer;
    });

    tools().saveAction()->trigger();
    QCOMPARE(asked, 1);
    // The question was asked once, and its cancelling left neither a file nor an error message
    // behind.
    QVERIFY(QDir(dir.path()).isEmpty());
    QVERIFY(h->errorBox.texts.isEmpty());

    answer =
        TraceWorkbench::SaveChoice{dir.filePath(QStringLiteral("t.csv")), TraceWorkbench::FileFormat::Csv};
    tools().saveAction()->trigger();
    QCOMPARE(asked, 2);
    bool wellFormed = false;
    const QList<QStringList> records = readCsv(QString::fromUtf8(readAll(answer->path)), &wellFormed);
    QVERIFY(wellFormed);
    // The header and the two lines. The record at index 2 is therefore the second trace line.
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
    // A failed save does two things: saveTo() returns false for its caller, and exactly one
    // message appears for the user. The message has to name the path, which is checked through the
    // folder's name in it.
    QCOMPARE(h->errorBox.texts.size(), 1);
    QCOMPARE(h->errorBox.captions, QStringList{QStringLiteral("QELT API Tester")});
    QVERIFY2(h->errorBox.texts.first().contains(QStringLiteral("no such folder")),
             qPrintable(h->errorBox.texts.first()));
    QVERIFY(!QFile::exists(missing));

    // A path that is a folder: the folder stays as it was.
    h->errorBox.texts.clear();
    // Opening a folder for writing fails even though its parent exists and can be written to, so
    // this failure comes by another way than the missing folder above. The texts were cleared
    // before, so the count of 1 belongs to this save alone.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QVERIFY(!tools().saveTo(dir.filePath(QStringLiteral("sub")), TraceWorkbench::FileFormat::Csv));
    QCOMPARE(h->errorBox.texts.size(), 1);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("sub"))).isDir());
}

void TestWorkbench::copyStaysWithTheFocusedControl()
{
    showAndActivate();
    Form1& form = *h->form;
    // The line is added as selected so that the trace's Copy is enabled. Only then could it take
    // Ctrl+C away from the text field.
    form.AppendTrace(QStringLiteral("the trace line"), true);

    // In a field, Ctrl+C copies the field's text, not the trace line.
    form.txtPhoneNumber->setText(QStringLiteral("5551234"));
    form.txtPhoneNumber->setFocus();
    form.txtPhoneNumber->selectAll();
    // Focus changes go through the event loop, so the test waits for them before it sends a key.
    QTRY_VERIFY(form.txtPhoneNumber->hasFocus());
    QTest::keyClick(form.txtPhoneNumber, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("5551234"));

    form.List1->setFocus();
    QTRY_VERIFY(form.List1->hasFocus());
    QTest::keyClick(form.List1, Qt::Key_C, Qt::ControlModifier);
    // The same key now gives the trace line: what Ctrl+C copies depends on the focus and not on
    // which control has a selection.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("the trace line"));
    QTest::keyClick(form.List1, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(tools().findBar()->isVisible());
    QTRY_VERIFY(tools().findBar()->edit()->hasFocus());
    // Escape closes the bar and gives the focus back to the trace.
    QTest::keyClick(tools().findBar()->edit(), Qt::Key_Escape);
    QVERIFY(!tools().findBar()->isVisible());
    QTRY_VERIFY(form.List1->hasFocus());
}

// Each row names one kind of control that deals with keys in its own way: text fields take letters
// and editing keys, a list-only combo box searches by typed letters, and buttons and check boxes
// react to some keys as a click. control() looks them up by these names.
void TestWorkbench::traceKeysWorkFromEveryControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("text box") << "txtPhoneNumber";
    QTest::newRow("masked text box") << "txtAcdPWD";
    QTest::newRow("editable combo box") << "Combo1";
    QTest::newRow("list-only combo box") << "cmdSoftkeys";
    QTest::newRow("button") << "Command1";
    QTest::newRow("check box") << "chkMuteSpeaker";
}

void TestWorkbench::traceKeysWorkFromEveryControl()
{
    QFETCH(QString, control);
    showAndActivate();
    Form1& form = *h->form;
    // The matches stand at rows 5, 15, 25 and 35, and the search starts from row 0.
    for (int i = 0; i < 40; ++i)
        form.AppendTrace(i % 10 == 5 ? QStringLiteral("match %1").arg(i) : QStringLiteral("line %1").arg(i),
                         false);
    form.List1->setCurrentRow(0);
    auto* start = h->control<QWidget>(control);
    QVERIFY(start);
    // Only the two text boxes are QLineEdits. For the others the cast gives null, and the check
    // for typed text at the end is skipped in the same way.
    if (auto* edit = qobject_cast<QLineEdit*>(start))
        edit->setText(QStringLiteral("typed"));
    const auto focusStart = [&] {
        start->setFocus();
        QTRY_VERIFY(start->hasFocus());
    };
    int saveAsked = 0;
    // Counts the requests and answers without a choice, so the save key can be tested without a
    // dialog on the screen or a file on the disk.
    tools().setSaveDialog([&](QWidget*) {
        ++saveAsked;
        return std::optional<TraceWorkbench::SaveChoice>();
    });
    // Taken before the first key. A key that reached Command1 as a press and set off a call would
    // make the log longer than this.
    const int callsBefore = static_cast<int>(h->log.calls().size());

    // Ctrl+F opens the find bar; Escape gives the focus back to the control.
    focusStart();
    QTest::keyClick(start, Qt::Key_F, Qt::ControlModifier);
    FindBar* bar = tools().findBar();
    QVERIFY(bar->isVisible());
    QTRY_VERIFY(bar->edit()->hasFocus());
    // Typing alone must not move the selection. If it did, row 5 would be current already and the
    // first F3 below would land on row 15.
    QTest::keyClicks(bar->edit(), QStringLiteral("match"));
    QTest::keyClick(bar->edit(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QTRY_VERIFY(start->hasFocus());

    // F3 and Shift+F3 repeat the search from where the focus is.
    QTest::keyClick(start, Qt::Key_F3);
    // From row 0 the keys give 5, then 15, then 5 again with Shift. The bar is closed by now, so
    // the search uses the text left in it, and the focus stays on the control throughout.
    QCOMPARE(h->selectedTraceRow(), 5);
    QTest::keyClick(start, Qt::Key_F3);
    QCOMPARE(h->selectedTraceRow(), 15);
    QTest::keyClick(start, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(h->selectedTraceRow(), 5);
    QVERIFY(start->hasFocus());

    // Ctrl+Shift+S asks where to save.
    QTest::keyClick(start, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(saveAsked, 1);

    // The key of Go to Trace puts the focus on the trace.
    const QKeyCombination goTo = TraceWorkbench::GoToTraceKey()[0];
    // The sequence holds a key and its modifiers in one value, and keyClick() needs them apart.
    // Taking them from GoToTraceKey() lets the test follow a change of that key.
    QTest::keyClick(start, goTo.key(), goTo.keyboardModifiers());
    QTRY_VERIFY(form.List1->hasFocus());

    // None of the keys reached the control itself.
    if (auto* edit = qobject_cast<QLineEdit*>(start))
        QCOMPARE(edit->text(), QStringLiteral("typed"));
    QCOMPARE(static_cast<int>(h->log.calls().size()), callsBefore);
    QVERIFY(h->errorBox.texts.isEmpty());
    QCOMPARE(form.List1->count(), 40);
}

void TestWorkbench::traceKeysTakeNoKeyOfAControl()
{
    const QList<QKeySequence> keys = {tools().findAction()->shortcut(), tools().findNextAction()->shortcut(),
                                      tools().findPreviousAction()->shortcut(),
                                      tools().saveAction()->shortcut(),
                                      tools().goToTraceAction()->shortcut()};
    // These five work wherever the focus is in the window, which is why the rest of the test has
    // to make sure that none of them clashes with a key a control needs.
    for (const QAction* action :
         {tools().findAction(), tools().findNextAction(), tools().findPreviousAction(), tools().saveAction(),
          tools().goToTraceAction()})
        QCOMPARE(action->shortcutContext(), Qt::WindowShortcut);
    // Copy stays with the trace: a field's Ctrl+C is the field's.
    QCOMPARE(tools().copyAction()->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    // No caption of the window gives a mnemonic that one of the keys takes.
    for (const QWidget* w : h->form->findChildren<QWidget*>()) {
        // Captions sit in a different property for each kind of widget. Any other kind leaves the
        // caption empty, which yields no mnemonic.
        QString caption;
        if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            caption = button->text();
        else if (const auto* frame = qobject_cast<const QGroupBox*>(w))
            caption = frame->title();
        else if (const auto* label = qobject_cast<const QLabel*>(w))
            caption = label->text();
        // An ampersand before a letter makes a mnemonic: &File gives Alt+F. A caption without one
        // gives an empty sequence, which must not be looked up in the list.
        const QKeySequence mnemonic = QKeySequence::mnemonic(caption);
        if (!mnemonic.isEmpty())
            QVERIFY2(!keys.contains(mnemonic), qPrintable(w->objectName()));
    }
    // Nor any key that a text box or a combo box acts on by itself.
    const QList<QKeySequence::StandardKey> fieldKeys = {QKeySequence::Copy,
                                                        QKeySequence::Cut,
                                                        QKeySequence::Paste,
                                                        QKeySequence::Undo,
                                                        QKeySequence::Redo,
                                                        QKeySequence::SelectAll,
                                                        QKeySequence::Delete,
                                                        QKeySequence::DeleteEndOfLine,
                                                        QKeySequence::DeleteStartOfWord,
                                                        QKeySequence::DeleteEndOfWord,
                                                        QKeySequence::DeleteCompleteLine,
                                                        QKeySequence::MoveToStartOfLine,
                                                        QKeySequence::MoveToEndOfLine,
                                                        QKeySequence::MoveToNextWord,
                                                        QKeySequence::MoveToPreviousWord,
                                                        QKeySequence::SelectStartOfLine,
                                                        QKeySequence::SelectEndOfLine,
                                                        QKeySequence::SelectNextWord,
                                                        QKeySequence::SelectPreviousWord,
                                                        QKeySequence::Deselect};
    // A standard key stands for whatever the running platform binds to it, often several sequences
    // and sometimes none, so the bindings are asked for here instead of being written out. The
    // result therefore covers the platform the test runs on.
    for (const QKeySequence::StandardKey standard : fieldKeys) {
        for (const QKeySequence& binding : QKeySequence::keyBindings(standard))
            QVERIFY2(!keys.contains(binding), qPrintable(binding.toString()));
    }
}

// from is the current row before the search, or -1 for none. found is the row expected afterwards,
// or -1 when the search must fail.
void TestWorkbench::find_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("found");
    // Lines: 0 "Alpha one", 1 "beta", 2 "ALPHA two", 3 "gamma", 4 "alpha three"
    QTest::newRow("next, any case") << 0 << "alpha" << false << true << 2;
    // Matching case passes over "ALPHA two" at row 2 and goes on to "alpha three" at row 4, where
    // the row above stops at 2.
    QTest::newRow("next, matching case") << 0 << "alpha" << true << true << 4;
    // The search starts after the last line, goes on at row 0 and finds "Alpha one".
    QTest::newRow("next wraps to the top") << 4 << "alpha" << false << true << 0;
    QTest::newRow("previous") << 4 << "alpha" << false << false << 2;
    // Going up from row 0 continues at row 4. "alpha three" differs in case and "gamma" in text,
    // so row 2 is the first match.
    QTest::newRow("previous wraps to the bottom") << 0 << "ALPHA" << true << false << 2;
    // The current line is looked at last, after a full round, so a sole match counts as found and
    // the selection stays on it.
    QTest::newRow("the only match is the current line") << 1 << "beta" << true << true << 1;
    // With no current line, a search forward begins at the top and one backward at the bottom,
    // which gives rows 0 and 4.
    QTest::newRow("nothing selected, next") << -1 << "alpha" << false << true << 0;
    QTest::newRow("nothing selected, previous") << -1 << "alpha" << false << false << 4;
    QTest::newRow("case decides: no match") << 0 << "BETA" << true << true << -1;
    QTest::newRow("no match") << 2 << "delta" << false << true << -1;
    // Any line contains an empty string, so this case needs its own rule: an empty search text
    // finds nothing.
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
    // For -1 no row is set, and the lines were added with false, so that the search meets a list
    // without a selected line.
    if (from >= 0)
        form.List1->setCurrentRow(from);
    FindBar* bar = tools().findBar();
    // The bar is filled in but never opened: findAgain() takes the text and the case setting from
    // its fields whether it is shown or not.
    bar->edit()->setText(needle);
    bar->matchCase()->setChecked(matchCase);

    QCOMPARE(tools().findAgain(forward), found >= 0);
    // A search that fails leaves the selection where it was. The status line below is empty
    // exactly when something was found.
    QCOMPARE(h->selectedTraceRow(), found >= 0 ? found : from);
    QCOMPARE(bar->status().isEmpty(), found >= 0);
    QCOMPARE(form.List1->count(), 5);
}

void TestWorkbench::findSelectsAsAClickDoesAndF3Repeats()
{
    showAndActivate();
    Form1& form = *h->form;
    // The matches stand at rows 50, 150 and 250 of 300, far enough apart for the list to have to
    // scroll to each.
    for (int i = 0; i < 300; ++i)
        form.AppendTrace(i % 100 == 50 ? QStringLiteral("match %1").arg(i) : QStringLiteral("line %1").arg(i),
                         false);
    form.List1->setCurrentRow(0);
    // Made after row 0 was chosen, so the signals it counts come from the search alone.
    QSignalSpy selectionChanged(form.List1, &QListWidget::itemSelectionChanged);

    form.List1->setFocus();
    QTRY_VERIFY(form.List1->hasFocus());
    QTest::keyClick(form.List1, Qt::Key_F, Qt::ControlModifier);
    FindBar* bar = tools().findBar();
    QTRY_VERIFY(bar->edit()->hasFocus());
    // Typed in capitals while the lines have small letters: a bar just opened ignores case.
    QTest::keyClicks(bar->edit(), QStringLiteral("MATCH"));
    QTest::keyClick(bar->edit(), Qt::Key_Return);
    QCOMPARE(h->selectedTraceRow(), 50);
    QCOMPARE(form.List1->currentRow(), 50);
    // The found line replaces the old selection instead of being added to it, as with a plain
    // click.
    QCOMPARE(form.List1->selectedItems().size(), 1);
    QVERIFY(selectionChanged.count() >= 1);
    // The whole row must be inside the viewport. The check is repeated for a while because the
    // list may lay out and scroll after the key was handled.
    QTRY_VERIFY(form.List1->viewport()->rect().contains(form.List1->visualItemRect(form.List1->item(50))));

    // F3 and Shift+F3 repeat the search, in the bar and in the trace.
    QTest::keyClick(bar->edit(), Qt::Key_F3);
    // The rows run 150, 250, then past the end to 50, and with Shift back over the start to 250.
    // The focus moves from the bar to the list on the way without disturbing the place of the
    // search.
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
    // Begins just like a keep-alive line but goes on after it. It has to stay visible, so a
    // keep-alive is recognised by its whole text and not by its beginning.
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
    // Rows 1 and 3 are the two keep-alives. Hiding works on the rows of the view and takes nothing
    // out of the list, so counts, indexes and the selection at row 2 stay as they were.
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
    // Splitting at LF gives back the trace lines because none of the seven contains a line break.
    // The hidden ones are among them.
    QCOMPARE(QGuiApplication::clipboard()->text().split(QLatin1Char('\n')), h->traceLines());

    tools().setKeepAliveHidden(false);
    for (int row = 0; row < form.List1->count(); ++row)
        QVERIFY(!form.List1->isRowHidden(row));
    QCOMPARE(form.List1->count(), 7);
    // Lines raised by the API's signals become the selected line as they arrive, so the selection
    // has moved from row 2 to the newest row, 6. Showing the hidden lines again does not move it.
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
    // Lets the pending layout finish, so that the viewport is measured in its final place before
    // the gutter is switched on.
    QCoreApplication::processEvents();
    const QRect viewportOff = form.List1->viewport()->geometry();
    for (int row = 1; row < form.List1->count(); ++row)
        QVERIFY(form.List1->arrivalOf(row) >= form.List1->arrivalOf(row - 1));
    QVERIFY(form.List1->arrivalOf(19) - form.List1->arrivalOf(0) >= 40);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Compares with the real time to make sure that arrivals are milliseconds since the epoch and
    // not since the start of the program. A minute leaves ample room for a slow machine.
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
    // The gutter takes its room from the viewport inside the list, while the list itself keeps its
    // geometry.
    QCOMPARE(viewportOn.left(), viewportOff.left() + tools().gutter()->width());
    // QRect::right() is the last column inside the rectangle, so the next one, right() + 1, must
    // be the first of the viewport: no gap and no overlap.
    QCOMPARE(tools().gutter()->geometry().right() + 1, viewportOn.left());
    QVERIFY(tools().gutter()->width() >=
            form.List1->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")));
    // The list keeps its place and size, and its lines their texts.
    QCOMPARE(form.List1->geometry(), listGeometry);
    QCOMPARE(form.List1->item(7)->text(), QStringLiteral("line 7"));
    const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"));
    QVERIFY(clock.match(tools().arrivalText(7)).hasMatch());
    // The gutter shows local time with milliseconds, made from the same stored arrival that the
    // tool tips and files use.
    QCOMPARE(tools().arrivalText(7),
             QDateTime::fromMSecsSinceEpoch(form.List1->arrivalOf(7)).toString("HH:mm:ss.zzz"));
    // The gutter draws something beside the lines; with times off again it is gone.
    const QImage gutter = tools().gutter()->grab().toImage();
    // Walks along the middle of row 19, the selected last line, until a pixel differs from the
    // gutter's corner. One such pixel is enough to show that something is drawn beside that line.
    bool drawn = false;
    for (int x = 0; x < gutter.width() && !drawn; ++x)
        drawn = gutter.pixelColor(x, form.List1->visualItemRect(form.List1->item(19)).center().y()) !=
                gutter.pixelColor(0, 0);
    QVERIFY(drawn);

    tools().showTimesAction()->trigger();
    QVERIFY(!tools().gutter()->isVisible());
    // The viewport gets back exactly the room the gutter took.
    QCOMPARE(form.List1->viewport()->geometry(), viewportOff);
}

void TestWorkbench::showingTimesIsKeptInTheViewFile()
{
    // init() has removed the file, and loading a form must not create it by itself. Only then does
    // its presence below prove that setTimesShown() wrote it.
    QVERIFY(!QFile::exists(TraceWorkbench::defaultViewSettingsPath()));
    tools().setTimesShown(true);
    // The choice is written as soon as it is made and does not wait for the window to close.
    QVERIFY(QFile::exists(TraceWorkbench::defaultViewSettingsPath()));
    // A new window shows them from the start.
    h->loadThenClear();
    QVERIFY(tools().timesShown());
    // This window is never shown, so isVisible() would be false in any case. isVisibleTo() asks
    // whether the gutter would appear if the list did.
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
    // Makes a gap that can be measured before the second line. The check below accepts 25 ms
    // because timers may fire a little early.
    QTest::qWait(30);
    // The line has 12 + 600 = 612 characters, too many to fit, so its tip must repeat the whole
    // text. It also starts with markup, which the tip has to show as characters.
    const QString longLine = QStringLiteral("<b>long</b> ") + QString(600, QLatin1Char('y'));
    form.AppendTrace(longLine, false);
    form.AppendTrace(QStringLiteral("short"), false);

    const QString first = tools().toolTipFor(0);
    // The first line has none before it, so its tip holds the arrival and nothing else. Comparing
    // the whole string rules out an added gap.
    QCOMPARE(first, QStringLiteral("Arrived ") + tools().arrivalText(0));
    const QString second = tools().toolTipFor(1);
    const qint64 gap = form.List1->steadyOf(1) - form.List1->steadyOf(0);
    QVERIFY(gap >= 25);
    QVERIFY2(second.contains(TraceText::sinceLineBefore(gap) + QStringLiteral(" after the line before")),
             qPrintable(second));
    QVERIFY(second.endsWith(QStringLiteral("\n\n") + longLine));
    // A line that fits in the list can be read there, so its tip does not repeat it.
    QVERIFY(!tools().toolTipFor(2).contains(QStringLiteral("short")));

    // Shown as plain text when the pointer rests on the line.
    const QRect rect = form.List1->visualItemRect(form.List1->item(1));
    // Made by hand to avoid waiting for the pointer to rest. It goes to the viewport, since that
    // is the widget under the pointer in an item view, with a position in the viewport's
    // coordinates.
    QHelpEvent help(QEvent::ToolTip, rect.center(), form.List1->viewport()->mapToGlobal(rect.center()));
    QApplication::sendEvent(form.List1->viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(plainOfToolTip(QToolTip::text()), second);
    QToolTip::hideText();

    // Gaps below a second are given in milliseconds. Longer ones are given in seconds with three
    // decimals and no minutes: 61005 ms is 61 s and 5 ms, so "+61.005 s".
    QCOMPARE(TraceText::sinceLineBefore(250), QStringLiteral("+250 ms"));
    QCOMPARE(TraceText::sinceLineBefore(61005), QStringLiteral("+61.005 s"));
}

void TestWorkbench::timesFollowTheWallClockThroughItsSteps()
{
    Form1& form = *h->form;
    // The wall clock as the system keeps it: stepped back 30.7 s, then on
    // after a suspend of an hour, then across midnight into a new year.
    const QList<qint64> wall{
        QDateTime(QDate(2026, 12, 31), QTime(19, 57, 13, 865)).toMSecsSinceEpoch(),
        QDateTime(QDate(2026, 12, 31), QTime(19, 56, 43, 159)).toMSecsSinceEpoch(),
        QDateTime(QDate(2026, 12, 31), QTime(20, 56, 43, 200)).toMSecsSinceEpoch(),
        QDateTime(QDate(2026, 12, 31), QTime(20, 56, 43, 300)).toMSecsSinceEpoch(),
        QDateTime(QDate(2027, 1, 1), QTime(0, 0, 1, 5)).toMSecsSinceEpoch(),
    };
    // Counts the readings and picks the next time. qMin() holds the index at the last entry, so a
    // surplus reading would not run past the list but would make the count differ below.
    qsizetype read = 0;
    form.List1->setWallClock([&] { return wall.at(qMin(read++, wall.size() - 1)); });
    QELTApi* api = form.oQELT.get();
    emit api->MicVolume(1, 0);
    QTest::qWait(20);
    emit api->MicVolume(2, 0);
    QTest::qWait(20);
    emit api->ConnectionKeepAlive();
    QTest::qWait(20);
    emit api->MicVolume(3, 0);
    emit api->SnapShotEnd();
    QCOMPARE(form.List1->count(), 5);
    // Five lines and five readings: the clock is read once per line, and the gutter, tips and
    // files later use the stored value.
    QCOMPARE(read, wall.size());

    // Each line shows the wall clock as read when it came, in the order it came.
    QStringList files;
    for (int row = 0; row < 5; ++row) {
        // The second line is 30.706 s earlier than the first by the wall clock. It still stays
        // second and keeps the earlier time, as lines are neither sorted nor corrected.
        QCOMPARE(form.List1->arrivalOf(row), wall.at(row));
        QCOMPARE(tools().arrivalText(row),
                 QDateTime::fromMSecsSinceEpoch(wall.at(row)).toString("HH:mm:ss.zzz"));
        QVERIFY(tools().toolTipFor(row).startsWith(QStringLiteral("Arrived ") + tools().arrivalText(row)));
        files.append(QDateTime::fromMSecsSinceEpoch(wall.at(row)).toString("yyyy-MM-ddTHH:mm:ss.zzz"));
    }
    // The files carry the full local date, without which 00:00:01 after midnight would look
    // earlier than the line before it.
    QCOMPARE(files.first(), QStringLiteral("2026-12-31T19:57:13.865"));
    QCOMPARE(files.last(), QStringLiteral("2027-01-01T00:00:01.005"));

    // The time between lines comes from the monotonic clock: never the 30 s
    // back or the hour forward of the wall clock.
    const auto since = [&](int row) {
        const QString tip = tools().toolTipFor(row);
        // Takes both forms of the gap back to milliseconds: "+20 ms" fills only the first group
        // and gives 20, while "+61.005 s" fills both and gives 61 x 1000 + 5 = 61005.
        const QRegularExpression after(
            QStringLiteral("\n\\+(\\d+)(?:\\.(\\d{3}) s| ms) after the line before"));
        const QRegularExpressionMatch m = after.match(tip);
        // No gap in the tip gives -1, which equals no real difference and so fails the comparisons
        // below.
        if (!m.hasMatch())
            return qint64(-1);
        return m.captured(2).isEmpty() ? m.captured(1).toLongLong()
                                       : m.captured(1).toLongLong() * 1000 + m.captured(2).toLongLong();
    };
    for (int row = 1; row < 5; ++row) {
        const qint64 steady = form.List1->steadyOf(row) - form.List1->steadyOf(row - 1);
        // The waits add up to 60 ms. A limit of 5 s allows for a slow machine and still rules out
        // the 30 s and the hour by which the wall clock jumps.
        QVERIFY2(steady >= 0 && steady < 5000, qPrintable(QString::number(steady)));
        QCOMPARE(since(row), steady);
    }
    QVERIFY(since(1) >= 15);
    QVERIFY(!tools().toolTipFor(0).contains(QStringLiteral("after the line before")));

    // A hidden keep-alive line is not the line before: the line after it
    // counts from the line shown before it.
    tools().setKeepAliveHidden(true);
    QVERIFY(form.List1->isRowHidden(2));
    // With row 2 hidden, row 3 counts from row 1. Two waits of 20 ms lie between them, so at least
    // 35 ms is expected where the gap from row 2 has only one. The tip is worked out from what is
    // visible now and not fixed when the line arrives.
    QCOMPARE(since(3), form.List1->steadyOf(3) - form.List1->steadyOf(1));
    QVERIFY(since(3) >= 35);
    tools().setKeepAliveHidden(false);
    QCOMPARE(since(3), form.List1->steadyOf(3) - form.List1->steadyOf(2));

    // Copies and both saved forms carry the date with the time.
    tools().setTimesShown(true);
    tools().copyAll();
    const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(copied.size(), 5);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString plainPath = dir.filePath(QStringLiteral("trace.txt"));
    const QString csvPath = dir.filePath(QStringLiteral("trace.csv"));
    QVERIFY(tools().saveTo(plainPath, TraceWorkbench::FileFormat::PlainText));
    QVERIFY(tools().saveTo(csvPath, TraceWorkbench::FileFormat::Csv));
    const QStringList saved = QString::fromUtf8(readAll(plainPath)).split(QLatin1Char('\n'));
    bool wellFormed = false;
    const QList<QStringList> records = readCsv(QString::fromUtf8(readAll(csvPath)), &wellFormed);
    QVERIFY(wellFormed);
    // The header and the five lines, so the record of a row is at row + 1.
    QCOMPARE(records.size(), 6);
    for (int row = 0; row < 5; ++row) {
        const QString line = form.List1->item(row)->text();
        // The clipboard, the plain file and the CSV must agree on the time. The first two put a
        // tab after it, while the CSV has it in a column of its own.
        QCOMPARE(copied.at(row), files.at(row) + QLatin1Char('\t') + line);
        QCOMPARE(saved.at(row), files.at(row) + QLatin1Char('\t') + line);
        QCOMPARE(records.at(row + 1), (QStringList{files.at(row), line}));
    }
}

// The rows vary what lies over or beside the lines while they scroll: the gutter, the open find
// bar and the place of the pointer. events is the total number of line updates, the first 20 of
// which come before the burst.
void TestWorkbench::screenShowsTheLinesThroughABurst_data()
{
    QTest::addColumn<bool>("times");
    QTest::addColumn<bool>("find");
    QTest::addColumn<int>("events");
    QTest::addColumn<bool>("pointerOnBar");
    QTest::newRow("times, find bar, pointer on it") << true << true << 3000 << true;
    // More events than the list keeps, so old lines are also removed at the top while new ones
    // arrive at the bottom.
    QTest::newRow("times, find bar, pointer on it, past the limit") << true << true << 34000 << true;
    QTest::newRow("times, find bar, pointer on the lines") << true << true << 3000 << false;
    QTest::newRow("times, no find bar") << true << false << 3000 << true;
    QTest::newRow("no times, find bar, pointer on it") << false << true << 3000 << true;
}

void TestWorkbench::screenShowsTheLinesThroughABurst()
{
    QFETCH(bool, times);
    QFETCH(bool, find);
    QFETCH(int, events);
    QFETCH(bool, pointerOnBar);
    // A steady cursor in the find field, so that two pictures of it match.
    QApplication::setCursorFlashTime(0);
    showAndActivate();
    Form1& form = *h->form;
    tools().setTimesShown(times);
    QELTApi* api = form.oQELT.get();
    // Raises one line event whose party name carries the number padded to five digits: 7 becomes
    // storm00007. Each line is thus different while all have the same length, so a row painted
    // with another row's text can be told apart.
    const auto lineUpdate = [&](int i) {
        emit api->LineUpdate(1, 5000, QStringLiteral("Line 1"), QStringLiteral("1001"), 2,
                             QStringLiteral("storm%1").arg(i, 5, 10, QLatin1Char('0')), 1, 0, 1);
    };
    // Lines already in the list count towards the total expected at the end.
    const int before = h->form->List1->count();
    for (int i = 0; i < 20; ++i)
        lineUpdate(i);
    QTest::qWait(30);
    // The user clicks a line, then opens the find bar.
    QTest::mouseClick(form.List1->viewport(), Qt::LeftButton, {}, QPoint(40, 5));
    if (find) {
        QTest::keyClick(form.List1, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(tools().findBar()->edit()->hasFocus());
    }
    QTest::qWait(30);
    // The pointer moves about while the lines come in: over the find bar
    // (or where it stands when open), or over the lines below it.
    const QRect barPlace = tools().findBar()->geometry();
    // The bar's place is in the form's coordinates, while the mouse events go to the viewport,
    // hence the mapping. For the lines, the point is three text heights below the bar's lower edge
    // and 40 pixels in.
    const QPoint pointer = pointerOnBar ? form.List1->viewport()->mapFrom(&form, barPlace.center())
                                        : form.List1->viewport()->mapFrom(&form, barPlace.bottomLeft()) +
                                              QPoint(40, 3 * form.List1->fontMetrics().height());
    int slices = 0;
    const auto movePointer = [&] {
        QTest::mouseMove(form.List1->viewport(), pointer + QPoint((slices % 5) * 30, 0));
    };
    movePointer();

    // The burst as the D-Bus component raises it: slices of 4 ms (its shortest), the event
    // loop turning (painting, layout) between them.
    int sent = 20;
    // A std::function, so that the lambda can name itself when it queues its next run. Each run
    // sends lines for about 4 ms and then returns to the event loop; one long loop would leave no
    // room for the painting between lines that the test is about.
    std::function<void()> slice = [&] {
        QElapsedTimer running;
        running.start();
        while (sent < events && running.nsecsElapsed() < 4'000'000)
            lineUpdate(sent++);
        if (++slices % 10 == 0)
            movePointer();
        // Once the last line is sent nothing more is queued, and the wait below sees the count
        // reached.
        if (sent < events)
            QTimer::singleShot(0, &form, slice);
    };
    QTimer::singleShot(0, &form, slice);
    QTRY_VERIFY_WITH_TIMEOUT(sent == events, 60000);
    // Gives the last layout, scrolling and painting time to finish before pictures are taken.
    QTest::qWait(100);
    // Above its limit the list drops lines, so the count is the smaller of the two numbers.
    QCOMPARE(form.List1->count(), qMin(before + events, int(Form1::MaxTraceLines)));
    // Numbering starts at 0, so for 3000 events the newest is storm02999. It must be the current
    // line although the user had clicked another one.
    QVERIFY(form.List1->currentItem()->text().contains(
        QStringLiteral("OtherParty:storm%1<<").arg(events - 1, 5, 10, QLatin1Char('0'))));

    // What the window shows (its backing store, as it reached the screen)
    // is what the window paints afresh from the lines it holds.
    const QRect trace = form.List1->geometry();
    // grabWindow() takes what is on the screen, while grab() makes the form paint again. Parts
    // that were scrolled or left unpainted wrongly during the burst appear only in the first. Both
    // are turned into the same format, so that equal pixels compare as equal.
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(form.winId(), trace.x(), trace.y(), trace.width(), trace.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const QImage fresh = form.grab(trace).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), fresh.size());
    if (shown != fresh) {
        // Leaves both pictures in the temporary folder, since a failed comparison of images says
        // nothing about where they differ.
        shown.save(QDir::temp().filePath(QStringLiteral("trace-shown.png")));
        fresh.save(QDir::temp().filePath(QStringLiteral("trace-fresh.png")));
        QFAIL("the trace on the screen is not what it paints (trace-shown.png, trace-fresh.png)");
    }
    if (find) {
        // The find bar is there, keeping the focus.
        FindBar* bar = tools().findBar();
        QVERIFY(bar->isVisible());
        QVERIFY(bar->edit()->hasFocus());
        const QRect at = bar->geometry();
        const QImage barShown = QGuiApplication::primaryScreen()
                                    ->grabWindow(form.winId(), at.x(), at.y(), at.width(), at.height())
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(barShown, bar->grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
    // And every row in view is painted with its own line's text: a row
    // drawn alone with that text looks as it does in the viewport.
    QWidget* viewport = form.List1->viewport();
    const QImage painted = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int checked = 0;
    // Goes through all the rows but compares only those wholly inside the viewport, as a row cut
    // by the edge has no complete picture to compare with.
    for (int row = 0; row < form.List1->count(); ++row) {
        QListWidgetItem* item = form.List1->item(row);
        const QRect rect = form.List1->visualItemRect(item);
        if (!viewport->rect().contains(rect))
            continue;
        // The position the list calculates for a line and the line it finds at that position must
        // agree, or clicks would select a line other than the one seen.
        QCOMPARE(form.List1->itemAt(rect.center()), item);
        // The current line's focus and selection marks are the style's own,
        // and so is the hover mark of the row under the pointer.
        if (item == form.List1->currentItem() || item->isSelected() ||
            rect.contains(viewport->mapFromGlobal(QCursor::pos())))
            continue;
        // Sets up by hand the drawing options a view gives its delegate, so that the delegate can
        // draw the one row outside the list.
        QStyleOptionViewItem option;
        option.initFrom(viewport);
        // Marks the view gives the current and the hovered row alone.
        option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        // The picture is only as large as the row, so the row is drawn at its top left corner and
        // not at its place in the viewport.
        option.rect = QRect(QPoint(0, 0), rect.size());
        option.font = form.List1->font();
        option.fontMetrics = form.List1->fontMetrics();
        option.state |= QStyle::State_Enabled;
        option.showDecorationSelected =
            form.List1->style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, form.List1) !=
            0;
        if (item->isSelected())
            option.state |= QStyle::State_Selected;
        QImage alone(rect.size(), QImage::Format_RGB32);
        // A new QImage has undefined pixels and the delegate need not fill the whole row, so the
        // list's background has to be laid down first.
        alone.fill(viewport->palette().color(viewport->backgroundRole()));
        {
            // The inner block ends the painter before the picture is read and compared.
            QPainter painter(&alone);
            form.List1->itemDelegate()->paint(&painter, option, form.List1->indexFromItem(item));
        }
        const QImage inView = painted.copy(rect);
        if (inView != alone) {
            inView.save(QDir::temp().filePath(QStringLiteral("trace-row.png")));
            alone.save(QDir::temp().filePath(QStringLiteral("trace-row-expected.png")));
            QFAIL(qPrintable(QStringLiteral("row %1 is not painted as \"%2\"").arg(row).arg(item->text())));
        }
        ++checked;
    }
    // Rows are skipped for several reasons above. Without a minimum, a run that skipped them all
    // would pass without having compared anything.
    QVERIFY(checked >= 5);
}

// cut tells whether the label has too little room for the text. It is expected both for texts that
// are too wide and for short ones that need more lines than the label has height for, such as the
// one with a line break.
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
    // First gives the label a tip by a text that cannot fit. A text that fits must then remove it
    // again, so the rows with cut false also test that no old tip stays.
    l->setText(QStringLiteral("a text far too long for any of these labels to show whole"));
    // Sent directly to the label, as for a resting pointer; the label's tip is brought up to date
    // while this event is handled.
    QHelpEvent first(QEvent::ToolTip, QPoint(2, 2), l->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(l, &first);
    QVERIFY(!l->toolTip().isEmpty());

    l->setText(text);
    QCOMPARE(labelTextIsCut(*l), cut);
    // As the pointer rests on it.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), l->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(l, &help);
    // A tip is there exactly when the text is cut, so a label that shows its whole text has none.
    QCOMPARE(l->toolTip().isEmpty(), !cut);
    if (cut)
        QCOMPARE(plainOfToolTip(l->toolTip()), text);
    // A reader gets the same text as its description, plain: never markup.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(l);
    QVERIFY(iface);
    // Compared with the raw text, markup characters included. When nothing is cut there is no
    // description, as the label's name says it all.
    QCOMPARE(iface->text(QAccessible::Description), cut ? text : QString());
    // Drawing it gives the same.
    l->setText(QStringLiteral("x"));
    // repaint() paints at once, so the tip can be checked on the next line without turning the
    // event loop. The short text clears the tip before the real text is tried by this second way.
    l->repaint();
    QVERIFY(l->toolTip().isEmpty());
    l->setText(text);
    l->repaint();
    QCOMPARE(l->toolTip().isEmpty(), !cut);
    QCOMPARE(l->text(), text);
    // Neither the text nor the size of the label may change: the tip makes up for the missing room
    // instead.
    QCOMPARE(l->geometry(), geometry);
}

void TestWorkbench::framesDrawTheirBorderAboveEveryControl()
{
    showAndActivate();
    const QList<QGroupBox*> frames = h->form->findChildren<QGroupBox*>();
    // Fixed on purpose, so that a search which finds no frames cannot pass. Adding or removing a
    // group box in the window means changing this number.
    QCOMPARE(frames.size(), 11);
    for (QGroupBox* frame : frames) {
        // The frame alone, without its controls.
        QImage image(frame->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Without the DrawChildren flag the controls inside stay out of the picture. Otherwise one
        // of them could be taken for the border.
        frame->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        // The column lies 12 pixels in from the right edge, beside the rounded corner and away
        // from a caption that starts on the left.
        const int line = firstLineRow(image, frame->width() - 12);
        // Starts at the frame's full height, so that a frame without controls passes. Only direct
        // children count, because their positions are in the frame's own coordinates.
        int topmost = frame->height();
        for (const QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            topmost = qMin(topmost, child->geometry().top());
        const QString what =
            frame->title() + QStringLiteral(": border at %1, first control at %2").arg(line).arg(topmost);
        QVERIFY2(line >= 0, qPrintable(what));
        // On the caption's line, above every control of the frame.
        QVERIFY2(line < topmost, qPrintable(what));
        // The border must also be near the top, within one text height, so that a line drawn
        // further down in the frame does not count as its border.
        QVERIFY2(line <= frame->fontMetrics().height(), qPrintable(what));
    }
}

// Generates main() with a QApplication and runs the tests. The include after it brings in the
// meta-object code, which a Q_OBJECT class declared in a source file needs to have compiled with
// it.
QTEST_MAIN(TestWorkbench)
#include "tst_workbench.moc"

void TestWorkbench::everyButtonIsNamedAndNoDescriptionIsMarkup()
{
    showAndActivate();
    Form1& form = *h->form;
    // Opens the bar so that its own buttons are visible too and go through the checks below.
    tools().openFind();
    // Too long for the label, and it contains <<, a tag and an ampersand. The repaint that follows
    // makes the label set its tip and description from it.
    form.Label4->setText(QStringLiteral("LineRef:1<<callRef:1001<<LineLabel:Line 1<<State:<b>4</b> & more"));
    form.Label4->repaint();
    for (QWidget* w : form.findChildren<QWidget*>()) {
        // Hidden widgets are passed over, as a reader does not present them.
        if (!w->isVisible())
            continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        QVERIFY(iface);
        // Class, name and parent tell which widget failed, since many inner widgets have no name
        // of their own. Each widget here is a descendant of the form, so there is always a parent.
        const QString what = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
                             w->objectName() + QLatin1Char(' ') + w->parentWidget()->objectName();
        if (qobject_cast<QAbstractButton*>(w))
            QVERIFY2(!iface->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(what));
        const QString description = iface->text(QAccessible::Description);
        // A paragraph tag is looked for anywhere in the description, in addition to Qt's own guess
        // whether a text is rich. Either would be read out as characters.
        QVERIFY2(!description.contains(QLatin1String("<p")) && !Qt::mightBeRichText(description),
                 qPrintable(what + QStringLiteral(": ") + description));
    }
    // The description is the label's text unchanged: the tag and the ampersand are neither escaped
    // nor dropped.
    QCOMPARE(QAccessible::queryAccessibleInterface(form.Label4)->text(QAccessible::Description),
             form.Label4->text());
}

void TestWorkbench::noMatchIsAnnounced()
{
    showAndActivate();
    Form1& form = *h->form;
    for (const char* line : {"alpha", "beta"})
        form.AppendTrace(QString::fromLatin1(line), false);
    FindBar* bar = tools().findBar();
    bar->open();
    // Found by its object name, so renaming the label in the bar would break this test.
    auto* status = bar->findChild<QLabel*>(QStringLiteral("TraceFindStatus"));
    QVERIFY(status);
    // A reader speaks a notification as it shows (AT-SPI "showing"); a
    // label's change of name it passes over. Without a client attached the
    // toolkit sends no accessibility events here, so what is counted is the
    // showing itself.
    ShowCounter shows;
    // Installed after the bar was opened, so the count starts with the first search. When the
    // counter goes out of scope at the end of the test, Qt takes it off the label by itself.
    status->installEventFilter(&shows);
    bar->edit()->setText(QStringLiteral("gamma"));
    QVERIFY(!tools().findAgain(true));
    QCOMPARE(shows.count, 1);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(status);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Notification);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("No match"));
    QVERIFY(!iface->state().invisible);
    // The second search in a row that finds nothing is told again.
    QVERIFY(!tools().findAgain(true));
    // A widget gets a Show event only when it was hidden before. The count can reach 2 only if the
    // label is hidden and shown again for the second failure; leaving it up would tell a reader
    // nothing new.
    QCOMPARE(shows.count, 2);
    // A search that finds its line shows nothing of the kind.
    bar->edit()->setText(QStringLiteral("beta"));
    QVERIFY(tools().findAgain(true));
    // The count stays at 2 and the label is hidden, so a success also takes away the message of
    // the failure before it.
    QCOMPARE(shows.count, 2);
    QVERIFY(!status->isVisible());
    QCOMPARE(bar->status(), QString());
}

// In both palettes the disabled text colour is too weak on the gutter's background: about 1.7 to 1
// for the light one and 2.5 to 1 for the dark one. A gutter that used it for the times would fail
// the 4.5 asked for below.
void TestWorkbench::arrivalTimesAreReadable_data()
{
    QTest::addColumn<QPalette>("palette");
    QPalette light = QApplication::style()->standardPalette();
    light.setColor(QPalette::AlternateBase, QColor(0xF7, 0xF7, 0xF7));
    light.setColor(QPalette::Disabled, QPalette::Text, QColor(0xBF, 0xBF, 0xBF));
    QTest::newRow("light") << light;
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Base, QColor(0x2A, 0x2A, 0x2A));
    dark.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7F, 0x7F, 0x7F));
    QTest::newRow("dark") << dark;
}

void TestWorkbench::arrivalTimesAreReadable()
{
    QFETCH(QPalette, palette);
    Form1& form = *h->form;
    // Set before the window is shown, so that the gutter is painted with these colours from the
    // start.
    form.setPalette(palette);
    showAndActivate();
    for (int i = 0; i < 5; ++i)
        form.AppendTrace(QStringLiteral("line %1").arg(i), false);
    tools().setTimesShown(true);
    QWidget* gutter = tools().gutter();
    QTRY_VERIFY(gutter->isVisible());
    const QImage image = gutter->grab().toImage();
    // The reference is the palette's alternate base colour, which is what the gutter has to be
    // filled with for the result to mean anything.
    const QColor background = palette.color(QPalette::Active, QPalette::AlternateBase);
    double best = 1.0;
    // Takes the strongest contrast of any pixel. Smoothed letters have many edge pixels close to
    // the background, and only the core of a stroke has the text's real colour. A gutter with
    // nothing drawn stays near 1. The 4.5 is the usual accessibility minimum for normal text.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), background));
    }
    // The text as painted, against the strip it is painted on.
    QVERIFY2(best >= 4.5, qPrintable(QString::number(best)));
}

void TestWorkbench::saveAsAddsTheFiltersSuffixAndRemembersTheFilter()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    showAndActivate();
    h->form->AppendTrace(QStringLiteral("one"), true);
    // Has to be the dialog's own filter string to the letter, as it is both selected by it and
    // compared with it.
    const QString csvFilter = QStringLiteral("CSV files (*.csv)");
    QString offered;
    bool answered = false;
    // Has to be called before the save action: the dialog blocks inside trigger() with an event
    // loop of its own, and the timer set here fires in that loop. name and filter are copied
    // because the arguments are gone by then, while the results are written to the test's
    // variables by reference.
    const auto answer = [&](const QString& name, const QString& filter) {
        // The modal dialog, as the user fills it in.
        QTimer::singleShot(0, [&, name, filter] {
            QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Read before anything is chosen, so it is the filter the dialog opened with.
            offered = dialog->selectedNameFilter();
            answered = true;
            // An empty name stands for a user who cancels.
            if (name.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectNameFilter(filter);
            // Raised by hand, since the filter is set by code here and not picked by a user in the
            // dialog's list.
            emit dialog->filterSelected(filter);
            // Keeps a question about overwriting from opening on top, which nobody would answer.
            dialog->setOption(QFileDialog::DontConfirmOverwrite);
            dialog->selectFile(dir.filePath(name));
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
    };
    answer(QStringLiteral("trace1"), csvFilter);
    tools().saveAction()->trigger();
    // Shows that the timer did run inside the dialog; otherwise the checks below would be about a
    // dialog nobody filled in.
    QVERIFY(answered);
    QVERIFY2(QFile::exists(dir.filePath(QStringLiteral("trace1.csv"))), qPrintable(dir.path()));
    // The name was given without a suffix, and only the file with .csv may exist: the suffix is
    // added before writing and not by a second file.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("trace1"))));
    bool wellFormed = false;
    const QList<QStringList> records =
        readCsv(QString::fromUtf8(readAll(dir.filePath(QStringLiteral("trace1.csv")))), &wellFormed);
    QVERIFY(wellFormed);
    QCOMPARE(records.size(), 2);
    // Read through a separate QSettings on the same file, so the choice must have reached the file
    // and not just the workbench's memory.
    QCOMPARE(QSettings(TraceWorkbench::defaultViewSettingsPath(), QSettings::IniFormat)
                 .value(QStringLiteral("Trace/SaveFormat"))
                 .toString(),
             QStringLiteral("csv"));

    // The next time the dialog offers the filter chosen before.
    answered = false;
    // Cancels this time, since only the filter the dialog opens with is of interest.
    answer(QString(), QString());
    tools().saveAction()->trigger();
    QVERIFY(answered);
    // The filter comes from the save before: nothing in this second round selects one.
    QCOMPARE(offered, csvFilter);
}
