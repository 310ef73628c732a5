#include "console/consolemain.h"

#include "gui/app/errorbox.h"
#include "gui/app/form1.h"
#include "platform/ini/inisettingsstore.h"
#include "platform/platformcomponentfactory.h"
#include "platform/sodiumpasswordprotection.h"
#include "shared/quitsignals.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <memory>

namespace {

// Ends a modal box (the error box) as its OK button would.
void dismiss(QWidget* box)
{
    if (auto* dialog = qobject_cast<QDialog*>(box))
        dialog->reject();
    else
        box->close();
}

// Once the console is ending on a signal, no modal box may wait for a user
// who has gone: the open ones are dismissed, and so is any that opens later
// (a handler that was waiting for the softphone may still fail and report).
class ModalDismisser : public QObject
{
public:
    ModalDismisser()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->isModal())
                dismiss(widget);
        }
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->isModal()) {
                // After the box has settled into its own event loop.
                QPointer<QWidget> box(widget);
                QMetaObject::invokeMethod(
                    widget,
                    [box] {
                        if (box && box->isVisible())
                            dismiss(box);
                    },
                    Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int runConsole(const std::function<void(QWidget*)>& beforeShow)
{
    QApplication::setApplicationName(Form1::AppTitle);

    // The session bus connection is a few exchanges with the bus daemon;
    // made on a helper thread while the window is being built, it is ready
    // when the load step creates the softphone component.
    std::unique_ptr<QThread> busConnector(QThread::create([] { QDBusConnection::sessionBus(); }));
    busConnector->start();
    PlatformComponentFactory factory;
    IniSettingsStore store;
    SodiumPasswordProtection protection;
    MessageErrorBox errorBox;

    Form1 window(factory, store, protection, errorBox);
    // SIGTERM, SIGINT and SIGHUP close the window as its close button does
    // (the unload stores the fields), after any handler that is running.
    std::unique_ptr<ModalDismisser> dismisser;
    QuitSignals quitSignals([&](int) {
        if (dismisser)
            return;
        dismisser = std::make_unique<ModalDismisser>();
        window.close();
    });
    busConnector->wait();
    window.Form_Load();
    // A signal during the load step (while it waited for the softphone)
    // closed the window as soon as the step ended: nothing to show.
    if (quitSignals.received())
        return 0;
    if (beforeShow)
        beforeShow(&window);
    window.show();
    // Ask for the keyboard focus for the new window, so that it starts on the
    // phone number field also where no window manager hands it over.
    window.activateWindow();
    return QApplication::exec();
}
