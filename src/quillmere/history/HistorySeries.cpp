/*
 * Turns a board and its stored check records into chart lines, and picks the listing changes and
 * the market that go with them. The three seriesFor overloads form a chain: the first collects one
 * market's positions, the second drops positions that do not fit and groups the rest by phrase,
 * and the third chooses and builds the lines. A caller that already holds the grouping enters at
 * the third. Results are copies, so they outlive the board and history they came from.
 */
#include "quillmere/history/HistorySeries.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "stillbrook/markets/Markets.h"

namespace quillmere::HistoryLogic {

namespace {

// Equal to the palette's eight entries, so no two lines of one chart share a colour. With a higher
// limit the ninth line would reuse the first colour.
constexpr std::size_t maxSeries = 8;
// Sorts a missing rank behind every rank below 999.
constexpr int unrankedKey = 999;

}  // namespace

const std::vector<DynColor>& palette() {
    static const std::vector<DynColor> colours = {Vedor::ping,       Vedor::seriesBlue, Vedor::swap,
                                                  Vedor::push,       Vedor::amber,      Vedor::seriesPink,
                                                  Vedor::seriesLime, Vedor::coral};
    return colours;
}

std::vector<HistorySeries> seriesFor(const std::string& market, const stillbrook::Board& board,
                                     const std::vector<stillbrook::CheckRecord>& history) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < history.size(); ++i) {
        if (history[i].storefront == market) positions.push_back(i);
    }
    return seriesFor(market, board, history, positions);
}

std::vector<HistorySeries> seriesFor(const std::string& market, const stillbrook::Board& board,
                                     const std::vector<stillbrook::CheckRecord>& history,
                                     const std::vector<std::size_t>& positions) {
    std::vector<std::size_t> own;
    own.reserve(positions.size());
    // The bounds test comes first, because positions may have been collected for a longer history.
    for (std::size_t i : positions)
        if (i < history.size() && history[i].storefront == market) own.push_back(i);
    return seriesFor(board, history, phrasePositions(history, own));
}

std::vector<HistorySeries> seriesFor(const stillbrook::Board& board,
                                     const std::vector<stillbrook::CheckRecord>& history,
                                     const PhrasePositions& byPhrase) {
    // Only the latest reading of each visible phrase is read to choose, then
    // the readings of the eight chosen: the cost does not follow the days kept
    // times the phrases on the board.
    struct Pair {
        std::int64_t id;
        // Points into byPhrase, as latest points into history. Both hold only while this call
        // runs.
        const std::vector<std::size_t>* positions;
        const stillbrook::CheckRecord* latest;  // the last reading of the latest day
    };
    std::vector<Pair> pairs;
    for (const auto& row : board.rows) {
        if (row.keyword.hidden) continue;
        // Positions run oldest to newest, so back() is the latest reading. If that one lies
        // outside history, the whole phrase is left out.
        const auto found = byPhrase.find(row.keyword.id);
        if (found == byPhrase.end() || found->second.empty() || found->second.back() >= history.size())
            continue;
        // A phrase on the board twice is drawn for each of its rows.
        pairs.push_back(Pair{row.keyword.id, &found->second, &history[found->second.back()]});
    }
    auto key = [](const Pair& pair) { return pair.latest->rank.value_or(unrankedKey); };
    // Equal ranks fall back to the id, which keeps order and colours steady between redraws. Ids
    // 7, 2 and 5 with ranks 3, none and 3 come out as 5, 7, 2.
    std::sort(pairs.begin(), pairs.end(), [&](const Pair& a, const Pair& b) {
        if (key(a) != key(b)) return key(a) < key(b);
        return a.id < b.id;
    });
    std::vector<HistorySeries> series;
    for (std::size_t i = 0; i < pairs.size() && i < maxSeries; ++i) {
        HistorySeries line;
        line.id = pairs[i].id;
        line.label = pairs[i].latest->term;
        line.color = palette()[i % palette().size()];
        line.points.reserve(pairs[i].positions->size());
        for (std::size_t at : *pairs[i].positions) {
            // Only the last position was checked above, so the earlier ones are checked here. A
            // day without a rank still adds a point, with an empty rank.
            if (at >= history.size()) continue;
            line.points.emplace_back(history[at].day, history[at].rank);
        }
        series.push_back(std::move(line));
    }
    return series;
}

std::vector<stillbrook::ChangeEntry> changesFor(const std::string& market, const stillbrook::Board& board,
                                                const std::vector<stillbrook::ChangeEntry>& changes) {
    // Stays null when the market has no listing row. Then only changes without a locale are kept.
    const stillbrook::ListingRow* row = nullptr;
    for (const auto& listing : board.listingRows) {
        if (listing.storefront == market) {
            row = &listing;
            break;
        }
    }
    std::vector<stillbrook::ChangeEntry> kept;
    for (const auto& change : changes) {
        bool belongs = !change.locale;
        if (!belongs && row) {
            belongs =
                std::any_of(row->reads.begin(), row->reads.end(), [&](const stillbrook::IndexClaim& claim) {
                    return claim.locale == *change.locale &&
                           claim.status != stillbrook::IndexClaim::Status::refuted;
                });
        }
        if (belongs) kept.push_back(change);
    }
    return kept;
}

std::optional<std::string> shownMarket(const std::optional<std::string>& chosen,
                                       const stillbrook::Board& board) {
    if (chosen) return chosen;
    if (!board.markets.empty()) return board.markets.front();
    return std::nullopt;
}

std::optional<double> hoverStart(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    // Plain decimal notation only: digits with an optional sign and point.
    const std::string& t = *text;
    std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    bool digits = false, point = false;
    // This scan is stricter than from_chars, which would also take exponents, "inf" and "nan".
    // "-.5" passes, while "1e3", "1.2.3" and a lone "." give none.
    for (std::size_t j = i; j < t.size(); ++j) {
        if (std::isdigit(static_cast<unsigned char>(t[j]))) {
            digits = true;
        } else if (t[j] == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    double value = 0;
    // from_chars accepts a leading minus but not a plus, so a plus is stepped over.
    const char* begin = t.data() + (t[0] == '+' ? 1 : 0);
    auto [end, error] = std::from_chars(begin, t.data() + t.size(), value);
    if (error != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return value;
}

std::string rankText(const HistorySeries& series) {
    // A series without points reads the same as one whose last day has no rank.
    if (series.points.empty() || !series.points.back().second) return "Not ranked";
    return "#" + std::to_string(*series.points.back().second);
}

}  // namespace quillmere::HistoryLogic
