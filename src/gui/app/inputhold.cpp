#include "gui/app/inputhold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <memory>
#include <utility>

InputHold::InputHold(Keeps keeps, Keep keep, QObject* parent)
    : QObject(parent), m_keeps(std::move(keeps)), m_keep(std::move(keep))
{
    QCoreApplication::instance()->installEventFilter(this);
}

InputHold::~InputHold()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool InputHold::isUserInput(const QObject* receiver, const QEvent* event)
{
    switch (event->type()) {
    // Made out of keys before a window sees them: the shortcut map sends
    // its event to the action, an input method its text to the focus.
    case QEvent::Shortcut:
    case QEvent::InputMethod:
        return true;
    // What the window system hands a window. The window passes each on to
    // the widget it is for (the one under the pointer, the one with the
    // focus) only when it gets it, so a replayed event finds its widget as
    // the window then stands. ShortcutOverride is not among them: it only
    // asks the focus whether it takes a key that is also a shortcut.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::ContextMenu:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::Close:
        return event->spontaneous() && receiver->isWindowType();
    default:
        return false;
    }
}

bool InputHold::eventFilter(QObject* watched, QEvent* event)
{
    if (event == m_replaying || !isUserInput(watched, event) || !m_keeps(watched, event))
        return false;
    // Taken as handled here; the copy is delivered in its turn.
    std::shared_ptr<QEvent> copy(event->clone());
    m_keep([this, receiver = QPointer<QObject>(watched), copy] {
        if (!receiver)
            return;
        const QEvent* outer = std::exchange(m_replaying, copy.get());
        // Through the application's notify, not sendEvent, which would mark
        // the copy as the program's own: the toolkit treats the window
        // system's events differently (a wheel turn a widget does not take
        // goes on to its parent, a key's modifiers become the current ones).
        QCoreApplication::instance()->notify(receiver.data(), copy.get());
        m_replaying = outer;
    });
    return true;
}
