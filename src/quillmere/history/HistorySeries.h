#pragma once
// The History tab's values as pure functions of the app model's data: the
// chart series of one market, the listing changes that belong to it, the
// market's name and the hover start. No widget and no display needed.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quillmere/model/HistoryIndex.h"
#include "quillmere/theme/Vedor.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/CheckRecord.h"

namespace quillmere {

// One line of the rank chart: a phrase's daily rank in one market.
struct HistorySeries {
    std::int64_t id = 0;  // the keyword's id
    std::string label;    // the phrase as searched on its latest day
    DynColor color{};
    std::vector<std::pair<std::string, std::optional<int>>> points;  // day order

    bool operator==(const HistorySeries& other) const {
        return id == other.id && label == other.label && color.dark == other.color.dark &&
               color.light == other.color.light && points == other.points;
    }
};

namespace HistoryLogic {

// The eight series colours; entry i colours the series at place i.
const std::vector<DynColor>& palette();

// At most eight series of the board's visible phrases with readings in the
// market, best latest rank first (unranked on the latest day last, then by
// keyword id).
std::vector<HistorySeries> seriesFor(const std::string& market, const stillbrook::Board& board,
                                     const std::vector<stillbrook::CheckRecord>& history);
// The same from the market's positions in `history` (its readings in order).
std::vector<HistorySeries> seriesFor(const std::string& market, const stillbrook::Board& board,
                                     const std::vector<stillbrook::CheckRecord>& history,
                                     const std::vector<std::size_t>& positions);
// The same from where one market's readings stand in `history` per keyword,
// oldest day first, as the app model keeps them.
std::vector<HistorySeries> seriesFor(const stillbrook::Board& board,
                                     const std::vector<stillbrook::CheckRecord>& history,
                                     const PhrasePositions& byPhrase);

// The changes marked in the market: those without a locale, and those whose
// locale the market's first listing row reads by a claim that holds.
std::vector<stillbrook::ChangeEntry> changesFor(const std::string& market, const stillbrook::Board& board,
                                                const std::vector<stillbrook::ChangeEntry>& changes);

// The market shown: the chosen one, else the board's first; none without either.
std::optional<std::string> shownMarket(const std::optional<std::string>& chosen,
                                       const stillbrook::Board& board);

// The hover start read from the option's text: a plain decimal number, kept
// as given; anything else none.
std::optional<double> hoverStart(const std::optional<std::string>& text);

// "#12" or "Not ranked" for the series' last point.
std::string rankText(const HistorySeries& series);

}  // namespace HistoryLogic

}  // namespace quillmere
