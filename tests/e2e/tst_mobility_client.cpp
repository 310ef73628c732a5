/*
 * Runs the HTTP mobility client against servers on loopback and compares what a caller sees: the
 * return value of the call, the one event that follows, and the error code readable in its
 * handler. Most checks go through run(), which makes one call, turns the event loop until the
 * outcome event arrives and hands back an Outcome. The servers are the simulator's service in this
 * process, the simulator as a separate program, or small hand-made ones for answers and timings
 * the service does not give. The last tests reach the client through its loadable module. The
 * certificates made in initTestCase() are shared by the TLS tests.
 */
#include "failureof.h"
#include "mobility-http/httpmobilityclient.h"
#include "mobility-http/mobilityprotocol.h"
#include "platform/dbuserrors.h"
#include "platform/mobilitymodule.h"
#include "platform/platformcomponentfactory.h"
#include "sim/mobilityservice.h"
#include "tst_mobility_fixture.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace Reason = MobilityProtocol::Reason;

namespace {

// The defaults describe a call after which nothing happened, so an event that fails to arrive
// shows as events == 0 and code == -1 and cannot pass for a success, whose code is 0 on a fresh
// client.
struct Outcome
{
    // The immediate answer of Login or Logout. False means that the request was refused before it
    // was sent; an outcome event is still due then.
    bool returned = false;
    // Must stay 0: a caller may rely on Login and Logout returning before their handler runs. Only
    // events of the operation called are counted here.
    int eventsDuringCall = 0;
    int events = 0;      // outcome events of the operation called
    int otherEvents = 0; // outcome events of the other operation
    bool res = false;
    // It has to be read inside the handler, because a later failure of another request on the same
    // client replaces the value.
    qint32 code = -1; // LastErrorCode read while the event was handled
};

// Calls Login or Logout and waits for its outcome event, noting what the
// event handler saw.
Outcome run(MobilityClient& client, bool login, const QString& server, const QString& userId,
            const QString& password, int waitMs = 8000)
{
    // The handlers below write into this local by reference, which is why they are disconnected
    // before it is returned.
    Outcome outcome;
    bool inCall = true;
    // Makes a handler for one of the two signals; expected is true for the login signal and false
    // for the logout signal. With login == false, an evLogin gives true != false and is counted in
    // otherEvents only.
    const auto onEvent = [&](bool expected) {
        // expected is copied because the parameter is gone once onEvent() returns, while the
        // handler is called later. The other captures are locals or parameters of run() and live
        // until the disconnects.
        return [&, expected](bool res) {
            if (expected != login) {
                ++outcome.otherEvents;
                return;
            }
            outcome.eventsDuringCall += inCall ? 1 : 0;
            ++outcome.events;
            outcome.res = res;
            outcome.code = client.LastErrorCode();
        };
    };
    // Both signals are connected before the call, so that an event emitted from within the call
    // would be noticed too.
    const QMetaObject::Connection a = QObject::connect(&client, &MobilityClient::evLogin, onEvent(true));
    const QMetaObject::Connection b = QObject::connect(&client, &MobilityClient::evLogout, onEvent(false));
    outcome.returned =
        login ? client.Login(server, userId, password) : client.Logout(server, userId, password);
    // From here on an event counts as delivered after the call. Nothing between the return of the
    // call and this line turns the event loop, so a queued event cannot be taken for an early one.
    inCall = false;
    (void)QTest::qWaitFor([&] { return outcome.events > 0; },
                          waitMs); // checked by the caller
    // Without this extra turn of the event loop, events == 1 in the tests would not rule out a
    // duplicate.
    QTest::qWait(30);              // a second event would arrive now
    // One client is passed to run() several times in some tests. A handler left connected would
    // write into the Outcome of a call that has already returned.
    QObject::disconnect(a);
    QObject::disconnect(b);
    return outcome;
}

// An empty caFile leaves the client with the system's CAs only. The default time-out of 5000 ms is
// below the 8000 ms that run() waits, so a request that times out still delivers its event in
// time.
MobilitySettings settingsFor(const QString& device, const QString& caFile = {}, int timeoutMs = 5000)
{
    MobilitySettings settings;
    settings.device = device;
    settings.caFile = caFile;
    settings.timeoutMs = timeoutMs;
    return settings;
}

} // namespace

// The real client against the simulator's mobility service on loopback.
class TestMobilityClient : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests. If a check in it fails, the tests are not run, so
    // they can count on the certificates being there.
    void initTestCase();
    void outcomes_data();
    void outcomes();
    void https_data();
    void https();
    void certificateNames_data();
    void certificateNames();
    void lastErrorCodeKeepsTheLastFailure();
    void outstandingRequestsEachGetTheirEvent();
    void destroyedWhileWaiting();
    void rawAnswers_data();
    void rawAnswers();
    void timeoutIsNeverCutShort_data();
    void timeoutIsNeverCutShort();
    void againstTheSimulatorProgram();
    void fromItsModule();
    void moduleThatCannotBeLoaded_data();
    void moduleThatCannotBeLoaded();
    void moduleRetriedAfterItIsMended_data();
    void moduleRetriedAfterItIsMended();

private:
    // Filled once by initTestCase() and then only read by the tests; the directory is removed
    // together with the test object.
    QTemporaryDir m_certificates;
};

void TestMobilityClient::initTestCase()
{
    // Points the standard locations at test directories, so that the user's own configuration and
    // data are left alone.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_certificates.isValid());
    QVERIFY2(MobilityFixture::makeCertificates(m_certificates.path()),
             "openssl could not make test certificates");
}

// Each row is one call on a new client and a new service. Two groups matter: with returned true a
// request went out and the code tells how it ended; with returned false the address was refused at
// once, and exactly one failure event is expected all the same.
void TestMobilityClient::outcomes_data()
{
    QTest::addColumn<bool>("login");
    QTest::addColumn<QString>("server"); // "{base}": the service; "{closed}": a closed port
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("returned");
    QTest::addColumn<bool>("res");
    QTest::addColumn<int>("code"); // LastErrorCode when res is false

    const QString base = "{base}";
    // Long enough that a row using it should end by its answer and not by the time-out; the rows
    // that want a time-out give 300 ms instead.
    const int standard = 5000;
    // clang-format off
    QTest::newRow("login succeeds")         << true << base << "alice" << "alice-pw" << "desk-1" << standard << true << true << 0;
    // The rows on desk-busy need dave to be logged on there from the start, as the service's
    // configuration sets it up. Dave's login then succeeds again, while the row below expects
    // another user to be refused.
    QTest::newRow("login, same user again") << true << base << "dave" << "dave-pw" << "desk-busy" << standard << true << true << 0;
    // Characters with a meaning in form encoding (&, =, +, %), a space and letters outside ASCII.
    // One that is escaped wrongly would reach the service as another password and end as
    // AuthenticationFailed.
    QTest::newRow("login, special characters") << true << base << QString::fromUtf8("jürgen") << QString::fromUtf8("p&=+ %ü€") << "desk-1" << standard << true << true << 0;
    QTest::newRow("login, another user")    << true << base << "alice" << "alice-pw" << "desk-busy" << standard << true << false << Reason::AnotherUserLoggedOn;
    QTest::newRow("login, device refuses")  << true << base << "alice" << "alice-pw" << "lobby" << standard << true << false << Reason::DeviceNotAllowed;
    QTest::newRow("login, unknown device")  << true << base << "alice" << "alice-pw" << "desk-9" << standard << true << false << Reason::UnknownDevice;
    QTest::newRow("login, wrong password")  << true << base << "alice" << "bob-pw" << "desk-1" << standard << true << false << Reason::AuthenticationFailed;
    QTest::newRow("login, unknown user")    << true << base << "zoe" << "alice-pw" << "desk-1" << standard << true << false << Reason::AuthenticationFailed;
    // Empty credentials are not refused by the client: the call returns true and the service gives
    // the refusal.
    QTest::newRow("login, empty fields")    << true << base << "" << "" << "desk-1" << standard << true << false << Reason::AuthenticationFailed;
    QTest::newRow("login, malformed answer") << true << base << "mallory" << "mallory-pw" << "desk-1" << standard << true << false << Reason::MalformedResponse;
    QTest::newRow("login, unknown result")  << true << base << "odd" << "odd-pw" << "desk-1" << standard << true << false << Reason::UnknownResult;
    // An HTTP error status becomes the error code as it is, here 503 and below 404, so these
    // numbers must not collide with the Reason values.
    QTest::newRow("login, HTTP 503")        << true << base << "teapot" << "teapot-pw" << "desk-1" << standard << true << false << 503;
    QTest::newRow("login, path not served") << true << base + "/elsewhere" << "alice" << "alice-pw" << "desk-1" << standard << true << false << 404;
    QTest::newRow("login, no answer")       << true << base << "sleepy" << "sleepy-pw" << "desk-1" << 300 << true << false << Reason::TimedOut;
    QTest::newRow("login, closed port")     << true << "{closed}" << "alice" << "alice-pw" << "desk-1" << standard << true << false << Reason::ServerUnreachable;
    // The name ends in .invalid, a top-level domain reserved so that it does not resolve. The call
    // still returns true, because the lookup happens after it.
    QTest::newRow("login, no such host")    << true << "http://no-such-host.invalid" << "alice" << "alice-pw" << "desk-1" << standard << true << false << Reason::ServerUnreachable;
    // From here to the end of the login rows the address cannot be used at all: it is empty, has a
    // scheme other than HTTP, or carries a user name. No request is made, hence returned == false.
    QTest::newRow("login, empty server")    << true << "" << "alice" << "alice-pw" << "desk-1" << standard << false << false << Reason::ServerUnreachable;
    QTest::newRow("login, other scheme")    << true << "ftp://127.0.0.1" << "alice" << "alice-pw" << "desk-1" << standard << false << false << Reason::ServerUnreachable;
    QTest::newRow("login, user info")       << true << "alice@127.0.0.1" << "alice" << "alice-pw" << "desk-1" << standard << false << false << Reason::ServerUnreachable;

    QTest::newRow("logout succeeds")        << false << base << "dave" << "dave-pw" << "desk-busy" << standard << true << true << 0;
    QTest::newRow("logout, another user")   << false << base << "alice" << "alice-pw" << "desk-busy" << standard << true << false << Reason::AnotherUserLoggedOn;
    QTest::newRow("logout, not logged on")  << false << base << "alice" << "alice-pw" << "desk-1" << standard << true << false << Reason::NotLoggedOn;
    QTest::newRow("logout, device refuses") << false << base << "alice" << "alice-pw" << "lobby" << standard << true << false << Reason::DeviceNotAllowed;
    QTest::newRow("logout, unknown device") << false << base << "dave" << "dave-pw" << "desk-9" << standard << true << false << Reason::UnknownDevice;
    QTest::newRow("logout, wrong password") << false << base << "dave" << "alice-pw" << "desk-busy" << standard << true << false << Reason::AuthenticationFailed;
    QTest::newRow("logout, malformed answer") << false << base << "mallory" << "mallory-pw" << "desk-1" << standard << true << false << Reason::MalformedResponse;
    QTest::newRow("logout, no answer")      << false << base << "sleepy" << "sleepy-pw" << "desk-1" << 300 << true << false << Reason::TimedOut;
    QTest::newRow("logout, closed port")    << false << "{closed}" << "dave" << "dave-pw" << "desk-busy" << standard << true << false << Reason::ServerUnreachable;
    // 99999 is above 65535, the highest port number, so this is refused like a malformed address.
    // The closed port in the row above is a valid address and fails only on connecting, with
    // returned == true.
    QTest::newRow("logout, bad port")       << false << "127.0.0.1:99999" << "dave" << "dave-pw" << "desk-busy" << standard << false << false << Reason::ServerUnreachable;
    // clang-format on
}

void TestMobilityClient::outcomes()
{
    QFETCH(bool, login);
    QFETCH(QString, server);
    QFETCH(QString, userId);
    QFETCH(QString, password);
    QFETCH(QString, device);
    QFETCH(int, timeoutMs);
    QFETCH(bool, returned);
    QFETCH(bool, res);
    QFETCH(int, code);

    // Started anew for each row, so that a login made by one row is not still in force in the
    // next.
    MobilityService service;
    QString error;
    QVERIFY2(service.start(MobilityFixture::serviceConfig(), &error), qPrintable(error));
    // The placeholders can be replaced only now: the service's address is known once it has
    // started.
    server = MobilityFixture::serverAddress(server, service);
    HttpMobilityClient client(settingsFor(device, {}, timeoutMs));

    const Outcome outcome = run(client, login, server, userId, password);

    QCOMPARE(outcome.returned, returned);
    QCOMPARE(outcome.eventsDuringCall, 0);
    QCOMPARE(outcome.events, 1);
    QCOMPARE(outcome.otherEvents, 0);
    QCOMPARE(outcome.res, res);
    // On success the handler must read 0, because the client is new and has had no failure. This
    // would not hold on a client used before, since a success leaves the last failure code in
    // place.
    QCOMPARE(outcome.code, res ? 0 : code); // 0: no failure yet
    if (res) {
        // Checks the service's side as well: after a login the device holds that user, after a
        // logout nobody.
        QCOMPARE(service.loggedOnUser(device), login ? userId : QString());
    }
}

// Every failure here ends in the same code, so the rows differ in when it is noticed. A CA file
// that cannot be used is found before sending (returned false); a certificate that does not fit is
// found only in the handshake (returned true).
void TestMobilityClient::https_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("caFile"); // of the client; "" for the system CAs only
    QTest::addColumn<QString>("scheme"); // "https://", "http://" or "" (bare: https)
    QTest::addColumn<bool>("returned");
    QTest::addColumn<bool>("res");

    QTest::newRow("trusted through the CA file") << "server"
                                                 << "ca.pem"
                                                 << "https://" << true << true;
    QTest::newRow("bare host means https") << "server"
                                           << "ca.pem"
                                           << "" << true << true;
    QTest::newRow("CA not trusted") << "server"
                                    << ""
                                    << "https://" << true << false;
    QTest::newRow("self-signed") << "selfsigned"
                                 << "ca.pem"
                                 << "https://" << true << false;
    // The chain is in order here and only the name is wrong, so this row fails if the client
    // checks the issuer but not the host.
    QTest::newRow("trusted CA, other name") << "wrongname"
                                            << "ca.pem"
                                            << "https://" << true << false;
    // The file exists and is readable but holds a private key, so checking for the file's
    // existence alone would not be enough to refuse the call.
    QTest::newRow("CA file is no certificate") << "server"
                                               << "server.key"
                                               << "https://" << false << false;
    QTest::newRow("CA file missing") << "server"
                                     << "missing.pem"
                                     << "https://" << false << false;
    // The server waits for a TLS handshake and gets a plain request instead. The client must
    // report failure and not hang or take what comes back for an answer.
    QTest::newRow("plain http to a TLS server") << "server"
                                                << "ca.pem"
                                                << "http://" << true << false;
}

void TestMobilityClient::https()
{
    QFETCH(QString, certificate);
    QFETCH(QString, caFile);
    QFETCH(QString, scheme);
    QFETCH(bool, returned);
    QFETCH(bool, res);

    const QDir dir(m_certificates.path());
    MobilityServiceConfig config = MobilityFixture::serviceConfig();
    config.tls = true;
    config.tlsCertificateFile = dir.filePath(certificate + ".pem");
    config.tlsKeyFile = dir.filePath(certificate + ".key");
    MobilityService service;
    QString error;
    QVERIFY2(service.start(config, &error), qPrintable(error));
    // The empty name is passed on as it is, since QDir::filePath() of an empty name gives the
    // directory itself and the client would be told to use that as its CA file.
    HttpMobilityClient client(settingsFor("desk-1", caFile.isEmpty() ? QString() : dir.filePath(caFile)));
    const QString server = scheme + QStringLiteral("127.0.0.1:%1").arg(service.port());

    const Outcome outcome = run(client, true, server, "alice", "alice-pw");

    QCOMPARE(outcome.returned, returned);
    QCOMPARE(outcome.eventsDuringCall, 0);
    QCOMPARE(outcome.events, 1);
    QCOMPARE(outcome.res, res);
    QCOMPARE(outcome.code, res ? 0 : Reason::ServerUnreachable);
    // A refused connection must leave no trace in the service: nobody is logged on to the device.
    QCOMPARE(service.loggedOnUser("desk-1"), res ? QStringLiteral("alice") : QString());
}

// A certificate whose subjectAltNames do not name the host is refused even
// when its common name does: then only the subjectAltNames count. The request,
// and with it the password, never reaches such a server.
void TestMobilityClient::certificateNames_data()
{
    QTest::addColumn<QString>("certificate"); // see MobilityFixture::nameCertificates()
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("res");

    // In the rows that expect a refusal the certificate looks right to a check that is too loose:
    // one that falls back to the common name although there are subjectAltNames, or that mixes up
    // the kinds of name.
    QTest::newRow("CN matches, SAN names another host") << "cn-other-dns"
                                                        << "127.0.0.1" << false;
    QTest::newRow("CN matches, SAN names another address") << "cn-other-ip"
                                                           << "127.0.0.1" << false;
    QTest::newRow("CN matches, SAN holds only a URI") << "cn-uri-only"
                                                      << "127.0.0.1" << false;
    QTest::newRow("address only as a DNS SAN") << "cn-ip-as-dns"
                                               << "127.0.0.1" << false;
    // localhost resolves to the very address in the certificate, but what counts is the name the
    // user gave, not the address it leads to.
    QTest::newRow("name only as an IP SAN's address") << "localhost-cn-ip"
                                                      << "localhost" << false;
    QTest::newRow("wildcard does not match the bare name") << "localhost-wildcard"
                                                           << "localhost" << false;
    QTest::newRow("second DNS SAN matches, CN does not") << "localhost-dns"
                                                         << "localhost" << true;
    QTest::newRow("IP SAN matches") << "server"
                                    << "127.0.0.1" << true;
    // The common name is still accepted when the certificate has no subjectAltName whatever.
    // Together with the first row this fixes the order of the two.
    QTest::newRow("no SAN, CN matches") << "cn-only"
                                        << "127.0.0.1" << true;
}

void TestMobilityClient::certificateNames()
{
    QFETCH(QString, certificate);
    QFETCH(QString, host);
    QFETCH(bool, res);

    const QDir dir(m_certificates.path());
    // Keeps what arrives, so that the test can look at what the client gave away and not just at
    // the outcome it reports.
    MobilityFixture::RecordingTlsServer server;
    QVERIFY(server.start(dir.filePath(certificate + ".pem"), dir.filePath(certificate + ".key")));
    HttpMobilityClient client(settingsFor("desk-1", dir.filePath("ca.pem")));

    const Outcome outcome =
        run(client, true, QStringLiteral("https://%1:%2").arg(host).arg(server.serverPort()), "alice",
            "alice-pw");

    QCOMPARE(outcome.events, 1);
    QCOMPARE(outcome.res, res);
    QCOMPARE(outcome.code, res ? 0 : Reason::ServerUnreachable);
    // Compared with res in both directions: the password must arrive when the certificate is
    // accepted, which also proves that the recording works, and must be absent otherwise.
    QCOMPARE(server.received.contains("alice-pw"), res);
    if (!res) {
        QCOMPARE(server.received, QByteArray()); // not even the request line
    }
}

// LastErrorCode describes the last failure and not the last call. Handlers must therefore look at
// res first and read the code only when it is false.
void TestMobilityClient::lastErrorCodeKeepsTheLastFailure()
{
    MobilityService service;
    QVERIFY(service.start(MobilityFixture::serviceConfig()));
    const QString server = service.baseUrl().toString();
    HttpMobilityClient client(settingsFor("desk-1"));
    QCOMPARE(client.LastErrorCode(), 0);

    QCOMPARE(run(client, true, server, "alice", "wrong").code, Reason::AuthenticationFailed);
    QVERIFY(run(client, true, server, "alice", "alice-pw").res);
    // A successful login lies between this check and the failed one, and the code has not gone
    // back to 0.
    QCOMPARE(client.LastErrorCode(), Reason::AuthenticationFailed);

    // There is no turn of the event loop between this call and the next check, so the code must
    // have been set by the call itself.
    QVERIFY(!client.Login("ftp://x", "alice", "alice-pw"));
    QCOMPARE(client.LastErrorCode(),
             Reason::ServerUnreachable); // at once, before the event
}

// Several requests run side by side on one client. Each must end in one event of its own kind,
// with the code of its own failure readable in the handler, although LastErrorCode is a single
// value shared by them all.
void TestMobilityClient::outstandingRequestsEachGetTheirEvent()
{
    MobilityService service;
    QVERIFY(service.start(MobilityFixture::serviceConfig()));
    const QString server = service.baseUrl().toString();
    // 400 ms gives the service time to answer the other requests first, so the one that gets no
    // answer ends last.
    HttpMobilityClient client(settingsFor("desk-1", {}, 400));
    QList<QPair<bool, qint32>> logins;
    QList<QPair<bool, qint32>> logouts;
    connect(&client, &MobilityClient::evLogin, this, [&](bool res) {
        logins.append({res, client.LastErrorCode()});
    });
    connect(&client, &MobilityClient::evLogout, this, [&](bool res) {
        logouts.append({res, client.LastErrorCode()});
    });

    QVERIFY(client.Login(server, "sleepy", "sleepy-pw")); // times out last
    QVERIFY(client.Login(server, "alice", "wrong"));      // fails at once
    QVERIFY(client.Logout(server, "dave", "dave-pw"));    // not logged on to desk-1
    QVERIFY(!client.Login("", "alice", "alice-pw"));      // never sent
    // Four calls have been made, two of them bound to fail quickly, yet no handler has run because
    // the event loop has not turned.
    QVERIFY(logins.isEmpty() && logouts.isEmpty());

    // Three logins: the one that times out, the wrong password and the empty server. The logout
    // needs no wait of its own, since its answer comes well before the time-out that completes
    // this list.
    QTRY_COMPARE_WITH_TIMEOUT(logins.size(), 3, 5000);
    QCOMPARE(logouts, (QList<QPair<bool, qint32>>{{false, Reason::NotLoggedOn}}));
    // The order of the two quick failures is left open, because one depends on the network. Only
    // the time-out has a fixed place, at the end.
    QVERIFY(logins.contains({false, Reason::AuthenticationFailed}));
    QVERIFY(logins.contains({false, Reason::ServerUnreachable}));
    QCOMPARE(logins.last(), (QPair<bool, qint32>{false, Reason::TimedOut}));
}

void TestMobilityClient::destroyedWhileWaiting()
{
    MobilityService service;
    QVERIFY(service.start(MobilityFixture::serviceConfig()));
    // Declared outside the block so that it outlives the client. The receiver is the test object,
    // which outlives it too, so a late event would be counted and not silently dropped.
    int events = 0;
    {
        HttpMobilityClient client(settingsFor("desk-1", {}, 200));
        connect(&client, &MobilityClient::evLogin, this, [&] { ++events; });
        QVERIFY(client.Login(service.baseUrl().toString(), "sleepy", "sleepy-pw"));
        // Covers the second way an event can be pending: the request above waits for the network,
        // this one only for the event loop. Destroying the client must cancel both.
        QVERIFY(!client.Login("ftp://x", "alice",
                              "alice-pw")); // its event is still queued
    }
    QTest::qWait(400); // past the time-out of the destroyed client
    QCOMPARE(events, 0);
}

// A hand-made server gives answers the simulator's service never gives. A
// redirect is neither followed (the password would go wherever it points) nor
// taken as success.
void TestMobilityClient::rawAnswers_data()
{
    QTest::addColumn<QByteArray>("answer"); // {target}: port of a second server; null: none
    QTest::addColumn<bool>("close");        // close the connection after the answer
    QTest::addColumn<int>("code");

    // Begins in the middle of the status line: each row puts its version and number in front, so
    // that "HTTP/1.1 301 " and this text give "HTTP/1.1 301 Moved" and the headers.
    const QByteArray redirect =
        "Moved\r\nLocation: http://127.0.0.1:{target}/login\r\nContent-Length: 0\r\n\r\n";
    QTest::newRow("redirect 301") << "HTTP/1.1 301 " + redirect << true << 301;
    QTest::newRow("redirect 302") << "HTTP/1.1 302 " + redirect << true << 302;
    QTest::newRow("redirect 307") << "HTTP/1.1 307 " + redirect << true << 307;
    QTest::newRow("redirect 308") << "HTTP/1.1 308 " + redirect << true << 308;
    // The network stack reports a peer that does not speak HTTP as a closed
    // connection: no mobility server there.
    QTest::newRow("not HTTP at all") << QByteArray("hello there\r\n\r\n") << true
                                     << Reason::ServerUnreachable;
    // An empty but not null array: the server writes nothing and closes the connection. The null
    // array in the next row makes it keep the connection open without a word, so the time-out ends
    // that request.
    QTest::newRow("closed without an answer") << QByteArray("") << true << Reason::ServerUnreachable;
    QTest::newRow("accepted, never answers") << QByteArray() << false << Reason::TimedOut;
    // Not an HTTP status: it must not pass for one of the reason codes.
    QTest::newRow("status 005") << QByteArray("HTTP/1.1 005 Odd\r\nContent-Length: 0\r\n\r\n") << true
                                << Reason::MalformedResponse;
    QTest::newRow("status 2") << QByteArray("HTTP/1.1 2 Odd\r\nContent-Length: 0\r\n\r\n") << true
                              << Reason::MalformedResponse;
    // The header promises 500 bytes and the connection closes long before. The part that arrives
    // already says success, so a client that reads only as far as the result would wrongly report
    // a login.
    QTest::newRow("body cut off")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: 500\r\n\r\n"
                      "<mobilityResponse version=\"1\" operation=\"login\"><result>success</result>")
        << true << Reason::MalformedResponse;
    // 200 * 1024 = 204800 spaces come before an otherwise valid success answer. With no
    // Content-Length the body ends where the connection closes, so its size is known only while
    // reading.
    QTest::newRow("body too long") << "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\n\r\n" +
                                          QByteArray(qsizetype{200} * 1024, ' ') +
                                          "<mobilityResponse version=\"1\" "
                                          "operation=\"login\"><result>success</result></mobilityResponse>"
                                   << true << Reason::MalformedResponse;
    // The status decides: an error page is not read, so its length does not
    // matter.
    QTest::newRow("404 with a 100 KB page")
        << "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 102400\r\n\r\n" +
               QByteArray(qsizetype{100} * 1024, 'x')
        << true << 404;
    QTest::newRow("500 with 10 MB, no length")
        << "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\n\r\n" +
               QByteArray(qsizetype{10} * 1024 * 1024, 'x')
        << true << 500;
}

void TestMobilityClient::rawAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, close);
    QFETCH(int, code);

    // Listens on a port of its own but accepts nothing, so a client that followed a redirect would
    // be left in its queue of pending connections.
    QTcpServer target; // where a redirect points
    QVERIFY(target.listen(QHostAddress::LocalHost));
    answer.replace("{target}", QByteArray::number(target.serverPort()));
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket, answer, close] {
            // Answering only once the form field is there keeps the server from closing while the
            // client is still sending, which could end in a connection error and not in the answer
            // being tested.
            if (!socket->readAll().contains("device=") || answer.isNull()) {
                return; // the body has not arrived yet, or never answer
            }
            socket->write(answer);
            if (close) {
                // Closes only after the data still waiting has been written, which the 10 MB row
                // depends on.
                socket->disconnectFromHost();
            }
        });
    });
    HttpMobilityClient client(settingsFor("desk-1", {}, 1000));

    const Outcome outcome = run(client, true, QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()),
                                "alice", "alice-pw");

    QCOMPARE(outcome.events, 1);
    QVERIFY(!outcome.res);
    QCOMPARE(outcome.code, code);
    QVERIFY(!target.hasPendingConnections());
}

// A time-out is a lower bound: no request is given up before its full
// time-out has passed since the call, so an answer shortly before it counts.
void TestMobilityClient::timeoutIsNeverCutShort_data()
{
    QTest::addColumn<int>("answerAfterMs"); // -1: never answers
    QTest::addColumn<bool>("res");

    // 1455 is 97 % of 1500. A timer that may fire 5 % early could give up from 1425 ms on, so this
    // answer comes inside the span in which such a client would already have reported a time-out.
    QTest::newRow("answer at 97 % of the time-out") << 1455 << true;
    QTest::newRow("no answer") << -1 << false;
}

void TestMobilityClient::timeoutIsNeverCutShort()
{
    QFETCH(int, answerAfterMs);
    QFETCH(bool, res);
    constexpr int timeoutMs = 1500;

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // Shared by the handlers below: the connection handler sets it and the timer uses it to
    // answer. It stays null if the client does not connect.
    QTcpSocket* connection = nullptr;
    QByteArray request;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        connection = server.nextPendingConnection();
        connect(connection, &QTcpSocket::readyRead, connection,
                [&request, connection] { request += connection->readAll(); });
    });
    QTimer answer;
    answer.setSingleShot(true);
    // With a coarse timer the answer itself could move by up to 5 % of 1455, about 73 ms, and so
    // come after the time-out of 1500 ms.
    answer.setTimerType(Qt::PreciseTimer);
    connect(&answer, &QTimer::timeout, this, [&] {
        if (connection && request.contains("device=")) {
            connection->write(MobilityFixture::loginSuccessAnswer());
            connection->disconnectFromHost();
        }
    });
    HttpMobilityClient client(settingsFor("desk-1", {}, timeoutMs));
    QElapsedTimer sinceCall;
    qint64 eventAfterMs = -1;
    connect(&client, &MobilityClient::evLogin, this, [&] { eventAfterMs = sinceCall.elapsed(); });

    // A coarse timer moves its deadline by up to 5 % to a rounder time of the
    // monotonic clock, earlier or later by where the deadline falls. Starting
    // so that it falls 130 ms past a full second makes such a timer fire early
    // every time instead of in about half of the runs.
    const auto deadlinePhase = [] {
        QElapsedTimer now;
        now.start();
        // The phase of a deadline set now, in ms past the full second. With the clock at 10630 it
        // is (10630 + 1500) % 1000 = 130.
        return (now.msecsSinceReference() + timeoutMs) % 1000;
    };
    // Leaves the loop with a phase from 130 to 139. Waiting for it takes up to about a second; the
    // short sleep keeps the steps far smaller than that window of 10 ms.
    for (qint64 phase = deadlinePhase(); phase < 130 || phase >= 140; phase = deadlinePhase()) {
        QThread::usleep(200);
    }
    // Follows the loop directly, as does the call: work put in between would move the deadline out
    // of the phase just waited for.
    sinceCall.start();
    if (answerAfterMs >= 0) {
        answer.start(answerAfterMs);
    }
    const Outcome outcome = run(client, true, QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()),
                                "alice", "alice-pw");

    QCOMPARE(outcome.events, 1);
    QCOMPARE(outcome.res, res);
    QCOMPARE(outcome.code, res ? 0 : Reason::TimedOut);
    if (!res) {
        // The lower bound is what matters here. There is no upper bound except the wait in run(),
        // so a slow machine does not make the test fail.
        QVERIFY2(
            eventAfterMs >= timeoutMs,
            qPrintable(QStringLiteral("timed out after %1 ms of %2 ms").arg(eventAfterMs).arg(timeoutMs)));
    }
}

// The service as qelt-pc-sim runs it from its configuration file, over https
// with the test CA.
void TestMobilityClient::againstTheSimulatorProgram()
{
    // The program is a separate build target and may be absent, in which case the test is skipped
    // and not failed.
    if (!QFileInfo(QStringLiteral(QELT_SIM_PATH)).isExecutable()) {
        QSKIP("qelt-pc-sim is not built");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString configFile = dir.filePath("sim.ini");
    {
        // The block closes the file at its end, so that everything is written out before the
        // simulator reads it.
        QFile file(configFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Port 0 lets the system choose a free port, so the address has to be taken from the
        // simulator's output further down.
        file.write("[Mobility]\nEnabled=true\nPort=0\nPath=/em\nTls=true\n");
        // Relative to the configuration file.
        QVERIFY(QFile::copy(QDir(m_certificates.path()).filePath("server.pem"), dir.filePath("server.pem")));
        QVERIFY(QFile::copy(QDir(m_certificates.path()).filePath("server.key"), dir.filePath("server.key")));
        file.write("TlsCertificateFile=server.pem\nTlsKeyFile=server.key\n");
        // The doubled backslashes are single ones in the file, where they separate the group from
        // the key, as in Users\alice.
        file.write("Users\\alice=alice-pw\nUsers\\mallory=mallory-pw\nDevices\\desk-1=allow\n");
        file.write("Devices\\lobby=deny\nBehaviours\\mallory=malformed\n");
    }
    QProcess simulator;
    simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    simulator.start(QStringLiteral(QELT_SIM_PATH), {"--silent", "--config", configFile});
    QVERIFY2(simulator.waitForStarted(), qPrintable(simulator.errorString()));
    const QRegularExpression announced(QStringLiteral("mobility service at (\\S+)"));
    QString base;
    QDeadlineTimer deadline(10000);
    // Ends early when the simulator exits, for example over a bad configuration, so that the test
    // need not wait the full ten seconds.
    while (base.isEmpty() && simulator.state() == QProcess::Running && !deadline.hasExpired()) {
        simulator.waitForReadyRead(100);
        // peek() leaves the output in the buffer, so an announcement that arrives in pieces is
        // matched against the whole text each time. Without a match captured(1) is empty and the
        // loop goes on.
        base = announced.match(QString::fromUtf8(simulator.peek(4096))).captured(1);
    }
    QVERIFY2(!base.isEmpty(), "qelt-pc-sim did not announce its mobility service");
    QVERIFY(base.startsWith("https://127.0.0.1:"));
    QVERIFY(base.endsWith("/em"));

    HttpMobilityClient client(settingsFor("desk-1", QDir(m_certificates.path()).filePath("ca.pem")));
    // The order of these calls matters, as they share one session in the simulator: the second
    // finds the first one's user logged on, the first logout ends that session and the last finds
    // nobody.
    const Outcome loggedIn = run(client, true, base, "alice", "alice-pw");
    const Outcome again = run(client, true, base.mid(8), "alice", "alice-pw"); // bare text: https
    const Outcome malformed = run(client, true, base, "mallory", "mallory-pw");
    const Outcome loggedOut = run(client, false, base, "alice", "alice-pw");
    const Outcome notLoggedOn = run(client, false, base, "alice", "alice-pw");

    // The outcomes are checked only after the simulator has been told to stop, because a failing
    // check returns at once and would skip the orderly end.
    simulator.terminate();
    QVERIFY(simulator.waitForFinished(10000));
    QVERIFY(loggedIn.res);
    QVERIFY(again.res); // the same user again
    QCOMPARE(malformed.code, Reason::MalformedResponse);
    QVERIFY(loggedOut.res);
    QCOMPARE(notLoggedOn.code, Reason::NotLoggedOn);
}

void TestMobilityClient::fromItsModule()
{
    MobilityService service;
    QVERIFY(service.start(MobilityFixture::serviceConfig()));
    const QString server = service.baseUrl().toString();
    // Creating the component loads nothing: that waits for the first operation.
    PlatformComponentFactory factory({QStringLiteral(QELT_MOBILITY_MODULE_PATH)});
    const std::unique_ptr<MobilityClient> made = factory.createMobilityClient();
    // Only the concrete type has isLoaded(); the factory hands out the interface.
    const auto* fromFactory = dynamic_cast<LazyMobilityClient*>(made.get());
    QVERIFY(fromFactory != nullptr);
    QVERIFY(!fromFactory->isLoaded());

    // The first path that holds a file is the one loaded; the settings go
    // through to the component (the service knows only "desk-1").
    auto client = std::make_unique<LazyMobilityClient>(
        settingsFor("desk-1"), QStringList{QStringLiteral("/nonexistent/qelt-mobility-http.so"),
                                           QStringLiteral(QELT_MOBILITY_MODULE_PATH)});
    QVERIFY(!client->isLoaded());

    // A failing login comes first on purpose: it shows that the module's error code passes through
    // the wrapper, both in the handler and afterwards, before a success is tried.
    const Outcome login = run(*client, true, server, "alice", "wrong");
    QVERIFY(client->isLoaded());
    QVERIFY(login.returned);
    QCOMPARE(login.eventsDuringCall, 0);
    QCOMPARE(login.events, 1);
    QCOMPARE(login.res, false);
    QCOMPARE(login.code, Reason::AuthenticationFailed);
    QCOMPARE(client->LastErrorCode(), Reason::AuthenticationFailed);

    QVERIFY(run(*client, true, server, "alice", "alice-pw").res);
    QVERIFY2(service.sessions().join(u',').contains(QStringLiteral("alice")),
             qPrintable(service.sessions().join(u',')));
    const Outcome logout = run(*client, false, server, "alice", "alice-pw");
    QCOMPARE(logout.events, 1);
    // Shows that the wrapper forwards each of the component's two signals to its own counterpart
    // and does not cross them.
    QCOMPARE(logout.otherEvents, 0);
    QVERIFY(logout.res);
    QVERIFY2(!service.sessions().join(u',').contains(QStringLiteral("alice")),
             qPrintable(service.sessions().join(u',')));
}

// The three ways to fail follow the steps of loading: no file is found, the file is not a library,
// the library lacks the function looked up in it.
void TestMobilityClient::moduleThatCannotBeLoaded_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason"); // part of the description

    QTest::newRow("absent") << QStringLiteral("/nonexistent/qelt-mobility-http.so")
                            << QStringLiteral(
                                   "no qelt-mobility-http.so in /nonexistent/qelt-mobility-http.so");
    QTest::newRow("not a library") << QStringLiteral(QELT_SOURCE_DIR "/README.md")
                                   << QStringLiteral("README.md");
    // The core Qt library is used because it is sure to be there and to load in this process, so
    // only the lookup of the entry point can fail.
    QTest::newRow("a library without the entry point")
        << QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6")
        << QStringLiteral("qelt_create_http_mobility_client");
}

void TestMobilityClient::moduleThatCannotBeLoaded()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    // A file that should be there but is not would give the "absent" error, and the row for
    // README.md could still pass, since that text contains the path as well.
    QVERIFY2(path.startsWith(QStringLiteral("/nonexistent")) || QFileInfo(path).isFile(), qPrintable(path));
    LazyMobilityClient client(settingsFor("desk-1"), {path});
    QSignalSpy logins(&client, &MobilityClient::evLogin);

    // Every operation fails alike, the first and the ones after it.
    const QList<std::function<void()>> operations = {
        [&] {
            // The address is never contacted, as there is no component to send the request.
            client.Login(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("alice"), QStringLiteral("pw"));
        },
        [&] {
            client.Logout(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("alice"),
                          QStringLiteral("pw"));
        },
        [&] { client.LastErrorCode(); }};
    for (const std::function<void()>& operation : operations) {
        // A module that cannot be loaded is reported as an ApiError from the operation itself,
        // unlike a failed login, which is reported by an event.
        const ApiError error = failureOf(operation);
        QCOMPARE(error.number, DbusErrors::NoSuchComponentNumber);
        QVERIFY2(error.description.startsWith(
                     QStringLiteral("The extension mobility component cannot be loaded: ")),
                 qPrintable(error.description));
        // The reason must be there for the second and third operation too, so the failure has to
        // be described afresh or kept, not reduced to a general message.
        QVERIFY2(error.description.contains(reason), qPrintable(error.description));
        QVERIFY(!client.isLoaded());
    }
    QTest::qWait(30);
    // The caller has already been told by the error, so an event on top would report the same
    // failure twice.
    QCOMPARE(logins.size(), 0);
}

// Both broken modules are real libraries that load; they fail only afterwards. A client that held
// on to such a library would find the old one again under the same path.
void TestMobilityClient::moduleRetriedAfterItIsMended_data()
{
    QTest::addColumn<QString>("broken");
    QTest::addColumn<QString>("reason"); // part of the description

    QTest::newRow("a library without the entry point")
        << QStringLiteral(QELT_MODULE_WITHOUT_ENTRY_POINT) << QStringLiteral("has no entry point");
    QTest::newRow("an entry point that makes no component")
        << QStringLiteral(QELT_MODULE_MAKING_NO_COMPONENT) << QStringLiteral("made no component");
}

// The user puts the right module where the broken one was (as a package
// update does: a new file under the same name) and logs in again.
void TestMobilityClient::moduleRetriedAfterItIsMended()
{
    QFETCH(QString, broken);
    QFETCH(QString, reason);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("qelt-mobility-http.so"));
    // The broken module takes the name of the real one, so that the path given to the client stays
    // the same throughout the test.
    QVERIFY(QFile::copy(broken, path));
    MobilityService service;
    QVERIFY(service.start(MobilityFixture::serviceConfig()));
    const QString server = service.baseUrl().toString();
    LazyMobilityClient client(settingsFor("desk-1"), {path});

    const ApiError error = failureOf([&] { client.Login(server, "alice", "alice-pw"); });
    QCOMPARE(error.number, DbusErrors::NoSuchComponentNumber);
    QVERIFY2(error.description.contains(reason), qPrintable(error.description));
    QVERIFY(!client.isLoaded());

    // The removal is needed because QFile::copy() does not overwrite an existing file. It also
    // makes the replacement a new file and leaves the contents of the old one untouched.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::copy(QStringLiteral(QELT_MOBILITY_MODULE_PATH), path));
    // The same client object as before: the earlier failure must not be remembered, or the user
    // would have to restart the console.
    const Outcome login = run(client, true, server, "alice", "alice-pw");
    QVERIFY(client.isLoaded());
    QVERIFY(login.returned);
    QCOMPARE(login.events, 1);
    QVERIFY(login.res);
    QVERIFY2(service.sessions().join(u',').contains(QStringLiteral("alice")),
             qPrintable(service.sessions().join(u',')));
}

// Provides a QCoreApplication, which the network classes and the waits need for their event loop,
// without requiring a display.
QTEST_GUILESS_MAIN(TestMobilityClient)
#include "tst_mobility_client.moc"
