#pragma once

#include "core/agent/mobilityclient.h"
#include "fakelog.h"

// Records Login, Logout and LastErrorCode in a FakeLog (names prefixed "Extn.").
class FakeMobilityClient : public MobilityClient
{
    Q_OBJECT

public:
    explicit FakeMobilityClient(FakeLog& log, QObject* parent = nullptr);
    bool Login(const QString& server, const QString& userId, const QString& password) override;
    bool Logout(const QString& server, const QString& userId, const QString& password) override;
    qint32 LastErrorCode() override;

private:
    FakeLog& m_log;
};
