/*
 * Paints the backdrop once into a pixmap and then copies only the exposed part of it on each
 * paint. The picture is drawn anew when the size, the pixel ratio or one of the four theme colours
 * it uses changes.
 */
#include "quillmere/window/Backdrop.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>

#include "quillmere/theme/Vedor.h"
#include "stillbrook/model/TextTools.h"

namespace quillmere {

void paintBackdrop(QPainter& p, double w, double h) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient base(0, 0, 0, h);
    base.setColorAt(0, Vedor::deep.now());
    base.setColorAt(1, Vedor::abyss.now());
    p.fillRect(QRectF(0, 0, w, h), base);

    // The rings' centre lies above the top edge, so only their lower arcs show. With a longer side
    // of 1000 the radii run from 110 to 1540.
    const double m = std::max(w, h);
    const QPointF centre(0.32 * w, -0.35 * h);
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 14; ++i) {
        double r = m * i * 0.11;
        // Opacity falls from 0.0332 to 0.0098 at ring 14; from ring 20 on it would be negative.
        p.setPen(QPen(Vedor::ping.alpha(0.035 - 0.0018 * i), 1));
        p.drawEllipse(centre, r, r);
    }

    QRadialGradient glow(QPointF(0.45 * w, -60), 0.55 * w);
    glow.setColorAt(0, Vedor::ping.alpha(0.06));
    glow.setColorAt(1, Qt::transparent);
    p.fillRect(QRectF(0, 0, w, h), glow);

    // Re-seeded on every drawing, so the speckles never move.
    stillbrook::TextTools::SeededRandom random(std::string_view("vedor-speckle"));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 220; ++i) {
        // Three draws per speckle, in this order: x, y, opacity. Changing their number or order
        // rearranges the whole pattern.
        std::uint64_t a = random.next();
        std::uint64_t b = random.next();
        std::uint64_t c = random.next();
        double x = static_cast<double>(a % 10000) / 10000 * w;
        double y = static_cast<double>(b % 10000) / 10000 * h;
        p.setBrush(Vedor::ink.alpha(static_cast<double>(c % 100) / 100 * 0.05));
        p.drawEllipse(QRectF(x, y, 1.2, 1.2));
    }
    p.restore();
}

void BackdropPicture::paint(QPainter& p, const QRect& exposed, QSize size, qreal ratio) {
    // Holds all that the drawing depends on: a further colour used in paintBackdrop must be added
    // here, or a theme change would leave the old picture standing.
    const Look look{size,
                    ratio,
                    Vedor::deep.now().rgba(),
                    Vedor::abyss.now().rgba(),
                    Vedor::ping.now().rgba(),
                    Vedor::ink.now().rgba()};
    if (picture_.isNull() || look != look_) {
        // Sized in device pixels: 800 by 600 at ratio 1.5 gives 1200 by 900, while the painter
        // below still works in logical units.
        picture_ = QPixmap((QSizeF(size) * ratio).toSize());
        picture_.setDevicePixelRatio(ratio);
        // The backdrop is opaque: a picture without alpha is laid down as a
        // plain copy, where a blend of every exposed pixel cost each frame
        // of a landing ring more than the ring itself.
        picture_.fill(Vedor::deep.now());
        QPainter q(&picture_);
        paintBackdrop(q, size.width(), size.height());
        look_ = look;
    }
    const QRect part = exposed.intersected(QRect(QPoint(0, 0), size));
    if (part.isEmpty()) return;
    // The source is in the pixmap's own pixels, the target in logical ones: at ratio 2, x 10 reads
    // from 20.
    const QRectF source(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio);
    p.drawPixmap(QRectF(part), picture_, source);
}

}  // namespace quillmere
