/*
 * Makes components on request: a new D-Bus component on the stored connection with default
 * settings, or a fake mobility client given the factory's log.
 */
#include "busfactory.h"

#include "fakemobilityclient.h"
#include "platform/componentsettings.h"
#include "platform/dbusqeltapi.h"

BusComponentFactory::BusComponentFactory(const QDBusConnection& bus) : m_bus(bus)
{
}

std::unique_ptr<QELTApi> BusComponentFactory::createQELTApi()
{
    return std::make_unique<DbusQeltApi>(m_bus, ComponentSettings{});
}

std::unique_ptr<MobilityClient> BusComponentFactory::createMobilityClient()
{
    return std::make_unique<FakeMobilityClient>(m_log);
}
