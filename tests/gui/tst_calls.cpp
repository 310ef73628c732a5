/*
 * Drives the console form through a harness of fake components and checks the log kept of its
 * calls and the window that shows that log. A test gives a fake operation an answer or a failure,
 * clicks a control by its name, then compares the log's rows with expected text, with the fake's
 * own record and with the error box. Later tests follow the same rows into the table, the
 * clipboard, saved files and accessible names. Tests count rows from zero and compare stored
 * sizes, so they start with a new harness, an emptied log and no view settings file.
 */
#include "core/app/calllog.h"
#include "formharness.h"
#include "gui/app/callswindow.h"
#include "gui/app/tracetools.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A file that can't be opened gives a marker text instead of an empty array, so a failed
// comparison shows the reason and a search for expected content still fails.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// A row as "Component|Operation|Arguments|Outcome".
QString rowOf(const CallLog& log, int row)
{
    // Time and duration are left out because they differ from run to run. An empty cell keeps its
    // place, so a call without arguments reads "QELTApi|EndCall||returned".
    return QStringList{log.cellText(row, CallLog::ComponentColumn),
                       log.cellText(row, CallLog::OperationColumn),
                       log.cellText(row, CallLog::ArgumentsColumn), log.cellText(row, CallLog::OutcomeColumn)}
        .join(QLatin1Char('|'));
}

// Rows come in the log's own order, oldest first, whatever the window's table is sorted by.
QStringList rowsOf(const CallLog& log)
{
    QStringList rows;
    for (int row = 0; row < log.rowCount(); ++row)
        rows.append(rowOf(log, row));
    return rows;
}

// Every text the log can give of a row: its cells, as shown, read aloud and
// as a tooltip.
QStringList everyText(const CallLog& log)
{
    // SortRole is included because a sort key is a separate text that could carry what the shown
    // cell masks. The casts give the braced list a single element type, which the loop needs to
    // deduce it.
    QStringList texts;
    for (int row = 0; row < log.rowCount(); ++row) {
        for (int column = 0; column < CallLog::ColumnCount; ++column) {
            const QModelIndex index = log.index(row, column);
            for (const int role : {int(Qt::DisplayRole), int(Qt::AccessibleTextRole), int(Qt::ToolTipRole),
                                   int(Qt::AccessibleDescriptionRole), CallLog::SortRole})
                texts.append(index.data(role).toString());
        }
    }
    return texts;
}

// Three bullets stand for a password whatever its length: the two characters of "pw" and the nine
// of "em-S3cret" both become this.
const QString Dot3 = QStringLiteral("\u2022\u2022\u2022");

} // namespace

class TestCalls : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests, and init and cleanup around each test function and
    // each of its data rows.
    void initTestCase();
    void init();
    void cleanup();

    void eachCallIsARowWithItsOutcome_data();
    void eachCallIsARowWithItsOutcome();
    void aWaitingCallShowsWhileItWaits();
    void eventsAddNoRow();
    void passwordsAreNeverInTheClear();
    void theWindowOpensFromTheMenuAndItsShortcut();
    void theTableSortsCopiesAndSaves();
    void cellsAreReadWithTheirColumnsName();
    void theOldestRowsGoAtTheCap();
    void placeSizeAndWidthsAreKept();

private:
    void showAndActivate();
    // Goes through h at each use, so it follows the harness that init replaces. It needs a loaded
    // form, which is why init calls it last.
    CallLog& calls() const { return *h->form->callLog; }

    std::unique_ptr<FormHarness> h;
};

void TestCalls::initTestCase()
{
    // Test mode moves the standard writable locations to separate directories. It must be on
    // before init first asks for a settings path, because init and cleanup delete the file found
    // there.
    QStandardPaths::setTestModeEnabled(true);
}

void TestCalls::init()
{
    // Removed before the harness exists, so a geometry left by an interrupted run can't be read by
    // the new form. A missing file just makes remove return false.
    QFile::remove(TraceWorkbench::defaultViewSettingsPath());
    h = std::make_unique<FormHarness>();
    h->loadThenClear();
    calls().clear();
}

void TestCalls::cleanup()
{
    // The form goes before the file: whatever it may write while being destroyed is then deleted
    // too and doesn't reach the next test.
    h.reset();
    QFile::remove(TraceWorkbench::defaultViewSettingsPath());
}

void TestCalls::showAndActivate()
{
    // Keyboard focus and window shortcuts need an active window, and a window can be activated
    // only once it is on the screen, hence the two waits in this order.
    h->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h->form.get()));
    h->form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h->form.get()));
}

void TestCalls::eachCallIsARowWithItsOutcome_data()
{
    QTest::addColumn<QString>("button");
    // Fake operation -> its answer: a result, or "fail:<number>:<text>",
    // or "timeout:<number>:<text>".
    QTest::addColumn<QVariantMap>("answers");
    // The complete log expected after one click, in the order of the calls. An extra row fails the
    // comparison as much as a missing one.
    QTest::addColumn<QStringList>("rows");

    // With no answer set, the operation has no result to show and the outcome reads "returned".
    // Text arguments are shown in quotes.
    QTest::newRow("returns nothing") << "Command1" << QVariantMap{}
                                     << QStringList{"QELTApi|MakeCall|\"5551234\"|returned"};
    QTest::newRow("fails") << "Command1" << QVariantMap{{"MakeCall", "fail:1003:Invalid state"}}
                           << QStringList{"QELTApi|MakeCall|\"5551234\"|Error #1003 - Invalid state"};
    // A time-out is marked in the log by "time-out: " before the error text. The error box gets
    // the same text without that mark.
    QTest::newRow("times out") << "Command8"
                               << QVariantMap{{"EndCall",
                                               "timeout:1102:QELT-PC did not answer EndCall within 3000 ms"}}
                               << QStringList{
                                      "QELTApi|EndCall||time-out: Error #1102 - QELT-PC did not answer "
                                      "EndCall within 3000 ms"};
    // One click makes two calls and so two rows. A Boolean result is shown bare, a text result in
    // quotes.
    QTest::newRow("a Boolean and a text")
        << "Command59" << QVariantMap{{"AcdQueryStatus", true}, {"AcdStatus", "Ready"}}
        << QStringList{"QELTApi|AcdQueryStatus|\"acd.example\", \"8443\"|true",
                       "QELTApi|AcdStatus||\"Ready\""};
    // The field holds the text "2" but the operation takes a number, so the argument is logged
    // without quotes.
    QTest::newRow("a number and a text")
        << "Command40" << QVariantMap{} << QStringList{"QELTApi|MakeCallFromLine|2, \"5551234\"|returned"};
    QTest::newRow("the first step fails, the second is never called")
        << "Command59" << QVariantMap{{"AcdQueryStatus", "fail:1006:Not connected"}}
        << QStringList{"QELTApi|AcdQueryStatus|\"acd.example\", \"8443\"|Error #1006 - Not connected"};
    // The fake's key is "Extn.Login", while the log names the component MobilityClient and the
    // operation Login. The password argument is shown masked and unquoted.
    QTest::newRow("mobility") << "Command56" << QVariantMap{{"Extn.Login", true}}
                              << QStringList{"MobilityClient|Login|\"http://em.example\", \"alice\", " +
                                             Dot3 + "|true"};
    QTest::newRow("mobility fails") << "Command57" << QVariantMap{{"Extn.Logout", "fail:7:Not logged on"}}
                                    << QStringList{
                                           "MobilityClient|Logout|\"http://em.example\", \"alice\", " + Dot3 +
                                           "|Error #7 - Not logged on"};
}

void TestCalls::eachCallIsARowWithItsOutcome()
{
    QFETCH(QString, button);
    QFETCH(QVariantMap, answers);
    QFETCH(QStringList, rows);
    // The same fields are filled for all data rows; the clicked button decides which of them
    // become arguments.
    Form1& form = *h->form;
    form.txtPhoneNumber->setText(QStringLiteral("5551234"));
    form.Text16->setText(QStringLiteral("2"));
    form.txtAcdServer->setText(QStringLiteral("acd.example"));
    form.txtAcdPort->setText(QStringLiteral("8443"));
    form.txtExtMobilityServer->setText(QStringLiteral("http://em.example"));
    form.txtExtMobilityUID->setText(QStringLiteral("alice"));
    form.txtExtMobilityPWD->setText(QStringLiteral("pw"));
    QString shownFailure;
    // Turns the answers column into fake behaviour. The type is tested first because a Boolean
    // such as true also converts to a text, and a plain text such as "Ready" has neither prefix
    // and is set as a result.
    for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
        const QString answer = it.value().toString();
        if (it.value().typeId() == QMetaType::QString &&
            (answer.startsWith(QLatin1String("fail:")) || answer.startsWith(QLatin1String("timeout:")))) {
            // For "timeout:1102:text" the parts are "timeout", "1102" and "text". Everything from
            // the third part on is joined again with colons, so a description may contain them.
            const QStringList parts = answer.split(QLatin1Char(':'));
            const ApiError error{parts.at(1).toInt(), parts.mid(2).join(QLatin1Char(':')),
                                 parts.at(0) == QLatin1String("timeout")};
            h->log.failOn(it.key(), error);
            // Holds one failure, which is enough because no data row has more than one. The
            // time-out mark is left out, as in the error box.
            shownFailure = QStringLiteral("Error #%1 - %2").arg(error.number).arg(error.description);
        } else {
            h->log.setResult(it.key(), it.value());
        }
    }

    QVERIFY(h->click(button));
    QCOMPARE(rowsOf(calls()), rows);
    // The outcome of a failure is the error box's text, as the console showed it.
    QCOMPARE(h->errorBox.texts, shownFailure.isEmpty() ? QStringList() : QStringList{shownFailure});
    // Exact times can't be predicted, so the start need only lie within 60000 ms of now. A
    // duration of zero is accepted because a fake can answer faster than the clock ticks.
    for (int row = 0; row < calls().rowCount(); ++row) {
        const CallLog::Entry& entry = calls().entry(row);
        QVERIFY(qAbs(QDateTime::currentMSecsSinceEpoch() - entry.calledAt) < 60000);
        QVERIFY(entry.durationNs >= 0);
        QVERIFY(!calls().cellText(row, CallLog::DurationColumn).isEmpty());
    }
    // The fake saw the same calls the log holds.
    QCOMPARE(h->log.calls().size(), calls().rowCount());
}

void TestCalls::aWaitingCallShowsWhileItWaits()
{
    QString whileWaiting;
    // Starts at -1 so that the test fails if the function given to during is not run at all.
    int rowsWhileWaiting = -1;
    // The row is read from inside the fake operation, the one moment at which the call has begun
    // and not ended. After click returns, the same cell already reads "returned".
    h->log.during(QStringLiteral("PhoneStateSnapshot"), [&] {
        rowsWhileWaiting = calls().rowCount();
        whileWaiting = calls().cellText(0, CallLog::OutcomeColumn);
    });
    QVERIFY(h->click(QStringLiteral("Command39")));
    QCOMPARE(rowsWhileWaiting, 1);
    QCOMPARE(whileWaiting, QStringLiteral("waiting\u2026"));
    QCOMPARE(calls().cellText(0, CallLog::OutcomeColumn), QStringLiteral("returned"));
}

void TestCalls::eventsAddNoRow()
{
    // The events are raised on the component itself, as a softphone would raise them, without a
    // click.
    QELTApi* api = h->form->oQELT.get();
    emit api->SpkVolume(4);
    emit api->LineUpdate(1, 2, QStringLiteral("Line 1"), QStringLiteral("2001"), 3, QString(), 0, 0, 1);
    emit h->form->oExtn->evLogin(true);
    // evLogin(true) asks the component for nothing; only calls are rows.
    QCOMPARE(calls().rowCount(), h->log.calls().size());
    QCOMPARE(calls().rowCount(), 0);
    // The three trace lines show that the form did receive the events. Without this check an empty
    // log would also pass if nothing were connected.
    QCOMPARE(h->form->List1->count(), 3);
}

void TestCalls::passwordsAreNeverInTheClear()
{
    Form1& form = *h->form;
    // The two passwords differ but share "S3cret", so one search finds a leak of either.
    const QString acdPassword = QStringLiteral("acd-S3cret");
    const QString mobilityPassword = QStringLiteral("em-S3cret");
    form.txtAcdUID->setText(QStringLiteral("agent7"));
    form.txtAcdPWD->setText(acdPassword);
    form.txtExtMobilityUID->setText(QStringLiteral("alice"));
    form.txtExtMobilityPWD->setText(mobilityPassword);
    // A softphone that quotes the password in its answer, and one that fails
    // with it in the description.
    h->log.setResult(QStringLiteral("AcdLogin"), true);
    h->log.setResult(QStringLiteral("Extn.Login"), true);
    QVERIFY(h->click(QStringLiteral("Command60")));
    QVERIFY(h->click(QStringLiteral("Command56")));
    // A failure set now replaces the result set above for AcdLogin. Both descriptions contain the
    // password, so the error text has to be masked as well as the arguments.
    h->log.failOn(QStringLiteral("AcdLogin"), {1004, QStringLiteral("bad password ") + acdPassword});
    h->log.failOn(QStringLiteral("Extn.Logout"), {9, mobilityPassword + QStringLiteral(" refused")});
    QVERIFY(h->click(QStringLiteral("Command60")));
    QVERIFY(h->click(QStringLiteral("Command57")));
    QCOMPARE(calls().rowCount(), 4);
    // The component itself got the passwords.
    QCOMPARE(h->log.calls().at(0).args.at(3).toString(), acdPassword);
    // The password is the fourth argument of AcdLogin and the third of Login, so masking can't
    // depend on one fixed position.
    QCOMPARE(h->log.calls().at(1).args.at(2).toString(), mobilityPassword);

    const QStringList texts = everyText(calls());
    for (const QString& text : texts) {
        QVERIFY2(!text.contains(QLatin1String("S3cret")), qPrintable(text));
    }
    // Only the password is replaced: the user name stays readable and empty arguments still show
    // as a pair of quotes.
    QCOMPARE(calls().cellText(0, CallLog::ArgumentsColumn),
             QStringLiteral("\"\", \"\", \"agent7\", ") + Dot3 + QStringLiteral(", \"\""));
    QCOMPARE(calls().cellText(2, CallLog::OutcomeColumn),
             QStringLiteral("Error #1004 - bad password ") + Dot3);
    QCOMPARE(calls().cellText(3, CallLog::OutcomeColumn), QStringLiteral("Error #9 - ") + Dot3 + " refused");

    // Copying and saving build their own texts, so they are searched separately from the cells.
    // Finding the bullets first proves that the text holds the masked rows and is not merely
    // empty.
    CallsWindow* window = form.callsTool->open();
    window->copyAll();
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY(copied.contains(Dot3));
    QVERIFY2(!copied.contains(QLatin1String("S3cret")), qPrintable(copied));
    window->table()->selectAll();
    window->copySelected();
    QVERIFY(!QGuiApplication::clipboard()->text().contains(QLatin1String("S3cret")));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file name has no extension, so the format comes from the argument alone.
    for (const auto format : {CallsWindow::FileFormat::PlainText, CallsWindow::FileFormat::Csv}) {
        const QString path = dir.filePath(QStringLiteral("calls"));
        QVERIFY(window->saveTo(path, format));
        const QByteArray saved = readAll(path);
        QVERIFY(saved.contains(Dot3.toUtf8()));
        QVERIFY2(!saved.contains("S3cret"), saved.constData());
    }
}

void TestCalls::theWindowOpensFromTheMenuAndItsShortcut()
{
    showAndActivate();
    Form1& form = *h->form;
    QAction* open = form.callsTool->openAction();
    QCOMPARE(open->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    // No control of the window takes that key for itself.
    for (const QAction* action : form.findChildren<QAction*>()) {
        // Qt treats a shortcut shared by two enabled actions as ambiguous and triggers neither, so
        // a second action with this key would silence the first.
        if (action != open)
            QVERIFY(action->shortcut() != open->shortcut());
    }
    // The caller owns the menu. The pointer deletes it at the end of the test, before cleanup
    // destroys the form.
    std::unique_ptr<QMenu> menu(form.traceTools->createContextMenu(&form));
    QVERIFY(menu->actions().contains(open));
    // The window is created on first opening; until then the tool returns null.
    QVERIFY(!form.callsTool->window());

    // From a field, not only from the trace.
    form.txtPhoneNumber->setFocus();
    // Focus arrives through the event loop, so the test waits for it before sending the key.
    QTRY_VERIFY(form.txtPhoneNumber->hasFocus());
    QTest::keyClick(form.txtPhoneNumber, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(form.callsTool->window());
    QVERIFY(form.callsTool->window()->isVisible());
    QVERIFY(form.callsTool->window()->isWindow());
    QCOMPARE(form.callsTool->window()->windowTitle(), QStringLiteral("Calls - QELT API Tester"));
    // With this attribute off, an open calls window doesn't keep the application running after the
    // console is closed.
    QVERIFY(!form.callsTool->window()->testAttribute(Qt::WA_QuitOnClose));
    // Opening it again shows the same window; nothing was called.
    CallsWindow* first = form.callsTool->window();
    // Closing hides the window and keeps the object, so opening it again must give back the same
    // pointer.
    form.callsTool->window()->close();
    open->trigger();
    QCOMPARE(form.callsTool->window(), first);
    QVERIFY(first->isVisible());
    QVERIFY(h->log.calls().isEmpty());
    QVERIFY(h->errorBox.texts.isEmpty());
}

void TestCalls::theTableSortsCopiesAndSaves()
{
    Form1& form = *h->form;
    form.txtPhoneNumber->setText(QStringLiteral("2002"));
    // A comma and quotes are the characters that a CSV field has to escape, while the plain copy
    // leaves them as they are.
    form.txtTransferTo->setText(QStringLiteral("a,\"b\""));
    QVERIFY(h->click(QStringLiteral("Command1")));  // MakeCall
    QVERIFY(h->click(QStringLiteral("Command2")));  // BlindTransfer
    QVERIFY(h->click(QStringLiteral("Command39"))); // PhoneStateSnapshot
    CallsWindow* window = form.callsTool->open();
    QTableView* table = window->table();
    // Row numbers of this model follow the order shown, unlike those of the log, which is why the
    // checks after sorting read from here.
    QAbstractItemModel* shown = table->model();
    QCOMPARE(shown->rowCount(), 3);
    const auto column = [&](int c) {
        QStringList cells;
        for (int row = 0; row < shown->rowCount(); ++row)
            cells.append(shown->index(row, c).data().toString());
        return cells;
    };
    QStringList headers;
    for (int c = 0; c < shown->columnCount(); ++c)
        headers.append(shown->headerData(c, Qt::Horizontal).toString());
    // The order matters beyond the headings: the CallLog column values are used as indexes into
    // this model.
    QCOMPARE(headers,
             (QStringList{"Time", "Component", "Operation", "Arguments", "Outcome", "Duration (ms)"}));
    QCOMPARE(column(CallLog::OperationColumn),
             (QStringList{"MakeCall", "BlindTransfer", "PhoneStateSnapshot"}));

    table->sortByColumn(CallLog::OperationColumn, Qt::AscendingOrder);
    QCOMPARE(column(CallLog::OperationColumn),
             (QStringList{"BlindTransfer", "MakeCall", "PhoneStateSnapshot"}));
    table->sortByColumn(CallLog::TimeColumn, Qt::DescendingOrder);
    QCOMPARE(column(CallLog::OperationColumn),
             (QStringList{"PhoneStateSnapshot", "BlindTransfer", "MakeCall"}));
    // A call made while sorted takes its place by the sort.
    QVERIFY(h->click(QStringLiteral("Command8"))); // EndCall
    // The newest call leads under the descending time sort. The order is now EndCall,
    // PhoneStateSnapshot, BlindTransfer, MakeCall, which the indexes below rely on.
    QCOMPARE(column(CallLog::OperationColumn).first(), QStringLiteral("EndCall"));

    // Copy takes the selected rows, Copy All every row, in the order shown,
    // each after its time as the trace writes its lines: with the date.
    table->selectRow(1);
    window->copyAction()->trigger();
    // Row 1 is PhoneStateSnapshot. It has no arguments, so two tabs follow each other, and no line
    // break ends a single copied row.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddT")) +
                 column(CallLog::TimeColumn).at(1) + "\tQELTApi\tPhoneStateSnapshot\t\treturned\t" +
                 column(CallLog::DurationColumn).at(1));
    window->copyAllAction()->trigger();
    const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    // Four rows give four parts because line breaks stand between rows only; one at the end would
    // make a fifth, empty part.
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.at(2).contains(QStringLiteral("\tBlindTransfer\t\"a,\"b\"\"\treturned\t")));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString csvPath = dir.filePath(QStringLiteral("calls.csv"));
    QVERIFY(window->saveTo(csvPath, CallsWindow::FileFormat::Csv));
    const QStringList records = QString::fromUtf8(readAll(csvPath)).split(QStringLiteral("\r\n"));
    QCOMPARE(records.size(), 6); // header, four rows, and the empty rest after the last CRLF
    QCOMPARE(
        records.at(0),
        QStringLiteral("\"Time\",\"Component\",\"Operation\",\"Arguments\",\"Outcome\",\"Duration (ms)\""));
    // Record 3 is shown row 2, after the header. The cell "a,"b"" has its quotes doubled and is
    // then wrapped in one more pair, giving three quotes before the a and five after the b.
    QVERIFY(records.at(3).contains(
        QStringLiteral(",\"QELTApi\",\"BlindTransfer\",\"\"\"a,\"\"b\"\"\"\"\",\"returned\",")));
    QVERIFY(
        records.at(4).startsWith(QLatin1Char('"') + QDateTime::currentDateTime().toString("yyyy-MM-ddT")));
    QVERIFY(records.last().isEmpty());

    // Save As asks for the file; a failing save is told in the box.
    int asked = 0;
    // The replacement answers in place of a file dialog, which would block the test. Its folder
    // doesn't exist, so the save fails and the error path runs.
    window->setSaveDialog([&](QWidget*) {
        ++asked;
        return std::optional<TraceWorkbench::SaveChoice>(TraceWorkbench::SaveChoice{
            dir.filePath(QStringLiteral("no such folder/calls.txt")), TraceWorkbench::FileFormat::PlainText});
    });
    window->saveAction()->trigger();
    QCOMPARE(asked, 1);
    // One text in all also shows that the earlier successful save reported nothing.
    QCOMPARE(h->errorBox.texts.size(), 1);
    QVERIFY(h->errorBox.texts.first().startsWith(QStringLiteral("The calls could not be saved to")));
}

void TestCalls::cellsAreReadWithTheirColumnsName()
{
    h->log.failOn(QStringLiteral("HoldCall"), {1003, QStringLiteral("Invalid state")});
    QVERIFY(h->click(QStringLiteral("Command4")));
    CallsWindow* window = h->form->callsTool->open();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Qt's accessibility cache owns the interfaces returned here, so the test doesn't delete them.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(window->table());
    QVERIFY(table);
    QCOMPARE(table->role(), QAccessible::Table);
    QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Calls"));
    QAccessibleTableInterface* cells = table->tableInterface();
    QVERIFY(cells);
    QCOMPARE(cells->rowCount(), 1);
    QCOMPARE(cells->columnCount(), int(CallLog::ColumnCount));
    // A cell's name carries its column heading, so a screen reader user who lands on it knows what
    // the value means.
    QCOMPARE(cells->cellAt(0, CallLog::OperationColumn)->text(QAccessible::Name),
             QStringLiteral("Operation: HoldCall"));
    QCOMPARE(cells->cellAt(0, CallLog::OutcomeColumn)->text(QAccessible::Name),
             QStringLiteral("Outcome: Error #1003 - Invalid state"));
    QVERIFY(cells->cellAt(0, CallLog::DurationColumn)
                ->text(QAccessible::Name)
                .startsWith(QStringLiteral("Duration (ms): ")));
}

void TestCalls::theOldestRowsGoAtTheCap()
{
    CallLog& log = calls();
    QCOMPARE(log.maxRows(), 32767);
    // A small cap makes rows drop after a few calls instead of tens of thousands.
    log.setMaxRows(3);
    // A call still waiting when its row goes at the cap completes nowhere.
    const quint64 waiting = log.begin(QStringLiteral("QELTApi"), QStringLiteral("Redial"), QString());
    for (int i = 0; i < 4; ++i) {
        h->form->txtPhoneNumber->setText(QString::number(i));
        QVERIFY(h->click(QStringLiteral("Command1")));
    }
    // The number from begin identifies a call, not a row position, so finishing a dropped call
    // must leave the three remaining rows unchanged.
    log.finish(waiting, 5, QString());
    QCOMPARE(rowsOf(log), (QStringList{"QELTApi|MakeCall|\"1\"|returned", "QELTApi|MakeCall|\"2\"|returned",
                                       "QELTApi|MakeCall|\"3\"|returned"}));
    // A huge argument is cut, saying how long it was.
    h->form->txtPhoneNumber->setText(QString(300000, QLatin1Char('9')));
    QVERIFY(h->click(QStringLiteral("Command1")));
    // The log is at its cap of 3, so the newest call is again row 2.
    const QString arguments = log.cellText(2, CallLog::ArgumentsColumn);
    QVERIFY(arguments.size() < 1100);
    QVERIFY(arguments.contains(QStringLiteral("300000 characters in all")));
    // The cut applies to the log alone: the component still received all 300000 characters.
    QCOMPARE(h->log.calls().last().args.at(0).toString().size(), 300000);
}

void TestCalls::placeSizeAndWidthsAreKept()
{
    CallsWindow* window = h->form->callsTool->open();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->setGeometry(QRect(QPoint(120, 90), QSize(700, 260)));
    window->table()->setColumnWidth(CallLog::OutcomeColumn, 333);
    // A window system may apply a new size later, so the test waits for it before closing, when
    // the size is kept.
    QTRY_COMPARE(window->size(), QSize(700, 260));
    window->close();
    {
        // A separate settings object reads the file itself, and the block ends its life before the
        // next form is loaded.
        const QSettings view(TraceWorkbench::defaultViewSettingsPath(), QSettings::IniFormat);
        QVERIFY(view.contains(QStringLiteral("Calls/Geometry")));
        // The widths are one comma-separated text in column order, with Outcome fifth. value()
        // gives an empty text for a missing entry, so a short list fails the comparison without an
        // assertion.
        QCOMPARE(view.value(QStringLiteral("Calls/ColumnWidths"))
                     .toString()
                     .split(',')
                     .value(CallLog::OutcomeColumn),
                 QStringLiteral("333"));
    }
    // A new console's window opens as the last one was left.
    h->loadThenClear();
    CallsWindow* again = h->form->callsTool->open();
    QVERIFY(QTest::qWaitForWindowExposed(again));
    QCOMPARE(again->size(), QSize(700, 260));
    QCOMPARE(again->table()->columnWidth(CallLog::OutcomeColumn), 333);
    // None of it is a persisted field.
    h->form->Form_Unload();
    // The view settings use keys with "Geometry" and "Width" in them. Neither word may turn up
    // among the form's stored fields after it unloads.
    for (const QString& key : h->store.values.keys())
        QVERIFY2(!key.contains(QStringLiteral("Geometry")) && !key.contains(QStringLiteral("Width")),
                 qPrintable(key));
}

QTEST_MAIN(TestCalls)
#include "tst_calls.moc"
