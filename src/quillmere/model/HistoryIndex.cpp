/*
 * Groups readings by market and keyword as positions into the history vector, without copying a
 * reading. The full index and the partial one share a single walk, the partial one passing the
 * markets to keep. Positions mean something only beside the history they were taken from.
 */
#include "quillmere/model/HistoryIndex.h"

#include <algorithm>

namespace quillmere {

// Positions past the end are dropped. If reading 5 is of an earlier day than reading 3, {3, 5}
// becomes {5, 3}; on the same day it stays {3, 5}.
PhrasePositions phrasePositions(const std::vector<stillbrook::CheckRecord>& history,
                                const std::vector<std::size_t>& positions) {
    PhrasePositions out;
    for (std::size_t i : positions)
        if (i < history.size()) out[history[i].keywordId].push_back(i);
    // Readings come oldest day first; sort only a keyword whose do not.
    const auto byDay = [&history](std::size_t a, std::size_t b) { return history[a].day < history[b].day; };
    for (auto& [keyword, list] : out)
        if (!std::is_sorted(list.begin(), list.end(), byDay))
            std::stable_sort(list.begin(), list.end(), byDay);
    return out;
}

namespace {

// The markets' positions in one walk, as phrasePositions gives each market's
// (a large board's history is tens of thousands of readings); with `only`,
// those markets' alone.
std::map<std::string, PhrasePositions> positionsByMarket(const std::vector<stillbrook::CheckRecord>& history,
                                                         const std::set<std::string>* only) {
    std::map<std::string, PhrasePositions> out;
    // Both point into a node of `out`, which a std::map does not move when others are added.
    PhrasePositions* market = nullptr;
    const std::string* marketCode = nullptr;
    for (std::size_t i = 0; i < history.size(); ++i) {
        const auto& reading = history[i];
        // A run of readings from one market costs one lookup; a market left out by `only` is
        // looked up at each of its readings.
        if (!marketCode || *marketCode != reading.storefront) {
            marketCode = nullptr;
            if (only && !only->contains(reading.storefront)) continue;
            auto it = out.try_emplace(reading.storefront).first;
            market = &it->second;
            marketCode = &it->first;
        }
        (*market)[reading.keywordId].push_back(i);
    }
    const auto byDay = [&history](std::size_t a, std::size_t b) { return history[a].day < history[b].day; };
    for (auto& [code, positions] : out)
        for (auto& [keyword, list] : positions)
            if (!std::is_sorted(list.begin(), list.end(), byDay))
                std::stable_sort(list.begin(), list.end(), byDay);
    return out;
}

}  // namespace

HistoryByMarket indexHistory(const std::vector<stillbrook::CheckRecord>& history) {
    HistoryByMarket out;
    for (auto& [market, positions] : positionsByMarket(history, nullptr))
        out.emplace(market, MarketPositions(std::move(positions)));
    return out;
}

HistoryByMarket indexHistoryAgain(const HistoryByMarket& before,
                                  const std::vector<stillbrook::CheckRecord>& history,
                                  const std::set<std::string>& markets) {
    // Copies the map but shares the positions behind each entry. A reading put in before old ones
    // would make those shared positions point at the wrong readings.
    HistoryByMarket out = before;
    // Without this, a market that has no reading in `history` would keep its old entry.
    for (const auto& market : markets) out.erase(market);
    for (auto& [market, positions] : positionsByMarket(history, &markets))
        out.insert_or_assign(market, MarketPositions(std::move(positions)));
    return out;
}

}  // namespace quillmere
