/*
 * Puts a logging layer in front of the console's two components. Each wrapper implements the same
 * interface as the component it wraps, so a caller can hold either one. An operation is handed as
 * a callable to a CallRecorder, which opens a CallLog entry, runs it and closes that entry with
 * the result or the failure. The wrappers and recorders keep references to the component and the
 * log, so both must outlive them.
 */
#pragma once

#include "core/agent/mobilityclient.h"
#include "core/app/calllog.h"
#include "core/softphone/qeltapi.h"

#include <QElapsedTimer>
#include <QStringList>
#include <initializer_list>
#include <type_traits>

// Records each call made through it in a CallLog: the operation, its
// arguments as text (a password as CallLog::maskedSecret()), and when it
// returns or fails, its outcome and how long it took. The failure goes on to
// the caller unchanged.
class CallRecorder
{
public:
    CallRecorder(CallLog& log, QString component);

    // This and the next two turn values into log text. describe() uses them for results as well,
    // so a value reads the same as an argument and as an answer.
    static QString text(const QString& value);
    static QString number(qint32 value);
    static QString flag(bool value);
    // Goes into the argument list in place of the password, because record() joins that list as it
    // stands and masks nothing in it.
    static QString secret() { return CallLog::maskedSecret(); }

    // The password parameter serves only to mask the logged result and error texts; leave it empty
    // for an operation that takes none. The callable runs once, on the calling thread, before
    // record() returns.
    template <class Call>
    auto record(const QString& operation, std::initializer_list<QString> arguments, Call&& call,
                const QString& password = QString()) -> decltype(call())
    {
        // The entry is opened before the call runs, so a call that is still waiting already has
        // one; the id ties the later finish or fail to it. Arguments "5" and "abc" are joined as
        // "5, abc".
        const quint64 id =
            m_log.begin(m_component, operation, QStringList(arguments).join(QStringLiteral(", ")));
        // Started after begin(), so the time taken to open the entry is not counted as part of the
        // call.
        QElapsedTimer took;
        took.start();
        try {
            // A void result cannot be stored in a variable, so this branch is chosen at compile
            // time and logs an empty outcome.
            if constexpr (std::is_void_v<decltype(call())>) {
                call();
                m_log.finish(id, took.nsecsElapsed(), QString());
            } else {
                auto result = call();
                // Only the logged text is masked; the caller receives the result as the component
                // gave it.
                m_log.finish(id, took.nsecsElapsed(), masked(describe(result), password));
                return result;
            }
        } catch (const ApiError& error) {
            // The masking is done on a copy: the bare throw below passes on the original exception
            // object, with its description untouched.
            ApiError shown = error;
            shown.description = masked(error.description, password);
            m_log.fail(id, took.nsecsElapsed(), shown);
            throw;
        } catch (const std::exception& e) {
            // The ConsoleError exists for the log alone, and the caller still catches the original
            // exception type. what() is a byte string, so it is decoded with the local 8-bit
            // encoding first.
            m_log.fail(id, took.nsecsElapsed(),
                       ConsoleError::internal(masked(QString::fromLocal8Bit(e.what()), password)));
            throw;
        } catch (...) {
            // An exception of an unknown type offers no text to read, so a fixed one is logged.
            m_log.fail(id, took.nsecsElapsed(), ConsoleError::internal(QStringLiteral("unknown failure")));
            throw;
        }
    }

private:
    // The overload follows from the static type of the call's result. A callable returning const
    // char* would land here and not at the QString overload, since a pointer converts to bool
    // ahead of any class conversion.
    static QString describe(bool value) { return flag(value); }
    static QString describe(qint32 value) { return number(value); }
    static QString describe(const QString& value) { return text(value); }
    // A component that quotes the password in its answer must not put it
    // into the log that way.
    static QString masked(QString text, const QString& password);

    CallLog& m_log;
    // Passed to begin() with each entry, so that entries of several recorders sharing one log can
    // be told apart.
    QString m_component;
};

// The softphone control component with every operation recorded. Only the
// operations pass through it: the console binds the events to the component
// itself, so an event costs nothing more than before and this object never
// raises one.
class RecordingQeltApi : public QELTApi
{
    Q_OBJECT

public:
    RecordingQeltApi(QELTApi& inner, CallLog& log, QObject* parent = nullptr);
    ~RecordingQeltApi() override;

    // Gives the component whose signals are to be connected. arrivalOfRaisedEvent() and
    // raiseArrivedBefore() are not overridden in this class, so called on the wrapper they give
    // the base defaults; inner() reaches the component's own answers.
    QELTApi& inner() const { return m_inner; }

    bool AcdLogin(const QString& server, const QString& port, const QString& userId, const QString& password,
                  const QString& extension) override;
    bool AcdReady(const QString& server, const QString& port) override;
    bool AcdQueryNotReadyStates(const QString& server, const QString& port) override;
    QString AcdNotReadyStates() override;
    bool AcdQueryLogoutStates(const QString& server, const QString& port) override;
    QString AcdLogoutStates() override;
    bool AcdLogout(const QString& server, const QString& port, const QString& reason) override;
    bool AcdNotReady(const QString& server, const QString& port, const QString& reason) override;
    bool AcdQueryStatus(const QString& server, const QString& port) override;
    QString AcdStatus() override;
    void AnswerCall(qint32 callId) override;
    void MuteSpeaker(bool mute) override;
    void BlindConference(const QString& number) override;
    void EndCall() override;
    void HoldCall() override;
    void MakeCall(const QString& number) override;
    void OffHook() override;
    void OnHook() override;
    void MakeCallFromLine(qint32 line, const QString& number) override;
    void OffHookLine(qint32 line) override;
    void OnHookLine(qint32 line) override;
    void ResumeCall(qint32 callId) override;
    void RecordCall(qint32 callId) override;
    void SendDtmf(const QString& digit) override;
    void BlindTransfer(const QString& number) override;
    void PhoneStateSnapshot() override;
    void ShowMessages() override;
    void ParkCall() override;
    void SpeakerVolumeUp() override;
    void SpeakerVolumeDown() override;
    void MicVolumeUp() override;
    void MicVolumeDown() override;
    void MeetMe(const QString& number) override;
    void MuteMic(qint32 state) override;
    void Redial() override;
    void InitiateTransfer(const QString& number) override;
    void CompleteTransfer() override;
    void PickUp() override;
    void ExitProgram() override;
    void PlayFile(const QString& fileName) override;
    void RunProgram() override;
    void RunSilent() override;
    void InitiateConference(const QString& number) override;
    void CompleteConference() override;
    void SetVoiceWithSmile(bool on) override;
    void SetRecordAllCalls(bool on) override;
    void SetRecording(bool on) override;
    void SetRecordingFileDir(const QString& dir) override;
    void SetRecordingFileName(const QString& fileName) override;
    void SetRecordingFileFormat(qint32 format) override;
    void SetCompressionFormat(qint32 format) override;
    void SetVisible(bool visible) override;
    void SendSoftkey(const QString& softkey, qint32 lineId, qint32 callId) override;

private:
    // Shortens the calls in the operations. The initializer list refers to an array that lives
    // until the caller's full expression ends, which is long enough because the recorded call is
    // not deferred.
    template <class Call>
    auto record(const QString& operation, std::initializer_list<QString> arguments, Call&& call,
                const QString& password = QString())
    {
        return m_recorder.record(operation, arguments, std::forward<Call>(call), password);
    }
    static QString asText(const QString& value) { return CallRecorder::text(value); }
    static QString asNumber(qint32 value) { return CallRecorder::number(value); }
    static QString asFlag(bool value) { return CallRecorder::flag(value); }
    static QString asSecret() { return CallRecorder::secret(); }

    QELTApi& m_inner;
    CallRecorder m_recorder;
};

// The extension mobility component with every operation recorded; as above,
// the events stay bound to the component itself.
class RecordingMobilityClient : public MobilityClient
{
    Q_OBJECT

public:
    // Takes ownership of neither inner nor log; the parent owns only this wrapper, in the usual Qt
    // way.
    RecordingMobilityClient(MobilityClient& inner, CallLog& log, QObject* parent = nullptr);
    ~RecordingMobilityClient() override;

    MobilityClient& inner() const { return m_inner; }

    bool Login(const QString& server, const QString& userId, const QString& password) override;
    bool Logout(const QString& server, const QString& userId, const QString& password) override;
    // Reading the error code is an operation of the component too, so it makes a log entry of its
    // own.
    qint32 LastErrorCode() override;

private:
    MobilityClient& m_inner;
    CallRecorder m_recorder;
};
