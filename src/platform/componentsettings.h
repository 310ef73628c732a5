#pragma once

#include <QString>
#include <QStringList>

// The softphone control component's own settings, kept in its own INI file
// apart from the console's settings store:
//   <GenericConfigLocation>/QELT API Tester/softphone-component.ini
//   [Program] Path=      the softphone program; absolute, or relative to the
//                        directory of the running executable. Empty: the
//                        simulator beside the executable (see defaultPrograms).
//             Arguments= its arguments, a list (comma-separated in the file)
//   [Call]    TimeoutMs= how long a call waits for the softphone's answer
struct ComponentSettings
{
    static constexpr int DefaultTimeoutMs = 3000;
    static constexpr int MaxTimeoutMs = 60000;

    QString programPath;
    QStringList programArguments;
    int timeoutMs = DefaultTimeoutMs;

    static QString filePath();
    // Reads the file; missing keys and unusable time-outs keep the defaults.
    static ComponentSettings load(const QString& iniPath = filePath());

    // The candidates tried in order when Program/Path is empty.
    static QStringList defaultPrograms();
    // The program to start: the configured path resolved against the
    // executable's directory, else the first default candidate that exists
    // (else the first candidate, so the failure names a path).
    QString resolvedProgram() const;
};
