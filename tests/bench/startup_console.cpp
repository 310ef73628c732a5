// qelt-bench-console-start: the console's own start-up, the code its main
// runs (the platform's components, the INI settings store, the password
// protection, the real error box), ending once the window has been shown
// and closed. The console itself has no way to end by itself after showing
// its window.
#include "console/consolemain.h"
#include "firstshow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return runConsole([](QWidget* window) { closeAfterFirstPaint(window); });
}
