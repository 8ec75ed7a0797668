#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLayout>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "quillmere/model/AppModel.h"
#include "quillmere/snapshot/Snapshot.h"
#include "quillmere/theme/Vedor.h"

namespace quillmere {

namespace {

// Runs the event loop for at most `seconds`: timers, queued results and
// repaints of the GUI thread go on meanwhile. The run is called outside any
// event loop, and a nested loop never deletes what was let go out there (a
// screen replaced while the window was first shown would stay on top of its
// successor), so those deletions run here, between loops.
void slice(double seconds) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QEventLoop loop;
    QTimer::singleShot(std::max(0, int(std::lround(seconds * 1000))), &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

double elapsed(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

}  // namespace

void Snapshot::pump(double seconds, double step) {
    QElapsedTimer timer;
    timer.start();
    for (double left = seconds; left > 0; left = seconds - elapsed(timer)) slice(std::min(step, left));
}

bool Snapshot::pumpUntil(const std::function<bool()>& done, double bound, double step) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        const double left = bound - elapsed(timer);
        if (left <= 0) return false;
        slice(std::min(step, left));
    }
    return true;
}

void Snapshot::drawFor(QWidget& host, double seconds) {
    QElapsedTimer timer;
    timer.start();
    for (double left = seconds; left > 0; left = seconds - elapsed(timer)) {
        slice(std::min(1.0 / 120, left));
        if (auto* layout = host.layout()) layout->activate();
        host.repaint();
    }
}

QImage Snapshot::capture(QWidget& host) {
    QImage image(host.size() * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Vedor::abyss.now());
    host.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

}  // namespace quillmere
