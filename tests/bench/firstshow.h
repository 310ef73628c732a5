#pragma once

class QWidget;

// Closes the window right after its first paint, so that a start-up run ends
// by itself once the window is on screen. Used by the start-up programs of
// the benchmark alike. Once the first paint has been handled, it prints
//   first-paint <CLOCK_MONOTONIC in ns>
// on stdout, so that the benchmark can time the start-up up to the first
// painted frame, without the close and the process's end.
void closeAfterFirstPaint(QWidget* window);
