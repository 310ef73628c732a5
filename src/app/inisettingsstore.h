#pragma once

#include "app/settingsstore.h"

#include <QString>
#include <memory>

class QSettings;

// The settings store kept in one INI file per user and application:
// "<user config dir>/<application>/<application>.ini", where the user config dir
// is QStandardPaths' GenericConfigLocation. The section is the INI group and
// the key the INI key. Every write that changes the file goes straight to
// disk, so that a failing write is reported at the key that failed; between
// BeginWrites and EndWrites the changes are held and written out together, in
// one rewrite of the file. A write of the text the key already holds leaves
// the file as it is. The file is the user's alone (mode 0600, its directory
// 0700 when this store creates it).
//
// It does not cache values between calls and takes no lock of its own: two
// consoles of the same user share the file and the last writer of a key wins.
class IniSettingsStore : public SettingsStore
{
public:
    // Files under the user's configuration directory, one per application.
    IniSettingsStore();
    // One given file for every application (the application is not part of the
    // address then); used by tests and by anyone who wants the file elsewhere.
    explicit IniSettingsStore(const QString& filePath);
    ~IniSettingsStore() override;

    QString ReadSetting(const QString& application, const QString& section, const QString& key) override;
    void WriteSetting(const QString& application, const QString& section, const QString& key,
                      const QString& text) override;
    void BeginWrites() override;
    void EndWrites() override;

    // The file that holds the values of this application.
    QString filePath(const QString& application) const;

private:
    // The file of the held writes and the settings object that holds them,
    // from the first write after BeginWrites to EndWrites.
    void writeOut(QSettings& settings, const QString& path);

    QString m_filePath;
    bool m_holding = false;
    QString m_heldPath;
    std::unique_ptr<QSettings> m_held;
};
