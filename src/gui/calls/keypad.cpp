// The keypad sends its key's one character into the current call; the hook
// buttons take the phone, or one line, off hook and back on.
#include "core/app/conversions.h"
#include "gui/app/form1.h"

#include <QLineEdit>

// Both the lookup through qelt() and the send run inside the lambda, so a failure in either one
// reaches the trap.
void Form1::Command9_Click()
{
    trapped([this] { qelt().SendDtmf(QStringLiteral("1")); });
}

void Form1::Command10_Click()
{
    // The one key that installs no trap.
    untrapped([this] { qelt().SendDtmf(QStringLiteral("2")); });
}

void Form1::Command11_Click()
{
    trapped([this] { qelt().SendDtmf(QStringLiteral("3")); });
}

void Form1::Command12_Click()
{
    trapped([this] { qelt().SendDtmf(QStringLiteral("4")); });
}

void Form1::Command13_Click()
{
    trapped([this] { qelt().SendDtmf(QStringLiteral("5")); });
}

void Form1::Command14_Click()
{
    trapped([this] { qelt().SendDtmf(QStringLiteral("6")); });
}

void Form1::Command15_Click()
{
    trapped([this] { qelt().SendDtmf(QStringLiteral("7")); });
}

void Form1::Command16_Click()
{
    trapped([this] { qelt().SendDtmf(QStringLiteral("8")); });
}

void Form1::Command17_Click()
{
    trapped([this] { qelt().SendDtmf(QStringLiteral("9")); });
}

// Command44_Click, the Stop button of playback, sends this same character, so either button makes
// the same call on the softphone.
void Form1::Command18_Click()
{
    trapped([this] { qelt().SendDtmf(QStringLiteral("*")); });
}

void Form1::Command19_Click()
{
    trapped([this] { qelt().SendDtmf(QStringLiteral("0")); });
}

void Form1::Command20_Click()
{
    trapped([this] { qelt().SendDtmf(QStringLiteral("#")); });
}

void Form1::Command7_Click()
{
    trapped([this] { qelt().OffHook(); });
}

void Form1::Command6_Click()
{
    trapped([this] { qelt().OnHook(); });
}

void Form1::Command41_Click()
{
    trapped([this] {
        // The conversion comes before qelt() is asked for, so a ToLong that throws leaves the
        // softphone untouched; being inside the lambda, that failure is trapped too.
        const qint32 line = ToLong(Text14->text());
        qelt().OffHookLine(line);
    });
}

void Form1::Command42_Click()
{
    trapped([this] {
        // Text15 is separate from the Text14 of Command41_Click: a line taken off hook there has
        // to be entered again here.
        const qint32 line = ToLong(Text15->text());
        qelt().OnHookLine(line);
    });
}
