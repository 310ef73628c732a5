#pragma once

#include "core/agent/mobilityclient.h"
#include "mobility-http/mobilityprotocol.h"
#include "platform/mobilitysettings.h"

#include <QList>
#include <QSslConfiguration>

class QNetworkAccessManager;
class QNetworkReply;

// MobilityClient over HTTP(S): Login and Logout post one request to the
// mobility server and return at once; the outcome follows as evLogin /
// evLogout from the event loop, never from inside the call. Certificates are
// always verified (a certificate with subjectAltNames must name the host in
// them) and redirects are never followed. The component does not
// log, show or keep the password: it lives only in the request body, which is
// wiped once the request has ended.
class HttpMobilityClient : public MobilityClient
{
    Q_OBJECT

public:
    explicit HttpMobilityClient(const MobilitySettings& settings, QObject* parent = nullptr);
    ~HttpMobilityClient() override;

    bool Login(const QString& server, const QString& userId, const QString& password) override;
    bool Logout(const QString& server, const QString& userId, const QString& password) override;
    qint32 LastErrorCode() override;

private:
    struct Pending;

    bool start(MobilityProtocol::Operation operation, const QString& server, const QString& userId,
               const QString& password);
    void finish(Pending* pending);
    // Ends a request early with `reason` by aborting it.
    void settle(Pending* pending, qint32 reason);
    // Ends a request whose error status is its outcome, without aborting it.
    void drop(Pending* pending, qint32 reason);
    // Raises the outcome event later, from the event loop.
    void deliverLater(MobilityProtocol::Operation operation, qint32 reason);
    void deliver(MobilityProtocol::Operation operation, qint32 reason);
    std::optional<QSslConfiguration> sslConfiguration() const;

    MobilitySettings m_settings;
    QNetworkAccessManager* m_network;
    QList<Pending*> m_pending;
    qint32 m_lastErrorCode = MobilityProtocol::Reason::None;
};
