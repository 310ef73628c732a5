// qelt-bench-sender: plays a softphone that floods the bus with LineUpdate
// signals, faster than the bus daemon can pass them on, so that a burst's
// figure is set by the daemon and the receiver, never by the sender.
//
// It owns the softphone's well-known name (the console's component accepts
// signals only from the name's owner) on the session bus of its environment
// and takes commands on stdin, one per line, answering on stdout:
//   prepare N FROM   builds events FROM .. FROM+N-1 as ready messages; "ready"
//   go               sends them in a tight loop with flushes; "sent <ms>"
// While idle it answers every method call with an empty reply, as a softphone
// that accepts whatever it is sent. It ends when stdin closes.
//
// The messages are made with libdbus before the go and written out as the
// bytes of the wire format, one buffer for the whole burst: libdbus itself
// sends a message at a time (a write per message, with its locks), which
// made the sender about half as fast as the daemon takes messages. The loop
// that sends them does nothing but hand large blocks of ready bytes to the
// socket, waiting only while the socket is full.
#include "contract/qeltpccontract.h"
#include "lineupdates.h"
#include "softphone/libdbussoftphone.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dbus/dbus.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

// How many bytes one write hands to the socket at most.
constexpr size_t kWriteBlock = size_t(256) * 1024;
// The serials of the burst's messages start here, far from those libdbus
// gives its own few messages (the daemon only needs them non-zero).
constexpr dbus_uint32_t kFirstSerial = 0x40000000;

DBusMessage* lineUpdate(int i)
{
    const LineUpdates::Values v = LineUpdates::values(i);
    const QByteArray label = v.label.toUtf8();
    const QByteArray number = v.number.toUtf8();
    const QByteArray party = v.otherParty.toUtf8();
    const char* labelText = label.constData();
    const char* numberText = number.constData();
    const char* partyText = party.constData();
    DBusMessage* message =
        dbus_message_new_signal(QeltPcContract::ObjectPath, QeltPcContract::Interface, "LineUpdate");
    const dbus_int32_t lineRef = v.lineRef, callRef = v.callRef, state = v.state, origin = v.origin,
                       mwi = v.mwi, button = v.button;
    dbus_message_append_args(message, DBUS_TYPE_INT32, &lineRef, DBUS_TYPE_INT32, &callRef, DBUS_TYPE_STRING,
                             &labelText, DBUS_TYPE_STRING, &numberText, DBUS_TYPE_INT32, &state,
                             DBUS_TYPE_STRING, &partyText, DBUS_TYPE_INT32, &origin, DBUS_TYPE_INT32, &mwi,
                             DBUS_TYPE_INT32, &button, DBUS_TYPE_INVALID);
    return message;
}

// The burst as the bytes the daemon reads: each message in its wire format,
// one after the other.
std::string wireBytes(int count, int from)
{
    std::string bytes;
    for (int i = from; i < from + count; ++i) {
        DBusMessage* message = lineUpdate(i);
        dbus_message_set_serial(message, kFirstSerial + dbus_uint32_t(i - from));
        char* data = nullptr;
        int length = 0;
        if (dbus_message_marshal(message, &data, &length)) {
            bytes.append(data, size_t(length));
            dbus_free(data);
        }
        dbus_message_unref(message);
    }
    return bytes;
}

// Writes all the bytes to the socket; the nanoseconds spent waiting for the
// daemon to make room, or -1 when the socket failed.
qint64 writeAll(int fd, const std::string& bytes)
{
    qint64 waitedNs = 0;
    QElapsedTimer waiting;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, std::min(kWriteBlock, bytes.size() - done));
        if (wrote > 0) {
            done += size_t(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waiting.start();
            pollfd out{fd, POLLOUT, 0};
            poll(&out, 1, 1000);
            waitedNs += waiting.nsecsElapsed();
            continue;
        }
        return -1;
    }
    return waitedNs;
}

void reply(const std::string& text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

} // namespace

int main()
{
    DBusConnection* connection = LibdbusSoftphone::ownName("qelt-bench-sender");
    if (!connection)
        return 2;
    int busFd = -1;
    dbus_connection_get_unix_fd(connection, &busFd);
    std::string prepared;
    int preparedCount = 0;
    LibdbusSoftphone::serveCommands(connection, [&](const std::string& command) {
        int count = 0;
        int from = 0;
        if (std::sscanf(command.c_str(), "prepare %d %d", &count, &from) == 2) {
            prepared = wireBytes(count, from);
            preparedCount = count;
            reply("ready");
        } else if (command == "go") {
            // Nothing of libdbus's own may be half written when the
            // burst's bytes go out after it.
            dbus_connection_flush(connection);
            // The time spent waiting is the time the socket was full,
            // waiting for the daemon to read; the rest is the sender's
            // own work, so its own rate is count / (total - waited).
            QElapsedTimer timer;
            timer.start();
            const qint64 waitedNs = writeAll(busFd, prepared);
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (waitedNs < 0) {
                std::fprintf(stderr, "qelt-bench-sender: the bus socket failed: %s\n", std::strerror(errno));
                reply("failed");
                return;
            }
            const double ownMs = ms - double(waitedNs) / 1e6;
            std::fprintf(stderr,
                         "qelt-bench-sender: %d signals (%.1f MB) in %.1f ms, %.1f ms of them waiting for "
                         "the daemon; %.0f per second in all, own rate %.0f per second\n",
                         preparedCount, double(prepared.size()) / 1e6, ms, ms - ownMs,
                         ms > 0 ? preparedCount * 1000.0 / ms : 0.0,
                         ownMs > 0 ? preparedCount * 1000.0 / ownMs : 0.0);
            prepared.clear();
            reply("sent " + std::to_string(ms));
        } else {
            std::fprintf(stderr, "qelt-bench-sender: unknown command: %s\n", command.c_str());
        }
    });
    LibdbusSoftphone::close(connection);
    return 0;
}
