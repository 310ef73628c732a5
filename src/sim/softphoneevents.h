#pragma once

#include "sim/simevent.h"

#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <functional>
#include <type_traits>
#include <utility>

// What the simulated softphone reports, for everyone who listens: the D-Bus
// service, the window and the tests. One signal per event of
// org.qelt.QeltPc1, named and typed as the D-Bus signal that carries it, so
// that the service forwards each one to its twin and the compiler holds both
// to the contract; each event once more as a value, for logs and tests; and a
// hint that views may refresh.
// Nothing here decides anything: the model's parts post their events through
// an EventOutbox, which sends them on a later turn of the event loop.
class SoftphoneEvents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void Buttons(int Value);
    void CallParkReturned(const QString& Number);
    void ConnectionKeepAlive();
    void ConnectionStateChanged(int lngNewState);
    void DestinationBusy(int id);
    void DestinationHangUp(int id);
    void DestinationPickUp(int id);
    void DisplayUpdate(const QString& Caption, int Position);
    void IncomingCall(int id, const QString& line, const QString& callerId);
    void LineUpdate(int lineRef, int callRef, const QString& LineLabel, const QString& LineNumber, int State,
                    const QString& OtherParty, int Origin, int MWI, int Button);
    void MicVolume(int Value, int mute);
    void MWI(int State, int lineRef);
    void SnapShotEnd();
    void SnapShotStart();
    void SpeedDialUpdate(int lineRef, const QString& LineLabel, int State, int Button);
    void SpkVolume(int Value);
    void StationRegister(bool succ);

    // Every event above once more, as a value, right after its own signal.
    void eventRaised(const SimEvent& event);
    // Lines, calls or settings changed; a view may refresh. Sent at once.
    void stateChanged();
};

// The queue between the model and its listeners. An operation posts the
// events it causes; they leave through the sink in the order posted, on a
// later turn of the event loop and never from inside the operation, so that
// a caller who answers a request first and relays events afterwards keeps
// that order. While events are off nothing is queued or sent.
class EventOutbox
{
public:
    explicit EventOutbox(SoftphoneEvents* sink);

    // Queues one event: the signal of the sink and its arguments, converted to
    // the signal's parameter types here, so a wrong argument does not compile.
    template <typename... Params, typename... Args>
    void post(void (SoftphoneEvents::*signal)(Params...), Args&&... args);

    void setEnabled(bool enabled);
    bool enabled() const { return m_enabled; }
    // Drops the events not sent yet.
    void clear();
    bool isEmpty() const { return m_queue.isEmpty(); }

private:
    void enqueue(std::function<void()> send);
    void flush();

    SoftphoneEvents* m_sink;
    QList<std::function<void()>> m_queue;
    bool m_enabled = true;
    bool m_flushQueued = false;
};

template <typename... Params, typename... Args>
void EventOutbox::post(void (SoftphoneEvents::*signal)(Params...), Args&&... args)
{
    static_assert(sizeof...(Params) == sizeof...(Args), "an event takes all of its arguments");
    if (!m_enabled)
        return;
    enqueue([sink = m_sink, signal, ... values = std::decay_t<Params>(std::forward<Args>(args))] {
        (sink->*signal)(values...);
        emit sink->eventRaised(SimEvent{QString::fromLatin1(QMetaMethod::fromSignal(signal).name()),
                                        QVariantList{QVariant::fromValue(values)...}});
    });
}
