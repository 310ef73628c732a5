// What the window does when a step fails: a component operation that reports
// a failure, a field that does not convert, a component that could not be
// created. Each row checks the calls that were still made, the error boxes,
// the trace and that no control changed beyond what ran before the failure.
#include "formchecks.h"
#include "formharness.h"

#include <QStandardPaths>
#include <QtTest>
#include <functional>

// Raises the failing action; false when a button could not be pressed.
using Action = std::function<bool(FormHarness&)>;
// QTest columns carry their values through QVariant, so the types used by addColumn and QFETCH
// have to be declared as metatypes. The macro must stand at global scope, which is why the unnamed
// namespace is closed before Components is declared and then opened again.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(ApiError)

namespace {

// Selects which creation failure the harness is told to simulate before the window loads. It also
// decides which of oQELT and oExtn the test expects to be null before the press.
enum class Components
{
    // Neither creation is made to fail, so both members must be set.
    Created,
    SoftphoneMissing, // creating the softphone component failed: both members stay empty
    // oQELT must still be set in this case; only oExtn is null.
    MobilityMissing,  // only the mobility component could not be created
};

} // namespace

Q_DECLARE_METATYPE(Components)

namespace {

// The button name is captured by value because the returned action is stored in the data table and
// runs much later, when the row is executed and the argument is long gone.
Action press(const QString& button)
{
    return [button](FormHarness& harness) { return harness.click(button); };
}

// These three boxes come from the window's side, not from a fake component: the conversion rows
// and the missing-component rows expect them although no operation was told to fail.
const QString TypeMismatchBox = u"Error #13 - Type mismatch"_qs;
const QString OverflowBox = u"Error #6 - Overflow"_qs;
const QString ObjectNotSetBox = u"Error #91 - Object variable not set"_qs;

// Failures the fake components report, with the box each must show.
struct Failure
{
    // The two members must be kept in step by hand. The error is what the log is told to report,
    // and the box is the exact text expected from it: number 5 with "Invalid call" must become
    // "Error #5 - Invalid call".
    ApiError error;
    QString box;
};
const Failure InvalidCall{{5, u"Invalid call"_qs}, u"Error #5 - Invalid call"_qs};
// The number is written as -2147483647 - 1 because 2147483648 does not fit an int, so a plain
// negated literal would have a wider type and could not be narrowed inside the braces. The tags in
// the description must reach the box text unchanged.
const Failure MostNegative{{-2147483647 - 1, u"<b>denied</b>"_qs}, u"Error #-2147483648 - <b>denied</b>"_qs};
// Number 0 with no description still counts as a failure and must show a box. The expected text
// keeps the separator and therefore ends in a blank.
const Failure EmptyDescription{{0, u""_qs}, u"Error #0 - "_qs};
// A negative number together with characters outside ASCII, one of them outside Latin-1 as well,
// so a narrowing text conversion on the way to the box would show up.
const Failure NonAscii{{-1, u"Ger\u00e4t belegt \u4e2d"_qs}, u"Error #-1 - Ger\u00e4t belegt \u4e2d"_qs};
// The description's own leading blank follows the separator's blank, so two blanks stand after the
// dash. Trimming or collapsing them would fail the comparison, as would losing the trailing blank.
const Failure Largest{{2147483647, u" blanks kept "_qs}, u"Error #2147483647 -  blanks kept "_qs};

// What the window sends on every DestinationPickUp, in order.
const QStringList PickUpConfiguration{
    u"SetRecordAllCalls(true)"_qs,       u"SetRecordingFileFormat(1)"_qs,
    u"SetCompressionFormat(101)"_qs,     u"SetRecordingFileDir(\"c:\\voicetemp\\\")"_qs,
    u"SetRecordingFileName(\"abc\")"_qs,
};

// Presets shared by the ACD rows. The label gets a recognisable caption before the snapshot is
// taken, so a row with no expected change proves that the failing handler left this caption alone
// rather than clearing or replacing it.
const QVariantMap AcdFields{{u"txtAcdServer"_qs, u"srv"_qs},
                            {u"txtAcdPort"_qs, u"1"_qs},
                            {u"lblAcdStatus"_qs, u"ACDReady successful"_qs}};

} // namespace

// Qt Test finds the private slots through the meta-object. Because the class with Q_OBJECT lives
// in a .cpp file, the generated moc file has to be included at the end.
class TestFailures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Paired with failure() by its name: Qt Test runs this slot first to build the table, then
    // calls failure() once per row.
    void failure_data();
    void failure();
};

void TestFailures::initTestCase()
{
    // Runs before any row creates a window, so whatever is looked up through QStandardPaths
    // resolves to the test locations instead of the user's own directories.
    QStandardPaths::setTestModeEnabled(true);
}

// Builds the table by way of small row helpers. The helpers fill the columns that are constant for
// their kind of failure, so a row spells out only the action, the failure and what must have
// happened up to it.
void TestFailures::failure_data()
{
    // The column names must match the variable names in the QFETCH lines of failure(), and the
    // order here must match the order in which the rows stream their values.
    QTest::addColumn<Action>("action");
    QTest::addColumn<Components>("components");
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<QVariantMap>("results");
    QTest::addColumn<QString>("failingOperation");
    QTest::addColumn<ApiError>("error");
    QTest::addColumn<QStringList>("calls"); // the calls made, the failing one included
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("lines");   // trace lines added before the failure
    QTest::addColumn<QVariantMap>("changed"); // controls changed before the failure

    // A component operation that reports a failure.
    const auto fails = [](const char* name, const Action& action, const QString& operation,
                          const Failure& failure, const QStringList& calls, const QVariantMap& fields = {},
                          const QVariantMap& results = {}, const QStringList& lines = {},
                          const QVariantMap& changed = {}) {
        // The streamed order follows the columns above, not the order of the lambda's parameters.
        // One failure supplies two cells: its error is injected into the operation and its box
        // becomes the single expected box.
        QTest::newRow(name) << action << Components::Created << fields << results << operation
                            << failure.error << calls << QStringList{failure.box} << lines << changed;
    };
    // A field that does not convert: nothing is called.
    const auto badField = [](const char* name, const QString& button, const QVariantMap& fields,
                             const QString& box) {
        // The empty operation name tells failure() to inject nothing, so the ApiError beside it is
        // only a filler. With an empty call list, the row fails if the handler reaches a component
        // before it has converted its fields.
        QTest::newRow(name) << press(button) << Components::Created << fields << QVariantMap{} << QString()
                            << ApiError{} << QStringList{} << QStringList{box} << QStringList{}
                            << QVariantMap{};
    };

    // ---- Trapped handlers: the component's number and description, nothing after.
    fails("Hide", press(u"Command53"_qs), u"SetVisible"_qs, InvalidCall, {u"SetVisible(false)"_qs},
          {{u"Label3"_qs, u"QELT-PC Running"_qs}});
    fails("Show", press(u"Command54"_qs), u"SetVisible"_qs, MostNegative, {u"SetVisible(true)"_qs});
    fails("Exit", press(u"Command22"_qs), u"ExitProgram"_qs, EmptyDescription, {u"ExitProgram()"_qs},
          {{u"Label3"_qs, u"QELT-PC Running"_qs}});
    fails("Make Call", press(u"Command1"_qs), u"MakeCall"_qs, NonAscii, {u"MakeCall(\"200\")"_qs},
          {{u"txtPhoneNumber"_qs, u"200"_qs}});
    // The row sets no field, so the line number 1 and the empty phone number come from the
    // window's initial state. Changing the initial text of Text16 would break this row.
    fails("Make Call from Line", press(u"Command40"_qs), u"MakeCallFromLine"_qs, Largest,
          {u"MakeCallFromLine(1, \"\")"_qs});
    // Rows that press Command21 first set the button itself to true as well as filling the id. No
    // change is expected afterwards, so both the id 3 and the button's state must survive the
    // failure.
    fails("Answer keeps field and button", press(u"Command21"_qs), u"AnswerCall"_qs, InvalidCall,
          {u"AnswerCall(3)"_qs}, {{u"Command21"_qs, true}, {u"txtCallID"_qs, u"3"_qs}});
    fails("Hold", press(u"Command4"_qs), u"HoldCall"_qs, MostNegative, {u"HoldCall()"_qs});
    fails("Resume", press(u"Command3"_qs), u"ResumeCall"_qs, EmptyDescription, {u"ResumeCall(3)"_qs},
          {{u"txtCallID"_qs, u"3"_qs}});
    fails("End Call", press(u"Command8"_qs), u"EndCall"_qs, NonAscii, {u"EndCall()"_qs});
    fails("Blind Transfer keeps the target", press(u"Command2"_qs), u"BlindTransfer"_qs, Largest,
          {u"BlindTransfer(\"200\")"_qs}, {{u"txtTransferTo"_qs, u"200"_qs}});
    fails("Blind Conference", press(u"Command5"_qs), u"BlindConference"_qs, InvalidCall,
          {u"BlindConference(\"\")"_qs});
    fails("Initiate Conference", press(u"Command45"_qs), u"InitiateConference"_qs, MostNegative,
          {u"InitiateConference(\"\")"_qs});
    fails("Complete Conference", press(u"Command46"_qs), u"CompleteConference"_qs, EmptyDescription,
          {u"CompleteConference()"_qs});
    fails("Send Softkey", press(u"cmdSendSoftkey"_qs), u"SendSoftkey"_qs, NonAscii,
          {u"SendSoftkey(\"redial\", -1, -1)"_qs});
    fails("Phone State SnapShot", press(u"Command39"_qs), u"PhoneStateSnapshot"_qs, Largest,
          {u"PhoneStateSnapshot()"_qs});
    fails("Record", press(u"Command55"_qs), u"RecordCall"_qs, InvalidCall, {u"RecordCall(9)"_qs},
          {{u"Text21"_qs, u"9"_qs}});
    fails("Activate", press(u"Command47"_qs), u"SetVoiceWithSmile"_qs, MostNegative,
          {u"SetVoiceWithSmile(true)"_qs});
    fails("Deactivate", press(u"Command48"_qs), u"SetVoiceWithSmile"_qs, EmptyDescription,
          {u"SetVoiceWithSmile(false)"_qs});
    // Each entry holds the row name, the button and the tone it sends. Key 2 is absent on purpose:
    // Command10 belongs to the handlers without a trap and has its own row further down.
    const char* const trappedKeys[][3] = {
        {"key 1", "Command9", "1"},  {"key 3", "Command11", "3"},    {"key 4", "Command12", "4"},
        {"key 5", "Command13", "5"}, {"key 6", "Command14", "6"},    {"key 7", "Command15", "7"},
        {"key 8", "Command16", "8"}, {"key 9", "Command17", "9"},    {"key star", "Command18", "*"},
        {"key 0", "Command19", "0"}, {"key hash", "Command20", "#"},
    };
    // The tone is put into the expected call text, so the entry for "key star" expects
    // SendDtmf("*") from Command18.
    for (const auto& key : trappedKeys)
        fails(key[0], press(QString::fromLatin1(key[1])), u"SendDtmf"_qs, NonAscii,
              {u"SendDtmf(\"%1\")"_qs.arg(QString::fromLatin1(key[2]))});
    fails("Off-Hook", press(u"Command7"_qs), u"OffHook"_qs, Largest, {u"OffHook()"_qs});
    fails("On-Hook", press(u"Command6"_qs), u"OnHook"_qs, InvalidCall, {u"OnHook()"_qs});
    fails("Off-hook Line", press(u"Command41"_qs), u"OffHookLine"_qs, MostNegative, {u"OffHookLine(1)"_qs});
    fails("On-Hook Line", press(u"Command42"_qs), u"OnHookLine"_qs, EmptyDescription, {u"OnHookLine(1)"_qs});

    // ACD: the label keeps its previous caption when the first operation fails.
    fails("ACD Login keeps the caption", press(u"Command60"_qs), u"AcdLogin"_qs, InvalidCall,
          {u"AcdLogin(\"srv\", \"1\", \"\", \"\", \"\")"_qs}, AcdFields);
    // Combo2 is not preset by the row; the expected third argument is the text the combo box shows
    // when the window has loaded.
    fails("ACD Logout", press(u"Command38"_qs), u"AcdLogout"_qs, MostNegative,
          {u"AcdLogout(\"srv\", \"1\", \"Combo2\")"_qs}, AcdFields);
    fails("ACD Ready", press(u"Command37"_qs), u"AcdReady"_qs, EmptyDescription,
          {u"AcdReady(\"srv\", \"1\")"_qs}, AcdFields);
    fails("ACD Not Ready", press(u"Command58"_qs), u"AcdNotReady"_qs, NonAscii,
          {u"AcdNotReady(\"srv\", \"1\", \"Combo1\")"_qs}, AcdFields);
    fails("ACD Status query", press(u"Command59"_qs), u"AcdQueryStatus"_qs, Largest,
          {u"AcdQueryStatus(\"srv\", \"1\")"_qs}, AcdFields);
    // The query is given the result true so that the handler goes on to the second operation,
    // which is the one that fails. The call list therefore holds both, and the caption must still
    // be the preset one.
    fails("ACD Status read", press(u"Command59"_qs), u"AcdStatus"_qs, InvalidCall,
          {u"AcdQueryStatus(\"srv\", \"1\")"_qs, u"AcdStatus()"_qs}, AcdFields,
          {{u"AcdQueryStatus"_qs, true}});
    fails("ACD Get not-ready query", press(u"Command61"_qs), u"AcdQueryNotReadyStates"_qs, MostNegative,
          {u"AcdQueryNotReadyStates(\"srv\", \"1\")"_qs}, AcdFields);
    // Here the caption is set between the two operations. The query succeeds and writes its
    // success text, then reading the list fails, so the label is an expected change while the list
    // contents must stay as they were.
    fails("ACD Get not-ready list read: success caption, nothing added", press(u"Command61"_qs),
          u"AcdNotReadyStates"_qs, EmptyDescription,
          {u"AcdQueryNotReadyStates(\"srv\", \"1\")"_qs, u"AcdNotReadyStates()"_qs}, AcdFields,
          {{u"AcdQueryNotReadyStates"_qs, true}}, {},
          {{u"lblAcdStatus"_qs, u"ACDNotReadyStates succeeded"_qs}});
    fails("ACD Get logout query", press(u"Command62"_qs), u"AcdQueryLogoutStates"_qs, NonAscii,
          {u"AcdQueryLogoutStates(\"srv\", \"1\")"_qs}, AcdFields);
    // Same sequence as for the not-ready states: the success caption is already written when the
    // list read fails, and it is not taken back.
    fails("ACD Get logout list read: success caption, nothing added", press(u"Command62"_qs),
          u"AcdLogoutStates"_qs, Largest,
          {u"AcdQueryLogoutStates(\"srv\", \"1\")"_qs, u"AcdLogoutStates()"_qs}, AcdFields,
          {{u"AcdQueryLogoutStates"_qs, true}}, {}, {{u"lblAcdStatus"_qs, u"ACDLogoutStates succeeded"_qs}});

    // Recording: the steps before the failing one stay sent, none after it.
    const QVariantMap fullConfiguration{{u"chkRecordAllCalls"_qs, true},
                                        {u"cmbFileFormat"_qs, u"WAV"_qs},
                                        {u"cmbCompressionFormat"_qs, u"PCM_ADPCM"_qs},
                                        {u"txtRecordingFileDir"_qs, u"d"_qs},
                                        {u"txtRecordingFileName"_qs, u"n"_qs}};
    // The first step fails, so only one call is expected although every field of the configuration
    // is filled. In the following rows WAV arrives as format 1 and PCM_ADPCM as compression 101.
    fails("Apply, Record All Calls fails", press(u"Command51"_qs), u"SetRecordAllCalls"_qs, InvalidCall,
          {u"SetRecordAllCalls(true)"_qs}, fullConfiguration);
    fails("Apply, file format fails", press(u"Command51"_qs), u"SetRecordingFileFormat"_qs, MostNegative,
          {u"SetRecordAllCalls(true)"_qs, u"SetRecordingFileFormat(1)"_qs}, fullConfiguration);
    // The directory is the fourth step, after the compression format, so three successful calls
    // come before the failing one. The file name must not be sent.
    fails("Apply, directory fails", press(u"Command51"_qs), u"SetRecordingFileDir"_qs, EmptyDescription,
          {u"SetRecordAllCalls(true)"_qs, u"SetRecordingFileFormat(1)"_qs, u"SetCompressionFormat(101)"_qs,
           u"SetRecordingFileDir(\"d\")"_qs},
          fullConfiguration);
    fails("Apply, compression fails", press(u"Command51"_qs), u"SetCompressionFormat"_qs, NonAscii,
          {u"SetRecordAllCalls(true)"_qs, u"SetRecordingFileFormat(1)"_qs, u"SetCompressionFormat(101)"_qs},
          fullConfiguration);
    // All five steps are listed because the failing call is logged too. This row fixes the
    // complete order of the sequence that the other Apply rows cut short.
    fails("Apply, file name fails last", press(u"Command51"_qs), u"SetRecordingFileName"_qs, Largest,
          {u"SetRecordAllCalls(true)"_qs, u"SetRecordingFileFormat(1)"_qs, u"SetCompressionFormat(101)"_qs,
           u"SetRecordingFileDir(\"d\")"_qs, u"SetRecordingFileName(\"n\")"_qs},
          fullConfiguration);
    fails("Start", press(u"Command49"_qs), u"SetRecording"_qs, NonAscii, {u"SetRecording(true)"_qs});
    fails("Stop recording", press(u"Command50"_qs), u"SetRecording"_qs, Largest, {u"SetRecording(false)"_qs});
    fails("Play", press(u"Command43"_qs), u"PlayFile"_qs, InvalidCall, {u"PlayFile(\"\")"_qs});
    // Stopping playback sends the star tone, so the operation made to fail is SendDtmf, the same
    // one the key buttons use.
    fails("Stop playback", press(u"Command44"_qs), u"SendDtmf"_qs, MostNegative, {u"SendDtmf(\"*\")"_qs});

    // ---- Handlers without a trap: not taken as success, nothing after, the same box.
    fails("key 2", press(u"Command10"_qs), u"SendDtmf"_qs, InvalidCall, {u"SendDtmf(\"2\")"_qs});
    fails("Park Active Call", press(u"Command33"_qs), u"ParkCall"_qs, MostNegative, {u"ParkCall()"_qs});
    fails("PickUp", press(u"Command26"_qs), u"PickUp"_qs, EmptyDescription, {u"PickUp()"_qs});
    fails("Redial", press(u"Command25"_qs), u"Redial"_qs, NonAscii, {u"Redial()"_qs});
    fails("Messages", press(u"Command24"_qs), u"ShowMessages"_qs, Largest, {u"ShowMessages()"_qs});
    fails("Meet", press(u"Command34"_qs), u"MeetMe"_qs, InvalidCall, {u"MeetMe(\"8000\")"_qs},
          {{u"txtMeetMe"_qs, u"8000"_qs}});
    fails("Initiate Transfer", press(u"Command35"_qs), u"InitiateTransfer"_qs, MostNegative,
          {u"InitiateTransfer(\"\")"_qs});
    fails("Complete Transfer", press(u"Command36"_qs), u"CompleteTransfer"_qs, EmptyDescription,
          {u"CompleteTransfer()"_qs});
    fails("Microphone Volume Up", press(u"Command29"_qs), u"MicVolumeUp"_qs, NonAscii, {u"MicVolumeUp()"_qs});
    fails("Microphone Volume Down", press(u"Command30"_qs), u"MicVolumeDown"_qs, Largest,
          {u"MicVolumeDown()"_qs});
    // Mute and UnMute share one operation and differ only in the argument, 1 or 0. The call text
    // is what tells the two rows apart.
    fails("Mute", press(u"Command27"_qs), u"MuteMic"_qs, InvalidCall, {u"MuteMic(1)"_qs});
    fails("UnMute", press(u"Command28"_qs), u"MuteMic"_qs, MostNegative, {u"MuteMic(0)"_qs});
    fails("Speaker Volume Up", press(u"Command31"_qs), u"SpeakerVolumeUp"_qs, EmptyDescription,
          {u"SpeakerVolumeUp()"_qs});
    fails("Speaker Volume Down", press(u"Command32"_qs), u"SpeakerVolumeDown"_qs, NonAscii,
          {u"SpeakerVolumeDown()"_qs});
    // The click flips the check box before the component reports its failure, and the handler does
    // not flip it back. The new state is therefore listed as an expected change; the empty braces
    // stand for fields, results and trace lines.
    fails("Mute Speaker keeps its new state", press(u"chkMuteSpeaker"_qs), u"MuteSpeaker"_qs, Largest,
          {u"MuteSpeaker(true)"_qs}, {}, {}, {}, {{u"chkMuteSpeaker"_qs, u"checked"_qs}});
    fails("Run Program", press(u"Command23"_qs), u"RunProgram"_qs, InvalidCall, {u"RunProgram()"_qs},
          {{u"Label3"_qs, u"QELT-PC Running"_qs}});
    fails("Run Silent", press(u"Command52"_qs), u"RunSilent"_qs, MostNegative, {u"RunSilent()"_qs});
    // The operation is given the result true as well as the failure. A handler that looked only at
    // the result would treat the login as done and write a trace line, which the empty line list
    // would catch.
    fails("Mobility Login writes no line", press(u"Command56"_qs), u"Extn.Login"_qs, EmptyDescription,
          {u"Extn.Login(\"s\", \"\", \"\")"_qs}, {{u"txtExtMobilityServer"_qs, u"s"_qs}},
          {{u"Extn.Login"_qs, true}});
    // As with the login, the preset result true must not outweigh the reported failure.
    fails("Mobility Logout writes no line", press(u"Command57"_qs), u"Extn.Logout"_qs, NonAscii,
          {u"Extn.Logout(\"\", \"u\", \"\")"_qs}, {{u"txtExtMobilityUID"_qs, u"u"_qs}},
          {{u"Extn.Logout"_qs, true}});

    // ---- Event handlers: none traps; the steps after the failing one do not run.
    const QString pickUpLine = u"Event Destination -> AnsweredCall ID : 4"_qs;
    // Component events have no button, so the action emits the fake's signal directly. It returns
    // true because there is no press that could go wrong.
    const Action pickUp = [](FormHarness& harness) {
        // The checks run straight after the action returns, so the window's handler must have
        // finished within this emit. A queued connection would leave the call list empty.
        emit harness.factory.qelt->DestinationPickUp(4);
        return true;
    };
    // The trace line is expected even though the very first call fails, because the handler writes
    // it before it starts on the recording configuration.
    fails("DestinationPickUp, Record All Calls fails", pickUp, u"SetRecordAllCalls"_qs, InvalidCall,
          {u"SetRecordAllCalls(true)"_qs}, {}, {}, {pickUpLine});
    // Compression is the third step, so the directory and the file name must be missing from the
    // calls.
    fails("DestinationPickUp, compression fails", pickUp, u"SetCompressionFormat"_qs, MostNegative,
          {u"SetRecordAllCalls(true)"_qs, u"SetRecordingFileFormat(1)"_qs, u"SetCompressionFormat(101)"_qs},
          {}, {}, {pickUpLine});
    fails("DestinationPickUp, file name fails last", pickUp, u"SetRecordingFileName"_qs, NonAscii,
          PickUpConfiguration, {}, {}, {pickUpLine});
    // The line needs the reason code, so the code is read first. When that read fails there is
    // nothing to write, and the call list holds just the read.
    fails("evLogin false, reason code fails: no line",
          [](FormHarness& harness) {
              emit harness.factory.extn->evLogin(false);
              return true;
          },
          u"Extn.LastErrorCode"_qs, EmptyDescription, {u"Extn.LastErrorCode()"_qs});
    fails("evLogout false, reason code fails: no line",
          [](FormHarness& harness) {
              emit harness.factory.extn->evLogout(false);
              return true;
          },
          u"Extn.LastErrorCode"_qs, Largest, {u"Extn.LastErrorCode()"_qs});

    // ---- Conversions that fail: nothing is called.
    badField("Make Call from Line, empty line", u"Command40"_qs, {{u"Text16"_qs, u""_qs}}, TypeMismatchBox);
    // Text that is no number is a type mismatch, whereas a number too large for the target type is
    // an overflow. The rows below keep the two boxes apart.
    badField("Make Call from Line, letters", u"Command40"_qs, {{u"Text16"_qs, u"one"_qs}}, TypeMismatchBox);
    // One more than 2147483647, the largest 32-bit signed value, so this is the nearest whole
    // number that must overflow.
    badField("Make Call from Line, out of range", u"Command40"_qs, {{u"Text16"_qs, u"2147483648"_qs}},
             OverflowBox);
    // No field is preset, so the row relies on txtCallID being empty when the window has loaded.
    badField("Resume, empty id", u"Command3"_qs, {}, TypeMismatchBox);
    // The leading digits must not be accepted on their own: a lenient parser would read 12 and go
    // on to resume that call.
    badField("Resume, letters after digits", u"Command3"_qs, {{u"txtCallID"_qs, u"12abc"_qs}},
             TypeMismatchBox);
    badField("Answer, letters", u"Command21"_qs, {{u"Command21"_qs, true}, {u"txtCallID"_qs, u"x"_qs}},
             TypeMismatchBox);
    badField("Record, empty id", u"Command55"_qs, {}, TypeMismatchBox);
    // One less than -2147483648, the lower end of the same range.
    badField("Record, below the range", u"Command55"_qs, {{u"Text21"_qs, u"-2147483649"_qs}}, OverflowBox);
    badField("Off-hook Line, empty", u"Command41"_qs, {{u"Text14"_qs, u""_qs}}, TypeMismatchBox);
    badField("Off-hook Line, letters", u"Command41"_qs, {{u"Text14"_qs, u"two"_qs}}, TypeMismatchBox);
    badField("On-Hook Line, blanks only", u"Command42"_qs, {{u"Text15"_qs, u"   "_qs}}, TypeMismatchBox);
    // The value lies above 2147483647 only by a fraction, and rounding takes it to 2147483648. A
    // range check made on a truncated value would let it pass as 2147483647.
    badField("On-Hook Line, rounds out of range", u"Command42"_qs, {{u"Text15"_qs, u"2147483647.5"_qs}},
             OverflowBox);
    badField("Send Softkey, line id out of range", u"cmdSendSoftkey"_qs,
             {{u"txtSKLineID"_qs, u"99999999999"_qs}}, OverflowBox);
    // The line id is given the valid value 1 so that the overflow can come only from the call id.
    // Without any presets both ids are sent as -1, as the Send Softkey row above shows.
    badField("Send Softkey, call id out of range", u"cmdSendSoftkey"_qs,
             {{u"txtSKLineID"_qs, u"1"_qs}, {u"txtSKCallID"_qs, u"-3000000000"_qs}}, OverflowBox);

    // ---- Component members left empty by a failed start-up: every press
    // reports the object-not-set failure and reaches no component.
    const QStringList softphoneButtons{
        u"Command23"_qs, u"Command52"_qs, u"Command53"_qs,      u"Command54"_qs,      u"Command22"_qs,
        u"Command1"_qs,  u"Command40"_qs, u"Command21"_qs,      u"Command4"_qs,       u"Command3"_qs,
        u"Command8"_qs,  u"Command2"_qs,  u"Command35"_qs,      u"Command36"_qs,      u"Command5"_qs,
        u"Command45"_qs, u"Command46"_qs, u"cmdSendSoftkey"_qs, u"Command33"_qs,      u"Command26"_qs,
        u"Command25"_qs, u"Command24"_qs, u"Command9"_qs,       u"Command10"_qs,      u"Command11"_qs,
        u"Command12"_qs, u"Command13"_qs, u"Command14"_qs,      u"Command15"_qs,      u"Command16"_qs,
        u"Command17"_qs, u"Command18"_qs, u"Command19"_qs,      u"Command20"_qs,      u"Command7"_qs,
        u"Command6"_qs,  u"Command41"_qs, u"Command42"_qs,      u"Command34"_qs,      u"Command39"_qs,
        u"Command47"_qs, u"Command48"_qs, u"Command55"_qs,      u"Command60"_qs,      u"Command38"_qs,
        u"Command59"_qs, u"Command37"_qs, u"Command58"_qs,      u"Command61"_qs,      u"Command62"_qs,
        u"Command29"_qs, u"Command30"_qs, u"Command27"_qs,      u"Command28"_qs,      u"Command31"_qs,
        u"Command32"_qs, u"Command51"_qs, u"Command49"_qs,      u"Command50"_qs,      u"Command43"_qs,
        u"Command44"_qs, u"Command56"_qs, u"Command57"_qs,      u"chkMuteSpeaker"_qs,
    };
    // Every field converts, so that only the missing component can fail.
    const QVariantMap convertible{
        {u"Command21"_qs, true}, {u"txtCallID"_qs, u"1"_qs}, {u"Text21"_qs, u"1"_qs}};
    // The same presets go into each row, whether or not its button reads them. The empty call list
    // then shows that the handler stopped before any operation.
    for (const QString& button : softphoneButtons) {
        // The check box is the one control that changes by being clicked, with or without a
        // component behind it.
        const QVariantMap changed = button == u"chkMuteSpeaker"_qs
                                        ? QVariantMap{{u"chkMuteSpeaker"_qs, u"checked"_qs}}
                                        : QVariantMap{};
        // addRow formats the button name into the row name, which keeps the rows distinct and
        // names the button in a failure report.
        QTest::addRow("no components: %s", qPrintable(button))
            << press(button) << Components::SoftphoneMissing << convertible << QVariantMap{} << QString()
            << ApiError{} << QStringList{} << QStringList{ObjectNotSetBox} << QStringList{} << changed;
    }
    // With the softphone component present, only the two mobility buttons can meet an empty
    // member, so no others are tried here. Their login fields stay at the initial state because no
    // conversion is involved.
    for (const char* button : {"Command56", "Command57"})
        QTest::addRow("no mobility component: %s", button)
            << press(QString::fromLatin1(button)) << Components::MobilityMissing << QVariantMap{}
            << QVariantMap{} << QString() << ApiError{} << QStringList{} << QStringList{ObjectNotSetBox}
            << QStringList{} << QVariantMap{};
    // A field that does not convert fails before the missing component is reached.
    const auto badFieldFirst = [](const char* name, const QString& button, const QVariantMap& fields,
                                  const QString& box) {
        // Differs from badField only in the missing component. Both failures are now possible, and
        // expecting the conversion's box instead of the object-not-set box pins down which one the
        // handler meets first.
        QTest::newRow(name) << press(button) << Components::SoftphoneMissing << fields << QVariantMap{}
                            << QString() << ApiError{} << QStringList{} << QStringList{box} << QStringList{}
                            << QVariantMap{};
    };
    badFieldFirst("no components: Make Call from Line converts first", u"Command40"_qs,
                  {{u"Text16"_qs, u"x"_qs}}, TypeMismatchBox);
    badFieldFirst("no components: Answer converts first", u"Command21"_qs,
                  {{u"Command21"_qs, true}, {u"txtCallID"_qs, u""_qs}}, TypeMismatchBox);
    // 4294967296 is 2 to the power of 32, which would become 0 if it were cut down to 32 bits. The
    // overflow box shows that the range is checked and the value is not wrapped.
    badFieldFirst("no components: Resume converts first", u"Command3"_qs,
                  {{u"txtCallID"_qs, u"4294967296"_qs}}, OverflowBox);
    badFieldFirst("no components: Record converts first", u"Command55"_qs, {}, TypeMismatchBox);
    badFieldFirst("no components: Off-hook Line converts first", u"Command41"_qs, {{u"Text14"_qs, u""_qs}},
                  TypeMismatchBox);
    // A sign without digits is a type mismatch, not zero.
    badFieldFirst("no components: On-Hook Line converts first", u"Command42"_qs, {{u"Text15"_qs, u"-"_qs}},
                  TypeMismatchBox);
    badFieldFirst("no components: Send Softkey converts first", u"cmdSendSoftkey"_qs,
                  {{u"txtSKCallID"_qs, u"3000000000"_qs}}, OverflowBox);
    // The counterpart to the rows above: this button uses no component, so it must work without
    // one and no box may appear.
    QTest::newRow("no components: Clear Trace shows nothing")
        << press(u"cmdClear"_qs) << Components::SoftphoneMissing << QVariantMap{} << QVariantMap{}
        << QString() << ApiError{} << QStringList{} << QStringList{} << QStringList{} << QVariantMap{};
}

// Runs one row in a fixed order: arrange the creation failure, load, discard what start-up left
// behind, preset fields and results, take snapshots, act, then compare. Moving a step across the
// snapshots changes what counts as an effect of the action.
void TestFailures::failure()
{
    QFETCH(Action, action);
    QFETCH(Components, components);
    QFETCH(QVariantMap, fields);
    QFETCH(QVariantMap, results);
    QFETCH(QString, failingOperation);
    QFETCH(ApiError, error);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, lines);
    QFETCH(QVariantMap, changed);

    // A new window, log and error box for each row, so an injected failure or a changed control
    // cannot leak into the next one.
    FormHarness harness;
    // Has to be set before load(), which is where the components are created. No separate failure
    // is set for the mobility component, yet oExtn is expected to stay empty too.
    if (components == Components::SoftphoneMissing)
        harness.factory.failQELTApi = ApiError{429, u"cannot create"_qs};
    if (components == Components::MobilityMissing)
        harness.factory.failMobilityClient = ApiError{429, u"cannot create"_qs};
    harness.load();
    // Loading may log calls and show boxes of its own, for instance for a component that could not
    // be created. They are dropped here so that the comparisons below see only what the action
    // caused.
    harness.log.clear();
    harness.errorBox.texts.clear();
    harness.errorBox.captions.clear();
    // Confirms the starting point before anything is pressed. Without it, a row for a missing
    // component could run against a window that has one and mislead about the cause.
    QCOMPARE(harness.form->oQELT == nullptr, components == Components::SoftphoneMissing);
    // oExtn is null in both failure cases, hence the test for anything other than Created.
    QCOMPARE(harness.form->oExtn == nullptr, components != Components::Created);
    // Presets are applied before the snapshots, so they do not count as changes. A preset that
    // cannot be applied ends the row here instead of testing the wrong input.
    QVERIFY(setFields(*harness.form, fields));
    for (auto it = results.cbegin(); it != results.cend(); ++it)
        harness.log.setResult(it.key(), it.value());
    // Injected only after loading, so start-up itself cannot trip over it. Rows for conversions
    // and missing components leave the name empty and skip this.
    if (!failingOperation.isEmpty())
        harness.log.failOn(failingOperation, error);
    // Lines already in the trace are kept as a baseline, so a row lists only the lines its action
    // adds.
    const QStringList older = harness.traceLines();
    const ControlStates before = controlStates(*harness.form);

    // A button that could not be pressed ends the row here; otherwise a row that expects no calls
    // might seem to pass without its handler having run.
    QVERIFY(action(harness));

    // An exact comparison in order, which is how a call made after the failing one is noticed.
    QCOMPARE(callTexts(harness.log), calls);
    QCOMPARE(harness.errorBox.texts, boxes);
    // Builds one caption per expected box: one box needs a single "QELT API Tester", and a row
    // without boxes needs an empty list.
    QCOMPARE(harness.errorBox.captions, QStringList(boxes.size(), u"QELT API Tester"_qs));
    QCOMPARE(harness.traceLines(), older + lines);
    // Compares the recorded state of the controls, not just those the row names. Expected changes
    // are laid over the earlier snapshot, so both an unlisted change and a listed one that did not
    // happen fail the row.
    QCOMPARE(controlStates(*harness.form), withChanges(before, changed));
}

// Supplies main() and the application object, which must exist before the first row builds its
// window.
QTEST_MAIN(TestFailures)
#include "tst_failures.moc"
