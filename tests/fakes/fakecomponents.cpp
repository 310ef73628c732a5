/*
 * Makes the two fake components on request, keeps settings in memory and protects passwords by
 * reversing them. Creations go into the shared FakeLog, while the settings store keeps its own
 * lists of reads and writes. Failures are chosen beforehand through public members and thrown as
 * ApiError.
 */
#include "fakecomponents.h"

#include <algorithm>

std::unique_ptr<QELTApi> FakeComponentFactory::createQELTApi()
{
    m_log.note(QStringLiteral("create QELTApi"));
    // Thrown after the note, so a failed creation still shows in the log, and qelt keeps its
    // former value.
    if (failQELTApi)
        throw *failQELTApi;
    auto made = std::make_unique<FakeQeltApi>(m_log);
    // A borrowed pointer: the caller owns the fake, and qelt dangles once the caller destroys it.
    qelt = made.get();
    return made;
}

std::unique_ptr<MobilityClient> FakeComponentFactory::createMobilityClient()
{
    m_log.note(QStringLiteral("create MobilityClient"));
    if (failMobilityClient)
        throw *failMobilityClient;
    auto made = std::make_unique<FakeMobilityClient>(m_log);
    extn = made.get();
    return made;
}

QString MemorySettingsStore::ReadSetting(const QString& application, const QString& section,
                                         const QString& key)
{
    lastApplication = application;
    lastSection = section;
    readKeys.append(key);
    readAddresses.append(application + QLatin1Char('/') + section + QLatin1Char('/') + key);
    if (key == failReadAt)
        throw ApiError{ConsoleError::SettingsStoreNumber, QStringLiteral("read failed")};
    // An absent key gives a null string rather than an error.
    return values.value(key);
}

void MemorySettingsStore::WriteSetting(const QString& application, const QString& section, const QString& key,
                                       const QString& text)
{
    lastApplication = application;
    lastSection = section;
    writtenAddresses.append(application + QLatin1Char('/') + section + QLatin1Char('/') + key);
    // A failed write leaves the old value in place.
    if (key == failWriteAt)
        throw ApiError{ConsoleError::SettingsStoreNumber, QStringLiteral("write failed")};
    writtenKeys.append(key);
    values.insert(key, text);
}

QString FakePasswordProtection::protect(const QString& plain)
{
    QString reversed = plain;
    std::reverse(reversed.begin(), reversed.end());
    return QStringLiteral("prot:") + reversed;
}

std::optional<QString> FakePasswordProtection::unprotect(const QString& stored)
{
    if (!isProtected(stored) || stored == QStringLiteral("prot:!damaged"))
        return std::nullopt;
    // Five is the length of "prot:", so "prot:cba" gives "cba" and then "abc".
    QString plain = stored.mid(5);
    std::reverse(plain.begin(), plain.end());
    return plain;
}
