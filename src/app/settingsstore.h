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

    // Writes made between BeginWrites and EndWrites may be held and written
    // out together by EndWrites, which then throws as WriteSetting would. A
    // store that writes each value at once needs neither.
    virtual void BeginWrites() {}
    virtual void EndWrites() {}
};
