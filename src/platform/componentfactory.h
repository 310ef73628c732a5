#pragma once

#include "app/componentfactory.h"

#include <QString>
#include <memory>

class QObject;

// The platform's components: QELTApi over the user's session bus, and
// MobilityClient. Every creation failure is an ApiError for the load step.
class PlatformComponentFactory : public ComponentFactory
{
public:
    std::unique_ptr<QELTApi> createQELTApi() override;
    std::unique_ptr<MobilityClient> createMobilityClient() override;

    // Creation by class name: "QELTApi" or "MobilityClient"; any other name
    // is an ApiError.
    std::unique_ptr<QObject> create(const QString& className);
};
