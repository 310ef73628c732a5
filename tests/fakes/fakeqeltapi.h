/*
 * Stands in for the softphone component in tests, with a FakeLog deciding what each operation
 * answers. It also plays the component's part as a source of events: those that come during a
 * waiting call are kept in a queue and raised later, with their time of arrival. The queue depends
 * on the log's count of waiting calls, so events wait for calls of other fakes that share the log
 * too. Delivery by timer needs a running Qt event loop.
 */
#pragma once

#include "core/softphone/qeltapi.h"
#include "fakelog.h"

#include <deque>
#include <functional>

// Records every operation with its arguments in a FakeLog and answers with
// the result or the failure it was told to give.
class FakeQeltApi : public QELTApi
{
    Q_OBJECT

public:
    // The log is kept by reference and has to outlive the fake.
    explicit FakeQeltApi(FakeLog& log, QObject* parent = nullptr);

    // An override can throw the ApiError set with FakeLog::failOn under its own method name,
    // whatever it returns.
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

    // Raises an event as the D-Bus component does: at once, or, while one
    // of the fake's calls waits, held and raised in order after the call
    // has returned, each saying when it came.
    void raiseAsComponent(std::function<void()> emitEvent);
    // Meant to be asked from within a handler: for a held event it gives the time the event came,
    // otherwise the present time.
    qint64 arrivalOfRaisedEvent() const override;
    // Raises early, without waiting for the timer, the held events that came before the moment;
    // one that came exactly at it stays held.
    void raiseArrivedBefore(qint64 moment) override;

private:
    // One event put off: the time it came, on the same clock as arrivalNow(), and the function
    // that raises it.
    struct Held
    {
        qint64 arrival;
        std::function<void()> emitEvent;
    };
    // Runs from the timer and puts itself off again while a call waits.
    void deliverHeld();
    // Needs a non-empty queue, which both callers check, since it takes the front without looking.
    void raiseNext();

    FakeLog& m_log;
    // Oldest first: events join at the back and leave at the front, so raiseArrivedBefore need
    // only look at the front one.
    std::deque<Held> m_held;
    // Arrival time of the held event whose handlers are running, or -1 when there is none.
    qint64 m_raisingArrival = -1;
};
