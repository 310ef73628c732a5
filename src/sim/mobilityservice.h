#pragma once

#include <QHash>
#include <QHttpServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <vector>

class QSettings;
class QHttpServerRequest;
class QHttpServerResponder;

// What the simulator's mobility service knows: its users and devices, and how
// it misbehaves on request. Read from group "Mobility" of the simulator's
// configuration file; there are no built-in users or passwords.
struct MobilityServiceConfig
{
    struct Device
    {
        bool allowsLogon = true;
        QString loggedOnUser; // empty: nobody
    };

    bool enabled = false;
    quint16 port = 0; // 0: any free port
    QString path;     // base path of the service, "" or "/something"
    bool tls = false;
    QString tlsCertificateFile;
    QString tlsKeyFile;
    QHash<QString, QString> users; // user id -> password
    QHash<QString, Device> devices;
    bool acceptUnlistedDevices = false;
    // "" (normal), "malformed", "silent", "http:<status>" or "result:<word>";
    // `behaviour` applies to every request, `userBehaviours` to one user's.
    QString behaviour;
    QHash<QString, QString> userBehaviours;
    // What in the configuration file cannot be used (for instance a port that
    // is no number from 0 to 65535); start() refuses to run with it.
    QString problem;

    // The most keys each of the groups Users, Devices, LoggedOn and Behaviours
    // may hold; a larger group is reported in errors (when given) and not read.
    static constexpr int MaxGroupEntries = 10000;

    static MobilityServiceConfig fromSettings(QSettings& settings, QStringList* errors = nullptr);
};

// The mobility server of the simulator: HTTP or HTTPS on the loopback address
// only, answering POST <path>/login and <path>/logout in the mobility
// protocol. It keeps which user is logged on to which device in memory only.
// It never writes a password anywhere.
class MobilityService : public QObject
{
    Q_OBJECT

public:
    explicit MobilityService(QObject* parent = nullptr);
    ~MobilityService() override;

    // Listens on 127.0.0.1; false with a reason in `error` when it cannot.
    bool start(const MobilityServiceConfig& config, QString* error = nullptr);
    quint16 port() const { return m_port; }
    // What a client types as server text to reach this service.
    QUrl baseUrl() const;
    QString loggedOnUser(const QString& device) const;
    // "device:user" for every device a user is logged on to, sorted.
    QStringList sessions() const;
    // Back to the sessions of the configuration: who was logged on at start
    // (nobody without a configuration); devices learned since, through
    // AcceptUnlistedDevices, are forgotten.
    void resetSessions();

signals:
    // A user logged on to a device or off it.
    void sessionsChanged();
    // A login or logout request with its three fields was answered (or held
    // back): "login" or "logout", the user and device it named, and the
    // outcome, the result word of the answer ("success", "authenticationFailed",
    // ...) or the misbehaviour that replaced it ("malformed", "silent",
    // "http:<status>"). The password is never passed on.
    void requestServed(const QString& operation, const QString& userId, const QString& device,
                       const QString& outcome);

private:
    void handle(const QHttpServerRequest& request, QHttpServerResponder&& responder);

    MobilityServiceConfig m_config;
    QHash<QString, MobilityServiceConfig::Device> m_startDevices;
    QHttpServer m_server;
    quint16 m_port = 0;
    // Requests held unanswered by the "silent" behaviour.
    std::vector<std::unique_ptr<QHttpServerResponder>> m_unanswered;
};
