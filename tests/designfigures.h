#pragma once

// The console's figures as they are written down for it, in one place. The
// tests that count take their numbers from the contract's XML files or the
// window itself and compare them with these; a method, signal or control
// added or dropped fails the one check that compares, and its message says
// what else the change needs (tst_dbus_contract for the contract,
// tst_window for the window).
namespace DesignFigures {

// org.qelt.QeltPc1: every QELTApi operation but RunProgram and RunSilent,
// and every event but PeerConnected and PeerLost.
inline constexpr int SoftphoneMethods = 51;
inline constexpr int SoftphoneSignals = 17;
// org.qelt.QeltPcSimulator1: the simulator's own methods; it raises no
// signals of its own.
inline constexpr int SimulatorMethods = 15;
inline constexpr int SimulatorSignals = 0;

// Form1's controls by kind: on the client area or in a frame.
inline constexpr int Frames = 11;
inline constexpr int Buttons = 64;
inline constexpr int TextFields = 22;
inline constexpr int MaskedFields = 2;
inline constexpr int ComboBoxes = 5;
inline constexpr int EditableComboBoxes = 2;
inline constexpr int CheckBoxes = 2;
inline constexpr int Labels = 26;
inline constexpr int TraceLists = 1;
inline constexpr int Controls = 131;
// The controls the Tab key visits, in ascending tab index.
inline constexpr int FocusStops = 94;

} // namespace DesignFigures
