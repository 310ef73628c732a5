// qelt-test-hung-softphone: a softphone that hangs. It owns the softphone's
// name on the session bus, says "owned" on stdout, and then never reads a
// message again: every call to it goes unanswered until the caller's
// time-out. It ends when it is killed.
#include "contract/qeltpccontract.h"

#include <cstdio>
#include <dbus/dbus.h>
#include <unistd.h>

int main()
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get(DBUS_BUS_SESSION, &error);
    if (!bus) {
        std::fprintf(stderr, "qelt-test-hung-softphone: %s\n", error.message);
        return 1;
    }
    const int owned =
        dbus_bus_request_name(bus, QeltPcContract::ServiceName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
    if (owned != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        std::fprintf(stderr, "qelt-test-hung-softphone: cannot own %s\n", QeltPcContract::ServiceName);
        return 1;
    }
    std::printf("owned\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
