#pragma once

class QWidget;

// Closes the window right after its first paint, so that a start-up run ends
// by itself once the window is on screen. Used by the two start-up programs
// of the benchmark alike.
void closeAfterFirstPaint(QWidget* window);
