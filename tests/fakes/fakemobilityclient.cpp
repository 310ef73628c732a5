/*
 * Passes each operation to the shared FakeLog under an "Extn." name and converts the answer to the
 * return type, so a name without a result gives false or 0, and a failure set for it is thrown.
 */
#include "fakemobilityclient.h"

FakeMobilityClient::FakeMobilityClient(FakeLog& log, QObject* parent) : MobilityClient(parent), m_log(log)
{
}

bool FakeMobilityClient::Login(const QString& server, const QString& userId, const QString& password)
{
    return m_log.call(QStringLiteral("Extn.Login"), {server, userId, password}).toBool();
}

bool FakeMobilityClient::Logout(const QString& server, const QString& userId, const QString& password)
{
    return m_log.call(QStringLiteral("Extn.Logout"), {server, userId, password}).toBool();
}

qint32 FakeMobilityClient::LastErrorCode()
{
    return m_log.call(QStringLiteral("Extn.LastErrorCode"), {}).toInt();
}
