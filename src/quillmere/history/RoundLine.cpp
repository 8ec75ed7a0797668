#include "quillmere/history/RoundLine.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace quillmere::RoundLine {

namespace {

// Discs are placed to a quarter of a pixel.
constexpr int steps = 4;

// One disc of a colour and radius (in device pixels) at every quarter-pixel
// offset, drawn once and then copied into place: copying a small image costs
// a fraction of filling a small circle.
struct Stamps {
    int pad = 0;
    std::array<QImage, steps * steps> images;
};

Stamps& stampsFor(const QColor& colour, double radius) {
    // Few colours and widths are drawn; the table is kept small all the same.
    static std::map<std::pair<QRgb, int>, Stamps> table;
    const std::pair<QRgb, int> key{colour.rgba(), int(std::lround(radius * 256))};
    auto found = table.find(key);
    if (found != table.end()) return found->second;
    if (table.size() >= 64) table.clear();
    Stamps& stamps = table[key];
    stamps.pad = int(std::ceil(radius)) + 1;
    const int side = 2 * stamps.pad + 1;
    for (int i = 0; i < steps * steps; ++i) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        const QPointF centre(stamps.pad + double(i % steps) / steps, stamps.pad + double(i / steps) / steps);
        painter.drawEllipse(centre, radius, radius);
        painter.end();
        stamps.images[std::size_t(i)] = std::move(image);
    }
    return stamps;
}

// The pieces in a painter whose units are device pixels (give or take a
// whole-pixel move), in an opaque colour.
void pieces(QPainter& p, const QList<QLineF>& segments, const QPolygonF& discs, double radius, const QColor& colour) {
    p.setPen(QPen(colour, 2 * radius, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawLines(segments);
    const Stamps& stamps = stampsFor(colour, radius);
    for (const QPointF& point : discs) {
        const double x = std::floor(point.x() * steps + 0.5) / steps;
        const double y = std::floor(point.y() * steps + 0.5) / steps;
        const double wholeX = std::floor(x), wholeY = std::floor(y);
        const int phase = int((y - wholeY) * steps) * steps + int((x - wholeX) * steps);
        p.drawImage(QPointF(wholeX - stamps.pad, wholeY - stamps.pad), stamps.images[std::size_t(phase)]);
    }
}

QList<QLineF> segmentsOf(const QPolygonF& pixels) {
    QList<QLineF> segments;
    segments.reserve(pixels.size());
    for (qsizetype i = 1; i < pixels.size(); ++i) segments.append(QLineF(pixels[i - 1], pixels[i]));
    return segments;
}

// A see-through line is laid opaque in a layer, which is then blended in
// columns of device pixels, each only as tall as the line within it: one
// blend of the whole layer would spend most of its time on empty pixels.
constexpr int columnWidth = 32;

struct Span {
    double top = 0, bottom = 0;
    bool empty = true;

    void cover(double from, double to) {
        top = empty ? from : std::min(top, from);
        bottom = empty ? to : std::max(bottom, to);
        empty = false;
    }
};

void seeThrough(QPainter& p, const QPolygonF& pixels, double radius, const QColor& colour) {
    const double reach = radius + 2;
    const QRect box = pixels.boundingRect().adjusted(-reach, -reach, reach, reach).toAlignedRect();
    const int count = (box.width() + columnWidth - 1) / columnWidth;
    std::vector<Span> spans(static_cast<std::size_t>(count));
    // Every piece that reaches into a column widens the column's span.
    auto cover = [&](double x0, double x1, double y0, double y1) {
        const int first = std::clamp(int(std::floor((x0 - reach - box.left()) / columnWidth)), 0, count - 1);
        const int last = std::clamp(int(std::floor((x1 + reach - box.left()) / columnWidth)), 0, count - 1);
        for (int i = first; i <= last; ++i) spans[std::size_t(i)].cover(y0 - reach, y1 + reach);
    };
    for (qsizetype i = 1; i < pixels.size(); ++i) {
        const QPointF a = pixels[i - 1], b = pixels[i];
        cover(std::min(a.x(), b.x()), std::max(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.y(), b.y()));
    }
    std::vector<QRect> parts;
    for (int i = 0; i < count; ++i) {
        const Span& span = spans[std::size_t(i)];
        if (span.empty) continue;
        const int top = std::max(box.top(), int(std::floor(span.top)));
        const int bottom = std::min(box.bottom() + 1, int(std::ceil(span.bottom)));
        const int left = box.left() + i * columnWidth;
        if (bottom > top) parts.emplace_back(left, top, std::min(columnWidth, box.right() + 1 - left), bottom - top);
    }
    // Only the parts are cleared, as only they are blended: pieces reach no
    // pixel outside them in their own column.
    QImage layer(box.size(), QImage::Format_ARGB32_Premultiplied);
    for (const QRect& part : parts) {
        for (int y = part.top(); y <= part.bottom(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(layer.scanLine(y - box.top())) + (part.left() - box.left()),
                        part.width(), QRgb(0));
    }
    QColor solid = colour;
    solid.setAlpha(255);
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::Antialiasing);
    lp.translate(-box.topLeft());
    pieces(lp, segmentsOf(pixels), pixels, radius, solid);
    lp.end();
    p.setOpacity(p.opacity() * colour.alphaF());
    for (const QRect& part : parts) p.drawImage(part.topLeft(), layer, part.translated(-box.topLeft()));
}

}  // namespace

void stroke(QPainter& p, const QPolygonF& points, double width, const QColor& colour) {
    if (points.size() < 2 || colour.alpha() == 0 || width <= 0) return;
    const QTransform device = p.deviceTransform();
    const double scale = device.m11();
    // The stamps must land on whole device pixels; under a rotation, a shear
    // or an uneven scale they cannot, and Qt's stroker draws the line.
    if (device.type() > QTransform::TxScale || scale <= 0 || !qFuzzyCompare(device.m22(), scale)) {
        QPainterPath path;
        path.addPolygon(points);
        p.strokePath(path, QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        return;
    }
    const QPolygonF pixels = device.map(points);
    const double radius = width / 2 * scale;
    p.save();
    // Painter units become device pixels.
    p.setWorldTransform(device.inverted() * p.worldTransform());
    p.setRenderHint(QPainter::Antialiasing);
    // Overlapping pieces of a see-through colour would darken where they
    // meet: they go opaque into layers that are blended once.
    if (colour.alpha() == 255)
        pieces(p, segmentsOf(pixels), pixels, radius, colour);
    else
        seeThrough(p, pixels, radius, colour);
    p.restore();
}

}  // namespace quillmere::RoundLine
