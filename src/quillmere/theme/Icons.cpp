/*
 * Turns SVG resources into square icons of a single colour. A static cache holds one parsed
 * renderer per symbol, while the tinted pixmap is drawn anew on each call, and both paint() and
 * menuMark() go through it. An unknown symbol or a size of zero or less gives a null pixmap.
 */
#include "quillmere/theme/Icons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <map>
#include <memory>

#include "quillmere/theme/Vedor.h"

namespace quillmere::Icons {

namespace {

QString fileFor(const QString& symbol) {
    return QStringLiteral(":/icons/") + symbol + QStringLiteral(".svg");
}

QSvgRenderer* renderer(const QString& symbol) {
    // Built once per symbol and kept: every row of a list draws the same few.
    static std::map<QString, std::unique_ptr<QSvgRenderer>> cache;
    auto found = cache.find(symbol);
    if (found != cache.end()) return found->second.get();
    std::unique_ptr<QSvgRenderer> made;
    if (QFile::exists(fileFor(symbol))) made = std::make_unique<QSvgRenderer>(fileFor(symbol));
    if (made && !made->isValid()) made.reset();
    // A null is stored too, so a missing or invalid icon is not looked up again.
    return cache.emplace(symbol, std::move(made)).first->second.get();
}

}  // namespace

bool has(const QString& symbol) {
    return renderer(symbol) != nullptr;
}

QPixmap pixmap(const QString& symbol, int size, const QColor& colour, double devicePixelRatio) {
    QSvgRenderer* svg = renderer(symbol);
    if (!svg || size <= 0) return {};
    // Rounded up to whole pixels: size 15 at ratio 1.5 gives 22.5, so 23.
    const int side = static_cast<int>(std::ceil(size * devicePixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg->render(&p, QRectF(0, 0, side, side));
        // SourceIn keeps the alpha just drawn and replaces its colours, so only the SVG's shape
        // and opacity count.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), colour);
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QIcon menuMark(bool current) {
    return current ? QIcon(pixmap(QStringLiteral("checkmark"), 14, Vedor::ink.now(), 2.0)) : QIcon();
}

void paint(QPainter& painter, const QString& symbol, const QRectF& rect, const QColor& colour) {
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int side = static_cast<int>(std::ceil(std::min(rect.width(), rect.height())));
    QPixmap tinted = pixmap(symbol, side, colour, ratio);
    if (tinted.isNull()) return;
    QRectF target(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0, side, side);
    // The source rectangle is in image pixels: at ratio 2, 28 by 28 land on a 14 by 14 target.
    painter.drawPixmap(target, tinted, QRectF(tinted.rect()));
}

}  // namespace quillmere::Icons
