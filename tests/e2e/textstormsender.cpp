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

#include <chrono>
#include <cstdio>
#include <cstring>
#include <dbus/dbus.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

void say(const char* word)
{
    std::printf("%s\n", word);
    std::fflush(stdout);
}

void answerMethodCalls(DBusConnection* connection)
{
    dbus_connection_read_write(connection, 0);
    while (DBusMessage* message = dbus_connection_pop_message(connection)) {
        if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
            DBusMessage* reply = dbus_message_new_method_return(message);
            dbus_connection_send(connection, reply, nullptr);
            dbus_message_unref(reply);
        }
        dbus_message_unref(message);
    }
    dbus_connection_flush(connection);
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
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!connection) {
        std::fprintf(stderr, "qelt-test-text-storm: no session bus: %s\n", error.message);
        return 2;
    }
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    const int owned =
        dbus_bus_request_name(connection, QeltPcContract::ServiceName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
    if (owned != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        std::fprintf(stderr, "qelt-test-text-storm: cannot own %s\n", QeltPcContract::ServiceName);
        return 2;
    }
    say("owned");

    int busFd = -1;
    dbus_connection_get_unix_fd(connection, &busFd);
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {busFd, POLLIN, 0}};
        if (poll(fds, 2, 100) < 0)
            continue;
        answerMethodCalls(connection);
        if (!(fds[0].revents & (POLLIN | POLLHUP)))
            continue;
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0)
            break;
        pending.append(buffer, size_t(got));
        size_t end = 0;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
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
                    answerMethodCalls(connection);
                }
                say("sent");
            } else if (std::sscanf(command.c_str(), "buttons %d", &value) == 1) {
                sendButtons(connection, value);
                dbus_connection_flush(connection);
                say("sent");
            }
        }
    }
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return 0;
}
