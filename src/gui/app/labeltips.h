#pragma once

class QLabel;
class QWidget;

// Labels keep their fixed boxes, so a long text that a handler writes (a line
// summary, a status, an agent state) is cut at the box's edge. A label whose
// text is cut gets a tooltip with the whole text, as plain text; a label
// whose text fits has none. Each label is checked whenever it is drawn and
// before its tooltip shows, so the tooltip follows every change of its text.
void installClippedLabelTips(QWidget* root);

// True when the label's text does not fit its box.
bool labelTextIsCut(const QLabel& label);
// Gives the label its tooltip, or takes it away, by labelTextIsCut.
void refreshClippedLabelTip(QLabel& label);
