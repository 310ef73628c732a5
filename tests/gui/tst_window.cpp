#include "designfigures.h"
#include "formharness.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QtTest>
#include <algorithm>

namespace {

enum class K
{
    Frame,
    Button,
    Text,
    Masked,
    Label,
    Check,
    ListCombo,
    EditCombo,
    List
};

// What the window must look like, typed from the layout the users were given:
// name, kind, parent ("Form1" for the client area), caption or initial text,
// left, top, width, height in twips, tab index (-1: takes no focus).
struct Expected
{
    const char* name;
    K kind;
    const char* parent;
    const char16_t* caption;
    int left;
    int top;
    int width;
    int height;
    int tab;
};

// clang-format off
const Expected kControls[] = {
    {"Frame10", K::Frame, "Form1", u"Program Manager", 75, 45, 8145, 795, -1},
    {"Frame21", K::Frame, "Form1", u"ACD", 8280, 45, 6315, 1695, -1},
    {"Frame1", K::Frame, "Form1", u"Call Control", 90, 990, 8145, 3390, -1},
    {"Frame28", K::Frame, "Form1", u"Extension Mobility", 8280, 1935, 6315, 735, -1},
    {"Frame2", K::Frame, "Form1", u"Volume Control", 8280, 2880, 6315, 1320, -1},
    {"Frame7", K::Frame, "Form1", u"DTMF", 90, 4500, 3405, 2415, -1},
    {"Frame18", K::Frame, "Form1", u"Meet Me", 3645, 4500, 4575, 735, -1},
    {"Frame25", K::Frame, "Form1", u"Recording", 8280, 4500, 6330, 1620, -1},
    {"Frame24", K::Frame, "Form1", u"Voice With Smile Activation", 3645, 5310, 4560, 735, -1},
    {"Frame27", K::Frame, "Form1", u"Record Individual Call", 3645, 6165, 4575, 750, -1},
    {"Frame23", K::Frame, "Form1", u"Playback", 8280, 6210, 6300, 720, -1},
    {"List1", K::List, "Form1", u"", 90, 7065, 11850, 2595, 78},
    {"Command39", K::Button, "Form1", u"Phone State SnapShot", 12420, 7110, 1980, 360, 79},
    {"cmdClear", K::Button, "Form1", u"Clear Trace", 12420, 7605, 1980, 360, 77},
    {"Label3", K::Label, "Frame10", u"Status: Unknown", 135, 360, 1725, 255, -1},
    {"Command23", K::Button, "Frame10", u"Run Program", 2145, 285, 1155, 390, 20},
    {"Command52", K::Button, "Frame10", u"Run Silent", 3360, 285, 1155, 390, 57},
    {"Command53", K::Button, "Frame10", u"Hide", 4590, 285, 975, 390, 58},
    {"Command54", K::Button, "Frame10", u"Show", 5625, 285, 975, 390, 59},
    {"Command22", K::Button, "Frame10", u"Exit", 6660, 285, 975, 390, 19},
    {"Label11", K::Label, "Frame1", u"Phone Number", 135, 270, 1230, 255, -1},
    {"txtPhoneNumber", K::Text, "Frame1", u"", 1290, 240, 1815, 285, 1},
    {"Command1", K::Button, "Frame1", u"Make Call", 3180, 180, 945, 390, 2},
    {"Command40", K::Button, "Frame1", u"Make Call from Line", 4170, 180, 2070, 390, 37},
    {"Text16", K::Text, "Frame1", u"1", 6285, 240, 375, 285, 36},
    {"Label12", K::Label, "Frame1", u"Call ID", 135, 720, 1050, 255, -1},
    {"txtCallID", K::Text, "Frame1", u"", 1260, 675, 1860, 285, 84},
    {"Command21", K::Button, "Frame1", u"Answer", 3180, 630, 945, 390, 83},
    {"Command4", K::Button, "Frame1", u"Hold", 4170, 630, 1035, 390, 82},
    {"Command3", K::Button, "Frame1", u"Resume", 5220, 630, 1035, 390, 85},
    {"Command8", K::Button, "Frame1", u"End Call", 6300, 630, 1665, 390, 81},
    {"Label13", K::Label, "Frame1", u"Transfer To", 135, 1305, 1050, 255, -1},
    {"txtTransferTo", K::Text, "Frame1", u"", 1260, 1260, 1845, 285, 89},
    {"Command2", K::Button, "Frame1", u"Blind Transfer", 3195, 1215, 1380, 390, 88},
    {"Command35", K::Button, "Frame1", u"Initiate Transfer", 4635, 1215, 1605, 390, 103},
    {"Command36", K::Button, "Frame1", u"Complete Transfer", 6300, 1215, 1665, 390, 102},
    {"Label14", K::Label, "Frame1", u"Conference", 135, 1890, 1050, 255, -1},
    {"txtConferenceTo", K::Text, "Frame1", u"", 1260, 1845, 1845, 285, 92},
    {"Command5", K::Button, "Frame1", u"Blind Conference", 3195, 1845, 1395, 390, 91},
    {"Command45", K::Button, "Frame1", u"Initiate Conference", 4635, 1845, 1605, 390, 105},
    {"Command46", K::Button, "Frame1", u"Complete Conference", 6300, 1845, 1665, 390, 104},
    {"Label5", K::Label, "Frame1", u"Softkey", 135, 2400, 1050, 255, -1},
    {"cmdSoftkeys", K::ListCombo, "Frame1", u"", 1260, 2370, 1860, 315, 124},
    {"Label24", K::Label, "Frame1", u"Line", 3285, 2400, 600, 255, -1},
    {"txtSKLineID", K::Text, "Frame1", u"", 4050, 2385, 510, 285, 129},
    {"Label25", K::Label, "Frame1", u"Call ID", 4635, 2400, 600, 255, -1},
    {"txtSKCallID", K::Text, "Frame1", u"", 5355, 2385, 870, 285, 130},
    {"cmdSendSoftkey", K::Button, "Frame1", u"Send Softkey", 6300, 2340, 1665, 390, 126},
    {"Command33", K::Button, "Frame1", u"Park Active Call", 1260, 2835, 1830, 390, 106},
    {"Command26", K::Button, "Frame1", u"PickUp", 3195, 2835, 1380, 390, 107},
    {"Command25", K::Button, "Frame1", u"Redial", 4635, 2835, 1605, 390, 108},
    {"Command24", K::Button, "Frame1", u"Messages", 6300, 2835, 1650, 390, 109},
    {"Command9", K::Button, "Frame7", u"1", 120, 240, 465, 495, 4},
    {"Command10", K::Button, "Frame7", u"2", 600, 240, 465, 495, 5},
    {"Command11", K::Button, "Frame7", u"3", 1080, 240, 465, 495, 6},
    {"Command12", K::Button, "Frame7", u"4", 120, 750, 465, 495, 7},
    {"Command13", K::Button, "Frame7", u"5", 600, 750, 465, 495, 8},
    {"Command14", K::Button, "Frame7", u"6", 1080, 750, 465, 495, 9},
    {"Command15", K::Button, "Frame7", u"7", 120, 1260, 465, 495, 10},
    {"Command16", K::Button, "Frame7", u"8", 600, 1260, 465, 495, 11},
    {"Command17", K::Button, "Frame7", u"9", 1080, 1260, 465, 495, 12},
    {"Command18", K::Button, "Frame7", u"*", 120, 1770, 465, 495, 13},
    {"Command19", K::Button, "Frame7", u"0", 600, 1770, 465, 495, 14},
    {"Command20", K::Button, "Frame7", u"#", 1080, 1770, 465, 495, 15},
    {"Command7", K::Button, "Frame7", u"Off-Hook", 1680, 285, 1620, 375, 16},
    {"Command6", K::Button, "Frame7", u"On-Hook", 1680, 750, 1620, 375, 17},
    {"Command41", K::Button, "Frame7", u"Off-hook Line", 1680, 1350, 1215, 375, 38},
    {"Text14", K::Text, "Frame7", u"1", 2925, 1395, 375, 285, 34},
    {"Command42", K::Button, "Frame7", u"On-Hook Line", 1680, 1815, 1215, 375, 39},
    {"Text15", K::Text, "Frame7", u"1", 2925, 1860, 375, 315, 35},
    {"Label18", K::Label, "Frame18", u"Phone", 135, 315, 855, 255, -1},
    {"txtMeetMe", K::Text, "Frame18", u"", 705, 285, 2145, 285, 23},
    {"Command34", K::Button, "Frame18", u"Meet", 2940, 240, 1020, 390, 24},
    {"Command47", K::Button, "Frame24", u"Activate", 120, 240, 1095, 390, 45},
    {"Command48", K::Button, "Frame24", u"Deactivate", 1275, 240, 1185, 390, 46},
    {"Label9", K::Label, "Frame27", u"Call ID", 135, 360, 855, 255, -1},
    {"Text21", K::Text, "Frame27", u"", 720, 315, 2175, 285, 75},
    {"Command55", K::Button, "Frame27", u"Record", 2970, 270, 1050, 345, 74},
    {"Label19", K::Label, "Frame21", u"Server", 135, 270, 510, 255, -1},
    {"txtAcdServer", K::Text, "Frame21", u"", 675, 255, 1200, 285, 26},
    {"Label20", K::Label, "Frame21", u"Port", 2025, 285, 510, 210, -1},
    {"txtAcdPort", K::Text, "Frame21", u"", 2340, 255, 495, 285, 27},
    {"Label21", K::Label, "Frame21", u"UID", 2925, 285, 510, 210, -1},
    {"txtAcdUID", K::Text, "Frame21", u"", 3240, 255, 690, 285, 28},
    {"Label22", K::Label, "Frame21", u"PWD", 4050, 285, 510, 210, -1},
    {"txtAcdPWD", K::Masked, "Frame21", u"", 4500, 255, 645, 285, 29},
    {"Label23", K::Label, "Frame21", u"Ext", 5265, 285, 510, 210, -1},
    {"txtAcdExtension", K::Text, "Frame21", u"", 5580, 255, 585, 285, 32},
    {"Command60", K::Button, "Frame21", u"Login", 135, 630, 960, 390, 69},
    {"Command38", K::Button, "Frame21", u"Logout", 1125, 630, 960, 390, 31},
    {"Command59", K::Button, "Frame21", u"Status", 2115, 630, 960, 390, 67},
    {"Command37", K::Button, "Frame21", u"Ready", 3105, 630, 960, 390, 30},
    {"Command58", K::Button, "Frame21", u"Not Ready", 4095, 630, 1050, 390, 65},
    {"Combo1", K::EditCombo, "Frame21", u"Combo1", 135, 1170, 1215, 315, 66},
    {"Command61", K::Button, "Frame21", u"Get", 1395, 1125, 690, 390, 70},
    {"Combo2", K::EditCombo, "Frame21", u"Combo2", 2160, 1170, 1215, 315, 68},
    {"Command62", K::Button, "Frame21", u"Get", 3420, 1125, 645, 390, 71},
    {"lblAcdStatus", K::Label, "Frame21", u"Status", 4185, 1215, 2010, 210, -1},
    {"Label16", K::Label, "Frame28", u"Server", 90, 315, 510, 255, -1},
    {"txtExtMobilityServer", K::Text, "Frame28", u"", 660, 285, 1290, 285, 61},
    {"Label1", K::Label, "Frame28", u"UID", 2025, 315, 510, 255, -1},
    {"txtExtMobilityUID", K::Text, "Frame28", u"", 2370, 285, 690, 285, 62},
    {"Label2", K::Label, "Frame28", u"PWD", 3105, 315, 510, 255, -1},
    {"txtExtMobilityPWD", K::Masked, "Frame28", u"", 3510, 285, 780, 285, 63},
    {"Command56", K::Button, "Frame28", u"Login", 4395, 240, 870, 390, 64},
    {"Command57", K::Button, "Frame28", u"Logout", 5325, 240, 870, 390, 72},
    {"Label4", K::Label, "Frame2", u"Microphone", 630, 360, 870, 255, -1},
    {"Command29", K::Button, "Frame2", u"Volume Up", 1620, 270, 1215, 390, 98},
    {"Command30", K::Button, "Frame2", u"Volume Down", 2970, 270, 1305, 390, 97},
    {"Command27", K::Button, "Frame2", u"Mute", 4410, 270, 855, 390, 96},
    {"Command28", K::Button, "Frame2", u"UnMute", 5310, 270, 900, 390, 95},
    {"Label17", K::Label, "Frame2", u"Speaker", 630, 855, 870, 255, -1},
    {"Command31", K::Button, "Frame2", u"Volume Up", 1620, 765, 1215, 390, 100},
    {"Command32", K::Button, "Frame2", u"Volume Down", 2970, 765, 1305, 390, 99},
    {"chkMuteSpeaker", K::Check, "Frame2", u"Mute Speaker", 4590, 855, 1365, 255, 101},
    {"Label6", K::Label, "Frame25", u"File Format", 120, 360, 855, 255, -1},
    {"cmbFileFormat", K::ListCombo, "Frame25", u"", 990, 315, 1500, 315, 112},
    {"Label15", K::Label, "Frame25", u"Compression Format", 2565, 360, 1485, 255, -1},
    {"cmbCompressionFormat", K::ListCombo, "Frame25", u"", 4230, 315, 1950, 315, 113},
    {"Label8", K::Label, "Frame25", u"File Dir:", 120, 750, 1230, 255, -1},
    {"txtRecordingFileDir", K::Text, "Frame25", u"", 1005, 705, 1455, 285, 52},
    {"Label7", K::Label, "Frame25", u"File Name:", 2610, 750, 1530, 255, -1},
    {"txtRecordingFileName", K::Text, "Frame25", u"", 3600, 705, 2595, 285, 50},
    {"chkRecordAllCalls", K::Check, "Frame25", u"Record All Calls", 135, 1170, 1440, 255, 53},
    {"Command51", K::Button, "Frame25", u"Apply Configuration", 1755, 1080, 2010, 405, 56},
    {"Command49", K::Button, "Frame25", u"Start", 3825, 1080, 1155, 405, 54},
    {"Command50", K::Button, "Frame25", u"Stop", 5040, 1080, 1140, 405, 55},
    {"Label10", K::Label, "Frame23", u"File Name", 135, 315, 1230, 255, -1},
    {"txtPlaybackFileName", K::Text, "Frame23", u"", 930, 300, 3120, 285, 41},
    {"Command43", K::Button, "Frame23", u"Play", 4140, 210, 975, 390, 42},
    {"Command44", K::Button, "Frame23", u"Stop", 5160, 210, 975, 390, 43},
};
// clang-format on

const Expected* expectedFor(const QString& name)
{
    for (const Expected& e : kControls)
        if (name == QLatin1String(e.name))
            return &e;
    return nullptr;
}

const char* className(K kind)
{
    switch (kind) {
    case K::Frame:
        return "QGroupBox";
    case K::Button:
        return "QPushButton";
    case K::Text:
    case K::Masked:
        return "QLineEdit";
    case K::Label:
        return "QLabel";
    case K::Check:
        return "QCheckBox";
    case K::ListCombo:
    case K::EditCombo:
        return "QComboBox";
    case K::List:
        return "TraceList"; // a QListWidget
    }
    return "";
}

QAccessible::Role accessibleRole(K kind)
{
    switch (kind) {
    case K::Frame:
        return QAccessible::Grouping;
    case K::Button:
        return QAccessible::Button;
    case K::Text:
    case K::Masked:
        return QAccessible::EditableText;
    case K::Label:
        return QAccessible::StaticText;
    case K::Check:
        return QAccessible::CheckBox;
    case K::ListCombo:
    case K::EditCombo:
        return QAccessible::ComboBox;
    case K::List:
        return QAccessible::List;
    }
    return QAccessible::NoRole;
}

// The control a focus widget belongs to: an editable combo box hands the focus
// to its own line edit, which is not one of the window's controls.
QString controlNameOf(QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (expectedFor(w->objectName()))
            return w->objectName();
    return QString();
}

QString accessibleName(QWidget* w)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no accessible interface>");
}

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowTitleAndFixedClientSize();
    void controlCountsOfTheLiveWidgetTree();
    void controlKindCaptionPlaceAndSize_data();
    void controlKindCaptionPlaceAndSize();
    void labelAlignment();
    void tabFromPhoneNumber_data();
    void tabFromPhoneNumber();
    void focusChainIsAscendingTabIndex();
    void initialStateWhenShown();
    void accessibleNamesOfFields_data();
    void accessibleNamesOfFields();
    void editableComboBoxesKeepTheirTextAsValue();
    void checkBoxesReportTheirWholeBox();
    void everyFocusableControlHasAnAccessibleName();
    void captionsFitTheirBoxes();
    void maskedFieldsHideOnlyWhatIsShown_data();
    void maskedFieldsHideOnlyWhatIsShown();

private:
    QWidget* widget(const char* name) const { return h->control<QWidget>(QString::fromLatin1(name)); }
    void showAndActivate();

    // A loaded window of fresh fakes for each test; the load's calls forgotten.
    std::unique_ptr<FormHarness> h;
};

void TestWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestWindow::init()
{
    h = std::make_unique<FormHarness>();
    h->loadThenClear();
}

void TestWindow::cleanup()
{
    h.reset();
}

void TestWindow::showAndActivate()
{
    h->form->show();
    QVERIFY(QTest::qWaitForWindowExposed(h->form.get()));
    h->form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h->form.get()));
}

void TestWindow::windowTitleAndFixedClientSize()
{
    Form1& form = *h->form;
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.windowTitle(), QStringLiteral("QELT API Tester"));
    QCOMPARE(form.size(), QSize(1012, 657));
    QCOMPARE(form.minimumSize(), QSize(1012, 657));
    QCOMPARE(form.maximumSize(), QSize(1012, 657));
    QVERIFY(form.parentWidget() == nullptr);
    // No menu, toolbar, status bar or second window: once shown, the window is
    // the only visible top-level widget.
    showAndActivate();
    QWidgetList visible;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            visible.append(w);
    QCOMPARE(visible, QWidgetList{&form});
}

void TestWindow::controlCountsOfTheLiveWidgetTree()
{
    // Only the window's own controls: those placed on the client area or in a
    // frame. An editable combo box's line edit and a list's scroll bars are parts
    // of those controls, not controls of their own.
    QHash<QString, int> byClass;
    QStringList names;
    int masked = 0;
    int editableCombos = 0;
    for (QWidget* w : h->form->findChildren<QWidget*>()) {
        QWidget* parent = w->parentWidget();
        if (parent != h->form.get() && !qobject_cast<QGroupBox*>(parent))
            continue;
        QVERIFY2(!w->objectName().isEmpty(), w->metaObject()->className());
        names.append(w->objectName());
        ++byClass[QString::fromLatin1(w->metaObject()->className())];
        if (auto* edit = qobject_cast<QLineEdit*>(w); edit && edit->echoMode() == QLineEdit::Password)
            ++masked;
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->isEditable())
            ++editableCombos;
    }
    // The written figures; a control added to the window (and to its row in
    // kControls above, with its place and tab index) changes them here.
    QCOMPARE(byClass.value(QStringLiteral("QGroupBox")), DesignFigures::Frames);
    QCOMPARE(byClass.value(QStringLiteral("QPushButton")), DesignFigures::Buttons);
    QCOMPARE(byClass.value(QStringLiteral("QLineEdit")), DesignFigures::TextFields);
    QCOMPARE(masked, DesignFigures::MaskedFields);
    QCOMPARE(byClass.value(QStringLiteral("QComboBox")), DesignFigures::ComboBoxes);
    QCOMPARE(editableCombos, DesignFigures::EditableComboBoxes);
    QCOMPARE(byClass.value(QStringLiteral("QCheckBox")), DesignFigures::CheckBoxes);
    QCOMPARE(byClass.value(QStringLiteral("QLabel")), DesignFigures::Labels);
    QCOMPARE(byClass.value(QStringLiteral("TraceList")), DesignFigures::TraceLists);
    QCOMPARE(names.size(), DesignFigures::Controls);
    names.removeDuplicates();
    QCOMPARE(names.size(), DesignFigures::Controls);
    QCOMPARE(qsizetype(std::size(kControls)), qsizetype(DesignFigures::Controls));
}

void TestWindow::controlKindCaptionPlaceAndSize_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(std::size(kControls)); ++i)
        QTest::newRow(kControls[i].name) << i;
}

void TestWindow::controlKindCaptionPlaceAndSize()
{
    QFETCH(int, row);
    const Expected& e = kControls[row];
    QWidget* w = widget(e.name);
    QVERIFY(w);
    QCOMPARE(w->metaObject()->className(), className(e.kind));
    QVERIFY(w->parentWidget());
    QCOMPARE(w->parentWidget()->objectName(), QString::fromLatin1(e.parent));
    for (int v : {e.left, e.top, e.width, e.height})
        QCOMPARE(v % 15, 0);
    QCOMPARE(w->geometry(), QRect(e.left / 15, e.top / 15, e.width / 15, e.height / 15));

    const QString caption = QString::fromUtf16(e.caption);
    switch (e.kind) {
    case K::Frame:
        QCOMPARE(static_cast<QGroupBox*>(w)->title(), caption);
        break;
    case K::Button:
        QCOMPARE(static_cast<QPushButton*>(w)->text(), caption);
        break;
    case K::Check:
        QCOMPARE(static_cast<QCheckBox*>(w)->text(), caption);
        break;
    case K::Label:
        QCOMPARE(static_cast<QLabel*>(w)->text(), caption);
        QCOMPARE(static_cast<QLabel*>(w)->textFormat(), Qt::PlainText);
        break;
    case K::Text:
    case K::Masked:
        // Nothing is stored in this run: a persisted field restores as empty.
        QCOMPARE(static_cast<QLineEdit*>(w)->text(), caption);
        QCOMPARE(static_cast<QLineEdit*>(w)->echoMode(),
                 e.kind == K::Masked ? QLineEdit::Password : QLineEdit::Normal);
        break;
    case K::ListCombo:
        QVERIFY(!static_cast<QComboBox*>(w)->isEditable());
        break;
    case K::EditCombo:
        QVERIFY(static_cast<QComboBox*>(w)->isEditable());
        QCOMPARE(static_cast<QComboBox*>(w)->count(), 0);
        QCOMPARE(static_cast<QComboBox*>(w)->currentText(), caption);
        break;
    case K::List:
        QCOMPARE(static_cast<QListWidget*>(w)->count(), 0);
        break;
    }

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    QVERIFY(iface);
    QCOMPARE(iface->role(), accessibleRole(e.kind));
    const bool focusable = w->focusPolicy() & Qt::TabFocus;
    QCOMPARE(focusable, e.tab >= 0);
}

void TestWindow::labelAlignment()
{
    const QStringList rightAligned = {QStringLiteral("Label12"), QStringLiteral("Label13"),
                                      QStringLiteral("Label14"), QStringLiteral("Label5"),
                                      QStringLiteral("Label24"), QStringLiteral("Label25")};
    int labels = 0;
    for (const Expected& e : kControls) {
        if (e.kind != K::Label)
            continue;
        ++labels;
        auto* label = h->control<QLabel>(QString::fromLatin1(e.name));
        QVERIFY(label);
        const Qt::Alignment expected =
            rightAligned.contains(QLatin1String(e.name)) ? Qt::AlignRight : Qt::AlignLeft;
        QVERIFY2((label->alignment() & Qt::AlignHorizontal_Mask) == expected, e.name);
    }
    QCOMPARE(labels, DesignFigures::Labels);
}

void TestWindow::tabFromPhoneNumber_data()
{
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("focus");
    // Ascending tab index from txtPhoneNumber (1): the gaps in the numbering are
    // skipped, and the keypad follows Make Call.
    const char* stops[] = {"Command1",   "Command9",  "Command10", "Command11", "Command12",
                           "Command13",  "Command14", "Command15", "Command16", "Command17",
                           "Command18",  "Command19", "Command20", "Command7",  "Command6",
                           "Command22",  "Command23", "txtMeetMe", "Command34", "txtAcdServer",
                           "txtAcdPort", "txtAcdUID", "txtAcdPWD", "Command37", "Command38"};
    for (int i = 0; i < int(std::size(stops)); ++i)
        QTest::addRow("%d %s", i + 1, stops[i]) << i + 1 << QString::fromLatin1(stops[i]);
}

void TestWindow::tabFromPhoneNumber()
{
    QFETCH(int, presses);
    QFETCH(QString, focus);
    showAndActivate();
    h->form->txtPhoneNumber->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), h->form->txtPhoneNumber);
    for (int i = 0; i < presses; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(controlNameOf(QApplication::focusWidget()), focus);
}

void TestWindow::focusChainIsAscendingTabIndex()
{
    // The whole chain, disabled Answer button included, visits every focusable
    // control once, in ascending tab index, and comes back to the start.
    std::vector<const Expected*> focusable;
    for (const Expected& e : kControls)
        if (e.tab >= 0)
            focusable.push_back(&e);
    std::sort(focusable.begin(), focusable.end(), [](auto* a, auto* b) { return a->tab < b->tab; });
    QStringList expected;
    for (const Expected* e : focusable)
        expected.append(QString::fromLatin1(e->name));
    QCOMPARE(expected.size(), DesignFigures::FocusStops);
    QCOMPARE(expected.first(), QStringLiteral("txtPhoneNumber"));

    QStringList visited;
    QWidget* start = h->form->txtPhoneNumber;
    QWidget* w = start;
    int guard = 0;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && expectedFor(w->objectName()))
            visited.append(w->objectName());
        w = w->nextInFocusChain();
    } while (w && w != start && ++guard < 2000);
    QCOMPARE(w, start);
    QCOMPARE(visited, expected);

    // Shift+Tab from the first stop wraps round to the last.
    showAndActivate();
    h->form->txtPhoneNumber->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), h->form->txtPhoneNumber);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(controlNameOf(QApplication::focusWidget()), QStringLiteral("txtSKCallID"));
}

void TestWindow::initialStateWhenShown()
{
    showAndActivate();
    Form1& form = *h->form;
    QTRY_COMPARE(QApplication::focusWidget(), form.txtPhoneNumber);
    for (const Expected& e : kControls) {
        QWidget* w = widget(e.name);
        QVERIFY2(w->isVisible(), e.name);
        QVERIFY2(w->isEnabled() == (QLatin1String(e.name) != QLatin1String("Command21")), e.name);
    }
    QCOMPARE(form.List1->count(), 0);
    QVERIFY(form.List1->selectedItems().isEmpty());
    QVERIFY(!form.chkMuteSpeaker->isChecked());
    QVERIFY(!form.chkRecordAllCalls->isChecked());
    QCOMPARE(form.cmdSoftkeys->currentText(), QStringLiteral("redial"));
    QCOMPARE(form.cmbFileFormat->currentText(), QStringLiteral("VTA"));
    QCOMPARE(form.cmbCompressionFormat->currentText(), QStringLiteral("PCM_RAW"));
    QCOMPARE(form.Combo1->count(), 0);
    QCOMPARE(form.Combo1->currentText(), QStringLiteral("Combo1"));
    QCOMPARE(form.Combo2->count(), 0);
    QCOMPARE(form.Combo2->currentText(), QStringLiteral("Combo2"));
    QVERIFY(h->errorBox.texts.isEmpty());
}

void TestWindow::accessibleNamesOfFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");
    // A field is named by the label beside it; several labels repeat, the field decides.
    QTest::newRow("txtPhoneNumber") << "txtPhoneNumber"
                                    << "Phone Number";
    QTest::newRow("txtCallID") << "txtCallID"
                               << "Call ID";
    QTest::newRow("txtTransferTo") << "txtTransferTo"
                                   << "Transfer To";
    QTest::newRow("txtConferenceTo") << "txtConferenceTo"
                                     << "Conference";
    QTest::newRow("cmdSoftkeys") << "cmdSoftkeys"
                                 << "Softkey";
    QTest::newRow("txtSKLineID") << "txtSKLineID"
                                 << "Line";
    QTest::newRow("txtSKCallID") << "txtSKCallID"
                                 << "Call ID";
    QTest::newRow("txtMeetMe") << "txtMeetMe"
                               << "Phone";
    QTest::newRow("Text21") << "Text21"
                            << "Call ID";
    QTest::newRow("txtAcdServer") << "txtAcdServer"
                                  << "Server";
    QTest::newRow("txtAcdPort") << "txtAcdPort"
                                << "Port";
    QTest::newRow("txtAcdUID") << "txtAcdUID"
                               << "UID";
    QTest::newRow("txtAcdPWD") << "txtAcdPWD"
                               << "PWD";
    QTest::newRow("txtAcdExtension") << "txtAcdExtension"
                                     << "Ext";
    QTest::newRow("txtExtMobilityServer") << "txtExtMobilityServer"
                                          << "Server";
    QTest::newRow("txtExtMobilityUID") << "txtExtMobilityUID"
                                       << "UID";
    QTest::newRow("txtExtMobilityPWD") << "txtExtMobilityPWD"
                                       << "PWD";
    QTest::newRow("cmbFileFormat") << "cmbFileFormat"
                                   << "File Format";
    QTest::newRow("cmbCompressionFormat") << "cmbCompressionFormat"
                                          << "Compression Format";
    QTest::newRow("txtRecordingFileDir") << "txtRecordingFileDir"
                                         << "File Dir:";
    QTest::newRow("txtRecordingFileName") << "txtRecordingFileName"
                                          << "File Name:";
    QTest::newRow("txtPlaybackFileName") << "txtPlaybackFileName"
                                         << "File Name";
}

void TestWindow::accessibleNamesOfFields()
{
    QFETCH(QString, field);
    QFETCH(QString, name);
    QWidget* w = h->control<QWidget>(field);
    QVERIFY(w);
    QCOMPARE(w->accessibleName(), name);
    // A screen reader also finds the label through the label relation.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    QVERIFY(iface);
    QStringList labelledBy;
    for (const auto& relation : iface->relations(QAccessible::Label))
        labelledBy.append(relation.first->text(QAccessible::Name));
    // The frame around a field labels it too; the field's own label must be among them.
    QVERIFY2(labelledBy.contains(name), qPrintable(labelledBy.join(QLatin1Char('|'))));
    // A text box reports its label's caption as its name. A list-only combo
    // box reports its current entry as its name, as the toolkit's own
    // interface does here: the AT-SPI bridge passes on a combo box's name
    // (and announces a new entry as a new name) but not its value, so the
    // entry must be in the name; the label comes through the relation above.
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        QCOMPARE(iface->role(), QAccessible::ComboBox);
        QVERIFY(combo->count() > 1);
        QCOMPARE(accessibleName(w), combo->currentText());
        QCOMPARE(iface->text(QAccessible::Value), combo->currentText());
        combo->setCurrentIndex(combo->count() - 1);
        QVERIFY(combo->currentText() != combo->itemText(0));
        QCOMPARE(accessibleName(w), combo->itemText(combo->count() - 1));
        QCOMPARE(iface->text(QAccessible::Value), combo->itemText(combo->count() - 1));
        QCOMPARE(iface->childCount(), 1);
        QCOMPARE(iface->child(0)->object(), combo->view());
    } else {
        QCOMPARE(accessibleName(w), name);
    }
}

void TestWindow::editableComboBoxesKeepTheirTextAsValue()
{
    // Combo1 and Combo2 have no label: their names say what they hold, and
    // their text (initially their own names) is the value and the line edit's.
    for (const char* name : {"Combo1", "Combo2"}) {
        auto* combo = h->control<QComboBox>(QString::fromLatin1(name));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(combo);
        QVERIFY(iface);
        QVERIFY2(!accessibleName(combo).isEmpty() && accessibleName(combo) != QLatin1String(name), name);
        QCOMPARE(iface->text(QAccessible::Value), QString::fromLatin1(name));
        QCOMPARE(iface->childCount(), 2);
        QCOMPARE(iface->child(1)->object(), combo->lineEdit());
        combo->setEditText(QStringLiteral("Lunch"));
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("Lunch"));
    }
}

void TestWindow::checkBoxesReportTheirWholeBox()
{
    // The accessibility tree reports a check box by the area that takes its
    // click; that is the control's whole fixed box, not just indicator and text.
    showAndActivate();
    for (const char* name : {"chkMuteSpeaker", "chkRecordAllCalls"}) {
        auto* box = h->control<QCheckBox>(QString::fromLatin1(name));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
        QVERIFY(iface);
        QCOMPARE(iface->rect(), QRect(box->mapToGlobal(QPoint(0, 0)), box->size()));
        // A click near the right edge of the box, past the caption, toggles it.
        const bool before = box->isChecked();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 2, box->height() / 2));
        QCOMPARE(box->isChecked(), !before);
    }
}

void TestWindow::everyFocusableControlHasAnAccessibleName()
{
    for (const Expected& e : kControls) {
        QWidget* w = widget(e.name);
        const QString name = accessibleName(w);
        if (e.kind == K::Button || e.kind == K::Check || e.kind == K::Label || e.kind == K::Frame)
            QVERIFY2(name == QString::fromUtf16(e.caption), qPrintable(QLatin1String(e.name) + " " + name));
        if (e.tab >= 0)
            QVERIFY2(!name.trimmed().isEmpty(), e.name);
    }
}

void TestWindow::captionsFitTheirBoxes()
{
    // Each caption, in the font the control is drawn with, plus the style's
    // margins, must fit the control's fixed box; the failures name every
    // control that does not.
    QStringList tooWide;
    for (const Expected& e : kControls) {
        QWidget* w = widget(e.name);
        const QFontMetrics fm(w->font());
        const QString caption = QString::fromUtf16(e.caption);
        QStyle* style = w->style();
        int needWidth = 0;
        int needHeight = 0;
        switch (e.kind) {
        case K::Button: {
            QStyleOptionButton option;
            option.initFrom(w);
            const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, w);
            needWidth = fm.horizontalAdvance(caption) +
                        style->pixelMetric(QStyle::PM_ButtonMargin, &option, w) + 2 * frame;
            needHeight = fm.height() + 2 * frame;
            break;
        }
        case K::Check: {
            QStyleOptionButton option;
            option.initFrom(w);
            needWidth = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, w) +
                        style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, w) +
                        fm.horizontalAdvance(caption);
            needHeight = std::max(fm.height(), style->pixelMetric(QStyle::PM_IndicatorHeight, &option, w));
            break;
        }
        case K::Label: {
            auto* label = static_cast<QLabel*>(w);
            needWidth = fm.horizontalAdvance(caption) + 2 * (label->margin() + label->frameWidth());
            needHeight = fm.height() + 2 * (label->margin() + label->frameWidth());
            break;
        }
        default:
            continue;
        }
        if (needWidth > w->width() || needHeight > w->height())
            tooWide.append(QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                               .arg(QLatin1String(e.name), caption)
                               .arg(needWidth)
                               .arg(needHeight)
                               .arg(w->width())
                               .arg(w->height()));
    }
    QVERIFY2(tooWide.isEmpty(), qPrintable(tooWide.join(QStringLiteral("; "))));
}

void TestWindow::maskedFieldsHideOnlyWhatIsShown_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("txtAcdPWD") << "txtAcdPWD";
    QTest::newRow("txtExtMobilityPWD") << "txtExtMobilityPWD";
}

void TestWindow::maskedFieldsHideOnlyWhatIsShown()
{
    QFETCH(QString, field);
    auto* edit = h->control<QLineEdit>(field);
    QVERIFY(edit);
    const QString secret = QStringLiteral(" s3cr\u00e9t=; ");
    edit->setText(secret);
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QCOMPARE(edit->text(), secret);
    QCOMPARE(edit->displayText().size(), secret.size());
    QVERIFY(!edit->displayText().contains(QStringLiteral("s3cr")));
    // Nor does the accessibility tree give the password away.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(edit);
    QVERIFY(iface);
    QVERIFY(!iface->text(QAccessible::Value).contains(QStringLiteral("s3cr")));
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
