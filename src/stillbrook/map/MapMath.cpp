// Board rows to map nodes: means over the shown readings, the best verdict
// and its reading, a short trail of earlier positions and the latest landing.
#include <algorithm>
#include <set>
#include <unordered_map>

#include "stillbrook/board/Board.h"
#include "stillbrook/map/MapNode.h"
#include "stillbrook/map/MapTexts.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Keyword.h"

namespace stillbrook {

namespace {

// Turns each visible board row into one map node by averaging its checked cells, and gives it a
// trail of earlier positions. MapHistory first groups the readings by keyword and market, sorts
// them by day and trims them; nodes() then runs nodeOf() on each row, which looks its trail up in
// that index. The index holds pointers into the caller's history, so that list must stay alive and
// unmoved while the index is used. Score, order and radius are derived from the finished nodes.
constexpr std::size_t trailLength = 5;

template <typename T>
bool sameOptional(const std::optional<T>& a, const std::optional<T>& b) {
    // The values are compared only once both sides are known to be filled; two empty ones are
    // equal.
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

// The last entries of a day-ordered list that have a difficulty: up to
// trailLength + 1 of them, oldest first.
std::vector<const CheckRecord*> newestWithDifficulty(const std::vector<const CheckRecord*>& readings) {
    // Collected from the newest end and then reversed. Readings without a difficulty are passed
    // over and do not use up a place.
    std::vector<const CheckRecord*> out;
    for (auto it = readings.rbegin(); it != readings.rend() && out.size() <= trailLength; ++it)
        if ((*it)->difficulty) out.push_back(*it);
    std::reverse(out.begin(), out.end());
    return out;
}

std::vector<TrailPoint> oneMarketTrail(const MapHistory& history, std::int64_t keywordId,
                                       const std::string& market) {
    const auto* readings = history.find(keywordId, market);
    if (!readings) return {};
    auto newest = newestWithDifficulty(*readings);
    std::vector<TrailPoint> trail;
    // Leaves out the newest reading, so six readings give five points. Writing i + 1 on the left
    // keeps an empty list from wrapping the unsigned size.
    for (std::size_t i = 0; i + 1 < newest.size(); ++i)
        trail.push_back({double(*newest[i]->difficulty),
                         newest[i]->demand ? std::optional<double>(*newest[i]->demand) : std::nullopt});
    return trail;
}

std::vector<TrailPoint> allMarketsTrail(const MapHistory& history, std::int64_t keywordId,
                                        const std::vector<std::string>& markets) {
    // Each market's readings are in day order, so its newest six days hold
    // every reading of the six newest days over all markets.
    std::map<std::string, std::vector<const CheckRecord*>> byDay;
    // The days of all markets meet in one map ordered by the day's text, so that text must sort in
    // calendar order for the oldest to be dropped first.
    for (const auto& market : markets) {
        const auto* readings = history.find(keywordId, market);
        if (!readings) continue;
        std::set<std::string> days;
        for (auto it = readings->rbegin(); it != readings->rend(); ++it) {
            if (!(*it)->difficulty) continue;
            // Stops at the seventh day, not the seventh reading, so several readings of one day
            // stay together.
            if (!days.count((*it)->day) && days.size() > trailLength) break;
            days.insert((*it)->day);
            byDay[(*it)->day].push_back(*it);
        }
    }
    while (byDay.size() > trailLength + 1) byDay.erase(byDay.begin());
    std::vector<TrailPoint> trail;
    std::size_t index = 0;
    for (const auto& [day, readings] : byDay) {
        if (++index == byDay.size()) break;  // the newest day is the node itself
        // One point per day, averaged over the markets read that day. Difficulties 40 and 60 with
        // a single demand of 30 give a point at 50 and 30: a missing demand is left out of the
        // mean, not counted as zero.
        double difficulty = 0, demand = 0;
        int demands = 0;
        for (const CheckRecord* r : readings) {
            difficulty += *r->difficulty;
            if (r->demand) {
                demand += *r->demand;
                ++demands;
            }
        }
        // A day exists here only because a reading was added to it, so the divisor is at least
        // one.
        trail.push_back({difficulty / double(readings.size()),
                         demands ? std::optional<double>(demand / demands) : std::nullopt});
    }
    return trail;
}

// Gives no node when none of the shown markets has a check. Everything averaged or ranked below
// comes from those checked cells, while the market counts look at the whole board.
std::optional<MapNode> nodeOf(const BoardRow& row, const Board& board, const std::vector<std::string>& shown,
                              const std::optional<std::string>& market, const MapHistory& index,
                              const std::map<MapCell, Moment>& landed) {
    std::vector<const BoardCell*> checkedCells;
    for (const auto& code : shown) {
        auto it = row.cells.find(code);
        if (it != row.cells.end() && it->second.check) checkedCells.push_back(&it->second);
    }
    if (checkedCells.empty()) return std::nullopt;

    MapNode node;
    node.id = row.keyword.id;
    node.label = row.keyword.label;
    node.marketCount = int(board.markets.size());
    node.checkedMarkets = int(checkedCells.size());
    double difficulty = 0, demand = 0;
    int difficulties = 0, demands = 0, top10 = 0;
    for (const BoardCell* cell : checkedCells) {
        const CheckRecord& r = *cell->check;
        if (r.difficulty) {
            difficulty += *r.difficulty;
            ++difficulties;
        }
        if (r.demand) {
            demand += *r.demand;
            ++demands;
        }
        // A reading without a rank adds nothing here but still counts in the divisor: ranks 4 and
        // 15 and one missing give a share of one third.
        if (r.rank && *r.rank < 11) ++top10;
        // A lower priority() value wins, and on a tie the market shown first keeps the verdict.
        if (r.verdict && (!node.verdict || priority(*r.verdict) < priority(*node.verdict)))
            node.verdict = r.verdict;
    }
    // Without any difficulty the node sits at 50, the middle of the scale; without any demand the
    // field stays empty, which MapPlot::y() places in the band below the field.
    node.difficulty = difficulties ? difficulty / difficulties : 50.0;
    if (demands) node.demand = demand / demands;
    node.top10Share = double(top10) / double(checkedCells.size());
    // Counts over all board markets, not just the shown ones, so picking a market does not change
    // the node's radius. A demand of 9 does not count, 10 does.
    for (const auto& code : board.markets) {
        auto it = row.cells.find(code);
        if (it != row.cells.end() && it->second.check && it->second.check->demand &&
            *it->second.check->demand > 9)
            ++node.marketsWithDemand;
    }

    // The reading that speaks for the node: the first one that holds the winning verdict, or the
    // first checked one when there is no verdict. Source, reason and storefront come from it.
    const CheckRecord* representative = &*checkedCells.front()->check;
    if (node.verdict)
        for (const BoardCell* cell : checkedCells)
            if (cell->check->verdict == node.verdict) {
                representative = &*cell->check;
                break;
            }
    node.source = representative->demandSource;
    // With a market picked there is a single checked cell, so its rank is the one to show;
    // otherwise the best, that is lowest, rank of the checked cells is used, which may come from
    // another market than the reason.
    if (market) {
        node.rank = representative->rank;
    } else {
        for (const BoardCell* cell : checkedCells)
            if (cell->check->rank && (!node.rank || *cell->check->rank < *node.rank))
                node.rank = cell->check->rank;
    }
    node.reason = representative->reason.value_or("");
    // With several markets checked, the reason is prefixed with the name of the one it comes from.
    if (checkedCells.size() > 1) {
        node.reason = Markets::name(representative->storefront) + ": " + node.reason;
    }
    node.storefront = market ? *market : representative->storefront;
    node.phrase = checkedCells.front()->phrase.value_or(row.keyword.label);
    node.trail = market ? oneMarketTrail(index, row.keyword.id, *market)
                        : allMarketsTrail(index, row.keyword.id, board.markets);
    // The latest landing among the shown markets, whether or not the cell has a check.
    for (const auto& code : shown) {
        auto it = landed.find(MapCell{row.keyword.id, code});
        if (it != landed.end() && (!node.landed || it->second > *node.landed)) node.landed = it->second;
    }
    return node;
}

}  // namespace

// Covers position, verdict, top-ten share and landing only; two nodes that differ just in their
// texts or trail are equal here. Use identical() where those matter.
bool MapNode::operator==(const MapNode& other) const {
    return id == other.id && difficulty == other.difficulty && sameOptional(demand, other.demand) &&
           sameOptional(verdict, other.verdict) && top10Share == other.top10Share &&
           sameOptional(landed, other.landed);
}

// Together with the equality above this compares every field that nodeOf() fills, so a field added
// there needs adding here to be noticed.
bool MapNode::identical(const MapNode& o) const {
    return *this == o && label == o.label && phrase == o.phrase && source == o.source &&
           marketsWithDemand == o.marketsWithDemand && marketCount == o.marketCount &&
           checkedMarkets == o.checkedMarkets && rank == o.rank && reason == o.reason && trail == o.trail &&
           storefront == o.storefront;
}

MapHistory::MapHistory(const std::vector<CheckRecord>& history) {
    for (const auto& r : history) index_[cellKey(r.keywordId, r.storefront)].push_back(&r);
    for (auto& [key, readings] : index_) {
        // A stable sort keeps readings of the same day in the order of the history.
        std::stable_sort(readings.begin(), readings.end(),
                         [](const CheckRecord* a, const CheckRecord* b) { return a->day < b->day; });
        // Only the six newest days with a difficulty can reach a trail; the
        // rest is dropped so that a redraw touches the same few readings
        // however long the history is.
        std::set<std::string_view> days;
        std::size_t keepFrom = 0;
        // Walks from the newest reading back until a seventh day with a difficulty turns up. With
        // one such reading on each of eight days the walk stops at index 1, keepFrom becomes 2 and
        // six readings stay; with six days or fewer nothing is erased.
        for (std::size_t i = readings.size(); i-- > 0;) {
            if (!readings[i]->difficulty) continue;
            if (!days.count(readings[i]->day) && days.size() > trailLength) {
                keepFrom = i + 1;
                break;
            }
            days.insert(readings[i]->day);
        }
        readings.erase(readings.begin(), readings.begin() + long(keepFrom));
        readings.shrink_to_fit();
    }
}

// Null means no reading for that keyword and market. The list belongs to the index and lasts as
// long as it does.
const std::vector<const CheckRecord*>* MapHistory::find(std::int64_t keywordId,
                                                        const std::string& storefront) const {
    auto it = index_.find(cellKey(keywordId, storefront));
    return it == index_.end() ? nullptr : &it->second;
}

namespace MapMath {

// Builds the index for this one call. A caller that draws repeatedly from the same history can
// keep a MapHistory and use the other overload, saving the sorting.
std::vector<MapNode> nodes(const Board& board, const std::vector<CheckRecord>& history,
                           const std::optional<std::string>& market,
                           const std::map<MapCell, Moment>& landed) {
    return nodes(board, MapHistory(history), market, landed);
}

// Nodes come out in the order of the board's rows; rows that are hidden or have no check in the
// shown markets are left out.
std::vector<MapNode> nodes(const Board& board, const MapHistory& index,
                           const std::optional<std::string>& market,
                           const std::map<MapCell, Moment>& landed) {
    std::vector<std::string> shown = market ? std::vector<std::string>{*market} : board.markets;
    std::vector<MapNode> out;
    for (const auto& row : board.rows) {
        if (row.keyword.hidden) continue;
        if (auto node = nodeOf(row, board, shown, market, index, landed)) out.push_back(std::move(*node));
    }
    return out;
}

// Difficulty takes off up to half of the demand: demand 60 at difficulty 40 scores 60 × 0.8 = 48.
// A missing demand counts as -1, which gives a negative score and puts the node after those with a
// measured demand of zero or more.
double score(const MapNode& node) {
    return node.demand.value_or(-1.0) * (1.0 - node.difficulty / 200.0);
}

// Highest score first. Equal scores are left equivalent, so only a stable sort keeps their order.
bool nodeOrder(const MapNode& a, const MapNode& b) {
    return score(a) > score(b);
}

// No market or one gives 7, three give 11, and from five on it stays at 15.
double radius(const MapNode& node) {
    return std::min(2.0 * std::max(node.marketsWithDemand, 1) + 5.0, 15.0);
}

}  // namespace MapMath

}  // namespace stillbrook
