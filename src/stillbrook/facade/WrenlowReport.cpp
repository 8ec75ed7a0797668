// The keyword report of an app: the board's phrases per market with the
// current reading and the last reading on or before the since day.
#include <map>

#include "stillbrook/ai/AIError.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/board/BoardAssembly.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/values/Row.h"

namespace stillbrook {

namespace {

// Keyword id and storefront code of a cell.
using CellKey = std::pair<std::int64_t, std::string>;

// For every keyword and market given, the rank of the newest counted reading
// on or before the day (absent from the map when there is none). One
// statement; each cell walks its own readings from the since day backwards in
// the checks_latest index, so the cost does not grow with the days kept.
std::map<CellKey, std::optional<int>> sinceReadings(Database& db, const std::vector<std::int64_t>& keywords,
                                                    const std::vector<std::string>& markets, const std::string& store,
                                                    const std::string& since) {
    std::map<CellKey, std::optional<int>> out;
    if (keywords.empty() || markets.empty()) return out;
    db.each(
        "WITH cell(kid, sf) AS (SELECT k.value, m.value FROM json_each(?) k, json_each(?) m)\n"
        "SELECT cell.kid AS kid, cell.sf AS sf, c.rank AS rank FROM cell JOIN checks c ON c.id = (SELECT id FROM "
        "checks WHERE keyword_id=cell.kid AND store=? AND storefront=cell.sf AND day<=? AND results_seen>=0 "
        "ORDER BY day DESC LIMIT 1)",
        {JSON::encode(keywords), JSON::encode(markets), store, since}, [&out](Row&& row) {
            auto rank = row.int_("rank");
            out[{row.int_("kid").value_or(0), row.str("sf").value_or("")}] =
                rank ? std::optional<int>(int(*rank)) : std::nullopt;
        });
    return out;
}

}  // namespace

ReportData Wrenlow::reportData(std::int64_t appId, const std::string& store, const std::string& since) {
    auto app = repo().app(appId);
    if (!app) throw AIError("No app " + std::to_string(appId));
    // The report shows each cell's newest reading and the since reading only:
    // the board is assembled without the recent ranks behind its sparklines
    // and movement, which the report never shows.
    Boards::Readings readings;
    readings.latest = repo().latestInMarkets(app->id, "ios", app->markets, false);
    Board source = Boards::assemble(repo(), *app, "ios", false, std::move(readings));
    if (store == "play") source = source.playView(repo().latestChecks(appId, "play"));

    ReportData data;
    data.app = source.app;
    data.store = store;
    data.markets = source.markets;
    data.made = Clock::day(Clock::now());
    data.since = since;
    std::vector<std::int64_t> keywords;
    for (const auto& boardRow : source.rows) keywords.push_back(boardRow.keyword.id);
    const auto then = sinceReadings(db(), keywords, source.markets, store, since);
    for (const auto& boardRow : source.rows) {
        if (boardRow.keyword.hidden) continue;
        for (const auto& market : source.markets) {
            auto cell = boardRow.cells.find(market);
            if (cell == boardRow.cells.end() || !cell->second.phrase) continue;
            const CheckRecord* current =
                cell->second.check && cell->second.check->resultsSeen >= 0 ? &*cell->second.check : nullptr;
            const auto found = then.find({boardRow.keyword.id, market});

            ReportRow row;
            row.keywordId = boardRow.keyword.id;
            row.keyword = boardRow.keyword.label;
            row.listing = boardRow.keyword.section == "listing";
            row.market = market;
            row.phrase = *cell->second.phrase;
            if (found != then.end()) row.sinceRank = found->second;
            row.hadReading = current && found != then.end();
            if (current) {
                row.rank = current->rank;
                row.demand = current->demand;
                row.demandSource = current->demandSource;
                row.difficulty = current->difficulty;
                row.verdict = current->verdict;
                row.reason = current->reason;
                row.day = current->day;
            }
            data.rows.push_back(std::move(row));
        }
    }
    return data;
}

}  // namespace stillbrook
