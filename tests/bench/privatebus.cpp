/*
 * Runs a dbus-daemon child and the programs placed on its bus. start must succeed first: it reads
 * the address the daemon prints and connects to it, and childEnvironment passes the same address
 * on to children. startService then launches a program and polls the connection until its name is
 * owned. Failures leave their reason in m_error. Teardown runs in the order services, connection,
 * daemon.
 */
#include "privatebus.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QThread>

namespace {

// Qt registers connections by name, so the destructor has to close with the name that start
// opened.
const QString kConnectionName = QStringLiteral("qelt-bench");

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Asks the process to end and kills it only after 3 s; with the second wait this can block for
    // about 6 s.
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

PrivateBus::PrivateBus() = default;

PrivateBus::~PrivateBus()
{
    stopServices();
    if (m_connection.isConnected())
        QDBusConnection::disconnectFromBus(kConnectionName);
    if (m_daemon)
        stop(*m_daemon);
}

void PrivateBus::stopServices()
{
    // Last started, first stopped, so a program that relies on an earlier one ends before it.
    for (auto it = m_services.rbegin(); it != m_services.rend(); ++it)
        stop(**it);
    m_services.clear();
}

bool PrivateBus::start()
{
    if (!m_home.isValid()) {
        m_error = QStringLiteral("cannot create a temporary directory");
        return false;
    }
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessChannelMode(QProcess::SeparateChannels);
    // With --nofork the daemon stays this process's direct child, so its handle can end it.
    // --print-address=1 writes the address to descriptor 1, the standard output read below.
    m_daemon->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
    if (!m_daemon->waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start dbus-daemon: ") + m_daemon->errorString();
        return false;
    }
    const QDeadlineTimer deadline(5000);
    // A started daemon may not have printed yet, so its line gets up to 5 s; without one the
    // address stays empty and start fails.
    while (!m_daemon->canReadLine() && !deadline.hasExpired())
        m_daemon->waitForReadyRead(100);
    m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon printed no address");
        return false;
    }
    m_connection = QDBusConnection::connectToBus(m_address, kConnectionName);
    if (!m_connection.isConnected()) {
        m_error = QStringLiteral("cannot connect to the private bus: ") + m_connection.lastError().message();
        return false;
    }
    return true;
}

QProcessEnvironment PrivateBus::childEnvironment(const QString& home) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With these unset, the XDG config, data, cache and state directories default to places under
    // HOME, which is set to the given directory.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SYSTEM_BUS_ADDRESS"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    return env;
}

bool PrivateBus::startService(const QString& program, const QStringList& arguments, const QString& name)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(childEnvironment(home()));
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Nothing reads this output, so it is discarded and stays out of the printed figures; errors
    // are still forwarded.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(program, arguments);
    if (!process->waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(program, process->errorString());
        return false;
    }
    const bool owned = waitForOwner(name, *process);
    // Kept even when the name was not owned, since the program may still be running and
    // stopServices has to end it.
    m_services.push_back(std::move(process));
    return owned;
}

bool PrivateBus::waitForOwner(const QString& name, QProcess& process)
{
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // Needs the connection made by start, as interface() is null without one.
        if (m_connection.interface()->isServiceRegistered(name))
            return true;
        if (process.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("%1 ended before owning %2").arg(process.program(), name);
            return false;
        }
        QThread::msleep(10);
    }
    m_error = QStringLiteral("%1 did not own %2 within 10 s").arg(process.program(), name);
    return false;
}
