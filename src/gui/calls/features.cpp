// Call features: softkeys, park, pickup, redial, messages, meet-me, the phone
// state snapshot, recording of one call and voice-with-smile.
#include "core/app/conversions.h"
#include "gui/app/form1.h"

#include <QComboBox>
#include <QLineEdit>

// Both IDs go through NumericOrMinusOne, not the ToLong used for recording. They share one type,
// so swapping line and call would compile unnoticed.
void Form1::cmdSendSoftkey_Click()
{
    trapped([this] {
        const qint32 lineId = NumericOrMinusOne(txtSKLineID->text());
        const qint32 callId = NumericOrMinusOne(txtSKCallID->text());
        const QString softkey = cmdSoftkeys->currentText();
        qelt().SendSoftkey(softkey, lineId, callId);
    });
}

void Form1::Command33_Click()
{
    untrapped([this] { qelt().ParkCall(); });
}

void Form1::Command26_Click()
{
    untrapped([this] { qelt().PickUp(); });
}

void Form1::Command25_Click()
{
    untrapped([this] { qelt().Redial(); });
}

void Form1::Command24_Click()
{
    untrapped([this] { qelt().ShowMessages(); });
}

// The text is passed on as typed, even when empty; no conversion runs first.
void Form1::Command34_Click()
{
    untrapped([this] { qelt().MeetMe(txtMeetMe->text()); });
}

void Form1::Command39_Click()
{
    trapped([this] { qelt().PhoneStateSnapshot(); });
}

// Reads its own ID field, Text21, independent of the softkey's txtSKCallID.
void Form1::Command55_Click()
{
    trapped([this] {
        const qint32 callId = ToLong(Text21->text());
        qelt().RecordCall(callId);
    });
}

// This button and the next send fixed values and keep no state here, so a repeated click sends the
// same request again.
void Form1::Command47_Click()
{
    trapped([this] { qelt().SetVoiceWithSmile(true); });
}

void Form1::Command48_Click()
{
    trapped([this] { qelt().SetVoiceWithSmile(false); });
}
