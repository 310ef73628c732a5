#pragma once

#include "core/agent/acdrules.h"
#include "core/agent/mobilityclient.h"
#include "core/app/apierror.h"
#include "core/softphone/qeltapi.h"
#include "gui/app/tracelist.h"

#include <QHash>
#include <QWidget>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CallLog;
class CallsTool;
class ComponentFactory;
class ErrorBox;
class InputHold;
class PasswordProtection;
class SettingsStore;
class TraceFilter;
class TraceFollower;
class TraceWorkbench;

// A handler's steps as its caller wrote them: a reference to the callable,
// valid while the call it is passed to runs. Unlike std::function it copies
// nothing: an event handler's lambda holds a reference to each of the
// event's arguments, more than std::function keeps without allocating.
template <class F>
concept HandlerCallable =
    std::is_invocable_r_v<void, F&> && !std::is_same_v<std::remove_cvref_t<F>, class HandlerSteps>;

class HandlerSteps
{
public:
    // Implicit: a handler passes its lambda as it wrote it. (Constrained
    // with enable_if rather than the concept alone, which the linter does
    // not read as keeping the copy and move constructors out.)
    template <class F, class = std::enable_if_t<HandlerCallable<F>>>
    HandlerSteps(F&& steps) noexcept // NOLINT(google-explicit-constructor)
        : m_steps(std::addressof(steps)), m_run(&run<std::remove_reference_t<F>>)
    {
    }
    void operator()() const { m_run(m_steps); }

private:
    template <class F> static void run(const void* steps) { (*static_cast<F*>(const_cast<void*>(steps)))(); }

    const void* m_steps;
    void (*m_run)(const void* steps);
};

// The console's one window. Its members are its controls (named as the
// users of the softphone interface know them), its two component objects and
// one handler per control event and per component event. The handlers live
// in the topic folders; this file's .cpp builds the window and holds the
// shared pieces: the trace, the error box, the failure helpers, and the
// load, unload and terminate steps.
//
// Form1 keeps no call, agent or recording state: the softphone does.
class Form1 : public QWidget
{
    Q_OBJECT

public:
    Form1(ComponentFactory& factory, SettingsStore& store, PasswordProtection& protection, ErrorBox& errorBox,
          QWidget* parent = nullptr);
    ~Form1() override;

    static const QString AppTitle;
    static const QString SettingsSection;
    // The trace holds at most this many lines (the list's 16-bit line count).
    // At the limit the oldest line goes to make room for the new one; the run
    // goes on and the newest line is never the one dropped.
    static constexpr int MaxTraceLines = 32767;
    // ... and at most this much text, counted as the list stores it (two
    // bytes per UTF-16 code unit), so that a softphone sending huge texts
    // cannot grow the trace without bound. Over the budget the oldest lines
    // go first, as many as it takes; a newest line larger than the whole
    // budget stays, alone.
    static constexpr qint64 MaxTraceTextBytes = qint64(64) * 1024 * 1024;

    // Window life: load before the first show, unload when closed, terminate
    // when the object goes away (called by the destructor).
    void Form_Load();
    void Form_Unload();
    void Form_Terminate();

    void AppendTrace(const QString& text, bool selectLast);
    void ShowErrorBox(const ApiError& error);

    // Runs a trapping handler's steps: the first failure stops them and is
    // shown in the error box.
    void trapped(HandlerSteps steps) noexcept;
    // Runs the steps of a handler that installs no trap: the failure is not
    // taken as success, the rest does not run, and the console reports it in
    // the same error box.
    void untrapped(HandlerSteps steps) noexcept;
    //
    // One handler at a time: while a handler's steps run (a call waiting for
    // the softphone keeps the window painting in an event loop of its own),
    // a control or component event that reaches the window is held, and the
    // held ones run in the order they came as soon as the steps end, before
    // the handler reports its failure. The softphone component holds its
    // own events while its call waits; those that came before a held item
    // are raised and run before it. A close of the window asked for while a
    // handler runs, its error box included, happens right after it and after
    // what was held before the close was asked; what comes after that ask is
    // dropped, and nothing runs once the window has unloaded.
    //
    // The user's input is held the same way while a handler's steps run
    // (the component's wait takes every event, so that a close request from
    // the window manager is seen when it comes): a click, a key, a shortcut,
    // a context menu request reaches the window in its turn, and what it
    // makes a control do counts from the input's arrival. The input that
    // comes while no steps run (an error box is open) goes through at once.
    //
    // The handler as a connection's receiver: it runs at once, or is held
    // (with copies of its arguments) while another handler's steps run. Every
    // control and component event reaches its handler through this.
    template <class... Args> auto whenIdle(void (Form1::*handler)(Args...))
    {
        return [this, handler](Args... args) {
            if (!mustHold() && m_closeArrival == NoClose) {
                // Copies of the arguments only for a handler that must wait.
                try {
                    (this->*handler)(args...);
                } catch (...) {
                    // The handlers never throw.
                }
                return;
            }
            const qint64 arrival = arrivalOfSignal();
            if (arrival > m_closeArrival)
                return;
            runOrHold(arrival, [this, handler, ... copies = std::decay_t<Args>(args)] {
                (this->*handler)(copies...);
            });
        };
    }

    // The trace's context menu, shortcuts, arrival times and search.
    TraceWorkbench* traceTools = nullptr;
    // What the console called on its components, and the window that shows it.
    CallLog* callLog = nullptr;
    CallsTool* callsTool = nullptr;
    // The find bar's filter, and the trace following its newest line.
    TraceFilter* traceFilter = nullptr;
    TraceFollower* traceFollow = nullptr;

    std::unique_ptr<QELTApi> oQELT;
    std::unique_ptr<MobilityClient> oExtn;

    // Controls, as named in the layout table.
    QGroupBox* Frame10 = nullptr;
    QGroupBox* Frame21 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame28 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QGroupBox* Frame7 = nullptr;
    QGroupBox* Frame18 = nullptr;
    QGroupBox* Frame25 = nullptr;
    QGroupBox* Frame24 = nullptr;
    QGroupBox* Frame27 = nullptr;
    QGroupBox* Frame23 = nullptr;
    TraceList* List1 = nullptr;
    QPushButton* Command39 = nullptr;
    QPushButton* cmdClear = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Command23 = nullptr;
    QPushButton* Command52 = nullptr;
    QPushButton* Command53 = nullptr;
    QPushButton* Command54 = nullptr;
    QPushButton* Command22 = nullptr;
    QLabel* Label11 = nullptr;
    QLineEdit* txtPhoneNumber = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command40 = nullptr;
    QLineEdit* Text16 = nullptr;
    QLabel* Label12 = nullptr;
    QLineEdit* txtCallID = nullptr;
    QPushButton* Command21 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command8 = nullptr;
    QLabel* Label13 = nullptr;
    QLineEdit* txtTransferTo = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command35 = nullptr;
    QPushButton* Command36 = nullptr;
    QLabel* Label14 = nullptr;
    QLineEdit* txtConferenceTo = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* Command45 = nullptr;
    QPushButton* Command46 = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* cmdSoftkeys = nullptr;
    QLabel* Label24 = nullptr;
    QLineEdit* txtSKLineID = nullptr;
    QLabel* Label25 = nullptr;
    QLineEdit* txtSKCallID = nullptr;
    QPushButton* cmdSendSoftkey = nullptr;
    QPushButton* Command33 = nullptr;
    QPushButton* Command26 = nullptr;
    QPushButton* Command25 = nullptr;
    QPushButton* Command24 = nullptr;
    QPushButton* Command9 = nullptr;
    QPushButton* Command10 = nullptr;
    QPushButton* Command11 = nullptr;
    QPushButton* Command12 = nullptr;
    QPushButton* Command13 = nullptr;
    QPushButton* Command14 = nullptr;
    QPushButton* Command15 = nullptr;
    QPushButton* Command16 = nullptr;
    QPushButton* Command17 = nullptr;
    QPushButton* Command18 = nullptr;
    QPushButton* Command19 = nullptr;
    QPushButton* Command20 = nullptr;
    QPushButton* Command7 = nullptr;
    QPushButton* Command6 = nullptr;
    QPushButton* Command41 = nullptr;
    QLineEdit* Text14 = nullptr;
    QPushButton* Command42 = nullptr;
    QLineEdit* Text15 = nullptr;
    QLabel* Label18 = nullptr;
    QLineEdit* txtMeetMe = nullptr;
    QPushButton* Command34 = nullptr;
    QPushButton* Command47 = nullptr;
    QPushButton* Command48 = nullptr;
    QLabel* Label9 = nullptr;
    QLineEdit* Text21 = nullptr;
    QPushButton* Command55 = nullptr;
    QLabel* Label19 = nullptr;
    QLineEdit* txtAcdServer = nullptr;
    QLabel* Label20 = nullptr;
    QLineEdit* txtAcdPort = nullptr;
    QLabel* Label21 = nullptr;
    QLineEdit* txtAcdUID = nullptr;
    QLabel* Label22 = nullptr;
    QLineEdit* txtAcdPWD = nullptr;
    QLabel* Label23 = nullptr;
    QLineEdit* txtAcdExtension = nullptr;
    QPushButton* Command60 = nullptr;
    QPushButton* Command38 = nullptr;
    QPushButton* Command59 = nullptr;
    QPushButton* Command37 = nullptr;
    QPushButton* Command58 = nullptr;
    QComboBox* Combo1 = nullptr;
    QPushButton* Command61 = nullptr;
    QComboBox* Combo2 = nullptr;
    QPushButton* Command62 = nullptr;
    QLabel* lblAcdStatus = nullptr;
    QLabel* Label16 = nullptr;
    QLineEdit* txtExtMobilityServer = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtExtMobilityUID = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtExtMobilityPWD = nullptr;
    QPushButton* Command56 = nullptr;
    QPushButton* Command57 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* Command29 = nullptr;
    QPushButton* Command30 = nullptr;
    QPushButton* Command27 = nullptr;
    QPushButton* Command28 = nullptr;
    QLabel* Label17 = nullptr;
    QPushButton* Command31 = nullptr;
    QPushButton* Command32 = nullptr;
    QCheckBox* chkMuteSpeaker = nullptr;
    QLabel* Label6 = nullptr;
    QComboBox* cmbFileFormat = nullptr;
    QLabel* Label15 = nullptr;
    QComboBox* cmbCompressionFormat = nullptr;
    QLabel* Label8 = nullptr;
    QLineEdit* txtRecordingFileDir = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* txtRecordingFileName = nullptr;
    QCheckBox* chkRecordAllCalls = nullptr;
    QPushButton* Command51 = nullptr;
    QPushButton* Command49 = nullptr;
    QPushButton* Command50 = nullptr;
    QLabel* Label10 = nullptr;
    QLineEdit* txtPlaybackFileName = nullptr;
    QPushButton* Command43 = nullptr;
    QPushButton* Command44 = nullptr;

public slots:
    // Control handlers.
    void Command39_Click();
    void cmdClear_Click();
    void Command23_Click();
    void Command52_Click();
    void Command53_Click();
    void Command54_Click();
    void Command22_Click();
    void Command1_Click();
    void Command40_Click();
    void Command21_Click();
    void Command4_Click();
    void Command3_Click();
    void Command8_Click();
    void Command2_Click();
    void Command35_Click();
    void Command36_Click();
    void Command5_Click();
    void Command45_Click();
    void Command46_Click();
    void cmdSendSoftkey_Click();
    void Command33_Click();
    void Command26_Click();
    void Command25_Click();
    void Command24_Click();
    void Command9_Click();
    void Command10_Click();
    void Command11_Click();
    void Command12_Click();
    void Command13_Click();
    void Command14_Click();
    void Command15_Click();
    void Command16_Click();
    void Command17_Click();
    void Command18_Click();
    void Command19_Click();
    void Command20_Click();
    void Command7_Click();
    void Command6_Click();
    void Command41_Click();
    void Command42_Click();
    void Command34_Click();
    void Command47_Click();
    void Command48_Click();
    void Command55_Click();
    void Command60_Click();
    void Command38_Click();
    void Command59_Click();
    void Command37_Click();
    void Command58_Click();
    void Command61_Click();
    void Command62_Click();
    void Command56_Click();
    void Command57_Click();
    void Command29_Click();
    void Command30_Click();
    void Command27_Click();
    void Command28_Click();
    void Command31_Click();
    void Command32_Click();
    void Command51_Click();
    void Command49_Click();
    void Command50_Click();
    void Command43_Click();
    void Command44_Click();
    void chkMuteSpeaker_Click();
    // Softphone events.
    void oQELT_Buttons(qint32 Value);
    void oQELT_CallParkReturned(const QString& Number);
    void oQELT_ConnectionKeepAlive();
    void oQELT_ConnectionStateChanged(qint32 lngNewState);
    void oQELT_DestinationBusy(qint32 id);
    void oQELT_DestinationHangUp(qint32 id);
    void oQELT_DestinationPickUp(qint32 id);
    void oQELT_DisplayUpdate(const QString& Caption, qint32 Position);
    void oQELT_IncomingCall(qint32 id, const QString& line, const QString& callerId);
    void oQELT_LineUpdate(qint32 lineRef, qint32 callRef, const QString& LineLabel, const QString& LineNumber,
                          qint32 State, const QString& OtherParty, qint32 Origin, qint32 MWI, qint32 Button);
    void oQELT_MicVolume(qint32 Value, qint32 mute);
    void oQELT_MWI(qint32 State, qint32 lineRef);
    void oQELT_PeerConnected();
    void oQELT_PeerLost();
    void oQELT_SnapShotEnd();
    void oQELT_SnapShotStart();
    void oQELT_SpeedDialUpdate(qint32 lineRef, const QString& LineLabel, qint32 State, qint32 Button);
    void oQELT_SpkVolume(qint32 Value);
    void oQELT_StationRegister(bool succ);
    // Extension mobility events.
    void oExtn_evLogin(bool res);
    void oExtn_evLogout(bool res);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Makes the controls of the control table, fills their members and connects their handlers.
    void buildControls();
    void bindSoftphoneEvents();
    void bindMobilityEvents();
    void restoreFields();
    void storeFields();
    void centreOnScreen();
    // The component members; an empty one fails with the object-not-set failure.
    QELTApi& qelt();
    MobilityClient& extn();
    // Shared steps of the two ACD Get buttons.
    void acdGetList(AcdButton button, bool (QELTApi::*query)(const QString&, const QString&),
                    QString (QELTApi::*list)(), QComboBox* combo);

    void runOrHold(qint64 arrival, std::function<void()> entry) noexcept;
    // When the event now reaching a handler came (QELTApi::arrivalNow()'s
    // clock): the softphone component's say for its own events, the held
    // input's arrival for what its replay makes a control do, else now.
    qint64 arrivalOfSignal() const;
    // Holds the user's input while a handler's steps run.
    void holdUserInput();
    // Another handler's steps are running: a new handler waits for them.
    bool mustHold() const noexcept { return m_stepsDepth > 0 || m_runningHeld; }
    void runHeld() noexcept;
    void runHandler(HandlerSteps steps) noexcept;
    // A control by its name, of the kind its name stands for.
    template <class T> T* control(const QString& name) const;

    ComponentFactory& m_factory;
    SettingsStore& m_store;
    PasswordProtection& m_protection;
    ErrorBox& m_errorBox;
    // Every control by name, filled as the controls are made: a lookup here
    // is one hash probe, where a search of the window's children walks all
    // of them.
    QHash<QString, QWidget*> m_controls;
    // What the load step read, per persisted key; a key is here once its
    // read succeeded. The unload writes only keys that were read, and writes
    // a sealed password that could not be opened back as it was stored
    // unless a new password was typed into its field.
    struct RestoredKey
    {
        bool sealUnopened = false;
        QString unopenedSeal;
    };
    QHash<QString, RestoredKey> m_restored;

    // Handlers entered and not yet returned, and those of them whose steps
    // are still running (the rest are showing their error box).
    int m_handlerDepth = 0;
    int m_stepsDepth = 0;
    bool m_runningHeld = false;
    bool m_closePending = false;
    // When the close was asked for; NoClose while it was not, ClosedNow
    // once the window has unloaded.
    static constexpr qint64 NoClose = std::numeric_limits<qint64>::max();
    static constexpr qint64 ClosedNow = std::numeric_limits<qint64>::min();
    qint64 m_closeArrival = NoClose;
    struct HeldEntry
    {
        qint64 arrival;
        std::function<void()> run;
    };
    // In the order the entries came.
    std::deque<HeldEntry> m_held;
    InputHold* m_inputHold = nullptr;
    // When the held input being replayed came; NoInput while none is.
    static constexpr qint64 NoInput = -1;
    qint64 m_inputArrival = NoInput;
    // The components as the handlers call them: each operation recorded in
    // callLog on its way to oQELT or oExtn.
    std::unique_ptr<QELTApi> m_recordedQelt;
    std::unique_ptr<MobilityClient> m_recordedExtn;
};
