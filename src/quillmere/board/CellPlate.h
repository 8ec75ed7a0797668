#pragma once
// The plate of a board box (a keyword cell, a listing cell): everything drawn
// under and around its words, as colours, and its picture drawn once and then
// copied. Filling and stroking rounded shapes with antialiasing cost more per
// box than its words, every time a box scrolled into view.
#include <QPixmap>
#include <QRgb>

#include <compare>

namespace quillmere {

struct CellPlate {
    double width = 0, height = 0, radius = 0;
    QRgb glass = 0;
    QRgb washFrom = 0, washTo = 0;  // a diagonal wash over the glass; none when both 0
    QRgb dash = 0;                  // the short centred dash of an untracked cell
    QRgb stripe = 0;                // the verdict stripe along the left edge
    QRgb outline = 0;               // stroked along the inside; none when 0
    double outlineWidth = 0;
    double ratio = 1;  // device pixels per point

    auto operator<=>(const CellPlate&) const = default;

    // The plate's picture at its size and pixel ratio, kept for later calls.
    const QPixmap& picture() const;
};

}  // namespace quillmere
