/*
 * Works out where a map node's entrance starts, the values in between, and the painter changes
 * that draw them.
 */
#include "quillmere/board/RiseEffect.h"

#include <QPainter>
#include <algorithm>

namespace quillmere {

// On a map 500 high, a node at 300 gets dy 240 and starts at 540.
RiseEffect RiseEffect::mapNode(double mapHeight, double nodeY) {
    return {std::max(0.0, mapHeight + 40 - nodeY), 0.55, 0};
}

RiseEffect RiseEffect::mix(const RiseEffect& to, double t) const {
    return {dy + (to.dy - dy) * t, scale + (to.scale - scale) * t, opacity + (to.opacity - opacity) * t};
}

void RiseEffect::apply(QPainter& painter, const QRectF& bounds) const {
    painter.translate(0, dy);
    const QPointF centre = bounds.center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    painter.setOpacity(painter.opacity() * std::clamp(opacity, 0.0, 1.0));
}

}  // namespace quillmere
