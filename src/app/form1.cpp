/*
 * Builds a fixed-size window from a table of control specifications, runs a softphone and a
 * mobility component from it, and keeps some of its fields in a settings store. The constructor
 * creates the controls, binds them to members by name and connects their signals; Form_Load then
 * restores the fields, creates both components and connects their events. Those signals go through
 * whenIdle and runOrHold, so one that arrives while a handler's steps run waits in m_held.
 * runHandler runs steps, turns a throw into an error box, empties that queue and performs a close
 * that closeEvent put off. Form_Unload stores the fields.
 */
#include "form1.h"

#include "app/accessibility.h"
#include "app/componentfactory.h"
#include "app/controltable.h"
#include "app/errorbox.h"
#include "app/passwordprotection.h"
#include "app/settingsstore.h"
#include "app/softkeycatalogue.h"
#include "app/tracelist.h"
#include "media/recordingcodes.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

// Besides the window and error box title, this is the application name given to the settings
// store. IniSettingsStore builds its directory and file name from it unless it was given a fixed
// path, so changing the title leaves the values stored so far behind.
const QString Form1::AppTitle = QStringLiteral("QELT API Tester");
// Part of the address of each stored value: with another section name the load step finds none of
// the values already in the file.
const QString Form1::SettingsSection = QStringLiteral("Settings");

namespace {

// Decides how a field travels: Text goes to the store as it stands, Password passes through
// PasswordProtection both ways, and Check is stored as "1" or as empty text.
enum class StoredKind
{
    Text,
    Password,
    Check
};

// One row serves both restoreFields and storeFields. The key must name a control in the table, a
// line edit for Text and Password and a check box for Check, because both functions use the result
// of control<T>() without testing it.
struct StoredField
{
    const char* key; // also the control's name
    StoredKind kind;
};

// The persisted fields, in the order the load step reads and the unload step writes them.
constexpr StoredField kStoredFields[] = {
    {"txtPhoneNumber", StoredKind::Text},
    {"txtTransferTo", StoredKind::Text},
    {"txtConferenceTo", StoredKind::Text},
    {"txtMeetMe", StoredKind::Text},
    {"txtAcdServer", StoredKind::Text},
    {"txtAcdPort", StoredKind::Text},
    {"txtAcdUID", StoredKind::Text},
    {"txtAcdPWD", StoredKind::Password},
    {"txtAcdExtension", StoredKind::Text},
    {"txtRecordingFileDir", StoredKind::Text},
    {"txtRecordingFileName", StoredKind::Text},
    {"txtPlaybackFileName", StoredKind::Text},
    {"txtExtMobilityServer", StoredKind::Text},
    {"txtExtMobilityUID", StoredKind::Text},
    {"txtExtMobilityPWD", StoredKind::Password},
    {"chkRecordAllCalls", StoredKind::Check},
    {"chkMuteSpeaker", StoredKind::Check},
};

// The result is relative to the parent widget, as setGeometry expects: a control inside a frame is
// placed from the frame's corner, not from the window's.
QRect twipsRect(const ControlSpec& c)
{
    return {twipsToPixels(c.left), twipsToPixels(c.top), twipsToPixels(c.width), twipsToPixels(c.height)};
}

// The new widget belongs to the given parent, which deletes it. A kind without a case falls out of
// the switch and yields null, which buildControls would dereference at once, so a new ControlKind
// needs its case here.
QWidget* makeControl(const ControlSpec& c, QWidget* parent)
{
    const QString caption = QString::fromUtf16(c.caption);
    switch (c.kind) {
    case ControlKind::Frame:
        return new QGroupBox(caption, parent);
    case ControlKind::Button: {
        auto* button = new QPushButton(caption, parent);
        // Buttons inside a QDialog are auto-default unless told otherwise, and Enter pressed in a
        // text field would then click one of them.
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::TextBox:
    case ControlKind::MaskedTextBox: {
        auto* edit = new QLineEdit(caption, parent);
        // The echo mode changes only what is drawn; text() still returns the real characters,
        // which is what storeFields reads.
        if (c.kind == ControlKind::MaskedTextBox)
            edit->setEchoMode(QLineEdit::Password);
        return edit;
    }
    case ControlKind::Label: {
        auto* label = new QLabel(parent);
        // Set before the text, so that a caption with markup-like characters is shown literally
        // and not guessed to be rich text.
        label->setTextFormat(Qt::PlainText);
        label->setText(caption);
        label->setAlignment(((c.flags & ControlFlag::RightAligned) ? Qt::AlignRight : Qt::AlignLeft) |
                            Qt::AlignTop);
        return label;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(caption, parent);
    case ControlKind::ListCombo:
        return new QComboBox(parent);
    // The caption is the initial text of the edit field and not an entry of the list. NoInsert
    // keeps text confirmed with Enter from being added as a new item.
    case ControlKind::EditableCombo: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setEditText(caption);
        return combo;
    }
    case ControlKind::ListBox: {
        return new TraceList(parent);
    }
    }
    return nullptr;
}

} // namespace

// The order matters: bindMembers looks up what buildControls put in m_controls, and setLimits and
// connectHandlers use the members that bindMembers fills. Neither component exists yet after
// construction; Form_Load creates them.
Form1::Form1(ComponentFactory& factory, SettingsStore& store, PasswordProtection& protection,
             ErrorBox& errorBox, QWidget* parent)
    : QWidget(parent), m_factory(factory), m_store(store), m_protection(protection), m_errorBox(errorBox)
{
    installConsoleAccessibility();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(AppTitle);
    setAccessibleName(AppTitle);
    buildControls();
    bindMembers();
    List1->setLimits(MaxTraceLines, MaxTraceTextBytes);
    connectHandlers();
    // Where the window stands if the load step ends before centring it: the
    // layout's own place for the client area's top-left corner (setGeometry
    // places the client area; move would place the frame there).
    setGeometry(QRect(QPoint(twipsToPixels(5535), twipsToPixels(3840)), size()));
}

Form1::~Form1()
{
    // Lets the softphone go while the window's members still exist. If Form_Terminate has already
    // run, oQELT is null and this call does nothing.
    Form_Terminate();
    // The mobility component goes with the window; an event it raises while
    // it is being destroyed must not reach a window that is half gone.
    if (oExtn)
        disconnect(oExtn.get(), nullptr, this, nullptr);
}

void Form1::buildControls()
{
    // Fixed layout: nothing moves or resizes with the window.
    setFixedSize(twipsToPixels(15180), twipsToPixels(9855));
    // A narrow sans face at about 7.5 points, so that every caption fits its
    // fixed box; the list names fallbacks for machines without the first.
    QFont small = font();
    // The families are tried in this order, so the first one installed sets the width of the
    // captions.
    small.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                       QStringLiteral("Helvetica"), QStringLiteral("DejaVu Sans")});
    // Given in pixels so that the text keeps its proportion to the fixed pixel layout whatever the
    // screen's DPI; at 96 DPI, 10 pixels are 10 * 72 / 96 = 7.5 points.
    small.setPixelSize(10);
    setFont(small);

    m_controls.reserve(static_cast<qsizetype>(ControlTable().size()));
    std::vector<std::pair<int, QWidget*>> focusOrder;
    for (const ControlSpec& c : ControlTable()) {
        // The parent is looked up among the controls made so far, so a frame's row must come
        // before the rows of the controls inside it. Without the assertion, a parent not found
        // would give a null parent and the control would become a window of its own.
        QWidget* parentWidget = c.parent ? m_controls.value(QString::fromLatin1(c.parent)) : this;
        Q_ASSERT(parentWidget);
        QWidget* w = makeControl(c, parentWidget);
        w->setObjectName(QString::fromLatin1(c.name));
        w->setGeometry(twipsRect(c));
        if (c.flags & ControlFlag::StartsDisabled)
            w->setEnabled(false);
        // The object name is the key that control<T>() and the second pass below use. Names must
        // be unique: inserting a duplicate replaces the earlier widget in the map, though that
        // widget stays on the window.
        m_controls.insert(w->objectName(), w);

        // A negative tab index takes the control out of the keyboard order, and NoFocus also keeps
        // a mouse click from giving it the focus. StrongFocus accepts both Tab and click.
        if (c.tabIndex >= 0) {
            w->setFocusPolicy(Qt::StrongFocus);
            focusOrder.emplace_back(c.tabIndex, w);
        } else {
            w->setFocusPolicy(Qt::NoFocus);
        }
    }

    // Accessible names: a button or a check box by its caption, a field by its label.
    for (const ControlSpec& c : ControlTable()) {
        // This needs a second pass, because a field's label may stand later in the table than the
        // field. The label's text wins over the row's own accessible text, and the caption of a
        // button or check box is the last resort; other controls keep the toolkit's default.
        QWidget* w = m_controls.value(QString::fromLatin1(c.name));
        if (c.labelName) {
            auto* label = qobject_cast<QLabel*>(m_controls.value(QString::fromLatin1(c.labelName)));
            Q_ASSERT(label);
            label->setBuddy(w);
            w->setAccessibleName(label->text());
        } else if (c.accessible) {
            w->setAccessibleName(QString::fromLatin1(c.accessible));
        } else if (c.kind == ControlKind::Button || c.kind == ControlKind::CheckBox) {
            w->setAccessibleName(QString::fromUtf16(c.caption));
        }
    }

    // Created after the controls, so that it outlives them as the window's child.
    QStyle* checkStyle = createWholeBoxCheckStyle(this);
    // setStyle does not take ownership, so the one style object can be shared by the check boxes
    // and is deleted as a child of the window.
    for (QCheckBox* box : findChildren<QCheckBox*>())
        box->setStyle(checkStyle);

    // Sorting by tab index alone would leave ties in arbitrary order; the stable sort keeps them
    // in table order. Rows A, B, C with indexes 2, 0, 2 become B, A, C.
    std::stable_sort(focusOrder.begin(), focusOrder.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // setTabOrder links one pair at a time, so the pairs must be walked front to back: B then A,
    // then A then C. With no entry or a single one the loop does not run.
    for (size_t i = 1; i < focusOrder.size(); ++i)
        QWidget::setTabOrder(focusOrder[i - 1].second, focusOrder[i].second);
}

// Yields null both for an unknown name and for a control of another class. The assertion stops on
// either in a debug build; in a release build the null reaches the caller.
template <class T> T* Form1::control(const QString& name) const
{
    T* found = qobject_cast<T*>(m_controls.value(name));
    Q_ASSERT(found);
    return found;
}

// T is taken from the member's declared type, so a table row whose kind builds a different class
// is caught by the cast in control<T>() as the window is constructed, not at first use.
template <class T> void Form1::bindControl(T*& member, const char* name)
{
    member = control<T>(QString::fromLatin1(name));
}

// The strings must match the names in the control table exactly, since the compiler cannot check
// them. A control added to the table needs a line here before its member can be used, and
// connectHandlers relies on these pointers being set.
void Form1::bindMembers()
{
    bindControl(Frame10, "Frame10");
    bindControl(Frame21, "Frame21");
    bindControl(Frame1, "Frame1");
    bindControl(Frame28, "Frame28");
    bindControl(Frame2, "Frame2");
    bindControl(Frame7, "Frame7");
    bindControl(Frame18, "Frame18");
    bindControl(Frame25, "Frame25");
    bindControl(Frame24, "Frame24");
    bindControl(Frame27, "Frame27");
    bindControl(Frame23, "Frame23");
    bindControl(List1, "List1");
    bindControl(Command39, "Command39");
    bindControl(cmdClear, "cmdClear");
    bindControl(Label3, "Label3");
    bindControl(Command23, "Command23");
    bindControl(Command52, "Command52");
    bindControl(Command53, "Command53");
    bindControl(Command54, "Command54");
    bindControl(Command22, "Command22");
    bindControl(Label11, "Label11");
    bindControl(txtPhoneNumber, "txtPhoneNumber");
    bindControl(Command1, "Command1");
    bindControl(Command40, "Command40");
    bindControl(Text16, "Text16");
    bindControl(Label12, "Label12");
    bindControl(txtCallID, "txtCallID");
    bindControl(Command21, "Command21");
    bindControl(Command4, "Command4");
    bindControl(Command3, "Command3");
    bindControl(Command8, "Command8");
    bindControl(Label13, "Label13");
    bindControl(txtTransferTo, "txtTransferTo");
    bindControl(Command2, "Command2");
    bindControl(Command35, "Command35");
    bindControl(Command36, "Command36");
    bindControl(Label14, "Label14");
    bindControl(txtConferenceTo, "txtConferenceTo");
    bindControl(Command5, "Command5");
    bindControl(Command45, "Command45");
    bindControl(Command46, "Command46");
    bindControl(Label5, "Label5");
    bindControl(cmdSoftkeys, "cmdSoftkeys");
    bindControl(Label24, "Label24");
    bindControl(txtSKLineID, "txtSKLineID");
    bindControl(Label25, "Label25");
    bindControl(txtSKCallID, "txtSKCallID");
    bindControl(cmdSendSoftkey, "cmdSendSoftkey");
    bindControl(Command33, "Command33");
    bindControl(Command26, "Command26");
    bindControl(Command25, "Command25");
    bindControl(Command24, "Command24");
    bindControl(Command9, "Command9");
    bindControl(Command10, "Command10");
    bindControl(Command11, "Command11");
    bindControl(Command12, "Command12");
    bindControl(Command13, "Command13");
    bindControl(Command14, "Command14");
    bindControl(Command15, "Command15");
    bindControl(Command16, "Command16");
    bindControl(Command17, "Command17");
    bindControl(Command18, "Command18");
    bindControl(Command19, "Command19");
    bindControl(Command20, "Command20");
    bindControl(Command7, "Command7");
    bindControl(Command6, "Command6");
    bindControl(Command41, "Command41");
    bindControl(Text14, "Text14");
    bindControl(Command42, "Command42");
    bindControl(Text15, "Text15");
    bindControl(Label18, "Label18");
    bindControl(txtMeetMe, "txtMeetMe");
    bindControl(Command34, "Command34");
    bindControl(Command47, "Command47");
    bindControl(Command48, "Command48");
    bindControl(Label9, "Label9");
    bindControl(Text21, "Text21");
    bindControl(Command55, "Command55");
    bindControl(Label19, "Label19");
    bindControl(txtAcdServer, "txtAcdServer");
    bindControl(Label20, "Label20");
    bindControl(txtAcdPort, "txtAcdPort");
    bindControl(Label21, "Label21");
    bindControl(txtAcdUID, "txtAcdUID");
    bindControl(Label22, "Label22");
    bindControl(txtAcdPWD, "txtAcdPWD");
    bindControl(Label23, "Label23");
    bindControl(txtAcdExtension, "txtAcdExtension");
    bindControl(Command60, "Command60");
    bindControl(Command38, "Command38");
    bindControl(Command59, "Command59");
    bindControl(Command37, "Command37");
    bindControl(Command58, "Command58");
    bindControl(Combo1, "Combo1");
    bindControl(Command61, "Command61");
    bindControl(Combo2, "Combo2");
    bindControl(Command62, "Command62");
    bindControl(lblAcdStatus, "lblAcdStatus");
    bindControl(Label16, "Label16");
    bindControl(txtExtMobilityServer, "txtExtMobilityServer");
    bindControl(Label1, "Label1");
    bindControl(txtExtMobilityUID, "txtExtMobilityUID");
    bindControl(Label2, "Label2");
    bindControl(txtExtMobilityPWD, "txtExtMobilityPWD");
    bindControl(Command56, "Command56");
    bindControl(Command57, "Command57");
    bindControl(Label4, "Label4");
    bindControl(Command29, "Command29");
    bindControl(Command30, "Command30");
    bindControl(Command27, "Command27");
    bindControl(Command28, "Command28");
    bindControl(Label17, "Label17");
    bindControl(Command31, "Command31");
    bindControl(Command32, "Command32");
    bindControl(chkMuteSpeaker, "chkMuteSpeaker");
    bindControl(Label6, "Label6");
    bindControl(cmbFileFormat, "cmbFileFormat");
    bindControl(Label15, "Label15");
    bindControl(cmbCompressionFormat, "cmbCompressionFormat");
    bindControl(Label8, "Label8");
    bindControl(txtRecordingFileDir, "txtRecordingFileDir");
    bindControl(Label7, "Label7");
    bindControl(txtRecordingFileName, "txtRecordingFileName");
    bindControl(chkRecordAllCalls, "chkRecordAllCalls");
    bindControl(Command51, "Command51");
    bindControl(Command49, "Command49");
    bindControl(Command50, "Command50");
    bindControl(Label10, "Label10");
    bindControl(txtPlaybackFileName, "txtPlaybackFileName");
    bindControl(Command43, "Command43");
    bindControl(Command44, "Command44");
}

// Adapts a handler to a signal. The lambda takes exactly the handler's parameters, so for a click
// handler without parameters Qt drops the bool that clicked carries. The arguments are copied by
// value because a held call can run long after the signal has returned and its references have
// died. The copies are passed as const, so a handler may take its parameters by value or by const
// reference, not by non-const reference.
template <class... Args> auto Form1::whenIdle(void (Form1::*handler)(Args...))
{
    return [this, handler](Args... args) {
        runOrHold([this, handler, ... copies = std::decay_t<Args>(args)] { (this->*handler)(copies...); });
    };
}

// Called once, from the constructor; a second call would connect each control twice and run its
// handler twice per click. A new button must go through whenIdle as well, or its click could start
// in the middle of another handler's steps.
void Form1::connectHandlers()
{
    connect(Command39, &QPushButton::clicked, this, whenIdle(&Form1::Command39_Click));
    connect(cmdClear, &QPushButton::clicked, this, whenIdle(&Form1::cmdClear_Click));
    connect(Command23, &QPushButton::clicked, this, whenIdle(&Form1::Command23_Click));
    connect(Command52, &QPushButton::clicked, this, whenIdle(&Form1::Command52_Click));
    connect(Command53, &QPushButton::clicked, this, whenIdle(&Form1::Command53_Click));
    connect(Command54, &QPushButton::clicked, this, whenIdle(&Form1::Command54_Click));
    connect(Command22, &QPushButton::clicked, this, whenIdle(&Form1::Command22_Click));
    connect(Command1, &QPushButton::clicked, this, whenIdle(&Form1::Command1_Click));
    connect(Command40, &QPushButton::clicked, this, whenIdle(&Form1::Command40_Click));
    connect(Command21, &QPushButton::clicked, this, whenIdle(&Form1::Command21_Click));
    connect(Command4, &QPushButton::clicked, this, whenIdle(&Form1::Command4_Click));
    connect(Command3, &QPushButton::clicked, this, whenIdle(&Form1::Command3_Click));
    connect(Command8, &QPushButton::clicked, this, whenIdle(&Form1::Command8_Click));
    connect(Command2, &QPushButton::clicked, this, whenIdle(&Form1::Command2_Click));
    connect(Command35, &QPushButton::clicked, this, whenIdle(&Form1::Command35_Click));
    connect(Command36, &QPushButton::clicked, this, whenIdle(&Form1::Command36_Click));
    connect(Command5, &QPushButton::clicked, this, whenIdle(&Form1::Command5_Click));
    connect(Command45, &QPushButton::clicked, this, whenIdle(&Form1::Command45_Click));
    connect(Command46, &QPushButton::clicked, this, whenIdle(&Form1::Command46_Click));
    connect(cmdSendSoftkey, &QPushButton::clicked, this, whenIdle(&Form1::cmdSendSoftkey_Click));
    connect(Command33, &QPushButton::clicked, this, whenIdle(&Form1::Command33_Click));
    connect(Command26, &QPushButton::clicked, this, whenIdle(&Form1::Command26_Click));
    connect(Command25, &QPushButton::clicked, this, whenIdle(&Form1::Command25_Click));
    connect(Command24, &QPushButton::clicked, this, whenIdle(&Form1::Command24_Click));
    connect(Command9, &QPushButton::clicked, this, whenIdle(&Form1::Command9_Click));
    connect(Command10, &QPushButton::clicked, this, whenIdle(&Form1::Command10_Click));
    connect(Command11, &QPushButton::clicked, this, whenIdle(&Form1::Command11_Click));
    connect(Command12, &QPushButton::clicked, this, whenIdle(&Form1::Command12_Click));
    connect(Command13, &QPushButton::clicked, this, whenIdle(&Form1::Command13_Click));
    connect(Command14, &QPushButton::clicked, this, whenIdle(&Form1::Command14_Click));
    connect(Command15, &QPushButton::clicked, this, whenIdle(&Form1::Command15_Click));
    connect(Command16, &QPushButton::clicked, this, whenIdle(&Form1::Command16_Click));
    connect(Command17, &QPushButton::clicked, this, whenIdle(&Form1::Command17_Click));
    connect(Command18, &QPushButton::clicked, this, whenIdle(&Form1::Command18_Click));
    connect(Command19, &QPushButton::clicked, this, whenIdle(&Form1::Command19_Click));
    connect(Command20, &QPushButton::clicked, this, whenIdle(&Form1::Command20_Click));
    connect(Command7, &QPushButton::clicked, this, whenIdle(&Form1::Command7_Click));
    connect(Command6, &QPushButton::clicked, this, whenIdle(&Form1::Command6_Click));
    connect(Command41, &QPushButton::clicked, this, whenIdle(&Form1::Command41_Click));
    connect(Command42, &QPushButton::clicked, this, whenIdle(&Form1::Command42_Click));
    connect(Command34, &QPushButton::clicked, this, whenIdle(&Form1::Command34_Click));
    connect(Command47, &QPushButton::clicked, this, whenIdle(&Form1::Command47_Click));
    connect(Command48, &QPushButton::clicked, this, whenIdle(&Form1::Command48_Click));
    connect(Command55, &QPushButton::clicked, this, whenIdle(&Form1::Command55_Click));
    connect(Command60, &QPushButton::clicked, this, whenIdle(&Form1::Command60_Click));
    connect(Command38, &QPushButton::clicked, this, whenIdle(&Form1::Command38_Click));
    connect(Command59, &QPushButton::clicked, this, whenIdle(&Form1::Command59_Click));
    connect(Command37, &QPushButton::clicked, this, whenIdle(&Form1::Command37_Click));
    connect(Command58, &QPushButton::clicked, this, whenIdle(&Form1::Command58_Click));
    connect(Command61, &QPushButton::clicked, this, whenIdle(&Form1::Command61_Click));
    connect(Command62, &QPushButton::clicked, this, whenIdle(&Form1::Command62_Click));
    connect(Command56, &QPushButton::clicked, this, whenIdle(&Form1::Command56_Click));
    connect(Command57, &QPushButton::clicked, this, whenIdle(&Form1::Command57_Click));
    connect(Command29, &QPushButton::clicked, this, whenIdle(&Form1::Command29_Click));
    connect(Command30, &QPushButton::clicked, this, whenIdle(&Form1::Command30_Click));
    connect(Command27, &QPushButton::clicked, this, whenIdle(&Form1::Command27_Click));
    connect(Command28, &QPushButton::clicked, this, whenIdle(&Form1::Command28_Click));
    connect(Command31, &QPushButton::clicked, this, whenIdle(&Form1::Command31_Click));
    connect(Command32, &QPushButton::clicked, this, whenIdle(&Form1::Command32_Click));
    connect(Command51, &QPushButton::clicked, this, whenIdle(&Form1::Command51_Click));
    connect(Command49, &QPushButton::clicked, this, whenIdle(&Form1::Command49_Click));
    connect(Command50, &QPushButton::clicked, this, whenIdle(&Form1::Command50_Click));
    connect(Command43, &QPushButton::clicked, this, whenIdle(&Form1::Command43_Click));
    connect(Command44, &QPushButton::clicked, this, whenIdle(&Form1::Command44_Click));
    // Connected to clicked and not to toggled: setChecked raises toggled but not clicked, and
    // restoreFields depends on that difference.
    connect(chkMuteSpeaker, &QCheckBox::clicked, this, whenIdle(&Form1::chkMuteSpeaker_Click));
}

// Must follow the creation of oQELT. Passing this as the context object does two things: an event
// raised on another thread is delivered in the window's own thread, so the depth counters and
// m_held need no lock, and the disconnect in Form_Terminate finds these lambdas by their receiver.
void Form1::bindSoftphoneEvents()
{
    connect(oQELT.get(), &QELTApi::Buttons, this, whenIdle(&Form1::oQELT_Buttons));
    connect(oQELT.get(), &QELTApi::CallParkReturned, this, whenIdle(&Form1::oQELT_CallParkReturned));
    connect(oQELT.get(), &QELTApi::ConnectionKeepAlive, this, whenIdle(&Form1::oQELT_ConnectionKeepAlive));
    connect(oQELT.get(), &QELTApi::ConnectionStateChanged, this, whenIdle(&Form1::oQELT_ConnectionStateChanged));
    connect(oQELT.get(), &QELTApi::DestinationBusy, this, whenIdle(&Form1::oQELT_DestinationBusy));
    connect(oQELT.get(), &QELTApi::DestinationHangUp, this, whenIdle(&Form1::oQELT_DestinationHangUp));
    connect(oQELT.get(), &QELTApi::DestinationPickUp, this, whenIdle(&Form1::oQELT_DestinationPickUp));
    connect(oQELT.get(), &QELTApi::DisplayUpdate, this, whenIdle(&Form1::oQELT_DisplayUpdate));
    connect(oQELT.get(), &QELTApi::IncomingCall, this, whenIdle(&Form1::oQELT_IncomingCall));
    connect(oQELT.get(), &QELTApi::LineUpdate, this, whenIdle(&Form1::oQELT_LineUpdate));
    connect(oQELT.get(), &QELTApi::MicVolume, this, whenIdle(&Form1::oQELT_MicVolume));
    connect(oQELT.get(), &QELTApi::MWI, this, whenIdle(&Form1::oQELT_MWI));
    connect(oQELT.get(), &QELTApi::PeerConnected, this, whenIdle(&Form1::oQELT_PeerConnected));
    connect(oQELT.get(), &QELTApi::PeerLost, this, whenIdle(&Form1::oQELT_PeerLost));
    connect(oQELT.get(), &QELTApi::SnapShotEnd, this, whenIdle(&Form1::oQELT_SnapShotEnd));
    connect(oQELT.get(), &QELTApi::SnapShotStart, this, whenIdle(&Form1::oQELT_SnapShotStart));
    connect(oQELT.get(), &QELTApi::SpeedDialUpdate, this, whenIdle(&Form1::oQELT_SpeedDialUpdate));
    connect(oQELT.get(), &QELTApi::SpkVolume, this, whenIdle(&Form1::oQELT_SpkVolume));
    connect(oQELT.get(), &QELTApi::StationRegister, this, whenIdle(&Form1::oQELT_StationRegister));
}

// Works like bindSoftphoneEvents and shares its queue, so events of the two components are held
// and run in the order they arrived. The destructor cuts these connections.
void Form1::bindMobilityEvents()
{
    connect(oExtn.get(), &MobilityClient::evLogin, this, whenIdle(&Form1::oExtn_evLogin));
    connect(oExtn.get(), &MobilityClient::evLogout, this, whenIdle(&Form1::oExtn_evLogout));
}

// Throws where a plain dereference would crash: oQELT is null before Form_Load creates it, after a
// load that failed earlier, and after Form_Terminate. Call it inside steps given to runHandler,
// which turns the throw into an error box.
QELTApi& Form1::qelt()
{
    if (!oQELT)
        throw ConsoleError::objectNotSet();
    return *oQELT;
}

// Form_Load creates this component second, so a failure to create the softphone leaves this one
// null too, and calls that need it then report the error.
MobilityClient& Form1::extn()
{
    if (!oExtn)
        throw ConsoleError::objectNotSet();
    return *oExtn;
}

// ---- Trace and error box

void Form1::AppendTrace(const QString& text, bool selectLast)
{
    // A full trace drops its oldest lines to make room, so the run goes on
    // and the newest line is always kept.
    List1->appendLine(text, selectLast);
}

// Error number 7 with the description "No line" reads "Error #7 - No line". runHandler calls this
// after the steps have ended, so events that arrive while the box is open are not held on account
// of those steps.
void Form1::ShowErrorBox(const ApiError& error)
{
    m_errorBox.show(this, AppTitle,
                    QStringLiteral("Error #") + QString::number(error.number) + QStringLiteral(" - ") +
                        error.description);
}

namespace {

// Runs the steps; any failure comes back as an ApiError.
std::optional<ApiError> failureOf(const std::function<void()>& steps) noexcept
{
    try {
        try {
            steps();
        } catch (const ApiError& error) {
            // This catch comes first so that an ApiError keeps its own number and description; the
            // two below wrap other failures in an internal error.
            return error;
        } catch (const std::exception& e) {
            return ConsoleError::internal(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            return ConsoleError::internal(QStringLiteral("unknown failure"));
        }
    } catch (...) {
        // Building the failure itself failed (out of memory): nothing can be
        // shown, but nothing may leave the handler either.
    }
    // Reached after success and also when the failure could not be built, so an empty result means
    // that there is nothing to show, not that the steps surely finished.
    return std::nullopt;
}

} // namespace

// The two counters differ in reach: m_stepsDepth covers the steps alone and decides whether new
// signals are held, while m_handlerDepth also covers the held entries and the error box and
// decides whether a close must wait. For example, a click's steps wait in a call and an event
// arrives: m_stepsDepth is 1, so the event is queued. When the steps end the count drops to 0, the
// event runs, then the click's own error box appears, if any, and last comes a pending close.
void Form1::runHandler(const std::function<void()>& steps) noexcept
{
    ++m_handlerDepth;
    ++m_stepsDepth;
    std::optional<ApiError> failure = failureOf(steps);
    --m_stepsDepth;
    // A handler called from within another's steps only lowers the count from 2 to 1 and leaves
    // the queue alone; the outermost one empties it.
    if (m_stepsDepth == 0)
        runHeld();
    if (failure) {
        // The function is noexcept, so an exception escaping from the error box would end the
        // process; the message is given up instead.
        try {
            ShowErrorBox(*failure);
        } catch (...) {
        }
    }
    if (--m_handlerDepth == 0 && m_closePending) {
        // Cleared before close(), because closeEvent runs Form_Unload, which passes through
        // runHandler again and brings the depth back to 0; a flag still set would make it call
        // close() a second time.
        m_closePending = false;
        close();
    }
}

// Testing m_runningHeld as well as the depth keeps the order of arrival: between two held entries,
// or during the error box of one, m_stepsDepth is 0, and a new signal would otherwise overtake
// those still waiting.
void Form1::runOrHold(std::function<void()> entry) noexcept
{
    try {
        if (m_stepsDepth > 0 || m_runningHeld)
            m_held.push_back(std::move(entry));
        else
            entry();
    } catch (...) {
        // Only holding it can fail (out of memory); the handlers never throw.
    }
}

void Form1::runHeld() noexcept
{
    // The held entries run one after the other from here; one that comes
    // while they run (in a call of theirs, or their error box) queues behind.
    if (m_runningHeld)
        return;
    m_runningHeld = true;
    while (!m_held.empty()) {
        // Taken out of the queue before it runs, so that entries added meanwhile cannot disturb
        // the one running and it cannot run twice. The loop tests the queue again each time, so
        // those additions run in this same pass.
        const std::function<void()> next = std::move(m_held.front());
        m_held.pop_front();
        try {
            next();
        } catch (...) {
        }
    }
    m_runningHeld = false;
}

// The first failure ends the steps, the rest are skipped, and the error box reports it. In effect
// this is the same as untrapped; both hand over to runHandler.
void Form1::trapped(const std::function<void()>& steps) noexcept
{
    runHandler(steps);
}

void Form1::untrapped(const std::function<void()>& steps) noexcept
{
    runHandler(steps);
}

void Form1::cmdClear_Click()
{
    // Empties the trace and leaves no line selected. Never shows the error
    // box: a failure here is ignored. The list model removes every line in
    // one step; taking the lines out one at a time gives the same end state
    // (a removal from a Qt list cannot fail) but makes every view and the
    // selection model react once per line, many times slower on a full trace.
    try {
        List1->clear();
    } catch (...) {
    }
}

// ---- Start-up and shut-down

void Form1::Form_Load()
{
    // A failure in one step skips those after it: if a setting cannot be read, the lists stay
    // empty and neither component is created, yet the window remains usable enough to show the
    // error.
    trapped([this] {
        restoreFields();

        for (const QString& entry : FileFormatEntries())
            cmbFileFormat->addItem(entry);
        cmbFileFormat->setCurrentIndex(0);
        for (const QString& entry : CompressionEntries())
            cmbCompressionFormat->addItem(entry);
        cmbCompressionFormat->setCurrentIndex(0);

        // The first softkey is selected as soon as it is added, so an empty catalogue leaves the
        // box without a selection.
        const QStringList softkeys = SoftkeyCatalogue();
        for (qsizetype i = 0; i < softkeys.size(); ++i) {
            cmdSoftkeys->addItem(softkeys.at(i));
            if (i == 0)
                cmdSoftkeys->setCurrentIndex(0);
        }

        oQELT = m_factory.createQELTApi();
        // Connected before the calls below, so that an event they raise is not lost. It is held
        // until the load's steps end and therefore finds both components and the fields ready,
        // unless a step failed.
        bindSoftphoneEvents();
        oExtn = m_factory.createMobilityClient();
        bindMobilityEvents();

        // Filling the combo boxes sends nothing, as connectHandlers connects none of their
        // signals. The component is told its starting formats here, from constants and not from
        // the boxes' selection.
        qelt().SetRecordingFileFormat(WavFileFormat);
        qelt().SetCompressionFormat(PcmAdpcmCompression);

        centreOnScreen();
    });
    // Outside the trapped steps, so the phone number gets the focus even when the load failed,
    // once the error box has closed.
    txtPhoneNumber->setFocus();
}

void Form1::restoreFields()
{
    for (const StoredField& field : kStoredFields) {
        const QString key = QString::fromLatin1(field.key);
        // With IniSettingsStore an absent key reads as empty text, so on a first run the text
        // fields are emptied, whatever caption they were built with. A file that cannot be read
        // throws and ends the load step.
        const QString value = m_store.ReadSetting(AppTitle, SettingsSection, key);
        switch (field.kind) {
        case StoredKind::Text:
            control<QLineEdit>(key)->setText(value);
            break;
        // A value not marked as protected is taken as the password itself, so one typed into the
        // file by hand still loads; the next unload stores it protected.
        case StoredKind::Password:
            // A value that cannot be unprotected (another user's, damaged)
            // restores as an empty field, never as the protected text.
            control<QLineEdit>(key)->setText(
                m_protection.isProtected(value) ? m_protection.unprotect(value).value_or(QString()) : value);
            break;
        // Any non-empty text checks the box: the "1" that storeFields writes, but equally a "0"
        // typed by hand. Empty text leaves the box unchecked, as it was built.
        case StoredKind::Check:
            // Setting the state does not raise the box's click: restoring a
            // checked Mute Speaker sends nothing to the softphone.
            if (!value.isEmpty())
                control<QCheckBox>(key)->setChecked(true);
            break;
        }
    }
}

void Form1::storeFields()
{
    for (const StoredField& field : kStoredFields) {
        const QString key = QString::fromLatin1(field.key);
        QString value;
        switch (field.kind) {
        case StoredKind::Text:
            value = control<QLineEdit>(key)->text();
            break;
        case StoredKind::Password:
            value = m_protection.protect(control<QLineEdit>(key)->text());
            break;
        case StoredKind::Check:
            // An unchecked box must be written as empty text, since restoreFields looks only at
            // whether there is text.
            value = control<QCheckBox>(key)->isChecked() ? QStringLiteral("1") : QString();
            break;
        }
        // A throw here ends the loop: if the fourth field fails, the first three have been handed
        // to the store and the fifth onward are not.
        m_store.WriteSetting(AppTitle, SettingsSection, key, value);
    }
}

void Form1::centreOnScreen()
{
    // In twips and single precision, as the layout is given; the toolkit
    // rounds to its own units. Not clamped: a small screen leaves the window
    // overhanging its edges equally.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Without a screen the window stays at the place the constructor gave it.
    if (!screen)
        return;
    // The window is not shown yet; creating its native window first lets the
    // platform report the frame, so the outer size is the one that shows.
    create();
    // This is the whole screen, panels included. On a second monitor its corner is not at 0,0,
    // which is why x and y are added in the move below.
    const QRect area = screen->geometry();
    const QRect outer = frameGeometry();
    const float screenWidth = float(area.width()) * 15.0f;
    const float screenHeight = float(area.height()) * 15.0f;
    const float windowWidth = float(outer.width()) * 15.0f;
    const float windowHeight = float(outer.height()) * 15.0f;
    // With a screen 1920 pixels wide and an outer width of 1012, (28800 - 15180) / 2 = 6810 twips,
    // or 454 pixels. With a width of 800, (12000 - 15180) / 2 = -1590 twips, so the window starts
    // 106 pixels left of the screen and overhangs the right edge by as much.
    const float left = (screenWidth - windowWidth) / 2.0f;
    const float top = (screenHeight - windowHeight) / 2.0f;
    // move places the corner of the frame, so the size used above has to be the outer one; the
    // client size would leave the window low by half the title bar.
    move(area.x() + qRound(left / 15.0f), area.y() + qRound(top / 15.0f));
}

void Form1::Form_Unload()
{
    // Not trapped: a failing write ends the store there and is reported; the
    // close goes on all the same. The store may hold the writes and write
    // them out together at the end; what was written before a failing key
    // still goes out, and the first failure is the one reported.
    untrapped([this] {
        m_store.BeginWrites();
        // The hold must be ended on failure too, or the store would go on collecting writes. A
        // second failure in EndWrites is dropped so that the rethrow reports the one from
        // storeFields.
        try {
            storeFields();
        } catch (...) {
            try {
                m_store.EndWrites();
            } catch (...) {
            }
            throw;
        }
        // When every field was accepted, a store that holds its writes fails here if the file
        // cannot be written, and this is the failure the error box shows.
        m_store.EndWrites();
    });
}

void Form1::closeEvent(QCloseEvent* event)
{
    // Asked while a handler runs (a window-manager close while a call
    // waits, the close a signal asks for): the window closes, unload and
    // all, right after that handler, never in its middle.
    if (m_handlerDepth > 0) {
        // Ignoring the event keeps the window open; runHandler sees the flag when the outermost
        // handler ends and calls close(), which comes back here with the depth at 0. Several
        // requests in the meantime collapse into one close.
        m_closePending = true;
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
}

void Form1::Form_Terminate()
{
    // Disconnecting first keeps events raised during the component's destruction out of the
    // window. After the reset, qelt() throws objectNotSet and a second call here does nothing.
    if (oQELT) {
        disconnect(oQELT.get(), nullptr, this, nullptr);
        oQELT.reset();
    }
}
