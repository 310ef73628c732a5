// Call setup and teardown, transfer and conference: each button is one call
// of one operation with the fields read at click time.
#include "core/app/conversions.h"
#include "gui/app/form1.h"

#include <QLineEdit>
#include <QPushButton>

void Form1::Command1_Click()
{
    trapped([this] { qelt().MakeCall(txtPhoneNumber->text()); });
}

// The line text is converted inside the trapped body, so an exception from ToLong skips the call
// and is handled like one from MakeCallFromLine.
void Form1::Command40_Click()
{
    trapped([this] {
        const QString lineText = Text16->text();
        const QString number = txtPhoneNumber->text();
        const qint32 line = ToLong(lineText);
        qelt().MakeCallFromLine(line, number);
    });
}

// AnswerCall comes before the field is cleared: if it throws, the ID stays in txtCallID and the
// button's state is unchanged.
void Form1::Command21_Click()
{
    trapped([this] {
        const qint32 callId = ToLong(txtCallID->text());
        qelt().AnswerCall(callId);
        // Only a successful answer clears the offered call.
        txtCallID->setText(QString());
        Command21->setEnabled(false);
    });
}

void Form1::Command4_Click()
{
    trapped([this] { qelt().HoldCall(); });
}

// Unlike hold, resume needs an ID in txtCallID. A successful answer empties that field, so it must
// be filled again first.
void Form1::Command3_Click()
{
    trapped([this] {
        const qint32 callId = ToLong(txtCallID->text());
        qelt().ResumeCall(callId);
    });
}

void Form1::Command8_Click()
{
    trapped([this] { qelt().EndCall(); });
}

void Form1::Command2_Click()
{
    trapped([this] { qelt().BlindTransfer(txtTransferTo->text()); });
}

void Form1::Command35_Click()
{
    untrapped([this] { qelt().InitiateTransfer(txtTransferTo->text()); });
}

// Takes no number: the target was already passed by InitiateTransfer. Both steps run untrapped,
// unlike the blind transfer.
void Form1::Command36_Click()
{
    untrapped([this] { qelt().CompleteTransfer(); });
}

void Form1::Command5_Click()
{
    trapped([this] { qelt().BlindConference(txtConferenceTo->text()); });
}

void Form1::Command45_Click()
{
    trapped([this] { qelt().InitiateConference(txtConferenceTo->text()); });
}

// Second step of the conference begun with InitiateConference, so txtConferenceTo is not read
// again.
void Form1::Command46_Click()
{
    trapped([this] { qelt().CompleteConference(); });
}
