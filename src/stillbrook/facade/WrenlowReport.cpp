// The keyword report of an app: the board's phrases per market with the
// current reading and the last reading on or before the since day.
#include "stillbrook/board/Board.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Clock.h"

namespace stillbrook {

namespace {

// The rank of the newest counted reading on or before the day; the outer
// optional is empty when there is none. Walks the cell's readings from the
// since day backwards in the checks_latest index, so its cost does not grow
// with the days of history kept.
std::optional<std::optional<int>> sinceReading(Database& db, std::int64_t keyword, const std::string& store,
                                               const std::string& storefront, const std::string& since) {
    auto row = db.one(
        "SELECT rank FROM checks WHERE keyword_id=? AND store=? AND storefront=? AND day<=? AND results_seen>=0 "
        "ORDER BY day DESC LIMIT 1",
        {keyword, store, storefront, since});
    if (!row) return std::nullopt;
    auto rank = row->int_("rank");
    return rank ? std::optional<int>(int(*rank)) : std::optional<int>();
}

}  // namespace

ReportData Wrenlow::reportData(std::int64_t appId, const std::string& store, const std::string& since) {
    Board source = board(appId, "ios", false);
    if (store == "play") source = source.playView(repo().latestChecks(appId, "play"));

    ReportData data;
    data.app = source.app;
    data.store = store;
    data.markets = source.markets;
    data.made = Clock::day(Clock::now());
    data.since = since;
    for (const auto& boardRow : source.rows) {
        if (boardRow.keyword.hidden) continue;
        for (const auto& market : source.markets) {
            auto cell = boardRow.cells.find(market);
            if (cell == boardRow.cells.end() || !cell->second.phrase) continue;
            const CheckRecord* current =
                cell->second.check && cell->second.check->resultsSeen >= 0 ? &*cell->second.check : nullptr;
            const auto then = sinceReading(db(), boardRow.keyword.id, store, market, since);

            ReportRow row;
            row.keywordId = boardRow.keyword.id;
            row.keyword = boardRow.keyword.label;
            row.listing = boardRow.keyword.section == "listing";
            row.market = market;
            row.phrase = *cell->second.phrase;
            if (then) row.sinceRank = *then;
            row.hadReading = current && then;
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
