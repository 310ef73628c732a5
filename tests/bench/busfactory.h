#pragma once

#include "core/app/componentfactory.h"
#include "fakelog.h"

#include <QDBusConnection>

// The components of the figures that go over the bus: the real D-Bus
// component on the given (private) bus, and the fake mobility client, which
// those figures do not use.
class BusComponentFactory : public ComponentFactory
{
public:
    explicit BusComponentFactory(const QDBusConnection& bus);
    std::unique_ptr<QELTApi> createQELTApi() override;
    std::unique_ptr<MobilityClient> createMobilityClient() override;

private:
    QDBusConnection m_bus;
    FakeLog m_log;
};
