/*
 * Builds the two components on request, through a typed method or by class name, which only
 * dispatches to those methods. The D-Bus component needs a connected session bus at creation; the
 * mobility client is given its settings and the module paths and needs no bus.
 */
#include "platform/platformcomponentfactory.h"

#include "core/agent/mobilityclient.h"
#include "platform/componentsettings.h"
#include "platform/dbuserrors.h"
#include "platform/dbusqeltapi.h"
#include "platform/mobilitymodule.h"

#include <QDBusConnection>
#include <QDBusError>

PlatformComponentFactory::PlatformComponentFactory()
    : PlatformComponentFactory(MobilityModule::candidatePaths())
{
}

PlatformComponentFactory::PlatformComponentFactory(const QStringList& mobilityModulePaths)
    : m_mobilityModulePaths(mobilityModulePaths)
{
}

std::unique_ptr<QELTApi> PlatformComponentFactory::createQELTApi()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // sessionBus() hands back an object even when connecting failed, so the state must be tested
    // here, before the component is built on it.
    if (!bus.isConnected())
        throw DbusErrors::noSessionBus(bus.lastError().message());
    return std::make_unique<DbusQeltApi>(bus, ComponentSettings::load());
}

std::unique_ptr<MobilityClient> PlatformComponentFactory::createMobilityClient()
{
    // The settings are read now, as the component would; the module itself
    // is loaded at the first operation.
    return std::make_unique<LazyMobilityClient>(MobilitySettings::load(MobilitySettings::defaultFilePath()),
                                                m_mobilityModulePaths);
}

std::unique_ptr<QObject> PlatformComponentFactory::create(const QString& className)
{
    // The match is case-sensitive: "qeltapi" reaches the throw below.
    if (className == QLatin1StringView("QELTApi"))
        return createQELTApi();
    if (className == QLatin1StringView("MobilityClient"))
        return createMobilityClient();
    throw DbusErrors::noSuchComponent(className);
}
