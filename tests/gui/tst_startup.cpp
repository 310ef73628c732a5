/*
 * Runs the console's window through load, close and teardown against in-memory fakes, and starts
 * the real program in a child process that has no usable display. Stored values and failures are
 * set up before the load, since that is when Form1 restores its fields, fills its lists, creates
 * its two components, sends the two format codes and centres itself, in that order. The fakes
 * record what reached them, so the tests compare whole ordered lists of calls and keys. A failing
 * step is checked from both sides: what ran before it stays, and what would follow it does not
 * happen.
 */
#include "formharness.h"
#include "persistedkeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>
#include <cmath>

namespace {

const QString kApp = QStringLiteral("QELT API Tester");

// The persisted fields, in the order they are read at start-up and written at close.
const QStringList kKeys = PersistedKeys::All;

// Tells which keys hold a value that is stored protected and shown in clear. The match is on the
// end of the key and is case-sensitive, so txtAcdPWD counts and a key ending in "Pwd" would not.
bool isPassword(const QString& key)
{
    return key.endsWith(QLatin1String("PWD"));
}

// Decides which control a test asks the harness for: a QCheckBox if the key starts with "chk",
// otherwise a QLineEdit. A persisted field of a third kind would be looked up as a line edit.
bool isCheckBox(const QString& key)
{
    return key.startsWith(QLatin1String("chk"));
}

// Turns keys into the full addresses the store sees, keeping their order: txtMeetMe becomes "QELT
// API Tester/Settings/txtMeetMe". A comparison with the result therefore checks the application
// name and the section along with the key and its position.
QStringList addresses(const QStringList& keys)
{
    QStringList out;
    for (const QString& key : keys)
        out.append(kApp + QStringLiteral("/Settings/") + key);
    return out;
}

// A distinct stored value for every key, so that a field restored from the
// wrong key shows.
void storeDistinctValues(FormHarness& h)
{
    // Text and password values carry their own key, so txtMeetMe gets "value of txtMeetMe". Check
    // boxes know only two states and share "1". Passwords go in protected, which means the restore
    // has to open them before the field can match restoredText.
    for (const QString& key : kKeys) {
        if (isCheckBox(key))
            h.store.values.insert(key, QStringLiteral("1"));
        else if (isPassword(key))
            h.store.values.insert(key, h.protection.protect(QStringLiteral("pw of ") + key));
        else
            h.store.values.insert(key, QStringLiteral("value of ") + key);
    }
}

// What a field shows after a restore from storeDistinctValues.
QString restoredText(const QString& key)
{
    // Gives a password in clear, because the field shows the opened value and not the stored one.
    // It has no answer for check boxes; callers test isCheckBox first and look at the checked
    // state instead.
    return (isPassword(key) ? QStringLiteral("pw of ") : QStringLiteral("value of ")) + key;
}

// The calls the fakes saw, with their arguments, as "Name(arg, ...)".
QStringList callsOf(const FakeLog& log)
{
    // Arguments are part of the text, so a right call with a wrong argument fails the comparison
    // too. Tests that care just about which calls came, and in what order, use log.names()
    // instead.
    QStringList out;
    for (const FakeCall& c : log.calls())
        out.append(toString(c));
    return out;
}

// The complete log of a start without failures. The order matters: the components are created
// before the two format codes are sent. A start that fails on the way leaves the beginning of this
// list, up to and including the failing call.
const QStringList kSuccessfulStart = {"create QELTApi()", "create MobilityClient()",
                                      "SetRecordingFileFormat(1)", "SetCompressionFormat(101)"};

// The layout's own place of the client area's top-left corner, 5535,3840 twips.
const QPoint kLayoutPlace(369, 256);

// Where the client area stands once the window shows (and the platform has
// put its frame round it).
QPoint clientPlaceWhenShown(Form1& form)
{
    // Callers compare the result with kLayoutPlace to prove that the load step never got as far as
    // centring. That place is 5535 / 15 = 369 and 3840 / 15 = 256 pixels, at 15 twips to the
    // pixel.
    form.show();
    // QVERIFY returns without a value and so cannot be used in a function that returns a QPoint.
    // The point -1,-1 differs from kLayoutPlace, which makes the caller's comparison fail if the
    // window never appears.
    if (!QTest::qWaitForWindowExposed(&form))
        return QPoint(-1, -1);
    return form.geometry().topLeft();
}

// Components that raise an event while they are being destroyed, as a real
// one may when its connection goes down.
class LateQeltApi : public FakeQeltApi
{
public:
    using FakeQeltApi::FakeQeltApi;
    // The body of a derived destructor runs while the QObject base is still whole, so connections
    // still exist and the signal reaches whoever has not been disconnected by then.
    ~LateQeltApi() override { emit PeerLost(); }
};

class LateMobilityClient : public FakeMobilityClient
{
public:
    using FakeMobilityClient::FakeMobilityClient;
    // The mobility counterpart of the event above. A handler still connected at this point would
    // leave "Extn.LastErrorCode" in the log, and that name is what the test looks for.
    ~LateMobilityClient() override { emit evLogout(false); }
};

// Hands Form1 the two components that speak up while they are destroyed. It keeps a reference to
// the log and passes it on, so the log must outlive the factory and every component made by it;
// the test declares the log first for that reason.
class LateFactory : public ComponentFactory
{
public:
    explicit LateFactory(FakeLog& log) : m_log(log) {}
    std::unique_ptr<QELTApi> createQELTApi() override { return std::make_unique<LateQeltApi>(m_log); }
    std::unique_ptr<MobilityClient> createMobilityClient() override
    {
        return std::make_unique<LateMobilityClient>(m_log);
    }

private:
    FakeLog& m_log;
};

} // namespace

// Qt Test calls init and cleanup around every test and around every data row, so no stored value,
// armed failure or logged call carries over from one to the next. A slot ending in _data supplies
// the rows for the slot of the same name.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void successfulStartUpCallsInOrder();
    void readsTheSeventeenKeysInOrder();
    void restoresAField_data();
    void restoresAField();
    void restoresEveryFieldFromItsOwnKey();
    void checkedMuteSpeakerRestoredSendsNothing();
    void fillsTheFixedLists();
    void readFailureEndsTheLoadStep_data();
    void readFailureEndsTheLoadStep();
    void componentCreationFailure_data();
    void componentCreationFailure();
    void initialCodeFailure_data();
    void initialCodeFailure();
    void centresTheWindowAfterSuccess();
    void theWindowHasItsIcon();

    void closeStoresEveryKeyInOrder_data();
    void closeStoresEveryKeyInOrder();
    void storedValuesAreRewrittenInStoredForm();
    void writeFailureStillCloses_data();
    void writeFailureStillCloses();

    void terminateReleasesTheSoftphoneFirst();
    void eventsDuringReleaseReachNothing();

    void withoutADisplayTheConsoleSaysSo_data();
    void withoutADisplayTheConsoleSaysSo();

private:
    // Fresh fakes for each test, the window not yet built: the tests arrange
    // the store and the factory before the load step they look at.
    std::unique_ptr<FormHarness> h;
};

void TestStartup::initTestCase()
{
    // Switches QStandardPaths to its test locations for the whole process, away from the user's
    // own directories. It has to come before any window is built, hence here and not in init.
    QStandardPaths::setTestModeEnabled(true);
}

void TestStartup::init()
{
    h = std::make_unique<FormHarness>();
}

void TestStartup::cleanup()
{
    // Runs after a failed test as well, so the old window and its fakes are gone before init
    // builds the next ones.
    h.reset();
}

void TestStartup::successfulStartUpCallsInOrder()
{
    Form1& form = h->load();
    // Comparing the whole list catches an extra or repeated call as well as a missing or misplaced
    // one.
    QCOMPARE(callsOf(h->log), kSuccessfulStart);
    QVERIFY(h->errorBox.texts.isEmpty());
    QVERIFY(form.oQELT);
    QVERIFY(form.oExtn);
    // The window owns the components, while the factory keeps plain pointers to the same objects.
    // Through those pointers a test can raise events as if they came from the softphone.
    QCOMPARE(form.oQELT.get(), h->factory.qelt);
    QCOMPARE(form.oExtn.get(), h->factory.extn);
    // Events from the softphone reach the window from now on.
    emit h->factory.qelt->PeerConnected();
    // One event has two visible effects: a line in the trace list and a new status text. The exact
    // wording is left open here; it just has to differ from the text the label starts with.
    QCOMPARE(form.List1->count(), 1);
    QVERIFY(form.Label3->text() != QStringLiteral("Status: Unknown"));
}

void TestStartup::readsTheSeventeenKeysInOrder()
{
    h->load();
    QCOMPARE(h->store.readAddresses, addresses(kKeys));
    // The load step stores nothing.
    QVERIFY(h->store.writtenAddresses.isEmpty());
}

void TestStartup::restoresAField_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<QVariant>("shown");  // the field's text, or the box's checked state

    // Text comes back exactly as stored. Leading and trailing blanks survive, and a field of
    // nothing but blanks is not treated as empty. A key that is missing altogether shows the same
    // as a stored empty text.
    QTest::newRow("text") << "txtPhoneNumber" << QVariant("5551234") << QVariant("5551234");
    QTest::newRow("text with blanks") << "txtTransferTo" << QVariant("  2002 ") << QVariant("  2002 ");
    QTest::newRow("blanks only") << "txtConferenceTo" << QVariant("   ") << QVariant("   ");
    QTest::newRow("empty text") << "txtMeetMe" << QVariant("") << QVariant("");
    QTest::newRow("nothing stored") << "txtAcdServer" << QVariant() << QVariant("");
    QTest::newRow("recording dir") << "txtRecordingFileDir" << QVariant("/var/rec dir")
                                   << QVariant("/var/rec dir");
    QTest::newRow("recording file") << "txtRecordingFileName" << QVariant("call.wav") << QVariant("call.wav");
    // A password without the "prot:" mark is taken as it stands. With the mark, the fake
    // protection reads the rest backwards, so "prot:terces" shows "secret" and a bare "prot:"
    // shows an empty field. A value that cannot be opened also shows empty, without an error box.
    QTest::newRow("plain password") << "txtAcdPWD" << QVariant("s3cret") << QVariant("s3cret");
    QTest::newRow("protected password") << "txtAcdPWD" << QVariant("prot:terces") << QVariant("secret");
    QTest::newRow("protected empty password") << "txtExtMobilityPWD" << QVariant("prot:") << QVariant("");
    QTest::newRow("damaged protected password")
        << "txtExtMobilityPWD" << QVariant("prot:!damaged") << QVariant("");
    QTest::newRow("password, nothing stored") << "txtExtMobilityPWD" << QVariant() << QVariant("");
    // A box is checked by any stored text that is not empty, whatever it says: "0", "x" and a
    // single blank all check it. Just the empty text and a missing key leave it unchecked.
    QTest::newRow("check box 1") << "chkRecordAllCalls" << QVariant("1") << QVariant(true);
    QTest::newRow("check box 0") << "chkRecordAllCalls" << QVariant("0") << QVariant(true);
    QTest::newRow("check box x") << "chkRecordAllCalls" << QVariant("x") << QVariant(true);
    QTest::newRow("check box blank") << "chkRecordAllCalls" << QVariant(" ") << QVariant(true);
    QTest::newRow("check box empty") << "chkRecordAllCalls" << QVariant("") << QVariant(false);
    QTest::newRow("check box, nothing stored") << "chkMuteSpeaker" << QVariant() << QVariant(false);
    QTest::newRow("mute speaker 1") << "chkMuteSpeaker" << QVariant("1") << QVariant(true);
}

void TestStartup::restoresAField()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, shown);
    // The key is left out of the store when the row has nothing stored. Inserting anyway would
    // store an empty text, since an invalid QVariant converts to one, and the "nothing stored"
    // rows would then test the same as the empty ones.
    if (stored.isValid())
        h->store.values.insert(key, stored.toString());
    Form1& form = h->load();
    if (isCheckBox(key)) {
        auto* box = h->control<QCheckBox>(key);
        QVERIFY(box);
        QCOMPARE(box->isChecked(), shown.toBool());
    } else {
        auto* edit = h->control<QLineEdit>(key);
        QVERIFY(edit);
        QCOMPARE(edit->text(), shown.toString());
    }
    // No stored value counts as a failure, not even a damaged password. Each row must run the load
    // step to its end, with both components created and both codes sent.
    QVERIFY(h->errorBox.texts.isEmpty());
    QCOMPARE(callsOf(h->log), kSuccessfulStart);
    QVERIFY(form.oQELT && form.oExtn);
}

void TestStartup::restoresEveryFieldFromItsOwnKey()
{
    storeDistinctValues(*h);
    // Keys of fields that are not persisted are never read.
    h->store.values.insert(QStringLiteral("Text14"), QStringLiteral("9"));
    h->store.values.insert(QStringLiteral("txtCallID"), QStringLiteral("77"));
    h->store.values.insert(QStringLiteral("Combo1"), QStringLiteral("reason"));
    Form1& form = h->load();
    for (const QString& key : kKeys) {
        if (isCheckBox(key))
            QVERIFY2(h->control<QCheckBox>(key)->isChecked(), qPrintable(key));
        else
            QCOMPARE(h->control<QLineEdit>(key)->text(), restoredText(key));
    }
    // Text14 keeps its starting text "1" although "9" is stored under its name. txtCallID and
    // Combo1 show in the same way that a stored value under a field's name is not enough; the key
    // has to be among the persisted ones.
    QCOMPARE(form.Text14->text(), QStringLiteral("1"));
    QCOMPARE(form.Text15->text(), QStringLiteral("1"));
    QCOMPARE(form.Text16->text(), QStringLiteral("1"));
    QCOMPARE(form.txtCallID->text(), QString());
    QCOMPARE(form.Text21->text(), QString());
    QCOMPARE(form.txtSKLineID->text(), QString());
    QCOMPARE(form.txtSKCallID->text(), QString());
    QCOMPARE(form.Combo1->currentText(), QStringLiteral("Combo1"));
    // The extra keys are not merely ignored after reading: the store was asked for the persisted
    // keys and for nothing else.
    QCOMPARE(h->store.readKeys, kKeys);
}

void TestStartup::checkedMuteSpeakerRestoredSendsNothing()
{
    h->store.values.insert(QStringLiteral("chkMuteSpeaker"), QStringLiteral("1"));
    Form1& form = h->load();
    QVERIFY(form.chkMuteSpeaker->isChecked());
    // No MuteSpeaker, and the rest of the load step ran.
    QCOMPARE(callsOf(h->log), kSuccessfulStart);
    QVERIFY(h->errorBox.texts.isEmpty());
    QCOMPARE(form.cmdSoftkeys->count(), 24);
    QCOMPARE(form.cmbFileFormat->count(), 2);
    QCOMPARE(form.cmbCompressionFormat->count(), 4);
    QVERIFY(form.oQELT && form.oExtn);

    // The box still has its handler: the user's click sends the new state.
    h->log.clear();
    // The box stands checked after the restore, so one click unchecks it and the call must carry
    // false. The log was cleared just before, which leaves the click's own call as its sole entry.
    QVERIFY(h->click(QStringLiteral("chkMuteSpeaker")));
    QVERIFY(!form.chkMuteSpeaker->isChecked());
    QCOMPARE(callsOf(h->log), QStringList{"MuteSpeaker(false)"});
}

void TestStartup::fillsTheFixedLists()
{
    Form1& form = h->load();
    const auto entries = [](QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out.append(combo->itemText(i));
        return out;
    };
    // Order counts as well as spelling. The first entry becomes the preselected one, so moving
    // "redial" would also change what the window starts with.
    const QStringList softkeys = {"redial",   "newcall", "hold",      "transfer",     "cfwdall",
                                  "endcall",  "resume",  "answer",    "conference",   "park",
                                  "join",     "meetme",  "pickup",    "grouppickup",  "droplastconferee",
                                  "callback", "barge",   "cbarge",    "dnd",          "divertall",
                                  "idivert",  "watch",   "intercept", "transfervmail"};
    QCOMPARE(softkeys.size(), 24);
    QCOMPARE(entries(form.cmdSoftkeys), softkeys);
    QCOMPARE(form.cmdSoftkeys->currentIndex(), 0);
    QCOMPARE(form.cmdSoftkeys->currentText(), QStringLiteral("redial"));

    QCOMPARE(entries(form.cmbFileFormat), (QStringList{"VTA", "WAV"}));
    QCOMPARE(form.cmbFileFormat->currentIndex(), 0);
    QCOMPARE(form.cmbFileFormat->currentText(), QStringLiteral("VTA"));

    QCOMPARE(entries(form.cmbCompressionFormat),
             (QStringList{"PCM_RAW", "PCM_ADPCM", "PCMU_RTP_PAYLOAD", "GSM_RTP_PAYLOAD"}));
    QCOMPARE(form.cmbCompressionFormat->currentIndex(), 0);
    QCOMPARE(form.cmbCompressionFormat->currentText(), QStringLiteral("PCM_RAW"));

    // A combo box without entries can show text only if it is editable. These two therefore start
    // with their own name as typed text, and adding entries to them would break the count.
    QCOMPARE(form.Combo1->count(), 0);
    QCOMPARE(form.Combo1->currentText(), QStringLiteral("Combo1"));
    QCOMPARE(form.Combo2->count(), 0);
    QCOMPARE(form.Combo2->currentText(), QStringLiteral("Combo2"));
}

void TestStartup::readFailureEndsTheLoadStep_data()
{
    // The numbers are positions in kKeys, which runs from 0 to 16. The rows cover both ends, where
    // an off-by-one in the stopping point would show, and a password in between.
    QTest::addColumn<int>("failing");
    QTest::newRow("first key") << 0;
    QTest::newRow("a password key") << 7;
    QTest::newRow("a middle key") << 10;
    QTest::newRow("last key") << 16;
}

void TestStartup::readFailureEndsTheLoadStep()
{
    QFETCH(int, failing);
    storeDistinctValues(*h);
    h->store.failReadAt = kKeys.at(failing);
    Form1& form = h->load();

    QCOMPARE(h->errorBox.texts, QStringList{QStringLiteral("Error #75 - read failed")});
    QCOMPARE(h->errorBox.captions, QStringList{kApp});
    // The failing read is itself recorded, hence the + 1. With position 10 failing, 11 keys were
    // asked for and the fields at positions 0 to 9 hold their values; position 10 and all later
    // ones stay empty or unchecked.
    QCOMPARE(h->store.readKeys, kKeys.mid(0, failing + 1));
    for (int i = 0; i < kKeys.size(); ++i) {
        const QString& key = kKeys.at(i);
        const bool restored = i < failing;
        if (isCheckBox(key))
            QCOMPARE(h->control<QCheckBox>(key)->isChecked(), restored);
        else
            QCOMPARE(h->control<QLineEdit>(key)->text(), restored ? restoredText(key) : QString());
    }
    // Nothing after the restore ran.
    QCOMPARE(form.cmbFileFormat->count(), 0);
    QCOMPARE(form.cmbCompressionFormat->count(), 0);
    QCOMPARE(form.cmdSoftkeys->count(), 0);
    QVERIFY(h->log.calls().isEmpty());
    // The components are created after the restore, so a failed read leaves both members empty.
    // The window is still usable and, as the next check shows, stands at the layout's place
    // because centring comes last.
    QVERIFY(!form.oQELT);
    QVERIFY(!form.oExtn);
    QCOMPARE(clientPlaceWhenShown(form), kLayoutPlace);
}

void TestStartup::componentCreationFailure_data()
{
    // The same button is pressed in both rows. Without a softphone it can reach nothing; when just
    // the mobility component is missing, the softphone is there and the call goes through as
    // usual.
    QTest::addColumn<bool>("softphoneFails");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("reached"); // what the button reaches, empty: nothing

    QTest::newRow("softphone component") << true << QStringList{"create QELTApi"} << "Command1"
                                         << "";
    QTest::newRow("mobility component")
        << false << QStringList{"create QELTApi", "create MobilityClient"} << "Command1"
        << "MakeCall";
}

void TestStartup::componentCreationFailure()
{
    QFETCH(bool, softphoneFails);
    QFETCH(QStringList, calls);
    QFETCH(QString, button);
    QFETCH(QString, reached);
    storeDistinctValues(*h);
    const ApiError failure{429, QStringLiteral("ActiveX component can't create object")};
    if (softphoneFails)
        h->factory.failQELTApi = failure;
    else
        h->factory.failMobilityClient = failure;
    Form1& form = h->load();

    QCOMPARE(h->errorBox.texts,
             QStringList{QStringLiteral("Error #429 - ActiveX component can't create object")});
    // A creation attempt is logged even when it fails, so the failing one is the last name in the
    // list. If the softphone cannot be created, the mobility client is not attempted at all.
    QCOMPARE(h->log.names(), calls);
    QCOMPARE(bool(form.oQELT), !softphoneFails);
    QVERIFY(!form.oExtn);
    QCOMPARE(clientPlaceWhenShown(form), kLayoutPlace);
    // The steps before the failing one ran.
    for (const QString& key : kKeys)
        if (!isCheckBox(key))
            QCOMPARE(h->control<QLineEdit>(key)->text(), restoredText(key));
    QVERIFY(form.chkMuteSpeaker->isChecked());
    QCOMPARE(form.cmdSoftkeys->currentText(), QStringLiteral("redial"));
    QCOMPARE(form.cmbFileFormat->currentText(), QStringLiteral("VTA"));
    QCOMPARE(form.cmbCompressionFormat->currentText(), QStringLiteral("PCM_RAW"));

    // An empty member fails every operation with the object-not-set failure.
    h->errorBox.texts.clear();
    h->log.clear();
    QVERIFY(h->click(button));
    if (reached.isEmpty()) {
        QCOMPARE(h->errorBox.texts.size(), 1);
        QVERIFY2(h->errorBox.texts.first().startsWith(
                     QStringLiteral("Error #%1 - ").arg(ConsoleError::ObjectNotSetNumber)),
                 qPrintable(h->errorBox.texts.first()));
        // Pins the number itself. The check above builds its expected text from the same constant
        // and would still pass if the constant changed.
        QCOMPARE(ConsoleError::ObjectNotSetNumber, 91);
        QVERIFY(h->log.calls().isEmpty());
    } else {
        QVERIFY(h->errorBox.texts.isEmpty());
        QCOMPARE(h->log.names(), QStringList{reached});
    }
    h->errorBox.texts.clear();
    h->log.clear();
    // The mobility component is missing in both rows, either because its own creation failed or
    // because the load step stopped before it. The button must report that and reach neither
    // component.
    QVERIFY(h->click(QStringLiteral("Command56"))); // mobility Login
    QCOMPARE(h->errorBox.texts, QStringList{QStringLiteral("Error #91 - Object variable not set")});
    QVERIFY(h->log.calls().isEmpty());
}

void TestStartup::initialCodeFailure_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("file format") << "SetRecordingFileFormat"
                                 << QStringList{"create QELTApi", "create MobilityClient",
                                                "SetRecordingFileFormat"};
    QTest::newRow("compression") << "SetCompressionFormat"
                                 << QStringList{"create QELTApi", "create MobilityClient",
                                                "SetRecordingFileFormat", "SetCompressionFormat"};
}

void TestStartup::initialCodeFailure()
{
    QFETCH(QString, failing);
    QFETCH(QStringList, calls);
    // Arms one named call to fail when the load step reaches it. The call is logged all the same,
    // which is why each row's list ends with the failing name.
    h->log.failOn(failing, ApiError{-2, QStringLiteral("softphone is not running")});
    Form1& form = h->load();
    QCOMPARE(h->errorBox.texts, QStringList{QStringLiteral("Error #-2 - softphone is not running")});
    QCOMPARE(h->log.names(), calls);
    // A failure while sending the codes does not undo the creation: both components stay. It does
    // end the load step, so the window keeps the layout's place.
    QVERIFY(form.oQELT && form.oExtn);
    QCOMPARE(clientPlaceWhenShown(form), kLayoutPlace);
}

void TestStartup::centresTheWindowAfterSuccess()
{
    Form1& form = h->load();
    QVERIFY(h->errorBox.texts.isEmpty());
    const QScreen* screen = form.screen();
    QVERIFY(screen);
    // The full screen is used, not the part left free by panels or task bars; centring by
    // availableGeometry would give another place on a desktop that has them.
    const QRect area = screen->geometry();
    // The place the load step asked for: this platform pushes a frame placed
    // off the screen's edge back once the window shows, so the overhang is
    // seen here, before the show.
    const QRect outer = form.frameGeometry();
    QVERIFY(outer.width() >= 1012 && outer.height() >= 657);
    // Exact centre; the toolkit places whole pixels, so allow the half pixel.
    const double left = area.x() + (area.width() - outer.width()) / 2.0;
    const double top = area.y() + (area.height() - outer.height()) / 2.0;
    QVERIFY2(std::abs(outer.x() - left) <= 0.5, qPrintable(QString::number(outer.x())));
    QVERIFY2(std::abs(outer.y() - top) <= 0.5, qPrintable(QString::number(outer.y())));
    QVERIFY(form.pos() != kLayoutPlace);
    if (area.width() < outer.width() || area.height() < outer.height()) {
        // On a screen smaller than the window it overhangs both edges alike:
        // no clamping to the screen.
        const int overLeft = area.left() - outer.left();
        const int overRight = outer.right() - area.right();
        const int overTop = area.top() - outer.top();
        const int overBottom = outer.bottom() - area.bottom();
        QVERIFY(std::abs(overLeft - overRight) <= 1);
        QVERIFY(std::abs(overTop - overBottom) <= 1);
        if (area.width() < outer.width())
            QVERIFY(outer.x() < area.x());
        if (area.height() < outer.height())
            QVERIFY(outer.y() < area.y());
    }

    // The outer size it was centred by is the one that shows, frame included;
    // along an axis where the window fits the screen, so is the place.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect shown = form.frameGeometry();
    QCOMPARE(shown.size(), outer.size());
    if (area.width() >= shown.width())
        QCOMPARE(shown.x(), outer.x());
    if (area.height() >= shown.height())
        QCOMPARE(shown.y(), outer.y());
}

void TestStartup::theWindowHasItsIcon()
{
    // From the icon theme when the console is installed, else the one built in.
    const Form1& form = h->load();
    QVERIFY(!form.windowIcon().isNull());
    QVERIFY(!form.windowIcon().pixmap(48, 48).isNull());
}

void TestStartup::closeStoresEveryKeyInOrder_data()
{
    QTest::addColumn<bool>("throughWindowSystem");
    QTest::newRow("close()") << false;
    QTest::newRow("window system close") << true;
}

void TestStartup::closeStoresEveryKeyInOrder()
{
    QFETCH(bool, throughWindowSystem);
    Form1& form = h->load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QHash<QString, QString> typed;
    for (const QString& key : kKeys) {
        if (isCheckBox(key))
            continue;
        // Blanks at both ends, an equals sign, a semicolon and a non-ASCII letter would each
        // suffer from trimming, from careless splitting or from a narrow encoding. The key inside
        // makes each value distinct.
        typed.insert(key, QStringLiteral("  typed = %1 ; \u00e9 ").arg(key));
        h->control<QLineEdit>(key)->setText(typed.value(key));
    }
    typed.insert(QStringLiteral("txtMeetMe"), QString()); // emptied by the user
    form.txtMeetMe->clear();
    form.chkRecordAllCalls->setChecked(true);
    form.chkMuteSpeaker->setChecked(false);
    // Fields that are not persisted are never written.
    form.txtCallID->setText(QStringLiteral("12"));
    // The load has filled this list. It is emptied here so that a read made while closing would
    // show up.
    h->store.readAddresses.clear();

    // The first way closes through the window handle, as a window manager's close button does, the
    // second through the widget. Both must store the same. The wait that follows allows for a
    // close that takes effect later.
    if (throughWindowSystem)
        form.windowHandle()->close();
    else
        QVERIFY(form.close());
    QTRY_VERIFY(!form.isVisible());

    QCOMPARE(h->store.writtenAddresses, addresses(kKeys));
    QCOMPARE(h->store.writtenKeys, kKeys);
    QVERIFY(h->store.readAddresses.isEmpty());
    for (const QString& key : kKeys) {
        const QString value = h->store.values.value(key);
        if (isPassword(key)) {
            QVERIFY2(value.startsWith(QStringLiteral("prot:")), qPrintable(value));
            QCOMPARE(h->protection.unprotect(value), std::optional<QString>(typed.value(key)));
        } else if (!isCheckBox(key)) {
            QCOMPARE(value, typed.value(key));
        }
    }
    QCOMPARE(h->store.values.value(QStringLiteral("chkRecordAllCalls")), QStringLiteral("1"));
    // The value of a missing key is an empty text too, so the next comparison alone could not tell
    // an unchecked box that was stored from one that was skipped. Unchecked is stored as empty
    // text, which restores as unchecked.
    QVERIFY(h->store.values.contains(QStringLiteral("chkMuteSpeaker")));
    QCOMPARE(h->store.values.value(QStringLiteral("chkMuteSpeaker")), QString());
    QVERIFY(!h->store.values.contains(QStringLiteral("txtCallID")));
    QVERIFY(h->errorBox.texts.isEmpty());
}

void TestStartup::storedValuesAreRewrittenInStoredForm()
{
    h->store.values.insert(QStringLiteral("chkMuteSpeaker"), QStringLiteral("0"));
    h->store.values.insert(QStringLiteral("chkRecordAllCalls"), QStringLiteral("yes"));
    h->store.values.insert(QStringLiteral("txtAcdPWD"), QStringLiteral("plain"));
    h->store.values.insert(QStringLiteral("txtExtMobilityPWD"), QStringLiteral("prot:!damaged"));
    Form1& form = h->load();
    QVERIFY(form.close());
    // "0" and "yes" both restore as checked, and a checked box is stored as "1", so one load and
    // close changes the stored text without changing what the user sees. The plain password
    // likewise comes back protected: "plain" backwards is "nialp".
    QCOMPARE(h->store.values.value(QStringLiteral("chkMuteSpeaker")), QStringLiteral("1"));
    QCOMPARE(h->store.values.value(QStringLiteral("chkRecordAllCalls")), QStringLiteral("1"));
    QCOMPARE(h->store.values.value(QStringLiteral("txtAcdPWD")), QStringLiteral("prot:nialp"));
    // The value that could not be opened is replaced by the (empty) field, protected.
    QCOMPARE(h->store.values.value(QStringLiteral("txtExtMobilityPWD")), QStringLiteral("prot:"));
    // Every key is written, changed or not.
    QCOMPARE(h->store.writtenKeys, kKeys);
}

void TestStartup::writeFailureStillCloses_data()
{
    QTest::addColumn<int>("failing");
    QTest::newRow("first key") << 0;
    QTest::newRow("a password key") << 14;
    QTest::newRow("last key") << 16;
}

void TestStartup::writeFailureStillCloses()
{
    QFETCH(int, failing);
    Form1& form = h->load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    h->store.failWriteAt = kKeys.at(failing);

    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    // The store records an address when a write is tried and a key once it has succeeded. With
    // position 14 failing there are 14 keys but 15 addresses, and the keys after it are not tried.
    // The user sees one error, and the close goes ahead.
    QCOMPARE(h->store.writtenKeys, kKeys.mid(0, failing));
    QCOMPARE(h->store.writtenAddresses, addresses(kKeys.mid(0, failing + 1)));
    QCOMPARE(h->errorBox.texts, QStringList{QStringLiteral("Error #75 - write failed")});
    QCOMPARE(h->errorBox.captions, QStringList{kApp});
}

void TestStartup::terminateReleasesTheSoftphoneFirst()
{
    Form1& form = h->load();
    QStringList destroyed;
    // The destroyed signal comes from the object's own destructor, so the list shows when each
    // component really went away and not merely when the window's member was emptied.
    connect(h->factory.qelt, &QObject::destroyed, this, [&] { destroyed.append(QStringLiteral("QELTApi")); });
    connect(h->factory.extn, &QObject::destroyed, this,
            [&] { destroyed.append(QStringLiteral("MobilityClient")); });

    form.Form_Terminate();
    QCOMPARE(destroyed, QStringList{QStringLiteral("QELTApi")});
    QVERIFY(!form.oQELT);
    QVERIFY(form.oExtn);

    // From then on the softphone is out of reach.
    h->log.clear();
    QVERIFY(h->click(QStringLiteral("Command1")));
    QCOMPARE(h->errorBox.texts, QStringList{QStringLiteral("Error #91 - Object variable not set")});
    QVERIFY(h->log.calls().isEmpty());

    // The mobility component goes with the window, after the softphone.
    h->form.reset();
    QCOMPARE(destroyed, (QStringList{QStringLiteral("QELTApi"), QStringLiteral("MobilityClient")}));

    // Without an explicit terminate the window's end does both, in the same order.
    FormHarness second;
    second.load();
    QStringList order;
    connect(second.factory.qelt, &QObject::destroyed, this, [&] { order.append(QStringLiteral("QELTApi")); });
    connect(second.factory.extn, &QObject::destroyed, this,
            [&] { order.append(QStringLiteral("MobilityClient")); });
    second.form.reset();
    QCOMPARE(order, (QStringList{QStringLiteral("QELTApi"), QStringLiteral("MobilityClient")}));
}

void TestStartup::eventsDuringReleaseReachNothing()
{
    FakeLog log;
    LateFactory factory(log);
    MemorySettingsStore store;
    FakePasswordProtection protection;
    RecordingErrorBox errorBox;
    // Built by hand, because FormHarness brings its own factory and the late components are needed
    // here. The form is declared last and thus ends before the fakes it refers to, even if a check
    // fails on the way.
    auto form = std::make_unique<Form1>(factory, store, protection, errorBox);
    form->Form_Load();
    QVERIFY(errorBox.texts.isEmpty());
    QVERIFY(form->oQELT && form->oExtn);
    const QString status = form->Label3->text();
    const int lines = form->List1->count();

    // The softphone's last event, raised while it is released, is not handled.
    form->Form_Terminate();
    // A handled PeerLost would show in the window, so the status text and the number of trace
    // lines were noted before the release and must be the same after it.
    QCOMPARE(form->Label3->text(), status);
    QCOMPARE(form->List1->count(), lines);

    // Nor is the mobility component's, raised while the window goes away: the
    // handler would ask the half-destroyed window for the failure code.
    log.clear();
    form.reset();
    QVERIFY2(!log.names().contains(QStringLiteral("Extn.LastErrorCode")), qPrintable(log.names().join(',')));
    QVERIFY(errorBox.texts.isEmpty());
}

void TestStartup::withoutADisplayTheConsoleSaysSo_data()
{
    QTest::addColumn<QString>("platform"); // empty: not set
    QTest::addColumn<QString>("display");  // empty: not set
    QTest::addColumn<QString>("says");

    // An X display number that no server on this machine answers.
    int unserved = 4000;
    // The existence of the socket file marks a display number as taken. The search starts at 4000
    // and goes up until a number has no file, and that number is then named as the display.
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unserved)))
        ++unserved;
    QTest::newRow("no display named") << QString() << QString() << "no display found";
    QTest::newRow("named display that does not answer")
        << "xcb" << QStringLiteral(":%1").arg(unserved) << "the display cannot be opened";
}

void TestStartup::withoutADisplayTheConsoleSaysSo()
{
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, says);
    QTemporaryDir home;
    QVERIFY(home.isValid());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The test's own platform setting would otherwise be inherited and could let the console start
    // without any display. The two XDG variables must go as well, since they would lead past the
    // temporary HOME set below.
    for (const char* name :
         {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        env.remove(QString::fromLatin1(name));
    if (!platform.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    // Whatever happens, the user's own settings stay out of reach.
    env.insert(QStringLiteral("HOME"), home.path());

    QProcess console;
    console.setProcessEnvironment(env);
    console.start(QStringLiteral(QELT_CONSOLE_PATH), QStringList());
    QVERIFY2(console.waitForStarted(), qPrintable(console.errorString()));
    // A console that did find a display would sit in its event loop for good. After 30 seconds it
    // is killed and waited for, so no process outlives the failed test.
    if (!console.waitForFinished(30000)) {
        console.kill();
        console.waitForFinished();
        QFAIL("the console did not end without a display");
    }
    const QString err = QString::fromLocal8Bit(console.readAllStandardError());
    // A plain word and an ordinary exit, not a crash with advice to reinstall.
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
    QCOMPARE(console.exitCode(), 2);
    QVERIFY2(err.contains(QStringLiteral("qelt-api-tester: ") + says), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("xvfb-run")), qPrintable(err));
    // The example works as it stands: on a session bus of its own, and with
    // the program named as it was started (a build tree's is not on PATH).
    QVERIFY2(
        err.contains(QStringLiteral("dbus-run-session -- xvfb-run -a ") + QStringLiteral(QELT_CONSOLE_PATH)),
        qPrintable(err));
    // The missing first letter lets the check match both "Reinstall" and "reinstall", the advice
    // Qt itself prints when no platform plugin can be started.
    QVERIFY2(!err.contains(QStringLiteral("einstall")), qPrintable(err));
    // With HOME redirected, this is where the settings would appear. The console has to give up
    // before it stores anything.
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral(".config/QELT API Tester"))));
}

// Supplies a main function with a QApplication, which widgets cannot do without. The moc include
// after it is needed because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
