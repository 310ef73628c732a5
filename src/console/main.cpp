// qelt-api-tester: the console window over the platform's components.
#include "console/consolemain.h"
#include "console/infooptions.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace {

// The example names the program as it was started (a build tree's
// ./build/qelt-api-tester is not on PATH), and gives it a session bus of its
// own: a machine without a display has none either, and without one every
// button would fail.
void printDesktopHint(const char* program)
{
    const char* shown = program && *program ? program : "qelt-api-tester";
    std::fprintf(stderr,
                 "It is a desktop program: start it in a desktop session, or under a virtual X server\n"
                 "with a session bus of its own, for example: dbus-run-session -- xvfb-run -a %s\n",
                 shown);
}

// Qt aborts without a word a user can act on when there is no display;
// say it plainly instead.
bool displayAvailable()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// A display that is named but does not answer (an X server that has gone, a
// wrong DISPLAY) makes the toolkit give up while the application object is
// being built, with advice to reinstall and a core dump. While that object is
// built, a fatal message from the toolkit is turned into a plain word and a
// normal exit.
QtMessageHandler g_previousHandler = nullptr;
const char* g_program = nullptr;

void startupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        if (g_previousHandler)
            g_previousHandler(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(message));
        return;
    }
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    std::fprintf(stderr,
                 "qelt-api-tester: the display cannot be opened (DISPLAY=\"%s\", WAYLAND_DISPLAY=\"%s\").\n",
                 display.constData(), wayland.constData());
    printDesktopHint(g_program);
    std::fflush(stderr);
    std::_Exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> code = answerInfoOption(argc, argv))
        return *code;

    g_program = argc > 0 ? argv[0] : nullptr;
    if (!displayAvailable()) {
        std::fputs("qelt-api-tester: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n",
                   stderr);
        printDesktopHint(g_program);
        return 2;
    }

    g_previousHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    return runConsole();
}
