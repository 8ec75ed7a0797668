/*
 * Draws a rounded tile with a monogram whose colour follows from the name. One text hash serves
 * two ends: its hex form names an icon's file, and its remainder picks the tile's hue.
 */
#include "quillmere/window/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <cstdio>

#include "quillmere/theme/Motion.h"

namespace quillmere {

// XOR first, then multiply, as in FNV-1a, wrapping modulo 2^64. Another constant or order would
// rename every icon file and shift every hue.
std::uint64_t iconHash(std::string_view text) {
    std::uint64_t value = 0x14650FB0739D0383ULL;
    // Unsigned, so bytes above 127 are not sign-extended into the upper bits.
    for (unsigned char byte : text) {
        value ^= byte;
        value *= 0x100000001B3ULL;
    }
    return value;
}

std::string iconFileName(std::string_view address) {
    // Sixteen digits and the terminator; leading zeros are not padded.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(iconHash(address)));
    return std::string(hex) + ".png";
}

double stableUnit(std::string_view text) {
    // The remainder ends at 9999, so the result never exceeds 0.9999.
    return static_cast<double>(iconHash(text) % 10000) / 10000.0;
}

AppIcon::AppIcon(std::optional<std::string> url, const QString& name, int size, QWidget* parent)
    : QWidget(parent), url_(std::move(url)), name_(name), size_(size) {
    setFixedSize(size, size);
}

QString AppIcon::monogramLetter(const QString& name) {
    // A grapheme keeps a surrogate pair or a letter with combining marks whole; an empty name
    // yields an empty string.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    int end = finder.toNextBoundary();
    return end <= 0 ? QString() : name.left(end).toUpper();
}

void AppIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box(0, 0, size_, size_);
    QPainterPath shape;
    shape.addRoundedRect(box, size_ * 0.225, size_ * 0.225);
    const double hue = stableUnit(name_.toStdString());
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, QColor::fromHsvF(static_cast<float>(hue), 0.45f, 0.55f));
    fill.setColorAt(1, QColor::fromHsvF(static_cast<float>(hue), 0.55f, 0.32f));
    p.fillPath(shape, fill);
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.92f));
    p.setFont(Fonts::system(size_ * 0.46, QFont::Bold, Fonts::Design::rounded));
    p.drawText(box, Qt::AlignCenter, monogramLetter(name_));
    p.strokePath(shape, QPen(QColor::fromRgbF(1, 1, 1, 0.1f), 0.5));
}

}  // namespace quillmere
