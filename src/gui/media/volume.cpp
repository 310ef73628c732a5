// Volume and mute: one call per press; the softphone holds the levels.
// None of these handlers traps.
#include "gui/app/form1.h"

#include <QCheckBox>

void Form1::Command29_Click()
{
    untrapped([this] { qelt().MicVolumeUp(); });
}

void Form1::Command30_Click()
{
    untrapped([this] { qelt().MicVolumeDown(); });
}

void Form1::Command27_Click()
{
    // The integer 1, not the Boolean true.
    untrapped([this] { qelt().MuteMic(1); });
}

void Form1::Command28_Click()
{
    untrapped([this] { qelt().MuteMic(0); });
}

void Form1::Command31_Click()
{
    untrapped([this] { qelt().SpeakerVolumeUp(); });
}

void Form1::Command32_Click()
{
    untrapped([this] { qelt().SpeakerVolumeDown(); });
}

void Form1::chkMuteSpeaker_Click()
{
    // The box has toggled already: its new state is what is sent.
    untrapped([this] { qelt().MuteSpeaker(chkMuteSpeaker->isChecked()); });
}
