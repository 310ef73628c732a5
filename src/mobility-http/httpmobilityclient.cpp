#include "mobility-http/httpmobilityclient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QTimer>
#include <sodium.h>

using MobilityProtocol::Operation;
namespace Reason = MobilityProtocol::Reason;

struct HttpMobilityClient::Pending
{
    Operation operation = Operation::Login;
    QNetworkReply* reply = nullptr;
    QTimer* timer = nullptr; // a child of the reply
    // Shares its bytes with the upload buffer of the reply, so wiping it wipes
    // the password that was sent.
    QByteArray body;
    // The outcome when it was settled before the answer had been read in full:
    // a time-out, an over-long body, an error status or a refused certificate.
    std::optional<qint32> settled;
};

namespace {

void wipe(QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        return;
    }
    // Deliberately writes through the shared data: the network stack's copy of
    // the body is the same buffer and must not keep the password either. The
    // request has ended, so nobody reads these bytes any more.
    sodium_memzero(const_cast<char*>(bytes.constData()), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

qint32 reasonForNetworkError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return Reason::TimedOut;
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::UnknownContentError:
        return Reason::MalformedResponse;
    default:
        // Refused, host not found, closed before answering, TLS handshake or
        // certificate failure, proxy failures: the server cannot be reached.
        return Reason::ServerUnreachable;
    }
}

// The reason for a status other than 200.
qint32 reasonForStatus(int code)
{
    if (code < 100 || code > 599) {
        // Not an HTTP status at all; reporting it as such could collide with
        // the reason codes 0 to 6.
        return Reason::MalformedResponse;
    }
    return code;
}

qint32 reasonForReply(Operation operation, QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        return reasonForNetworkError(reply->error());
    }
    if (status.toInt() != 200) {
        return reasonForStatus(status.toInt());
    }
    if (reply->error() != QNetworkReply::NoError) {
        return Reason::MalformedResponse; // the answer broke off
    }
    return MobilityProtocol::decodeResponse(operation, reply->rawHeader("Content-Type"),
                                            reply->read(MobilityProtocol::MaxResponseBytes + 1));
}

} // namespace

HttpMobilityClient::HttpMobilityClient(const MobilitySettings& settings, QObject* parent)
    : MobilityClient(parent), m_settings(settings), m_network(new QNetworkAccessManager(this))
{
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_network->setCookieJar(nullptr);
}

HttpMobilityClient::~HttpMobilityClient()
{
    for (Pending* pending : std::as_const(m_pending)) {
        disconnect(pending->reply, nullptr, this, nullptr);
        pending->reply->abort();
        wipe(pending->body);
        delete pending->reply;
        delete pending;
    }
}

bool HttpMobilityClient::Login(const QString& server, const QString& userId, const QString& password)
{
    return start(Operation::Login, server, userId, password);
}

bool HttpMobilityClient::Logout(const QString& server, const QString& userId, const QString& password)
{
    return start(Operation::Logout, server, userId, password);
}

qint32 HttpMobilityClient::LastErrorCode()
{
    return m_lastErrorCode;
}

std::optional<QSslConfiguration> HttpMobilityClient::sslConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_settings.caFile.isEmpty()) {
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(
            m_settings.caFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (certificates.isEmpty()) {
            return std::nullopt;
        }
        // Naming CAs of one's own would otherwise switch the system CAs off.
        configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + certificates);
    }
    return configuration;
}

bool HttpMobilityClient::start(Operation operation, const QString& server, const QString& userId,
                               const QString& password)
{
    const std::optional<QUrl> base = MobilityProtocol::parseServer(server);
    std::optional<QSslConfiguration> ssl;
    if (base && base->scheme() == u"https") {
        ssl = sslConfiguration();
    }
    if (!base || (base->scheme() == u"https" && !ssl)) {
        // Nothing is sent; the outcome still follows, so that every call ends
        // in exactly one outcome event.
        m_lastErrorCode = Reason::ServerUnreachable;
        deliverLater(operation, Reason::ServerUnreachable);
        return false;
    }

    QNetworkRequest request(MobilityProtocol::operationUrl(*base, operation));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/xml");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    if (ssl) {
        request.setSslConfiguration(*ssl);
    }

    auto* pending = new Pending;
    pending->operation = operation;
    pending->body = MobilityProtocol::encodeRequest(userId, password, m_settings.device);
    pending->reply = m_network->post(request, pending->body);
    m_pending.append(pending);

    QNetworkReply* reply = pending->reply;
    auto* timer = new QTimer(reply);
    pending->timer = timer;
    timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early and cut off an answer that is
    // still in time; the time-out is a lower bound.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, pending] { settle(pending, Reason::TimedOut); });
    timer->start(m_settings.timeoutMs);
    // Emitted after the TLS handshake and before any byte of the request goes
    // out, so a refused certificate never sees the password.
    connect(reply, &QNetworkReply::encrypted, this, [this, pending] {
        const QSslCertificate peer = pending->reply->sslConfiguration().peerCertificate();
        if (peer.isNull() ||
            !MobilityProtocol::certificateNamesHost(peer, pending->reply->url().host(QUrl::EncodeUnicode))) {
            settle(pending, Reason::ServerUnreachable);
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, pending] {
        const QVariant status = pending->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() != 200) {
            // The status is the outcome; the body (an error page of any
            // length) is not read, so the length limit does not apply.
            drop(pending, reasonForStatus(status.toInt()));
        } else if (pending->reply->bytesAvailable() > MobilityProtocol::MaxResponseBytes) {
            settle(pending, Reason::MalformedResponse);
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, pending] { finish(pending); });
    return true;
}

void HttpMobilityClient::finish(Pending* pending)
{
    if (!m_pending.removeOne(pending)) {
        return;
    }
    const qint32 reason =
        pending->settled ? *pending->settled : reasonForReply(pending->operation, pending->reply);
    wipe(pending->body);
    // The reply and its timer go later; the timer must not fire in between and
    // reach the Pending deleted below.
    pending->timer->stop();
    pending->reply->deleteLater();
    const Operation operation = pending->operation;
    delete pending;
    deliverLater(operation, reason);
}

void HttpMobilityClient::settle(Pending* pending, qint32 reason)
{
    pending->settled = reason;
    // Finishes the reply at once: `pending` is gone when this returns.
    pending->reply->abort();
}

void HttpMobilityClient::drop(Pending* pending, qint32 reason)
{
    pending->settled = reason;
    // Not abort(): with an error status the network stack would report a
    // second error. Deleting the reply, which finish() schedules, ends the
    // transfer; until then nothing of it reaches `pending`, which is gone when
    // this returns.
    disconnect(pending->reply, nullptr, this, nullptr);
    finish(pending);
}

void HttpMobilityClient::deliverLater(Operation operation, qint32 reason)
{
    QMetaObject::invokeMethod(
        this, [this, operation, reason] { deliver(operation, reason); }, Qt::QueuedConnection);
}

void HttpMobilityClient::deliver(Operation operation, qint32 reason)
{
    if (reason != Reason::None) {
        m_lastErrorCode = reason;
    }
    if (operation == Operation::Login) {
        emit evLogin(reason == Reason::None);
    } else {
        emit evLogout(reason == Reason::None);
    }
}
