#pragma once

#include <QByteArray>
#include <QMultiMap>
#include <QSsl>
#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <optional>

class QSslCertificate;

// The wire format between the extension mobility client and a mobility
// server, and the reason codes the client reports through LastErrorCode.
// Pure functions only: no network, no settings. docs/mobility-protocol.md
// describes the same format for server writers.
namespace MobilityProtocol {

enum class Operation
{
    Login,
    Logout
};

// Reason codes of a failed login or logout. 0 to 6 are the ones the console
// names; the others are this client's own and the console shows them as an
// unknown error.
namespace Reason {
inline constexpr qint32 None = 0;
inline constexpr qint32 ServerUnreachable = 1; // bad address, refused, not found, TLS failure
inline constexpr qint32 AnotherUserLoggedOn = 2;
inline constexpr qint32 DeviceNotAllowed = 3;
inline constexpr qint32 UnknownDevice = 4;
inline constexpr qint32 AuthenticationFailed = 5;
inline constexpr qint32 MalformedResponse = 6;
inline constexpr qint32 TimedOut = 7;
inline constexpr qint32 NotLoggedOn = 8;
inline constexpr qint32 UnknownResult = 99;
// Any HTTP status other than 200 is reported as the status itself (100-599).
} // namespace Reason

// The largest response body the client accepts; a longer one is malformed.
inline constexpr qint64 MaxResponseBytes = qint64{64} * 1024;

// Turns the server text typed by the user into the base URL of the service:
// "https://host[:port][/path]", "http://host[:port][/path]" or a bare
// "host[:port][/path]" (https). Anything else (empty, blanks, another scheme,
// user info, a bad port, a query or fragment) gives nullopt.
std::optional<QUrl> parseServer(const QString& text);

// The URL of one operation below a base URL: <base path>/login or /logout.
QUrl operationUrl(const QUrl& base, Operation operation);

// The request body (application/x-www-form-urlencoded, UTF-8).
QByteArray encodeRequest(const QString& userId, const QString& password, const QString& device);

// The reason code carried by the body of an HTTP 200 answer to `operation`.
// `contentType` is the Content-Type header as received (may be empty).
qint32 decodeResponse(Operation operation, const QByteArray& contentType, const QByteArray& body);

// Whether the subjectAltNames of a server's certificate name `host` (as in
// the URL: a name in ASCII form, an IPv4 address or an IPv6 address without
// brackets). When there are subjectAltNames, only they count, never the
// subject's common name: an address matches IP entries only, a name DNS
// entries only, case-insensitively. A DNS entry may start with "*.", which
// stands for exactly one whole leftmost label, and only with at least two
// labels after it. Without any subjectAltName this gives true and the TLS
// layer's own check of the common name decides.
bool altNamesAllowHost(const QMultiMap<QSsl::AlternativeNameEntryType, QString>& altNames,
                       const QString& host);

// Whether a server's certificate names `host`. A certificate with a
// subjectAltName extension is judged by its entries alone
// (altNamesAllowHost), even when none of them is of a kind a host can match
// (only a URI, say): the certificate then names its identities, and its
// common name is not one of them.
bool certificateNamesHost(const QSslCertificate& certificate, const QString& host);

// The word the protocol uses for an operation ("login", "logout").
QString operationName(Operation operation);

} // namespace MobilityProtocol
