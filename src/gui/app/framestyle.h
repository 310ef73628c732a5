#pragma once

class QObject;
class QStyle;

// A style for the frames: the caption stands on the border line, at its top
// left, and the border runs along the frame's own edges. The platform style
// puts the caption above the border and the border a caption's height into
// the frame, so that controls placed near a frame's top edge would stand on
// the line. Only the drawing changes; no control moves or changes size.
QStyle* createCaptionOnBorderStyle(QObject* parent);
