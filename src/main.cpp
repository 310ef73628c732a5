// qelt-api-tester: the console window over the platform's components.
#include "app/errorbox.h"
#include "app/form1.h"
#include "app/inisettingsstore.h"
#include "platform/componentfactory.h"
#include "platform/sodiumpasswordprotection.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace {

// Qt aborts without a word a user can act on when there is no display;
// say it plainly instead.
bool displayAvailable()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv)
{
    if (!displayAvailable()) {
        std::fputs("qelt-api-tester: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                   "It is a desktop program: start it in a desktop session, or under a virtual X server,\n"
                   "for example: xvfb-run -a qelt-api-tester\n",
                   stderr);
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(Form1::AppTitle);

    PlatformComponentFactory factory;
    IniSettingsStore store;
    SodiumPasswordProtection protection;
    MessageErrorBox errorBox;

    Form1 window(factory, store, protection, errorBox);
    window.Form_Load();
    window.show();
    return app.exec();
}
