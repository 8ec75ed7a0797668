#include "quillmere/model/HistoryIndex.h"

#include <algorithm>

namespace quillmere {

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

std::map<std::string, PhrasePositions> indexHistory(const std::vector<stillbrook::CheckRecord>& history) {
    std::map<std::string, std::vector<std::size_t>> byMarket;
    for (std::size_t i = 0; i < history.size(); ++i) byMarket[history[i].storefront].push_back(i);
    std::map<std::string, PhrasePositions> out;
    for (const auto& [market, positions] : byMarket) out.emplace(market, phrasePositions(history, positions));
    return out;
}

}  // namespace quillmere
