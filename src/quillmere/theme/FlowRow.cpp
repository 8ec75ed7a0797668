/*
 * Wraps items into lines in two passes: sizeThatFits measures the block for the size queries, and
 * places computes the corners that setGeometry applies. Both loops must break lines by the same
 * rule, or the height from heightForWidth would not match the lines laid out. Both work on the
 * hints gathered by sizes(), so a hidden item leaves no gap behind.
 */
#include "quillmere/theme/FlowRow.h"

#include <QWidget>
#include <algorithm>
#include <limits>

namespace quillmere {

FlowRow::FlowRow(int spacing, int lineSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// takeAt returns null once the list is empty, which ends the loop. Deleting a widget's layout item
// does not delete the widget.
FlowRow::~FlowRow() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

QSize FlowRow::sizeThatFits(const std::vector<QSize>& sizes, std::optional<int> limit, int spacing,
                            int lineSpacing) {
    // 64-bit sums: an open width adds up every item.
    const long long edge = limit ? *limit : std::numeric_limits<long long>::max();
    long long x = 0, y = 0, lineHeight = 0, widest = 0;
    for (const QSize& size : sizes) {
        // x counts each item with the gap after it.
        if (x > 0 && x + size.width() > edge) {
            y += lineHeight + lineSpacing;
            x = 0;
            lineHeight = 0;
        }
        x += size.width() + spacing;
        lineHeight = std::max<long long>(lineHeight, size.height());
        // Takes the trailing gap back off. Three items of 40 by 20 with gap 10, line gap 5 and
        // limit 100: x reaches 50, then 100, the third breaks the line, and the result is 90 by
        // 45.
        widest = std::max(widest, x - spacing);
    }
    return {int(std::min(widest, edge)), int(y + lineHeight)};
}

std::vector<QPoint> FlowRow::places(const std::vector<QSize>& sizes, const QRect& bounds, int spacing,
                                    int lineSpacing) {
    std::vector<QPoint> out;
    out.reserve(sizes.size());
    // The right edge as a coordinate, not QRect::right() (one less).
    const int left = bounds.x(), right = bounds.x() + bounds.width();
    int x = left, y = bounds.y(), lineHeight = 0;
    for (const QSize& size : sizes) {
        // The first test keeps an item wider than the bounds from leaving an empty line above it.
        if (x > left && x + size.width() > right) {
            y += lineHeight + lineSpacing;
            x = left;
            lineHeight = 0;
        }
        out.emplace_back(x, y);
        x += size.width() + spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    return out;
}

void FlowRow::addItem(QLayoutItem* item) {
    items_.push_back(item);
    invalidate();
}

QLayoutItem* FlowRow::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[std::size_t(index)] : nullptr;
}

// The caller owns the returned item from here on.
QLayoutItem* FlowRow::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[std::size_t(index)];
    items_.erase(items_.begin() + index);
    invalidate();
    return item;
}

std::vector<QSize> FlowRow::sizes() const {
    std::vector<QSize> out;
    for (QLayoutItem* item : items_) {
        // A hidden widget takes no place.
        if (item->isEmpty()) continue;
        out.push_back(item->sizeHint());
    }
    return out;
}

int FlowRow::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    return sizeThatFits(sizes(), width - m.left() - m.right(), spacing_, lineSpacing_).height() + m.top() +
           m.bottom();
}

QSize FlowRow::sizeHint() const {
    const QMargins m = contentsMargins();
    return sizeThatFits(sizes(), std::nullopt, spacing_, lineSpacing_).grownBy(m);
}

// Margins only, so the items' widths never stop the row from being narrowed; they wrap instead.
QSize FlowRow::minimumSize() const {
    const QMargins m = contentsMargins();
    return {m.left() + m.right(), m.top() + m.bottom()};
}

void FlowRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    // Must skip the same items in the same order as sizes(), since the loop below pairs the lists
    // by index.
    std::vector<QLayoutItem*> shown;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) shown.push_back(item);
    const auto sizes = this->sizes();
    const auto at = places(sizes, contentsRect(), spacing_, lineSpacing_);
    for (std::size_t i = 0; i < shown.size(); ++i) shown[i]->setGeometry(QRect(at[i], sizes[i]));
}

}  // namespace quillmere
