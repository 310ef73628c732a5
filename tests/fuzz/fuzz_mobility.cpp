// Fuzzes what the mobility client reads from outside: the server text the user types and the
// body of a server's answer. The first input byte picks the case:
//   bit 0  the operation (login, logout)
//   bit 1  0: an answer, "<Content-Type>\n<body>"; 1: a server text
// An answer must give one of the protocol's reason codes. A server text that is accepted must give
// a plain http(s) base address with a host and nothing the client would not send, whose operation
// address is valid, and which reads back to itself when written out and typed in again.

#include "mobility-http/mobilityprotocol.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QString& input)
{
    std::fprintf(stderr, "%s: \"%s\"\n", what, input.toUtf8().constData());
    std::abort();
}

void checkResponse(MobilityProtocol::Operation operation, const QByteArray& input)
{
    namespace Reason = MobilityProtocol::Reason;
    const qsizetype newline = input.indexOf('\n');
    const QByteArray contentType = newline < 0 ? QByteArray() : input.left(newline);
    const QByteArray body = newline < 0 ? input : input.mid(newline + 1);
    switch (MobilityProtocol::decodeResponse(operation, contentType, body)) {
    case Reason::None:
    case Reason::AnotherUserLoggedOn:
    case Reason::DeviceNotAllowed:
    case Reason::UnknownDevice:
    case Reason::AuthenticationFailed:
    case Reason::MalformedResponse:
    case Reason::NotLoggedOn:
    case Reason::UnknownResult:
        return;
    default:
        fail("an answer gives a reason code outside the protocol", QString::fromUtf8(input));
    }
}

void checkServer(MobilityProtocol::Operation operation, const QString& text)
{
    const std::optional<QUrl> url = MobilityProtocol::parseServer(text);
    if (!url)
        return;
    if (!url->isValid() || (url->scheme() != u"http" && url->scheme() != u"https"))
        fail("an accepted server is not a valid http(s) address", text);
    if (url->host().isEmpty() || !url->userInfo().isEmpty() || url->hasQuery() || url->hasFragment())
        fail("an accepted server has no host, or user info, a query or a fragment", text);
    if (url->path().endsWith(u'/'))
        fail("an accepted server's path ends with a slash", text);

    const QUrl operationUrl = MobilityProtocol::operationUrl(*url, operation);
    if (!operationUrl.isValid() ||
        !operationUrl.path().endsWith(u'/' + MobilityProtocol::operationName(operation)))
        fail("an accepted server gives no valid operation address", text);

    // As the address goes out, fully encoded: a decoded form shows %20 as a blank, and two QUrls
    // of the same address may hold a lone surrogate one decoded, one encoded.
    const QString sent = url->toString(QUrl::FullyEncoded);
    const std::optional<QUrl> again = MobilityProtocol::parseServer(sent);
    if (!again || again->toString(QUrl::FullyEncoded) != sent)
        fail("an accepted server does not read back to itself", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto operation =
        (data[0] & 1) != 0 ? MobilityProtocol::Operation::Logout : MobilityProtocol::Operation::Login;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    if ((data[0] & 2) == 0)
        checkResponse(operation, rest);
    else
        checkServer(operation, QString::fromUtf8(rest));
    return 0;
}
