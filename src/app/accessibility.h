#pragma once

class QObject;
class QStyle;

// What the window tells a screen reader beyond the widgets' own defaults.
//
// Installs, once per process, the accessible interface the toolkit does not
// give by itself: a combo box given an accessible name is announced by that
// name, its current text being its value.
void installConsoleAccessibility();

// A style for check boxes whose whole fixed box takes the click; the
// accessibility tree reports a check box by the area that takes its click,
// so it then reports the control's own place and size.
QStyle* createWholeBoxCheckStyle(QObject* parent);
