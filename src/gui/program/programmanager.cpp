// The program manager panel: start, show, hide and end the softphone program.
// Label3 follows the softphone's events only, never these buttons.
#include "gui/app/form1.h"

void Form1::Command23_Click()
{
    untrapped([this] { qelt().RunProgram(); });
}

void Form1::Command52_Click()
{
    untrapped([this] { qelt().RunSilent(); });
}

void Form1::Command53_Click()
{
    trapped([this] { qelt().SetVisible(false); });
}

void Form1::Command54_Click()
{
    trapped([this] { qelt().SetVisible(true); });
}

void Form1::Command22_Click()
{
    trapped([this] { qelt().ExitProgram(); });
}
