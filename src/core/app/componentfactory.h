#pragma once

#include <memory>

class QELTApi;
class MobilityClient;

// Creates the two outside components by their class. Either call may throw
// ApiError (no session bus, for instance); the load step reports it.
class ComponentFactory
{
public:
    virtual ~ComponentFactory() = default;
    virtual std::unique_ptr<QELTApi> createQELTApi() = 0;
    virtual std::unique_ptr<MobilityClient> createMobilityClient() = 0;
};
