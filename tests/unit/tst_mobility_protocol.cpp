/*
 * Exercises the HTTP mobility protocol without any network: reading a typed server address,
 * building the login and logout URLs and the form body, interpreting the XML answer, matching
 * certificate names against a host, and loading the component's settings. Each test is a table of
 * inputs with one expected outcome, and most tables give more room to refused input than to
 * accepted input. Addresses for the URL test pass through parseServer() first, as operationUrl()
 * works on its result. Only the settings test touches the disk, in a temporary directory per row.
 */
#include "mobility-http/mobilityprotocol.h"
#include "platform/mobilitysettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using MobilityProtocol::Operation;
namespace Reason = MobilityProtocol::Reason;

class TestMobilityProtocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parseServer_data();
    void parseServer();
    void operationUrl_data();
    void operationUrl();
    void encodeRequest_data();
    void encodeRequest();
    void decodeResponse_data();
    void decodeResponse();
    void altNamesAllowHost_data();
    void altNamesAllowHost();
    void settings_data();
    void settings();
};

void TestMobilityProtocol::initTestCase()
{
    // Moves the standard configuration path to a test location. The settings test merely compares
    // that path and reads its files elsewhere.
    QStandardPaths::setTestModeEnabled(true);
}

void TestMobilityProtocol::parseServer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("base"); // empty: not a usable address

    // An address without a scheme gets https, so plain http has to be typed out, as in a later
    // row.
    QTest::newRow("bare host is https") << "mobility.example.com"
                                        << "https://mobility.example.com";
    QTest::newRow("bare host and port") << "127.0.0.1:8443"
                                        << "https://127.0.0.1:8443";
    // The trailing slash goes, so that appending "/login" later does not give a double slash.
    QTest::newRow("bare host, port and path") << "em.example.com:8443/em/"
                                              << "https://em.example.com:8443/em";
    QTest::newRow("https with port and path") << "https://em.example.com:9443/a/b"
                                              << "https://em.example.com:9443/a/b";
    QTest::newRow("http only when typed") << "http://127.0.0.1:8080"
                                          << "http://127.0.0.1:8080";
    // Scheme and host come back in lower case, which gives one spelling for the same server.
    QTest::newRow("scheme in capitals") << "HTTPS://Em.Example.com"
                                        << "https://em.example.com";
    QTest::newRow("trailing slash") << "https://em.example.com/"
                                    << "https://em.example.com";
    QTest::newRow("IPv6 literal") << "[::1]:8443"
                                  << "https://[::1]:8443";
    // In URL syntax the text before the first colon may be a scheme, so "host:65535" has to be
    // recognised as host and port before it is parsed as a URL. 65535 is the largest port
    // accepted.
    QTest::newRow("highest port") << "host:65535"
                                  << "https://host:65535";

    // From this row on the address is refused: an empty base stands for no result.
    QTest::newRow("empty") << ""
                           << "";
    // Blanks lead to refusal rather than being trimmed, so the caller must strip them if it wants
    // to be lenient.
    QTest::newRow("leading blank") << " host"
                                   << "";
    QTest::newRow("trailing blank") << "host "
                                    << "";
    QTest::newRow("blank inside") << "em example.com"
                                  << "";
    QTest::newRow("tab") << "host\t"
                         << "";
    // Schemes other than http and https are refused, even when the rest is a valid URL.
    QTest::newRow("other scheme") << "ftp://host"
                                  << "";
    QTest::newRow("file scheme") << "file:///etc/passwd"
                                 << "";
    QTest::newRow("scheme without host") << "https://"
                                         << "";
    // A valid URL by syntax, but "/host" is then a path and no host remains.
    QTest::newRow("single slash after scheme") << "http:/host"
                                               << "";
    // Without "//" this reads as host "mailto" with port "someone", and the port is not a number.
    QTest::newRow("mailto") << "mailto:someone"
                            << "";
    // A user name or password in the address is refused, with or without a scheme.
    QTest::newRow("user info") << "user@host"
                               << "";
    QTest::newRow("user info with scheme") << "https://user:pw@host"
                                           << "";
    // A colon announces a port, so leaving it out after the colon is an error and does not mean
    // the default port.
    QTest::newRow("empty port") << "host:"
                                << "";
    // Together with 65536 in the next row this marks the limits: ports run from 1 to 65535.
    QTest::newRow("port zero") << "host:0"
                               << "";
    QTest::newRow("port too big") << "host:65536"
                                  << "";
    // Qt's integer conversion accepts a leading plus, so the digits need a check of their own.
    QTest::newRow("port with sign") << "host:+80"
                                    << "";
    QTest::newRow("port not a number") << "host:https"
                                       << "";
    // The value would be 80, but six digits exceed the five that 65535 needs, and length counts as
    // well as value.
    QTest::newRow("port too long") << "host:000080"
                                   << "";
    QTest::newRow("two colons") << "host:80:81"
                                << "";
    // Query and fragment are refused because the address is a base whose path gets the operation's
    // name appended.
    QTest::newRow("query") << "https://host/em?x=1"
                           << "";
    QTest::newRow("fragment") << "https://host/em#top"
                              << "";
    QTest::newRow("no host before port") << ":8443"
                                         << "";
    QTest::newRow("unclosed IPv6") << "[::1:8443"
                                   << "";
    // Brackets are reserved for IPv6 literals; a name inside them is not unwrapped.
    QTest::newRow("brackets around a name") << "[host]:8443"
                                            << "";
    QTest::newRow("bad host character") << "ho<st"
                                        << "";
    // "zz" is no hexadecimal pair. QUrl's tolerant mode would repair the percent sign to "%25"
    // instead of refusing it.
    QTest::newRow("bad percent in path") << "https://host/%zz"
                                         << "";
    QTest::newRow("backslash") << "https://host\\em"
                               << "";
}

void TestMobilityProtocol::parseServer()
{
    QFETCH(QString, text);
    QFETCH(QString, base);

    const std::optional<QUrl> url = MobilityProtocol::parseServer(text);

    if (base.isEmpty()) {
        // The message is guarded because it may be evaluated even when the check passes, and then
        // there is no URL to read.
        QVERIFY2(!url, qPrintable(url ? url->toString() : QString()));
    } else {
        // Must come before the comparison: on failure it returns, so an empty optional is not
        // dereferenced.
        QVERIFY(url);
        QCOMPARE(url->toString(), base);
    }
}

void TestMobilityProtocol::operationUrl_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("login");
    QTest::addColumn<QString>("url");

    QTest::newRow("login at the root") << "https://h:1" << true << "https://h:1/login";
    QTest::newRow("logout at the root") << "https://h" << false << "https://h/logout";
    QTest::newRow("below a path") << "http://h:8080/em/v1" << true << "http://h:8080/em/v1/login";
    // The escape has to survive both parsing and appending: neither a bare blank nor "%2520" may
    // come out.
    QTest::newRow("encoded path kept") << "https://h/a%20b" << false << "https://h/a%20b/logout";
}

void TestMobilityProtocol::operationUrl()
{
    QFETCH(QString, base);
    QFETCH(bool, login);
    QFETCH(QString, url);

    const std::optional<QUrl> parsed = MobilityProtocol::parseServer(base);
    QVERIFY(parsed);
    // FullyEncoded keeps "%20" in the text; the default form of toString() would show it as a
    // blank.
    QCOMPARE(MobilityProtocol::operationUrl(*parsed, login ? Operation::Login : Operation::Logout)
                 .toString(QUrl::FullyEncoded),
             url);
}

void TestMobilityProtocol::encodeRequest_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("plain") << "alice"
                           << "secret"
                           << "desk-1" << QByteArray("userId=alice&password=secret&device=desk-1");
    // Empty values keep their field names, so the server still receives all three fields.
    QTest::newRow("empty fields") << ""
                                  << ""
                                  << "" << QByteArray("userId=&password=&device=");
    // Separators inside values must be escaped or they would split the fields. The plus becomes
    // %2B because form decoders read a bare plus as a blank, and the blank itself becomes %20:
    // "p=1+2 %" gives "p%3D1%2B2%20%25".
    QTest::newRow("separators and plus are escaped")
        << "a&b"
        << "p=1+2 %"
        << "d;e" << QByteArray("userId=a%26b&password=p%3D1%2B2%20%25&device=d%3Be");
    // Escapes stand for UTF-8 bytes, not characters: the u with umlaut takes two (C3 BC), the euro
    // sign three (E2 82 AC).
    QTest::newRow("non-ASCII as UTF-8") << QString::fromUtf8("jürgen") << QString::fromUtf8("€") << "x"
                                        << QByteArray("userId=j%C3%BCrgen&password=%E2%82%AC&device=x");
}

void TestMobilityProtocol::encodeRequest()
{
    QFETCH(QString, userId);
    QFETCH(QString, password);
    QFETCH(QString, device);
    QFETCH(QByteArray, body);

    QCOMPARE(MobilityProtocol::encodeRequest(userId, password, device), body);
}

void TestMobilityProtocol::decodeResponse_data()
{
    QTest::addColumn<bool>("login");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("reason");

    // Builds a complete answer from an operation and a result word. Both are inserted without
    // escaping, so they must not contain XML special characters.
    const auto xml = [](const char* operation, const char* result) {
        // Starting from a QByteArray makes the plus signs join text; two plain literals could not
        // be added.
        return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mobilityResponse version=\"1\" "
                          "operation=\"") +
               operation + "\">\n  <result>" + result + "</result>\n</mobilityResponse>\n";
    };
    const QByteArray type = "application/xml; charset=utf-8";

    QTest::newRow("login success") << true << type << xml("login", "success") << Reason::None;
    QTest::newRow("logout success") << false << type << xml("logout", "success") << Reason::None;
    QTest::newRow("another user") << true << type << xml("login", "anotherUserLoggedOn")
                                  << Reason::AnotherUserLoggedOn;
    QTest::newRow("device not allowed")
        << true << type << xml("login", "deviceNotAllowed") << Reason::DeviceNotAllowed;
    QTest::newRow("unknown device") << false << type << xml("logout", "unknownDevice")
                                    << Reason::UnknownDevice;
    QTest::newRow("authentication") << true << type << xml("login", "authenticationFailed")
                                    << Reason::AuthenticationFailed;
    QTest::newRow("not logged on") << false << type << xml("logout", "notLoggedOn") << Reason::NotLoggedOn;
    // The answer is well formed and merely uses a word the client does not know, which is reported
    // apart from MalformedResponse.
    QTest::newRow("unknown result word")
        << true << type << xml("login", "quotaExceeded") << Reason::UnknownResult;
    QTest::newRow("result is case sensitive")
        << true << type << xml("login", "Success") << Reason::UnknownResult;
    // Blanks and line ends around the word are dropped before it is compared.
    QTest::newRow("blanks around result") << true << type << xml("login", " success\n") << Reason::None;
    // A missing content type is accepted, while one that names another format is refused further
    // down.
    QTest::newRow("no content type") << true << QByteArray() << xml("login", "success") << Reason::None;
    QTest::newRow("text/xml") << true << QByteArray("text/xml") << xml("login", "success") << Reason::None;
    // Unknown elements are skipped together with their children, so a server can add information
    // without breaking this client.
    QTest::newRow("extra elements ignored")
        << true << type
        << QByteArray("<mobilityResponse version=\"1\" operation=\"login\"><message>hi <b>there</b></message>"
                      "<result>success</result></mobilityResponse>")
        << Reason::None;

    const int malformed = Reason::MalformedResponse;
    QTest::newRow("empty body") << true << type << QByteArray() << malformed;
    QTest::newRow("not XML") << true << type << QByteArray("OK") << malformed;
    QTest::newRow("HTML page") << true << QByteArray("text/html")
                               << QByteArray("<html><body>hi</body></html>") << malformed;
    // The body alone would be a success, so this row proves that the content type by itself leads
    // to refusal.
    QTest::newRow("JSON content type")
        << true << QByteArray("application/json") << xml("login", "success") << malformed;
    // 60 bytes cover the 39 of the XML declaration line and 21 more, so the cut falls inside the
    // start tag of the root.
    QTest::newRow("truncated") << true << type << xml("login", "success").left(60) << malformed;
    // The result has been read completely by the time the text ends. Success may therefore not be
    // reported before the end of the document is reached.
    QTest::newRow("unclosed root")
        << true << type
        << QByteArray("<mobilityResponse version=\"1\" operation=\"login\"><result>success</result>")
        << malformed;
    QTest::newRow("wrong root") << true << type << QByteArray("<response><result>success</result></response>")
                                << malformed;
    // A login was asked for, and a success for logout must not pass as its answer.
    QTest::newRow("answer to the other operation") << true << type << xml("logout", "success") << malformed;
    QTest::newRow("no operation")
        << true << type
        << QByteArray("<mobilityResponse version=\"1\"><result>success</result></mobilityResponse>")
        << malformed;
    QTest::newRow("other version") << true << type
                                   << QByteArray(
                                          "<mobilityResponse version=\"2\" "
                                          "operation=\"login\"><result>success</result></mobilityResponse>")
                                   << malformed;
    QTest::newRow("no result") << true << type
                               << QByteArray("<mobilityResponse version=\"1\" operation=\"login\"/>")
                               << malformed;
    QTest::newRow("empty result") << true << type << xml("login", "") << malformed;
    // With two results neither the first nor the last wins; the answer as a whole is refused.
    QTest::newRow("two results")
        << true << type
        << QByteArray(
               "<mobilityResponse version=\"1\" operation=\"login\"><result>authenticationFailed</result>"
               "<result>success</result></mobilityResponse>")
        << malformed;
    // The result must be plain text, so the word inside a child element is not picked up.
    QTest::newRow("element inside result")
        << true << type
        << QByteArray("<mobilityResponse version=\"1\" operation=\"login\"><result><b>success</b></result>"
                      "</mobilityResponse>")
        << malformed;
    // The first root is valid and complete. What follows it makes the document ill-formed, so
    // reading has to go on past the closing tag.
    QTest::newRow("second root") << true << type << xml("login", "success") + "<mobilityResponse/>"
                                 << malformed;
    QTest::newRow("trailing text") << true << type << xml("login", "success") + "junk" << malformed;
    // The entity would expand to "success", yet any document type declaration is refused, whatever
    // it defines.
    QTest::newRow("document type declaration")
        << true << type
        << QByteArray("<!DOCTYPE mobilityResponse [<!ENTITY ok \"success\">]><mobilityResponse version=\"1\" "
                      "operation=\"login\"><result>&ok;</result></mobilityResponse>")
        << malformed;
    QTest::newRow("undeclared entity")
        << true << type
        << QByteArray(
               "<mobilityResponse version=\"1\" operation=\"login\"><result>&ok;</result></mobilityResponse>")
        << malformed;
    // White space after the root is legal XML, so the length alone causes the refusal: the answer
    // plus MaxResponseBytes blanks is above the limit.
    QTest::newRow("too long") << true << type
                              << xml("login", "success") + QByteArray(MobilityProtocol::MaxResponseBytes, ' ')
                              << malformed;
}

void TestMobilityProtocol::decodeResponse()
{
    QFETCH(bool, login);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(int, reason);

    QCOMPARE(
        MobilityProtocol::decodeResponse(login ? Operation::Login : Operation::Logout, contentType, body),
        reason);
}

void TestMobilityProtocol::altNamesAllowHost_data()
{
    QTest::addColumn<QString>("altNames"); // "DNS:x, IP:y, email:z" as openssl writes them
    QTest::addColumn<QString>("host");     // as in the URL
    QTest::addColumn<bool>("allowed");

    // clang-format off
    QTest::newRow("no SAN: the common name decides") << "" << "em.example.com" << true;
    QTest::newRow("DNS SAN") << "DNS:em.example.com" << "em.example.com" << true;
    // Host names are compared without regard to case.
    QTest::newRow("DNS SAN in capitals") << "DNS:EM.Example.COM" << "em.example.com" << true;
    // One matching entry is enough, wherever it stands in the list.
    QTest::newRow("second DNS SAN") << "DNS:other.example.com, DNS:em.example.com" << "em.example.com" << true;
    QTest::newRow("DNS SAN of another host") << "DNS:other.example.com" << "em.example.com" << false;
    // Without a wildcard the names must be equal: neither the parent domain nor, in the next row,
    // a name below the host will do.
    QTest::newRow("DNS SAN of the parent domain") << "DNS:example.com" << "em.example.com" << false;
    QTest::newRow("DNS SAN below the host") << "DNS:a.em.example.com" << "em.example.com" << false;
    // A final dot marks a fully qualified name and is ignored on either side.
    QTest::newRow("trailing dot of the host") << "DNS:em.example.com" << "em.example.com." << true;
    QTest::newRow("trailing dot of the SAN") << "DNS:em.example.com." << "em.example.com" << true;
    // Unlike the first row, the list is not empty. Once alternative names of some kind exist, the
    // common name no longer helps and the lack of a DNS match means refusal.
    QTest::newRow("only an email SAN") << "email:em@example.com" << "em.example.com" << false;
    QTest::newRow("name, only an IP SAN") << "IP:127.0.0.1" << "localhost" << false;

    // An asterisk stands for exactly one label: "em" fits, while "a.em" and no label at all are
    // refused in the rows below.
    QTest::newRow("wildcard, one label") << "DNS:*.example.com" << "em.example.com" << true;
    // The "xn--" form is the ASCII spelling of an internationalised label and counts as one
    // ordinary label.
    QTest::newRow("wildcard, IDN label") << "DNS:*.example.com" << "xn--bcher-kva.example.com" << true;
    QTest::newRow("wildcard, two labels") << "DNS:*.example.com" << "a.em.example.com" << false;
    QTest::newRow("wildcard, bare domain") << "DNS:*.example.com" << "example.com" << false;
    // At least two labels must follow the asterisk: "*.example.com" has them, "*.com" does not.
    QTest::newRow("wildcard above a top-level domain") << "DNS:*.com" << "example.com" << false;
    QTest::newRow("wildcard alone") << "DNS:*" << "localhost" << false;
    // The asterisk has to be the whole leftmost label; mixed with letters or further right it
    // matches nothing.
    QTest::newRow("partial wildcard") << "DNS:e*.example.com" << "em.example.com" << false;
    QTest::newRow("wildcard not leftmost") << "DNS:em.*.com" << "em.example.com" << false;
    QTest::newRow("two wildcards") << "DNS:*.*.example.com" << "a.em.example.com" << false;
    // The label in place of the asterisk may not be empty, although the rest of the name agrees.
    QTest::newRow("empty leftmost label") << "DNS:*.example.com" << ".example.com" << false;

    QTest::newRow("IPv4 SAN") << "IP:127.0.0.1" << "127.0.0.1" << true;
    QTest::newRow("IPv4 SAN of another address") << "IP:127.0.0.2" << "127.0.0.1" << false;
    // An address is matched against IP entries, so the same text in a DNS entry does not count.
    QTest::newRow("address only as a DNS SAN") << "DNS:127.0.0.1" << "127.0.0.1" << false;
    QTest::newRow("wildcard against an address") << "DNS:*.0.0.1" << "127.0.0.1" << false;
    // Addresses are compared by value: the long notation and "::1" are the same address, though
    // the texts differ.
    QTest::newRow("IPv6 SAN, other notation") << "IP:0:0:0:0:0:0:0:1" << "::1" << true;
    QTest::newRow("IPv6 SAN of another address") << "IP:::2" << "::1" << false;
    // The mapped form holds the same four bytes but remains an IPv6 address, so it does not match
    // the IPv4 host.
    QTest::newRow("IPv4-mapped IPv6 SAN") << "IP:::ffff:127.0.0.1" << "127.0.0.1" << false;
    // clang-format on
}

void TestMobilityProtocol::altNamesAllowHost()
{
    QFETCH(QString, altNames);
    QFETCH(QString, host);
    QFETCH(bool, allowed);

    QMultiMap<QSsl::AlternativeNameEntryType, QString> map;
    // SkipEmptyParts turns the empty text into an empty map. Without it the split would give one
    // empty entry, stored as an email name, and the first row would be refused.
    for (const QString& entry : altNames.split(u',', Qt::SkipEmptyParts)) {
        const QString trimmed = entry.trimmed();
        // The first colon separates kind and value, so "IP:::2" gives "IP" and "::2".
        const qsizetype colon = trimmed.indexOf(u':');
        const QString kind = trimmed.left(colon);
        // Anything that is neither DNS nor IP is filed as an email entry, including a misspelt
        // kind in a new row.
        const QSsl::AlternativeNameEntryType type = kind == u"DNS" ? QSsl::AlternativeNameEntryType::DnsEntry
                                                    : kind == u"IP"
                                                        ? QSsl::AlternativeNameEntryType::IpAddressEntry
                                                        : QSsl::AlternativeNameEntryType::EmailEntry;
        map.insert(type, trimmed.mid(colon + 1));
    }

    QCOMPARE(MobilityProtocol::altNamesAllowHost(map, host), allowed);
}

void TestMobilityProtocol::settings_data()
{
    QTest::addColumn<QByteArray>("ini"); // null: no file at all
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QString>("device"); // empty: the host name
    QTest::addColumn<int>("timeoutMs");

    // Taken from the class, so these rows stay valid when the default changes; they check the
    // fallback and not its size.
    const int standard = MobilitySettings::DefaultTimeoutMs;
    QTest::newRow("no file") << QByteArray() << ""
                             << "" << standard;
    QTest::newRow("all keys") << QByteArray(
                                     "[Mobility]\nCaFile=/etc/em-ca.pem\nDevice=desk-7\nTimeoutMs=2500\n")
                              << "/etc/em-ca.pem"
                              << "desk-7" << 2500;
    // An empty key is treated like a missing one.
    QTest::newRow("empty device is the host name") << QByteArray("[Mobility]\nDevice=\n") << ""
                                                   << "" << standard;
    // Text, zero and negative numbers lead to the default time-out rather than to an error.
    QTest::newRow("time-out not a number") << QByteArray("[Mobility]\nTimeoutMs=soon\n") << ""
                                           << "" << standard;
    QTest::newRow("time-out zero") << QByteArray("[Mobility]\nTimeoutMs=0\n") << ""
                                   << "" << standard;
    QTest::newRow("time-out negative") << QByteArray("[Mobility]\nTimeoutMs=-5\n") << ""
                                       << "" << standard;
    QTest::newRow("keys of another group ignored") << QByteArray("[Other]\nDevice=x\nTimeoutMs=1\n") << ""
                                                   << "" << standard;
}

void TestMobilityProtocol::settings()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, caFile);
    QFETCH(QString, device);
    QFETCH(int, timeoutMs);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("mobility-component.ini"));
    // A null array means that no file is created, whereas an empty but non-null one would create
    // an empty file.
    if (!ini.isNull()) {
        // The inner scope closes the file, and so writes it out, before load() opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }

    const MobilitySettings settings = MobilitySettings::load(path);

    QCOMPARE(settings.caFile, caFile);
    // The expected host name is looked up at run time, as it differs from machine to machine.
    QCOMPARE(settings.device, device.isEmpty() ? QSysInfo::machineHostName() : device);
    QCOMPARE(settings.timeoutMs, timeoutMs);
    // The default path does not depend on the row. Both ends are checked: the component's own file
    // name and the standard configuration directory in front of it.
    QVERIFY(MobilitySettings::defaultFilePath().endsWith(
        QStringLiteral("/QELT API Tester/mobility-component.ini")));
    QVERIFY(MobilitySettings::defaultFilePath().startsWith(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
}

QTEST_GUILESS_MAIN(TestMobilityProtocol)
#include "tst_mobility_protocol.moc"
