// The yardstick of the first-frame benchmark: a Qt program that opens one
// empty window of the main window's size and writes, to the same timing log
// and with the same clock (its age on the kernel's boot clock), the lines the
// real program writes at its first painted frame.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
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

// A moment of the start on the steady clock, as the real program marks it.
void mark(const char* path, const char* label) {
    if (*path)
        append(path, label,
               std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
                   .count());
}

class FirstPaint : public QObject {
public:
    explicit FirstPaint(const char* log) : log_(log) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && window->isVisible()) {
            window->removeEventFilter(this);
            // Once the frame being painted now is done, as the real program does.
            QTimer::singleShot(0, this, [this] {
                const double age = stillbrook::platform::currentProcessAgeSeconds().value_or(-0.001);
                append(log_, "launch to first paint", age * 1000.0);
                using stillbrook::platform::currentProcessMemoryMB;
                append(log_, "memory footprint MB at first paint",
                       currentProcessMemoryMB("VmRSS").value_or(-1));
                append(log_, "memory footprint peak MB at first paint",
                       currentProcessMemoryMB("VmHWM").value_or(-1));
            });
        }
        return false;
    }

private:
    const char* log_;
};

}  // namespace

int main(int argc, char** argv) {
    const char* log = std::getenv("TESSARINE_TIMING");
    if (!log) log = "";
    mark(log, "start: main");
    QApplication app(argc, argv);
    mark(log, "start: application object");
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(1440, 900);
    FirstPaint watch(log);
    if (*log) window.installEventFilter(&watch);
    window.show();
    mark(log, "start: window shown");
    return app.exec();
}
