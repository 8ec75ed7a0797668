#include "quillmere/history/RoundLine.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace quillmere::RoundLine {

namespace {

// Discs are placed to a quarter of a device pixel.
constexpr int steps = 4;
// The width of the strips the coverage is kept and blended in.
constexpr int stripWidth = 32;

// Whole numbers below and above a value well within int's range, without
// the library calls std::floor and std::ceil become on plain x86-64.
int floorOf(double v) {
    const int whole = int(v);
    return whole - (double(whole) > v ? 1 : 0);
}
int ceilOf(double v) {
    const int whole = int(v);
    return whole + (double(whole) < v ? 1 : 0);
}

// A pixel's share of the line from how far its centre lies inside the
// line's edge (half a pixel out: none; half a pixel in: all).
std::uint8_t level(double inside) {
    if (inside >= 1) return 255;
    if (inside <= 0) return 0;
    return std::uint8_t(inside * 255 + 0.5);
}

// Two pieces over one pixel cover what either covers: each is taken to
// cover a part of the pixel the other leaves free as often as not, as when
// opaque pieces are laid one over the other.
std::uint8_t coverageOfBoth(std::uint8_t a, std::uint8_t b) {
    // a x b / 255, rounded, without a division.
    const unsigned product = unsigned(a) * b + 128;
    return std::uint8_t(a + b - ((product + (product >> 8)) >> 8));
}

// The coverage of one disc of a radius (in device pixels) at every
// quarter-pixel offset, column by column, worked out once and then laid
// where a point falls.
struct Disc {
    int pad = 0;                      // from the disc's pixel to the stamp's first column and row
    int side = 0;                     // the stamp is side x side
    std::vector<std::uint8_t> bytes;  // steps x steps stamps, each column-major
    // Per stamp and column, the first and one past the last row it covers.
    std::vector<std::pair<int, int>> spans;

    std::size_t at(int phase, int c) const { return std::size_t(phase) * std::size_t(side) + std::size_t(c); }
};

// Looked up by the painting thread; the workers that lay lines down are
// handed the discs they use, which outlive a clearing of the table.
std::shared_ptr<const Disc> discFor(double radius) {
    // Few widths are drawn; the table is kept small all the same.
    thread_local std::map<long, std::shared_ptr<const Disc>> table;
    const long key = std::lround(radius * 256);
    auto found = table.find(key);
    if (found != table.end()) return found->second;
    if (table.size() >= 32) table.clear();
    auto made = std::make_shared<Disc>();
    Disc& disc = *made;
    // A centre up to 3/4 of a pixel past the disc's pixel reaches no pixel
    // centre farther than radius + 1/2 from it beyond these.
    disc.pad = int(std::ceil(radius + 0.5));
    disc.side = 2 * disc.pad + 1;
    disc.bytes.resize(std::size_t(steps * steps) * std::size_t(disc.side * disc.side));
    disc.spans.resize(std::size_t(steps * steps) * std::size_t(disc.side));
    for (int phase = 0; phase < steps * steps; ++phase) {
        const double cx = disc.pad + double(phase % steps) / steps,
                     cy = disc.pad + double(phase / steps) / steps;
        for (int c = 0; c < disc.side; ++c) {
            std::uint8_t* out = disc.bytes.data() + disc.at(phase, c) * std::size_t(disc.side);
            auto& [first, end] = disc.spans[disc.at(phase, c)];
            first = disc.side;
            end = 0;
            for (int r = 0; r < disc.side; ++r) {
                const double ex = c + 0.5 - cx, ey = r + 0.5 - cy;
                out[r] = level(radius + 0.5 - std::sqrt(ex * ex + ey * ey));
                if (out[r] == 0) continue;
                first = std::min(first, r);
                end = r + 1;
            }
        }
    }
    table.emplace(key, made);
    return made;
}

// How much of every device pixel the line covers, in its box. A
// round-capped, round-joined line is the union of a band along every segment
// and a disc on every point, which is how it is laid down here. The box is
// cut into strips `stripWidth` pixels wide, each kept row by row and only as
// tall as the pieces that reach into it, so the colour is later blended
// strip by strip over the pixels the line may cover and no others.
class Coverage {
public:
    // The coverage is kept in `store`, which must outlive it.
    Coverage(const QPolygonF& pixels, double radius, const Disc& disc, const QRect& limit,
             std::vector<std::uint8_t>& store)
        : radius_(radius), disc_(disc) {
        const double reach = disc_.pad + 2;
        box_ =
            pixels.boundingRect().adjusted(-reach, -reach, reach, reach).toAlignedRect().intersected(limit);
        if (box_.isEmpty()) return;
        width_ = box_.width();
        height_ = box_.height();
        points_.reserve(std::size_t(pixels.size()));
        for (const QPointF& point : pixels) points_.push_back(point - QPointF(box_.topLeft()));
        const std::size_t strips = std::size_t((width_ + stripWidth - 1) / stripWidth);
        top_.assign(strips, height_);
        bottom_.assign(strips, -1);
        const double outer = radius + 0.5;
        for (const QPointF& point : points_)
            widen(point.x() - disc_.pad - 1, point.x() + disc_.pad + 1, point.y() - disc_.pad - 1,
                  point.y() + disc_.pad + 1);
        for (std::size_t i = 1; i < points_.size(); ++i) {
            const QPointF a = points_[i - 1], b = points_[i];
            widen(std::min(a.x(), b.x()) - outer, std::max(a.x(), b.x()) + outer,
                  std::min(a.y(), b.y()) - outer - 1, std::max(a.y(), b.y()) + outer + 1);
        }
        start_.assign(strips, 0);
        std::size_t size = 0;
        for (std::size_t s = 0; s < strips; ++s) {
            start_[s] = size;
            if (bottom_[s] >= top_[s]) size += std::size_t(bottom_[s] - top_[s] + 1) * stripWidth;
        }
        if (store.size() < size) store.resize(size);
        bytes_ = store.data();
        std::memset(bytes_, 0, size);
        // A band's edges are laid once the bands either side of it have laid
        // what they cover wholly: where a neighbour covers an edge pixel,
        // nothing is left to work out.
        std::vector<Cut> previous, next;
        for (std::size_t i = 1; i < points_.size(); ++i) {
            band(points_[i - 1], points_[i], next);
            edges(previous);
            std::swap(previous, next);
        }
        edges(previous);
        for (const QPointF& point : points_) dot(point);
    }

    bool empty() const { return bytes_ == nullptr; }

    // Lays the colour by coverage into the painter, whose units are device
    // pixels.
    void blend(QPainter& p, const QColor& colour) const {
        const QRgb premultiplied = qPremultiply(colour.rgba());
        QRgb shades[256];
        for (unsigned a = 0; a < 256; ++a) {
            auto part = [&](int channel) { return int((unsigned(channel) * a + 127) / 255); };
            shades[a] = qRgba(part(qRed(premultiplied)), part(qGreen(premultiplied)),
                              part(qBlue(premultiplied)), part(qAlpha(premultiplied)));
        }
        QImage strip;
        for (std::size_t s = 0; s < top_.size(); ++s) {
            if (bottom_[s] < top_[s]) continue;
            const int left = int(s) * stripWidth, columns = std::min(stripWidth, width_ - left);
            const int rows = bottom_[s] - top_[s] + 1;
            if (strip.height() < rows)
                strip = QImage(stripWidth, std::max(rows, 64), QImage::Format_ARGB32_Premultiplied);
            const std::uint8_t* in = bytes_ + start_[s];
            uchar* bits = strip.bits();
            for (int y = 0; y < rows; ++y, in += stripWidth, bits += strip.bytesPerLine()) {
                auto* line = reinterpret_cast<QRgb*>(bits);
                for (int c = 0; c < columns; ++c) line[c] = shades[in[c]];
            }
            p.drawImage(QPoint(box_.left() + left, box_.top() + top_[s]), strip, QRect(0, 0, columns, rows));
        }
    }

private:
    // Column c of the box: its pixel in row y is at [y * stripWidth], for the
    // rows its strip keeps.
    std::uint8_t* column(int c) const {
        const std::size_t s = std::size_t(c / stripWidth);
        return bytes_ + start_[s] - std::ptrdiff_t(top_[s]) * stripWidth + c % stripWidth;
    }

    // The cell holding a coordinate in a box `size` cells long; values far
    // outside (a near-upright band's edge) are clamped before they become
    // cell numbers.
    static int cell(double v, int size) { return floorOf(std::clamp(v, -1.0, double(size))); }

    void widen(double x0, double x1, double y0, double y1) {
        const int c0 = std::max(0, cell(x0, width_)), c1 = std::min(width_ - 1, cell(x1, width_));
        const int t = std::max(0, cell(y0, height_)), b = std::min(height_ - 1, cell(y1, height_));
        for (int s = c0 / stripWidth; s <= c1 / stripWidth && c0 <= c1; ++s) {
            top_[std::size_t(s)] = std::min(top_[std::size_t(s)], t);
            bottom_[std::size_t(s)] = std::max(bottom_[std::size_t(s)], b);
        }
    }

    // The first and last rows of column c whose centres lie in [from, to].
    std::pair<int, int> rows(int c, double from, double to) const {
        const std::size_t s = std::size_t(c / stripWidth);
        return {std::max(top_[s], ceilOf(std::clamp(from - 0.5, -1.0, double(height_)))),
                std::min(bottom_[s], cell(to - 0.5, height_))};
    }

    // Where a band crosses one column: the rows of its centres within
    // reach, those wholly inside, and its share of a row y there,
    // level(base - slope * |y + 0.5 - middle|).
    struct Cut {
        int column = 0, first = 0, last = -1, full0 = 1, full1 = 0;
        double middle = 0, base = 0, slope = 0;
    };

    // The flat-ended band of the line's width along a to b: every pixel
    // centre within reach across the segment and between its ends. Lays the
    // pixels it covers wholly and keeps where its edges lie in `cuts`.
    void band(QPointF a, QPointF b, std::vector<Cut>& cuts) {
        cuts.clear();
        const double dx = b.x() - a.x(), dy = b.y() - a.y(), length = std::sqrt(dx * dx + dy * dy);
        if (!(length > 0)) return;
        const double ux = dx / length, uy = dy / length, across = std::abs(ux);
        const double outer = radius_ + 0.5, inner = radius_ - 0.5;
        const double spill = outer * std::abs(uy);
        const int c0 = std::max(0, cell(std::min(a.x(), b.x()) - spill, width_));
        const int c1 = std::min(width_ - 1, cell(std::max(a.x(), b.x()) + spill, width_));
        const bool upright = across < 1e-9, flat = std::abs(uy) <= 1e-9;
        // Per column step: where the centre line and the band's ends cross it.
        const double slope = upright ? 0 : uy / ux, endSlope = flat ? 0 : ux / uy;
        const double reachOut = upright ? 0 : outer / across, reachIn = upright ? 0 : inner / across;
        const double endLength = flat ? 0 : length / uy;
        for (int c = c0; c <= c1; ++c) {
            const double ex = c + 0.5 - a.x();
            // Between the ends: 0 <= (p - a) . u <= length.
            double from = -1e300, to = 1e300;
            if (!flat) {
                from = a.y() - ex * endSlope;
                to = from + endLength;
                if (from > to) std::swap(from, to);
            } else if (ex * ux < 0 || ex * ux > length) {
                continue;
            }
            Cut cut;
            cut.column = c;
            if (upright) {
                // Every row between the ends is as far across.
                cut.base = outer - std::abs(ex);
                if (cut.base <= 0) continue;
                std::tie(cut.first, cut.last) = rows(c, from, to);
                if (cut.base >= 1) std::tie(cut.full0, cut.full1) = std::pair(cut.first, cut.last);
            } else {
                // Across: |(p - a) x u| = across * |y - middle|.
                cut.middle = a.y() + ex * slope;
                cut.base = outer;
                cut.slope = across;
                std::tie(cut.first, cut.last) =
                    rows(c, std::max(from, cut.middle - reachOut), std::min(to, cut.middle + reachOut));
                if (inner > 0)
                    std::tie(cut.full0, cut.full1) =
                        rows(c, std::max(from, cut.middle - reachIn), std::min(to, cut.middle + reachIn));
            }
            std::uint8_t* out = column(c);
            for (int y = cut.full0; y <= cut.full1; ++y) out[std::ptrdiff_t(y) * stripWidth] = 255;
            cuts.push_back(cut);
        }
    }

    // The rows a band covers in part, where no other piece covers them wholly.
    void edges(const std::vector<Cut>& cuts) {
        for (const Cut& cut : cuts) {
            std::uint8_t* out = column(cut.column);
            auto lay = [&](int first, int last) {
                for (int y = first; y <= last; ++y) {
                    std::uint8_t& pixel = out[std::ptrdiff_t(y) * stripWidth];
                    if (pixel != 255)
                        pixel = coverageOfBoth(pixel,
                                               level(cut.base - cut.slope * std::abs(y + 0.5 - cut.middle)));
                }
            };
            if (cut.full1 < cut.full0) {
                lay(cut.first, cut.last);
            } else {
                lay(cut.first, cut.full0 - 1);
                lay(cut.full1 + 1, cut.last);
            }
        }
    }

    void dot(QPointF point) {
        // A disc that cannot reach the box is passed over; the others are
        // placed to the nearest quarter pixel, counted from a little left of
        // and above the box so that the count is never negative.
        const int shift = disc_.pad + 2;
        if (!(point.x() > -shift && point.x() < width_ + shift && point.y() > -shift &&
              point.y() < height_ + shift))
            return;
        const int qx = floorOf((point.x() + shift) * steps + 0.5),
                  qy = floorOf((point.y() + shift) * steps + 0.5);
        const int phase = (qy % steps) * steps + qx % steps;
        const int left = qx / steps - shift - disc_.pad, upper = qy / steps - shift - disc_.pad;
        for (int c = std::max(0, -left); c < disc_.side && left + c < width_; ++c) {
            std::uint8_t* out = column(left + c);
            const std::uint8_t* in = disc_.bytes.data() + disc_.at(phase, c) * std::size_t(disc_.side);
            const auto [first, end] = disc_.spans[disc_.at(phase, c)];
            const std::size_t s = std::size_t((left + c) / stripWidth);
            for (int r = std::max(first, top_[s] - upper); r < std::min(end, bottom_[s] - upper + 1); ++r) {
                std::uint8_t& pixel = out[std::ptrdiff_t(upper + r) * stripWidth];
                if (pixel != 255) pixel = coverageOfBoth(pixel, in[r]);
            }
        }
    }

    double radius_;
    const Disc& disc_;
    QRect box_;
    int width_ = 0, height_ = 0;
    std::vector<QPointF> points_;
    std::vector<int> top_, bottom_;   // per strip, the rows that may hold coverage
    std::vector<std::size_t> start_;  // per strip, where its rows begin
    std::uint8_t* bytes_ = nullptr;
};

}  // namespace

void strokeAll(QPainter& p, const std::vector<Stroke>& strokes,
               const std::function<void(std::size_t)>& after) {
    auto drawn = [&](std::size_t i) {
        if (after) after(i);
    };
    auto inks = [](const Stroke& s) { return s.points.size() >= 2 && s.colour.alpha() != 0 && s.width > 0; };
    const QTransform device = p.deviceTransform();
    const double scale = device.m11();
    QPaintEngine* engine = p.paintEngine();
    // Coverage lands on whole device pixels of a raster device; under a
    // rotation, a shear or an uneven scale, or on a vector device, Qt's
    // stroker draws the lines.
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        device.type() > QTransform::TxScale || !(scale > 0) || !qFuzzyCompare(device.m22(), scale)) {
        for (std::size_t i = 0; i < strokes.size(); ++i) {
            const Stroke& s = strokes[i];
            if (inks(s)) {
                QPainterPath path;
                path.addPolygon(s.points);
                p.strokePath(path, QPen(s.colour, s.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            }
            drawn(i);
        }
        return;
    }
    const QPaintDevice* target = engine->paintDevice();
    const QRect limit(0, 0, target->width(), target->height());
    struct Job {
        QPolygonF pixels;
        double radius = 0;
        std::shared_ptr<const Disc> disc;  // none: nothing to draw
        std::optional<Coverage> coverage;
    };
    std::vector<Job> jobs(strokes.size());
    std::size_t points = 0;
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        const Stroke& s = strokes[i];
        if (!inks(s)) continue;
        jobs[i].pixels = device.map(s.points);
        const QRectF bounds = jobs[i].pixels.boundingRect();
        if (!std::isfinite(bounds.left()) || !std::isfinite(bounds.right()) || !std::isfinite(bounds.top()) ||
            !std::isfinite(bounds.bottom()))
            continue;
        jobs[i].radius = s.width / 2 * scale;
        jobs[i].disc = discFor(jobs[i].radius);
        points += std::size_t(s.points.size());
    }
    // Room for coverage, kept from paint to paint by the painting thread: a
    // chart draws many lines, and fresh memory costs a page fault a page.
    thread_local std::vector<std::vector<std::uint8_t>> kept;
    // The painting thread's, named here: inside the workers `kept` would be
    // their own.
    std::vector<std::vector<std::uint8_t>>& rooms = kept;
    auto work = [&](std::size_t i, std::vector<std::uint8_t>& room) {
        Job& job = jobs[i];
        if (!job.disc) return;
        try {
            job.coverage.emplace(job.pixels, job.radius, *job.disc, limit, room);
        } catch (const std::bad_alloc&) {
            // A line too big to work out is left out of the picture.
        }
    };
    auto lay = [&](std::size_t i) {
        const auto& coverage = jobs[i].coverage;
        if (coverage && !coverage->empty()) {
            p.save();
            // Painter units become device pixels.
            p.setWorldTransform(device.inverted() * p.worldTransform());
            coverage->blend(p, strokes[i].colour);
            p.restore();
        }
        jobs[i].coverage.reset();
        drawn(i);
    };
    // A year of daily points costs each line a fraction of a frame, so a
    // chart's lines are then worked out side by side on a few threads and
    // laid in order after. Fewer points are laid one line at a time, in one
    // room still warm when it is blended: they take less than a thread takes
    // to start.
    static const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
    const std::size_t helpers = std::min<std::size_t>({jobs.size() / 2, points / 1024, cores - 1, 3});
    if (helpers == 0) {
        if (rooms.empty()) rooms.emplace_back();
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            work(i, rooms.front());
            lay(i);
        }
        return;
    }
    if (rooms.size() < jobs.size()) rooms.resize(jobs.size());
    std::atomic<std::size_t> next{0};
    auto share = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) work(i, rooms[i]);
    };
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < helpers; ++t) {
        try {
            threads.emplace_back(share);
        } catch (const std::system_error&) {
            break;  // the painting thread does the rest
        }
    }
    share();
    for (auto& thread : threads) thread.join();
    for (std::size_t i = 0; i < jobs.size(); ++i) lay(i);
    // What a chart of a few dozen lines needs is kept, no more.
    std::size_t bytes = 0;
    for (std::size_t r = 0; r < rooms.size(); ++r) {
        bytes += rooms[r].capacity();
        if (bytes > (std::size_t(8) << 20)) {
            rooms.resize(r);
            break;
        }
    }
}

void stroke(QPainter& p, const QPolygonF& points, double width, const QColor& colour) {
    strokeAll(p, {Stroke{points, width, colour}}, {});
}

}  // namespace quillmere::RoundLine
