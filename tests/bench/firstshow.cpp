/*
 * An event filter on the window notices the first paint event and queues a zero-delay callback,
 * which prints the monotonic time and closes the window.
 */
#include "firstshow.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace {

class FirstPaintWatcher : public QObject
{
public:
    explicit FirstPaintWatcher(QWidget* window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint && !m_seen) {
            // Set before the callback is queued, so that paints arriving ahead of the close print
            // no second line.
            m_seen = true;
            // After the paint has been handled and flushed, as the user would see it.
            QTimer::singleShot(0, m_window, [window = m_window] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("first-paint %lld\n",
                            static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
                window->close();
            });
        }
        return false;
    }

private:
    QWidget* m_window;
    bool m_seen = false;
};

} // namespace

void closeAfterFirstPaint(QWidget* window)
{
    // The watcher is a child of the window, which deletes it; nothing here has to.
    window->installEventFilter(new FirstPaintWatcher(window));
}
