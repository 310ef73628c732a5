#include "platform/mobilitymodule.h"

#include "core/app/apierror.h"
#include "platform/dbuserrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace {

ApiError cannotLoad(const QString& why)
{
    return {DbusErrors::NoSuchComponentNumber,
            QStringLiteral("The extension mobility component cannot be loaded: %1").arg(why)};
}

} // namespace

QStringList MobilityModule::candidatePaths()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString name = QString::fromLatin1(FileName);
    return {
        QDir::cleanPath(programDir + u'/' + QStringLiteral(QELT_MOBILITY_MODULE_FROM_BINDIR) + u'/' + name),
        QDir::cleanPath(programDir + u'/' + name)};
}

LazyMobilityClient::LazyMobilityClient(const MobilitySettings& settings, const QStringList& modulePaths,
                                       QObject* parent)
    : MobilityClient(parent), m_settings(settings), m_modulePaths(modulePaths)
{
}

LazyMobilityClient::~LazyMobilityClient() = default;

MobilityClient& LazyMobilityClient::client()
{
    if (m_client)
        return *m_client;
    QString path;
    for (const QString& candidate : std::as_const(m_modulePaths)) {
        if (QFileInfo(candidate).isFile()) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty())
        throw cannotLoad(QStringLiteral("no %1 in %2")
                             .arg(QString::fromLatin1(MobilityModule::FileName),
                                  QDir::toNativeSeparators(m_modulePaths.join(QStringLiteral(", ")))));
    // The module is never unloaded: the component's code must outlive it,
    // and a process loads it once.
    QLibrary library(path);
    // Every symbol is bound now, so that a module that does not fit fails
    // here and not in the middle of a call.
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load())
        throw cannotLoad(library.errorString());
    // A library that makes no component is unloaded again: while it stays
    // loaded, QLibrary and the dynamic loader hand out the same one for its
    // path, and a module mended in its place would never be read.
    const auto refuse = [&](const QString& why) {
        library.unload();
        return cannotLoad(why);
    };
    const auto create =
        reinterpret_cast<MobilityModule::CreateFunction>(library.resolve(MobilityModule::CreateSymbol));
    if (create == nullptr)
        throw refuse(
            QStringLiteral("%1 has no entry point %2")
                .arg(QDir::toNativeSeparators(path), QString::fromLatin1(MobilityModule::CreateSymbol)));
    MobilityClient* made = create(&m_settings);
    if (made == nullptr)
        throw refuse(QStringLiteral("%1 made no component").arg(QDir::toNativeSeparators(path)));
    m_client.reset(made);
    connect(made, &MobilityClient::evLogin, this, &MobilityClient::evLogin);
    connect(made, &MobilityClient::evLogout, this, &MobilityClient::evLogout);
    return *m_client;
}

bool LazyMobilityClient::Login(const QString& server, const QString& userId, const QString& password)
{
    return client().Login(server, userId, password);
}

bool LazyMobilityClient::Logout(const QString& server, const QString& userId, const QString& password)
{
    return client().Logout(server, userId, password);
}

qint32 LazyMobilityClient::LastErrorCode()
{
    return client().LastErrorCode();
}
