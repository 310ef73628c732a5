#pragma once

#include <QString>

// Per-user text values addressed by application, section and key.
// ReadSetting gives the empty text for an absent key. Both throw ApiError
// (ConsoleError::SettingsStoreNumber) when the store cannot be read or written.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;
    virtual QString ReadSetting(const QString& application, const QString& section, const QString& key) = 0;
    virtual void WriteSetting(const QString& application, const QString& section, const QString& key,
                              const QString& text) = 0;
    // The caller does not know what the key holds (its read failed or never
    // ran) and leaves it as it is. A store that rewrites whole files throws
    // here, as WriteSetting would, when it could not write that file at all,
    // so that the caller learns that nothing it holds was written.
    virtual void KeepSetting(const QString& application, const QString& section, const QString& key)
    {
        (void)application;
        (void)section;
        (void)key;
    }

    // Writes made between BeginWrites and EndWrites may be held and written
    // out together by EndWrites, which then throws as WriteSetting would. A
    // store that writes each value at once needs neither.
    virtual void BeginWrites() {}
    virtual void EndWrites() {}

    // Reads made between BeginReads and EndReads may all be answered from
    // one reading of the store, taken at the first of them: a caller that
    // reads many keys at once sees them as they stood together. A read that
    // fails is not remembered; the next one tries again.
    virtual void BeginReads() {}
    virtual void EndReads() {}
};
