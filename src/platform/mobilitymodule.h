#pragma once

#include "core/agent/mobilityclient.h"
#include "platform/mobilitysettings.h"

#include <QStringList>
#include <memory>

// The HTTP(S) mobility component lives in a module of its own,
// qelt-mobility-http.so, with Qt Network and what that library loads in turn
// (Kerberos, the proxy library): a millisecond of every start-up that a user
// who never logs in should not pay. LazyMobilityClient stands in for it and
// loads it at the first operation.
namespace MobilityModule {
inline constexpr char FileName[] = "qelt-mobility-http.so";
// extern "C" MobilityClient* qelt_create_http_mobility_client(const MobilitySettings*)
inline constexpr char CreateSymbol[] = "qelt_create_http_mobility_client";
using CreateFunction = MobilityClient* (*)(const MobilitySettings* settings);

// Where the console looks for the module, in order: where the package puts
// it (its library directory, relative to the program's own directory), then
// beside the program, as in a build tree.
QStringList candidatePaths();
} // namespace MobilityModule

// MobilityClient that loads the module at its first operation and hands
// every call and event through to the component it creates. A module that
// cannot be loaded fails that operation with NoSuchComponentNumber and what
// went wrong; the next operation tries again.
class LazyMobilityClient : public MobilityClient
{
    Q_OBJECT

public:
    LazyMobilityClient(const MobilitySettings& settings, const QStringList& modulePaths,
                       QObject* parent = nullptr);
    ~LazyMobilityClient() override;

    bool Login(const QString& server, const QString& userId, const QString& password) override;
    bool Logout(const QString& server, const QString& userId, const QString& password) override;
    qint32 LastErrorCode() override;

    // True once the module is loaded and its component made.
    bool isLoaded() const { return m_client != nullptr; }

private:
    MobilityClient& client();

    MobilitySettings m_settings;
    QStringList m_modulePaths;
    std::unique_ptr<MobilityClient> m_client;
};
