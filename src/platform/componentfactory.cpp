/*
 * Builds the softphone and mobility components, reading each one's settings at the moment it is
 * created, and hands ownership to the caller. A class name given to create leads to the same two
 * typed factories, and a failure leaves as a thrown error, not as a null pointer.
 */
#include "componentfactory.h"

#include "agent/mobilityclient.h"
#include "componentsettings.h"
#include "dbuserrors.h"
#include "dbusqeltapi.h"
#include "httpmobilityclient.h"

#include <QDBusConnection>
#include <QDBusError>

std::unique_ptr<QELTApi> PlatformComponentFactory::createQELTApi()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Tested before DbusQeltApi exists, because its constructor already subscribes to signals on
    // this connection.
    if (!bus.isConnected())
        throw DbusErrors::noSessionBus(bus.lastError().message());
    return std::make_unique<DbusQeltApi>(bus, ComponentSettings::load());
}

std::unique_ptr<MobilityClient> PlatformComponentFactory::createMobilityClient()
{
    return std::make_unique<HttpMobilityClient>(MobilitySettings::load(MobilitySettings::defaultFilePath()));
}

std::unique_ptr<QObject> PlatformComponentFactory::create(const QString& className)
{
    if (className == QLatin1StringView("QELTApi"))
        return createQELTApi();
    if (className == QLatin1StringView("MobilityClient"))
        return createMobilityClient();
    throw DbusErrors::noSuchComponent(className);
}
