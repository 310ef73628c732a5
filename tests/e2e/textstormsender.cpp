// qelt-test-text-storm: a softphone that sends huge texts. It owns the
// softphone's name on the session bus, says "owned" on stdout, and takes
// commands on stdin, one per line:
//   storm N BYTES [GAPMS]  sends N DisplayUpdate signals, the i-th (from 0)
//                          with a caption of BYTES bytes that starts with
//                          "<i>:" and position i, GAPMS apart (0: as fast as
//                          the bus takes them); then says "sent"
//   buttons V              sends Buttons(V); then says "sent"
// While idle it answers every method call with an empty reply. It ends when
// stdin closes.
#include "contract/qeltpccontract.h"
#include "softphone/libdbussoftphone.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <dbus/dbus.h>
#include <string>
#include <thread>

namespace {

void say(const char* word)
{
    std::printf("%s\n", word);
    std::fflush(stdout);
}

// The caption of the i-th signal: its number, then filler up to the size.
std::string caption(int i, int bytes)
{
    std::string text = std::to_string(i) + ":";
    if (int(text.size()) < bytes)
        text.append(size_t(bytes) - text.size(), 'x');
    return text;
}

void sendDisplayUpdate(DBusConnection* connection, int i, int bytes)
{
    DBusMessage* message =
        dbus_message_new_signal(QeltPcContract::ObjectPath, QeltPcContract::Interface, "DisplayUpdate");
    const std::string text = caption(i, bytes);
    const char* chars = text.c_str();
    const dbus_int32_t position = i;
    dbus_message_append_args(message, DBUS_TYPE_STRING, &chars, DBUS_TYPE_INT32, &position,
                             DBUS_TYPE_INVALID);
    dbus_connection_send(connection, message, nullptr);
    dbus_message_unref(message);
}

void sendButtons(DBusConnection* connection, int value)
{
    DBusMessage* message =
        dbus_message_new_signal(QeltPcContract::ObjectPath, QeltPcContract::Interface, "Buttons");
    const dbus_int32_t v = value;
    dbus_message_append_args(message, DBUS_TYPE_INT32, &v, DBUS_TYPE_INVALID);
    dbus_connection_send(connection, message, nullptr);
    dbus_message_unref(message);
}

} // namespace

int main()
{
    DBusConnection* connection = LibdbusSoftphone::ownName("qelt-test-text-storm");
    if (!connection)
        return 2;
    LibdbusSoftphone::serveCommands(connection, [connection](const std::string& command) {
        int count = 0;
        int bytes = 0;
        int gapMs = 0;
        int value = 0;
        if (std::sscanf(command.c_str(), "storm %d %d %d", &count, &bytes, &gapMs) >= 2) {
            for (int i = 0; i < count; ++i) {
                sendDisplayUpdate(connection, i, bytes);
                // One at a time into the socket: the daemon, not this
                // process, holds what the receiver has not read yet.
                dbus_connection_flush(connection);
                if (gapMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
                LibdbusSoftphone::answerMethodCalls(connection);
            }
            say("sent");
        } else if (std::sscanf(command.c_str(), "buttons %d", &value) == 1) {
            sendButtons(connection, value);
            dbus_connection_flush(connection);
            say("sent");
        }
    });
    LibdbusSoftphone::close(connection);
    return 0;
}
