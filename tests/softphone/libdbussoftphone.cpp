/*
 * Puts a process on the session bus under the softphone's name, then serves the bus and stdin from
 * one thread. ownName comes first, since its connection is what the other functions work on.
 * serveCommands answers waiting method calls after each successful poll and only then reads stdin,
 * so a long-running command delays the replies.
 */
#include "softphone/libdbussoftphone.h"

#include "contract/qeltpccontract.h"

#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace LibdbusSoftphone {

DBusConnection* ownName(const char* program)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!connection) {
        std::fprintf(stderr, "%s: no session bus: %s\n", program, error.message);
        dbus_error_free(&error);
        return nullptr;
    }
    // A bus that goes away ends the commands (stdin still decides), not
    // the process behind the caller's back.
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    const int owned =
        dbus_bus_request_name(connection, QeltPcContract::ServiceName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
    // DO_NOT_QUEUE turns a name that is already taken into an immediate refusal instead of a place
    // in the queue.
    if (owned != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        std::fprintf(stderr, "%s: cannot own %s\n", program, QeltPcContract::ServiceName);
        dbus_error_free(&error);
        close(connection);
        return nullptr;
    }
    std::printf("owned\n");
    // Piped stdout is block buffered; without the flush a waiting parent might not see the line.
    std::fflush(stdout);
    return connection;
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

void serveCommands(DBusConnection* connection, const std::function<void(const std::string&)>& command)
{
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
            return;
        pending.append(buffer, size_t(got));
        size_t end = 0;
        // A read can end inside a line: after "ab\ncd" the command gets "ab", and "cd" stays in
        // pending until its line break comes. Text still unfinished when stdin closes is dropped.
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            command(line);
        }
    }
}

void close(DBusConnection* connection)
{
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

} // namespace LibdbusSoftphone
