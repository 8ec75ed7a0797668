/*
 * Gives single scroll bars a style whose drawing and hit testing share one geometry. apply() puts
 * a SlimStyle of its own on each bar; Qt then asks that style for sizes, for the part under the
 * pointer and for the drawing, and the last two take the thumb from subControlRect(), so what is
 * drawn is what is hit. Controls other than scroll bars fall through to the base style. Colours
 * are read at each paint, and the thumb's picture is made anew when its size, colour or pixel
 * ratio differs.
 */
#include "quillmere/theme/SlimScrollBars.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <algorithm>

#include "quillmere/theme/Vedor.h"

namespace quillmere::SlimScrollBars {

namespace {

constexpr int extent = 11;
constexpr int minimumThumb = 28;
constexpr int thumbInset = 3;

// The colour of `top` laid over `base`, opaque: a translucent fill across a
// long bar would be blended line by line.
QColor over(QColor base, QColor top) {
    // Each channel moves from base towards top by top's alpha: 0.2 under 1.0 at alpha 0.25 gives
    // 0.15 + 0.25 = 0.4. The alpha of base is ignored.
    const double a = top.alphaF();
    return QColor::fromRgbF(base.redF() * (1 - a) + top.redF() * a,
                            base.greenF() * (1 - a) + top.greenF() * a,
                            base.blueF() * (1 - a) + top.blueF() * a);
}

class SlimStyle : public QProxyStyle {
public:
    SlimStyle() : QProxyStyle(nullptr) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_ScrollBarExtent) return extent;
        if (metric == PM_ScrollBarSliderMin) return minimumThumb;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, sub, widget);
        const QRect r = bar->rect;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const int length = horizontal ? r.width() : r.height();
        const int range = bar->maximum - bar->minimum;
        int thumb = length;
        if (range > 0) {
            const qint64 page = std::max(1, bar->pageStep);
            // The thumb takes the visible share of the content: a length of 400, a range of 900
            // and a page of 100 give 400 × 100 / 1000 = 40. The product is 64-bit because length
            // times page can pass an int.
            thumb = int(qint64(length) * page / (qint64(range) + page));
            // A range of 9900 would give 4 pixels and is raised to 28. A bar shorter than 28
            // lowers the minimum to its own length, since std::clamp needs a lower bound no
            // greater than the upper.
            thumb = std::clamp(thumb, std::min(minimumThumb, length), length);
        }
        // The thumb travels over what it leaves free, so at the end of the range it touches the
        // end of the bar.
        const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                  length - thumb, bar->upsideDown);
        auto along = [&](int from, int size) {
            return horizontal ? QRect(r.x() + from, r.y(), size, r.height())
                              : QRect(r.x(), r.y() + from, r.width(), size);
        };
        switch (sub) {
            case SC_ScrollBarGroove:
                return r;
            case SC_ScrollBarSlider:
                return along(start, thumb);
            case SC_ScrollBarSubPage:
                return along(0, start);
            case SC_ScrollBarAddPage:
                return along(start + thumb, length - start - thumb);
            default:
                return {};
        }
    }

    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     const QPoint& point, const QWidget* widget) const override {
        if (control != CC_ScrollBar)
            return QProxyStyle::hitTestComplexControl(control, option, point, widget);
        // The three parts tile the bar, and an empty one contains no point: with the thumb at the
        // very start, nothing hits the page before it.
        for (SubControl sub : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage})
            if (subControlRect(control, option, sub, widget).contains(point)) return sub;
        return SC_None;
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar)
            return QProxyStyle::drawComplexControl(control, option, painter, widget);
        const QColor track = Vedor::deep.now();
        const QRect r = bar->rect;
        painter->fillRect(r, track);
        // The hairline on the side that meets the content.
        const QColor edge = over(track, Vedor::hairline.now());
        if (bar->orientation == Qt::Horizontal)
            painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), edge);
        else
            painter->fillRect(QRect(r.left(), r.top(), 1, r.height()), edge);
        if (bar->maximum <= bar->minimum) return;
        const QRect slider = subControlRect(control, option, SC_ScrollBarSlider, widget);
        const bool active = (bar->state & State_Sunken) ||
                            (bar->activeSubControls & SC_ScrollBarSlider && bar->state & State_MouseOver);
        // On a vertical bar 11 pixels wide this leaves 11 - 3 - 2 = 6: the hairline takes the
        // first column, and two free columns stay on either side of the thumb.
        const QRect thumb = bar->orientation == Qt::Horizontal
                                ? slider.adjusted(2, thumbInset, -2, -thumbInset + 1)
                                : slider.adjusted(thumbInset, 2, -thumbInset + 1, -2);
        if (thumb.isEmpty()) return;
        painter->drawPixmap(thumb.topLeft(),
                            thumbPicture(thumb.size(), Vedor::inkFaint.alpha(active ? 0.6 : 0.38),
                                         painter->device()->devicePixelRatioF()));
    }

private:
    // The thumb keeps its size while the bar moves, so its picture is drawn
    // once and then only blitted.
    const QPixmap& thumbPicture(QSize size, QColor colour, double ratio) const {
        // The cached ratio starts at 0, so the first call draws. At ratio 2 a thumb of 6 × 36 gets
        // 12 × 72 pixels, while the painter below still works in the logical size.
        if (cachedSize_ != size || cachedColour_ != colour || cachedRatio_ != ratio) {
            QPixmap picture((QSizeF(size) * ratio).toSize());
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            const double radius = std::min(size.width(), size.height()) / 2.0;
            p.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), radius, radius);
            p.end();
            cached_ = picture;
            cachedSize_ = size;
            cachedColour_ = colour;
            cachedRatio_ = ratio;
        }
        return cached_;
    }

    mutable QPixmap cached_;
    mutable QSize cachedSize_;
    mutable QColor cachedColour_;
    mutable double cachedRatio_ = 0;
};

}  // namespace

void apply(QScrollBar* bar) {
    if (!bar) return;
    // One style per bar: each keeps its own thumb picture.
    auto* style = new SlimStyle;
    // setStyle() takes no ownership; as a child of the bar, the style is deleted with it.
    style->setParent(bar);
    bar->setStyle(style);
    bar->setAttribute(Qt::WA_Hover);
    // Qt no longer clears the bar before a paint, so drawComplexControl() has to fill the whole
    // rectangle first.
    bar->setAttribute(Qt::WA_OpaquePaintEvent);
}

void apply(QAbstractScrollArea* area) {
    if (!area) return;
    apply(area->horizontalScrollBar());
    apply(area->verticalScrollBar());
}

}  // namespace quillmere::SlimScrollBars
