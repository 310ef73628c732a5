#pragma once

#include <QDir>
#include <QProcessEnvironment>
#include <QString>

// The environment of a console process started by a test: the given home,
// its settings under configDir and its data (the password key) under
// home/data, offscreen. The user's own settings are never touched.
inline QProcessEnvironment consoleEnvironment(const QString& home, const QString& configDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home).filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}
