/*
 * Wraps the two outside components so that each call made through a wrapper is also logged. A
 * wrapper derives from the component's own class and can stand in its place; every method hands
 * the recorder the operation's name, its arguments as text and a lambda that makes the real call
 * on the wrapped object, then returns what comes back. CallRecorder ties a CallLog to one
 * component name and supplies the argument texts. Passwords are the exception to the pattern: a
 * placeholder goes into the argument list, and the real value is passed on separately.
 */
#include "core/app/recordedcomponents.h"

// The log is kept by reference, since a CallLog cannot be copied, so it must outlive the recorder.
// The component name is fixed here for all calls of this recorder.
CallRecorder::CallRecorder(CallLog& log, QString component) : m_log(log), m_component(std::move(component))
{
}

// The quotes make an empty argument visible as "" and set the text "5" apart from the number 5.
// For a long value, the note about its length ends up inside the quotes.
QString CallRecorder::text(const QString& value)
{
    // Cut before it is joined: a field may hold megabytes.
    return QLatin1Char('"') + CallLog::bounded(value) + QLatin1Char('"');
}

QString CallRecorder::number(qint32 value)
{
    // Plain decimal digits without grouping, whatever the locale; -1 reads as -1.
    return QString::number(value);
}

QString CallRecorder::flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Replaces each occurrence of the password, not just the first: with the password "1234", the text
// "user 1234 refused" becomes "user ••• refused". The text is taken by value, so the caller's
// string stays unchanged.
QString CallRecorder::masked(QString text, const QString& password)
{
    // Replacing an empty string would match between all characters and scatter bullets through the
    // text, so an empty password leaves it alone.
    if (!password.isEmpty())
        text.replace(password, CallLog::maskedSecret());
    return text;
}

// Takes the component by reference and does not own it: both inner and log must live as long as
// this wrapper is used.
RecordingQeltApi::RecordingQeltApi(QELTApi& inner, CallLog& log, QObject* parent)
    : QELTApi(parent), m_inner(inner), m_recorder(log, QStringLiteral("QELTApi"))
{
}

RecordingQeltApi::~RecordingQeltApi() = default;

bool RecordingQeltApi::AcdLogin(const QString& server, const QString& port, const QString& userId,
                                const QString& password, const QString& extension)
{
    // asSecret takes no argument, so the password cannot slip into the list by mistake; its place
    // still shows that one was given. The last argument of record hands over the password apart
    // from the list. Any new method with a password needs both.
    return record(
        QStringLiteral("AcdLogin"),
        {asText(server), asText(port), asText(userId), asSecret(), asText(extension)},
        [&] { return m_inner.AcdLogin(server, port, userId, password, extension); }, password);
}

bool RecordingQeltApi::AcdReady(const QString& server, const QString& port)
{
    // The lambda captures the parameters by reference, so it has to run before this method
    // returns. The same holds for every method below.
    return record(QStringLiteral("AcdReady"), {asText(server), asText(port)},
                  [&] { return m_inner.AcdReady(server, port); });
}

bool RecordingQeltApi::AcdQueryNotReadyStates(const QString& server, const QString& port)
{
    // Returns only whether the query succeeded or not as a bool; the text comes from
    // AcdNotReadyStates, a separate call that is recorded under its own name.
    return record(QStringLiteral("AcdQueryNotReadyStates"), {asText(server), asText(port)},
                  [&] { return m_inner.AcdQueryNotReadyStates(server, port); });
}

QString RecordingQeltApi::AcdNotReadyStates()
{
    // An empty list stands for a call without arguments. The returned string is passed back to the
    // caller as the component gave it.
    return record(QStringLiteral("AcdNotReadyStates"), {}, [&] { return m_inner.AcdNotReadyStates(); });
}

bool RecordingQeltApi::AcdQueryLogoutStates(const QString& server, const QString& port)
{
    return record(QStringLiteral("AcdQueryLogoutStates"), {asText(server), asText(port)},
                  [&] { return m_inner.AcdQueryLogoutStates(server, port); });
}

QString RecordingQeltApi::AcdLogoutStates()
{
    return record(QStringLiteral("AcdLogoutStates"), {}, [&] { return m_inner.AcdLogoutStates(); });
}

bool RecordingQeltApi::AcdLogout(const QString& server, const QString& port, const QString& reason)
{
    // The reason is forwarded as text without a check, so an empty one reaches the component and
    // appears in the log as an empty text.
    return record(QStringLiteral("AcdLogout"), {asText(server), asText(port), asText(reason)},
                  [&] { return m_inner.AcdLogout(server, port, reason); });
}

bool RecordingQeltApi::AcdNotReady(const QString& server, const QString& port, const QString& reason)
{
    return record(QStringLiteral("AcdNotReady"), {asText(server), asText(port), asText(reason)},
                  [&] { return m_inner.AcdNotReady(server, port, reason); });
}

bool RecordingQeltApi::AcdQueryStatus(const QString& server, const QString& port)
{
    // As with the other query methods, the bool is all that returns here, and AcdStatus fetches
    // the text.
    return record(QStringLiteral("AcdQueryStatus"), {asText(server), asText(port)},
                  [&] { return m_inner.AcdQueryStatus(server, port); });
}

QString RecordingQeltApi::AcdStatus()
{
    return record(QStringLiteral("AcdStatus"), {}, [&] { return m_inner.AcdStatus(); });
}

void RecordingQeltApi::AnswerCall(qint32 callId)
{
    // Returning the result of record is allowed in a void method because the lambda itself yields
    // void; this lets one pattern serve all methods, with or without a value.
    return record(QStringLiteral("AnswerCall"), {asNumber(callId)},
                  [&] { return m_inner.AnswerCall(callId); });
}

void RecordingQeltApi::MuteSpeaker(bool mute)
{
    // Logged as true or false, unlike MuteMic below, whose state is a number.
    return record(QStringLiteral("MuteSpeaker"), {asFlag(mute)}, [&] { return m_inner.MuteSpeaker(mute); });
}

void RecordingQeltApi::BlindConference(const QString& number)
{
    return record(QStringLiteral("BlindConference"), {asText(number)},
                  [&] { return m_inner.BlindConference(number); });
}

void RecordingQeltApi::EndCall()
{
    // No call id is passed or logged, since the operation takes none.
    return record(QStringLiteral("EndCall"), {}, [&] { return m_inner.EndCall(); });
}

void RecordingQeltApi::HoldCall()
{
    return record(QStringLiteral("HoldCall"), {}, [&] { return m_inner.HoldCall(); });
}

void RecordingQeltApi::MakeCall(const QString& number)
{
    // The number is a string and is forwarded exactly as given, with any leading zeros or signs;
    // nothing is parsed here.
    return record(QStringLiteral("MakeCall"), {asText(number)}, [&] { return m_inner.MakeCall(number); });
}

void RecordingQeltApi::OffHook()
{
    return record(QStringLiteral("OffHook"), {}, [&] { return m_inner.OffHook(); });
}

void RecordingQeltApi::OnHook()
{
    return record(QStringLiteral("OnHook"), {}, [&] { return m_inner.OnHook(); });
}

void RecordingQeltApi::MakeCallFromLine(qint32 line, const QString& number)
{
    // The list must follow the parameter order by hand, as the compiler does not compare it with
    // the forwarded call: line first as a number, then the dialled number as text.
    return record(QStringLiteral("MakeCallFromLine"), {asNumber(line), asText(number)},
                  [&] { return m_inner.MakeCallFromLine(line, number); });
}

void RecordingQeltApi::OffHookLine(qint32 line)
{
    return record(QStringLiteral("OffHookLine"), {asNumber(line)}, [&] { return m_inner.OffHookLine(line); });
}

void RecordingQeltApi::OnHookLine(qint32 line)
{
    return record(QStringLiteral("OnHookLine"), {asNumber(line)}, [&] { return m_inner.OnHookLine(line); });
}

void RecordingQeltApi::ResumeCall(qint32 callId)
{
    // The id is not checked, so a value such as -1, which NumericOrMinusOne gives for text that is
    // no number, is logged and forwarded too.
    return record(QStringLiteral("ResumeCall"), {asNumber(callId)},
                  [&] { return m_inner.ResumeCall(callId); });
}

void RecordingQeltApi::RecordCall(qint32 callId)
{
    return record(QStringLiteral("RecordCall"), {asNumber(callId)},
                  [&] { return m_inner.RecordCall(callId); });
}

void RecordingQeltApi::SendDtmf(const QString& digit)
{
    // The digit is a string, so 5 is logged in text form, and characters that are not digits pass
    // through as well.
    return record(QStringLiteral("SendDtmf"), {asText(digit)}, [&] { return m_inner.SendDtmf(digit); });
}

void RecordingQeltApi::BlindTransfer(const QString& number)
{
    return record(QStringLiteral("BlindTransfer"), {asText(number)},
                  [&] { return m_inner.BlindTransfer(number); });
}

void RecordingQeltApi::PhoneStateSnapshot()
{
    return record(QStringLiteral("PhoneStateSnapshot"), {}, [&] { return m_inner.PhoneStateSnapshot(); });
}

void RecordingQeltApi::ShowMessages()
{
    return record(QStringLiteral("ShowMessages"), {}, [&] { return m_inner.ShowMessages(); });
}

void RecordingQeltApi::ParkCall()
{
    return record(QStringLiteral("ParkCall"), {}, [&] { return m_inner.ParkCall(); });
}

void RecordingQeltApi::SpeakerVolumeUp()
{
    return record(QStringLiteral("SpeakerVolumeUp"), {}, [&] { return m_inner.SpeakerVolumeUp(); });
}

void RecordingQeltApi::SpeakerVolumeDown()
{
    return record(QStringLiteral("SpeakerVolumeDown"), {}, [&] { return m_inner.SpeakerVolumeDown(); });
}

void RecordingQeltApi::MicVolumeUp()
{
    return record(QStringLiteral("MicVolumeUp"), {}, [&] { return m_inner.MicVolumeUp(); });
}

void RecordingQeltApi::MicVolumeDown()
{
    return record(QStringLiteral("MicVolumeDown"), {}, [&] { return m_inner.MicVolumeDown(); });
}

void RecordingQeltApi::MeetMe(const QString& number)
{
    return record(QStringLiteral("MeetMe"), {asText(number)}, [&] { return m_inner.MeetMe(number); });
}

void RecordingQeltApi::MuteMic(qint32 state)
{
    // A whole number rather than a flag: values other than 0 and 1 are logged and forwarded
    // unchanged.
    return record(QStringLiteral("MuteMic"), {asNumber(state)}, [&] { return m_inner.MuteMic(state); });
}

void RecordingQeltApi::Redial()
{
    return record(QStringLiteral("Redial"), {}, [&] { return m_inner.Redial(); });
}

void RecordingQeltApi::InitiateTransfer(const QString& number)
{
    // The wrapper remembers nothing between this call and CompleteTransfer. Each is forwarded on
    // its own, and their order is left to the caller.
    return record(QStringLiteral("InitiateTransfer"), {asText(number)},
                  [&] { return m_inner.InitiateTransfer(number); });
}

void RecordingQeltApi::CompleteTransfer()
{
    return record(QStringLiteral("CompleteTransfer"), {}, [&] { return m_inner.CompleteTransfer(); });
}

void RecordingQeltApi::PickUp()
{
    return record(QStringLiteral("PickUp"), {}, [&] { return m_inner.PickUp(); });
}

void RecordingQeltApi::ExitProgram()
{
    // Only the wrapped component is told. The wrapper itself changes no state and still refers to
    // the same object afterwards.
    return record(QStringLiteral("ExitProgram"), {}, [&] { return m_inner.ExitProgram(); });
}

void RecordingQeltApi::PlayFile(const QString& fileName)
{
    return record(QStringLiteral("PlayFile"), {asText(fileName)}, [&] { return m_inner.PlayFile(fileName); });
}

void RecordingQeltApi::RunProgram()
{
    return record(QStringLiteral("RunProgram"), {}, [&] { return m_inner.RunProgram(); });
}

void RecordingQeltApi::RunSilent()
{
    return record(QStringLiteral("RunSilent"), {}, [&] { return m_inner.RunSilent(); });
}

void RecordingQeltApi::InitiateConference(const QString& number)
{
    // As with a transfer, starting and completing are two independent calls, and no check here
    // links them.
    return record(QStringLiteral("InitiateConference"), {asText(number)},
                  [&] { return m_inner.InitiateConference(number); });
}

void RecordingQeltApi::CompleteConference()
{
    return record(QStringLiteral("CompleteConference"), {}, [&] { return m_inner.CompleteConference(); });
}

void RecordingQeltApi::SetVoiceWithSmile(bool on)
{
    return record(QStringLiteral("SetVoiceWithSmile"), {asFlag(on)},
                  [&] { return m_inner.SetVoiceWithSmile(on); });
}

void RecordingQeltApi::SetRecordAllCalls(bool on)
{
    // RecordCall, SetRecordAllCalls and SetRecording are separate operations with similar names,
    // so the name given here must match the method called in the lambda or the log would mislead.
    return record(QStringLiteral("SetRecordAllCalls"), {asFlag(on)},
                  [&] { return m_inner.SetRecordAllCalls(on); });
}

void RecordingQeltApi::SetRecording(bool on)
{
    return record(QStringLiteral("SetRecording"), {asFlag(on)}, [&] { return m_inner.SetRecording(on); });
}

void RecordingQeltApi::SetRecordingFileDir(const QString& dir)
{
    // Directory and file name are set by separate calls and are neither joined nor checked here.
    return record(QStringLiteral("SetRecordingFileDir"), {asText(dir)},
                  [&] { return m_inner.SetRecordingFileDir(dir); });
}

void RecordingQeltApi::SetRecordingFileName(const QString& fileName)
{
    return record(QStringLiteral("SetRecordingFileName"), {asText(fileName)},
                  [&] { return m_inner.SetRecordingFileName(fileName); });
}

void RecordingQeltApi::SetRecordingFileFormat(qint32 format)
{
    // The format is logged as the bare number, with no name for it, and its range is not checked.
    return record(QStringLiteral("SetRecordingFileFormat"), {asNumber(format)},
                  [&] { return m_inner.SetRecordingFileFormat(format); });
}

void RecordingQeltApi::SetCompressionFormat(qint32 format)
{
    return record(QStringLiteral("SetCompressionFormat"), {asNumber(format)},
                  [&] { return m_inner.SetCompressionFormat(format); });
}

void RecordingQeltApi::SetVisible(bool visible)
{
    return record(QStringLiteral("SetVisible"), {asFlag(visible)},
                  [&] { return m_inner.SetVisible(visible); });
}

void RecordingQeltApi::SendSoftkey(const QString& softkey, qint32 lineId, qint32 callId)
{
    // lineId and callId have the same type, so swapping them would still compile; keep the order
    // the same in the list and in the forwarded call.
    return record(QStringLiteral("SendSoftkey"), {asText(softkey), asNumber(lineId), asNumber(callId)},
                  [&] { return m_inner.SendSoftkey(softkey, lineId, callId); });
}

// The same arrangement as for the other component, under its own component name, so both wrappers
// can share one log and their rows stay distinguishable.
RecordingMobilityClient::RecordingMobilityClient(MobilityClient& inner, CallLog& log, QObject* parent)
    : MobilityClient(parent), m_inner(inner), m_recorder(log, QStringLiteral("MobilityClient"))
{
}

RecordingMobilityClient::~RecordingMobilityClient() = default;

bool RecordingMobilityClient::Login(const QString& server, const QString& userId, const QString& password)
{
    // The placeholder stands third in the list, where the password is in the call, while the
    // lambda sends the real one to the component.
    return m_recorder.record(
        QStringLiteral("Login"),
        {CallRecorder::text(server), CallRecorder::text(userId), CallRecorder::secret()},
        [&] { return m_inner.Login(server, userId, password); }, password);
}

bool RecordingMobilityClient::Logout(const QString& server, const QString& userId, const QString& password)
{
    // Logging out takes the password as well, so it needs the same placeholder and separate
    // hand-over as Login.
    return m_recorder.record(
        QStringLiteral("Logout"),
        {CallRecorder::text(server), CallRecorder::text(userId), CallRecorder::secret()},
        [&] { return m_inner.Logout(server, userId, password); }, password);
}

qint32 RecordingMobilityClient::LastErrorCode()
{
    // Asking for the code is a component call in its own right, recorded separately from the login
    // or logout it concerns. The code is returned as a number; its reason text is not looked up
    // here.
    return m_recorder.record(QStringLiteral("LastErrorCode"), {}, [&] { return m_inner.LastErrorCode(); });
}
