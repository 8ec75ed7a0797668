#pragma once
// The rounded panels of the editor's columns: an optional fill and a
// 1-point border drawn inside the edge.
#include <QColor>
#include <QRectF>
#include <optional>

class QPainter;

namespace quillmere {

void paintCard(QPainter& painter, const QRectF& rect, double radius, std::optional<QColor> fill,
               const QColor& edge);

}  // namespace quillmere
