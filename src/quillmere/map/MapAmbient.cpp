#include "quillmere/map/MapAmbient.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "quillmere/theme/Vedor.h"

namespace quillmere {

namespace {

constexpr double breathSeconds = 2.75;  // one way; a whole breath is twice that
constexpr double sweepSeconds = 14;

}  // namespace

MapAmbient::MapAmbient(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void MapAmbient::layout(const QRectF& field, const QRectF& sweet, double seconds) {
    if (laidOut_ && field == field_ && sweet == sweet_) return;
    laidOut_ = true;
    field_ = field;
    sweet_ = sweet;
    started_ = seconds;
    seconds_ = seconds;
    update();
}

void MapAmbient::setTime(double seconds) {
    seconds_ = seconds;
    update();
}

double MapAmbient::breath() const {
    // Ease in and out from 0 to 1 and back, on a layer held at half opacity.
    double t = std::fmod(std::max(0.0, seconds_ - started_), 2 * breathSeconds) / breathSeconds;
    double way = t <= 1 ? t : 2 - t;
    double eased = 0.5 - 0.5 * std::cos(std::numbers::pi * way);
    return 0.5 * eased;
}

double MapAmbient::beamAngle() const {
    double t = std::fmod(std::max(0.0, seconds_ - started_), sweepSeconds) / sweepSeconds;
    return t * std::numbers::pi / 2;
}

void MapAmbient::paintEvent(QPaintEvent*) {
    if (!laidOut_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The glow, cut to the same rounded corner as the still wash below it.
    if (sweet_.width() > 0 && sweet_.height() > 0) {
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(sweet_, 18, 18);
        p.setClipPath(clip);
        double radius = 1.25 * std::max(sweet_.width(), sweet_.height());
        QRadialGradient glow(field_.topLeft(), radius);
        glow.setColorAt(0, Vedor::ping.alpha(0.05));
        glow.setColorAt(1, Vedor::ping.alpha(0));
        p.setOpacity(breath());
        p.fillRect(sweet_, glow);
        p.restore();
    }
    // The beam from the field's top-left corner, turning from the top edge down.
    p.save();
    p.setClipRect(field_);
    p.translate(field_.topLeft());
    p.rotate(beamAngle() * 180 / std::numbers::pi);
    double length = std::hypot(field_.width(), field_.height());
    QLinearGradient beam(0, 0, 0.8 * length, 0);
    beam.setColorAt(0, Vedor::ping.alpha(0.1));
    beam.setColorAt(1, Vedor::ping.alpha(0));
    p.fillRect(QRectF(0, -0.6, length, 1.2), beam);
    p.restore();
}

}  // namespace quillmere
