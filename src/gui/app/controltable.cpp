/*
 * Holds the fixed description of the console's controls and proves it consistent while compiling.
 * Each row joins a Form1 member's name and kind with a generated function that stores a widget in
 * that member, followed by the control's parent, caption, numbers, label and click handler. A
 * reader of the table gets the rows from ControlTable(), makes a widget for a row and passes it to
 * the row's function together with the form. Wrong member types are caught by bindTo, and wrong
 * names, parents, labels and row order by rowsReferToKnownControls. Nothing here changes at run
 * time.
 */
#include "gui/app/controltable.h"

#include "gui/app/form1.h"
#include "gui/app/tracelist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <type_traits>

namespace {

// The widget class Form1 makes for each kind of control.
template <ControlKind> struct WidgetOfKind;
// bindTo looks up a row's kind here at compile time: the row of Frame10 has the kind Frame, so
// that member must be a QGroupBox pointer. A new kind needs a specialisation of its own, because
// the primary template has no body and a row of that kind would not compile.
template <> struct WidgetOfKind<ControlKind::Frame>
{
    using type = QGroupBox;
};
// The match is exact: a member declared as QAbstractButton* would be refused for a Button row,
// although a QPushButton converts to it.
template <> struct WidgetOfKind<ControlKind::Button>
{
    using type = QPushButton;
};
// If the type of a member such as txtPhoneNumber is changed to another editor class, the build
// stops at that member's row instead of storing a wrongly cast pointer at run time.
template <> struct WidgetOfKind<ControlKind::TextBox>
{
    using type = QLineEdit;
};
// Shares its widget class with TextBox, so the type check cannot tell the two apart. Writing
// TextBox in the row of txtAcdPWD would still compile; the kind in the row is the only thing that
// marks the field as masked.
template <> struct WidgetOfKind<ControlKind::MaskedTextBox>
{
    using type = QLineEdit;
};
// Rows of this kind are the ones a field may name as its label. That rule is tested on the kind
// and not on the widget class, so another kind mapped to QLabel would not be accepted as a label
// without a change to the test.
template <> struct WidgetOfKind<ControlKind::Label>
{
    using type = QLabel;
};
// A check box row may go with or without a click handler: chkMuteSpeaker names one and
// chkRecordAllCalls has null in its place. The binding is the same for both, since it depends on
// the kind and the member alone.
template <> struct WidgetOfKind<ControlKind::CheckBox>
{
    using type = QCheckBox;
};
// For combo boxes that offer a fixed choice, such as cmdSoftkeys and cmbFileFormat. The class is
// the same as for EditableCombo, so swapping the two kinds in a row passes the compile-time checks
// and must be caught by reading the row.
template <> struct WidgetOfKind<ControlKind::ListCombo>
{
    using type = QComboBox;
};
// Combo1 and Combo2 are the rows of this kind. Their members have the same type as those of
// list-only combo boxes, so whether the text can be edited is known from the row's kind and not
// from the member.
template <> struct WidgetOfKind<ControlKind::EditableCombo>
{
    using type = QComboBox;
};
// The one kind here bound to a class of the program's own instead of a Qt widget. List1 is its
// single row, so its member must be declared as TraceList*; a plain list widget would be refused.
template <> struct WidgetOfKind<ControlKind::ListBox>
{
    using type = TraceList;
};

// Takes the widget class out of a member pointer's type. Only the pointer form below has a body,
// so a row naming a Form1 member that is not a pointer, such as an int or a widget held by value,
// fails to compile.
template <class> struct MemberWidget;
// For &Form1::List1 the type is TraceList* Form1::*, so W is TraceList. This lets bindTo learn the
// class from the member itself, without the row having to repeat it.
template <class W> struct MemberWidget<W * Form1::*>
{
    using type = W;
};

// Fills the member with the widget made for its row. A member whose type is
// not the widget of the row's kind fails to compile, so the cast is sound.
template <ControlKind Kind, auto Member> void bindTo(Form1& form, QWidget* widget)
{
    using Widget = typename MemberWidget<decltype(Member)>::type;
    // Compares the class the member points to with the class of the row's kind. A base class does
    // not pass either: a QWidget* member would take the pointer, but the form would then lose the
    // control's own methods.
    static_assert(std::is_same_v<Widget, typename WidgetOfKind<Kind>::type>,
                  "a control's member must have the widget type of the control's kind");
    // The cast has no check at run time. The assertion above covers the member and the kind, but
    // not the widget passed in, so the caller must pass the one made for this very row. A null
    // widget would simply leave the member null.
    form.*Member = static_cast<Widget*>(widget);
}

// A row's name, kind and binding, from the member's name written once: a
// name that is not a Form1 member fails to compile.
#define CONTROL(member, kind) #member, ControlKind::kind, &bindTo < ControlKind::kind, &Form1::member>

// clang-format off
constexpr ControlSpec kControls[] = {
    {CONTROL(Frame10, Frame), nullptr, u"Program Manager", 75, 45, 8145, 795, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(Frame21, Frame), nullptr, u"ACD", 8280, 45, 6315, 1695, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(Frame1, Frame), nullptr, u"Call Control", 90, 990, 8145, 3390, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(Frame28, Frame), nullptr, u"Extension Mobility", 8280, 1935, 6315, 735, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(Frame2, Frame), nullptr, u"Volume Control", 8280, 2880, 6315, 1320, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(Frame7, Frame), nullptr, u"DTMF", 90, 4500, 3405, 2415, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(Frame18, Frame), nullptr, u"Meet Me", 3645, 4500, 4575, 735, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(Frame25, Frame), nullptr, u"Recording", 8280, 4500, 6330, 1620, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(Frame24, Frame), nullptr, u"Voice With Smile Activation", 3645, 5310, 4560, 735, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(Frame27, Frame), nullptr, u"Record Individual Call", 3645, 6165, 4575, 750, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(Frame23, Frame), nullptr, u"Playback", 8280, 6210, 6300, 720, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(List1, ListBox), nullptr, u"", 90, 7065, 11850, 2595, 78, 0, "Trace", nullptr, nullptr},
    {CONTROL(Command39, Button), nullptr, u"Phone State SnapShot", 12420, 7110, 1980, 360, 79, 0, nullptr, nullptr, &Form1::Command39_Click},
    {CONTROL(cmdClear, Button), nullptr, u"Clear Trace", 12420, 7605, 1980, 360, 77, 0, nullptr, nullptr, &Form1::cmdClear_Click},
    {CONTROL(Label3, Label), "Frame10", u"Status: Unknown", 135, 360, 1725, 255, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(Command23, Button), "Frame10", u"Run Program", 2145, 285, 1155, 390, 20, 0, nullptr, nullptr, &Form1::Command23_Click},
    {CONTROL(Command52, Button), "Frame10", u"Run Silent", 3360, 285, 1155, 390, 57, 0, nullptr, nullptr, &Form1::Command52_Click},
    {CONTROL(Command53, Button), "Frame10", u"Hide", 4590, 285, 975, 390, 58, 0, nullptr, nullptr, &Form1::Command53_Click},
    {CONTROL(Command54, Button), "Frame10", u"Show", 5625, 285, 975, 390, 59, 0, nullptr, nullptr, &Form1::Command54_Click},
    {CONTROL(Command22, Button), "Frame10", u"Exit", 6660, 285, 975, 390, 19, 0, nullptr, nullptr, &Form1::Command22_Click},
    {CONTROL(Label11, Label), "Frame1", u"Phone Number", 135, 270, 1230, 255, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(txtPhoneNumber, TextBox), "Frame1", u"", 1290, 240, 1815, 285, 1, 0, nullptr, "Label11", nullptr},
    {CONTROL(Command1, Button), "Frame1", u"Make Call", 3180, 180, 945, 390, 2, 0, nullptr, nullptr, &Form1::Command1_Click},
    {CONTROL(Command40, Button), "Frame1", u"Make Call from Line", 4170, 180, 2070, 390, 37, 0, nullptr, nullptr, &Form1::Command40_Click},
    {CONTROL(Text16, TextBox), "Frame1", u"1", 6285, 240, 375, 285, 36, 0, "Line for Make Call from Line", nullptr, nullptr},
    {CONTROL(Label12, Label), "Frame1", u"Call ID", 135, 720, 1050, 255, -1, ControlFlag::RightAligned, nullptr, nullptr, nullptr},
    {CONTROL(txtCallID, TextBox), "Frame1", u"", 1260, 675, 1860, 285, 84, 0, nullptr, "Label12", nullptr},
    {CONTROL(Command21, Button), "Frame1", u"Answer", 3180, 630, 945, 390, 83, ControlFlag::StartsDisabled, nullptr, nullptr, &Form1::Command21_Click},
    {CONTROL(Command4, Button), "Frame1", u"Hold", 4170, 630, 1035, 390, 82, 0, nullptr, nullptr, &Form1::Command4_Click},
    {CONTROL(Command3, Button), "Frame1", u"Resume", 5220, 630, 1035, 390, 85, 0, nullptr, nullptr, &Form1::Command3_Click},
    {CONTROL(Command8, Button), "Frame1", u"End Call", 6300, 630, 1665, 390, 81, 0, nullptr, nullptr, &Form1::Command8_Click},
    {CONTROL(Label13, Label), "Frame1", u"Transfer To", 135, 1305, 1050, 255, -1, ControlFlag::RightAligned, nullptr, nullptr, nullptr},
    {CONTROL(txtTransferTo, TextBox), "Frame1", u"", 1260, 1260, 1845, 285, 89, 0, nullptr, "Label13", nullptr},
    {CONTROL(Command2, Button), "Frame1", u"Blind Transfer", 3195, 1215, 1380, 390, 88, 0, nullptr, nullptr, &Form1::Command2_Click},
    {CONTROL(Command35, Button), "Frame1", u"Initiate Transfer", 4635, 1215, 1605, 390, 103, 0, nullptr, nullptr, &Form1::Command35_Click},
    {CONTROL(Command36, Button), "Frame1", u"Complete Transfer", 6300, 1215, 1665, 390, 102, 0, nullptr, nullptr, &Form1::Command36_Click},
    {CONTROL(Label14, Label), "Frame1", u"Conference", 135, 1890, 1050, 255, -1, ControlFlag::RightAligned, nullptr, nullptr, nullptr},
    {CONTROL(txtConferenceTo, TextBox), "Frame1", u"", 1260, 1845, 1845, 285, 92, 0, nullptr, "Label14", nullptr},
    {CONTROL(Command5, Button), "Frame1", u"Blind Conference", 3195, 1845, 1395, 390, 91, 0, nullptr, nullptr, &Form1::Command5_Click},
    {CONTROL(Command45, Button), "Frame1", u"Initiate Conference", 4635, 1845, 1605, 390, 105, 0, nullptr, nullptr, &Form1::Command45_Click},
    {CONTROL(Command46, Button), "Frame1", u"Complete Conference", 6300, 1845, 1665, 390, 104, 0, nullptr, nullptr, &Form1::Command46_Click},
    {CONTROL(Label5, Label), "Frame1", u"Softkey", 135, 2400, 1050, 255, -1, ControlFlag::RightAligned, nullptr, nullptr, nullptr},
    {CONTROL(cmdSoftkeys, ListCombo), "Frame1", u"", 1260, 2370, 1860, 315, 124, 0, nullptr, "Label5", nullptr},
    {CONTROL(Label24, Label), "Frame1", u"Line", 3285, 2400, 600, 255, -1, ControlFlag::RightAligned, nullptr, nullptr, nullptr},
    {CONTROL(txtSKLineID, TextBox), "Frame1", u"", 4050, 2385, 510, 285, 129, 0, nullptr, "Label24", nullptr},
    {CONTROL(Label25, Label), "Frame1", u"Call ID", 4635, 2400, 600, 255, -1, ControlFlag::RightAligned, nullptr, nullptr, nullptr},
    {CONTROL(txtSKCallID, TextBox), "Frame1", u"", 5355, 2385, 870, 285, 130, 0, nullptr, "Label25", nullptr},
    {CONTROL(cmdSendSoftkey, Button), "Frame1", u"Send Softkey", 6300, 2340, 1665, 390, 126, 0, nullptr, nullptr, &Form1::cmdSendSoftkey_Click},
    {CONTROL(Command33, Button), "Frame1", u"Park Active Call", 1260, 2835, 1830, 390, 106, 0, nullptr, nullptr, &Form1::Command33_Click},
    {CONTROL(Command26, Button), "Frame1", u"PickUp", 3195, 2835, 1380, 390, 107, 0, nullptr, nullptr, &Form1::Command26_Click},
    {CONTROL(Command25, Button), "Frame1", u"Redial", 4635, 2835, 1605, 390, 108, 0, nullptr, nullptr, &Form1::Command25_Click},
    {CONTROL(Command24, Button), "Frame1", u"Messages", 6300, 2835, 1650, 390, 109, 0, nullptr, nullptr, &Form1::Command24_Click},
    {CONTROL(Command9, Button), "Frame7", u"1", 120, 240, 465, 495, 4, 0, nullptr, nullptr, &Form1::Command9_Click},
    {CONTROL(Command10, Button), "Frame7", u"2", 600, 240, 465, 495, 5, 0, nullptr, nullptr, &Form1::Command10_Click},
    {CONTROL(Command11, Button), "Frame7", u"3", 1080, 240, 465, 495, 6, 0, nullptr, nullptr, &Form1::Command11_Click},
    {CONTROL(Command12, Button), "Frame7", u"4", 120, 750, 465, 495, 7, 0, nullptr, nullptr, &Form1::Command12_Click},
    {CONTROL(Command13, Button), "Frame7", u"5", 600, 750, 465, 495, 8, 0, nullptr, nullptr, &Form1::Command13_Click},
    {CONTROL(Command14, Button), "Frame7", u"6", 1080, 750, 465, 495, 9, 0, nullptr, nullptr, &Form1::Command14_Click},
    {CONTROL(Command15, Button), "Frame7", u"7", 120, 1260, 465, 495, 10, 0, nullptr, nullptr, &Form1::Command15_Click},
    {CONTROL(Command16, Button), "Frame7", u"8", 600, 1260, 465, 495, 11, 0, nullptr, nullptr, &Form1::Command16_Click},
    {CONTROL(Command17, Button), "Frame7", u"9", 1080, 1260, 465, 495, 12, 0, nullptr, nullptr, &Form1::Command17_Click},
    {CONTROL(Command18, Button), "Frame7", u"*", 120, 1770, 465, 495, 13, 0, nullptr, nullptr, &Form1::Command18_Click},
    {CONTROL(Command19, Button), "Frame7", u"0", 600, 1770, 465, 495, 14, 0, nullptr, nullptr, &Form1::Command19_Click},
    {CONTROL(Command20, Button), "Frame7", u"#", 1080, 1770, 465, 495, 15, 0, nullptr, nullptr, &Form1::Command20_Click},
    {CONTROL(Command7, Button), "Frame7", u"Off-Hook", 1680, 285, 1620, 375, 16, 0, nullptr, nullptr, &Form1::Command7_Click},
    {CONTROL(Command6, Button), "Frame7", u"On-Hook", 1680, 750, 1620, 375, 17, 0, nullptr, nullptr, &Form1::Command6_Click},
    {CONTROL(Command41, Button), "Frame7", u"Off-hook Line", 1680, 1350, 1215, 375, 38, 0, nullptr, nullptr, &Form1::Command41_Click},
    {CONTROL(Text14, TextBox), "Frame7", u"1", 2925, 1395, 375, 285, 34, 0, "Line for Off-hook Line", nullptr, nullptr},
    {CONTROL(Command42, Button), "Frame7", u"On-Hook Line", 1680, 1815, 1215, 375, 39, 0, nullptr, nullptr, &Form1::Command42_Click},
    {CONTROL(Text15, TextBox), "Frame7", u"1", 2925, 1860, 375, 315, 35, 0, "Line for On-Hook Line", nullptr, nullptr},
    {CONTROL(Label18, Label), "Frame18", u"Phone", 135, 315, 855, 255, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(txtMeetMe, TextBox), "Frame18", u"", 705, 285, 2145, 285, 23, 0, nullptr, "Label18", nullptr},
    {CONTROL(Command34, Button), "Frame18", u"Meet", 2940, 240, 1020, 390, 24, 0, nullptr, nullptr, &Form1::Command34_Click},
    {CONTROL(Command47, Button), "Frame24", u"Activate", 120, 240, 1095, 390, 45, 0, nullptr, nullptr, &Form1::Command47_Click},
    {CONTROL(Command48, Button), "Frame24", u"Deactivate", 1275, 240, 1185, 390, 46, 0, nullptr, nullptr, &Form1::Command48_Click},
    {CONTROL(Label9, Label), "Frame27", u"Call ID", 135, 360, 855, 255, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(Text21, TextBox), "Frame27", u"", 720, 315, 2175, 285, 75, 0, nullptr, "Label9", nullptr},
    {CONTROL(Command55, Button), "Frame27", u"Record", 2970, 270, 1050, 345, 74, 0, nullptr, nullptr, &Form1::Command55_Click},
    {CONTROL(Label19, Label), "Frame21", u"Server", 135, 270, 510, 255, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(txtAcdServer, TextBox), "Frame21", u"", 675, 255, 1200, 285, 26, 0, nullptr, "Label19", nullptr},
    {CONTROL(Label20, Label), "Frame21", u"Port", 2025, 285, 510, 210, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(txtAcdPort, TextBox), "Frame21", u"", 2340, 255, 495, 285, 27, 0, nullptr, "Label20", nullptr},
    {CONTROL(Label21, Label), "Frame21", u"UID", 2925, 285, 510, 210, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(txtAcdUID, TextBox), "Frame21", u"", 3240, 255, 690, 285, 28, 0, nullptr, "Label21", nullptr},
    {CONTROL(Label22, Label), "Frame21", u"PWD", 4050, 285, 510, 210, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(txtAcdPWD, MaskedTextBox), "Frame21", u"", 4500, 255, 645, 285, 29, 0, nullptr, "Label22", nullptr},
    {CONTROL(Label23, Label), "Frame21", u"Ext", 5265, 285, 510, 210, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(txtAcdExtension, TextBox), "Frame21", u"", 5580, 255, 585, 285, 32, 0, nullptr, "Label23", nullptr},
    {CONTROL(Command60, Button), "Frame21", u"Login", 135, 630, 960, 390, 69, 0, nullptr, nullptr, &Form1::Command60_Click},
    {CONTROL(Command38, Button), "Frame21", u"Logout", 1125, 630, 960, 390, 31, 0, nullptr, nullptr, &Form1::Command38_Click},
    {CONTROL(Command59, Button), "Frame21", u"Status", 2115, 630, 960, 390, 67, 0, nullptr, nullptr, &Form1::Command59_Click},
    {CONTROL(Command37, Button), "Frame21", u"Ready", 3105, 630, 960, 390, 30, 0, nullptr, nullptr, &Form1::Command37_Click},
    {CONTROL(Command58, Button), "Frame21", u"Not Ready", 4095, 630, 1050, 390, 65, 0, nullptr, nullptr, &Form1::Command58_Click},
    {CONTROL(Combo1, EditableCombo), "Frame21", u"Combo1", 135, 1170, 1215, 315, 66, 0, "Not Ready Reason", nullptr, nullptr},
    {CONTROL(Command61, Button), "Frame21", u"Get", 1395, 1125, 690, 390, 70, 0, nullptr, nullptr, &Form1::Command61_Click},
    {CONTROL(Combo2, EditableCombo), "Frame21", u"Combo2", 2160, 1170, 1215, 315, 68, 0, "Logout Reason", nullptr, nullptr},
    {CONTROL(Command62, Button), "Frame21", u"Get", 3420, 1125, 645, 390, 71, 0, nullptr, nullptr, &Form1::Command62_Click},
    {CONTROL(lblAcdStatus, Label), "Frame21", u"Status", 4185, 1215, 2010, 210, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(Label16, Label), "Frame28", u"Server", 90, 315, 510, 255, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(txtExtMobilityServer, TextBox), "Frame28", u"", 660, 285, 1290, 285, 61, 0, nullptr, "Label16", nullptr},
    {CONTROL(Label1, Label), "Frame28", u"UID", 2025, 315, 510, 255, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(txtExtMobilityUID, TextBox), "Frame28", u"", 2370, 285, 690, 285, 62, 0, nullptr, "Label1", nullptr},
    {CONTROL(Label2, Label), "Frame28", u"PWD", 3105, 315, 510, 255, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(txtExtMobilityPWD, MaskedTextBox), "Frame28", u"", 3510, 285, 780, 285, 63, 0, nullptr, "Label2", nullptr},
    {CONTROL(Command56, Button), "Frame28", u"Login", 4395, 240, 870, 390, 64, 0, nullptr, nullptr, &Form1::Command56_Click},
    {CONTROL(Command57, Button), "Frame28", u"Logout", 5325, 240, 870, 390, 72, 0, nullptr, nullptr, &Form1::Command57_Click},
    {CONTROL(Label4, Label), "Frame2", u"Microphone", 630, 360, 870, 255, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(Command29, Button), "Frame2", u"Volume Up", 1620, 270, 1215, 390, 98, 0, nullptr, nullptr, &Form1::Command29_Click},
    {CONTROL(Command30, Button), "Frame2", u"Volume Down", 2970, 270, 1305, 390, 97, 0, nullptr, nullptr, &Form1::Command30_Click},
    {CONTROL(Command27, Button), "Frame2", u"Mute", 4410, 270, 855, 390, 96, 0, nullptr, nullptr, &Form1::Command27_Click},
    {CONTROL(Command28, Button), "Frame2", u"UnMute", 5310, 270, 900, 390, 95, 0, nullptr, nullptr, &Form1::Command28_Click},
    {CONTROL(Label17, Label), "Frame2", u"Speaker", 630, 855, 870, 255, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(Command31, Button), "Frame2", u"Volume Up", 1620, 765, 1215, 390, 100, 0, nullptr, nullptr, &Form1::Command31_Click},
    {CONTROL(Command32, Button), "Frame2", u"Volume Down", 2970, 765, 1305, 390, 99, 0, nullptr, nullptr, &Form1::Command32_Click},
    {CONTROL(chkMuteSpeaker, CheckBox), "Frame2", u"Mute Speaker", 4590, 855, 1365, 255, 101, 0, nullptr, nullptr, &Form1::chkMuteSpeaker_Click},
    {CONTROL(Label6, Label), "Frame25", u"File Format", 120, 360, 855, 255, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(cmbFileFormat, ListCombo), "Frame25", u"", 990, 315, 1500, 315, 112, 0, nullptr, "Label6", nullptr},
    {CONTROL(Label15, Label), "Frame25", u"Compression Format", 2565, 360, 1485, 255, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(cmbCompressionFormat, ListCombo), "Frame25", u"", 4230, 315, 1950, 315, 113, 0, nullptr, "Label15", nullptr},
    {CONTROL(Label8, Label), "Frame25", u"File Dir:", 120, 750, 1230, 255, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(txtRecordingFileDir, TextBox), "Frame25", u"", 1005, 705, 1455, 285, 52, 0, nullptr, "Label8", nullptr},
    {CONTROL(Label7, Label), "Frame25", u"File Name:", 2610, 750, 1530, 255, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(txtRecordingFileName, TextBox), "Frame25", u"", 3600, 705, 2595, 285, 50, 0, nullptr, "Label7", nullptr},
    {CONTROL(chkRecordAllCalls, CheckBox), "Frame25", u"Record All Calls", 135, 1170, 1440, 255, 53, 0, nullptr, nullptr, nullptr},
    {CONTROL(Command51, Button), "Frame25", u"Apply Configuration", 1755, 1080, 2010, 405, 56, 0, nullptr, nullptr, &Form1::Command51_Click},
    {CONTROL(Command49, Button), "Frame25", u"Start", 3825, 1080, 1155, 405, 54, 0, nullptr, nullptr, &Form1::Command49_Click},
    {CONTROL(Command50, Button), "Frame25", u"Stop", 5040, 1080, 1140, 405, 55, 0, nullptr, nullptr, &Form1::Command50_Click},
    {CONTROL(Label10, Label), "Frame23", u"File Name", 135, 315, 1230, 255, -1, 0, nullptr, nullptr, nullptr},
    {CONTROL(txtPlaybackFileName, TextBox), "Frame23", u"", 930, 300, 3120, 285, 41, 0, nullptr, "Label10", nullptr},
    {CONTROL(Command43, Button), "Frame23", u"Play", 4140, 210, 975, 390, 42, 0, nullptr, nullptr, &Form1::Command43_Click},
    {CONTROL(Command44, Button), "Frame23", u"Stop", 5160, 210, 975, 390, 43, 0, nullptr, nullptr, &Form1::Command44_Click},
};
// clang-format on

#undef CONTROL

// A frame named as a parent must come before the controls placed in it, and a
// label named by a field must exist. (Whether a handler sits on a control that
// can be clicked is checked as the window connects it: a member pointer's
// comparison with null is not a constant under the sanitizers.)
constexpr bool rowsReferToKnownControls()
{
    // Compared by hand: most names differ in their first characters, so this
    // stays well inside the compilers' limits on constant evaluation steps
    // (clang gives up on string_view comparisons of the whole table).
    const auto sameName = [](const char* a, const char* b) {
        // Stops at the first difference or at the end of a. If b is the shorter name, its
        // terminator differs from the character in a and ends the loop, so neither string is read
        // past its end.
        while (*a != '\0' && *a == *b) {
            ++a;
            ++b;
        }
        // Equal only when both names ended together. For "Label1" and "Label11" six characters
        // match, then a is at its terminator and b at '1', so the result is false and a name that
        // begins another is not taken for it.
        return *a == *b;
    };
    // Gives the index of the first row with this name. In the present table "Frame10" gives 0 and
    // "Label3" gives 14. The name must not be null, so the callers below test the optional parent
    // and label before asking.
    const auto rowOf = [&](const char* name) {
        // Searching from the front matters for the duplicate test below: a repeated name is found
        // at its first row, never at the later one. A row's own name needs no null check, as the
        // macro makes it from the member's name.
        for (size_t i = 0; i < std::size(kControls); ++i)
            if (sameName(kControls[i].name, name))
                return i;
        // The table's size stands for "not found". It is one past the last valid index, so a
        // caller must rule it out before using the result as a subscript.
        return std::size(kControls);
    };
    // A row asks for up to five searches: one for its own name, two for its parent and two for its
    // label. The work therefore grows with the square of the table's length, which counts against
    // the compilers' limit on evaluation steps.
    for (size_t i = 0; i < std::size(kControls); ++i) {
        // Taken by reference, so the row is not copied for each pass of the evaluation.
        const ControlSpec& c = kControls[i];
        // A unique name is found at its own row. A second Label3 placed at row 40 would be found
        // at 14 instead, and the check fails. Both rows would have bound the same member, the
        // later widget replacing the earlier in it.
        if (rowOf(c.name) != i)
            return false; // a name used twice
        // A null parent passes, as for the frames themselves. An unknown parent gives the table's
        // size, which is not below i, so the first half already fails and the subscript in the
        // second half is never out of range. A row naming itself gives i and fails as well. Label3
        // at row 14 names Frame10 at row 0 and passes.
        if (c.parent && (rowOf(c.parent) >= i || kControls[rowOf(c.parent)].kind != ControlKind::Frame))
            return false;
        // Unlike a parent, a label may stand before or after its field; only its presence and kind
        // count. The size is ruled out first, which keeps the subscript in range. txtPhoneNumber
        // at row 21 names Label11 at row 20, which is a Label, so it passes; naming a button there
        // would fail.
        if (c.labelName && (rowOf(c.labelName) == std::size(kControls) ||
                            kControls[rowOf(c.labelName)].kind != ControlKind::Label))
            return false;
    }
    // Reached only when no row broke a rule. An empty label or parent entry is no error, so
    // controls that stand alone or carry an accessible name instead of a label pass.
    return true;
}
// Forces the check to run during compilation, so a bad row stops the build and costs nothing at
// run time. The failure does not say which row is at fault: look at the rows last added, moved or
// renamed.
static_assert(rowsReferToKnownControls());

} // namespace

// Hands out a view of the table, not a copy. The rows have static storage, so the span stays valid
// for the whole run and may be kept. Reading it from front to back meets a frame before the
// controls placed in it, so a parent widget can be made before it is needed; sorting or filtering
// the rows gives up that guarantee.
std::span<const ControlSpec> ControlTable()
{
    // The span takes its length from the array, so an added row reaches the callers without a
    // count to keep in step.
    return kControls;
}
