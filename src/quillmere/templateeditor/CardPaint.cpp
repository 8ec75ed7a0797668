#include "quillmere/templateeditor/CardPaint.h"

#include <QPainter>
#include <QPainterPath>

namespace quillmere {

void paintCard(QPainter& painter, const QRectF& rect, double radius, std::optional<QColor> fill,
               const QColor& edge) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (fill) {
        QPainterPath shape;
        shape.addRoundedRect(rect, radius, radius);
        painter.fillPath(shape, *fill);
    }
    // Half a point in, so the whole line stays inside the edge.
    QPainterPath inside;
    inside.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.strokePath(inside, QPen(edge, 1));
    painter.restore();
}

}  // namespace quillmere
