/*
 * Reads the softphone component's INI file into a plain value and works out which program to
 * start. The file is read once per load, so a later edit reaches only settings loaded afterwards,
 * while resolvedProgram looks at the disk anew on each call that has no configured path.
 */
#include "platform/componentsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

QString ComponentSettings::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/QELT API Tester/softphone-component.ini");
}

ComponentSettings ComponentSettings::load(const QString& iniPath)
{
    ComponentSettings settings;
    const QSettings file(iniPath, QSettings::IniFormat);
    settings.programPath = file.value(QStringLiteral("Program/Path")).toString();
    settings.programArguments = file.value(QStringLiteral("Program/Arguments")).toStringList();
    bool ok = false;
    const int timeoutMs = file.value(QStringLiteral("Call/TimeoutMs")).toInt(&ok);
    // A missing key or a non-number leaves ok false, and 0 or -5 fails the second test, so 3000
    // stays; 90000 is cut to 60000.
    if (ok && timeoutMs > 0)
        settings.timeoutMs = qMin(timeoutMs, MaxTimeoutMs);
    return settings;
}

QStringList ComponentSettings::defaultPrograms()
{
    // Installed, the simulator sits beside the console; in the build tree the
    // console is at the top and the simulator in its source-mirroring folder.
    const QString dir = QCoreApplication::applicationDirPath();
    return {dir + QStringLiteral("/qelt-pc-sim"), dir + QStringLiteral("/src/sim-window/qelt-pc-sim")};
}

QString ComponentSettings::resolvedProgram() const
{
    if (!programPath.isEmpty())
        return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(programPath);
    const QStringList candidates = defaultPrograms();
    for (const QString& candidate : candidates) {
        // A directory with the candidate's name does not count.
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return candidates.first();
}
