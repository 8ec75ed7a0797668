/*
 * Stacks the shown board's content into lines and answers where things stand against them. rebuild
 * must run again when the board, search, filter or sort changes, because the lines hold pointers
 * to the board's rows. Line positions are content coordinates below the header row; rectangles for
 * the viewport come from adding the header height and subtracting the scroll offsets. Those
 * offsets are read from the scroll bars on each call, so scrolling needs no rebuild. The header
 * row shifts sideways with the columns but keeps its place vertically.
 */
#include "quillmere/board/BoardGridPlacement.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "quillmere/board/BoardState.h"
#include "quillmere/model/BoardModel.h"
#include "quillmere/model/ShownAppModel.h"

namespace quillmere {

using namespace BoardGridMetrics;
using stillbrook::BoardRow;
using Kind = BoardGridPlacement::Line::Kind;

namespace {

// The 3 points above and below space the rows; keyword lines carry a top of 3 so that the cell
// starts past the upper ones.
constexpr double rowHeight = 3 + BoardCellView::height + 3;

// The field at index 2 gets a box 16 points taller than the others: its line is 66 points against
// 50, each with 2 points above and 2 below the box.
double fieldHeight(int field) {
    return 2 + (field == 2 ? 62 : 46) + 2;
}

}  // namespace

// Keeps references only, so the models, the state and the area must outlive it. There are no lines
// until the first rebuild.
BoardGridPlacement::BoardGridPlacement(ShownAppModel& shown, BoardModel& board, BoardState& state,
                                       QAbstractScrollArea& area)
    : shown_(shown), board_(board), state_(state), area_(area) {}

bool BoardGridPlacement::rebuild() {
    const auto& board = shown_.board();
    // Cleared before the board is tested, so that no line keeps a pointer to a row of an earlier
    // board when there is none now.
    lines_.clear();
    if (!board) {
        rows_ = {};
        height_ = 0;
        // With the old places forgotten, the next rebuild that has a board returns false, since a
        // board yields at least one heading line.
        lineKeys_.clear();
        return false;
    }
    const auto& overview = shown_.boardOverview();
    rows_ = BoardRules::gridRows(*board, state_.search(), board_.boardFilter(), state_.sort(),
                                 overview ? &*overview : nullptr);
    double y = 0;
    // y is the running sum: a line takes it as its place, then adds its own height, so the lines
    // are sorted by y without gaps, which lineAt relies on. With a listing section the heading
    // takes 0 to 36, the fields start at 36, 86 and 136, and the chips' line runs from 202 to 228.
    auto add = [&](Kind kind, double height, double top, const BoardRow* row = nullptr, int field = 0) {
        lines_.push_back({kind, y, height, top, row, field});
        y += height;
    };
    if (board->app.kind != stillbrook::AppKind::brainstorm) {
        add(Kind::listingHeading, 6 + 30, 6);
        for (int f = 0; f < 3; ++f) add(Kind::listingField, fieldHeight(f), 2, nullptr, f);
        add(Kind::listingClaims, 4 + 18 + 4, 4);
    }
    if (!rows_.suggested.empty()) {
        add(Kind::suggestedHeader, 8 + 40, 8);
        for (const BoardRow* row : rows_.suggested) add(Kind::keyword, rowHeight, 3, row);
    }
    // Left out only when there are suggestions and no tracked rows; with neither, the heading
    // still stands.
    if (rows_.suggested.empty() || !rows_.tracked.empty()) add(Kind::keywordsHeading, 8 + 34, 8);
    if (rows_.ordered.empty()) add(Kind::noRows, 44, 0);
    for (const BoardRow* row : rows_.tracked) add(Kind::keyword, rowHeight, 3, row);
    // Empty space after the last line: it counts for the scroll height but belongs to no line, so
    // lineAt finds nothing there.
    y += 40;
    height_ = y;
    // Ids are compared instead of row pointers, so a reload that brings the same keywords in new
    // objects still counts as unmoved. Two keywords trading places give false although every
    // height matches. What the cells say plays no part.
    std::vector<LineKey> keys;
    keys.reserve(lines_.size());
    for (const auto& line : lines_)
        keys.push_back({line.kind, line.y, line.height, line.row ? line.row->keyword.id : 0});
    const bool same = keys == lineKeys_;
    lineKeys_ = std::move(keys);
    return same;
}

// Keyword rows have a narrower first column than the header and listing lines, so a market stands
// 14 points further left there: index 2 is at 22 + 242 + 6 + 2 * 134 = 538 in the header and at
// 524 in the rows.
double BoardGridPlacement::marketX(std::size_t index, bool header) const {
    return margin + (header ? wideColumn : keywordColumn) + gap + double(index) * (column + gap);
}

double BoardGridPlacement::totalsX(bool header) const {
    const auto& board = shown_.board();
    return marketX(board ? board->markets.size() : 0, header);
}

// Measured by the header's wider first column, so that the rightmost content fits. The gap after
// the last total is taken off and a margin added: three markets give 672 + 228 - 6 + 22 = 916.
double BoardGridPlacement::contentWidth() const {
    return totalsX(true) + 3 * (totalColumn + gap) - gap + margin;
}

double BoardGridPlacement::contentHeight() const {
    return headerHeight + height_;
}

double BoardGridPlacement::dx() const {
    return area_.horizontalScrollBar()->value();
}

double BoardGridPlacement::dy() const {
    return area_.verticalScrollBar()->value();
}

// Rounding up keeps a last fraction of a point reachable, and content smaller than the viewport
// gives a range of 0. Content 916 wide in a viewport of 800 scrolls from 0 to 116.
void BoardGridPlacement::updateScrollBars() {
    const QSize view = area_.viewport()->size();
    area_.horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentWidth())) - view.width()));
    area_.horizontalScrollBar()->setPageStep(view.width());
    area_.horizontalScrollBar()->setSingleStep(24);
    area_.verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentHeight())) - view.height()));
    area_.verticalScrollBar()->setPageStep(view.height());
    area_.verticalScrollBar()->setSingleStep(24);
    // Comes last because a smaller range can pull the bar's value back; the state gets the offset
    // left after that.
    state_.hs().setX(dx());
}

const BoardGridPlacement::Line* BoardGridPlacement::lineAt(double contentY) const {
    // Finds the first line that starts below the height, so the one before it is the only
    // candidate. A line owns its upper edge but not its lower one: 36 belongs to the line starting
    // at 36, not to the one ending there.
    auto it = std::upper_bound(lines_.begin(), lines_.end(), contentY,
                               [](double y, const Line& line) { return y < line.y; });
    if (it == lines_.begin()) return nullptr;
    --it;
    return contentY < it->y + it->height ? &*it : nullptr;
}

// The rectangle is not clipped, so it may lie under the header or outside the viewport.
QRectF BoardGridPlacement::cellRect(std::int64_t keywordId, const std::string& market) const {
    const auto& board = shown_.board();
    if (!board) return {};
    auto found = std::find(board->markets.begin(), board->markets.end(), market);
    if (found == board->markets.end()) return {};
    for (const auto& line : lines_) {
        // The kind is tested first because row is null on lines of other kinds.
        if (line.kind != Kind::keyword || line.row->keyword.id != keywordId) continue;
        return {marketX(std::size_t(found - board->markets.begin()), false) - dx(),
                headerHeight + line.y + line.top - dy(), column, BoardCellView::height};
    }
    return {};
}

QRectF BoardGridPlacement::listingCellRect(int field, const std::string& market) const {
    const auto& board = shown_.board();
    if (!board) return {};
    for (std::size_t i = 0; i < board->listingRows.size(); ++i) {
        // The position in listingRows is used as the column index, so listingRows must run in the
        // same order as the board's markets.
        if (board->listingRows[i].storefront != market) continue;
        for (const auto& line : lines_)
            if (line.kind == Kind::listingField && line.field == field)
                return {marketX(i, true) - dx(), headerHeight + line.y + line.top - dy(), column,
                        line.height - 4};
    }
    return {};
}

QRectF BoardGridPlacement::headRect(const std::string& market) const {
    const auto& board = shown_.board();
    if (!board) return {};
    auto it = std::find(board->markets.begin(), board->markets.end(), market);
    if (it == board->markets.end()) return {};
    return {marketX(std::size_t(it - board->markets.begin()), true) - dx(), 0, column, headerHeight};
}

// Tests what is painted on top first: the header before the lines, and the pinned first column
// before the markets that scroll beneath it. The returned row pointer lasts no longer than the
// board it came from.
BoardGridPlacement::Hit BoardGridPlacement::hitAt(const QPointF& point) const {
    Hit hit;
    const auto& board = shown_.board();
    if (!board) return hit;
    const double x = point.x(), y = point.y();
    const double cx = x + dx();
    // The rectangle filled in carries only the column's left edge and width; its height is 0 and
    // callers supply their own. A point in the gap between two columns gives no market.
    auto marketAt = [&](bool header, std::optional<QRectF>& rect) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < board->markets.size(); ++i) {
            const double left = marketX(i, header) - dx();
            if (x >= left && x < left + column) {
                rect = QRectF(left, 0, column, 0);
                return i;
            }
        }
        return std::nullopt;
    };
    std::optional<QRectF> rect;
    if (y < headerHeight) {
        if (x >= margin && x < margin + wideColumn)
            return {Hit::Kind::summary, {}, nullptr, 0, {margin, 0, wideColumn, headerHeight}};
        if (auto i = marketAt(true, rect))
            return {Hit::Kind::head, board->markets[*i], nullptr, 0, headRect(board->markets[*i])};
        return hit;
    }
    const Line* line = lineAt(y - headerHeight + dy());
    if (!line) return hit;
    const double top = headerHeight + line->y - dy();
    const bool pinned =
        x >= margin && x < margin + (line->kind == Kind::keyword ? keywordColumn : wideColumn);
    switch (line->kind) {
        case Kind::listingField:
        case Kind::listingClaims: {
            if (pinned) return {Hit::Kind::listingLabel, {}, nullptr, line->field, {}};
            for (std::size_t i = 0; i < board->listingRows.size(); ++i) {
                const double left = marketX(i, true) - dx();
                if (x < left || x >= left + column) continue;
                const QRectF box(left, top + line->top, column, line->height - 2 * line->top);
                if (!box.contains(point)) return hit;
                return {line->kind == Kind::listingField ? Hit::Kind::listingCell : Hit::Kind::claims,
                        board->listingRows[i].storefront, nullptr, line->field, box};
            }
            return hit;
        }
        case Kind::noRows:
            // Its button is a widget of its own, which takes its clicks.
            return hit;
        case Kind::keyword: {
            const QRectF rowBox(margin, top + line->top, keywordColumn, BoardCellView::height);
            if (pinned) {
                // The remove button lies inside the row's box, so it has to be tried before the
                // keyword itself.
                if (line->row->keyword.section == BoardRules::suggestedSection) {
                    const QRectF remove = removeRect(rowBox);
                    if (remove.contains(point))
                        return {Hit::Kind::removeSuggestion, {}, line->row, 0, remove};
                }
                return {Hit::Kind::keyword, {}, line->row, 0, rowBox};
            }
            if (auto i = marketAt(false, rect)) {
                const QRectF box(rect->left(), top + line->top, column, BoardCellView::height);
                if (box.contains(point)) return {Hit::Kind::cell, board->markets[*i], line->row, 0, box};
                return hit;
            }
            const double totals = totalsX(false) - dx();
            // The field carries the total's index, 0 to 2, and the gap after a total counts as
            // part of it: 150 points past the start gives 150 / 76, index 1.
            if (cx >= totalsX(false) && x < totals + 3 * (totalColumn + gap))
                return {Hit::Kind::total, {}, line->row, int((x - totals) / (totalColumn + gap)), {}};
            return hit;
        }
        default:
            return hit;
    }
}

std::vector<std::string> BoardGridPlacement::markets() const {
    const auto& board = shown_.board();
    return board ? board->markets : std::vector<std::string>{};
}

std::vector<std::pair<std::string, QRectF>> BoardGridPlacement::visibleClaims() const {
    std::vector<std::pair<std::string, QRectF>> shown;
    const auto& board = shown_.board();
    if (!board) return shown;
    const QRectF view(margin + wideColumn, headerHeight, area_.viewport()->width(),
                      area_.viewport()->height() - headerHeight);
    for (const auto& line : lines_) {
        if (line.kind != Kind::listingClaims) continue;
        const double top = headerHeight + line.y + line.top - dy();
        const QRectF band(0, top, area_.viewport()->width(), line.height - 2 * line.top);
        // A band that is only partly below the header still counts.
        if (!band.intersects(view)) continue;
        for (std::size_t i = 0; i < board->listingRows.size(); ++i) {
            const QRectF box(marketX(i, true) - dx(), band.top(), column, band.height());
            if (box.right() <= view.left() || box.left() >= view.right()) continue;
            // A market without a chip draws nothing there, and says nothing.
            if (BoardRules::claimChips(board->listingRows[i]).empty()) continue;
            shown.emplace_back(board->listingRows[i].storefront, box);
        }
    }
    return shown;
}

// The button is 20 points square, centred on the row and 8 points short of the keyword column's
// right edge: x runs from 222 to 242. Hit testing and visibleRemoves share it, so both agree on
// the place.
QRectF BoardGridPlacement::removeRect(const QRectF& rowBox) {
    return {margin + keywordColumn - 8 - 20, rowBox.center().y() - 10, 20, 20};
}

std::vector<std::pair<const stillbrook::BoardRow*, QRectF>> BoardGridPlacement::visibleRemoves() const {
    std::vector<std::pair<const stillbrook::BoardRow*, QRectF>> shown;
    if (!shown_.board()) return shown;
    const double bottom = area_.viewport()->height();
    for (const auto& line : lines_) {
        if (line.kind != Kind::keyword || line.row->keyword.section != BoardRules::suggestedSection) continue;
        const double top = headerHeight + line.y - dy();
        const QRectF rowBox(margin, top + line.top, keywordColumn, BoardCellView::height);
        const QRectF box = removeRect(rowBox);
        // Under the heads or past the viewport's foot it cannot be pressed.
        if (box.top() < headerHeight || box.bottom() > bottom) continue;
        shown.emplace_back(line.row, box);
    }
    return shown;
}

std::vector<CellRef> BoardGridPlacement::visibleCells() const {
    std::vector<CellRef> cells;
    const auto& board = shown_.board();
    if (!board) return cells;
    const QRectF view(margin + keywordColumn, headerHeight, area_.viewport()->width(),
                      area_.viewport()->height() - headerHeight);
    for (const auto& line : lines_) {
        if (line.kind != Kind::keyword) continue;
        const double top = headerHeight + line.y + line.top - dy();
        // Only rows wholly under the header or wholly past the foot are dropped; a cell cut by
        // either edge is kept, unlike a remove button, which must fit entirely.
        if (top + BoardCellView::height <= view.top() || top >= view.bottom()) continue;
        for (std::size_t i = 0; i < board->markets.size(); ++i) {
            const double left = marketX(i, false) - dx();
            if (left + column <= view.left() || left >= view.right()) continue;
            cells.push_back({line.row->keyword.id, board->markets[i]});
        }
    }
    return cells;
}

}  // namespace quillmere
