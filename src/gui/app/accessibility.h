#pragma once

class QObject;
class QStyle;

// What the window tells a screen reader beyond the widgets' own defaults.
//
// Installs, once per process, the accessible interface of the console's
// combo boxes: a list-only combo box is announced by its current entry, its
// label reaching the reader through the label relation; an editable one by
// its accessible name. The current text is the value of both. And the
// trace's own interface (traceaccessible.h).
void installConsoleAccessibility();

// A style for check boxes whose whole fixed box takes the click; the
// accessibility tree reports a check box by the area that takes its click,
// so it then reports the control's own place and size.
QStyle* createWholeBoxCheckStyle(QObject* parent);
