/*
 * Picks from the board the phrases one storefront ranks well for, and spreads them over the shots
 * of a set. from filters the board rows down to usable ranks, notes whether the listing's name or
 * subtitle already carries each phrase, and sorts and cuts the two tiers separately. assign then
 * takes such lists and deals them out, so the order made by the sort decides which phrases get a
 * shot first.
 */
#include <algorithm>

#include "stillbrook/board/Board.h"
#include "stillbrook/captions/CaptionPhrases.h"
#include "stillbrook/markets/Markets.h"

namespace stillbrook {

std::string CaptionPhrase::toRaw(Tier tier) {
    return tier == Tier::winning ? "winning" : "close";
}

std::optional<CaptionPhrase::Tier> CaptionPhrase::tierFromRaw(std::string_view text) {
    if (text == "winning") return Tier::winning;
    if (text == "close") return Tier::close;
    return std::nullopt;
}

namespace CaptionPhrases {

namespace {

// The pointer refers into the board's own rows, so it is valid only while the board lives and
// listingRows is unchanged.
const ListingRow* listingOf(const Board& board, std::string_view storefront) {
    for (const auto& row : board.listingRows) {
        if (row.storefront == storefront) return &row;
    }
    return nullptr;
}

std::string marketLocale(const ListingRow* listing, std::string_view storefront) {
    if (listing && listing->locale) return *listing->locale;
    if (auto market = Markets::get(storefront); market && !market->locales.empty())
        return market->locales.front();
    return "en-US";
}

void sortAndCut(std::vector<CaptionPhrase>& list, std::size_t limit) {
    std::stable_sort(list.begin(), list.end(), [](const CaptionPhrase& a, const CaptionPhrase& b) {
        // Unmeasured demand becomes -1 so that it sorts below a measured 0. Demands 40 at rank 9,
        // 40 at rank 3 and none at rank 1 end up as rank 3, rank 9, rank 1.
        int da = a.demand.value_or(-1), db = b.demand.value_or(-1);
        if (da != db) return da > db;
        return a.rank < b.rank;
    });
    if (list.size() > limit) list.resize(limit);
}

}  // namespace

Tiers from(const Board& board, std::string_view storefront, std::size_t limit) {
    const ListingRow* listing = listingOf(board, storefront);
    std::string locale = marketLocale(listing, storefront);
    Tiers tiers;
    for (const auto& row : board.rows) {
        if (row.keyword.hidden || row.cells.empty()) continue;
        auto found = row.cells.find(std::string(storefront));
        if (found == row.cells.end()) continue;
        const BoardCell& cell = found->second;
        // A negative resultsSeen drops the cell even when it holds a rank.
        if (!cell.phrase || !cell.check || cell.check->resultsSeen < 0 || !cell.check->rank) continue;
        int rank = *cell.check->rank;
        if (rank < winningFirst || rank > closeLast) continue;
        CaptionPhrase phrase;
        phrase.phrase = *cell.phrase;
        phrase.keywordId = row.keyword.id;
        phrase.rank = rank;
        phrase.demand = cell.check->demand;
        // Ranks outside 1 to 15 are gone by now, so whatever is not winning is close: 3 is
        // winning, 4 is close.
        phrase.tier = rank <= winningLast ? CaptionPhrase::Tier::winning : CaptionPhrase::Tier::close;
        phrase.inName =
            listing && listing->name && CaptionTagger::contains(*listing->name, *cell.phrase, locale);
        phrase.inSubtitle =
            listing && listing->subtitle && CaptionTagger::contains(*listing->subtitle, *cell.phrase, locale);
        (phrase.tier == CaptionPhrase::Tier::winning ? tiers.winning : tiers.close)
            .push_back(std::move(phrase));
    }
    sortAndCut(tiers.winning, limit);
    sortAndCut(tiers.close, limit);
    return tiers;
}

std::vector<std::optional<CaptionPhrase>> assign(const std::vector<CaptionPhrase>& winning,
                                                 const std::vector<CaptionPhrase>& close, std::size_t shots) {
    std::vector<CaptionPhrase> pool;
    // When one list ends, the rest of the other follows unmixed: close c1, c2, c3 and winning w1
    // pool as c1, w1, c2, c3, and a fifth shot gets c1 again.
    for (std::size_t i = 0; i < std::max(winning.size(), close.size()); ++i) {
        if (i < close.size()) pool.push_back(close[i]);
        if (i < winning.size()) pool.push_back(winning[i]);
    }
    std::vector<std::optional<CaptionPhrase>> slots(shots);
    // With no phrases the slots stay empty, and the modulo below never divides by zero.
    if (pool.empty()) return slots;
    for (std::size_t i = 0; i < shots; ++i) slots[i] = pool[i % pool.size()];
    return slots;
}

}  // namespace CaptionPhrases

}  // namespace stillbrook
