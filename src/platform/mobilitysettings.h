#pragma once

#include <QString>
#include <QtGlobal>

// The extension mobility component's own settings, kept apart from the
// console's: group "Mobility" of an INI file in the user's configuration
// directory. Absent or unusable values fall back to the defaults below.
struct MobilitySettings
{
    static constexpr int DefaultTimeoutMs = 10000;

    // Extra CA certificates (PEM) trusted besides the system ones, for a
    // private server. Empty: system CAs only.
    QString caFile;
    // The device name sent with every request; by default the host name.
    QString device;
    // How long one request may take before it fails with a time-out.
    int timeoutMs = DefaultTimeoutMs;

    // <GenericConfigLocation>/QELT API Tester/mobility-component.ini
    static QString defaultFilePath();
    static MobilitySettings load(const QString& filePath);
    static MobilitySettings defaults();
};
