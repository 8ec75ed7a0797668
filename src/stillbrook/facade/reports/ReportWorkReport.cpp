// The keyword report of an app: the board's phrases per market with the
// current reading and the last reading on or before the since day.
#include <algorithm>
#include <map>
#include <set>

#include "stillbrook/board/Board.h"
#include "stillbrook/board/BoardAssembly.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/values/Row.h"

namespace stillbrook {

namespace {

// The since reading of one cell.
struct SinceCell {
    bool settled = false;  // its reading (or that there is none) is known
    bool found = false;    // there is a counted reading on or before the since day
    std::optional<int> rank;
};

// Per visible keyword (ascending id) and market of the app (in the app's
// order, each once): the newest reading of the App Store, as the board's
// cells hold it, and the newest counted reading of `store` on or before the
// since day.
struct CellReadings {
    std::vector<std::string> markets;
    std::vector<std::int64_t> keywords;
    std::map<std::int64_t, std::map<std::string, CheckRecord>> latest;
    std::vector<SinceCell> since;  // keywords.size() x markets.size(), row by keyword

    std::ptrdiff_t keywordIndex(std::int64_t keyword) const {
        auto it = std::lower_bound(keywords.begin(), keywords.end(), keyword);
        return it != keywords.end() && *it == keyword ? it - keywords.begin() : -1;
    }
    std::ptrdiff_t marketIndex(std::string_view market) const {
        auto it = std::find(markets.begin(), markets.end(), market);
        return it != markets.end() ? it - markets.begin() : -1;
    }
    SinceCell* sinceCell(std::int64_t keyword, std::string_view market) {
        const auto k = keywordIndex(keyword), m = marketIndex(market);
        return k < 0 || m < 0 ? nullptr : &since[std::size_t(k) * markets.size() + std::size_t(m)];
    }
};

// Readings are found per keyword by day, not per cell: a check run reads
// every market of a keyword on one day, so the rows of a keyword's newest day
// (and of its newest day on or before the since day) are neighbours in the
// checks_day index and in the table. The cost grows with keywords times
// markets, never with the days kept. A cell that missed that day (a market
// added later, a failed read) is looked up on its own afterwards.
CellReadings cellReadings(KeywordRows& keywords, ReadingRows& readings, const TrackedApp& app,
                          const std::string& store, const std::string& since) {
    CellReadings out;
    for (const auto& market : app.markets)
        if (out.marketIndex(market) < 0) out.markets.push_back(market);
    if (out.markets.empty()) return out;
    out.keywords = keywords.visibleKeywordIds(app.id);
    if (out.keywords.empty()) return out;
    out.since.resize(out.keywords.size() * out.markets.size());
    // Keywords with no reading of the App Store at all: their cells have no
    // newest reading to look for.
    std::set<std::int64_t> noLatest;

    readings.eachNewestDayReading(app.id, [&](Row&& row) {
        const std::int64_t keyword = row.int_("kw_kid").value_or(0);
        if (!row.int_("id")) {
            noLatest.insert(keyword);
            return;
        }
        std::string market = row.str("storefront").value_or("");
        if (out.marketIndex(market) < 0) return;
        out.latest[keyword].insert_or_assign(std::move(market), CheckRecord::fromRow(row));
    });
    readings.eachSinceDayReading(app.id, store, since, [&](Row&& row) {
        const std::int64_t keyword = row.int_("kw_kid").value_or(0);
        if (!row.int_("id")) {
            // Nothing of `store` on or before the since day: every cell of
            // the keyword is settled without a reading.
            const auto k = out.keywordIndex(keyword);
            if (k < 0) return;
            for (std::size_t m = 0; m < out.markets.size(); ++m)
                out.since[std::size_t(k) * out.markets.size() + m].settled = true;
            return;
        }
        // A reading that did not count leaves the cell to the walk back.
        if (row.int_("results_seen").value_or(-1) < 0) return;
        SinceCell* cell = out.sinceCell(keyword, row.str("storefront").value_or(""));
        if (!cell) return;
        auto rank = row.int_("rank");
        *cell = SinceCell{true, true, rank ? std::optional<int>(int(*rank)) : std::nullopt};
    });

    // The cells either pass left open, each answered by a walk back through
    // its own readings.
    nlohmann::json open = nlohmann::json::array();
    for (std::size_t k = 0; k < out.keywords.size(); ++k) {
        const std::int64_t keyword = out.keywords[k];
        const auto latest = out.latest.find(keyword);
        for (std::size_t m = 0; m < out.markets.size(); ++m) {
            const bool latestSettled = noLatest.count(keyword) ||
                                       (latest != out.latest.end() && latest->second.count(out.markets[m]));
            if (latestSettled && out.since[k * out.markets.size() + m].settled) continue;
            open.push_back(nlohmann::json::array({keyword, out.markets[m]}));
        }
    }
    if (open.empty()) return out;
    readings.eachCellNewestAndSince(open.dump(), store, since, [&out](Row&& row) {
        const std::int64_t keyword = row.int_("cell_kid").value_or(0);
        std::string market = row.str("cell_sf").value_or("");
        if (row.int_("since_id")) {
            if (SinceCell* cell = out.sinceCell(keyword, market)) {
                auto rank = row.int_("since_rank");
                *cell = SinceCell{true, true, rank ? std::optional<int>(int(*rank)) : std::nullopt};
            }
        }
        if (row.int_("id"))
            out.latest[keyword].insert_or_assign(std::move(market), CheckRecord::fromRow(row));
    });
    return out;
}

}  // namespace

ReportData ReportWork::reportData(std::int64_t appId, const std::string& store, const std::string& since) {
    auto app = appRows_.app(appId);
    if (!app) throw RefusalError("No app " + std::to_string(appId));
    // The report shows each cell's newest reading and the since reading only:
    // the board is assembled without the recent ranks behind its sparklines
    // and movement, which the report never shows.
    CellReadings cells = cellReadings(keywordRows_, readingRows_, *app, store, since);
    Boards::Readings readings;
    readings.latest = std::move(cells.latest);
    Board source = Boards::assemble(boardStores(), *app, "ios", false, std::move(readings));
    if (store == "play") source = source.playView(readingRows_.latestChecks(appId, "play"));

    ReportData data;
    data.app = source.app;
    data.store = store;
    data.markets = source.markets;
    data.made = Clock::day(Clock::now());
    data.since = since;
    // Where each of the board's markets sits among the readings' markets.
    std::vector<std::ptrdiff_t> marketAt;
    for (const auto& market : source.markets) marketAt.push_back(cells.marketIndex(market));
    for (const auto& boardRow : source.rows) {
        if (boardRow.keyword.hidden) continue;
        const auto k = cells.keywordIndex(boardRow.keyword.id);
        for (std::size_t i = 0; i < source.markets.size(); ++i) {
            const auto& market = source.markets[i];
            auto cell = boardRow.cells.find(market);
            if (cell == boardRow.cells.end() || !cell->second.phrase) continue;
            const CheckRecord* current =
                cell->second.check && cell->second.check->resultsSeen >= 0 ? &*cell->second.check : nullptr;
            const SinceCell* then =
                k >= 0 && marketAt[i] >= 0
                    ? &cells.since[std::size_t(k) * cells.markets.size() + std::size_t(marketAt[i])]
                    : nullptr;
            const bool hadThen = then && then->found;

            ReportRow row;
            row.keywordId = boardRow.keyword.id;
            row.keyword = boardRow.keyword.label;
            row.listing = boardRow.keyword.section == "listing";
            row.market = market;
            row.phrase = *cell->second.phrase;
            if (hadThen) row.sinceRank = then->rank;
            row.hadReading = current && hadThen;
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
