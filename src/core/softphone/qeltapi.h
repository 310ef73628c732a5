#pragma once

#include <QObject>
#include <QString>

// The softphone control component as the console uses it. Every operation
// either returns its result or throws ApiError (number and description of the
// component); the events are Qt signals delivered on the user-interface thread.
// The interface says nothing about how the softphone is reached: the platform
// layer implements it over D-Bus, and tests put a recording fake in its place.
class QELTApi : public QObject
{
    Q_OBJECT

public:
    explicit QELTApi(QObject* parent = nullptr);
    ~QELTApi() override;

    virtual bool AcdLogin(const QString& server, const QString& port, const QString& userId,
                          const QString& password, const QString& extension) = 0;
    virtual bool AcdReady(const QString& server, const QString& port) = 0;
    virtual bool AcdQueryNotReadyStates(const QString& server, const QString& port) = 0;
    virtual QString AcdNotReadyStates() = 0;
    virtual bool AcdQueryLogoutStates(const QString& server, const QString& port) = 0;
    virtual QString AcdLogoutStates() = 0;
    virtual bool AcdLogout(const QString& server, const QString& port, const QString& reason) = 0;
    virtual bool AcdNotReady(const QString& server, const QString& port, const QString& reason) = 0;
    virtual bool AcdQueryStatus(const QString& server, const QString& port) = 0;
    virtual QString AcdStatus() = 0;
    virtual void AnswerCall(qint32 callId) = 0;
    virtual void MuteSpeaker(bool mute) = 0;
    virtual void BlindConference(const QString& number) = 0;
    virtual void EndCall() = 0;
    virtual void HoldCall() = 0;
    virtual void MakeCall(const QString& number) = 0;
    virtual void OffHook() = 0;
    virtual void OnHook() = 0;
    virtual void MakeCallFromLine(qint32 line, const QString& number) = 0;
    virtual void OffHookLine(qint32 line) = 0;
    virtual void OnHookLine(qint32 line) = 0;
    virtual void ResumeCall(qint32 callId) = 0;
    virtual void RecordCall(qint32 callId) = 0;
    virtual void SendDtmf(const QString& digit) = 0;
    virtual void BlindTransfer(const QString& number) = 0;
    virtual void PhoneStateSnapshot() = 0;
    virtual void ShowMessages() = 0;
    virtual void ParkCall() = 0;
    virtual void SpeakerVolumeUp() = 0;
    virtual void SpeakerVolumeDown() = 0;
    virtual void MicVolumeUp() = 0;
    virtual void MicVolumeDown() = 0;
    virtual void MeetMe(const QString& number) = 0;
    virtual void MuteMic(qint32 state) = 0;
    virtual void Redial() = 0;
    virtual void InitiateTransfer(const QString& number) = 0;
    virtual void CompleteTransfer() = 0;
    virtual void PickUp() = 0;
    virtual void ExitProgram() = 0;
    virtual void PlayFile(const QString& fileName) = 0;
    virtual void RunProgram() = 0;
    virtual void RunSilent() = 0;
    virtual void InitiateConference(const QString& number) = 0;
    virtual void CompleteConference() = 0;
    virtual void SetVoiceWithSmile(bool on) = 0;
    virtual void SetRecordAllCalls(bool on) = 0;
    virtual void SetRecording(bool on) = 0;
    virtual void SetRecordingFileDir(const QString& dir) = 0;
    virtual void SetRecordingFileName(const QString& fileName) = 0;
    virtual void SetRecordingFileFormat(qint32 format) = 0;
    virtual void SetCompressionFormat(qint32 format) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SendSoftkey(const QString& softkey, qint32 lineId, qint32 callId) = 0;

    // A component that holds what comes while a call waits raises it later
    // than it came. So that the console can run the handlers of such events
    // in order with what else reached it meanwhile (buttons, the other
    // component's events, a close), each event says when it came, on the
    // clock of arrivalNow() (monotonic, nanoseconds).
    static qint64 arrivalNow() noexcept;
    // When the event being raised now reached the component; arrivalNow()
    // for one that raises each event as it comes, as this default does.
    virtual qint64 arrivalOfRaisedEvent() const;
    // Raises at once, in their order, the held events that reached the
    // component before `moment` (none by default). The caller holds their
    // handlers; a component whose call waits raises nothing here.
    virtual void raiseArrivedBefore(qint64 moment);

signals:
    void Buttons(qint32 Value);
    void CallParkReturned(const QString& Number);
    void ConnectionKeepAlive();
    void ConnectionStateChanged(qint32 lngNewState);
    void DestinationBusy(qint32 id);
    void DestinationHangUp(qint32 id);
    void DestinationPickUp(qint32 id);
    void DisplayUpdate(const QString& Caption, qint32 Position);
    void IncomingCall(qint32 id, const QString& line, const QString& callerId);
    void LineUpdate(qint32 lineRef, qint32 callRef, const QString& LineLabel, const QString& LineNumber,
                    qint32 State, const QString& OtherParty, qint32 Origin, qint32 MWI, qint32 Button);
    void MicVolume(qint32 Value, qint32 mute);
    void MWI(qint32 State, qint32 lineRef);
    void PeerConnected();
    void PeerLost();
    void SnapShotEnd();
    void SnapShotStart();
    void SpeedDialUpdate(qint32 lineRef, const QString& LineLabel, qint32 State, qint32 Button);
    void SpkVolume(qint32 Value);
    void StationRegister(bool succ);
};
