#pragma once

#include <QObject>
#include <functional>

class QEvent;

// Keeps the user's input back while the console says so, for the whole
// application: installed on it, it takes each event of the user's input
// (the mouse and its wheel, the keyboard, context menu requests, a window's
// close button; shortcuts and input-method text, which the toolkit makes out
// of keys before any window sees them) from the window system and, instead
// of letting it through, hands `keep` a replay of it, which delivers an
// equal event to the same receiver when it runs. Touch and tablet events
// are not kept: no control of the console takes them, and the toolkit turns
// those that no control takes into mouse events, which are.
//
// The softphone component waits for its answers in an event loop that takes
// every event, so that the window manager's close request is seen when it
// comes and not only once the call has returned (the toolkit counts that
// request as the user's input). The user's input meanwhile is kept here, and
// the console replays it in its turn among what else it holds, in the order
// it all came: a click made while a call waits counts from its arrival, and
// nothing the user does opens a menu or a dialog (an event loop of its own)
// in the middle of the wait.
class InputHold : public QObject
{
public:
    // `keeps` says whether this event for this receiver is kept back now;
    // it is asked only for the user's input.
    using Keeps = std::function<bool(const QObject* receiver, const QEvent* event)>;
    using Keep = std::function<void(std::function<void()> replay)>;

    InputHold(Keeps keeps, Keep keep, QObject* parent = nullptr);
    ~InputHold() override;

    // An event of the user's input that is kept: to a window, spontaneous,
    // as the window system delivers it; a shortcut or input-method text to
    // any receiver.
    static bool isUserInput(const QObject* receiver, const QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Hands `keep` the event's replay; throws if it cannot.
    void keep(QObject* watched, const QEvent* event);

    Keeps m_keeps;
    Keep m_keep;
    // The copy being replayed, which passes.
    const QEvent* m_replaying = nullptr;
};
