#pragma once

// What the end-to-end tests that drive qelt-pc-sim on the session bus share:
// its names, its own test interface, and a configuration with short delays.

#include "contract/qeltpccontract.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <sys/types.h>

namespace SimulatorBus {

inline const QString Service = QString::fromLatin1(QeltPcContract::ServiceName);
inline const QString Path = QString::fromLatin1(QeltPcContract::ObjectPath);
inline const QString SimulatorInterface = QString::fromLatin1(QeltPcContract::SimulatorInterface);

// A call of the simulator's own interface, as a test script would make it.
inline QDBusMessage simulator(const QString& method, const QVariantList& args = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, SimulatorInterface, method);
    message.setArguments(args);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
}

inline QStringList operationLog()
{
    return simulator(QStringLiteral("OperationLog")).arguments().value(0).toStringList();
}

inline pid_t simulatorPid()
{
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(Service);
    return pid.isValid() ? static_cast<pid_t>(pid.value()) : 0;
}

inline bool simulatorRuns()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(Service).value();
}

// Starts the simulator without its window, with the configuration file;
// true once it owns the softphone's name.
inline bool startSilent(QProcess& simulator, const QString& config)
{
    simulator.start(QStringLiteral(QELT_SIM_PATH),
                    {QStringLiteral("--silent"), QStringLiteral("--config"), config});
    return simulator.waitForStarted() && QTest::qWaitFor(simulatorRuns, 10000);
}

// Writes a configuration without keep-alives and with short delays; farEnd
// holds the lines of its [FarEnd] section.
inline bool writeConfig(const QString& path, const QByteArray& farEnd)
{
    QFile config(path);
    if (!config.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = "[General]\nKeepAliveSeconds=0\nRegisterDelayMs=50\nRingbackDelayMs=50\n"
                            "ParkReturnMs=60000\n[FarEnd]\n" +
                            farEnd;
    return config.write(text) == text.size();
}

} // namespace SimulatorBus
