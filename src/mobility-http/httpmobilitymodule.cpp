// The entry point of qelt-mobility-http.so (see mobilitymodule.h): the one
// symbol the console looks up. The module's other symbols stay its own; what
// it uses of the console (MobilityClient) comes from the program that loads it.
#include "mobility-http/httpmobilityclient.h"
#include "platform/mobilitymodule.h"

#include <new>
#include <type_traits>

extern "C" Q_DECL_EXPORT MobilityClient* qelt_create_http_mobility_client(const MobilitySettings* settings)
{
    // Nothing may be thrown across the C boundary: no component is the answer.
    try {
        return new HttpMobilityClient(*settings);
    } catch (...) {
        return nullptr;
    }
}

static_assert(std::is_same_v<decltype(&qelt_create_http_mobility_client), MobilityModule::CreateFunction>);
