// coverage_get, opportunities, changes_get and astro_get: the facade's
// analyses of one app, picked and renamed into one JSON object each.
#include <algorithm>

#include "stillbrook/board/Board.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/mcp/MCPHandlers.h"
#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/InstrumentAges.h"
#include "stillbrook/scoring/Verdicts.h"

namespace stillbrook {

using nlohmann::json;

namespace {

// The most opportunities one answer lists.
constexpr std::size_t maxOpportunities = 25;
// How tactic hit rates are smoothed: the prior's weight and the least
// changes a facet needs.
constexpr double tacticPrior = 4.0;
constexpr std::int64_t tacticMinFacet = 3;
// How old an imported Astro reading may be and still be listed, in days.

const char* const astroNote =
    "Astro popularity minus 3: Astro's order agrees with Apple (Spearman 0.90 on 459 chart cells, "
    "2026-10-26) and "
    "its level reads about 3 points high (it read +8 in August). A 5 is Astro's floor and means not "
    "measured.";

// Depth has two spellings in the reply: deep is written as "deep", and whatever else the claim
// holds is written as "top".
json claimJSON(const IndexClaim& claim) {
    return {{"locale", claim.locale},
            {"status", std::string(toRaw(claim.status))},
            {"depth", claim.depth == IndexClaim::Depth::deep ? "deep" : "top"},
            {"note", claim.note}};
}

}  // namespace

// Flattens a board into three lists. Markets come from the listing rows with their claims nested,
// phrases from the keyword rows, and wasted from the board's waste entries. The board is only
// read, so building it and choosing its platform stay with the caller.
json MCPHandlers::coverageJSON(const Board& board) {
    json markets = json::array();
    for (const auto& row : board.listingRows) {
        json reads = json::array();
        for (const auto& claim : row.reads) reads.push_back(claimJSON(claim));
        markets.push_back({{"storefront", row.storefront}, {"reads", std::move(reads)}});
    }
    json phrases = json::array();
    // Walking board.markets rather than the row's cells keeps the phrases of each row in the
    // board's market order. A row with cells in two of five markets adds at most two entries.
    for (const auto& row : board.rows)
        for (const auto& market : board.markets) {
            auto cell = row.cells.find(market);
            // A market the row has no cell for, or a cell without a phrase, is left out instead of
            // listed as empty. The phrase is dereferenced just below, so this test has to stay
            // ahead of it.
            if (cell == row.cells.end() || !cell->second.phrase) continue;
            phrases.push_back({{"phrase", *cell->second.phrase},
                               {"storefront", market},
                               {"wholeIn", nz(cell->second.wholeIn)}});
        }
    json wasted = json::array();
    for (const auto& waste : board.waste)
        wasted.push_back({{"locale", waste.locale},
                          {"kind", waste.kind},
                          {"detail", waste.detail},
                          {"chars", waste.chars}});
    return {{"markets", std::move(markets)}, {"phrases", std::move(phrases)}, {"wasted", std::move(wasted)}};
}

// Does no sorting of its own: the cut keeps the front of the list, so the caller must pass the
// opportunities best first.
json MCPHandlers::opportunitiesJSON(const std::vector<Opportunity>& ranked) {
    json list = json::array();
    // With 40 ranked entries the first 25 are listed, and with 3 all 3 are. An empty input gives
    // an empty list, not an error.
    const std::size_t n = std::min(ranked.size(), maxOpportunities);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& o = ranked[i];
        list.push_back({{"phrase", o.phrase},
                        {"storefront", o.storefront},
                        {"demand", nz(o.demand)},
                        {"difficulty", o.difficulty},
                        {"why", o.why}});
    }
    return {{"opportunities", std::move(list)}};
}

namespace {

json changesGet(Wrenlow& w, const MCPHandlers::Args& args) {
    const std::int64_t appId = MCPServer::appId(args, "appId");
    // Judging comes before both reads below, so that the changes and the tactic rates are taken
    // after this call's verdicts rather than before them.
    w.audits().judgeChanges(appId);
    json changes = json::array();
    // Optional texts become empty strings, so the keys stay the same for each change. A change
    // without a verdict is reported as "measuring", which tells the agent that it is still open.
    for (const auto& c : w.audits().changes(appId))
        changes.push_back({{"date", c.date},
                           {"locale", c.locale.value_or("")},
                           {"field", c.field},
                           {"tactic", c.tactic.value_or("")},
                           {"new", c.new_.value_or("")},
                           {"verdict", c.verdict.value_or("measuring")},
                           {"reason", c.verdictReason.value_or("")}});
    json tactics = json::array();
    // The rates are worked out from allChanges(), which takes no app id, while the list above
    // holds this app's changes only. The tactic counts therefore need not add up to the changes in
    // the same reply.
    for (const auto& t : Verdicts::tactics(w.audits().allChanges(), tacticPrior, tacticMinFacet))
        tactics.push_back({{"tactic", t.tactic},
                           {"judged", t.judged},
                           {"worked", t.worked},
                           {"rate", t.rate},
                           {"explore", t.explore}});
    return {{"changes", std::move(changes)}, {"tactics", std::move(tactics)}};
}

json astroGet(Wrenlow& w, const MCPHandlers::Args& args) {
    const std::int64_t appId = MCPServer::appId(args, "appId");
    auto app = w.keywords().app(appId);
    // An app that is not found gives empty rows and no note, so a reader of the reply cannot count
    // on the note key.
    if (!app) return {{"rows", json::array()}};
    json rows = json::array();
    for (const auto& keyword : w.keywords().keywords(appId, true)) {
        // The terms are fetched once per keyword and lent to each phrase() call of the market
        // loop, which spares a fetch per market. They must outlive that loop, as a pointer is
        // passed.
        const auto terms = w.keywords().terms(keyword.id);
        for (const auto& market : app->markets) {
            auto phrase = w.keywords().phrase(keyword, market, &terms);
            if (!phrase) continue;
            // The phrase can differ by market, so the reading is looked up by phrase and market
            // together. A pair without a reading adds no row.
            auto reading = w.checks().instrument(*phrase, market, "astro", InstrumentAges::astroDays);
            if (!reading) continue;
            json calibrated = nullptr;
            // Starts at 6 because 5 is the floor and stands for not measured: 6 becomes 3 and 40
            // becomes 37, while 5 or a missing popularity leaves calibrated null. The uncorrected
            // popularity is listed beside it either way.
            if (reading->popularity && *reading->popularity >= 6) calibrated = *reading->popularity - 3;
            rows.push_back({{"phrase", *phrase},
                            {"storefront", market},
                            {"popularity", nz(reading->popularity)},
                            {"calibrated", calibrated},
                            {"difficulty", nz(reading->difficulty)},
                            {"day", reading->day}});
        }
    }
    return {{"rows", std::move(rows)}, {"note", astroNote}};
}

}  // namespace

// Each handler keeps its own copy of the facade source and calls it when the tool runs, so
// registering the tools does not fetch a facade.
void MCPHandlers::addAnalysis(Table& table, const FacadeSource& facade) {
    table["coverage_get"] = [facade](const Args& a) {
        Wrenlow& w = facade();
        return coverageJSON(w.reports().board(MCPServer::appId(a, "appId"), "ios", false));
    };
    table["opportunities"] = [facade](const Args& a) {
        Wrenlow& w = facade();
        // Ranks over a board built with the same arguments as coverage_get uses, so both tools
        // describe the app from the same kind of board.
        return opportunitiesJSON(
            w.reports().opportunities(w.reports().board(MCPServer::appId(a, "appId"), "ios", false)));
    };
    table["changes_get"] = [facade](const Args& a) { return changesGet(facade(), a); };
    table["astro_get"] = [facade](const Args& a) { return astroGet(facade(), a); };
}

}  // namespace stillbrook
