// The map's and the inspector's words.
#include "stillbrook/map/MapTexts.h"

#include <algorithm>
#include <cmath>

#include "stillbrook/board/Board.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/scoring/Scoring.h"

namespace stillbrook::MapTexts {

namespace {

// Bottom of the rank sparkline's scale. rankFraction() uses it both as the clamp's upper end and
// as the divisor, so one change here rescales the whole chart.
constexpr int lowestRank = 201;

// Halves away from zero, as the shown percentages round.
long roundHalfAway(double v) {
    return long(std::round(v));
}

// Cuts the fraction off instead of rounding: 67.9 reads "67". Demand, difficulty and the
// sweet-spot bounds go through here, while percentages go through roundHalfAway().
std::string whole(double v) {
    return std::to_string(long(std::trunc(v)));
}

}  // namespace

int reach(std::int64_t ratings) {
    // The template argument makes both sides 64-bit, since std::min needs one common type. A
    // strength of 37 gives 67; a strength of 80 would give 110 and is held at 100.
    return int(std::min<std::int64_t>(Scoring::strength(ratings) + 30, 100));
}

std::string sweetSpotHelp(double threshold, double reach, std::int64_t ratings) {
    return "Sweet spot: demand " + whole(threshold) + " or more, difficulty " + whole(reach) +
           " or less (your reach, from your " + TextTools::compactCount(ratings) +
           (ratings == 1 ? " rating" : " ratings") + ").";
}

std::string reachLabel(std::int64_t ratings) {
    return "Your reach \u00B7 " + TextTools::compactCount(ratings) + (ratings == 1 ? " rating" : " ratings");
}

// Builds the parts in a fixed order and joins them with commas. Verdict, demand, difficulty and
// rank are present in each text, with words standing in for an absent value; difficulty has no
// absent state.
std::string spoken(const MapNode& node) {
    std::vector<std::string> parts;
    parts.push_back(node.verdict ? std::string(label(*node.verdict)) : std::string("Not checked"));
    parts.push_back(node.demand ? "demand " + whole(*node.demand) : std::string("demand not measured"));
    parts.push_back("difficulty " + whole(node.difficulty));
    parts.push_back(node.rank ? "rank " + std::to_string(*node.rank) : std::string("not ranked"));
    // Same bound as in top10Value(), so the spoken text and the tooltip leave the share out on the
    // same nodes. A share of 0.125 is 12.5 and is spoken as 13 percent.
    if (node.marketCount >= 2)
        parts.push_back("top 10 in " + std::to_string(roundHalfAway(node.top10Share * 100)) +
                        " percent of markets");
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

std::string rankTitle(const MapNode& node, const std::optional<std::string>& market) {
    // The && binds before the ?:, so "Best rank" needs both no chosen market and more than one
    // checked market.
    return !market && node.checkedMarkets > 1 ? "Best rank" : "Rank";
}

std::string rankValue(const MapNode& node) {
    return node.rank ? "#" + std::to_string(*node.rank) : std::string("\u2014");
}

std::string demandValue(const MapNode& node) {
    return node.demand ? whole(*node.demand) : std::string("?");
}

std::string difficultyValue(const MapNode& node) {
    return whole(node.difficulty);
}

std::optional<std::string> top10Value(const MapNode& node) {
    if (node.marketCount < 2) return std::nullopt;
    return std::to_string(roundHalfAway(node.top10Share * 100)) + "%";
}

std::string alsoHereLine(const std::vector<std::string>& phrases) {
    if (phrases.empty()) return "";
    std::string out = "Also here: ";
    // Names at most three phrases; the line after it counts the rest, so five phrases end in "and
    // 2 more".
    for (std::size_t i = 0; i < phrases.size() && i < 3; ++i) out += (i ? ", " : "") + phrases[i];
    if (phrases.size() > 3) out += " and " + std::to_string(phrases.size() - 3) + " more";
    return out;
}

std::string tooltipFooter(const MapNode& node, const std::optional<std::string>& market, bool keyboard) {
    // A chosen market names the scope by itself. Without one, a node checked in exactly one market
    // names its own storefront with "only", and other counts are worded as an average.
    std::string scope = market ? Markets::name(*market)
                        : node.checkedMarkets != 1
                            ? "Average of " + std::to_string(node.checkedMarkets) + " markets"
                            : Markets::name(node.storefront) + " only";
    return scope + " \u00B7 " + (keyboard ? "Return" : "Click") + " for details";
}

// Looks up the hovered disc's point, gathers the nodes whose discs overlap it, sorts them and
// returns their phrases. Each lookup walks the whole points list, so the work grows with nodes
// times points.
std::vector<std::string> alsoHere(const MapNode& hovered, const std::vector<MapNode>& nodes,
                                  const std::vector<std::pair<std::int64_t, MapPoint>>& points) {
    auto pointOf = [&](std::int64_t id) -> std::optional<MapPoint> {
        for (const auto& [pid, p] : points)
            if (pid == id) return p;
        return std::nullopt;
    };
    auto here = pointOf(hovered.id);
    // Without a point for the hovered node there is nothing to measure from. Other nodes without a
    // point are skipped in the loop below.
    if (!here) return {};
    // Holds pointers into the caller's nodes, so sorting moves no MapNode. They are used only
    // within this call.
    std::vector<const MapNode*> near;
    for (const auto& node : nodes) {
        if (node.id == hovered.id) continue;
        auto p = pointOf(node.id);
        // Strictly less, so discs that merely touch are left out: two radii of 7 overlap at a
        // distance of 13.9 but not at 14.
        if (p && distance(*p, *here) < MapMath::radius(hovered) + MapMath::radius(node))
            near.push_back(&node);
    }
    // Stable, so nodes that nodeOrder() ranks as equal keep the order they have in the nodes list.
    std::stable_sort(near.begin(), near.end(),
                     [](const MapNode* a, const MapNode* b) { return MapMath::nodeOrder(*a, *b); });
    std::vector<std::string> out;
    for (const MapNode* n : near) out.push_back(n->phrase);
    return out;
}

// Visits each visible row once per scope market. A code given twice in the scope would have its
// readings counted twice in n and sweet.
MapCounts counts(const Board& board, const std::vector<std::string>& scope, double threshold, double reach) {
    MapCounts out;
    for (const auto& row : board.rows) {
        if (row.keyword.hidden) continue;
        for (const auto& code : scope) {
            auto it = row.cells.find(code);
            if (it == row.cells.end() || !it->second.phrase || !it->second.check) continue;
            const CheckRecord& r = *it->second.check;
            // A negative resultsSeen keeps the reading out of both n and sweet; openingCells()
            // applies the same test.
            if (r.resultsSeen < 0) continue;
            ++out.n;
            // Both bounds are inclusive. Absent demand stands as -1 and so fails any threshold of
            // 0 or more; absent difficulty fails outright. With threshold 40 and reach 67, demand
            // 41 at difficulty 35 counts.
            if (double(r.demand.value_or(-1)) >= threshold && r.difficulty && double(*r.difficulty) <= reach)
                ++out.sweet;
        }
    }
    // Taken from the board's own tally over the same scope, not from the loop above, so the
    // filters of the loop do not shape it.
    out.top10 = board.topTen(scope).top10;
    return out;
}

OpeningCells openingCells(const Board& board, const std::string& market) {
    OpeningCells out;
    for (const auto& row : board.rows) {
        if (row.keyword.hidden) continue;
        auto it = row.cells.find(market);
        if (it == row.cells.end() || !it->second.phrase) continue;
        // Counted before the reading is tested, so total also covers phrases not yet checked and
        // is never below cells.size().
        ++out.total;
        const auto& check = it->second.check;
        if (!check || check->resultsSeen < 0) continue;
        out.cells.push_back(
            {row.keyword.id, *it->second.phrase, market, check->demand, check->difficulty, check->rank});
    }
    return out;
}

std::string deltaText(std::optional<int> delta) {
    if (!delta || *delta == 0) return "no change";
    if (*delta > 0) return "\u25B2 " + std::to_string(*delta) + " since last check";
    // Widened to 64 bits before the sign is turned, because negating the lowest int would
    // overflow.
    return "\u25BC " + std::to_string(-std::int64_t(*delta)) + " since last check";
}

std::string sparkLabel(const std::vector<CheckRecord>& series) {
    // Also keeps front() and back() below from running on an empty list.
    if (series.size() < 2) return "Rank history: one check so far";
    auto r = [](const CheckRecord& c) {
        return c.rank ? "rank " + std::to_string(*c.rank) : std::string("not ranked");
    };
    // Takes the first and last entries as they stand, so the series has to be in day order for the
    // sentence to read from oldest to newest.
    return "Rank history over " + std::to_string(series.size()) + " checks: " + r(series.front()) + " on " +
           series.front().day + ", " + r(series.back()) + " on " + series.back().day;
}

// Tests run from the broadest gap to the narrowest: no cell, then a cell without a phrase, then a
// phrase without a reading. The later tests read the cell and rely on the null test coming first.
std::string emptyText(const BoardCell* cell, const std::string& storefront, bool play) {
    std::string name = Markets::name(storefront);
    if (!cell) return "Not tracked in " + name + ".";
    if (!cell->phrase) {
        // Recognised by the opening words of the reason, so rewording that prefix where the reason
        // is made would turn off this longer explanation. Other reasons are shown as they are,
        // with a period added.
        if (cell->emptyReason && cell->emptyReason->starts_with("Not tracked in"))
            return "Not tracked in " + name + ". " + name +
                   " has its own phrase list, so shared keywords are not checked there. Type a local phrase "
                   "below "
                   "to track this one.";
        if (cell->emptyReason) return *cell->emptyReason + ".";
        return "Not tracked in " + name + ".";
    }
    if (play) return "Not checked on Google Play in " + name + " yet.";
    return "Not checked in " + name + " yet. Check runs it now.";
}

std::string accountText(const BoardCell* cell, bool signedIn, bool expired) {
    // A stored value wins over the sign-in state, so it stays visible after the sign-in expires. 6
    // is shown as a number; 5 and lower get the text.
    if (cell && cell->appleAdsAccount)
        return *cell->appleAdsAccount > 5 ? std::to_string(*cell->appleAdsAccount)
                                          : std::string("Below 5, not measured");
    if (signedIn) return expired ? "Sign-in expired" : "Not read yet";
    return "Not signed in";
}

std::string autocompleteText(const CheckRecord& reading) {
    // The raw value decides first: without it a stored estimate is not shown either.
    if (!reading.autocomplete) return "Not probed";
    int raw = *reading.autocomplete;
    if (reading.autocompleteEstimate)
        return std::to_string(*reading.autocompleteEstimate) + " \u00B7 raw " + std::to_string(raw);
    if (raw == 0) return "Never suggested";
    // Readings without a stored estimate get one worked out from the raw value: 40 × 0.45 + 10 =
    // 28, shown as "28 · raw 40 (old)". A raw value below zero gives 0.
    long estimate = raw >= 1 ? roundHalfAway(raw * 0.45 + 10) : 0;
    return std::to_string(estimate) + " \u00B7 raw " + std::to_string(raw) + " (old)";
}

std::string chartText(const BoardCell* cell, std::optional<int> floor) {
    if (cell && cell->appleAds) return std::to_string(*cell->appleAds);
    if (!floor) return "No chart pulled";
    return "Below Apple's chart (under " + std::to_string(*floor) + ")";
}

std::string astroText(const BoardCell* cell) {
    if (!cell || !cell->astro) return "No import";
    if (*cell->astro <= 5) return "Floor (not measured)";
    // Shows the imported value less 3 beside the raw one: 40 gives "37 · raw 40". The floor test
    // above means the lowest figure shown here is 3, from a raw 6.
    return std::to_string(*cell->astro - 3) + " \u00B7 raw " + std::to_string(*cell->astro);
}

std::string demandSourceLine(DemandSource source) {
    const std::string_view line = label(source);
    // A source with an empty label borrows the text of DemandSource::none.
    return std::string(line.empty() ? label(DemandSource::none) : line);
}

std::optional<std::string> marketReads(const Board& board, const std::string& storefront) {
    for (const auto& row : board.listingRows) {
        // The first listing row of the storefront answers; later rows of the same one are not
        // read. No such row gives nullopt.
        if (row.storefront != storefront) continue;
        std::string out = "This market reads: ";
        bool first = true;
        for (const auto& claim : row.reads) {
            if (!claim.reads()) continue;
            out += (first ? "" : ", ") + Locales::languageName(claim.locale) +
                   (claim.depth == IndexClaim::Depth::deep ? " (deep)" : "");
            // Cleared only after a claim is written, so skipped claims leave no stray comma.
            first = false;
        }
        return out;
    }
    return std::nullopt;
}

double rankFraction(std::optional<int> rank) {
    if (!rank) return 1.0;
    // The clamp keeps zero and negative ranks away from the logarithm. Rank 1 gives 0, rank 14
    // about 0.5 and rank 201 gives 1, so the top ranks take up most of the height.
    int held = std::clamp(*rank, 1, lowestRank);
    return std::log(double(held)) / std::log(double(lowestRank));
}

}  // namespace stillbrook::MapTexts
