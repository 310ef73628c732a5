#pragma once

// What the mobility end-to-end tests share: a service configuration with one
// user or device for every outcome, and test certificates made with openssl.

#include "simulator/mobilityservice.h"

#include <QDir>
#include <QProcess>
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
// trusted by nobody).
inline bool makeCertificates(const QString& dir)
{
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    const auto writeExtensions = [&](const QString& name, const QString& altName) {
        QFile file(QDir(dir).filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(("basicConstraints=CA:FALSE\nextendedKeyUsage="
                                                              "serverAuth\nsubjectAltName=" +
                                                              altName + "\n")
                                                                 .toUtf8()) > 0;
    };
    const auto signedBy = [&](const QString& name, const QString& altName) {
        return writeExtensions(name + ".ext", altName) &&
               openssl(dir, QStringList{"req"} + ec +
                                QStringList{"-keyout", name + ".key", "-out", name + ".csr", "-subj",
                                            "/CN=" + name}) &&
               openssl(dir,
                       {"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                        "-CAcreateserial", "-days", "2", "-out", name + ".pem", "-extfile", name + ".ext"});
    };
    return openssl(dir, QStringList{"req", "-x509"} + ec +
                            QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                                        "/CN=QELT mobility test CA", "-addext",
                                        "basicConstraints=critical,CA:TRUE", "-addext",
                                        "keyUsage=critical,keyCertSign,cRLSign"}) &&
           signedBy("server", "IP:127.0.0.1") && signedBy("wrongname", "DNS:elsewhere.example") &&
           openssl(dir, QStringList{"req", "-x509"} + ec +
                            QStringList{"-keyout", "selfsigned.key", "-out", "selfsigned.pem", "-days", "2",
                                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
}

} // namespace MobilityFixture
