#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// Turns SIGTERM (as at logout), SIGINT and SIGHUP into a call on the main
// thread, so that the console can close its window as its close button
// does instead of dying with the fields unsaved. The signal handler only
// writes the signal's number into a pipe (async-signal-safe); a socket
// notifier reads it whenever an event loop runs, a nested one included (an
// error box, a call waiting for the softphone).
//
// One instance at a time; it restores the previous handlers when it goes.
class QuitSignals : public QObject
{
public:
    explicit QuitSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
    ~QuitSignals() override;

    // Whether one of the signals has arrived (and been handed on).
    bool received() const { return m_received; }

private:
    void readPipe();

    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
    bool m_received = false;
};
