#pragma once
// One keyword-by-market cell of the board as a value: everything its drawing
// depends on, so that two equal values draw the same picture and the grid can
// keep the picture of a cell until one of its inputs changes. The pointer
// hover is not part of the value; it picks one of two kept pictures.
#include <QColor>
#include <QRectF>
#include <QString>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/board/Board.h"

class QPainter;

namespace quillmere {

struct BoardCellView {
    using Clock = std::chrono::steady_clock;

    std::optional<stillbrook::BoardCell> cell;
    std::string label;
    std::vector<std::string> metrics;
    bool selected = false;
    bool cursor = false;
    std::optional<Clock::time_point> landed;
    std::string market;
    bool play = false;

    bool operator==(const BoardCellView&) const = default;

    static constexpr double width = 128;
    static constexpr double height = 60;

    // No phrase because the market keeps its own list or the keyword has
    // phrases for other markets only.
    bool untracked() const;
    // The reading drawn: the cell's check unless untracked.
    const stillbrook::CheckRecord* reading() const;
    // The local phrase is shown above the rank (it differs from the label).
    bool phraseLineShown() const;
    QString marketName() const;
    QString helpText() const;
    QString accessibilityText() const;
    // "Win" ... for the verdict of the reading; empty without one.
    QString verdictWord() const;
    bool shows(const char* metric) const;
    QColor tint() const;

    // The cell's picture without the landing ring and outside marks, at the
    // cell's own size (0,0)-(128,60).
    void paint(QPainter& painter, bool hover) const;
    // The cursor ring and the glow reach outside the cell; drawn around the
    // cell's rectangle.
    void paintOutside(QPainter& painter, const QRectF& cellRect) const;
};

// The landing ring at a time after the landing: how far outside the cell it
// stands, its corner radius and its opacity.
struct PingRing {
    double outset = 0;
    double radius = 9;
    double opacity = 0;
};
PingRing pingRing(double secondsSinceLanding, bool reduceMotion);
void paintPing(QPainter& painter, const QRectF& cellRect, const PingRing& ring, const QColor& colour);
// The ring lasts this long unless motion is reduced.
inline constexpr double pingSeconds = 1.6;

}  // namespace quillmere
