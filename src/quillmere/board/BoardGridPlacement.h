#pragma once
// Where everything of the board's grid stands: the rows the board shows, the
// lines they make top to bottom, the columns of the markets, and what lies
// under a point of the viewport, all measured against the scroll area's
// offsets. The grid lays its lines out anew on each rebuild.
#include <QRectF>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quillmere/board/BoardCellView.h"
#include "quillmere/boardrules/BoardLogic.h"

class QAbstractScrollArea;

namespace quillmere {

class BoardModel;
class BoardState;
class ShownAppModel;

// The grid's measures, in points.
namespace BoardGridMetrics {
inline constexpr double margin = 22;
inline constexpr double keywordColumn = 228;
inline constexpr double wideColumn = 242;
inline constexpr double column = 128;
inline constexpr double gap = 6;
inline constexpr double totalColumn = 70;
inline constexpr double headerHeight = 46;
// How far past its cell a landing ring (or the keyboard cursor) draws.
inline constexpr double reach = 8;
}  // namespace BoardGridMetrics

class BoardGridPlacement {
public:
    // One line of the grid's content, top to bottom.
    struct Line {
        enum class Kind {
            listingHeading,
            listingField,
            listingClaims,
            suggestedHeader,
            keywordsHeading,
            noRows,
            keyword,
        };
        Kind kind;
        double y = 0;       // in content coordinates, below the header row
        double height = 0;  // the whole line, space above and below included
        double top = 0;     // where its drawn part starts within the line
        const stillbrook::BoardRow* row = nullptr;
        int field = 0;  // listing field index
    };
    // What lies under a point of the viewport.
    struct Hit {
        enum class Kind {
            none,
            summary,
            head,
            total,
            listingLabel,
            listingCell,
            claims,
            keyword,
            removeSuggestion,
            cell
        };
        Kind kind = Kind::none;
        std::string market;
        const stillbrook::BoardRow* row = nullptr;
        int field = 0;
        QRectF rect;  // in viewport coordinates
    };

    BoardGridPlacement(ShownAppModel& shown, BoardModel& board, BoardState& state, QAbstractScrollArea& area);

    // Lays the rows and lines out anew from the model's board and the screen
    // state; true when every line stands where it stood at the last one.
    bool rebuild();
    // Sets the scroll bars' ranges and steps for the content and the viewport.
    void updateScrollBars();

    const BoardRules::GridRows& rows() const { return rows_; }
    const std::vector<Line>& lines() const { return lines_; }
    std::vector<std::string> markets() const;
    // The line at a height of the content, if any.
    const Line* lineAt(double contentY) const;
    // Content x of a market column, and of the totals, in the header row or
    // the rows below it.
    double marketX(std::size_t index, bool header) const;
    double totalsX(bool header) const;
    // The scroll offsets.
    double dx() const;
    double dy() const;

    // Viewport rectangle of a market cell; empty when the row is not shown.
    QRectF cellRect(std::int64_t keywordId, const std::string& market) const;
    QRectF listingCellRect(int field, const std::string& market) const;
    QRectF headRect(const std::string& market) const;
    Hit hitAt(const QPointF& point) const;
    // The cells inside the viewport, in row then column order.
    std::vector<CellRef> visibleCells() const;
    // The markets whose row of searched-listing chips is inside the
    // viewport, left to right, with the row's viewport rectangle.
    std::vector<std::pair<std::string, QRectF>> visibleClaims() const;
    // The remove buttons of the suggested rows inside the viewport, top to
    // bottom: the row's keyword and the button's viewport rectangle.
    std::vector<std::pair<const stillbrook::BoardRow*, QRectF>> visibleRemoves() const;
    // The remove button of a suggested row whose keyword column is `rowBox`.
    static QRectF removeRect(const QRectF& rowBox);

private:
    double contentWidth() const;
    double contentHeight() const;

    ShownAppModel& shown_;
    BoardModel& board_;
    BoardState& state_;

    QAbstractScrollArea& area_;
    BoardRules::GridRows rows_;
    std::vector<Line> lines_;
    double height_ = 0;
    // Where each line stood at the last rebuild: its kind, place, height and
    // keyword (the rows themselves may be gone with the board they were in).
    struct LineKey {
        Line::Kind kind;
        double y;
        double height;
        std::int64_t keyword;
        bool operator==(const LineKey&) const = default;
    };
    std::vector<LineKey> lineKeys_;
};

}  // namespace quillmere
