#pragma once

// The names of the D-Bus contract between the console's softphone component
// and the softphone: written here once, used by the component, the simulator
// and the tests. The interfaces' members are in dbus/*.xml; the generated
// proxy and adaptors take the interface names from there, and
// tst_dbus_contract checks that these names agree with them.
namespace QeltPcContract {

// The well-known name the softphone owns on the user's session bus.
inline constexpr char ServiceName[] = "org.qelt.QeltPc";

// The one object that carries both interfaces.
inline constexpr char ObjectPath[] = "/org/qelt/QeltPc";

// The softphone's automation interface (methods and events).
inline constexpr char Interface[] = "org.qelt.QeltPc1";

// The simulator's own interface, which plays the network.
inline constexpr char SimulatorInterface[] = "org.qelt.QeltPcSimulator1";

// A method the softphone fails answers with the D-Bus error named
// ErrorPrefix + "<Reason>", its message being the description to show.
inline constexpr char ErrorPrefix[] = "org.qelt.QeltPc1.Error.";

} // namespace QeltPcContract
