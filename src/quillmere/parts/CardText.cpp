/*
 * Measures, breaks and paints one plain text. fittedFont picks the font for a width and shownLines
 * cuts the text with it; heightForWidth counts the same lines that paintEvent draws, so the
 * reserved height fits what appears. Shrinking applies to one-line texts only, wrapping to the
 * rest.
 */
#include "quillmere/parts/CardText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace quillmere {

CardText::CardText(const QString& text, const QFont& font, DynColor colour, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), font_(font), colour_(colour), maxLines_(maxLines) {
    setSizePolicy(maxLines == 1 ? QSizePolicy::Preferred : QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CardText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

void CardText::setMinimumScale(double scale) {
    minimumScale_ = scale;
    // The size hint is measured at the full font size, so a new scale needs a repaint but no new
    // layout.
    update();
}

void CardText::setLineSpacing(double extra) {
    lineSpacing_ = extra;
    updateGeometry();
}

void CardText::setAlignment(Qt::Alignment horizontal) {
    horizontal_ = horizontal;
    update();
}

QFont CardText::fittedFont(int width) const {
    QFont font = font_;
    const double natural = QFontMetricsF(font_).horizontalAdvance(text_);
    if (maxLines_ == 1 && minimumScale_ < 1 && natural > width && natural > 0) {
        // A text 200 wide in 150 points with a minimum of 0.8 gets max(0.8, 0.75) = 0.8, so a
        // 13-pixel font becomes 10. What is still too wide is cut in shownLines.
        const double scale = std::max(minimumScale_, width / natural);
        // The theme's fonts are sized in pixels.
        font.setPixelSize(std::max(1, int(std::lround(font_.pixelSize() * scale))));
    }
    return font;
}

QStringList CardText::shownLines(int width) const {
    const QFont font = fittedFont(width);
    QFontMetricsF metrics(font);
    if (maxLines_ == 1) return {metrics.elidedText(text_, Qt::ElideRight, width)};
    QTextLayout layout(text_, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // With a limit of 2 this is reached once one line is stored; with 0 it is never reached
        // and the loop ends when the text does.
        if (maxLines_ > 0 && lines.size() == maxLines_ - 1) {
            // The last allowed line takes the rest of the text, cut to fit.
            lines << metrics.elidedText(text_.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << text_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QSize CardText::sizeHint() const {
    QFontMetricsF metrics(font_);
    // The extra point keeps rounding from cutting a text that gets exactly its hint.
    const int width = int(std::ceil(metrics.horizontalAdvance(text_))) + 1;
    if (maxLines_ == 1) return {width, int(std::ceil(metrics.height()))};
    return {std::min(width, 360), heightForWidth(std::min(width, 360))};
}

QSize CardText::minimumSizeHint() const {
    QFontMetricsF metrics(font_);
    return {20, int(std::ceil(metrics.height()))};
}

int CardText::heightForWidth(int width) const {
    QFontMetricsF metrics(font_);
    const auto lines = shownLines(std::max(width, 1));
    const double count = std::max<qsizetype>(lines.size(), 1);
    // Spacing counts only between lines: three lines of 16 with 2 extra need 52. At least one line
    // is counted.
    return int(std::ceil(count * metrics.height() + (count - 1) * lineSpacing_));
}

void CardText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = fittedFont(width());
    p.setFont(font);
    p.setPen(colour_.now());
    QFontMetricsF metrics(font);
    const auto lines = shownLines(width());
    // A single line is centred in the height; wrapped lines start at the top.
    double y = maxLines_ == 1 ? (height() - metrics.height()) / 2 : 0;
    for (const QString& line : lines) {
        p.drawText(QRectF(0, y, width(), metrics.height()), horizontal_ | Qt::AlignVCenter, line);
        y += metrics.height() + lineSpacing_;
    }
}

void retireWidget(QWidget* widget) {
    // Null is accepted, so callers need not check whether there is a view to replace.
    if (!widget) return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

}  // namespace quillmere
