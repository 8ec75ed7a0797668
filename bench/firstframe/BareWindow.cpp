// The yardstick of the first-frame benchmark: a Qt program that opens one
// empty window of the main window's size and writes, to the same timing log
// and with the same clock, the lines the real program writes at its first
// painted frame.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QDateTime>
#include <cstdio>
#include <cstdlib>

#include "stillbrook/platform/Process.h"

namespace {

void append(const char* path, const char* label, double value) {
    if (std::FILE* out = std::fopen(path, "a")) {
        std::fprintf(out, "%s\t%.2f\n", label, value);
        std::fclose(out);
    }
}

class FirstPaint : public QObject {
public:
    FirstPaint(const char* log, double start) : log_(log), start_(start) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && window->isVisible()) {
            window->removeEventFilter(this);
            // Once the frame being painted now is done, as the real program does.
            QTimer::singleShot(0, this, [this] {
                const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
                append(log_, "launch to first paint", (now - start_) * 1000.0);
                using stillbrook::platform::currentProcessMemoryMB;
                append(log_, "memory footprint MB at first paint", currentProcessMemoryMB("VmRSS").value_or(-1));
                append(log_, "memory footprint peak MB at first paint", currentProcessMemoryMB("VmHWM").value_or(-1));
            });
        }
        return false;
    }

private:
    const char* log_;
    double start_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(1440, 900);
    const char* log = std::getenv("TESSARINE_TIMING");
    auto start = stillbrook::platform::currentProcessStartSeconds();
    FirstPaint watch(log ? log : "", start.value_or(0));
    if (log && *log && start) window.installEventFilter(&watch);
    window.show();
    return app.exec();
}
