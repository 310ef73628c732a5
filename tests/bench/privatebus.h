#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// A session bus of the benchmark's own (a dbus-daemon child), so that the
// figures never touch the user's bus, and the processes started on it. Every
// child is ended by its own process handle when the fixture goes.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Starts the daemon; false with the reason in error() if it fails.
    bool start();
    QString address() const { return m_address; }
    QDBusConnection connection() const { return m_connection; }
    // The environment for a child on this bus: offscreen, its HOME in a
    // temporary directory of the fixture, the user's own XDG dirs removed.
    QProcessEnvironment childEnvironment(const QString& home) const;
    QString home() const { return m_home.path(); }
    // Starts the program on the bus and waits until it owns the name.
    bool startService(const QString& program, const QStringList& arguments, const QString& name);
    // Ends every program started with startService, so that a figure that
    // owns a name itself finds it free.
    void stopServices();
    QString error() const { return m_error; }

private:
    bool waitForOwner(const QString& name, QProcess& process);

    QTemporaryDir m_home;
    std::unique_ptr<QProcess> m_daemon;
    std::vector<std::unique_ptr<QProcess>> m_services;
    QString m_address;
    QDBusConnection m_connection{QString()};
    QString m_error;
};
