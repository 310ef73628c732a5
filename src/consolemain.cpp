#include "consolemain.h"

#include "app/errorbox.h"
#include "app/form1.h"
#include "app/inisettingsstore.h"
#include "platform/componentfactory.h"
#include "platform/sodiumpasswordprotection.h"

#include <QApplication>

int runConsole(const std::function<void(QWidget*)>& beforeShow)
{
    QApplication::setApplicationName(Form1::AppTitle);

    PlatformComponentFactory factory;
    IniSettingsStore store;
    SodiumPasswordProtection protection;
    MessageErrorBox errorBox;

    Form1 window(factory, store, protection, errorBox);
    window.Form_Load();
    if (beforeShow)
        beforeShow(&window);
    window.show();
    // Ask for the keyboard focus for the new window, so that it starts on the
    // phone number field also where no window manager hands it over.
    window.activateWindow();
    return QApplication::exec();
}
