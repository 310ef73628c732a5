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
};
