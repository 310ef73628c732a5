/*
 * Starts from the built-in defaults and lays the INI file's usable values over them, so a missing
 * file simply gives the defaults.
 */
#include "platform/mobilitysettings.h"

#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>

QString MobilitySettings::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/QELT API Tester/mobility-component.ini");
}

MobilitySettings MobilitySettings::defaults()
{
    MobilitySettings settings;
    settings.device = QSysInfo::machineHostName();
    return settings;
}

MobilitySettings MobilitySettings::load(const QString& filePath)
{
    MobilitySettings settings = defaults();
    const QSettings file(filePath, QSettings::IniFormat);
    settings.caFile = file.value(QStringLiteral("Mobility/CaFile")).toString();
    const QString device = file.value(QStringLiteral("Mobility/Device")).toString();
    if (!device.isEmpty()) {
        settings.device = device;
    }
    bool ok = false;
    // Converting through text makes ok false for an absent key too, as its empty text is no
    // number. "0", "-5" and "10s" likewise leave 10000 in place.
    const int timeout = file.value(QStringLiteral("Mobility/TimeoutMs")).toString().toInt(&ok);
    if (ok && timeout > 0) {
        settings.timeoutMs = timeout;
    }
    return settings;
}
