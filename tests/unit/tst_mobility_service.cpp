// The simulator's mobility service on its own: what it reads from the
// configuration file, and how it answers requests that are not the protocol.
#include "mobilityform.h"
#include "sim/mobilityservice.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Qt Test runs each private slot as a test and pairs a slot named with a _data suffix with the
// slot of the same name, once per row. Every test builds its own configuration and service, so
// sessions and settings do not leak from one to the next and the order of the slots carries no
// meaning.
class TestMobilityService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsConfiguration();
    void defaultsWithoutGroup();
    void groupsHaveACap_data();
    void groupsHaveACap();
    void answers_data();
    void answers();
    void misbehaviourIsTheOutcome_data();
    void misbehaviourIsTheOutcome();
    void sessionsFollowLoginAndLogout();
    void resetSessionsRestoresTheConfiguration();
    void unusablePort_data();
    void unusablePort();
    void refusesToStart_data();
    void refusesToStart();
};

void TestMobilityService::initTestCase()
{
    // Runs once before the first test. Test mode sends the writable QStandardPaths locations to
    // separate directories, so the run leaves the user's own files alone.
    QStandardPaths::setTestModeEnabled(true);
}

// The settings go through a real INI file, not setValue(), so that QSettings' own treatment of
// quotes, commas and backslashes is part of what is checked.
void TestMobilityService::readsConfiguration()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("sim.ini");
    {
        // The inner block closes the file, and so flushes it, before QSettings reads the same
        // path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each awkward line has a purpose. Enabled=false under [Other] must not leak into
        // [Mobility]. A backslash in a key is QSettings' group separator, so Users\alice is read
        // as Users/alice. Without quotes a comma makes QSettings return a list, so carol's c,pw
        // has to be joined again, while bob's quotes protect both the semicolon and the comma.
        // Allow with a capital must count as allow.
        file.write("[Other]\nEnabled=false\n"
                   "[Mobility]\nEnabled=true\nPort=8481\nPath=/em\nTls=true\n"
                   "TlsCertificateFile=certs/server.pem\nTlsKeyFile=/abs/server.key\n"
                   "Users\\alice=a-pw\nUsers\\bob=\"b=pw;x, y\"\nUsers\\carol=c,pw\n"
                   "Devices\\desk-1=allow\nDevices\\lobby=deny\nDevices\\desk-2=Allow\n"
                   "LoggedOn\\desk-2=bob\nLoggedOn\\nowhere=alice\n"
                   "AcceptUnlistedDevices=true\nBehaviour=silent\nBehaviours\\bob=http:503\n");
    }
    QSettings settings(path, QSettings::IniFormat);

    const MobilityServiceConfig config = MobilityServiceConfig::fromSettings(settings);

    QVERIFY(config.enabled);
    QCOMPARE(config.port, quint16(8481));
    QCOMPARE(config.problem, QString());
    QCOMPARE(config.path, "/em");
    QVERIFY(config.tls);
    // A relative file name is resolved against the directory of the INI file, not the working
    // directory; the absolute key path below is kept as it is.
    QCOMPARE(config.tlsCertificateFile, QDir(dir.path()).filePath("certs/server.pem"));
    QCOMPARE(config.tlsKeyFile, "/abs/server.key");
    QCOMPARE(config.users,
             (QHash<QString, QString>{{"alice", "a-pw"}, {"bob", "b=pw;x, y"}, {"carol", "c,pw"}}));
    // value() returns a default entry for a missing device, and a default entry allows logon, so
    // this count is what proves that the devices were really read.
    QCOMPARE(config.devices.keys().size(), 3); // LoggedOn of an unlisted device adds none
    QVERIFY(config.devices.value("desk-1").allowsLogon);
    QVERIFY(!config.devices.value("lobby").allowsLogon);
    QVERIFY(config.devices.value("desk-2").allowsLogon);
    QCOMPARE(config.devices.value("desk-2").loggedOnUser, "bob");
    QCOMPARE(config.devices.value("desk-1").loggedOnUser, QString());
    QVERIFY(config.acceptUnlistedDevices);
    QCOMPARE(config.behaviour, "silent");
    QCOMPARE(config.userBehaviours, (QHash<QString, QString>{{"bob", "http:503"}}));
}

void TestMobilityService::defaultsWithoutGroup()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file is never created. QSettings treats a missing file as an empty one, so what follows
    // are the defaults.
    QSettings settings(dir.filePath("empty.ini"), QSettings::IniFormat);

    const MobilityServiceConfig config = MobilityServiceConfig::fromSettings(settings);

    QVERIFY(!config.enabled);
    QCOMPARE(config.port, quint16(0));
    // A missing port is no problem, unlike an unusable one: it is read as 0. Tests that set no
    // port ask the started service for the one it got.
    QCOMPARE(config.problem, QString());
    QVERIFY(!config.tls);
    QVERIFY(config.users.isEmpty()); // no built-in users
    QVERIFY(config.devices.isEmpty());
    QVERIFY(!config.acceptUnlistedDevices);
}

void TestMobilityService::groupsHaveACap_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("refused");

    // The cap is inclusive: 10000 entries pass and 10001 are refused. The other groups are tried
    // just past the limit.
    QTest::newRow("users at the cap") << "Users" << 10000 << false;
    QTest::newRow("users over the cap") << "Users" << 10001 << true;
    QTest::newRow("devices over the cap") << "Devices" << 10001 << true;
    QTest::newRow("behaviours over the cap") << "Behaviours" << 10001 << true;
    QTest::newRow("logged-on devices over the cap") << "LoggedOn" << 10001 << true;
}

void TestMobilityService::groupsHaveACap()
{
    QFETCH(QString, group);
    QFETCH(int, entries);
    QFETCH(bool, refused);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("sim.ini");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // desk-1 is written in every row, so the Devices row holds one entry more than its number
        // says. The generated lines that follow still belong to [Mobility].
        QByteArray ini = "[Mobility]\nEnabled=true\nDevices\\desk-1=allow\n";
        // The running number keeps the keys distinct (n0, n1 and so on); repeated keys would
        // collapse into one and the cap would not be reached.
        for (int i = 0; i < entries; ++i)
            ini += group.toLatin1() + "\\n" + QByteArray::number(i) + "=x\n";
        file.write(ini);
    }
    QSettings settings(path, QSettings::IniFormat);
    QStringList errors;

    const MobilityServiceConfig config = MobilityServiceConfig::fromSettings(settings, &errors);

    if (refused) {
        // For Devices the message must say 10002, the 10001 generated entries plus desk-1; for the
        // other groups it says 10001. Comparing the whole list also proves that one full group
        // causes one error, not one per entry.
        QCOMPARE(errors, QStringList{QStringLiteral("Mobility/%1: %2 entries, at most 10000 are allowed")
                                         .arg(group)
                                         .arg(entries + (group == "Devices" ? 1 : 0))});
    } else {
        QCOMPARE(errors, QStringList());
        // Comparing with the users is enough here, as the one row that is not refused fills Users.
        QCOMPARE(config.users.size(), entries);
    }
    // A group over its cap is not read at all.
    if (refused && group == "Users")
        QVERIFY(config.users.isEmpty());
    // Even desk-1, a valid entry, is gone: the group is dropped as a whole, not cut down to its
    // first 10000 entries.
    if (refused && group == "Devices")
        QVERIFY(config.devices.isEmpty());
}

// Two kinds of refusal are kept apart. A well-formed request that is turned down gets status 200
// with a result word and is reported; one that breaks the protocol gets a 4xx status, no result
// and no report.
void TestMobilityService::answers_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("result");  // expected inside the XML answer; empty: none
    QTest::addColumn<QStringList>("served"); // operation, user, device, outcome; empty: not reported

    const QByteArray form = "application/x-www-form-urlencoded";
    const QByteArray alice = "userId=alice&password=a-pw&device=desk-1";
    QTest::newRow("login") << QByteArray("POST") << "/em/login" << form << alice << 200
                           << QByteArray("<result>success</result>")
                           << QStringList{"login", "alice", "desk-1", "success"};
    QTest::newRow("form with charset")
        << QByteArray("POST") << "/em/login" << form + "; charset=UTF-8" << alice << 200
        << QByteArray("<result>success</result>") << QStringList{"login", "alice", "desk-1", "success"};
    // The plus must be decoded before the comparison: two+words has to match carol's configured
    // password, which contains a blank.
    QTest::newRow("fields in any order, plus is a blank")
        << QByteArray("POST") << "/em/login" << form
        << QByteArray("device=desk-1&password=two+words&userId=carol") << 200
        << QByteArray("<result>success</result>") << QStringList{"login", "carol", "desk-1", "success"};
    // The user and password are right and answers() does not accept unlisted devices, so the
    // device alone decides the result.
    QTest::newRow("unlisted device refused") << QByteArray("POST") << "/em/logout" << form
                                             << QByteArray("userId=alice&password=a-pw&device=desk-9") << 200
                                             << QByteArray("<result>unknownDevice</result>")
                                             << QStringList{"logout", "alice", "desk-9", "unknownDevice"};
    // alice is the user logged on at lobby in answers(), yet her logout is still refused: the
    // device rule applies to both operations.
    QTest::newRow("logout from a device that does not allow logon")
        << QByteArray("POST") << "/em/logout" << form << QByteArray("userId=alice&password=a-pw&device=lobby")
        << 200 << QByteArray("<result>deviceNotAllowed</result>")
        << QStringList{"logout", "alice", "lobby", "deviceNotAllowed"};
    // nopw is configured with an empty password, so a plain comparison would match. The refusal
    // shows that such a user cannot log on at all.
    QTest::newRow("empty password never matches")
        << QByteArray("POST") << "/em/login" << form << QByteArray("userId=nopw&password=&device=desk-1")
        << 200 << QByteArray("<result>authenticationFailed</result>")
        << QStringList{"login", "nopw", "desk-1", "authenticationFailed"};
    // a-p is the start of a-pw, which catches a comparison that stops at the shorter of the two
    // strings.
    QTest::newRow("password prefix") << QByteArray("POST") << "/em/login" << form
                                     << QByteArray("userId=alice&password=a-p&device=desk-1") << 200
                                     << QByteArray("<result>authenticationFailed</result>")
                                     << QStringList{"login", "alice", "desk-1", "authenticationFailed"};
    QTest::newRow("GET") << QByteArray("GET") << "/em/login" << QByteArray() << QByteArray() << 405
                         << QByteArray() << QStringList();
    // The form is the one that succeeds in the login row, so nothing but the path can cause the
    // 404.
    QTest::newRow("outside the base path")
        << QByteArray("POST") << "/login" << form << alice << 404 << QByteArray() << QStringList();
    QTest::newRow("other operation") << QByteArray("POST") << "/em/status" << form << alice << 404
                                     << QByteArray() << QStringList();
    QTest::newRow("JSON body") << QByteArray("POST") << "/em/login" << QByteArray("application/json")
                               << QByteArray("{\"userId\":\"alice\"}") << 415 << QByteArray()
                               << QStringList();
    // A missing field is an error of the form, answered with 400, and not a failed logon with a
    // result word.
    QTest::newRow("no device field") << QByteArray("POST") << "/em/login" << form
                                     << QByteArray("userId=alice&password=a-pw") << 400 << QByteArray()
                                     << QStringList();
}

void TestMobilityService::answers()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, result);
    QFETCH(QStringList, served);

    MobilityServiceConfig config;
    config.enabled = true;
    config.path = "em/"; // normalised to /em
    config.users = {{"alice", "a-pw"}, {"carol", "two words"}, {"nopw", ""}};
    // An empty initialiser gives a device that allows logon and has nobody logged on. The entry
    // for lobby below sets both: no logon allowed, alice logged on.
    config.devices.insert("desk-1", {});
    config.devices.insert("lobby", {false, "alice"});
    MobilityService service;
    QVERIFY(service.start(config));
    // Created before the request is sent, so that the report cannot be missed.
    QSignalSpy reported(&service, &MobilityService::requestServed);
    QCOMPARE(service.baseUrl().toString(), QStringLiteral("http://127.0.0.1:%1/em").arg(service.port()));
    QNetworkAccessManager network;
    QUrl url = service.baseUrl();
    // Replaces the whole path, including the /em of the base URL; this is how a row can reach
    // outside the base path.
    url.setPath(path);
    QNetworkRequest request(url);
    if (!contentType.isEmpty()) {
        request.setRawHeader("Content-Type", contentType);
    }

    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    // Attaching the spy after sending is early enough, because the reply finishes from the event
    // loop, which does not run until wait().
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));

    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    const QByteArray answer = reply->readAll();
    if (!result.isEmpty()) {
        QVERIFY2(answer.contains(result), answer.constData());
        QCOMPARE(reply->rawHeader("Content-Type"), "application/xml");
    }
    // Checked for every row, refused requests included: no answer may echo alice's password.
    QVERIFY(!answer.contains("a-pw"));
    delete reply;
    // What the scenario runner hears of it: one report of the answered
    // request (never the password), or none for one the protocol refused.
    if (served.isEmpty()) {
        QCOMPARE(reported.size(), 0);
    } else {
        QCOMPARE(reported.size(), 1);
        // The signal's arguments are turned into strings in their order, operation, user, device
        // and outcome, so that one comparison covers them all.
        QStringList args;
        for (const QVariant& arg : reported.first())
            args << arg.toString();
        QCOMPARE(args, served);
    }
}

void TestMobilityService::misbehaviourIsTheOutcome_data()
{
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("malformed") << "malformed"
                               << "malformed";
    QTest::newRow("silent") << "silent"
                            << "silent";
    QTest::newRow("HTTP status") << "http:503"
                                 << "http:503";
    // The prefix result: is dropped and the bare word is reported, whereas http:503 in the row
    // above is reported in full.
    QTest::newRow("unknown result word") << "result:quotaExceeded"
                                         << "quotaExceeded";
}

void TestMobilityService::misbehaviourIsTheOutcome()
{
    QFETCH(QString, behaviour);
    QFETCH(QString, outcome);

    MobilityServiceConfig config;
    config.enabled = true;
    config.users = {{"alice", "a-pw"}};
    config.devices.insert("desk-1", {});
    // The behaviour is tied to the user, so it takes effect because the form below names alice.
    config.userBehaviours = {{"alice", behaviour}};
    MobilityService service;
    QVERIFY(service.start(config));
    QSignalSpy reported(&service, &MobilityService::requestServed);
    QNetworkAccessManager network;
    QUrl url = service.baseUrl();
    // No base path is configured here, so the operation sits directly below the root.
    url.setPath(QStringLiteral("/logout"));
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    QNetworkReply* reply = network.post(request, QByteArray("userId=alice&password=a-pw&device=desk-1"));
    // A silent service never answers: the report is all there is to wait for.
    QVERIFY(reported.wait(5000));
    // value() yields an empty variant for a missing argument, so a shorter signal fails the
    // comparison instead of crashing the test.
    QCOMPARE(reported.first().value(0).toString(), QStringLiteral("logout"));
    QCOMPARE(reported.first().value(3).toString(), outcome);
    // For the silent row the request is still open at this point; aborting ends it before the
    // reply is deleted.
    reply->abort();
    delete reply;
}

void TestMobilityService::resetSessionsRestoresTheConfiguration()
{
    MobilityServiceConfig config;
    config.enabled = true;
    config.users = {{"alice", "a-pw"}, {"bob", "b-pw"}};
    config.devices.insert("desk-2", {true, "bob"});
    config.acceptUnlistedDevices = true;
    MobilityService service;
    QVERIFY(service.start(config));
    QSignalSpy changed(&service, &MobilityService::sessionsChanged);
    // The sessions still equal the configured ones, which makes this the case without an
    // announcement.
    service.resetSessions();
    QCOMPARE(changed.size(), 0); // nothing to restore: nothing announced

    QNetworkAccessManager network;
    // True for any answer at all, even a refusal. Whether the two requests had their effect is
    // checked through sessions() afterwards.
    const auto post = [&](const char* operation, const QByteArray& body) {
        return postMobilityForm(network, service.baseUrl(), QLatin1String(operation), body) != "no answer";
    };
    QVERIFY(post("logout", "userId=bob&password=b-pw&device=desk-2"));
    QVERIFY(post("login", "userId=alice&password=a-pw&device=desk-9"));
    QCOMPARE(service.sessions(), QStringList{"desk-9:alice"});
    // Drops the signals of the logout and the login, so that the count at the end belongs to the
    // reset alone.
    changed.clear();

    service.resetSessions();

    QCOMPARE(service.sessions(), QStringList{"desk-2:bob"});
    QCOMPARE(service.loggedOnUser("desk-9"), QString());
    // The reset changes two devices, bob back on desk-2 and alice off desk-9, but announces them
    // with a single signal.
    QCOMPARE(changed.size(), 1);
}

void TestMobilityService::sessionsFollowLoginAndLogout()
{
    MobilityServiceConfig config;
    config.enabled = true;
    config.users = {{"alice", "a-pw"}, {"bob", "b-pw"}};
    config.devices.insert("desk-1", {});
    config.devices.insert("desk-2", {true, "bob"});
    MobilityService service;
    QVERIFY(service.start(config));
    QSignalSpy changed(&service, &MobilityService::sessionsChanged);
    QNetworkAccessManager network;
    // Returns the text of the answer, so that each step can check its result word as well as the
    // signal count.
    const auto post = [&](const char* operation, const QByteArray& body) {
        return postMobilityForm(network, service.baseUrl(), QLatin1String(operation), body);
    };
    // The configured session is there before any request. Each entry is written as device:user.
    QCOMPARE(service.sessions(), QStringList{"desk-2:bob"});

    QVERIFY(post("login", "userId=alice&password=wrong&device=desk-1").contains("authenticationFailed"));
    // A refused login must leave the sessions alone and announce nothing.
    QCOMPARE(changed.size(), 0);
    QVERIFY(post("login", "userId=alice&password=a-pw&device=desk-1").contains("success"));
    QCOMPARE(changed.size(), 1);
    // The order counts in this comparison: desk-1 comes first although its user logged on later.
    QCOMPARE(service.sessions(), (QStringList{"desk-1:alice", "desk-2:bob"}));
    // Logged on again: nothing changes.
    QVERIFY(post("login", "userId=alice&password=a-pw&device=desk-1").contains("success"));
    QCOMPARE(changed.size(), 1);
    QVERIFY(post("logout", "userId=bob&password=b-pw&device=desk-2").contains("success"));
    QCOMPARE(changed.size(), 2);
    QCOMPARE(service.sessions(), QStringList{"desk-1:alice"});
}

void TestMobilityService::unusablePort_data()
{
    QTest::addColumn<QByteArray>("port");

    // In 16 bits this would become 0, an apparently valid setting, so the range has to be checked
    // before the number is narrowed. In the same way -1 would become 65535.
    QTest::newRow("too large") << QByteArray("65536");
    QTest::newRow("far too large") << QByteArray("70000"); // would wrap round to 4464
    QTest::newRow("negative") << QByteArray("-1");
    QTest::newRow("not a number") << QByteArray("http");
}

void TestMobilityService::unusablePort()
{
    QFETCH(QByteArray, port);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("sim.ini");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Mobility]\nEnabled=true\nPort=" + port + "\n");
    }
    QSettings settings(path, QSettings::IniFormat);
    const MobilityServiceConfig config = MobilityServiceConfig::fromSettings(settings);
    MobilityService service;
    QString error;

    // Reading the settings still returns a configuration; it is start() that refuses, with a
    // message that must name the offending key.
    QVERIFY(!service.start(config, &error));
    QVERIFY2(error.contains("Port"), qPrintable(error));
}

// In the two file columns an empty string leaves TLS off, a dash turns TLS on without naming a
// file, and anything else is a file name in the temporary directory.
void TestMobilityService::refusesToStart_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("portTaken");

    QTest::newRow("port taken") << ""
                                << "" << true;
    QTest::newRow("TLS without files") << "-"
                                       << "-" << false;
    QTest::newRow("TLS, certificate missing") << "missing.pem"
                                              << "key.pem" << false;
    // Both names point to the file that exists, so opening succeeds and the refusal has to come
    // from the content.
    QTest::newRow("TLS, key is no key") << "cert.pem"
                                        << "cert.pem" << false;
}

void TestMobilityService::refusesToStart()
{
    QFETCH(QString, certificate);
    QFETCH(QString, key);
    QFETCH(bool, portTaken);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        // Not a real certificate: only its reading is tested here.
        QFile file(dir.filePath("cert.pem"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    }
    MobilityService first;
    MobilityServiceConfig config;
    // Runs in every row, but matters for the taken port: the first service stays alive to the end
    // of the test and holds its port while the second one tries it.
    QVERIFY(first.start(config));
    if (portTaken) {
        config.port = first.port();
    }
    if (!certificate.isEmpty()) {
        config.tls = true;
        config.tlsCertificateFile = certificate == "-" ? QString() : dir.filePath(certificate);
        config.tlsKeyFile = key == "-" ? QString() : dir.filePath(key);
    }
    MobilityService second;
    QString error;

    QVERIFY(!second.start(config, &error));
    QVERIFY(!error.isEmpty());
}

// The tests need an event loop for the network but no windows, so a QCoreApplication is enough and
// no display is required. The moc file is included below because the Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(TestMobilityService)
#include "tst_mobility_service.moc"
