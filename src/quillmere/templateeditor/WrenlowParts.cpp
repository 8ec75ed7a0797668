/*
 * Draws the small pieces of the chat column by hand: version chips, picture thumbnails, text
 * buttons, bubbles and example prompts. Where a piece measures its own text, its painting uses the
 * same font and insets, so a change to one has to be made in the other. The buttons hand their
 * words to setText() and draw them in paintLabel(). A thumbnail may start without its picture and
 * takes it once the shared cache reports it ready.
 */
#include "quillmere/templateeditor/WrenlowParts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "quillmere/composer/ScreenThumbCache.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Text.h"

namespace quillmere {

namespace {

// A 1-point line inside the edge of a rounded rectangle.
void strokeInside(QPainter& p, const QRectF& rect, double radius, const QPen& pen) {
    // The path is pulled in by half the pen's width, and its radius with it, so a stroke 1 wide
    // ends at the edge of rect. A chip 18 high with radius 9 gets a path 17 high with radius 8.5.
    p.strokePath(roundedPath(rect.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, radius - 0.5)), pen);
}

int up(double value) {
    return static_cast<int>(std::ceil(value));
}

}  // namespace

// ---- VersionChip ----

VersionChip::VersionChip(int n, bool current, bool tweak, QWidget* parent)
    : PressButton(parent), n_(n), current_(current), tweak_(tweak) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(text());
}

// As a mere label the chip lets the mouse through to the widget beneath; passing false makes it
// clickable again.
void VersionChip::setLabelOnly(bool labelOnly) {
    setAttribute(Qt::WA_TransparentForMouseEvents, labelOnly);
    setCursor(labelOnly ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

QSize VersionChip::sizeHint() const {
    QFont font = Fonts::system(10.5, QFont::DemiBold, Fonts::Design::rounded);
    return {up(7 + QFontMetricsF(font).horizontalAdvance(text()) + 7), 18};
}

void VersionChip::paintLabel(QPainter& p) {
    const QRectF box(QRectF(rect()).left(), QRectF(rect()).center().y() - 9, width(), 18);
    const double radius = box.height() / 2;
    if (current_) p.fillPath(roundedPath(box, radius), Vedor::ping.alpha(0.12));
    QPen pen(current_ ? Vedor::ping.now() : Vedor::hairlineStrong.now(), 1);
    // Dash lengths count in pen widths, here 1, so dashes and gaps are 2 long.
    if (tweak_) pen.setDashPattern({2, 2});
    strokeInside(p, box, radius, pen);
    p.setFont(Fonts::system(10.5, QFont::DemiBold, Fonts::Design::rounded));
    p.setPen(current_ ? Vedor::ping.now() : Vedor::inkSoft.now());
    p.drawText(box, Qt::AlignCenter, text());
}

// ---- RefThumb ----

RefThumb::RefThumb(std::filesystem::path url, double height, QWidget* parent)
    : QWidget(parent), url_(std::move(url)), height_(height) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto& cache = ScreenThumbCache::shared();
    if (auto made = cache.image(url_)) {
        take(*made);
    } else {
        const QString file = qs(url_.string());
        // The cache is shared, so the signal can name a file another thumbnail waits for; the path
        // is compared first. With this as receiver, the connection ends with the widget.
        connect(&cache, &ScreenThumbCache::ready, this, [this, file](const QString& ready) {
            if (ready != file) return;
            if (auto made = ScreenThumbCache::shared().image(url_)) take(*made);
        });
    }
}

void RefThumb::take(const QImage& image) {
    image_ = image;
    // Until now the width was that of a square placeholder, and it may shrink with the picture.
    updateGeometry();
    update();
}

QSize RefThumb::sizeHint() const {
    // Exactly `height` tall; as wide as the picture fitted to that height,
    // but never wider than it is tall.
    double width = height_;
    // At a height of 40, a 1080 by 1920 picture is 22.5 wide, rounded up to 23; a 1920 by 1080 one
    // would be 71 and is held at 40. Without a picture the square stays.
    if (!image_.isNull() && image_.height() > 0)
        width = std::min(height_, height_ * image_.width() / double(image_.height()));
    return {up(width), up(height_)};
}

void RefThumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(rect());
    const QPainterPath clip = roundedPath(frame, 5);
    p.setClipPath(clip);
    if (image_.isNull()) {
        p.fillRect(frame, Vedor::glassHigh.now());
    } else {
        // A wide picture is shown whole: in a 40 by 40 frame, 1920 by 1080 becomes 40 by 22.5 with
        // its top at 8.75.
        QSizeF fitted = QSizeF(image_.size()).scaled(frame.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), fitted);
        target.moveCenter(frame.center());
        p.drawImage(target, image_);
    }
    p.setClipping(false);
    strokeInside(p, frame, 5, QPen(Vedor::hairline.now(), 1));
}

// ---- WrenlowButton ----

WrenlowButton::WrenlowButton(QString text, Look look, QWidget* parent)
    : PressButton(parent), text_(std::move(text)), look_(std::move(look)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(text_);
}

QSize WrenlowButton::sizeHint() const {
    QFontMetricsF metrics(Fonts::system(look_.textSize, look_.textWeight));
    double width = metrics.horizontalAdvance(text_);
    if (look_.symbol) width += look_.symbolSize + gap();
    // Without a height in the look, the taller of text and symbol decides.
    const double height = look_.height > 0 ? look_.height : std::max(metrics.height(), look_.symbolSize);
    return {up(look_.insetX + width + look_.insetX), up(height)};
}

void WrenlowButton::paintLabel(QPainter& p) {
    const QRectF box(rect());
    const QColor colour = isEnabled() ? look_.colour.now() : Vedor::inkGhost.now();
    if (look_.capsule) strokeInside(p, box, box.height() / 2, QPen(Vedor::hairlineStrong.now(), 1));
    const QFont font = Fonts::system(look_.textSize, look_.textWeight);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text_);
    const double symbolWidth = look_.symbol ? look_.symbolSize + gap() : 0;
    // Symbol and text are centred as one group. With a width of 100, 16 for symbol and gap and 50
    // of text, the symbol starts at 17 and the text at 33.
    double x = box.center().x() - (symbolWidth + textWidth) / 2;
    if (look_.symbol) {
        const QRectF icon(x, box.center().y() - look_.symbolSize / 2, look_.symbolSize, look_.symbolSize);
        Icons::paint(p, *look_.symbol, icon, colour);
        x += symbolWidth;
    }
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(x, box.top(), textWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
}

// ---- Bubble ----

Bubble::Bubble(std::optional<DynColor> fill, double fillAlpha, std::optional<DynColor> border, double radius,
               QWidget* parent)
    : QWidget(parent), fill_(fill), fillAlpha_(fillAlpha), border_(border), radius_(radius) {}

void Bubble::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // The fill goes first so the border lies over it; fillAlpha_ thins the fill alone.
    if (fill_) p.fillPath(roundedPath(box, radius_), fill_->alpha(fillAlpha_));
    if (border_) strokeInside(p, box, radius_, QPen(border_->now(), 1));
}

// ---- ExampleButton ----

namespace {

constexpr double exampleInsetX = 10;
constexpr double exampleInsetY = 7;

QFont exampleFont() {
    return Fonts::system(11.5);
}

}  // namespace

ExampleButton::ExampleButton(QString text, QWidget* parent) : PressButton(parent), text_(std::move(text)) {
    setText(text_);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// A width of 240 leaves 220 for the text; if that wraps to 28 high, the button needs 42. Widths of
// 20 or less are measured with an inner width of 1. Font and wrapping must match paintLabel(), or
// lines would break elsewhere than measured.
int ExampleButton::heightForWidth(int width) const {
    const double inner = std::max(1.0, width - 2 * exampleInsetX);
    const QRectF bound =
        QFontMetricsF(exampleFont())
            .boundingRect(QRectF(0, 0, inner, 10000), Qt::TextWordWrap | Qt::AlignLeft, text_);
    return up(bound.height() + 2 * exampleInsetY);
}

QSize ExampleButton::sizeHint() const {
    return {240, heightForWidth(240)};
}

QSize ExampleButton::minimumSizeHint() const {
    return {60, heightForWidth(60)};
}

void ExampleButton::paintLabel(QPainter& p) {
    const QRectF box(rect());
    p.fillPath(roundedPath(box, 9), Vedor::abyss.alpha(0.5));
    strokeInside(p, box, 9, QPen(Vedor::hairline.now(), 1));
    p.setFont(exampleFont());
    p.setPen(Vedor::ink.now());
    p.drawText(box.adjusted(exampleInsetX, exampleInsetY, -exampleInsetX, -exampleInsetY),
               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text_);
}

}  // namespace quillmere
