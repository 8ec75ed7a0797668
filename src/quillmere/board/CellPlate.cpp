/*
 * Draws a board box's background once per distinct set of sizes and colours and hands out the
 * stored pixmap afterwards. The plate itself is the map key, so two boxes with equal fields share
 * one picture.
 */
#include "quillmere/board/CellPlate.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <map>

namespace quillmere {

// The returned reference holds until a later call finds 256 pictures stored and clears the map, so
// draw or copy it before asking for another plate.
const QPixmap& CellPlate::picture() const {
    static std::map<CellPlate, QPixmap> kept;
    if (auto it = kept.find(*this); it != kept.end()) return it->second;
    if (kept.size() >= 256) kept.clear();  // colours change with the appearance; the set stays small
    // Rounded up so a fractional size loses no edge: 100.5 points at ratio 2 gives 201 pixels.
    QPixmap made(int(std::ceil(width * ratio)), int(std::ceil(height * ratio)));
    made.setDevicePixelRatio(ratio);
    made.fill(Qt::transparent);
    QPainter p(&made);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, width, height);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    p.fillPath(shape, QColor::fromRgba(glass));
    if (washFrom || washTo) {
        QLinearGradient wash(box.topLeft(), box.bottomRight());
        wash.setColorAt(0, QColor::fromRgba(washFrom));
        wash.setColorAt(1, QColor::fromRgba(washTo));
        p.fillPath(shape, wash);
    }
    if (dash) {
        QPainterPath mark;
        mark.addRoundedRect(QRectF(width / 2 - 7, height / 2 - 0.75, 14, 1.5), 0.75, 0.75);
        p.fillPath(mark, QColor::fromRgba(dash));
    }
    if (stripe) {
        QPainterPath edge;
        edge.addRoundedRect(QRectF(1, 10, 2.5, height - 20), 1.25, 1.25);
        p.fillPath(edge, QColor::fromRgba(stripe));
    }
    if (outline) {
        // Stroked along the inside of the box.
        const double half = outlineWidth / 2;
        // The pen straddles its path, so insetting by half its width keeps the line inside the
        // box; the radius shrinks equally to keep corners concentric.
        QPainterPath ring;
        ring.addRoundedRect(box.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                            std::max(0.0, radius - half));
        p.strokePath(ring, QPen(QColor::fromRgba(outline), outlineWidth));
    }
    p.end();
    return kept.emplace(*this, std::move(made)).first->second;
}

}  // namespace quillmere
