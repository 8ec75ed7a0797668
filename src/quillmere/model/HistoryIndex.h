#pragma once
// Where a market's readings stand in the app's history, per keyword: the
// history screen draws a few phrases of one market and so reads those
// phrases' readings only, instead of every reading of the market.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "stillbrook/model/CheckRecord.h"

namespace quillmere {

// Per keyword id, the positions of its readings in the history, oldest day
// first; readings of one day keep the order they have in the history.
using PhrasePositions = std::map<std::int64_t, std::vector<std::size_t>>;

// The readings at `positions` grouped so.
PhrasePositions phrasePositions(const std::vector<stillbrook::CheckRecord>& history,
                                const std::vector<std::size_t>& positions);

// One market's positions, shared by the loads whose histories hold that
// market's readings at the same places: a run's end indexes again only the
// markets it stored readings in. Equal when the positions are.
class MarketPositions {
public:
    MarketPositions() : positions_(std::make_shared<const PhrasePositions>()) {}
    explicit MarketPositions(PhrasePositions positions)
        : positions_(std::make_shared<const PhrasePositions>(std::move(positions))) {}
    const PhrasePositions& operator*() const { return *positions_; }
    const PhrasePositions* operator->() const { return positions_.get(); }
    bool operator==(const MarketPositions& other) const {
        return positions_ == other.positions_ || *positions_ == *other.positions_;
    }

private:
    std::shared_ptr<const PhrasePositions> positions_;
};

// Every market's readings grouped so, by storefront code.
using HistoryByMarket = std::map<std::string, MarketPositions>;
HistoryByMarket indexHistory(const std::vector<stillbrook::CheckRecord>& history);

// The index of `history`, which holds every reading of the history `before`
// indexed at the same place, and those of `markets` beside: those markets
// are indexed again, the others' positions are shared with `before`.
HistoryByMarket indexHistoryAgain(const HistoryByMarket& before,
                                  const std::vector<stillbrook::CheckRecord>& history,
                                  const std::set<std::string>& markets);

}  // namespace quillmere
