#pragma once

#include <dbus/dbus.h>
#include <functional>
#include <string>

// What the tests' softphones written on libdbus alone share (the storm of
// huge texts, the benchmark's burst sender): they own the softphone's name
// on the session bus of their environment, take commands on stdin, one per
// line, and answer every method call with an empty reply while idle.
namespace LibdbusSoftphone {

// A private connection to the session bus that owns the softphone's
// well-known name; then says "owned" on stdout. Null when either fails, the
// reason on stderr after the program's name.
DBusConnection* ownName(const char* program);

// Answers the method calls that have come with empty replies, and lets
// every other message go.
void answerMethodCalls(DBusConnection* connection);

// Until stdin closes: answers method calls as they come, and hands each
// line read from stdin (without its line break) to the command.
void serveCommands(DBusConnection* connection, const std::function<void(const std::string&)>& command);

// Closes the connection and lets it go.
void close(DBusConnection* connection);

} // namespace LibdbusSoftphone
