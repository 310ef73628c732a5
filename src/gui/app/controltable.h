#pragma once

#include <span>

class Form1;
class QWidget;

// The window's controls as data: Form1 builds its widgets from this table and
// binds each one through its row (the member it fills, the handler its click
// calls), and the accessible names come from the same rows. A control's name
// is written once, in its row.
// Places and sizes are in twips (15 twips = 1 pixel at 96 dpi); a control
// with a parent frame is placed relative to that frame's top-left corner.
enum class ControlKind
{
    Frame,
    Button,
    TextBox,
    MaskedTextBox,
    Label,
    CheckBox,
    ListCombo,
    EditableCombo,
    ListBox
};

namespace ControlFlag {
enum : unsigned
{
    RightAligned = 1u,
    StartsDisabled = 2u
};
} // namespace ControlFlag

// Stores the widget made for a row in the Form1 member of the row's control.
using ControlBind = void (*)(Form1& form, QWidget* widget);
// What a click on a button or a check box calls.
using ControlHandler = void (Form1::*)();

struct ControlSpec
{
    const char* name;
    ControlKind kind;
    ControlBind bind;
    const char* parent;      // frame name, or nullptr for the window's client area
    const char16_t* caption; // caption or initial text
    int left;
    int top;
    int width;
    int height;
    int tabIndex;           // -1: takes no focus
    unsigned flags;         // ControlFlag bits
    const char* accessible; // accessible name of a field without a label
    const char* labelName;  // the label that names this field
    ControlHandler handler; // connected to the click of a button or check box; nullptr: none
};

std::span<const ControlSpec> ControlTable();

// Twips to device-independent pixels.
constexpr int twipsToPixels(int twips)
{
    return (twips + 7) / 15;
}
