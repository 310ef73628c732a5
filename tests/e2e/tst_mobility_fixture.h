#pragma once

// What the mobility end-to-end tests share: a service configuration with one
// user or device for every outcome, and test certificates made with openssl.

#include "sim/mobilityservice.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QString>
#include <QTcpServer>

namespace MobilityFixture {

// alice, bob and dave are plain users; dave is logged on to desk-busy.
// mallory gets a malformed answer, sleepy none, teapot HTTP 503 and odd a
// result word no client knows. lobby does not allow logon.
inline MobilityServiceConfig serviceConfig()
{
    MobilityServiceConfig config;
    config.enabled = true;
    config.users = {{"alice", "alice-pw"},   {"bob", "bob-pw"},
                    {"dave", "dave-pw"},     {"mallory", "mallory-pw"},
                    {"sleepy", "sleepy-pw"}, {"teapot", "teapot-pw"},
                    {"odd", "odd-pw"},       {QString::fromUtf8("jürgen"), QString::fromUtf8("p&=+ %ü€")}};
    config.devices.insert("desk-1", {true, {}});
    config.devices.insert("desk-busy", {true, "dave"});
    config.devices.insert("lobby", {false, {}});
    config.userBehaviours = {{"mallory", "malformed"},
                             {"sleepy", "silent"},
                             {"teapot", "http:503"},
                             {"odd", "result:quotaExceeded"}};
    return config;
}

// A port on 127.0.0.1 that nobody listens on (taken, then freed again).
inline quint16 closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// A data row's server address with "{base}" standing for the running
// service and "{closed}" for a port nobody listens on.
inline QString serverAddress(QString pattern, const MobilityService& service)
{
    pattern.replace(QStringLiteral("{base}"), service.baseUrl().toString());
    pattern.replace(QStringLiteral("{closed}"), QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    return pattern;
}

struct NameCertificate
{
    QString name;       // <name>.pem / <name>.key
    QString commonName; // subject CN
    QString altName;    // subjectAltName; empty: none
};

// Certificates whose subject common name and subjectAltNames disagree or
// name the host in different forms, all signed by the test CA.
inline QList<NameCertificate> nameCertificates()
{
    return {
        {"cn-other-dns", "127.0.0.1", "DNS:elsewhere.example"},
        {"cn-other-ip", "127.0.0.1", "IP:127.0.0.2"},
        {"cn-ip-as-dns", "127.0.0.1", "DNS:127.0.0.1"},
        {"cn-only", "127.0.0.1", ""},
        {"cn-uri-only", "127.0.0.1", "URI:https://127.0.0.1/em"},
        {"localhost-dns", "elsewhere.example", "DNS:elsewhere.example, DNS:localhost"},
        {"localhost-cn-ip", "localhost", "IP:127.0.0.1"},
        {"localhost-wildcard", "localhost", "DNS:*.localhost"},
    };
}

inline bool openssl(const QString& dir, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Writes into `dir`: ca.pem (a test CA), server.pem / server.key (for
// 127.0.0.1, signed by that CA), wrongname.pem / wrongname.key (signed by the
// CA for another name) and selfsigned.pem / selfsigned.key (for 127.0.0.1,
// trusted by nobody). The certificates of nameCertificates() are signed by
// the CA too.
inline bool makeCertificates(const QString& dir)
{
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // An empty altName: no subjectAltName extension at all.
    const auto writeExtensions = [&](const QString& name, const QString& altName) {
        QFile file(QDir(dir).filePath(name));
        QString text = QStringLiteral("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        if (!altName.isEmpty()) {
            text += "subjectAltName=" + altName + "\n";
        }
        return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
    };
    const auto signedBy = [&](const QString& name, const QString& altName, const QString& commonName) {
        return writeExtensions(name + ".ext", altName) &&
               openssl(dir, QStringList{"req"} + ec +
                                QStringList{"-keyout", name + ".key", "-out", name + ".csr", "-subj",
                                            "/CN=" + commonName}) &&
               openssl(dir,
                       {"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                        "-CAcreateserial", "-days", "2", "-out", name + ".pem", "-extfile", name + ".ext"});
    };
    const auto signedNameCertificates = [&] {
        for (const auto& [name, commonName, altName] : nameCertificates()) {
            if (!signedBy(name, altName, commonName)) {
                return false;
            }
        }
        return true;
    };
    return openssl(dir, QStringList{"req", "-x509"} + ec +
                            QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                                        "/CN=QELT mobility test CA", "-addext",
                                        "basicConstraints=critical,CA:TRUE", "-addext",
                                        "keyUsage=critical,keyCertSign,cRLSign"}) &&
           signedBy("server", "IP:127.0.0.1", "server") &&
           signedBy("wrongname", "DNS:elsewhere.example", "wrongname") && signedNameCertificates() &&
           openssl(dir, QStringList{"req", "-x509"} + ec +
                            QStringList{"-keyout", "selfsigned.key", "-out", "selfsigned.pem", "-days", "2",
                                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
}

// A complete successful answer to a login, as a hand-made server sends it.
inline QByteArray loginSuccessAnswer()
{
    const QByteArray body = "<mobilityResponse version=\"1\" operation=\"login\"><result>success</result>"
                            "</mobilityResponse>";
    return "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A TLS server on 127.0.0.1 that keeps every byte its clients send after the
// handshake, and answers a login with success once its body has arrived.
// What it received shows whether a client sent its request at all.
class RecordingTlsServer : public QTcpServer
{
public:
    bool start(const QString& certificateFile, const QString& keyFile)
    {
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(
            certificateFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        QFile key(keyFile);
        if (certificates.isEmpty() || !key.open(QIODevice::ReadOnly)) {
            return false;
        }
        m_certificate = certificates.constFirst();
        m_key = QSslKey(&key, QSsl::Ec);
        return !m_key.isNull() && listen(QHostAddress::LocalHost);
    }

    QByteArray received;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
            received += socket->readAll();
            if (received.contains("device=")) {
                socket->write(loginSuccessAnswer());
                socket->disconnectFromHost();
            }
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};

} // namespace MobilityFixture
