#include "quillmere/theme/ShadowLayer.h"

#include <QEvent>
#include <QPainter>

namespace quillmere {

ShadowLayer* ShadowLayer::attach(QWidget* target, int margin, Paint paint) {
    if (!target->parentWidget()) return nullptr;
    return new ShadowLayer(target, margin, std::move(paint));
}

ShadowLayer::ShadowLayer(QWidget* target, int margin, Paint paint)
    : QWidget(target->parentWidget()), target_(target), margin_(margin), paint_(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    connect(target, &QObject::destroyed, this, &QObject::deleteLater);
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
            case QEvent::Hide: follow(); break;
            default: break;
        }
    }
    return false;
}

void ShadowLayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(margin_, margin_, -margin_, -margin_);
    paint_(p, shape);
}

}  // namespace quillmere
