// Form1's own part: building the window from the control table, the trace,
// the error box, the failure helpers with the one-handler-at-a-time queue, and
// the load, unload and terminate steps. Somewhat over 500 lines because these
// share the window's private state; the handlers of each frame live in their
// topic folders.

#include "gui/app/form1.h"

#include "core/app/calllog.h"
#include "core/app/componentfactory.h"
#include "core/app/passwordprotection.h"
#include "core/app/recordedcomponents.h"
#include "core/app/settingsstore.h"
#include "core/app/softkeycatalogue.h"
#include "core/media/recordingcodes.h"
#include "gui/app/accessibility.h"
#include "gui/app/callswindow.h"
#include "gui/app/controltable.h"
#include "gui/app/errorbox.h"
#include "gui/app/framestyle.h"
#include "gui/app/inputhold.h"
#include "gui/app/labeltips.h"
#include "gui/app/tracefilter.h"
#include "gui/app/tracefollow.h"
#include "gui/app/tracelist.h"
#include "gui/app/tracetools.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

const QString Form1::AppTitle = QStringLiteral("QELT API Tester");
const QString Form1::SettingsSection = QStringLiteral("Settings");

namespace {

enum class StoredKind
{
    Text,
    Password,
    Check
};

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

QRect twipsRect(const ControlSpec& c)
{
    return {twipsToPixels(c.left), twipsToPixels(c.top), twipsToPixels(c.width), twipsToPixels(c.height)};
}

QWidget* makeControl(const ControlSpec& c, QWidget* parent)
{
    const QString caption = QString::fromUtf16(c.caption);
    switch (c.kind) {
    case ControlKind::Frame:
        return new QGroupBox(caption, parent);
    case ControlKind::Button: {
        auto* button = new QPushButton(caption, parent);
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::TextBox:
    case ControlKind::MaskedTextBox: {
        auto* edit = new QLineEdit(caption, parent);
        // No limit of its own on the length of a text: a stored value of any
        // length comes back whole (the toolkit's default cuts at 32,767).
        edit->setMaxLength(std::numeric_limits<int>::max());
        if (c.kind == ControlKind::MaskedTextBox)
            edit->setEchoMode(QLineEdit::Password);
        return edit;
    }
    case ControlKind::Label: {
        auto* label = new QLabel(parent);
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

Form1::Form1(ComponentFactory& factory, SettingsStore& store, PasswordProtection& protection,
             ErrorBox& errorBox, QWidget* parent)
    : QWidget(parent), m_factory(factory), m_store(store), m_protection(protection), m_errorBox(errorBox)
{
    installConsoleAccessibility();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(AppTitle);
    setAccessibleName(AppTitle);
    // The installed theme's icon, or the one built in when it has none.
    setWindowIcon(QIcon::fromTheme(QStringLiteral("org.qelt.QeltApiTester"),
                                   QIcon(QStringLiteral(":/icons/org.qelt.QeltApiTester.png"))));
    buildControls();
    traceTools = new TraceWorkbench(*this, *List1, m_errorBox, this);
    List1->setLimits(MaxTraceLines, MaxTraceTextBytes);
    callLog = new CallLog(this);
    callsTool = new CallsTool(*this, *callLog, m_errorBox, *traceTools, this);
    traceFilter = new TraceFilter(*List1, *traceTools, this);
    traceFollow = new TraceFollower(*List1, *traceTools, this);
    traceFollow->setShownArrivals([filter = traceFilter] { return filter->shownArrivals(); });
    holdUserInput();
    // Where the window stands if the load step ends before centring it: the
    // layout's own place for the client area's top-left corner (setGeometry
    // places the client area; move would place the frame there).
    setGeometry(QRect(QPoint(twipsToPixels(5535), twipsToPixels(3840)), size()));
}

Form1::~Form1()
{
    // No input is held for a window that is going.
    delete m_inputHold;
    m_inputHold = nullptr;
    Form_Terminate();
    // The trace's followers go before the trace, whose last changes (the
    // list emptying itself as it goes) they would otherwise watch.
    delete traceFollow;
    traceFollow = nullptr;
    delete traceFilter;
    traceFilter = nullptr;
    // The mobility component goes with the window; an event it raises while
    // it is being destroyed must not reach a window that is half gone.
    if (oExtn)
        disconnect(oExtn.get(), nullptr, this, nullptr);
    m_recordedExtn.reset();
}

void Form1::buildControls()
{
    // Fixed layout: nothing moves or resizes with the window.
    setFixedSize(twipsToPixels(15180), twipsToPixels(9855));
    // A narrow sans face at about 7.5 points, so that every caption fits its
    // fixed box; the list names fallbacks for machines without the first.
    QFont small = font();
    small.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                       QStringLiteral("Helvetica"), QStringLiteral("DejaVu Sans")});
    small.setPixelSize(10);
    setFont(small);

    m_controls.reserve(static_cast<qsizetype>(ControlTable().size()));
    std::vector<std::pair<int, QWidget*>> focusOrder;
    for (const ControlSpec& c : ControlTable()) {
        QWidget* parentWidget = c.parent ? m_controls.value(QString::fromLatin1(c.parent)) : this;
        Q_ASSERT(parentWidget);
        QWidget* w = makeControl(c, parentWidget);
        w->setObjectName(QString::fromLatin1(c.name));
        w->setGeometry(twipsRect(c));
        if (c.flags & ControlFlag::StartsDisabled)
            w->setEnabled(false);
        m_controls.insert(w->objectName(), w);
        c.bind(*this, w);
        if (c.handler) {
            auto* button = qobject_cast<QAbstractButton*>(w);
            Q_ASSERT(button); // only buttons and check boxes have a handler
            connect(button, &QAbstractButton::clicked, this, whenIdle(c.handler));
        }

        if (c.tabIndex >= 0) {
            w->setFocusPolicy(Qt::StrongFocus);
            focusOrder.emplace_back(c.tabIndex, w);
        } else {
            w->setFocusPolicy(Qt::NoFocus);
        }
    }

    // Accessible names: a button or a check box by its caption, a field by its label.
    for (const ControlSpec& c : ControlTable()) {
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
    for (QCheckBox* box : findChildren<QCheckBox*>())
        box->setStyle(checkStyle);
    QStyle* frameStyle = createCaptionOnBorderStyle(this);
    for (QGroupBox* frame : findChildren<QGroupBox*>())
        frame->setStyle(frameStyle);
    installClippedLabelTips(this);

    std::stable_sort(focusOrder.begin(), focusOrder.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < focusOrder.size(); ++i)
        QWidget::setTabOrder(focusOrder[i - 1].second, focusOrder[i].second);
}

template <class T> T* Form1::control(const QString& name) const
{
    T* found = qobject_cast<T*>(m_controls.value(name));
    Q_ASSERT(found);
    return found;
}

QELTApi& Form1::qelt()
{
    if (!oQELT)
        throw ConsoleError::objectNotSet();
    if (!m_recordedQelt)
        m_recordedQelt = std::make_unique<RecordingQeltApi>(*oQELT, *callLog);
    return *m_recordedQelt;
}

MobilityClient& Form1::extn()
{
    if (!oExtn)
        throw ConsoleError::objectNotSet();
    if (!m_recordedExtn)
        m_recordedExtn = std::make_unique<RecordingMobilityClient>(*oExtn, *callLog);
    return *m_recordedExtn;
}

// ---- Trace and error box

void Form1::AppendTrace(const QString& text, bool selectLast)
{
    // A full trace drops its oldest lines to make room, so the run goes on
    // and the newest line is always kept.
    List1->appendLine(text, selectLast);
}

void Form1::ShowErrorBox(const ApiError& error)
{
    m_errorBox.show(this, AppTitle,
                    QStringLiteral("Error #") + QString::number(error.number) + QStringLiteral(" - ") +
                        error.description);
}

namespace {

// Runs the steps; any failure comes back as an ApiError.
std::optional<ApiError> failureOf(HandlerSteps steps) noexcept
{
    try {
        try {
            steps();
        } catch (const ApiError& error) {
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
    return std::nullopt;
}

} // namespace

void Form1::runHandler(HandlerSteps steps) noexcept
{
    ++m_handlerDepth;
    ++m_stepsDepth;
    std::optional<ApiError> failure = failureOf(steps);
    --m_stepsDepth;
    if (m_stepsDepth == 0)
        runHeld();
    if (failure) {
        try {
            ShowErrorBox(*failure);
        } catch (...) {
        }
    }
    if (--m_handlerDepth == 0 && m_closePending) {
        m_closePending = false;
        close();
    }
}

qint64 Form1::arrivalOfSignal() const
{
    if (oQELT && sender() == oQELT.get())
        return oQELT->arrivalOfRaisedEvent();
    if (m_inputArrival != NoInput)
        return m_inputArrival;
    return QELTApi::arrivalNow();
}

void Form1::holdUserInput()
{
    // Only while steps run: the input that comes while a handler's error box
    // is open (or a dialog that a replayed shortcut opened) is that box's,
    // and nothing else takes it then. The window's own close request is not
    // held: closeEvent notes when it came, as it does for a signal's.
    m_inputHold = new InputHold(
        [this](const QObject* receiver, const QEvent* event) {
            return m_stepsDepth > 0 && !(event->type() == QEvent::Close && receiver == windowHandle());
        },
        [this](std::function<void()> replay) {
            const qint64 arrival = QELTApi::arrivalNow();
            runOrHold(arrival, [this, arrival, replay = std::move(replay)] {
                const qint64 outer = std::exchange(m_inputArrival, arrival);
                try {
                    replay();
                } catch (...) {
                }
                m_inputArrival = outer;
            });
        },
        this);
}

void Form1::runOrHold(qint64 arrival, std::function<void()> entry) noexcept
{
    try {
        if (!mustHold()) {
            entry();
            return;
        }
        // Behind everything that came before it or at the same moment: an
        // event the softphone component raised late may belong before
        // entries held while it was kept back.
        const auto place = std::upper_bound(m_held.begin(), m_held.end(), arrival,
                                            [](qint64 a, const HeldEntry& held) { return a < held.arrival; });
        m_held.insert(place, HeldEntry{arrival, std::move(entry)});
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
    try {
        for (;;) {
            // What the softphone component still holds and came before the
            // next entry (or, with none left, before a close that was
            // asked for) is raised now, so that it is held in its place.
            const qint64 next = m_held.empty() ? (m_closePending ? m_closeArrival : NoClose)
                                               : std::min(m_held.front().arrival, m_closeArrival);
            if (oQELT && next != NoClose)
                oQELT->raiseArrivedBefore(next);
            if (m_held.empty())
                break;
            const HeldEntry entry = std::move(m_held.front());
            m_held.pop_front();
            // Came after the close was asked for: the close goes first and
            // ends the console, so it never runs.
            if (entry.arrival > m_closeArrival)
                continue;
            try {
                entry.run();
            } catch (...) {
            }
        }
    } catch (...) {
    }
    m_runningHeld = false;
}

void Form1::trapped(HandlerSteps steps) noexcept
{
    runHandler(steps);
}

void Form1::untrapped(HandlerSteps steps) noexcept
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
    trapped([this] {
        restoreFields();

        for (const QString& entry : FileFormatEntries())
            cmbFileFormat->addItem(entry);
        cmbFileFormat->setCurrentIndex(0);
        for (const QString& entry : CompressionEntries())
            cmbCompressionFormat->addItem(entry);
        cmbCompressionFormat->setCurrentIndex(0);

        const QStringList softkeys = SoftkeyCatalogue();
        for (qsizetype i = 0; i < softkeys.size(); ++i) {
            cmdSoftkeys->addItem(softkeys.at(i));
            if (i == 0)
                cmdSoftkeys->setCurrentIndex(0);
        }

        oQELT = m_factory.createQELTApi();
        bindSoftphoneEvents();
        oExtn = m_factory.createMobilityClient();
        bindMobilityEvents();

        qelt().SetRecordingFileFormat(WavFileFormat);
        qelt().SetCompressionFormat(PcmAdpcmCompression);

        centreOnScreen();
    });
    txtPhoneNumber->setFocus();
}

void Form1::restoreFields()
{
    // The fields are read as they stood together, in one reading of the store.
    struct ReadingTogether
    {
        SettingsStore& store;
        explicit ReadingTogether(SettingsStore& s) : store(s) { store.BeginReads(); }
        ~ReadingTogether() { store.EndReads(); }
        ReadingTogether(const ReadingTogether&) = delete;
        ReadingTogether& operator=(const ReadingTogether&) = delete;
    } readingTogether(m_store);
    for (const StoredField& field : kStoredFields) {
        const QString key = QString::fromLatin1(field.key);
        const QString value = m_store.ReadSetting(AppTitle, SettingsSection, key);
        RestoredKey& restored = m_restored[key];
        switch (field.kind) {
        case StoredKind::Text:
            control<QLineEdit>(key)->setText(value);
            break;
        case StoredKind::Password: {
            // A value that cannot be unprotected restores as an empty field,
            // never as the protected text. Unless it is damaged, it is kept
            // for the unload: the key it was sealed with may come back (a
            // settings folder copied without its key file, a backup).
            QString shown = value;
            if (m_protection.isProtected(value)) {
                const std::optional<QString> plain = m_protection.unprotect(value);
                shown = plain.value_or(QString());
                if (!plain && !m_protection.isDamaged(value)) {
                    restored.sealUnopened = true;
                    restored.unopenedSeal = value;
                }
            }
            control<QLineEdit>(key)->setText(shown);
            break;
        }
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
        const auto restored = m_restored.constFind(key);
        if (restored == m_restored.cend()) {
            // The load step did not read this key (a read failed or the step
            // ended first): the field does not hold what is stored, so the
            // stored value stays.
            m_store.KeepSetting(AppTitle, SettingsSection, key);
            continue;
        }
        QString value;
        switch (field.kind) {
        case StoredKind::Text:
            value = control<QLineEdit>(key)->text();
            break;
        case StoredKind::Password: {
            const QString typed = control<QLineEdit>(key)->text();
            value = restored->sealUnopened && typed.isEmpty() ? restored->unopenedSeal
                                                              : m_protection.protect(typed);
            break;
        }
        case StoredKind::Check:
            value = control<QCheckBox>(key)->isChecked() ? QStringLiteral("1") : QString();
            break;
        }
        m_store.WriteSetting(AppTitle, SettingsSection, key, value);
    }
}

void Form1::centreOnScreen()
{
    // In twips and single precision, as the layout is given; the toolkit
    // rounds to its own units. Not clamped: a small screen leaves the window
    // overhanging its edges equally.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The window is not shown yet; creating its native window first lets the
    // platform report the frame, so the outer size is the one that shows.
    create();
    const QRect area = screen->geometry();
    const QRect outer = frameGeometry();
    const float screenWidth = float(area.width()) * 15.0f;
    const float screenHeight = float(area.height()) * 15.0f;
    const float windowWidth = float(outer.width()) * 15.0f;
    const float windowHeight = float(outer.height()) * 15.0f;
    const float left = (screenWidth - windowWidth) / 2.0f;
    const float top = (screenHeight - windowHeight) / 2.0f;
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
        try {
            storeFields();
        } catch (...) {
            try {
                m_store.EndWrites();
            } catch (...) {
            }
            throw;
        }
        m_store.EndWrites();
    });
}

void Form1::closeEvent(QCloseEvent* event)
{
    // Asked while a handler runs (a window-manager close while a call
    // waits, the close a signal asks for): the window closes, unload and
    // all, right after that handler, never in its middle. What was held
    // before the ask runs first; what comes after it never does.
    if (m_handlerDepth > 0) {
        if (!m_closePending)
            m_closeArrival = QELTApi::arrivalNow();
        m_closePending = true;
        event->ignore();
        return;
    }
    // From here on the console ends: no handler runs, so none calls the
    // softphone after the unload or holds the application's quit back in an
    // event loop of its own (a new loop drops a quit that was posted).
    m_closeArrival = ClosedNow;
    m_held.clear();
    Form_Unload();
    event->accept();
}

void Form1::Form_Terminate()
{
    m_recordedQelt.reset();
    if (oQELT) {
        disconnect(oQELT.get(), nullptr, this, nullptr);
        oQELT.reset();
    }
}
