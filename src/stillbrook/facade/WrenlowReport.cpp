// The keyword report of an app: the board's phrases per market with the
// current reading and the last reading on or before the since day.
#include <algorithm>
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

// Per visible keyword and market of the app: the newest reading of the App
// Store (as the board's cells hold it) and the rank of the newest counted
// reading of `store` on or before the since day (absent from the map when
// there is none).
struct CellReadings {
    std::map<std::int64_t, std::map<std::string, CheckRecord>> latest;
    std::map<CellKey, std::optional<int>> since;
};

// One statement, both readings of a cell looked up one after the other: each
// walks the cell's own readings backwards in the checks_latest index, so the
// cost does not grow with the days kept, and the second finds the index
// pages the first just read.
CellReadings cellReadings(Database& db, const TrackedApp& app, const std::string& store, const std::string& since) {
    CellReadings out;
    std::vector<std::string> markets;
    for (const auto& market : app.markets)
        if (std::find(markets.begin(), markets.end(), market) == markets.end()) markets.push_back(market);
    if (markets.empty()) return out;
    db.each(
        "WITH cell(kid, sf) AS (SELECT k.id, m.value FROM keywords k, json_each(?) m WHERE k.app_id=? AND k.hidden=0)\n"
        "SELECT cell.kid AS cell_kid, cell.sf AS cell_sf, c.*, s.id AS since_id, s.rank AS since_rank FROM cell\n"
        "LEFT JOIN checks c ON c.id = (SELECT id FROM checks WHERE keyword_id=cell.kid AND store='ios' "
        "AND storefront=cell.sf ORDER BY day DESC LIMIT 1)\n"
        "LEFT JOIN checks s ON s.id = (SELECT id FROM checks WHERE keyword_id=cell.kid AND store=? "
        "AND storefront=cell.sf AND day<=? AND results_seen>=0 ORDER BY day DESC LIMIT 1)",
        {JSON::encode(markets), app.id, store, since}, [&out](Row&& row) {
            const std::int64_t keyword = row.int_("cell_kid").value_or(0);
            std::string market = row.str("cell_sf").value_or("");
            if (row.int_("since_id")) {
                auto rank = row.int_("since_rank");
                out.since[{keyword, market}] = rank ? std::optional<int>(int(*rank)) : std::nullopt;
            }
            if (row.int_("id")) out.latest[keyword].insert_or_assign(std::move(market), CheckRecord::fromRow(row));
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
    CellReadings cells = cellReadings(db(), *app, store, since);
    Boards::Readings readings;
    readings.latest = std::move(cells.latest);
    Board source = Boards::assemble(repo(), *app, "ios", false, std::move(readings));
    if (store == "play") source = source.playView(repo().latestChecks(appId, "play"));

    ReportData data;
    data.app = source.app;
    data.store = store;
    data.markets = source.markets;
    data.made = Clock::day(Clock::now());
    data.since = since;
    const auto& then = cells.since;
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
