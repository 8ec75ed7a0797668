#include "quillmere/theme/ShadowLayer.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace quillmere {

ShadowLayer* ShadowLayer::attach(QWidget* target, int margin, double radius, Paint paint) {
    if (!target->parentWidget()) return nullptr;
    return new ShadowLayer(target, margin, radius, std::move(paint));
}

ShadowLayer::ShadowLayer(QWidget* target, int margin, double radius, Paint paint)
    : QWidget(target->parentWidget()),
      target_(target),
      margin_(margin),
      radius_(radius),
      paint_(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    // The paint function may reach into the target: once it is gone the layer
    // paints nothing, even before its own deferred deletion.
    connect(target, &QObject::destroyed, this, [this] {
        paint_ = nullptr;
        hide();
        deleteLater();
    });
    follow();
}

void ShadowLayer::follow() {
    setGeometry(target_->geometry().adjusted(-margin_, -margin_, margin_, margin_));
    // Hidden exactly when the target is hidden (not merely not yet shown).
    setVisible(!target_->isHidden());
    stackUnder(target_);
}

bool ShadowLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            // A target hidden or shown while its parent is not on screen
            // gets only these: without them its layer stayed where the
            // target first stood, drawn in the target's place.
            case QEvent::ShowToParent:
            case QEvent::HideToParent:
                follow();
                break;
            // A target moved into another parent (a layout adopting it) takes
            // its layer along: the layer's place is in the parent's frame.
            case QEvent::ParentChange:
                if (target_->parentWidget() != parentWidget()) {
                    if (QWidget* parent = target_->parentWidget()) {
                        setParent(parent);
                        follow();
                    } else {
                        hide();
                    }
                }
                break;
            default:
                break;
        }
    }
    return false;
}

void ShadowLayer::paintEvent(QPaintEvent* event) {
    if (!paint_) return;
    const QRectF shape = QRectF(rect()).adjusted(margin_, margin_, -margin_, -margin_);
    // A repaint wholly inside the shape (a row of the board under it, at
    // each reading) is clipped away whole: the shape's cut-out and the
    // shadow's paths are not made for it. The two bands stand a pixel clear
    // of the rounded edge, which the clip draws with antialiasing.
    const double inset = 0.5 + 1.0;
    const double corner = radius_ + 1.0;
    const QRectF inner = shape.adjusted(inset, inset, -inset, -inset);
    QRegion clear(inner.adjusted(0, corner, 0, -corner).toAlignedRect().adjusted(1, 1, -1, -1));
    clear += inner.adjusted(corner, 0, -corner, 0).toAlignedRect().adjusted(1, 1, -1, -1);
    if (event->region().subtracted(clear).isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    QPainterPath inside;
    inside.addRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    p.setClipPath(outside.subtracted(inside));
    paint_(p, shape);
}

}  // namespace quillmere
