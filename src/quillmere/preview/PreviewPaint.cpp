/*
 * Draws the preview's shots, icons and star rows, and builds the true/false switch and shortened
 * texts. A shot passes through squinted when asked, then, like a rival's icon, through
 * paintRounded, which works out the size in device pixels and copies a ready picture from
 * roundedTo, itself fed by scaledTo. Results stay in static caches between frames, keyed by the
 * picture's address and checked against a weak pointer before use. The two maps of scaled pictures
 * take no lock, so drawing has to stay on one thread. Each painting function offered to callers
 * saves the painter's state and restores it.
 */
#include "quillmere/preview/PreviewPaint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>
#include <map>
#include <tuple>

#include "quillmere/model/IconStore.h"
#include "quillmere/parts/AppIcon.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/preview/PreviewText.h"
#include "stillbrook/preview/Squint.h"

namespace quillmere {

namespace {

// A blurred picture with the picture it was made from: a freed picture whose
// address a new one takes is not mistaken for it.
struct Blurred {
    // Weak, so that a cached entry does not keep its source alive. Once the source is gone, lock()
    // gives null and the entry no longer matches a live picture.
    std::weak_ptr<const QImage> source;
    PreviewImage image;
};

stillbrook::Squint::Cache<Blurred>& squintCache() {
    static stillbrook::Squint::Cache<Blurred> cache;
    return cache;
}

// Pictures scaled once to the device pixels they are drawn at: a frame then
// only copies them, however many rows and rungs it draws.
struct Scaled {
    std::weak_ptr<const QImage> source;
    QImage image;
};
struct ScaledKey {
    const void* source;
    int width;
    int height;
    bool fill;
    bool operator<(const ScaledKey& o) const {
        return std::tie(source, width, height, fill) < std::tie(o.source, o.width, o.height, o.fill);
    }
};
// Applies to each of the two maps separately. The size is tested before an insert, so a map can
// reach 601 entries before it is emptied whole.
constexpr std::size_t scaledLimit = 600;

// The length of each transformed unit axis gives the scale, which stays right when the painter is
// rotated. At a scale of 2, a 100 by 150 box gives 200 by 300. Neither side falls below 1, so the
// scaling and the cached images never get an empty size.
QSize devicePixels(const QPainter& p, const QSizeF& size) {
    const QTransform& t = p.deviceTransform();
    const double sx = std::hypot(t.m11(), t.m12()), sy = std::hypot(t.m21(), t.m22());
    return QSize(std::max(1, static_cast<int>(std::lround(size.width() * sx))),
                 std::max(1, static_cast<int>(std::lround(size.height() * sy))));
}

// The picture scaled to `pixels`: filling them with its proportions kept and
// the overflow cut (`fill`), or stretched over them.
const QImage& scaledTo(const PreviewImage& picture, QSize pixels, bool fill) {
    static std::map<ScaledKey, Scaled> cache;
    const ScaledKey key{picture.get(), pixels.width(), pixels.height(), fill};
    if (auto it = cache.find(key); it != cache.end() && it->second.source.lock() == picture)
        return it->second.image;
    // Emptying the map invalidates references returned earlier, so a caller uses its image before
    // it asks for another.
    if (cache.size() > scaledLimit) cache.clear();
    QImage made;
    if (fill) {
        // A 1000 by 2000 picture for a 200 by 300 slot becomes 200 by 400, and the copy starts at
        // y = 50, cutting 50 rows from the top and 50 from the bottom.
        made = picture->scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        made = made.copy((made.width() - pixels.width()) / 2, (made.height() - pixels.height()) / 2,
                         pixels.width(), pixels.height());
    } else {
        made = picture->scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The copy is in device pixels. A render made for a sharp screen carries
    // a pixel ratio of 2, which the copy would keep: used as a brush it would
    // then cover only half of each side and repeat, four pictures to a slot.
    made.setDevicePixelRatio(1.0);
    // The comma returns the image stored in the map, not the local one, which has been moved from.
    return cache[key] = Scaled{picture, std::move(made)}, cache[key].image;
}

// The scaled picture with its corners rounded off, kept like the scaled
// ones: a frame copies it instead of clipping every picture to a rounded
// path, which costs Qt far more than the copy.
struct RoundedKey {
    ScaledKey scaled;
    // The radius in quarter pixels: as a whole number it compares exactly, and nearly equal radii
    // share one entry. 12.3 becomes 49 and is drawn as 12.25.
    int quarterRadius;
    bool operator<(const RoundedKey& o) const {
        return std::tie(scaled, quarterRadius) < std::tie(o.scaled, o.quarterRadius);
    }
};

// `radius` is in device pixels here, as `pixels` is; paintRounded converts it from the painter's
// units.
const QImage& roundedTo(const PreviewImage& picture, QSize pixels, bool fill, double radius) {
    static std::map<RoundedKey, Scaled> cache;
    const RoundedKey key{{picture.get(), pixels.width(), pixels.height(), fill},
                         int(std::lround(radius * 4))};
    if (auto it = cache.find(key); it != cache.end() && it->second.source.lock() == picture)
        return it->second.image;
    if (cache.size() > scaledLimit) cache.clear();
    QImage made(pixels, QImage::Format_ARGB32_Premultiplied);
    made.fill(Qt::transparent);
    QPainter painter(&made);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The scaled picture serves as a brush whose origin is the image's corner, so it lines up with
    // the rectangle and the antialiased edge fades into the transparent ground.
    painter.setBrush(QBrush(scaledTo(picture, pixels, fill)));
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), key.quarterRadius / 4.0,
                            key.quarterRadius / 4.0);
    // The painter has to let go of the image before it is moved into the cache.
    painter.end();
    return cache[key] = Scaled{picture, std::move(made)}, cache[key].image;
}

// The picture over the rectangle with corners of `radius` (in the painter's
// units) rounded off.
void paintRounded(QPainter& p, const QRectF& rect, const PreviewImage& picture, bool fill, double radius) {
    const QSize pixels = devicePixels(p, rect.size());
    // A rectangle 100 wide drawn over 200 device pixels gives 2, so a radius of 12 is cut as 24.
    // An empty width falls back to 1 instead of dividing by zero.
    const double scale = rect.width() > 0 ? pixels.width() / rect.width() : 1;
    p.drawImage(rect, roundedTo(picture, pixels, fill, radius * scale));
}

QPainterPath starPath(const QPointF& centre, double outer) {
    QPainterPath path;
    // Ten points, 36 degrees apart, alternate between the outer and inner radius. The first is at
    // -90 degrees, which points up because y grows downwards.
    const double inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? inner : outer;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

}  // namespace

// Gives the blurred picture, or the one passed in when it is null or the blur yields nothing; that
// failure is not cached, so the next call tries again. While an entry is kept, hits return the
// same shared image, whose steady address lets the scaled and rounded caches match too.
PreviewImage squinted(const PreviewImage& picture) {
    if (!picture || picture->isNull()) return picture;
    auto& cache = squintCache();
    if (auto hit = cache.get(picture.get()); hit && hit->source.lock() == picture) return hit->image;
    auto blurred = stillbrook::Squint::blurred(rgbaPixels(*picture));
    if (!blurred) return picture;
    QImage image = fromRGBA(*blurred);
    image.setDevicePixelRatio(picture->devicePixelRatio());
    auto made = std::make_shared<const QImage>(std::move(image));
    cache.put(picture.get(), std::make_shared<const Blurred>(Blurred{picture, made}));
    return made;
}

std::size_t squintCacheSize() {
    return squintCache().size();
}

void paintShotPicture(QPainter& p, QPointF at, const ShotPictureSource& source, double width, double radius,
                      bool dark, bool squint) {
    const QRectF rect(at, QSizeF(width, width * shotHeightRatio));
    // Either source may have no picture yet, a missing box included; the slot is then filled with
    // a plain grey for the dark or light look.
    PreviewImage picture = source.kind == ShotPictureSource::Kind::image
                               ? source.image
                               : (source.box ? source.box->image() : nullptr);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (picture && !picture->isNull()) {
        paintRounded(p, rect, squint ? squinted(picture) : picture, true, radius);
    } else {
        // The inner save confines the clip to the fill, so the outline below is not cut by it.
        p.save();
        p.setClipPath(roundedPath(rect, radius), Qt::IntersectClip);
        p.fillRect(rect, QColor::fromRgbF(dark ? 0.13f : 0.93f, dark ? 0.13f : 0.93f, dark ? 0.13f : 0.93f));
        p.restore();
    }
    p.setPen(QPen(dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 26), 0.5));
    p.setBrush(Qt::NoBrush);
    // Moving in by half the 0.5 pen puts the outline's outer edge on the rectangle's own edge.
    p.drawPath(roundedPath(rect.adjusted(0.25, 0.25, -0.25, -0.25), radius));
    p.restore();
}

// The index goes straight into the array, so paletteIndex has to return 0 to 4.
QColor rivalColour(const QString& name) {
    static const std::array<QColor, 5> palette{
        QColor::fromRgbF(0.42f, 0.27f, 0.33f), QColor::fromRgbF(0.25f, 0.42f, 0.37f),
        QColor::fromRgbF(0.27f, 0.35f, 0.48f), QColor::fromRgbF(0.48f, 0.42f, 0.18f),
        QColor::fromRgbF(0.36f, 0.30f, 0.52f)};
    return palette[static_cast<std::size_t>(stillbrook::PreviewText::paletteIndex(name.toStdString()))];
}

void paintRivalIcon(QPainter& p, const QRectF& square, const PreviewImage& image, const QString& name,
                    double radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (image && !image->isNull()) {
        // Without `fill` the picture is stretched over the square, so one that is not square is
        // distorted rather than cropped.
        paintRounded(p, square, image, false, radius);
    } else {
        p.setClipPath(roundedPath(square, radius), Qt::IntersectClip);
        p.fillRect(square, rivalColour(name));
        p.setPen(Qt::white);
        p.setFont(Fonts::system(0.45 * square.width(), QFont::Bold));
        p.drawText(square, Qt::AlignCenter, qs(stillbrook::PreviewText::firstGrapheme(name.toStdString())));
    }
    p.restore();
}

void paintOwnIcon(QPainter& p, const QRectF& square, const std::optional<std::string>& url,
                  const QString& name) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // With the origin moved to the square's corner, the clip and the icon both start at (0, 0).
    // Only the square's width is read, rounded to a whole side: 60 gives a corner radius of 13.5.
    p.translate(square.topLeft());
    const int side = static_cast<int>(std::lround(square.width()));
    p.setClipPath(roundedPath(QRectF(0, 0, side, side), side * 0.225), Qt::IntersectClip);
    IconImage{IconStore::shared().box(url), name, side}.paint(p);
    p.restore();
}

// Draws five stars from the left, centred on the height of `leftMid`, and returns the row's width
// so that a caller can place what follows.
double paintStars(QPainter& p, QPointF leftMid, double rating, double size, const QColor& colour) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double step = size + 1;
    for (int i = 0; i < 5; ++i) {
        const QPointF centre(leftMid.x() + i * step + size / 2, leftMid.y());
        const QPainterPath star = starPath(centre, size / 2);
        p.setPen(QPen(colour, 0.8));
        p.setBrush(Qt::NoBrush);
        // Ratings round to half stars: 3.5 fills three stars (2.75 is reached), half fills the
        // fourth (3.25 is reached, 3.75 is not) and leaves the fifth as an outline.
        if (i + 0.75 <= rating) {
            p.setBrush(colour);
        } else if (i + 0.25 <= rating) {
            // The clip covers the star's left half and is dropped before the outline, which is
            // drawn whole.
            p.save();
            p.setClipRect(QRectF(centre.x() - size / 2, centre.y() - size / 2, size / 2, size),
                          Qt::IntersectClip);
            p.fillPath(star, colour);
            p.restore();
        }
        p.drawPath(star);
    }
    p.restore();
    // The last star has no gap after it: at size 10 the row is 5 * 11 - 1 = 54 wide.
    return 5 * step - 1;
}

namespace {

QString flagValue(bool on) {
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

// Segments works with text keys, so each flag travels as "true" or "false" and is turned back into
// a bool before `write` is called. The labels are only shown, never compared.
Segments* flagSwitch(const QString& name, const std::vector<std::pair<bool, QString>>& options, bool value,
                     std::function<void(bool)> write, QWidget* parent) {
    std::vector<std::pair<QString, QString>> items;
    for (const auto& [flag, label] : options) items.emplace_back(flagValue(flag), label);
    auto* segments = new Segments(std::move(items), flagValue(value), parent);
    segments->setAccessibleName(name);
    // With the switch as the context object, the connection and the `write` it holds end when the
    // switch is destroyed.
    QObject::connect(
        segments, &Segments::picked, segments,
        [write = std::move(write)](const QString& picked) { write(picked == QLatin1String("true")); });
    return segments;
}

void showFlag(Segments* segments, bool value) {
    // Uses the same keys as flagSwitch, so it suits only a switch built there.
    segments->setSelection(flagValue(value), true);
}

// Line breaks become spaces first, so the text is measured and cut as a single line; the caller's
// string is left as it was.
QString elided(const QString& text, const QFont& font, double width) {
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QFontMetricsF(font).elidedText(line, Qt::ElideRight, width);
}

}  // namespace quillmere
