#include "quillmere/window/FirstPaint.h"

#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include "stillbrook/db/Perf.h"

namespace quillmere {

namespace {

// A field of /proc/self/status in megabytes ("VmRSS", "VmHWM"); -1 when it
// cannot be read.
double statusMegabytes(const QByteArray& field) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith(field + ':')) continue;
        bool ok = false;
        const double kilobytes = line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble(&ok);
        return ok ? kilobytes / 1024.0 : -1;
    }
    return -1;
}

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
                stillbrook::Perf::log("memory footprint MB at first paint", statusMegabytes("VmRSS"));
                stillbrook::Perf::log("memory footprint peak MB at first paint", statusMegabytes("VmHWM"));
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
