/*
 * Turns a typed server into a checked base URL, builds the address and form body of a request, and
 * maps the XML answer to one reason code. A request passes parseServer, operationUrl and
 * encodeRequest in turn, and a complete answer with status 200 ends in decodeResponse; over TLS,
 * certificateNamesHost is asked in between, before the request goes out. The functions share no
 * state and report bad input through their return value: nullopt, false or a reason.
 */
#include "mobility-http/mobilityprotocol.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslCertificateExtension>
#include <QXmlStreamReader>
#include <algorithm>

namespace MobilityProtocol {

namespace {

bool hasBlankOrControl(const QString& text)
{
    for (const QChar c : text) {
        // Other_Format catches invisible characters such as the zero-width space U+200B, which
        // isSpace() lets through.
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            return true;
        }
    }
    return false;
}

// "1".."65535" in plain ASCII digits; nullopt otherwise.
std::optional<int> parsePort(const QString& text)
{
    // Five characters at most keep the sum below 100000, so it cannot overflow. Leading zeros
    // count towards them: "00080" gives 80, "000080" is refused.
    if (text.isEmpty() || text.size() > 5) {
        return std::nullopt;
    }
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value < 1 || value > 65535) {
        return std::nullopt;
    }
    return value;
}

bool isXmlContentType(const QByteArray& contentType)
{
    // A missing header is let through; the body still has to parse as the expected XML.
    if (contentType.isEmpty()) {
        return true;
    }
    // Parameters and case are dropped: "Text/XML; charset=utf-8" becomes "text/xml".
    const QByteArray mime = contentType.split(';').constFirst().trimmed().toLower();
    return mime == "application/xml" || mime == "text/xml" || mime.endsWith("+xml");
}

// The comparison is exact and case-sensitive, so "Success" ends as UnknownResult, not as a
// success.
qint32 reasonForResult(const QString& result)
{
    if (result == u"success") {
        return Reason::None;
    }
    if (result == u"anotherUserLoggedOn") {
        return Reason::AnotherUserLoggedOn;
    }
    if (result == u"deviceNotAllowed") {
        return Reason::DeviceNotAllowed;
    }
    if (result == u"unknownDevice") {
        return Reason::UnknownDevice;
    }
    if (result == u"authenticationFailed") {
        return Reason::AuthenticationFailed;
    }
    if (result == u"notLoggedOn") {
        return Reason::NotLoggedOn;
    }
    return Reason::UnknownResult;
}

QString withoutTrailingDot(const QString& name)
{
    return name.endsWith(u'.') ? name.chopped(1) : name;
}

bool dnsNameMatches(QString pattern, const QString& host)
{
    pattern = withoutTrailingDot(pattern);
    if (pattern.isEmpty() || host.isEmpty()) {
        return false;
    }
    if (!pattern.contains(u'*')) {
        return pattern.compare(host, Qt::CaseInsensitive) == 0;
    }
    // Only a whole leftmost label may be a wildcard, and never right above
    // a top-level domain ("*.com").
    const QString suffix = pattern.mid(1); // ".example.com"
    // "*.com" leaves the suffix ".com" with one dot and is refused; "*.example.com" leaves two and
    // goes on. "w*.example.com" fails the first test.
    if (!pattern.startsWith(u"*.") || suffix.contains(u'*') || suffix.count(u'.') < 2 ||
        suffix.contains(u"..")) {
        return false;
    }
    // The wildcard stands for exactly one non-empty label: "a.example.com" matches
    // "*.example.com", but "b.a.example.com" leaves ".a.example.com" and does not.
    const qsizetype dot = host.indexOf(u'.');
    return dot > 0 && host.mid(dot).compare(suffix, Qt::CaseInsensitive) == 0;
}

} // namespace

bool altNamesAllowHost(const QMultiMap<QSsl::AlternativeNameEntryType, QString>& altNames,
                       const QString& host)
{
    // An empty map sets no limit here; certificateNamesHost has by then refused certificates whose
    // extension is present but yielded no entries.
    if (altNames.isEmpty()) {
        return true;
    }
    const QString name = withoutTrailingDot(host);
    const QHostAddress address(name);
    if (!address.isNull()) {
        for (const QString& entry : altNames.values(QSsl::AlternativeNameEntryType::IpAddressEntry)) {
            if (QHostAddress(entry).isEqual(address, QHostAddress::StrictConversion)) {
                return true;
            }
        }
        return false;
    }
    for (const QString& entry : altNames.values(QSsl::AlternativeNameEntryType::DnsEntry)) {
        if (dnsNameMatches(entry, name)) {
            return true;
        }
    }
    return false;
}

bool certificateNamesHost(const QSslCertificate& certificate, const QString& host)
{
    const QMultiMap<QSsl::AlternativeNameEntryType, QString> altNames = certificate.subjectAlternativeNames();
    if (altNames.isEmpty()) {
        // QSslCertificate lists DNS, IP and email entries only; the extension
        // itself tells whether the certificate names any identity at all.
        const QList<QSslCertificateExtension> extensions = certificate.extensions();
        const bool hasAltNameExtension = std::any_of(
            extensions.cbegin(), extensions.cend(), [](const QSslCertificateExtension& extension) {
                // The object identifier of subjectAltName. A certificate naming only a URI has it
                // although the map is empty, and is refused.
                return extension.oid() == QLatin1StringView("2.5.29.17");
            });
        if (hasAltNameExtension) {
            return false;
        }
    }
    return altNamesAllowHost(altNames, host);
}

// The word is both the last path segment of the request and the operation attribute expected in
// the answer, so a change affects both.
QString operationName(Operation operation)
{
    return operation == Operation::Login ? QStringLiteral("login") : QStringLiteral("logout");
}

std::optional<QUrl> parseServer(const QString& text)
{
    if (text.isEmpty() || hasBlankOrControl(text)) {
        return std::nullopt;
    }
    QString scheme = QStringLiteral("https");
    QString rest = text;
    const qsizetype separator = text.indexOf(u"://");
    if (separator >= 0) {
        scheme = text.left(separator).toLower();
        if (scheme != u"http" && scheme != u"https") {
            return std::nullopt;
        }
        rest = text.mid(separator + 3);
    }
    // Refused before splitting, because operationUrl appends to the path and a query or fragment
    // would have no place there.
    if (rest.contains(u'?') || rest.contains(u'#') || rest.contains(u'\\')) {
        return std::nullopt;
    }
    const qsizetype slash = rest.indexOf(u'/');
    const QString authority = slash < 0 ? rest : rest.left(slash);
    QString path = slash < 0 ? QString() : rest.mid(slash);
    if (authority.isEmpty() || authority.contains(u'@')) {
        return std::nullopt;
    }

    QString host;
    // Keeps "no port" apart from "empty port": "host" leaves this unset, while "host:" sets an
    // empty text that parsePort refuses.
    std::optional<QString> portText;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0) {
            return std::nullopt;
        }
        host = authority.mid(1, close - 1);
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':')) {
                return std::nullopt;
            }
            portText = after.mid(1);
        }
        if (!host.contains(u':')) {
            return std::nullopt; // brackets are for IPv6 literals only
        }
    } else {
        // A bare IPv6 literal such as "::1" has several colons, which would leave the port
        // ambiguous; it needs brackets.
        const qsizetype colons = authority.count(u':');
        if (colons > 1) {
            return std::nullopt;
        }
        if (colons == 1) {
            const qsizetype colon = authority.indexOf(u':');
            host = authority.left(colon);
            portText = authority.mid(colon + 1);
        } else {
            host = authority;
        }
    }
    if (host.isEmpty()) {
        return std::nullopt;
    }

    QUrl url;
    url.setScheme(scheme);
    url.setHost(host, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    if (portText) {
        const std::optional<int> port = parsePort(*portText);
        if (!port) {
            return std::nullopt;
        }
        url.setPort(*port);
    }
    // operationUrl adds its own slash, so "/base//" is cut to "/base" and "/" to nothing.
    while (path.endsWith(u'/')) {
        path.chop(1);
    }
    if (!path.isEmpty()) {
        url.setPath(path, QUrl::StrictMode);
    }
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

QUrl operationUrl(const QUrl& base, Operation operation)
{
    QUrl url = base;
    // The encoded path is taken and parsed again as encoded, so "/my%20app" becomes
    // "/my%20app/login" without its percent sign being escaped twice.
    url.setPath(base.path(QUrl::FullyEncoded) + u'/' + operationName(operation), QUrl::StrictMode);
    return url;
}

// Encoding each value keeps its own "&" and "=" from splitting fields: "a&b" is sent as "a%26b".
QByteArray encodeRequest(const QString& userId, const QString& password, const QString& device)
{
    QByteArray body;
    body += "userId=" + QUrl::toPercentEncoding(userId);
    body += "&password=" + QUrl::toPercentEncoding(password);
    body += "&device=" + QUrl::toPercentEncoding(device);
    return body;
}

qint32 decodeResponse(Operation operation, const QByteArray& contentType, const QByteArray& body)
{
    // The client reads up to one byte more than the limit, so an over-long body is noticed here
    // instead of being cut to fit.
    if (body.isEmpty() || body.size() > MaxResponseBytes || !isXmlContentType(contentType)) {
        return Reason::MalformedResponse;
    }
    QXmlStreamReader reader(body);
    bool rootSeen = false;
    std::optional<QString> result;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // Without a DTD, a document cannot declare entities of its own that expand.
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
            return Reason::MalformedResponse;
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        if (rootSeen || reader.name() != u"mobilityResponse") {
            return Reason::MalformedResponse;
        }
        rootSeen = true;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (attributes.value(QStringLiteral("version")) != u"1" ||
            attributes.value(QStringLiteral("operation")) != operationName(operation)) {
            return Reason::MalformedResponse;
        }
        // Visits the direct children of the root and stops at its end tag. Both branches consume
        // the whole child, which keeps the loop at this depth; unknown children are passed over.
        while (reader.readNextStartElement()) {
            if (reader.name() == u"result") {
                if (result) {
                    return Reason::MalformedResponse;
                }
                // An element nested in the result raises a reader error, which the check after the
                // loop picks up.
                result = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).trimmed();
            } else {
                reader.skipCurrentElement();
            }
        }
    }
    // The outer loop also ends on a parse error, so a "success" read before the document broke off
    // must not count.
    if (reader.hasError() || !rootSeen || !result || result->isEmpty()) {
        return Reason::MalformedResponse;
    }
    return reasonForResult(*result);
}

} // namespace MobilityProtocol
