// Every button of the window pressed as a user presses it, against the fake
// components: the calls each makes with the field values of the moment, the
// controls it changes, and that it changes nothing else.
#include "formchecks.h"
#include "formharness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

namespace {

// A box text is the error's number and description joined by " - ", the same shape a component's
// own error gets. This one is expected where a call id is needed but the field holds no number,
// such as an empty text or "abc".
const QString TypeMismatchBox = u"Error #13 - Type mismatch"_qs;
// Expected for a text that is a number but does not fit 32 bits, such as 2147483648, one past the
// largest value.
const QString OverflowBox = u"Error #6 - Overflow"_qs;
// Expected when a press tries to select the second entry of a combo box that holds just one.
const QString InvalidPropertyValueBox = u"Error #380 - Invalid property value"_qs;

// The fields of the ACD panel as the tests fill them.
const QVariantMap AcdFields{{u"txtAcdServer"_qs, u"srv"_qs}, {u"txtAcdPort"_qs, u"8080"_qs}};

// The first map is taken by value, so the shared AcdFields stays as it is. Where both maps have a
// key, the value from b wins.
QVariantMap merged(QVariantMap a, const QVariantMap& b)
{
    a.insert(b);
    return a;
}

} // namespace

// Data-driven tests of the window's buttons. Qt Test runs init, the test and cleanup for each data
// row, so rows share no state and can run in any order. A test sets the fields, scripts what the
// fake components return, presses the button, then compares the logged calls, the error boxes and
// the controls with the row.
class TestButtons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pressButton_data();
    void pressButton();
    void acdCaption_data();
    void acdCaption();
    void acdGetList_data();
    void acdGetList();
    void answer_data();
    void answer();
    void answerAfterIncomingCalls();
    void muteSpeakerByKeyboard_data();
    void muteSpeakerByKeyboard();

private:
    // A loaded window of fresh fakes for each test; the load's calls forgotten.
    std::unique_ptr<FormHarness> h;
};

// Runs once, before the first window is built. Test mode points Qt's standard paths at test
// locations, so what is looked up through them is not the user's own data.
void TestButtons::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

// Gives a row the state of a window just opened: Command21 disabled, Text14, Text15 and Text16 at
// 1, the ACD combo boxes showing their own names. Rows that set no value for these rely on it.
void TestButtons::init()
{
    h = std::make_unique<FormHarness>();
    // Loading the form makes calls of its own. They are dropped here so that the expected lists
    // hold just what the press causes.
    h->loadThenClear();
}

// Qt Test calls this after a failed row too, so a window does not outlive its row.
void TestButtons::cleanup()
{
    h.reset();
}

// One row per press, run by pressButton. Rows often fill neighbouring fields with other values, so
// that a button reading the wrong one shows up in the call's arguments.
void TestButtons::pressButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QVariantMap>("fields");
    // Return values of the fakes by operation name, set before the press.
    QTest::addColumn<QVariantMap>("results");
    QTest::addColumn<QStringList>("calls");
    // The controls the press must alter, with their state afterwards as text. A control not named
    // here must keep its state.
    QTest::addColumn<QVariantMap>("changed");
    QTest::addColumn<QStringList>("trace");

    // The arguments a row can leave out come last, so their order differs from that of the
    // columns. The stream in the body must follow the addColumn order: button, fields, results,
    // calls, changed, trace. A row without results still gets an answer from the fake, which the
    // form treats as a failure in the ACD and mobility rows.
    const auto row = [](const char* name, const QString& button, const QVariantMap& fields,
                        const QStringList& calls, const QVariantMap& changed = {},
                        const QVariantMap& results = {}, const QStringList& trace = {}) {
        QTest::newRow(name) << button << fields << results << calls << changed << trace;
    };

    // Program manager: one call each, Label3 untouched.
    row("Run Program", u"Command23"_qs, {}, {u"RunProgram()"_qs});
    row("Run Silent", u"Command52"_qs, {}, {u"RunSilent()"_qs});
    row("Hide passes false", u"Command53"_qs, {}, {u"SetVisible(false)"_qs});
    row("Show passes true", u"Command54"_qs, {}, {u"SetVisible(true)"_qs});
    // Label3 is filled beforehand and no change is expected, so an Exit that touched the label
    // would fail the row.
    row("Exit", u"Command22"_qs, {{u"Label3"_qs, u"QELT-PC Running"_qs}}, {u"ExitProgram()"_qs});

    // Call setup and teardown.
    row("Make Call passes the number unchanged", u"Command1"_qs,
        {{u"txtPhoneNumber"_qs, u" +49 (30) 1234 \u00fc\u4e2d "_qs}},
        {u"MakeCall(\" +49 (30) 1234 \u00fc\u4e2d \")"_qs});
    // An empty number is passed on as it is, with no error box and no check in the form.
    row("Make Call with an empty number", u"Command1"_qs, {}, {u"MakeCall(\"\")"_qs});
    // The two fields are treated differently: the line is converted, so " 42 " becomes 42, while
    // the number stays text and keeps its trailing blank.
    row("Make Call from Line, blanks around the line", u"Command40"_qs,
        {{u"Text16"_qs, u" 42 "_qs}, {u"txtPhoneNumber"_qs, u"555 "_qs}},
        {u"MakeCallFromLine(42, \"555 \")"_qs});
    // The row sets no line, so the 1 is what Text16 holds in a fresh window.
    row("Make Call from Line, initial line 1", u"Command40"_qs, {{u"txtPhoneNumber"_qs, u"200"_qs}},
        {u"MakeCallFromLine(1, \"200\")"_qs});
    // A half goes to the even neighbour, so 2.5 gives 2 where rounding up would give 3.
    row("Make Call from Line, 2.5 rounds to 2", u"Command40"_qs, {{u"Text16"_qs, u"2.5"_qs}},
        {u"MakeCallFromLine(2, \"\")"_qs});
    // The counterpart of the row before: 3.5 gives 4, which cutting off the fraction would not.
    row("Make Call from Line, 3.5 rounds to 4", u"Command40"_qs, {{u"Text16"_qs, u"3.5"_qs}},
        {u"MakeCallFromLine(4, \"\")"_qs});
    // Command21 is disabled in a fresh window and a disabled button cannot be pressed, so the row
    // enables it through the fields first. The press must then empty the call id and disable the
    // button again.
    row("Answer clears the field and disables itself", u"Command21"_qs,
        {{u"Command21"_qs, true}, {u"txtCallID"_qs, u"17"_qs}}, {u"AnswerCall(17)"_qs},
        {{u"txtCallID"_qs, u""_qs}, {u"Command21"_qs, u"disabled"_qs}});
    // Ties go to the even neighbour below zero as well: -2.5 gives -2, not -3.
    row("Answer, -2.5 rounds to -2", u"Command21"_qs,
        {{u"Command21"_qs, true}, {u"txtCallID"_qs, u"-2.5"_qs}}, {u"AnswerCall(-2)"_qs},
        {{u"txtCallID"_qs, u""_qs}, {u"Command21"_qs, u"disabled"_qs}});
    // The 9 in the call id field must not turn up in the call.
    row("Hold passes no call id", u"Command4"_qs, {{u"txtCallID"_qs, u"9"_qs}}, {u"HoldCall()"_qs});
    // Unlike Answer, Resume leaves the field alone: no change is listed, so it must still read 0.5
    // afterwards. The tie goes to the even 0.
    row("Resume keeps the field, 0.5 rounds to 0", u"Command3"_qs, {{u"txtCallID"_qs, u"0.5"_qs}},
        {u"ResumeCall(0)"_qs});
    // A leading plus sign is accepted, here on the largest 32-bit value.
    row("Resume with a plus sign", u"Command3"_qs, {{u"txtCallID"_qs, u"+2147483647"_qs}},
        {u"ResumeCall(2147483647)"_qs});
    row("End Call passes no call id", u"Command8"_qs, {{u"txtCallID"_qs, u"9"_qs}}, {u"EndCall()"_qs});

    // Transfer and conference.
    row("Blind Transfer", u"Command2"_qs, {{u"txtTransferTo"_qs, u" 200 "_qs}},
        {u"BlindTransfer(\" 200 \")"_qs});
    // The conference target is filled and the transfer target is not, so reading the wrong field
    // would send 301.
    row("Initiate Transfer with an empty target", u"Command35"_qs, {{u"txtConferenceTo"_qs, u"301"_qs}},
        {u"InitiateTransfer(\"\")"_qs});
    row("Complete Transfer passes nothing", u"Command36"_qs, {{u"txtTransferTo"_qs, u"200"_qs}},
        {u"CompleteTransfer()"_qs});
    // Both targets are filled; 200 in the call would mean that the transfer field was read.
    row("Blind Conference", u"Command5"_qs,
        {{u"txtConferenceTo"_qs, u"301"_qs}, {u"txtTransferTo"_qs, u"200"_qs}},
        {u"BlindConference(\"301\")"_qs});
    row("Initiate Conference, markup passed as typed", u"Command45"_qs,
        {{u"txtConferenceTo"_qs, u"<b>302</b>"_qs}}, {u"InitiateConference(\"<b>302</b>\")"_qs});
    row("Complete Conference passes nothing", u"Command46"_qs, {{u"txtConferenceTo"_qs, u"301"_qs}},
        {u"CompleteConference()"_qs});

    // Call features.
    row("Send Softkey, both ids empty", u"cmdSendSoftkey"_qs, {}, {u"SendSoftkey(\"redial\", -1, -1)"_qs});
    // A text that is no number becomes -1 here and raises no box, whereas Answer and Resume refuse
    // an unusable id with one. The two ids are converted independently, so the 7 still gets
    // through.
    row("Send Softkey, letters and 7", u"cmdSendSoftkey"_qs,
        {{u"txtSKLineID"_qs, u"abc"_qs},
         {u"txtSKCallID"_qs, u"7"_qs},
         {u"cmdSoftkeys"_qs, u"transfervmail"_qs}},
        {u"SendSoftkey(\"transfervmail\", -1, 7)"_qs});
    // Blanks around a number are dropped, and 2.5 goes to the even 2 as with the other numeric
    // fields.
    row("Send Softkey, numbers rounded", u"cmdSendSoftkey"_qs,
        {{u"txtSKLineID"_qs, u" 3 "_qs}, {u"txtSKCallID"_qs, u"2.5"_qs}, {u"cmdSoftkeys"_qs, u"cbarge"_qs}},
        {u"SendSoftkey(\"cbarge\", 3, 2)"_qs});
    // A typed negative id is passed on as it is. "12x" gives -1 and not 12, since the whole text
    // must be a number.
    row("Send Softkey, negative ids", u"cmdSendSoftkey"_qs,
        {{u"txtSKLineID"_qs, u"-5"_qs}, {u"txtSKCallID"_qs, u"12x"_qs}, {u"cmdSoftkeys"_qs, u"hold"_qs}},
        {u"SendSoftkey(\"hold\", -5, -1)"_qs});
    row("Send Softkey, blanks only give -1, tabs around a number are blanks", u"cmdSendSoftkey"_qs,
        {{u"txtSKLineID"_qs, u"   "_qs}, {u"txtSKCallID"_qs, u"\t7\t"_qs}, {u"cmdSoftkeys"_qs, u"answer"_qs}},
        {u"SendSoftkey(\"answer\", -1, 7)"_qs});
    // -2147483648.5 lies halfway between two integers and goes to the even one, -2147483648, which
    // still fits. A range test made before rounding would refuse it. The softkey is not set, so
    // "redial" is the list's initial text.
    row("Send Softkey, the ends of the range", u"cmdSendSoftkey"_qs,
        {{u"txtSKLineID"_qs, u"-2147483648.5"_qs}, {u"txtSKCallID"_qs, u"+2147483647"_qs}},
        {u"SendSoftkey(\"redial\", -2147483648, 2147483647)"_qs});
    row("Send Softkey, markup and a bare sign are not numbers", u"cmdSendSoftkey"_qs,
        {{u"txtSKLineID"_qs, u"<b>1</b>"_qs}, {u"txtSKCallID"_qs, u"-"_qs}},
        {u"SendSoftkey(\"redial\", -1, -1)"_qs});
    row("Park Active Call", u"Command33"_qs, {}, {u"ParkCall()"_qs});
    row("PickUp", u"Command26"_qs, {}, {u"PickUp()"_qs});
    row("Redial", u"Command25"_qs, {}, {u"Redial()"_qs});
    row("Messages", u"Command24"_qs, {}, {u"ShowMessages()"_qs});
    row("Meet with an empty number", u"Command34"_qs, {}, {u"MeetMe(\"\")"_qs});
    row("Meet passes blanks", u"Command34"_qs, {{u"txtMeetMe"_qs, u" 8000 "_qs}}, {u"MeetMe(\" 8000 \")"_qs});
    row("Phone State SnapShot", u"Command39"_qs, {}, {u"PhoneStateSnapshot()"_qs});
    // The id comes from Text21; the 5 in the call id field is there to expose a mix-up.
    row("Record, blanks around the id", u"Command55"_qs,
        {{u"Text21"_qs, u" 12 "_qs}, {u"txtCallID"_qs, u"5"_qs}}, {u"RecordCall(12)"_qs});
    row("Record, 3.5 rounds to 4", u"Command55"_qs, {{u"Text21"_qs, u"3.5"_qs}}, {u"RecordCall(4)"_qs});
    row("Activate", u"Command47"_qs, {}, {u"SetVoiceWithSmile(true)"_qs});
    row("Deactivate", u"Command48"_qs, {}, {u"SetVoiceWithSmile(false)"_qs});

    // Keypad and hook.
    row("key 1", u"Command9"_qs, {}, {u"SendDtmf(\"1\")"_qs});
    row("key 2", u"Command10"_qs, {}, {u"SendDtmf(\"2\")"_qs});
    row("key 3", u"Command11"_qs, {}, {u"SendDtmf(\"3\")"_qs});
    row("key 4", u"Command12"_qs, {}, {u"SendDtmf(\"4\")"_qs});
    row("key 5", u"Command13"_qs, {}, {u"SendDtmf(\"5\")"_qs});
    row("key 6", u"Command14"_qs, {}, {u"SendDtmf(\"6\")"_qs});
    row("key 7", u"Command15"_qs, {}, {u"SendDtmf(\"7\")"_qs});
    row("key 8", u"Command16"_qs, {}, {u"SendDtmf(\"8\")"_qs});
    row("key 9", u"Command17"_qs, {}, {u"SendDtmf(\"9\")"_qs});
    row("key star", u"Command18"_qs, {}, {u"SendDtmf(\"*\")"_qs});
    row("key 0", u"Command19"_qs, {}, {u"SendDtmf(\"0\")"_qs});
    row("key hash", u"Command20"_qs, {}, {u"SendDtmf(\"#\")"_qs});
    // This button and the next act without a line even when the line fields are filled; Command41
    // and Command42 are the ones that read them.
    row("Off-Hook passes no line", u"Command7"_qs, {{u"Text14"_qs, u"5"_qs}}, {u"OffHook()"_qs});
    row("On-Hook passes no line", u"Command6"_qs, {{u"Text15"_qs, u"5"_qs}}, {u"OnHook()"_qs});
    row("Off-hook Line reads Text14", u"Command41"_qs, {{u"Text14"_qs, u"2"_qs}}, {u"OffHookLine(2)"_qs});
    row("Off-hook Line, initial line 1", u"Command41"_qs, {}, {u"OffHookLine(1)"_qs});
    // Text14 holds 2 but Text15 still holds its initial 1, so the 1 proves which field is read.
    row("On-Hook Line reads Text15", u"Command42"_qs, {{u"Text14"_qs, u"2"_qs}}, {u"OnHookLine(1)"_qs});
    row("On-Hook Line, negative line", u"Command42"_qs, {{u"Text15"_qs, u" -3 "_qs}}, {u"OnHookLine(-3)"_qs});

    // ACD agent panel: the texts unchanged, the port never converted.
    row("ACD Login, masked password in clear", u"Command60"_qs,
        {{u"txtAcdServer"_qs, u"acd.example"_qs},
         {u"txtAcdPort"_qs, u"abc"_qs},
         {u"txtAcdUID"_qs, u"agent "_qs},
         {u"txtAcdPWD"_qs, u"p@ss w\u00f6rd"_qs},
         {u"txtAcdExtension"_qs, u"<i>7001</i>"_qs}},
        {u"AcdLogin(\"acd.example\", \"abc\", \"agent \", \"p@ss w\u00f6rd\", \"<i>7001</i>\")"_qs},
        {{u"lblAcdStatus"_qs, u"Login successful"_qs}}, {{u"AcdLogin"_qs, true}});
    // Empty fields do not stop the login: five empty texts are sent. No result is scripted, and
    // the caption reports a failure.
    row("ACD Login with every field empty", u"Command60"_qs, {},
        {u"AcdLogin(\"\", \"\", \"\", \"\", \"\")"_qs}, {{u"lblAcdStatus"_qs, u"Login failed"_qs}});
    // A fresh Combo2 shows its own name, and that text is sent as the reason like any other.
    row("ACD Logout before any Get passes Combo2", u"Command38"_qs, AcdFields,
        {u"AcdLogout(\"srv\", \"8080\", \"Combo2\")"_qs}, {{u"lblAcdStatus"_qs, u"ACDLogout failed"_qs}});
    // Both combo boxes are filled, so "lunch" in the call would mean that the not-ready reasons
    // were read. The blanks around the reason are kept.
    row("ACD Logout passes the typed reason", u"Command38"_qs,
        merged(AcdFields, {{u"Combo2"_qs, u" shift end "_qs}, {u"Combo1"_qs, u"lunch"_qs}}),
        {u"AcdLogout(\"srv\", \"8080\", \" shift end \")"_qs},
        {{u"lblAcdStatus"_qs, u"ACDLogout successful"_qs}}, {{u"AcdLogout"_qs, true}});
    row("ACD Ready", u"Command37"_qs, AcdFields, {u"AcdReady(\"srv\", \"8080\")"_qs},
        {{u"lblAcdStatus"_qs, u"ACDReady successful"_qs}}, {{u"AcdReady"_qs, true}});
    row("ACD Not Ready before any Get passes Combo1", u"Command58"_qs, AcdFields,
        {u"AcdNotReady(\"srv\", \"8080\", \"Combo1\")"_qs}, {{u"lblAcdStatus"_qs, u"ACDNotReady failed"_qs}});
    row("ACD Not Ready passes the typed reason", u"Command58"_qs,
        merged(AcdFields, {{u"Combo1"_qs, u"Pause"_qs}, {u"Combo2"_qs, u"other"_qs}}),
        {u"AcdNotReady(\"srv\", \"8080\", \"Pause\")"_qs},
        {{u"lblAcdStatus"_qs, u"ACDNotReady successful"_qs}}, {{u"AcdNotReady"_qs, true}});
    // The query comes first and the status is read after it succeeded. The caption is then the
    // status text itself and not a fixed message.
    row("ACD Status", u"Command59"_qs, AcdFields,
        {u"AcdQueryStatus(\"srv\", \"8080\")"_qs, u"AcdStatus()"_qs}, {{u"lblAcdStatus"_qs, u"Talking"_qs}},
        {{u"AcdQueryStatus"_qs, true}, {u"AcdStatus"_qs, u"Talking"_qs}});
    // The list is read twice, hence the repeated call. "Lunch:Break" becomes two entries and the
    // second is selected, which the state text shows as the current text followed by the entries
    // in brackets.
    row("ACD Get not-ready reasons", u"Command61"_qs, AcdFields,
        {u"AcdQueryNotReadyStates(\"srv\", \"8080\")"_qs, u"AcdNotReadyStates()"_qs,
         u"AcdNotReadyStates()"_qs},
        {{u"lblAcdStatus"_qs, u"ACDNotReadyStates succeeded"_qs}, {u"Combo1"_qs, u"Break [Lunch|Break]"_qs}},
        {{u"AcdQueryNotReadyStates"_qs, true}, {u"AcdNotReadyStates"_qs, u"Lunch:Break"_qs}});
    // The same course as for the not-ready reasons, but filling Combo2; Combo1 must stay as it
    // was.
    row("ACD Get logout reasons", u"Command62"_qs, AcdFields,
        {u"AcdQueryLogoutStates(\"srv\", \"8080\")"_qs, u"AcdLogoutStates()"_qs, u"AcdLogoutStates()"_qs},
        {{u"lblAcdStatus"_qs, u"ACDLogoutStates succeeded"_qs}, {u"Combo2"_qs, u"Shift [End|Shift]"_qs}},
        {{u"AcdQueryLogoutStates"_qs, true}, {u"AcdLogoutStates"_qs, u"End:Shift"_qs}});

    // Extension mobility: the password in clear, the result in the trace.
    row("Mobility Login", u"Command56"_qs,
        {{u"txtExtMobilityServer"_qs, u"mob.example"_qs},
         {u"txtExtMobilityUID"_qs, u"u1"_qs},
         {u"txtExtMobilityPWD"_qs, u"s\u00ebcret "_qs}},
        {u"Extn.Login(\"mob.example\", \"u1\", \"s\u00ebcret \")"_qs}, {}, {{u"Extn.Login"_qs, true}},
        {u"Extension Mobility Login: Success"_qs});
    // The outcome of a mobility request goes to the trace, so no control changes here, the ACD
    // status label included.
    row("Mobility Logout with every field empty", u"Command57"_qs, {}, {u"Extn.Logout(\"\", \"\", \"\")"_qs},
        {}, {}, {u"Extension Mobility Logout: Failed"_qs});

    // Volume and mute: the two rows' buttons reach different operations.
    row("Microphone Volume Up", u"Command29"_qs, {}, {u"MicVolumeUp()"_qs});
    row("Microphone Volume Down", u"Command30"_qs, {}, {u"MicVolumeDown()"_qs});
    // The microphone's mute takes 1 or 0, while the speaker's takes true or false.
    row("Mute passes the integer 1", u"Command27"_qs, {}, {u"MuteMic(1)"_qs});
    // The speaker box is checked beforehand and must stay checked, since this button concerns the
    // microphone.
    row("UnMute passes 0", u"Command28"_qs, {{u"chkMuteSpeaker"_qs, true}}, {u"MuteMic(0)"_qs});
    row("Speaker Volume Up", u"Command31"_qs, {}, {u"SpeakerVolumeUp()"_qs});
    row("Speaker Volume Down", u"Command32"_qs, {}, {u"SpeakerVolumeDown()"_qs});
    row("checking Mute Speaker sends true", u"chkMuteSpeaker"_qs, {}, {u"MuteSpeaker(true)"_qs},
        {{u"chkMuteSpeaker"_qs, u"checked"_qs}});
    // The box is checked through the fields before the press. The expected list holds the false
    // call alone, so that preparation must leave no call in the log.
    row("unchecking Mute Speaker sends false", u"chkMuteSpeaker"_qs, {{u"chkMuteSpeaker"_qs, true}},
        {u"MuteSpeaker(false)"_qs}, {{u"chkMuteSpeaker"_qs, u"unchecked"_qs}});

    // Recording: Apply's five steps and their skip rules.
    row("Apply right after start-up", u"Command51"_qs, {},
        {u"SetRecordAllCalls(false)"_qs, u"SetRecordingFileFormat(0)"_qs, u"SetCompressionFormat(100)"_qs});
    // All five steps in their fixed order. Directory and name are sent with their blanks, although
    // a text of nothing but blanks is skipped, as the next rows show.
    row("Apply everything, blanks kept", u"Command51"_qs,
        {{u"chkRecordAllCalls"_qs, true},
         {u"cmbFileFormat"_qs, u"WAV"_qs},
         {u"cmbCompressionFormat"_qs, u"PCM_ADPCM"_qs},
         {u"txtRecordingFileDir"_qs, u" a "_qs},
         {u"txtRecordingFileName"_qs, u"rec \u00e9"_qs}},
        {u"SetRecordAllCalls(true)"_qs, u"SetRecordingFileFormat(1)"_qs, u"SetCompressionFormat(101)"_qs,
         u"SetRecordingFileDir(\" a \")"_qs, u"SetRecordingFileName(\"rec \u00e9\")"_qs});
    // The blank directory drops its own step and the name is still sent. The compression value 0
    // is a real table entry, unlike a text missing from the table, for which nothing is sent.
    row("Apply, blank-only directory not sent", u"Command51"_qs,
        {{u"cmbCompressionFormat"_qs, u"PCMU_RTP_PAYLOAD"_qs},
         {u"txtRecordingFileDir"_qs, u"   "_qs},
         {u"txtRecordingFileName"_qs, u"x"_qs}},
        {u"SetRecordAllCalls(false)"_qs, u"SetRecordingFileFormat(0)"_qs, u"SetCompressionFormat(0)"_qs,
         u"SetRecordingFileName(\"x\")"_qs});
    row("Apply, blank-only name not sent", u"Command51"_qs,
        {{u"cmbCompressionFormat"_qs, u"GSM_RTP_PAYLOAD"_qs},
         {u"txtRecordingFileDir"_qs, u"c:\\rec\\"_qs},
         {u"txtRecordingFileName"_qs, u" "_qs}},
        {u"SetRecordAllCalls(false)"_qs, u"SetRecordingFileFormat(0)"_qs, u"SetCompressionFormat(3)"_qs,
         u"SetRecordingFileDir(\"c:\\rec\\\")"_qs});
    // The two lists treat an unknown text differently: the file format is sent as 1, the same as
    // for WAV, while the compression step is left out.
    row("Apply, texts outside the tables", u"Command51"_qs,
        {{u"+cmbFileFormat"_qs, u"vta"_qs}, {u"+cmbCompressionFormat"_qs, u"pcm_raw"_qs}},
        {u"SetRecordAllCalls(false)"_qs, u"SetRecordingFileFormat(1)"_qs});
    // Start sends the one recording call. The checked box and the directory are not applied along
    // with it; that is the work of Command51.
    row("Start", u"Command49"_qs, {{u"chkRecordAllCalls"_qs, true}, {u"txtRecordingFileDir"_qs, u"d"_qs}},
        {u"SetRecording(true)"_qs});
    row("Stop", u"Command50"_qs, {{u"cmbFileFormat"_qs, u"WAV"_qs}}, {u"SetRecording(false)"_qs});

    // Playback.
    row("Play passes blanks", u"Command43"_qs, {{u"txtPlaybackFileName"_qs, u" song.wav "_qs}},
        {u"PlayFile(\" song.wav \")"_qs});
    row("Play with an empty name", u"Command43"_qs, {}, {u"PlayFile(\"\")"_qs});
    // There is no separate stop operation in this expectation: the button sends the same tone as
    // the star key, Command18.
    row("playback Stop is the star key", u"Command44"_qs, {}, {u"SendDtmf(\"*\")"_qs});

    // With no calls, changes or trace lines expected, the row demands that the log, the controls
    // and the trace are as before the press or empty.
    row("Clear Trace calls no component", u"cmdClear"_qs, {}, {});
}

// Runs a row of pressButton_data: prepare, snapshot, press, compare. The order matters, because
// the comparison of the controls is relative to the snapshot.
void TestButtons::pressButton()
{
    QFETCH(QString, button);
    QFETCH(QVariantMap, fields);
    QFETCH(QVariantMap, results);
    QFETCH(QStringList, calls);
    QFETCH(QVariantMap, changed);
    QFETCH(QStringList, trace);

    QVERIFY(setFields(*h->form, fields));
    for (auto it = results.cbegin(); it != results.cend(); ++it)
        h->log.setResult(it.key(), it.value());
    // Taken after the fields are filled, so that the row's own input belongs to the starting state
    // and the differences left are those made by the press.
    const ControlStates before = controlStates(*h->form);

    // The click reports false for a disabled button, which ends the row here.
    QVERIFY(h->click(button));

    // Compares the whole list, so an extra call, a missing one or another order fails the row.
    QCOMPARE(callTexts(h->log), calls);
    QCOMPARE(h->traceLines(), trace);
    // None of these rows may raise an error box; the failing inputs are covered by answer and
    // acdGetList.
    QCOMPARE(h->errorBox.texts, QStringList{});
    // The expected state is the snapshot with the row's changes laid over it. This is what catches
    // a side effect on a control the row does not mention.
    QCOMPARE(controlStates(*h->form), withChanges(before, changed));
}

// Runs the ACD buttons with a true and a false result and gives the caption expected for each,
// including which follow-up reads may happen.
void TestButtons::acdCaption_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QVariantMap>("results");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("caption");

    // The texts of the first call each button makes when server and port are the only fields set;
    // the remaining arguments are empty or a combo box's initial text.
    const QString login = u"AcdLogin(\"srv\", \"8080\", \"\", \"\", \"\")"_qs;
    const QString logout = u"AcdLogout(\"srv\", \"8080\", \"Combo2\")"_qs;
    const QString ready = u"AcdReady(\"srv\", \"8080\")"_qs;
    const QString notReady = u"AcdNotReady(\"srv\", \"8080\", \"Combo1\")"_qs;
    const QString status = u"AcdQueryStatus(\"srv\", \"8080\")"_qs;
    const QString queryNotReady = u"AcdQueryNotReadyStates(\"srv\", \"8080\")"_qs;
    const QString queryLogout = u"AcdQueryLogoutStates(\"srv\", \"8080\")"_qs;

    QTest::newRow("Login true") << u"Command60"_qs << QVariantMap{{u"AcdLogin"_qs, true}}
                                << QStringList{login} << u"Login successful"_qs;
    QTest::newRow("Login false") << u"Command60"_qs << QVariantMap{{u"AcdLogin"_qs, false}}
                                 << QStringList{login} << u"Login failed"_qs;
    QTest::newRow("Logout true") << u"Command38"_qs << QVariantMap{{u"AcdLogout"_qs, true}}
                                 << QStringList{logout} << u"ACDLogout successful"_qs;
    QTest::newRow("Logout false") << u"Command38"_qs << QVariantMap{{u"AcdLogout"_qs, false}}
                                  << QStringList{logout} << u"ACDLogout failed"_qs;
    QTest::newRow("Ready true") << u"Command37"_qs << QVariantMap{{u"AcdReady"_qs, true}}
                                << QStringList{ready} << u"ACDReady successful"_qs;
    QTest::newRow("Ready false") << u"Command37"_qs << QVariantMap{{u"AcdReady"_qs, false}}
                                 << QStringList{ready} << u"ACDReady failed"_qs;
    QTest::newRow("Not Ready true") << u"Command58"_qs << QVariantMap{{u"AcdNotReady"_qs, true}}
                                    << QStringList{notReady} << u"ACDNotReady successful"_qs;
    QTest::newRow("Not Ready false") << u"Command58"_qs << QVariantMap{{u"AcdNotReady"_qs, false}}
                                     << QStringList{notReady} << u"ACDNotReady failed"_qs;
    // Blanks and markup in the status must reach the label unchanged.
    QTest::newRow("Status true shows the status text")
        << u"Command59"_qs
        << QVariantMap{{u"AcdQueryStatus"_qs, true}, {u"AcdStatus"_qs, u" Ready <b>x</b> "_qs}}
        << QStringList{status, u"AcdStatus()"_qs} << u" Ready <b>x</b> "_qs;
    // An empty status is still a success: the label is emptied and must not keep the earlier
    // caption or show a failure.
    QTest::newRow("Status true with an empty status empties the label")
        << u"Command59"_qs << QVariantMap{{u"AcdQueryStatus"_qs, true}, {u"AcdStatus"_qs, u""_qs}}
        << QStringList{status, u"AcdStatus()"_qs} << u""_qs;
    // A status is scripted although it must not be read, so a wrong read would show both in the
    // calls and in the caption.
    QTest::newRow("Status false does not read the status")
        << u"Command59"_qs << QVariantMap{{u"AcdQueryStatus"_qs, false}, {u"AcdStatus"_qs, u"unread"_qs}}
        << QStringList{status} << u"Status failed"_qs;
    // The list has two entries on purpose. The press selects the second one, and with a single
    // entry it would raise an error box, which acdCaption does not allow.
    QTest::newRow("Get not-ready true reads the list twice")
        << u"Command61"_qs
        << QVariantMap{{u"AcdQueryNotReadyStates"_qs, true}, {u"AcdNotReadyStates"_qs, u"a:b"_qs}}
        << QStringList{queryNotReady, u"AcdNotReadyStates()"_qs, u"AcdNotReadyStates()"_qs}
        << u"ACDNotReadyStates succeeded"_qs;
    // After a failed query the scripted list must stay unread, so the query is the one call
    // expected.
    QTest::newRow("Get not-ready false reads no list")
        << u"Command61"_qs
        << QVariantMap{{u"AcdQueryNotReadyStates"_qs, false}, {u"AcdNotReadyStates"_qs, u"a:b"_qs}}
        << QStringList{queryNotReady} << u"ACDNotReadyStates failed"_qs;
    QTest::newRow("Get logout true reads the list twice")
        << u"Command62"_qs
        << QVariantMap{{u"AcdQueryLogoutStates"_qs, true}, {u"AcdLogoutStates"_qs, u"a:b"_qs}}
        << QStringList{queryLogout, u"AcdLogoutStates()"_qs, u"AcdLogoutStates()"_qs}
        << u"ACDLogoutStates succeeded"_qs;
    QTest::newRow("Get logout false reads no list")
        << u"Command62"_qs
        << QVariantMap{{u"AcdQueryLogoutStates"_qs, false}, {u"AcdLogoutStates"_qs, u"a:b"_qs}}
        << QStringList{queryLogout} << u"ACDLogoutStates failed"_qs;
}

// Checks the status label after a press, along with the calls. Error boxes and trace lines must be
// absent, as the ACD buttons report their outcome in the label.
void TestButtons::acdCaption()
{
    QFETCH(QString, button);
    QFETCH(QVariantMap, results);
    QFETCH(QStringList, calls);
    QFETCH(QString, caption);

    QVERIFY(setFields(*h->form, AcdFields));
    // A caption of an earlier press, so that every outcome must replace it.
    h->form->lblAcdStatus->setText(u"earlier caption"_qs);
    for (auto it = results.cbegin(); it != results.cend(); ++it)
        h->log.setResult(it.key(), it.value());

    QVERIFY(h->click(button));

    QCOMPARE(callTexts(h->log), calls);
    QCOMPARE(h->form->lblAcdStatus->text(), caption);
    QCOMPARE(h->errorBox.texts, QStringList{});
    QCOMPARE(h->traceLines(), QStringList{});
}

// Rows for the two Get buttons. The first read of the list decides whether there is a separator.
// If so, the second read is split at ":" and its pieces are appended; if not, the second read is
// appended whole. Then the second entry of the combo box is selected, which fails with a box when
// there is just one.
void TestButtons::acdGetList_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("earlier"); // entries left by earlier presses; the second one selected
    QTest::addColumn<QString>("typed");       // typed into the combo box before the press, if not null
    // How often the button is pressed in a row; the entries of a press stay for the next one.
    QTest::addColumn<int>("presses");
    QTest::addColumn<bool>("queryResult");
    QTest::addColumn<QVariantList>("listReads"); // what the list operation returns, read by read
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("boxes");

    const QStringList none;
    const QStringList ab{u"A"_qs, u"B"_qs};
    const QStringList selectFails{InvalidPropertyValueBox};
    // Passing {} for typed gives a null string, which acdGetList takes as nothing typed; an empty
    // but non-null text would clear the box instead.
    const auto row = [](const char* name, const QString& button, const QStringList& earlier,
                        const QString& typed, int presses, bool queryResult, const QVariantList& listReads,
                        const QStringList& entries, const QString& text, const QStringList& boxes) {
        QTest::newRow(name) << button << earlier << typed << presses << queryResult << listReads << entries
                            << text << boxes;
    };
    const QString c61 = u"Command61"_qs;
    const QString c62 = u"Command62"_qs;

    // Three pieces are appended, and the entry at index 1, "B", becomes the text.
    row("A:B:C on an empty list", c61, none, {}, 1, true, {u"A:B:C"_qs, u"A:B:C"_qs},
        {u"A"_qs, u"B"_qs, u"C"_qs}, u"B"_qs, none);
    row("A:B: keeps the empty last piece", c61, none, {}, 1, true, {u"A:B:"_qs, u"A:B:"_qs},
        {u"A"_qs, u"B"_qs, u""_qs}, u"B"_qs, none);
    // ":" splits into two empty pieces. The entry at index 1 exists, so the selection succeeds and
    // the text goes from "Combo1" to empty.
    row("a lone separator gives two empty entries", c61, none, {}, 1, true, {u":"_qs, u":"_qs},
        {u""_qs, u""_qs}, u""_qs, none);
    // The separator stands at position 0, so a search that takes 0 for "not found" would add ":A"
    // as one entry.
    row("a leading separator counts as found", c61, none, {}, 1, true, {u":A"_qs, u":A"_qs},
        {u""_qs, u"A"_qs}, u"A"_qs, none);
    // " x ::y" splits into " x ", an empty piece and "y"; the empty one is at index 1 and becomes
    // the text.
    row("adjacent separators, blanks kept", c61, none, {}, 1, true, {u" x ::y"_qs, u" x ::y"_qs},
        {u" x "_qs, u""_qs, u"y"_qs}, u""_qs, none);
    // There is no entry at index 1, so the box appears and the text stays as it was. The entry
    // already added remains.
    row("one entry on an empty list cannot be selected", c61, none, {}, 1, true, {u"A"_qs, u"A"_qs},
        {u"A"_qs}, u"Combo1"_qs, selectFails);
    row("an empty list text adds one empty entry", c61, none, {}, 1, true, {u""_qs, u""_qs}, {u""_qs},
        u"Combo1"_qs, selectFails);
    // The first press leaves one A and raises the box. The second adds another A, so index 1
    // exists and is selected. Hence four reads but a single box.
    row("A pressed twice: the second A is selected", c61, none, {}, 2, true,
        {u"A"_qs, u"A"_qs, u"A"_qs, u"A"_qs}, {u"A"_qs, u"A"_qs}, u"A"_qs, selectFails);
    // The selection counts from the start of the whole list, so it lands on the old "B" and not on
    // the new "Y".
    row("X:Y appended to A,B selects B", c61, ab, {}, 1, true, {u"X:Y"_qs, u"X:Y"_qs},
        {u"A"_qs, u"B"_qs, u"X"_qs, u"Y"_qs}, u"B"_qs, none);
    // "B" is already the selected entry when "Pause" is typed over it; selecting the same index
    // again must still bring its text back.
    row("the selection replaces a typed reason", c61, ab, u"Pause"_qs, 1, true, {u"X:Y"_qs, u"X:Y"_qs},
        {u"A"_qs, u"B"_qs, u"X"_qs, u"Y"_qs}, u"B"_qs, none);
    row("a failed selection keeps a typed reason", c61, none, u"Pause"_qs, 1, true, {u"A"_qs, u"A"_qs},
        {u"A"_qs}, u"Pause"_qs, selectFails);
    row("query false leaves A,B", c61, ab, {}, 1, false, {u"X:Y"_qs}, ab, u"B"_qs, none);
    row("query false on an empty list", c61, none, {}, 1, false, {u"X:Y"_qs}, none, u"Combo1"_qs, none);
    // The two reads return different lists to tell their roles apart: "A:B" merely shows that
    // there is a separator, and the entries P, Q and R come from the second read.
    row("first read splits, entries from the second", c61, ab, {}, 1, true, {u"A:B"_qs, u"P:Q:R"_qs},
        {u"A"_qs, u"B"_qs, u"P"_qs, u"Q"_qs, u"R"_qs}, u"B"_qs, none);
    // "P" has no separator, so "Q:R" is added unsplit as one entry.
    row("first read without separator adds the second whole", c61, ab, {}, 1, true, {u"P"_qs, u"Q:R"_qs},
        {u"A"_qs, u"B"_qs, u"Q:R"_qs}, u"B"_qs, none);
    // The second read is split although it has no separator, which gives the single entry "C" and
    // therefore a failed selection.
    row("first read with separator, second without", c61, none, {}, 1, true, {u"A:B"_qs, u"C"_qs}, {u"C"_qs},
        u"Combo1"_qs, selectFails);
    row("logout reasons End:Shift:", c62, none, {}, 1, true, {u"End:Shift:"_qs, u"End:Shift:"_qs},
        {u"End"_qs, u"Shift"_qs, u""_qs}, u"Shift"_qs, none);
    row("logout reasons, one entry on an empty list", c62, none, {}, 1, true, {u"End"_qs, u"End"_qs},
        {u"End"_qs}, u"Combo2"_qs, selectFails);
    row("logout query false", c62, ab, {}, 1, false, {u"X:Y"_qs}, ab, u"B"_qs, none);
}

// Runs a row against Combo1 or Combo2. Both buttons follow the same course, so the names of the
// operations and the captions are derived from the button.
void TestButtons::acdGetList()
{
    QFETCH(QString, button);
    QFETCH(QStringList, earlier);
    QFETCH(QString, typed);
    QFETCH(int, presses);
    QFETCH(bool, queryResult);
    QFETCH(QVariantList, listReads);
    QFETCH(QStringList, entries);
    QFETCH(QString, text);
    QFETCH(QStringList, boxes);

    const bool notReady = button == u"Command61"_qs;
    const QString combo = notReady ? u"Combo1"_qs : u"Combo2"_qs;
    const QString query = notReady ? u"AcdQueryNotReadyStates"_qs : u"AcdQueryLogoutStates"_qs;
    const QString list = notReady ? u"AcdNotReadyStates"_qs : u"AcdLogoutStates"_qs;
    const QString success = notReady ? u"ACDNotReadyStates succeeded"_qs : u"ACDLogoutStates succeeded"_qs;
    const QString failure = notReady ? u"ACDNotReadyStates failed"_qs : u"ACDLogoutStates failed"_qs;

    QVERIFY(setFields(*h->form, AcdFields));
    auto* box = h->control<QComboBox>(combo);
    // Ends the row before the pointer is used if there is no combo box of that name.
    QVERIFY(box);
    if (!earlier.isEmpty()) {
        box->addItems(earlier);
        // Index 1 needs two entries, so a row's earlier list must be empty or hold at least that
        // many.
        box->setCurrentIndex(1);
    }
    // Comes after the selection, which would otherwise overwrite the typed text.
    if (!typed.isNull())
        box->setEditText(typed);
    h->log.setResult(query, queryResult);
    // The values are handed out read by read, which lets a row give the two reads of one press
    // different lists.
    h->log.queueResults(list, listReads);
    const ControlStates before = controlStates(*h->form);

    for (int i = 0; i < presses; ++i)
        QVERIFY(h->click(button));

    // For each press the query is expected, followed by two reads if it succeeds; two successful
    // presses make six calls.
    QStringList expectedCalls;
    for (int i = 0; i < presses; ++i) {
        expectedCalls.append(query + u"(\"srv\", \"8080\")"_qs);
        if (queryResult)
            expectedCalls << list + u"()"_qs << list + u"()"_qs;
    }
    QCOMPARE(callTexts(h->log), expectedCalls);
    QCOMPARE(h->errorBox.texts, boxes);
    QStringList actualEntries;
    for (int i = 0; i < box->count(); ++i)
        actualEntries.append(box->itemText(i));
    QCOMPARE(actualEntries, entries);
    QCOMPARE(box->currentText(), text);
    // The caption depends on the query alone. A press whose selection fails still reports success
    // in the label, next to the error box.
    const QString caption = queryResult ? success : failure;
    QCOMPARE(h->form->lblAcdStatus->text(), caption);
    // The other combo box, the fields and the trace stay as they were.
    QCOMPARE(controlStates(*h->form),
             withChanges(before, {{combo, text + u" ["_qs + entries.join(u'|') + u']'},
                                  {u"lblAcdStatus"_qs, caption}}));
    QCOMPARE(h->traceLines(), QStringList{});
}

// Rows for Command21, with its call id as typed. The button clears the field and disables itself
// after a successful call; after a failure of any kind tried here both stay as they were.
void TestButtons::answer_data()
{
    QTest::addColumn<QString>("callId");
    QTest::addColumn<bool>("componentFails");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("fieldAfter");
    QTest::addColumn<bool>("enabledAfter");
    QTest::addColumn<QStringList>("boxes");

    QTest::newRow("success") << u"17"_qs << false << QStringList{u"AnswerCall(17)"_qs} << u""_qs << false
                             << QStringList{};
    // The blanks are dropped and the sign is kept, so " -4 " answers call -4.
    QTest::newRow("success, blanks and minus")
        << u" -4 "_qs << false << QStringList{u"AnswerCall(-4)"_qs} << u""_qs << false << QStringList{};
    // The lowest 32-bit value is still in range; the first value too high is tried below.
    QTest::newRow("success, the most negative id")
        << u"-2147483648"_qs << false << QStringList{u"AnswerCall(-2147483648)"_qs} << u""_qs << false
        << QStringList{};
    // An empty field is not taken as 0: the conversion fails before the component is called, and
    // the button stays enabled.
    QTest::newRow("empty field") << u""_qs << false << QStringList{} << u""_qs << true
                                 << QStringList{TypeMismatchBox};
    QTest::newRow("letters") << u"abc"_qs << false << QStringList{} << u"abc"_qs << true
                             << QStringList{TypeMismatchBox};
    QTest::newRow("out of range") << u"2147483648"_qs << false << QStringList{} << u"2147483648"_qs << true
                                  << QStringList{OverflowBox};
    // The call is made and then fails. The id and the button stay, so the user can press again,
    // and the box shows the component's number and text with the markup unchanged.
    QTest::newRow("component rejects") << u"17"_qs << true << QStringList{u"AnswerCall(17)"_qs} << u"17"_qs
                                       << true << QStringList{u"Error #-5 - Call <i>gone</i>"_qs};
}

// Runs a row of answer_data and checks the field, the button and the error box together, because a
// failure must leave the first two untouched.
void TestButtons::answer()
{
    QFETCH(QString, callId);
    QFETCH(bool, componentFails);
    QFETCH(QStringList, calls);
    QFETCH(QString, fieldAfter);
    QFETCH(bool, enabledAfter);
    QFETCH(QStringList, boxes);

    // The button is disabled in a fresh window, and the click would be refused.
    h->form->Command21->setEnabled(true);
    h->form->txtCallID->setText(callId);
    if (componentFails)
        h->log.failOn(u"AnswerCall"_qs, ApiError{-5, u"Call <i>gone</i>"_qs});

    QVERIFY(h->click(u"Command21"_qs));

    QCOMPARE(callTexts(h->log), calls);
    QCOMPARE(h->form->txtCallID->text(), fieldAfter);
    QCOMPARE(h->form->Command21->isEnabled(), enabledAfter);
    QCOMPARE(h->errorBox.texts, boxes);
}

// Follows Command21 through a sequence instead of single rows: disabled at first, enabled by an
// incoming call, disabled by its own press and enabled again by the next call.
void TestButtons::answerAfterIncomingCalls()
{
    QVERIFY(!h->click(u"Command21"_qs)); // disabled when the window opens

    emit h->factory.qelt->IncomingCall(42, u"Line 1"_qs, u"Alice"_qs);
    // The second call arrives before the first is answered and replaces its id in the field, so
    // the press answers 43 and 42 is not answered.
    emit h->factory.qelt->IncomingCall(43, u"Line 2"_qs, u"Bob"_qs);
    QVERIFY(h->click(u"Command21"_qs));
    QCOMPARE(callTexts(h->log), QStringList{u"AnswerCall(43)"_qs});
    QCOMPARE(h->form->txtCallID->text(), u""_qs);
    QVERIFY(!h->click(u"Command21"_qs));

    // Resume right after Answer: the field is empty, nothing is resumed.
    QVERIFY(h->click(u"Command3"_qs));
    // The log still holds the earlier call because it is not cleared in between; an unchanged list
    // means that Resume called nothing.
    QCOMPARE(callTexts(h->log), QStringList{u"AnswerCall(43)"_qs});
    QCOMPARE(h->errorBox.texts, QStringList{TypeMismatchBox});

    emit h->factory.qelt->IncomingCall(44, u"Line 1"_qs, u"Carol"_qs);
    QCOMPARE(h->form->txtCallID->text(), u"44"_qs);
    QVERIFY(h->click(u"Command21"_qs));
    // The extra parentheses are needed because QCOMPARE is a macro and would split its arguments
    // at the comma inside the braces.
    QCOMPARE(callTexts(h->log), (QStringList{u"AnswerCall(43)"_qs, u"AnswerCall(44)"_qs}));
}

void TestButtons::muteSpeakerByKeyboard_data()
{
    QTest::addColumn<bool>("checkedBefore");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("space checks the box and sends true") << false << QStringList{u"MuteSpeaker(true)"_qs};
    QTest::newRow("space unchecks the box and sends false") << true << QStringList{u"MuteSpeaker(false)"_qs};
}

// Toggles the speaker box with the space bar, to show that the call is made for the keyboard as
// well as for the mouse.
void TestButtons::muteSpeakerByKeyboard()
{
    QFETCH(bool, checkedBefore);
    QFETCH(QStringList, calls);

    h->form->show();
    // The window has to be on screen before it can take the focus and the key.
    QVERIFY(QTest::qWaitForWindowExposed(h->form.get()));
    h->form->chkMuteSpeaker->setChecked(checkedBefore);
    // Showing the window and presetting the box may leave entries behind; clearing them leaves
    // just what the key causes.
    h->log.clear();
    h->errorBox.texts.clear();

    // A keyboard user toggles the box with the space bar; that is a click too.
    h->form->chkMuteSpeaker->setFocus();
    QTest::keyClick(h->form->chkMuteSpeaker, Qt::Key_Space);

    // The key must toggle the box once, and the call must carry the new state, not the one before.
    QCOMPARE(h->form->chkMuteSpeaker->isChecked(), !checkedBefore);
    QCOMPARE(callTexts(h->log), calls);
    QCOMPARE(h->errorBox.texts, QStringList{});
}

// Supplies main with the application object that widgets need. The class is declared in a source
// file, so the moc output has to be included after it.
QTEST_MAIN(TestButtons)
#include "tst_buttons.moc"
