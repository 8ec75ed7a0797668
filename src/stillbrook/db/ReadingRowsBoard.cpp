// The board's reads: per keyword and market only the readings the board
// shows, each cell answered from the unique index of the checks table.
#include <set>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/ReadingRows.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/JSON.h"

namespace stillbrook {

namespace {

// The cells of the board: each keyword of the app (hidden ones only when
// asked, only those listed when a list is given) in each market, the markets
// and the keywords bound as JSON arrays.
std::string cellsCTE(bool someKeywords) {
    std::string sql =
        "WITH cell(kid, sf) AS (SELECT k.id, m.value FROM keywords k, json_each(?) m "
        "WHERE k.app_id=? AND (k.hidden=0 OR ?=1)";
    if (someKeywords) sql += " AND k.id IN (SELECT value FROM json_each(?))";
    return sql + ")\n";
}

SQLArguments cellArguments(int64_t app, const std::vector<std::string>& markets, bool includeHidden,
                           const std::optional<std::vector<int64_t>>& keywords) {
    // A market listed twice is still one column of the board.
    std::vector<std::string> distinct;
    std::set<std::string> seen;
    for (const auto& m : markets)
        if (seen.insert(m).second) distinct.push_back(m);
    SQLArguments args{JSON::encode(distinct), app, includeHidden ? 1 : 0};
    if (keywords) args.emplace_back(JSON::encode(*keywords));
    return args;
}

}  // namespace

std::map<int64_t, std::map<std::string, CheckRecord>> ReadingRows::latestInMarkets(
    int64_t app, const std::string& store, const std::vector<std::string>& markets, bool includeHidden,
    bool withTopApps, const std::optional<std::vector<int64_t>>& keywords) {
    std::map<int64_t, std::map<std::string, CheckRecord>> out;
    std::string sql = cellsCTE(keywords.has_value());
    // Ten top apps are most of a reading's size: a 2,000-keyword board in
    // every market held half a gigabyte of them.
    sql += withTopApps
               ? "SELECT c.*"
               : "SELECT c.id, c.keyword_id, c.storefront, c.store, c.day, c.term, c.rank, c.results_seen, "
                 "c.demand, c.demand_source, c.autocomplete, c.ratings_proxy, c.difficulty, c.verdict, "
                 "c.reason, CASE WHEN c.ratings_proxy IS NULL THEN c.top_apps END AS top_apps, "
                 "c.autocomplete_est, c.autocomplete_note, c.note";
    sql +=
        " FROM cell JOIN checks c ON c.id = (SELECT id FROM checks WHERE keyword_id=cell.kid "
        "AND store=? AND storefront=cell.sf ORDER BY day DESC LIMIT 1)";
    SQLArguments args = cellArguments(app, markets, includeHidden, keywords);
    args.emplace_back(store);
    db_.each(sql, args, [&out](Row&& row) {
        CheckRecord record = CheckRecord::fromRow(row);
        std::string storefront = record.storefront;
        out[record.keywordId].insert_or_assign(std::move(storefront), std::move(record));
    });
    return out;
}

void ReadingRows::recentRanks(
    int64_t app, const std::string& store, const std::vector<std::string>& markets, bool includeHidden,
    int perCell,
    const std::function<void(int64_t keyword, const std::string& storefront, RecentRank&&)>& visit,
    const std::optional<std::vector<int64_t>>& keywords) {
    if (perCell <= 0) return;
    std::string sql = cellsCTE(keywords.has_value());
    sql +=
        "SELECT c.keyword_id, c.storefront, c.day, c.rank FROM cell JOIN checks c "
        "ON c.id IN (SELECT id FROM checks WHERE keyword_id=cell.kid AND store=? AND storefront=cell.sf "
        "ORDER BY day DESC LIMIT ?)";
    SQLArguments args = cellArguments(app, markets, includeHidden, keywords);
    args.emplace_back(store);
    args.emplace_back(perCell);
    db_.each(sql, args, [&visit](Row&& row) {
        auto keyword = row.int_("keyword_id");
        auto storefront = row.str("storefront");
        if (!keyword || !storefront) return;
        std::optional<int> rank;
        if (auto r = row.int_("rank")) rank = int(*r);
        visit(*keyword, *storefront, RecentRank{row.str("day").value_or(""), rank});
    });
}

std::vector<ReadingRows::StoredCell> ReadingRows::cellsStoredSince(
    int64_t app, const std::string& store, const std::vector<std::string>& markets, bool includeHidden,
    const std::optional<std::vector<int64_t>>& keywords, const std::string& day, const std::string& since) {
    std::vector<StoredCell> out;
    std::string sql = cellsCTE(keywords.has_value());
    // From the readings stored since, not from the board's cells: a
    // followed run asks at each of its readings, and a large board has
    // thousands of cells (CROSS JOIN keeps that order).
    sql +=
        "SELECT c.keyword_id, c.storefront, c.checked_at FROM checks c CROSS JOIN cell ON "
        "c.keyword_id=cell.kid AND c.storefront=cell.sf WHERE c.store=? AND c.day=? AND c.checked_at>=?";
    SQLArguments args = cellArguments(app, markets, includeHidden, keywords);
    args.emplace_back(store);
    args.emplace_back(day);
    args.emplace_back(since);
    db_.each(sql, args, [&out](Row&& row) {
        auto keyword = row.int_("keyword_id");
        auto storefront = row.str("storefront");
        if (!keyword || !storefront) return;
        out.push_back(StoredCell{*keyword, *storefront, row.str("checked_at").value_or("")});
    });
    return out;
}

}  // namespace stillbrook
