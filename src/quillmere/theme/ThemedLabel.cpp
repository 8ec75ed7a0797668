#include "quillmere/theme/ThemedLabel.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

#include "quillmere/theme/Motion.h"

namespace quillmere {

ThemedLabel::ThemedLabel(const QString& text, double size, QFont::Weight weight, const DynColor& colour,
                         QWidget* parent)
    : QLabel(parent), colour_(colour) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(Fonts::system(size, weight));
    // Inside a button a label would take the button's text role; this one
    // paints its own colour wherever it sits.
    setForegroundRole(QPalette::WindowText);
}

void ThemedLabel::setColour(const DynColor& colour) {
    colour_ = colour;
    update();
}

void ThemedLabel::setElided(bool elided) {
    elided_ = elided;
    updateGeometry();
    update();
}

void ThemedLabel::setMaxLines(int lines) {
    maxLines_ = std::max(0, lines);
    setWordWrap(maxLines_ != 1);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrapping());
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void ThemedLabel::setCapsuleBorder(std::optional<DynColor> colour) {
    border_ = colour;
    update();
}

QStringList ThemedLabel::linesFor(int width) const {
    const QString value = text();
    QFontMetrics metrics(font());
    if (!wrapping()) {
        return {elided_ ? metrics.elidedText(value, Qt::ElideRight, width) : value};
    }
    QStringList lines;
    QTextLayout layout(value, font());
    QTextOption option(alignment());
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (maxLines_ > 0 && lines.size() == maxLines_ - 1) {
            // The last allowed line takes the rest of the text, cut to fit.
            lines << metrics.elidedText(value.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << value.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QStringList ThemedLabel::shownLines() const {
    return linesFor(contentsRect().width());
}

QSize ThemedLabel::sizeHint() const {
    // Without a bound on its width a wrapping label leaves the choice of
    // width to the layout, as any label does.
    if (!wrapping() || maximumWidth() >= QWIDGETSIZE_MAX) return QLabel::sizeHint();
    // As wide as the whole text on one line, up to the maximum width; as
    // high as the lines that takes.
    const QMargins margins = contentsMargins();
    const int room = maximumWidth() - margins.left() - margins.right();
    int inner = std::min(int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 1, room);
    // The line breaker also counts the ink of the last glyph past its
    // advance: a few pixels more keep a text that fits on one line there.
    for (int step = 0; step < 8 && inner < room && linesFor(inner).size() > 1; ++step) ++inner;
    const int width = std::max(0, inner) + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize ThemedLabel::minimumSizeHint() const {
    if (wrapping() && maximumWidth() >= QWIDGETSIZE_MAX) return QLabel::minimumSizeHint();
    if (wrapping()) return {0, heightForWidth(maximumWidth())};
    if (!elided_) return QLabel::minimumSizeHint();
    QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(QString::fromUtf8("\u2026")) + margins.left() + margins.right(),
            QLabel::minimumSizeHint().height()};
}

bool ThemedLabel::hasHeightForWidth() const {
    return wrapping();
}

int ThemedLabel::heightForWidth(int width) const {
    if (!wrapping()) return QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    const int inner = std::max(1, width - margins.left() - margins.right());
    QFontMetrics metrics(font());
    const auto count = std::max<qsizetype>(1, linesFor(inner).size());
    return int(count) * metrics.lineSpacing() + margins.top() + margins.bottom();
}

void ThemedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (border_) {
        p.setRenderHint(QPainter::Antialiasing);
        QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
        p.strokePath(capsule, QPen(border_->now(), 1));
    }
    p.setFont(font());
    p.setPen(isEnabled() ? colour_.now() : colour_.alpha(0.5));
    const QRect area = contentsRect();
    const QStringList lines = linesFor(area.width());
    QFontMetrics metrics(font());
    const int height = int(lines.size()) * metrics.lineSpacing();
    int top = area.top();
    if (alignment() & Qt::AlignVCenter) top += (area.height() - height) / 2;
    if (alignment() & Qt::AlignBottom) top += area.height() - height;
    const Qt::Alignment across = alignment() & Qt::AlignHorizontal_Mask;
    for (const QString& line : lines) {
        p.drawText(QRect(area.left(), top, area.width(), metrics.lineSpacing()),
                   int(across | Qt::AlignVCenter), line);
        top += metrics.lineSpacing();
    }
}

}  // namespace quillmere
