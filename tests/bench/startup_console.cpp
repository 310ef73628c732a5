// qelt-bench-console-start: the console's start-up as its main does it (the
// platform's components, the INI settings store, the password protection,
// the real error box), ending once the window has been shown and closed.
// The console itself has no way to end by itself after showing its window.
#include "app/errorbox.h"
#include "app/form1.h"
#include "app/inisettingsstore.h"
#include "firstshow.h"
#include "platform/componentfactory.h"
#include "platform/sodiumpasswordprotection.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(Form1::AppTitle);

    PlatformComponentFactory factory;
    IniSettingsStore store;
    SodiumPasswordProtection protection;
    MessageErrorBox errorBox;

    Form1 window(factory, store, protection, errorBox);
    window.Form_Load();
    closeAfterFirstPaint(&window);
    window.show();
    return app.exec();
}
