// Playback: the softphone plays the named file; Stop is the keypad's "*".
#include "gui/app/form1.h"

#include <QLineEdit>

void Form1::Command43_Click()
{
    trapped([this] { qelt().PlayFile(txtPlaybackFileName->text()); });
}

void Form1::Command44_Click()
{
    trapped([this] { qelt().SendDtmf(QStringLiteral("*")); });
}
