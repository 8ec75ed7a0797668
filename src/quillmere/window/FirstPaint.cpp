#include "quillmere/window/FirstPaint.h"

#include <QDateTime>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "stillbrook/db/Perf.h"
#include "stillbrook/platform/Process.h"

namespace quillmere {

namespace {

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget& window, double start) : QObject(&window), start_(start) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && window->isVisible() && !window->children().isEmpty()) {
            window->removeEventFilter(this);
            // Once the frame being painted now is done.
            QTimer::singleShot(0, this, [this] {
                const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
                stillbrook::Perf::log("launch to first paint", (now - start_) * 1000.0);
                stillbrook::Perf::log("memory footprint MB at first paint",
                                      stillbrook::platform::currentProcessMemoryMB("VmRSS").value_or(-1));
                stillbrook::Perf::log("memory footprint peak MB at first paint",
                                      stillbrook::platform::currentProcessMemoryMB("VmHWM").value_or(-1));
                deleteLater();
            });
        }
        return false;
    }

private:
    double start_;
};

}  // namespace

void logFirstPaint(QWidget& window) {
    if (!stillbrook::Perf::logPath()) return;
    auto start = stillbrook::Perf::processStart();
    if (!start) return;
    window.installEventFilter(new FirstPaintWatch(window, *start));
}

}  // namespace quillmere
