#pragma once
// A polyline stroked with round caps and joins, its pixels worked out here.
// Qt's stroker outlines a wide round-joined path of a few hundred points
// slowly, and fills a few hundred separate wide segments little faster (a
// year of daily points took it most of a frame); the same shape is the
// union of a flat-ended band along every segment and a disc on every point,
// whose coverage this lays down in strips of device pixels and blends once.
#include <QColor>
#include <QPolygonF>
#include <cstddef>
#include <functional>
#include <vector>

class QPainter;

namespace quillmere::RoundLine {

// Strokes the points in the painter's coordinates with the width and colour,
// round caps and round joins, as one shape: where pieces overlap a
// see-through colour is laid down once. A single point draws nothing.
void stroke(QPainter& p, const QPolygonF& points, double width, const QColor& colour);

struct Stroke {
    QPolygonF points;
    double width = 0;
    QColor colour;
};

// Strokes each in turn as stroke() would, their pixels worked out side by
// side on a few threads first. `after`, if given, is called with each
// stroke's index once it is laid, for what is drawn between strokes.
void strokeAll(QPainter& p, const std::vector<Stroke>& strokes,
               const std::function<void(std::size_t)>& after);

}  // namespace quillmere::RoundLine
