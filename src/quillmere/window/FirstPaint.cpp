/*
 * Logs launch time and memory use once: an event filter waits for the window's first visible paint
 * with child objects, removes itself, and writes the figures from the event loop afterwards.
 */
#include "quillmere/window/FirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "stillbrook/db/Perf.h"
#include "stillbrook/platform/Process.h"

namespace quillmere {

namespace {

class FirstPaintWatch : public QObject {
public:
    // The window is the parent, so a window destroyed before it paints takes the watch with it.
    explicit FirstPaintWatch(QWidget& window) : QObject(&window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && window->isVisible() && !window->children().isEmpty()) {
            // Removed before the timer is set, so a second paint can't queue a second set of
            // entries.
            window->removeEventFilter(this);
            // Once the frame being painted now is done.
            QTimer::singleShot(0, this, [this] {
                // From the process start, on the clock the kernel keeps it on.
                if (auto age = stillbrook::platform::currentProcessAgeSeconds())
                    stillbrook::Perf::log("launch to first paint", *age * 1000.0);
                // A figure that can't be read is logged as -1.
                stillbrook::Perf::log("memory footprint MB at first paint",
                                      stillbrook::platform::currentProcessMemoryMB("VmRSS").value_or(-1));
                stillbrook::Perf::log("memory footprint peak MB at first paint",
                                      stillbrook::platform::currentProcessMemoryMB("VmHWM").value_or(-1));
                deleteLater();
            });
        }
        // False lets the event go on to the window, which still has to paint.
        return false;
    }
};

}  // namespace

void logFirstPaint(QWidget& window) {
    if (!stillbrook::Perf::logPath()) return;
    if (!stillbrook::Perf::processStart()) return;
    window.installEventFilter(new FirstPaintWatch(window));
}

}  // namespace quillmere
