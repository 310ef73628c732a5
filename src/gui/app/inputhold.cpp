#include "gui/app/inputhold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QWheelEvent>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// The device an event came from, or the primary one if it has gone since.
const QPointingDevice* deviceOr(const QPointer<const QPointingDevice>& device)
{
    return device ? device.data() : QPointingDevice::primaryPointingDevice();
}

// A pointer event made anew from what the held one says. A copy of the held
// event would not do: in Qt 6.4 a copy keeps sharing its point's data with
// the pointing device's current point, which the pointer's later events move,
// so that a released button would be replayed where the pointer went next.
// Null for a pointer event that is not kept (touch, tablet, gestures: no
// control of the console takes them, and the toolkit turns one that is not
// taken into mouse events, which are kept).
std::function<std::unique_ptr<QEvent>()> remaker(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove: {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        return [type = mouse->type(), position = mouse->position(), scene = mouse->scenePosition(),
                global = mouse->globalPosition(), button = mouse->button(), buttons = mouse->buttons(),
                modifiers = mouse->modifiers(), timestamp = mouse->timestamp(),
                device = QPointer<const QPointingDevice>(mouse->pointingDevice())] {
            auto made = std::make_unique<QMouseEvent>(type, position, scene, global, button, buttons,
                                                      modifiers, deviceOr(device));
            made->setTimestamp(timestamp);
            return std::unique_ptr<QEvent>(std::move(made));
        };
    }
    case QEvent::Wheel: {
        const auto* wheel = static_cast<const QWheelEvent*>(event);
        return [position = wheel->position(), global = wheel->globalPosition(), pixels = wheel->pixelDelta(),
                angle = wheel->angleDelta(), buttons = wheel->buttons(), modifiers = wheel->modifiers(),
                phase = wheel->phase(), inverted = wheel->inverted(), timestamp = wheel->timestamp(),
                device = QPointer<const QPointingDevice>(wheel->pointingDevice())] {
            auto made =
                std::make_unique<QWheelEvent>(position, global, pixels, angle, buttons, modifiers, phase,
                                              inverted, Qt::MouseEventNotSynthesized, deviceOr(device));
            made->setTimestamp(timestamp);
            return std::unique_ptr<QEvent>(std::move(made));
        };
    }
    case QEvent::Enter: {
        const auto* enter = static_cast<const QEnterEvent*>(event);
        return
            [position = enter->position(), scene = enter->scenePosition(), global = enter->globalPosition(),
             device = QPointer<const QPointingDevice>(enter->pointingDevice())] {
                return std::unique_ptr<QEvent>(
                    std::make_unique<QEnterEvent>(position, scene, global, deviceOr(device)));
            };
    }
    default:
        return nullptr;
    }
}

} // namespace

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
    try {
        keep(watched, event);
    } catch (...) {
        // It could not be kept (out of memory, or a pointer event of a kind
        // with no replay): it goes through as it is, and nothing leaves the
        // filter into the event loop.
        return false;
    }
    return true;
}

void InputHold::keep(QObject* watched, const QEvent* event)
{
    // Taken as handled by the filter; what stands for it is delivered in its
    // turn.
    const QPointer<QObject> receiver(watched);
    if (event->isPointerEvent()) {
        auto remake = remaker(event);
        if (!remake)
            throw std::logic_error("a pointer event that is not kept");
        m_keep([this, receiver, remake = std::move(remake)] {
            if (!receiver)
                return;
            const std::unique_ptr<QEvent> made = remake();
            const QEvent* outer = std::exchange(m_replaying, made.get());
            QCoreApplication::sendEvent(receiver.data(), made.get());
            m_replaying = outer;
        });
        return;
    }
    std::shared_ptr<QEvent> copy(event->clone());
    m_keep([this, receiver, copy] {
        if (!receiver)
            return;
        const QEvent* outer = std::exchange(m_replaying, copy.get());
        // Through the application's notify, not sendEvent, which would mark
        // the copy as the program's own: the toolkit treats the window
        // system's keys differently (their modifiers become the current
        // ones, and a key the program sends itself is tried as a shortcut
        // again).
        QCoreApplication::instance()->notify(receiver.data(), copy.get());
        m_replaying = outer;
    });
}
