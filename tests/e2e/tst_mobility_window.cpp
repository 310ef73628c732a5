// The extension mobility panel of the real window, with the real mobility
// component, against the simulator's mobility service: the trace lines a user
// sees for every outcome.
#include "core/app/componentfactory.h"
#include "fakecomponents.h"
#include "fakeqeltapi.h"
#include "gui/app/form1.h"
#include "mobility-http/httpmobilityclient.h"
#include "sim/mobilityservice.h"
#include "tst_mobility_fixture.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

namespace {

// The softphone is a fake (this test is not about it); the mobility
// component is the real one.
class MobilityWindowFactory : public ComponentFactory
{
public:
    // The log is held by reference and has to outlive the factory, so pressButton declares it
    // first. The settings are copied into the member, so they must hold the row's device and
    // time-out before the factory is made.
    MobilityWindowFactory(FakeLog& log, const MobilitySettings& settings) : m_log(log), m_settings(settings)
    {
    }
    std::unique_ptr<QELTApi> createQELTApi() override { return std::make_unique<FakeQeltApi>(m_log); }
    std::unique_ptr<MobilityClient> createMobilityClient() override
    {
        // Built from the stored settings, so the row's device name and time-out act on the real
        // client and not on a fake.
        return std::make_unique<HttpMobilityClient>(m_settings);
    }

private:
    FakeLog& m_log;
    MobilitySettings m_settings;
};

// Gives the rows from oldest to newest as one list, so that a single comparison covers the text,
// the order and the number of lines.
QStringList traceLines(const QListWidget* list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) {
        lines.append(list->item(i)->text());
    }
    return lines;
}

} // namespace

class TestMobilityWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pressButton_data();
    void pressButton();
};

void TestMobilityWindow::initTestCase()
{
    // Moves the standard paths to Qt's test locations, so a run does not touch the files of the
    // user who starts it.
    QStandardPaths::setTestModeEnabled(true);
}

void TestMobilityWindow::pressButton_data()
{
    // The order of the columns is the order in which the row helper below streams its values. A
    // column added or moved here has to move there too.
    QTest::addColumn<bool>("login");     // Command56 (Login) or Command57 (Logout)
    QTest::addColumn<QString>("server"); // "{base}": the service; "{closed}": a closed port
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QStringList>("trace");

    const QString base = "{base}";
    const QString loginSent = "Extension Mobility Login: Success";
    const QString loginNotSent = "Extension Mobility Login: Failed";
    const QString logoutSent = "Extension Mobility Logout: Success";
    const QString logoutNotSent = "Extension Mobility Logout: Failed";
    // The time-out is the last parameter because it has a default, yet it is streamed before the
    // trace, as the columns demand.
    const auto row = [&](const char* name, bool login, const QString& server, const QString& userId,
                         const QString& password, const QString& device, const QStringList& trace,
                         int timeoutMs = 5000) {
        QTest::newRow(name) << login << server << userId << password << device << timeoutMs << trace;
    };

    row("login succeeds", true, base, "alice", "alice-pw", "desk-1", {loginSent, "Login -> Successful"});
    row("login: another user logged on", true, base, "alice", "alice-pw", "desk-busy",
        {loginSent, "Login -> Failed. Reason code 2 (Another user logged on)"});
    row("login: device does not allow logon", true, base, "alice", "alice-pw", "lobby",
        {loginSent, "Login -> Failed. Reason code 3 (Device does not allow logon)"});
    row("login: unknown device", true, base, "alice", "alice-pw", "desk-9",
        {loginSent, "Login -> Failed. Reason code 4 (Unknown device)"});
    row("login: wrong password", true, base, "alice", "not-it", "desk-1",
        {loginSent, "Login -> Failed. Reason code 5 (Authentication failed)"});
    row("login: malformed answer", true, base, "mallory", "mallory-pw", "desk-1",
        {loginSent, "Login -> Failed. Reason code 6 (MSXML component failed to load)"});
    // The address is well formed, so the request goes out and the first line says Success; the
    // failure shows in the outcome alone. With the empty address of the next row nothing is sent,
    // and both lines say Failed.
    row("login: server not reachable", true, "{closed}", "alice", "alice-pw", "desk-1",
        {loginSent, "Login -> Failed. Reason code 1 (Invalid server address)"});
    row("login: no server address", true, "", "", "", "desk-1",
        {loginNotSent, "Login -> Failed. Reason code 1 (Invalid server address)"});
    // The time-out is cut to 300 ms so that the outcome comes well within the 5 s pressButton
    // waits for the second line. The default of 5000 would make the two run out together.
    row("login: no answer in time", true, base, "sleepy", "sleepy-pw", "desk-1",
        {loginSent, "Login -> Failed. Reason code 7 (Unknown error)"}, 300);
    // Here the reason code is the HTTP status itself, 503, not one of the small codes of the other
    // rows.
    row("login: HTTP 503", true, base, "teapot", "teapot-pw", "desk-1",
        {loginSent, "Login -> Failed. Reason code 503 (Unknown error)"});

    row("logout succeeds", false, base, "dave", "dave-pw", "desk-busy", {logoutSent, "Logout -> Successful"});
    // Codes 2, 3 and 5 have a text of their own for a login but read "Unknown error" for a logout,
    // while 1, 4 and 6 read the same for both. The rows pin that difference.
    row("logout: another user logged on", false, base, "alice", "alice-pw", "desk-busy",
        {logoutSent, "Logout -> Failed. Reason code 2 (Unknown error)"});
    row("logout: device does not allow logon", false, base, "alice", "alice-pw", "lobby",
        {logoutSent, "Logout -> Failed. Reason code 3 (Unknown error)"});
    row("logout: unknown device", false, base, "dave", "dave-pw", "desk-9",
        {logoutSent, "Logout -> Failed. Reason code 4 (Unknown device)"});
    row("logout: wrong password", false, base, "dave", "alice-pw", "desk-busy",
        {logoutSent, "Logout -> Failed. Reason code 5 (Unknown error)"});
    row("logout: malformed answer", false, base, "mallory", "mallory-pw", "desk-1",
        {logoutSent, "Logout -> Failed. Reason code 6 (MSXML component failed to load)"});
    row("logout: not logged on", false, base, "alice", "alice-pw", "desk-1",
        {logoutSent, "Logout -> Failed. Reason code 8 (Unknown error)"});
    row("logout: server not reachable", false, "{closed}", "dave", "dave-pw", "desk-busy",
        {logoutSent, "Logout -> Failed. Reason code 1 (Invalid server address)"});
    // Same reason code as for an unreachable server. The first line tells them apart: for this
    // scheme no request is sent.
    row("logout: other scheme", false, "ftp://127.0.0.1", "dave", "dave-pw", "desk-busy",
        {logoutNotSent, "Logout -> Failed. Reason code 1 (Invalid server address)"});
    row("logout: no answer in time", false, base, "sleepy", "sleepy-pw", "desk-1",
        {logoutSent, "Logout -> Failed. Reason code 7 (Unknown error)"}, 300);
}

void TestMobilityWindow::pressButton()
{
    QFETCH(bool, login);
    QFETCH(QString, server);
    QFETCH(QString, userId);
    QFETCH(QString, password);
    QFETCH(QString, device);
    QFETCH(int, timeoutMs);
    QFETCH(QStringList, trace);

    // A new service for each row, so the logon made by "login succeeds" on desk-1 is gone when
    // "logout: not logged on" uses the same device.
    MobilityService service;
    QString error;
    QVERIFY2(service.start(MobilityFixture::serviceConfig(), &error), qPrintable(error));
    // The address is known once the service runs, so the placeholder of the row can be replaced no
    // earlier than here.
    server = MobilityFixture::serverAddress(server, service);
    MobilitySettings settings;
    settings.device = device;
    settings.timeoutMs = timeoutMs;
    FakeLog log;
    MobilityWindowFactory factory(log, settings);
    MemorySettingsStore store;
    FakePasswordProtection protection;
    RecordingErrorBox errorBox;
    Form1 form(factory, store, protection, errorBox);
    form.Form_Load();
    QVERIFY(form.oExtn);
    // Empties the list after the load, so that the click's two lines are rows 0 and 1, which the
    // checks below count on.
    form.List1->clear();
    form.txtExtMobilityServer->setText(server);
    form.txtExtMobilityUID->setText(userId);
    form.txtExtMobilityPWD->setText(password);

    QPushButton* button = login ? form.Command56 : form.Command57;
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);

    // Compared before any wait: the line about sending has to be there when the click returns, and
    // the outcome must not be.
    QCOMPARE(traceLines(form.List1), trace.mid(0, 1)); // the outcome comes later
    QTRY_COMPARE_WITH_TIMEOUT(form.List1->count(), 2, 5000);
    QTest::qWait(30); // no further line
    QCOMPARE(traceLines(form.List1), trace);
    // The newest line is the current one: with two lines, row 1.
    QCOMPARE(form.List1->currentRow(), 1);
    // Failures are reported in the list alone; an error box would leave its text here.
    QCOMPARE(errorBox.texts, QStringList());
}

QTEST_MAIN(TestMobilityWindow)
#include "tst_mobility_window.moc"
