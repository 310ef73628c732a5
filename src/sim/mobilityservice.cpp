/*
 * Answers login and logout requests on a loopback HTTP or HTTPS server and tracks which user is
 * logged on to which device. fromSettings() builds a configuration, start() normalises it, copies
 * its devices as the reset point and opens the listener, and requests then go to handle(). There
 * they pass path, method, content type and field checks, then a configured misbehaviour, then the
 * real logon rules; the first stage that objects gives the answer. The sessions live in
 * m_config.devices, which handle() changes, resetSessions() restores and sessions() lists.
 */
#include "sim/mobilityservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSettings>
#include <QSslCertificate>
#include <QSslKey>
#include <QXmlStreamWriter>

namespace {

using StatusCode = QHttpServerResponder::StatusCode;

const QByteArray XmlType = QByteArrayLiteral("application/xml");
const QByteArray TextType = QByteArrayLiteral("text/plain");

// The fields of an application/x-www-form-urlencoded body.
QHash<QString, QString> parseForm(const QByteArray& body)
{
    QHash<QString, QString> fields;
    // The body is split before anything is decoded, so an encoded separator stays inside its
    // value: password=a%3Db gives "a=b". When a name occurs twice, the later pair replaces the
    // earlier one.
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        // A bare name without "=" is dropped and later counts as a missing field, while "userId="
        // is kept with an empty value.
        if (equals < 0) {
            continue;
        }
        QByteArray name = pair.left(equals);
        QByteArray value = pair.mid(equals + 1);
        // Plus signs must become spaces before percent-decoding; the other way round, a real plus
        // sent as %2B would turn into a space too.
        name.replace('+', ' ');
        value.replace('+', ' ');
        fields.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return fields;
}

// Compares without stopping at the first difference, so that the time taken
// says nothing about how much of a guess was right. An empty stored password
// never matches.
bool sameSecret(const QString& given, const QString& stored)
{
    const QByteArray x = given.toUtf8();
    const QByteArray y = stored.toUtf8();
    // The sizes must be equal before the loop, because one counter indexes both arrays. They are
    // UTF-8 byte counts, not characters.
    if (y.isEmpty() || x.size() != y.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (qsizetype i = 0; i < x.size(); ++i) {
        // A differing bit stays set for the rest of the loop, so the result is 0 only when every
        // pair of bytes was equal.
        difference |= static_cast<unsigned char>(x[i] ^ y[i]);
    }
    return difference == 0;
}

// The stream writer escapes markup characters, so a result word taken from a "result:" behaviour
// still yields well-formed XML.
QByteArray responseXml(const QString& operation, const QString& result)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("mobilityResponse"));
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    writer.writeAttribute(QStringLiteral("operation"), operation);
    writer.writeTextElement(QStringLiteral("result"), result);
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

// The keys of a group of [Mobility]; a group of more than
// MobilityServiceConfig::MaxGroupEntries keys is refused and not read.
QHash<QString, QString> readGroup(QSettings& settings, const QString& group, QStringList* errors)
{
    QHash<QString, QString> values;
    // Groups nest, so this reads Mobility/<group> only while the caller has the Mobility group
    // open. Each way out needs its endGroup(), or the caller's later reads would look under the
    // wrong prefix.
    settings.beginGroup(group);
    const QStringList keys = settings.childKeys();
    if (keys.size() > MobilityServiceConfig::MaxGroupEntries) {
        if (errors) {
            *errors << QStringLiteral("Mobility/%1: %2 entries, at most %3 are allowed")
                           .arg(group)
                           .arg(keys.size())
                           .arg(MobilityServiceConfig::MaxGroupEntries);
        }
        settings.endGroup();
        return values;
    }
    for (const QString& key : keys) {
        // An unquoted value with commas comes back as a list; a password may
        // hold commas, so join it again.
        const QVariant value = settings.value(key);
        values.insert(key, value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',')
                                                                    : value.toString());
    }
    settings.endGroup();
    return values;
}

} // namespace

MobilityServiceConfig MobilityServiceConfig::fromSettings(QSettings& settings, QStringList* errors)
{
    MobilityServiceConfig config;
    settings.beginGroup(QStringLiteral("Mobility"));
    config.enabled = settings.value(QStringLiteral("Enabled"), false).toBool();
    const QString port = settings.value(QStringLiteral("Port")).toString().trimmed();
    // A missing or blank port keeps the default 0. The range is tested before the cast, because a
    // quint16 would wrap: 70000 would become 4464.
    if (!port.isEmpty()) {
        bool ok = false;
        const uint value = port.toUInt(&ok);
        if (ok && value <= 65535) {
            config.port = static_cast<quint16>(value);
        } else {
            config.problem = QStringLiteral("Port must be a number from 0 to 65535, not \"%1\"").arg(port);
        }
    }
    config.path = settings.value(QStringLiteral("Path")).toString();
    config.tls = settings.value(QStringLiteral("Tls"), false).toBool();
    config.tlsCertificateFile = settings.value(QStringLiteral("TlsCertificateFile")).toString();
    config.tlsKeyFile = settings.value(QStringLiteral("TlsKeyFile")).toString();
    // Relative file names are relative to the configuration file.
    const QDir base = QFileInfo(settings.fileName()).absoluteDir();
    // An empty name has to stay empty, since resolving it would give the directory itself. An
    // absolute name keeps its own location.
    for (QString* file : {&config.tlsCertificateFile, &config.tlsKeyFile}) {
        if (!file->isEmpty()) {
            *file = QDir::cleanPath(base.absoluteFilePath(*file));
        }
    }
    config.acceptUnlistedDevices = settings.value(QStringLiteral("AcceptUnlistedDevices"), false).toBool();
    config.behaviour = settings.value(QStringLiteral("Behaviour")).toString();
    config.users = readGroup(settings, QStringLiteral("Users"), errors);
    config.userBehaviours = readGroup(settings, QStringLiteral("Behaviours"), errors);
    const QHash<QString, QString> devices = readGroup(settings, QStringLiteral("Devices"), errors);
    const QHash<QString, QString> loggedOn = readGroup(settings, QStringLiteral("LoggedOn"), errors);
    // The loop runs over Devices, so a LoggedOn entry for a device that is not listed there has no
    // effect.
    for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
        Device device;
        // Only the word "deny", in upper or lower case, blocks a device; an empty value or another
        // word allows logon.
        device.allowsLogon = it.value().compare(u"deny", Qt::CaseInsensitive) != 0;
        device.loggedOnUser = loggedOn.value(it.key());
        config.devices.insert(it.key(), device);
    }
    settings.endGroup();
    return config;
}

MobilityService::MobilityService(QObject* parent) : QObject(parent)
{
    // No routes are registered, so requests reach this handler and handle() compares paths itself.
    // That lets the base path be set later, in start().
    m_server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        handle(request, std::move(responder));
    });
}

// Defined here because deleting the held responders needs their complete type. Members are
// destroyed in reverse order of declaration, so those responders go before m_server.
MobilityService::~MobilityService() = default;

bool MobilityService::start(const MobilityServiceConfig& config, QString* error)
{
    m_config = config;
    if (!m_config.problem.isEmpty()) {
        if (error) {
            *error = m_config.problem;
        }
        return false;
    }
    // handle() appends "/login" and "/logout" to the path, so it must be empty or start with a
    // slash and not end with one. "mobility/" becomes "/mobility", and "/" becomes empty and stays
    // so.
    while (m_config.path.endsWith(u'/')) {
        m_config.path.chop(1);
    }
    if (!m_config.path.isEmpty() && !m_config.path.startsWith(u'/')) {
        m_config.path.prepend(u'/');
    }
    if (m_config.tls) {
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(
            m_config.tlsCertificateFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        QFile keyFile(m_config.tlsKeyFile);
        QSslKey key;
        if (keyFile.open(QIODevice::ReadOnly)) {
            const QByteArray pem = keyFile.readAll();
            // QSslKey has to be told the algorithm and is null when the data does not fit it, so
            // RSA is tried first and then EC.
            key = QSslKey(pem, QSsl::Rsa);
            if (key.isNull()) {
                key = QSslKey(pem, QSsl::Ec);
            }
        }
        // A key file that could not be opened ends up here as well, because the key is then still
        // null.
        if (certificates.isEmpty() || key.isNull()) {
            if (error) {
                *error = QStringLiteral("the TLS certificate or key file cannot be read");
            }
            return false;
        }
        // TLS is set up before listening, so that no connection is accepted in plain HTTP first.
        m_server.sslSetup(certificates.constFirst(), key);
    }
    // Copied before the first request can log anybody on or off, so resetSessions() returns to the
    // configured state.
    m_startDevices = m_config.devices;
    // listen() returns the port really opened, which matters when the configured port is 0; a
    // return of 0 means failure.
    m_port = m_server.listen(QHostAddress::LocalHost, m_config.port);
    if (m_port == 0) {
        if (error) {
            *error = QStringLiteral("cannot listen on 127.0.0.1 port %1").arg(m_config.port);
        }
        return false;
    }
    return true;
}

QUrl MobilityService::baseUrl() const
{
    // Uses the port the listener got, so the URL is usable only after start() has succeeded.
    QUrl url;
    url.setScheme(m_config.tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    url.setPath(m_config.path);
    return url;
}

QStringList MobilityService::sessions() const
{
    QStringList rows;
    for (auto it = m_config.devices.cbegin(); it != m_config.devices.cend(); ++it) {
        if (!it->loggedOnUser.isEmpty())
            rows << it.key() + QLatin1Char(':') + it->loggedOnUser;
    }
    // A QHash has no fixed order. Sorting gives stable output and lets resetSessions() compare two
    // lists directly.
    rows.sort();
    return rows;
}

void MobilityService::resetSessions()
{
    const QStringList before = sessions();
    m_config.devices = m_startDevices;
    // The comparison sees logged-on devices only, so forgetting a learned device that nobody uses
    // does not emit the signal.
    if (sessions() != before)
        emit sessionsChanged();
}

QString MobilityService::loggedOnUser(const QString& device) const
{
    // An unknown device gives an empty string, as an idle one does, and value() adds no entry for
    // it.
    return m_config.devices.value(device).loggedOnUser;
}

void MobilityService::handle(const QHttpServerRequest& request, QHttpServerResponder&& responder)
{
    const QString path = request.url().path();
    QString operation;
    // The match is exact: a query string is not part of path(), but "/login/" with a slash at the
    // end is answered with 404.
    if (path == m_config.path + QStringLiteral("/login")) {
        operation = QStringLiteral("login");
    } else if (path == m_config.path + QStringLiteral("/logout")) {
        operation = QStringLiteral("logout");
    } else {
        responder.write(QByteArrayLiteral("not found\n"), TextType, StatusCode::NotFound);
        return;
    }
    if (request.method() != QHttpServerRequest::Method::Post) {
        responder.write(QByteArrayLiteral("use POST\n"), TextType, StatusCode::MethodNotAllowed);
        return;
    }
    // Parameters such as "; charset=UTF-8" are cut off before the comparison. A missing header
    // gives one empty part, so constFirst() still has an element to return.
    const QByteArray contentType =
        request.value(QByteArrayLiteral("Content-Type")).split(';').constFirst().trimmed();
    if (contentType.compare("application/x-www-form-urlencoded", Qt::CaseInsensitive) != 0) {
        responder.write(QByteArrayLiteral("form body expected\n"), TextType,
                        StatusCode::UnsupportedMediaType);
        return;
    }
    const QHash<QString, QString> form = parseForm(request.body());
    const QString userId = form.value(QStringLiteral("userId"));
    const QString password = form.value(QStringLiteral("password"));
    const QString deviceName = form.value(QStringLiteral("device"));
    // Presence is tested, not content. An empty password passes here and, unless a behaviour steps
    // in, ends as authenticationFailed.
    if (!form.contains(QStringLiteral("userId")) || !form.contains(QStringLiteral("password")) ||
        !form.contains(QStringLiteral("device"))) {
        responder.write(QByteArrayLiteral("userId, password and device expected\n"), TextType,
                        StatusCode::BadRequest);
        return;
    }

    // Said once the answer is written (or held back).
    const auto served = [&](const QString& outcome) {
        emit requestServed(operation, userId, deviceName, outcome);
    };

    // A behaviour for the whole service wins over the user's own. Both apply before the password
    // and device are looked at, so they work for wrong passwords too and leave the sessions
    // unchanged.
    const QString behaviour =
        m_config.behaviour.isEmpty() ? m_config.userBehaviours.value(userId) : m_config.behaviour;
    if (behaviour == u"silent") {
        // Moving the responder into the member keeps it alive after this function returns, so the
        // request stays pending. The local responder must not be used after the move, and the list
        // grows by one with each silent request.
        m_unanswered.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
        served(behaviour);
        return;
    }
    if (behaviour == u"malformed") {
        // The text breaks off inside the result element while status and type look normal, so the
        // failure shows only when a client parses the XML.
        responder.write(QByteArrayLiteral("<mobilityResponse version=\"1\" operation=\"") +
                            operation.toUtf8() + QByteArrayLiteral("\"><result>succ"),
                        XmlType, StatusCode::Ok);
        served(behaviour);
        return;
    }
    // "http:503" gives 503 from position 5 onwards. With "http:abc" or "http:700" the code falls
    // through and the request is answered normally.
    if (behaviour.startsWith(u"http:")) {
        bool ok = false;
        const int status = behaviour.mid(5).toInt(&ok);
        if (ok && status >= 100 && status <= 599) {
            responder.write(QByteArrayLiteral("forced status\n"), TextType, static_cast<StatusCode>(status));
            served(behaviour);
            return;
        }
    }
    // "result:busy" answers with the word "busy" and reports it without the prefix, although no
    // session changes. A behaviour that matches none of these forms also leads to the normal rules
    // below.
    if (behaviour.startsWith(u"result:")) {
        responder.write(responseXml(operation, behaviour.mid(7)), XmlType, StatusCode::Ok);
        served(behaviour.mid(7));
        return;
    }

    const auto answer = [&](const QString& result) {
        responder.write(responseXml(operation, result), XmlType, StatusCode::Ok);
        served(result);
    };
    const auto user = m_config.users.constFind(userId);
    // An unknown user and a wrong password get the same answer, so a client cannot tell which of
    // the two was wrong.
    if (user == m_config.users.cend() || !sameSecret(password, user.value())) {
        answer(QStringLiteral("authenticationFailed"));
        return;
    }
    // The non-const find() gives an iterator through which the stored device is changed in place
    // below.
    auto device = m_config.devices.find(deviceName);
    if (device == m_config.devices.end()) {
        if (!m_config.acceptUnlistedDevices || deviceName.isEmpty()) {
            answer(QStringLiteral("unknownDevice"));
            return;
        }
        // A learned device allows logon and has no user. A logout can add one as well, and is then
        // answered with notLoggedOn.
        device = m_config.devices.insert(deviceName, MobilityServiceConfig::Device{});
    }
    // A device that does not allow logon takes no part in extension mobility:
    // it refuses a logout as well as a login.
    if (!device->allowsLogon) {
        answer(QStringLiteral("deviceNotAllowed"));
        return;
    }
    if (operation == u"login") {
        if (!device->loggedOnUser.isEmpty() && device->loggedOnUser != userId) {
            answer(QStringLiteral("anotherUserLoggedOn"));
        } else {
            // Compared before the assignment overwrites the old user. A repeated login by the same
            // user succeeds but does not emit sessionsChanged().
            const bool changed = device->loggedOnUser != userId;
            device->loggedOnUser = userId;
            answer(QStringLiteral("success"));
            if (changed)
                emit sessionsChanged();
        }
        return;
    }
    if (device->loggedOnUser.isEmpty()) {
        answer(QStringLiteral("notLoggedOn"));
    } else if (device->loggedOnUser != userId) {
        answer(QStringLiteral("anotherUserLoggedOn"));
    } else {
        // The session is cleared before the answer and the signals, so whoever reacts to them
        // already sees the device as free.
        device->loggedOnUser.clear();
        answer(QStringLiteral("success"));
        emit sessionsChanged();
    }
}
