/*
 * Draws the application's icon from shapes laid out on a canvas of 1024 units, so one set of
 * coordinates serves every size. icon() paints the tile and then mark() on it; mark() stacks card,
 * rows and band, with fewer and thicker shapes at the coarser details. The callers scale their
 * painter first: render() for an image, AppIconArt and AppMark for widgets. Shadows leave the
 * canvas: they are blurred in a separate layer of device pixels. renderIconFile() turns render()'s
 * image into PNG bytes and reports a failure as text.
 */
#include "quillmere/theme/TessarineIcon.h"
#include "quillmere/theme/Text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "stillbrook/platform/DatabaseFiles.h"
#include "stillbrook/platform/Files.h"

namespace quillmere {

namespace TessarineIcon {

namespace {

// Blurs the alpha with a running sum, so the cost does not grow with the radius; colours become
// black. Pixels past an edge count as the edge pixel. One pass at radius 1 turns 0 0 255 0 0 into
// 0 85 85 85 0. The image must have 32-bit pixels, and a radius below 1 leaves it as it is.
void boxBlurAlpha(QImage& image, int radius) {
    if (radius < 1) return;
    const int w = image.width();
    const int h = image.height();
    std::vector<int> line(static_cast<std::size_t>(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w;
        const int inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto at = [&](int i) -> QRgb* {
                int x = horizontal ? i : o;
                int y = horizontal ? o : i;
                return reinterpret_cast<QRgb*>(image.scanLine(y)) + x;
            };
            // The line is copied first because the results overwrite the pixels that later windows
            // still need.
            for (int i = 0; i < inner; ++i) line[static_cast<std::size_t>(i)] = qAlpha(*at(i));
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += line[static_cast<std::size_t>(std::clamp(i, 0, inner - 1))];
            for (int i = 0; i < inner; ++i) {
                int a = sum / (2 * radius + 1);
                *at(i) = qRgba(0, 0, 0, a);
                int add = std::clamp(i + radius + 1, 0, inner - 1);
                int drop = std::clamp(i - radius, 0, inner - 1);
                // The window moves on by one: both ends are clamped as in the first sum, so the
                // sum stays exact.
                sum += line[static_cast<std::size_t>(add)] - line[static_cast<std::size_t>(drop)];
            }
        }
    };
    // Three box passes come close to a Gaussian.
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

double kFor(Detail detail) {
    return detail == Detail::full ? 1.0 : 0.45;
}

void fillRounded(QPainter& p, const QRectF& r, double radius, const QBrush& brush) {
    p.fillPath(rounded(r, radius), brush);
}

// Both rows must fit on the card below the band, which ends at y = 416. Full detail gives each row
// a square and two bars, small a square and one thicker bar, and tiny one plain block.
void drawRows(QPainter& p, Detail detail) {
    if (detail == Detail::full) {
        QColor faint = barGrey;
        faint.setAlphaF(0.7f);
        for (double y : {442.0, 620.0}) {
            fillRounded(p, {262, y, 130, 130}, 34, rowGrey);
            fillRounded(p, {426, y + 30, 250, 30}, 15, barGrey);
            fillRounded(p, {426, y + 76, 170, 24}, 12, faint);
        }
    } else if (detail == Detail::small) {
        const QColor square(0xC3, 0xCA, 0xD6);
        const QColor bar(0xB9, 0xC1, 0xCF);
        fillRounded(p, {262, 452, 140, 140}, 34, square);
        fillRounded(p, {436, 496, 300, 52}, 26, bar);
        fillRounded(p, {262, 626, 140, 140}, 34, square);
        fillRounded(p, {436, 670, 300, 52}, 26, bar);
    } else {
        fillRounded(p, {262, 470, 500, 130}, 40, QColor(0xB9, 0xC1, 0xCF));
        fillRounded(p, {262, 650, 500, 120}, 40, QColor(0xC9, 0xD0, 0xDC));
    }
}

// The stroke is turned into an outline and filled; its round caps reach half the width beyond a
// and c.
void fillChevron(QPainter& p, QPointF a, QPointF b, QPointF c, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(10);
    p.fillPath(stroker.createStroke(chevron(a, b, c)), cream);
}

}  // namespace

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    const double half = std::min(rect.width(), rect.height()) / 2;
    radius = std::min(radius, half);
    if (radius <= 0) {
        path.addRect(rect);
        return path;
    }
    // A continuous corner: the curve leaves each edge gradually, over
    // (1 + smoothing) × radius, through a circular arc of 90° × (1 -
    // smoothing) between two cubic curves, so the curvature has no jump
    // where edge and corner meet. Where the edge is too short for that, the
    // smoothing shrinks (a capsule keeps plain half circles).
    double smoothing = 0.6;
    // A width of 100 with radius 40 has half = 50, less than 1.6 × 40 = 64, so the smoothing drops
    // to 50 / 40 - 1 = 0.25 and the corner reaches exactly 50. Two corners thus never overlap on
    // an edge.
    if ((1 + smoothing) * radius > half) smoothing = std::max(0.0, half / radius - 1);
    const double reach = (1 + smoothing) * radius;
    const double toRadians = M_PI / 180;
    const double arc = 90 * (1 - smoothing);
    // The distance the arc covers along either edge, which is its chord divided by √2. At
    // smoothing 0 it equals the radius, a, b, c and d become 0, and the arc alone makes the
    // corner.
    const double arcChord = std::sin(arc / 2 * toRadians) * radius * std::sqrt(2.0);
    const double alpha = (90 - arc) / 2;
    const double beta = 45 * smoothing;
    const double c = radius * std::tan(alpha / 2 * toRadians) * std::cos(beta * toRadians);
    const double d = c * std::tan(beta * toRadians);
    const double b = (reach - arcChord - c - d) / 3;
    const double a = 2 * b;
    // The arc as one cubic: its control points lie along the tangents.
    const double handle = 4.0 / 3.0 * std::tan(arc / 4 * toRadians) * radius;
    const QPointF arcStart(reach - a - b - c, d), arcEnd(d, reach - a - b - c), centre(radius, radius);
    auto tangent = [&](QPointF on) {
        const QPointF out = on - centre;
        const double length = std::hypot(out.x(), out.y());
        // The unit tangent in the direction the path runs, hence added at the arc's start and
        // subtracted at its end.
        return QPointF(out.y(), -out.x()) / length;
    };
    const QPointF startHandle = arcStart + tangent(arcStart) * handle;
    const QPointF endHandle = arcEnd - tangent(arcEnd) * handle;
    // Each corner in its own frame: s back along the edge that comes in, t
    // along the edge that goes out, clockwise from the top right.
    struct Corner {
        QPointF at, in, out;
    };
    const Corner corners[] = {{rect.topRight(), {1, 0}, {0, 1}},
                              {rect.bottomRight(), {0, 1}, {-1, 0}},
                              {rect.bottomLeft(), {-1, 0}, {0, -1}},
                              {rect.topLeft(), {0, -1}, {1, 0}}};
    for (const Corner& k : corners) {
        // For a top right corner at (100, 0) and a reach of 20, the local point (20, 0) becomes
        // (80, 0), where the curve starts, and (0, 20) becomes (100, 20), where it ends.
        auto at = [&](QPointF local) { return k.at - k.in * local.x() + k.out * local.y(); };
        const QPointF first = at({reach, 0});
        // Later corners are joined to the one before by the straight edge; closeSubpath() adds the
        // last edge, along the top.
        if (path.elementCount() == 0)
            path.moveTo(first);
        else
            path.lineTo(first);
        path.cubicTo(at({reach - a, 0}), at({reach - a - b, 0}), at(arcStart));
        path.cubicTo(at(startHandle), at(endHandle), at(arcEnd));
        path.cubicTo(at({0, reach - a - b}), at({0, reach - a}), at({0, reach}));
    }
    path.closeSubpath();
    return path;
}

QPainterPath chevron(QPointF a, QPointF b, QPointF c) {
    QPainterPath path(a);
    path.lineTo(b);
    path.lineTo(c);
    return path;
}

void tile(QPainter& p, const QPainterPath& outline, const QRectF& rect) {
    QLinearGradient gradient(QPointF(rect.center().x(), rect.top()),
                             QPointF(rect.center().x(), rect.bottom()));
    gradient.setColorAt(0, tileTop);
    gradient.setColorAt(1, tileBottom);
    p.fillPath(outline, gradient);
}

void shadow(QPainter& p, const QPainterPath& path, double opacity, double blur, double offset) {
    // Drawn in device pixels: the blur radius scales with the painter.
    const QTransform toDevice = p.combinedTransform();
    const double scale = std::sqrt(std::abs(toDevice.determinant()));
    // The margin must hold what the blur spreads. At scale 0.5 a blur of 44 gives a margin of 46
    // and a box radius of 11, whose three passes reach 33 pixels.
    const int margin = static_cast<int>(std::ceil(blur * scale * 2)) + 2;
    QRectF box =
        toDevice.map(path.translated(0, offset)).boundingRect().adjusted(-margin, -margin, margin, margin);
    QRect area = box.toAlignedRect();
    // An empty or very large area gets no shadow at all, which bounds the layer's memory.
    if (area.isEmpty() || area.width() > 8192 || area.height() > 8192) return;
    QImage layer(area.size(), QImage::Format_ARGB32);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.translate(-area.topLeft());
        // Combined with the translation already set, toDevice acts first and the shift to the
        // layer's corner second. The block ends this painter before the blur touches the pixels.
        lp.setTransform(toDevice, true);
        lp.fillPath(path.translated(0, offset), QColor(0, 0, 0, 255));
    }
    boxBlurAlpha(layer, std::max(1, static_cast<int>(std::lround(blur * scale / 2))));
    p.save();
    // The layer already carries the transform, so it must not act twice. The clip stays, which
    // keeps the shadow inside icon()'s tile.
    p.resetTransform();
    p.setOpacity(p.opacity() * opacity);
    p.drawImage(area.topLeft(), layer);
    p.restore();
}

// Paints back to front, each part over the one before. The band is 652 wide against the card's
// 592, so it juts out 30 units on either side.
void mark(QPainter& p, Detail detail, bool shadows) {
    const double k = kFor(detail);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF cardRect(216, 206, 592, 612);
    const QPainterPath card = rounded(cardRect, 84);
    if (shadows) shadow(p, card, 0.5, 44 * k, 26);
    QLinearGradient cardFill(QPointF(512, 206), QPointF(512, 818));
    cardFill.setColorAt(0, Qt::white);
    cardFill.setColorAt(1, QColor(0xE2, 0xE7, 0xEF));
    p.fillPath(card, cardFill);

    drawRows(p, detail);

    const QPainterPath band = rounded({186, 236, 652, 180}, 50);
    if (shadows) shadow(p, band, 0.4, 26 * k, 16);
    QLinearGradient bandFill(QPointF(512, 236), QPointF(512, 416));
    bandFill.setColorAt(0, warmHi);
    bandFill.setColorAt(0.5, warm);
    bandFill.setColorAt(1, warmDeep);
    p.fillPath(band, bandFill);

    p.save();
    p.setClipPath(band, Qt::IntersectClip);
    QLinearGradient rim(QPointF(512, 236), QPointF(512, 316));
    rim.setColorAt(0, QColor(255, 255, 255, 153));
    rim.setColorAt(1, QColor(255, 255, 255, 0));
    // The pen is centred on the outline and the clip removes its outer half, so a width of 7 shows
    // as 3.5 inside the edge; the gradient fades it out 80 units below the top.
    p.strokePath(band, QPen(QBrush(rim), detail == Detail::full ? 7 : 14));
    p.restore();

    if (detail == Detail::tiny) return;
    fillRounded(p, {226, 262, 128, 128}, 32, cream);
    if (detail == Detail::full) {
        QFont font;
        // The size is in canvas units and scales with the painter: at scale 0.5 the digit is drawn
        // 48 pixels high in font size.
        font.setPixelSize(96);
        font.setWeight(QFont::ExtraBold);
        p.save();
        p.setPen(warmDeep);
        p.setFont(font);
        p.drawText(QRectF(290 - 64, 330 - 64, 128, 128), Qt::AlignCenter, QStringLiteral("1"));
        p.restore();
        fillRounded(p, {384, 296, 270, 34}, 17, cream);
        fillChevron(p, {730, 350}, {766, 300}, {802, 350}, 22);
    } else {
        fillChevron(p, {600, 360}, {680, 288}, {760, 360}, 44);
    }
}

void icon(QPainter& p, Detail detail, bool squircle) {
    p.setRenderHint(QPainter::Antialiasing);
    if (!squircle) {
        QPainterPath whole;
        whole.addRect(0, 0, 1024, 1024);
        tile(p, whole, {0, 0, 1024, 1024});
        mark(p, detail, true);
        return;
    }
    const QRectF tileRect(100, 100, 824, 824);
    const QPainterPath outline = rounded(tileRect, 185.4);
    tile(p, outline, tileRect);
    p.save();
    // The clip cuts the mark's shadows at the tile's edge. The canvas then shrinks to 824 units
    // and moves by 100, so its centre stays put: 100 + 512 × 824 / 1024 = 512.
    p.setClipPath(outline, Qt::IntersectClip);
    p.translate(100, 100);
    p.scale(824.0 / 1024.0, 824.0 / 1024.0);
    mark(p, detail, true);
    p.restore();

    p.save();
    p.setClipPath(outline, Qt::IntersectClip);
    QLinearGradient rim(QPointF(512, 100), QPointF(512, 924));
    rim.setColorAt(0, QColor(255, 255, 255, 41));
    rim.setColorAt(0.5, QColor(255, 255, 255, 13));
    rim.setColorAt(1, QColor(255, 255, 255, 5));
    p.strokePath(outline, QPen(QBrush(rim), detail == Detail::full ? 5 : 10));
    p.restore();
}

QImage render(int pixels, Detail detail) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and those outside the tile are never painted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(pixels / 1024.0, pixels / 1024.0);
    icon(p, detail, true);
    return image;
}

}  // namespace TessarineIcon

AppIconArt::AppIconArt(TessarineIcon::Detail detail, QWidget* parent) : QWidget(parent), detail_(detail) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void AppIconArt::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Width and height scale separately, so a widget that is not square stretches the icon.
    p.scale(width() / 1024.0, height() / 1024.0);
    TessarineIcon::icon(p, detail_, true);
}

namespace {

// The mark is decoration beside the product's name: assistive technology
// passes over it.
class HiddenMark : public QAccessibleWidget {
public:
    explicit HiddenMark(QWidget* mark) : QAccessibleWidget(mark, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State hidden = QAccessibleWidget::state();
        hidden.invisible = true;
        return hidden;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface* markAccessible(const QString& className, QObject* object) {
    // The name must match the meta-object's, namespace included. Null for other objects leaves
    // them to Qt's remaining factories.
    if (className == QLatin1String("quillmere::AppMark") && object && object->isWidgetType())
        return new HiddenMark(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

AppMark::AppMark(int size, QWidget* parent) : QWidget(parent), size_(size) {
    static const bool installed = [] {
        // Runs once, when the first mark is built.
        QAccessible::installFactory(markAccessible);
        return true;
    }();
    (void)installed;
    setFixedSize(size, size);
}

TessarineIcon::Detail AppMark::detail() const {
    // A size of 39 is tiny and 40 is small.
    return size_ < 40 ? TessarineIcon::Detail::tiny : TessarineIcon::Detail::small;
}

void AppMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const double s = std::min(w, h) / 652.0;
    // The mark spans 652 by 612 units from (186, 206). In a widget of 163 pixels s is 0.25, the
    // height comes to 153, and 5 pixels stay free above and below. The calls act on a point in
    // reverse: corner to the origin, scale, centre.
    p.translate((w - 652 * s) / 2, (h - 612 * s) / 2);
    p.scale(s, s);
    p.translate(-186, -206);
    TessarineIcon::mark(p, detail(), false);
    // A pen of 1 / s units comes out one pixel wide at any size.
    p.strokePath(TessarineIcon::rounded({216, 206, 592, 612}, 84), QPen(QColor(0, 0, 0, 56), 1 / s));
}

// Returns an empty string on success and otherwise the sentence to show. An application object
// made here lives until the return, so it outlasts the rendering.
std::string renderIconFile(const std::string& path) {
    // Text needs a font database, which needs an application object; the
    // off-screen platform gives one without a display.
    std::unique_ptr<QGuiApplication> app;
    if (!QGuiApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps references to these, so they are static; the platform variable is
        // set before it because the constructor reads it.
        static int argc = 1;
        static char name[] = "tessarine";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    const std::string failed = "Could not write the icon to " + path + ". Nothing was written.";
    if (path.empty()) return failed;
    // Only a plain file is replaced: a device or a pipe keeps what it is.
    std::error_code error;
    // The error_code form does not throw. A status that cannot be read gives neither accepted
    // type, so it is refused like a directory.
    const auto kind = std::filesystem::status(path, error).type();
    if (kind != std::filesystem::file_type::not_found && kind != std::filesystem::file_type::regular)
        return failed;
    if (stillbrook::platform::DatabaseFiles::writtenOver(path))
        return stillbrook::platform::DatabaseFiles::writeRefusal(path);
    QImage image = TessarineIcon::render(1024, TessarineIcon::Detail::full);
    // Encoded in memory and written by the program's own writer, so a file
    // that cannot be written is this program's one sentence, never the
    // toolkit's or the PNG library's words on standard error.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "png").write(image)) return failed;
    try {
        // The view borrows the buffer's bytes, which stay unchanged until the call returns.
        stillbrook::platform::writeFileAtomically(path, std::string_view(bytes.constData(), bytes.size()),
                                                  stillbrook::platform::FileMode::shared);
    } catch (const std::exception& error) {
        // The icon mode says nothing of a failure; the caller gets the
        // sentence and the writer's reason.
        return failed + " " + error.what();
    }
    return {};
}

}  // namespace quillmere
