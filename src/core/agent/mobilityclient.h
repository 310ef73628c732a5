#pragma once

#include <QObject>
#include <QString>

// The extension mobility component as the console uses it. Operations return
// their result or throw ApiError; the outcome of Login and Logout arrives
// later as evLogin / evLogout on the user-interface thread.
class MobilityClient : public QObject
{
    Q_OBJECT

public:
    explicit MobilityClient(QObject* parent = nullptr);
    ~MobilityClient() override;

    virtual bool Login(const QString& server, const QString& userId, const QString& password) = 0;
    virtual bool Logout(const QString& server, const QString& userId, const QString& password) = 0;
    virtual qint32 LastErrorCode() = 0;

signals:
    void evLogin(bool res);
    void evLogout(bool res);
};
