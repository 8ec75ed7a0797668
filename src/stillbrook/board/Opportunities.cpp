/*
 * Scores a board's readings as opportunities, each score being demand scaled down by difficulty
 * and strong rivals and then weighted by market, and writes a board out as text for a prompt. The
 * full list and the partial update run the same row scoring and ordering, so an update can merge a
 * few rescored rows into a list already sorted. The largest revenue share is worked out once per
 * call and handed down, because market weights are relative to it.
 */
#include "stillbrook/board/Opportunities.h"

#include <algorithm>
#include <cmath>

#include "stillbrook/ai/Prompts.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/NumberText.h"

namespace stillbrook {

namespace {

// An app among the first ten results counts as strong from this many ratings on. The "10K+" in the
// reason text is written out by hand and has to change with it.
constexpr int strongRatings = 10000;
constexpr std::size_t contextRows = 220;

struct Weight {
    double value = 0;
    std::string note;
};

Weight marketWeight(const std::string& storefront, const std::map<std::string, double>& shares,
                    double maxShare) {
    const Storefront* front = Markets::find(storefront);
    double size = front ? Markets::sizeScore(*front) / 10 : 0.5;
    if (shares.empty()) return {0.6 + 0.4 * size, ""};
    auto it = shares.find(storefront);
    if (it == shares.end()) return {0.5 + 0.25 * size, ", no revenue yet"};
    double s = it->second;
    std::string note =
        s > 0 ? ", earns " + std::to_string(std::llround(s * 100)) + "% of revenue" : ", no revenue yet";
    return {0.5 + 0.25 * size + 0.75 * s / maxShare, note};
}

int strongIncumbents(const CheckRecord& check) {
    std::size_t count = std::min<std::size_t>(10, check.topApps.size());
    int strong = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (check.topApps[i].ratingCount >= strongRatings) ++strong;
    return strong;
}

std::string why(const CheckRecord& check, int strong, const std::string& revenueNote) {
    std::string text = check.demandSource == DemandSource::none
                           ? std::string("Demand unknown")
                           : "Demand " + std::to_string(check.demand.value_or(0)) + " (" +
                                 std::string(label(check.demandSource)) + ")";
    text += ", difficulty " + std::to_string(check.difficulty.value_or(0));
    text += ", " + std::to_string(strong) + " of the top 10 have 10K+ ratings";
    return text + revenueNote;
}

std::string number(const std::optional<int>& v, const char* absent) {
    return TextTools::numberOr(v, absent);
}

}  // namespace

namespace {

// The 0.0001 floor keeps the divisor in marketWeight above zero when every share is 0. The 1.0 for
// an empty map is never divided by, since marketWeight returns before that.
double largestShare(const std::map<std::string, double>& shares) {
    double maxShare = 1.0;
    if (!shares.empty()) {
        maxShare = 0.0001;
        for (const auto& [code, s] : shares) maxShare = std::max(maxShare, s);
    }
    return maxShare;
}

// The row's readings scored, in its cells' order; none for a hidden keyword.
void scoreRow(const BoardRow& row, const std::map<std::string, double>& shares, double maxShare,
              std::vector<Opportunity>& out) {
    if (row.keyword.hidden) return;
    for (const auto& [storefront, cell] : row.cells) {
        if (!cell.check) continue;
        const CheckRecord& check = *cell.check;
        Weight weight = marketWeight(storefront, shares, maxShare);
        int strong = strongIncumbents(check);
        // Difficulty 40 gives 0.6; a reading without a difficulty is scored as if halfway, 0.5.
        double ease = check.difficulty ? 1 - double(*check.difficulty) / 100 : 0.5;
        Opportunity o;
        o.keywordId = row.keyword.id;
        o.phrase = check.term.empty() ? row.keyword.label : check.term;
        o.storefront = storefront;
        o.demand = check.demand;
        o.demandSource = check.demandSource;
        o.difficulty = check.difficulty.value_or(0);
        o.strongIncumbents = strong;
        // Demand 60, difficulty 40, 3 strong apps and weight 0.8 give 60 * 0.6 * 0.75 * 0.8 =
        // 21.6. Dividing by 12 rather than 10 leaves a sixth of the score even with ten strong
        // apps. Missing demand scores 0, yet the reading stays in the list.
        o.score = double(check.demand.value_or(0)) * ease * (1 - double(strong) / 12) * weight.value;
        o.why = why(check, strong, weight.note);
        out.push_back(std::move(o));
    }
}

// False both ways means equal score, phrase and storefront, which is how opportunitiesReplacing
// detects a tie.
bool ahead(const Opportunity& a, const Opportunity& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.phrase != b.phrase) return a.phrase < b.phrase;
    return a.storefront < b.storefront;
}

}  // namespace

std::vector<Opportunity> Boards::opportunities(const Board& board,
                                               const std::map<std::string, double>& shares) {
    const double maxShare = largestShare(shares);
    std::vector<Opportunity> out;
    for (const auto& row : board.rows) scoreRow(row, shares, maxShare, out);
    std::stable_sort(out.begin(), out.end(), ahead);
    return out;
}

// Merges in one pass instead of sorting everything again, so the shown list must already be in the
// order that the before lambda gives. Rows outside the given keywords keep their old scores: a
// change to their readings would not show up here.
std::vector<Opportunity> Boards::opportunitiesReplacing(const std::vector<Opportunity>& shown,
                                                        const Board& board,
                                                        const std::map<std::string, double>& shares,
                                                        const std::set<std::int64_t>& keywords) {
    const double maxShare = largestShare(shares);
    // The whole list is sorted stably from the board's order: equal ones
    // stand by their row's place, then by their cell's (the storefront,
    // already compared).
    std::map<std::int64_t, std::size_t> place;
    std::vector<Opportunity> scored;
    for (std::size_t i = 0; i < board.rows.size(); ++i) {
        place.emplace(board.rows[i].keyword.id, i);
        if (keywords.contains(board.rows[i].keyword.id)) scoreRow(board.rows[i], shares, maxShare, scored);
    }
    auto before = [&](const Opportunity& a, const Opportunity& b) {
        if (ahead(a, b)) return true;
        if (ahead(b, a)) return false;
        return place[a.keywordId] < place[b.keywordId];
    };
    std::sort(scored.begin(), scored.end(), before);
    std::vector<Opportunity> out;
    out.reserve(shown.size() + scored.size());
    auto next = scored.begin();
    for (const auto& o : shown) {
        // Old entries of a changed keyword are dropped here and come back only through the
        // rescored list, so a keyword that is now hidden vanishes.
        if (keywords.contains(o.keywordId)) continue;
        while (next != scored.end() && before(*next, o)) out.push_back(std::move(*next++));
        out.push_back(o);
    }
    out.insert(out.end(), std::make_move_iterator(next), std::make_move_iterator(scored.end()));
    return out;
}

std::string Boards::context(const Board& board) {
    // Names, phrases and listing texts come from outside: defused so that they
    // can never end the data block the researcher prompt puts them in.
    auto outside = [](const std::string& text) { return Prompts::defused(text); };
    std::string text = "App: " + outside(board.app.name) + " (" + std::to_string(board.app.ratingCount) +
                       " ratings). Markets: ";
    for (std::size_t i = 0; i < board.markets.size(); ++i) text += (i ? "," : "") + outside(board.markets[i]);
    text += ".\n";
    for (const auto& row : board.listingRows) {
        text += "Listing " + outside(row.storefront);
        if (row.locale) text += " [" + outside(*row.locale) + "]";
        text += ": name=" + (row.name ? outside(*row.name) : "(not read)");
        text += "; subtitle=" + (row.subtitle ? outside(*row.subtitle) : "(not read)");
        text += "; keywords=";
        // An absent value means the keywords were not read, an empty string that they were read
        // and there are none; the text keeps the two apart.
        if (!row.keywords)
            text += "(not read: needs App Store Connect)";
        else
            text += row.keywords->empty() ? "(empty)" : outside(*row.keywords);
        text += "\n";
    }
    text += "keywordId | phrase | market:rank/demand(src)/difficulty/verdict\n";
    std::size_t count = std::min(contextRows, board.rows.size());
    for (std::size_t r = 0; r < count; ++r) {
        const BoardRow& row = board.rows[r];
        text += std::to_string(row.keyword.id) + " | " + outside(row.keyword.label) + " | ";
        bool first = true;
        for (const auto& market : board.markets) {
            auto it = row.cells.find(market);
            if (it == row.cells.end() || !it->second.check) continue;
            const CheckRecord& c = *it->second.check;
            if (!first) text += " ";
            first = false;
            // Rank 4, demand 55, difficulty 30 and no verdict in market us give "us:4/55(x)/30/-",
            // with the source's glyph in place of x. A missing rank reads "-" and a missing demand
            // "?", so neither passes for a number.
            text += outside(market) + ":" + number(c.rank, "-") + "/" + number(c.demand, "?") + "(" +
                    std::string(glyph(c.demandSource)) + ")/" + std::to_string(c.difficulty.value_or(0)) +
                    "/" + (c.verdict ? std::string(toRaw(*c.verdict)) : "-");
        }
        text += "\n";
    }
    return text;
}

}  // namespace stillbrook
