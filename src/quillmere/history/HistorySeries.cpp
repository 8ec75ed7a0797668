#include "quillmere/history/HistorySeries.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <unordered_map>

#include <QtEndian>

#include "stillbrook/markets/Markets.h"

namespace quillmere::HistoryLogic {

namespace {

constexpr std::size_t maxSeries = 8;
constexpr int unrankedKey = 999;

// Whether day a comes before day b; "yyyy-MM-dd" days are compared as two
// numbers in place, as a year of readings makes this the most frequent step.
bool dayBefore(const std::string& a, const std::string& b) {
    if (a.size() != 10 || b.size() != 10) return a < b;
    const auto head = [](const std::string& day) { return qFromBigEndian<quint64>(day.data()); };
    const auto tail = [](const std::string& day) { return qFromBigEndian<quint16>(day.data() + 8); };
    if (head(a) != head(b)) return head(a) < head(b);
    return tail(a) < tail(b);
}

}  // namespace

const std::vector<DynColor>& palette() {
    static const std::vector<DynColor> colours = {Vedor::ping,  Vedor::seriesBlue, Vedor::swap,
                                                  Vedor::push,  Vedor::amber,      Vedor::seriesPink,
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
    // One entry per visible phrase on the board (a phrase on it twice shares
    // its first row's entry).
    struct Phrase {
        std::int64_t id = 0;
        const stillbrook::CheckRecord* latest = nullptr;  // the last reading of the latest day
        const std::string* lastDay = nullptr;               // the day of the last reading seen
        bool inOrder = true;                                // readings came oldest first
        std::size_t count = 0;
        std::uint32_t next = 0;                             // the phrase whose reading came after this one's
    };
    std::vector<Phrase> phrases;
    std::unordered_map<std::int64_t, std::uint32_t> phraseAt;
    std::vector<std::uint32_t> rowPhrases;  // board order, one per visible row
    for (const auto& row : board.rows) {
        if (row.keyword.hidden) continue;
        auto [at, added] = phraseAt.try_emplace(row.keyword.id, std::uint32_t(phrases.size()));
        if (added) phrases.push_back(Phrase{row.keyword.id});
        rowPhrases.push_back(at->second);
    }
    if (phrases.empty()) return {};
    // One pass over the market's readings, each read once.
    constexpr std::uint32_t none = ~std::uint32_t(0);
    std::vector<std::uint32_t> owner(positions.size(), none);
    // Readings come in a steady order of phrases day after day: the phrase
    // that followed a phrase last time is tried before the table.
    std::uint32_t previous = 0;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const std::size_t i = positions[k];
        if (i >= history.size()) continue;
        const stillbrook::CheckRecord& reading = history[i];
        if (reading.storefront != market) continue;
        std::uint32_t at = phrases[previous].next;
        if (phrases[at].id != reading.keywordId) {
            const auto found = phraseAt.find(reading.keywordId);
            if (found == phraseAt.end()) continue;
            at = found->second;
            phrases[previous].next = at;
        }
        previous = at;
        Phrase& phrase = phrases[at];
        owner[k] = at;
        ++phrase.count;
        // Of readings on one day, the last one read stands. While they come
        // in order, the one read now is the latest.
        if (!phrase.lastDay || (phrase.inOrder && !dayBefore(reading.day, *phrase.lastDay))) {
            phrase.latest = &reading;
        } else {
            phrase.inOrder = false;
            if (!dayBefore(reading.day, phrase.latest->day)) phrase.latest = &reading;
        }
        phrase.lastDay = &reading.day;
    }
    auto key = [&](std::uint32_t s) { return phrases[s].latest->rank.value_or(unrankedKey); };
    std::vector<std::uint32_t> order;
    for (std::uint32_t s : rowPhrases) {
        if (phrases[s].latest) order.push_back(s);
    }
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (key(a) != key(b)) return key(a) < key(b);
        return phrases[a].id < phrases[b].id;
    });
    if (order.size() > maxSeries) order.resize(maxSeries);
    // The chosen phrases' readings, in the order they came.
    std::vector<std::vector<const stillbrook::CheckRecord*>> readings(phrases.size());
    std::vector<char> wanted(phrases.size(), 0);
    for (std::uint32_t s : order) {
        wanted[s] = 1;
        readings[s].reserve(phrases[s].count);
    }
    for (std::size_t k = 0; k < positions.size(); ++k) {
        if (owner[k] != none && wanted[owner[k]]) readings[owner[k]].push_back(&history[positions[k]]);
    }
    auto byDay = [](const auto* a, const auto* b) { return a->day < b->day; };
    std::vector<HistorySeries> series;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Phrase& phrase = phrases[order[i]];
        auto& chosen = readings[order[i]];
        // Readings come oldest first; sort only those that do not.
        if (!phrase.inOrder && !std::is_sorted(chosen.begin(), chosen.end(), byDay))
            std::stable_sort(chosen.begin(), chosen.end(), byDay);
        HistorySeries line;
        line.id = phrase.id;
        line.label = phrase.latest->term;
        line.color = palette()[i % palette().size()];
        line.points.reserve(chosen.size());
        for (const auto* reading : chosen) line.points.emplace_back(reading->day, reading->rank);
        series.push_back(std::move(line));
    }
    return series;
}

std::vector<stillbrook::ChangeEntry> changesFor(const std::string& market, const stillbrook::Board& board,
                                                const std::vector<stillbrook::ChangeEntry>& changes) {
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
            belongs = std::any_of(row->reads.begin(), row->reads.end(), [&](const stillbrook::IndexClaim& claim) {
                return claim.locale == *change.locale && claim.status != stillbrook::IndexClaim::Status::refuted;
            });
        }
        if (belongs) kept.push_back(change);
    }
    return kept;
}

std::string marketName(const std::string& code) {
    if (auto storefront = stillbrook::Markets::get(code)) return storefront->name;
    std::string upper = code;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return upper;
}

std::optional<std::string> shownMarket(const std::optional<std::string>& chosen, const stillbrook::Board& board) {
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
    const char* begin = t.data() + (t[0] == '+' ? 1 : 0);
    auto [end, error] = std::from_chars(begin, t.data() + t.size(), value);
    if (error != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return value;
}

std::string rankText(const HistorySeries& series) {
    if (series.points.empty() || !series.points.back().second) return "Not ranked";
    return "#" + std::to_string(*series.points.back().second);
}

}  // namespace quillmere::HistoryLogic
