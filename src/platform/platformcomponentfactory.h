#pragma once

#include "core/app/componentfactory.h"

#include <QString>
#include <QStringList>
#include <memory>

class QObject;

// The platform's components: QELTApi over the user's session bus, and
// MobilityClient over HTTP(S), from its module (mobilitymodule.h). Every
// creation failure is an ApiError for the load step.
class PlatformComponentFactory : public ComponentFactory
{
public:
    // The mobility module is looked for where the program's own place says.
    PlatformComponentFactory();
    // ... or at these paths, in order (tests).
    explicit PlatformComponentFactory(const QStringList& mobilityModulePaths);

    std::unique_ptr<QELTApi> createQELTApi() override;
    std::unique_ptr<MobilityClient> createMobilityClient() override;

    // Creation by class name: "QELTApi" or "MobilityClient"; any other name
    // is an ApiError.
    std::unique_ptr<QObject> create(const QString& className);

private:
    QStringList m_mobilityModulePaths;
};
