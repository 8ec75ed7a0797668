#pragma once
// A polyline stroked with round caps and joins, drawn from pieces the raster
// engine fills quickly. Qt's stroker outlines a wide round-joined path of a
// few hundred points slowly (a year of daily points takes it most of a
// frame); the same shape is the union of flat-capped segments and a disc on
// every point, which is what this draws.
#include <QColor>
#include <QPolygonF>

class QPainter;

namespace quillmere::RoundLine {

// Strokes the points in the painter's coordinates with the width and colour,
// round caps and round joins, as one shape: where pieces overlap a
// see-through colour is laid down once. A single point draws nothing.
void stroke(QPainter& p, const QPolygonF& points, double width, const QColor& colour);

}  // namespace quillmere::RoundLine
