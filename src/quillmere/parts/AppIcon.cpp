/*
 * Draws an app's square icon with rounded corners and a thin inner border. The widget asks an icon
 * store for the box of its address and repaints when that box reports a new image. Painting clips
 * to the rounded shape, then draws the box's image or, without one, the monogram computed from the
 * name.
 */
#include "quillmere/parts/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include "quillmere/model/IconStore.h"
#include "quillmere/theme/Motion.h"

namespace quillmere {

namespace {

constexpr double cornerShare = 0.225;
constexpr double borderWidth = 0.5;

QPainterPath roundedSquare(QRectF square) {
    QPainterPath shape;
    const double radius = square.width() * cornerShare;
    shape.addRoundedRect(square, radius, radius);
    return shape;
}

}  // namespace

QString Monogram::letter(const QString& name) {
    // Cutting at a grapheme boundary keeps an emoji or an accented letter whole where a single
    // QChar would split it. An empty name yields no boundary above 0, so no letter is drawn.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    int end = finder.toNextBoundary();
    return end <= 0 ? QString() : name.left(end).toUpper();
}

// Fills the full square with sharp corners; the rounding comes from the clip the caller has set.
void Monogram::paint(QPainter& p) const {
    const QRectF square(0, 0, size, size);
    const auto hue = static_cast<float>(stableUnit(name.toStdString()));
    QLinearGradient fill(square.topLeft(), square.bottomRight());
    fill.setColorAt(0, QColor::fromHsvF(hue, 0.45f, 0.55f));
    fill.setColorAt(1, QColor::fromHsvF(hue, 0.55f, 0.32f));
    p.fillRect(square, fill);
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.92f));
    p.setFont(Fonts::system(size * 0.46, QFont::Bold, Fonts::Design::rounded));
    p.drawText(square, Qt::AlignCenter, letter(name));
}

void IconImage::paint(QPainter& p) const {
    if (!box || box->image().isNull()) {
        Monogram{name, size}.paint(p);
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, size, size), box->image());
}

AppIcon::AppIcon(std::optional<std::string> url, const QString& name, int size, QWidget* parent,
                 IconStore* store)
    : QWidget(parent), name_(name), size_(size) {
    setFixedSize(size, size);
    box_ = (store ? *store : IconStore::shared()).box(url);
    if (box_) connect(box_.data(), &IconBox::imageChanged, this, qOverload<>(&QWidget::update));
}

void AppIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, size_, size_);
    p.setClipPath(roundedSquare(square));
    if (box_) {
        IconImage{box_, name_, size_}.paint(p);
    } else {
        Monogram{name_, size_}.paint(p);
    }
    p.setClipping(false);
    // An inner border: the stroke lies wholly inside the square.
    const double inset = borderWidth / 2;
    // The stroke is centred on its path, so path and radius both shrink by half its width: at size
    // 40 the outer radius is 9, the border's 8.75, and the corners stay concentric.
    QPainterPath border;
    const double radius = size_ * cornerShare - inset;
    border.addRoundedRect(square.adjusted(inset, inset, -inset, -inset), radius, radius);
    p.strokePath(border, QPen(QColor::fromRgbF(1, 1, 1, 0.1f), borderWidth));
}

}  // namespace quillmere
