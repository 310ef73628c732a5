#pragma once

#include "core/app/settingsstore.h"

#include <QString>
#include <memory>

class IniFile;

// The settings store kept in one INI file per user and application:
// "<user config dir>/<application>/<application>.ini", where the user config dir
// is QStandardPaths' GenericConfigLocation. The section is the INI group and
// the key the INI key; values are read with the escapes QSettings writes and
// written so that QSettings would read them back as the same text.
//
// The file is the user's own: only the lines of the keys this store writes
// are changed, and only when their text changes; every other byte (other
// sections, comments, lines that are no key, unknown keys, text that is not
// valid UTF-8, the order of the lines) is written back as it was. A new key
// never goes where a value left open (a trailing backslash, an open quote)
// would take it in. A file that cannot be parsed (a section without its
// "]") is never rewritten, nor is one its owner made read-only. A file that
// is a symbolic link is written through to its target and stays a link.
//
// Every write that changes the file goes straight to disk, so that a failing
// write is reported at the key that failed; between BeginWrites and EndWrites
// the changes are held and written out together, in one rewrite of the file.
// A write of the text the key already holds leaves the file as it is. Each
// rewrite puts a complete new file in place, so a failure never leaves half
// a file. The file is the user's alone (mode 0600, its directory 0700 when
// this store creates it).
//
// It does not cache values between calls, except that the reads between
// BeginReads and EndReads share one reading of the file, and takes no lock
// of its own: two consoles of the same user share the file and the last
// writer of a key wins.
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
    void KeepSetting(const QString& application, const QString& section, const QString& key) override;
    void BeginWrites() override;
    void EndWrites() override;
    void BeginReads() override;
    void EndReads() override;

    // The file that holds the values of this application.
    QString filePath(const QString& application) const;

private:
    // The file of the given application as it is now, checked for writing;
    // the held one between BeginWrites and EndWrites.
    IniFile& fileForWriting(const QString& path, std::unique_ptr<IniFile>& opened);

    QString m_filePath;
    bool m_holding = false;
    std::unique_ptr<IniFile> m_held;
    bool m_readingTogether = false;
    // The file as the first read since BeginReads found it.
    std::unique_ptr<IniFile> m_read;
};
