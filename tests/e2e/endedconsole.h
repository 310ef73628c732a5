#pragma once

// The home of a console program that a test ends (a quit signal, the close
// button) and the check that its unload stored the fields: the settings
// file holds Phone Number, and the check box stored as "0", which is
// restored checked and so stored back as "1"; txtMeetMe is absent, and the
// unload stores it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

class EndedConsoleHome
{
public:
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString configDir() const { return m_dir.filePath(QStringLiteral("config")); }
    QString settingsPath() const
    {
        return configDir() + QStringLiteral("/QELT API Tester/QELT API Tester.ini");
    }

    // The settings file and the softphone component's call time-out.
    bool write(int callTimeoutMs = 5000) const
    {
        return writeFile(settingsPath(), "[Settings]\ntxtPhoneNumber=2001\nchkRecordAllCalls=0\n") &&
               writeFile(configDir() + QStringLiteral("/QELT API Tester/softphone-component.ini"),
                         "[Call]\nTimeoutMs=" + QByteArray::number(callTimeoutMs) + "\n");
    }

    // Empty when the unload stored the fields, else what it did not store.
    QString unstoredFields() const
    {
        QSettings stored(settingsPath(), QSettings::IniFormat);
        QStringList missing;
        if (stored.value(QStringLiteral("Settings/chkRecordAllCalls")).toString() != QStringLiteral("1"))
            missing << QStringLiteral("chkRecordAllCalls");
        if (!stored.contains(QStringLiteral("Settings/txtMeetMe")))
            missing << QStringLiteral("txtMeetMe");
        if (stored.value(QStringLiteral("Settings/txtPhoneNumber")).toString() != QStringLiteral("2001"))
            missing << QStringLiteral("txtPhoneNumber");
        return missing.join(u", ");
    }

private:
    static bool writeFile(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return false;
        return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    QTemporaryDir m_dir;
};
