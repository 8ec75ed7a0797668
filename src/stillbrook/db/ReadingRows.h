#pragma once
// The reading rows: rank readings (checks), outside popularity readings
// (instruments) with the memo of the weekly Apple Ads chart, the reads the
// report and the board make of them, and the snapshot mode's reshaping of a
// demo database's readings. The only writer of the checks and instruments
// tables.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stillbrook/db/StoredRecords.h"
#include "stillbrook/values/Row.h"
#include "stillbrook/values/SQLValue.h"

namespace stillbrook {

class Database;
struct CheckRecord;

class ReadingRows {
public:
    explicit ReadingRows(Database& db);
    ReadingRows(const ReadingRows&) = delete;
    ReadingRows& operator=(const ReadingRows&) = delete;

    // The records of StoredRecords.h, by their older names.
    using InstrumentReading = stillbrook::InstrumentReading;

    // Newest readings of many terms, keyed by storefront + "|" + term.
    struct InstrumentsLatest {
        std::map<std::string, InstrumentReading> latest;
        std::map<std::string, std::set<std::string>> days;
    };

    // The newest weekly Apple Ads chart of a storefront and genre: its day and
    // the lowest popularity on it.
    struct ChartWeek {
        std::string week;
        int floor = 0;

        bool operator==(const ChartWeek&) const = default;
    };

    // Indexes of the reading rows beyond the schema's own set, created (when
    // missing) as the store is made; a failure only costs speed.
    // checks_day holds a keyword's readings of one store day by day, the
    // markets of one day side by side: the readings of a keyword's newest day
    // (or of its newest day before a given one) are one short range however
    // many days are kept. A cell's own newest reading comes from the schema's
    // unique index, so the older checks_latest (the same columns in another
    // order) only cost every write and goes. checks_stored finds what a run
    // stored since it began among a large board's many days of readings
    // (the window asks that at every reading of a run it follows).
    static constexpr std::string_view extraIndexes[] = {
        "DROP INDEX IF EXISTS checks_latest",
        "CREATE INDEX IF NOT EXISTS checks_day ON checks(keyword_id, store, day, storefront, results_seen, "
        "rank)",
        "CREATE INDEX IF NOT EXISTS checks_stored ON checks(checked_at)"};

    // ---- Checks and outside readings ---------------------------------------

    // Upsert on keyword, storefront, store and day; replaces every value.
    // The id of the row written (the day's earlier row keeps its id).
    std::int64_t saveCheck(const CheckRecord& check, const std::string& source);
    // The same; `written` tells whether the row was new or changed (one that
    // held every value already is left as it was).
    std::int64_t saveCheck(const CheckRecord& check, const std::string& source, bool& written);
    std::map<int64_t, std::map<std::string, CheckRecord>> latestChecks(int64_t app, const std::string& store);
    // The newest reading of each keyword in one storefront, by keyword,
    // without its result list.
    std::map<int64_t, CheckRecord> latestInStorefront(int64_t app, const std::string& store,
                                                      const std::string& storefront);
    // The same readings one at a time, in no set order, for readers that keep
    // only a little of each; with `keywords` only those keywords' readings.
    void eachLatestCheck(int64_t app, const std::string& store,
                         const std::function<void(CheckRecord&&)>& visit,
                         const std::optional<std::vector<int64_t>>& keywords = std::nullopt);
    // What the list of apps ahead reads of each newest reading (the same
    // readings as eachLatestCheck): the cell, the app's rank, the phrase
    // searched and the stored result list as its text, read in place (valid
    // during the visit only; absent when the list is no text).
    struct LatestResults {
        int64_t keywordId = 0;
        std::string_view storefront;
        std::optional<int> rank;
        std::string_view term;
        const SQLValue* topApps = nullptr;
    };
    void eachLatestResults(int64_t app, const std::string& store,
                           const std::function<void(const LatestResults&)>& visit,
                           const std::optional<std::vector<int64_t>>& keywords = std::nullopt);
    std::optional<CheckRecord> previousCheck(int64_t keyword, const std::string& storefront,
                                             const std::string& before, const std::string& store);
    std::vector<CheckRecord> history(int64_t keyword, const std::optional<std::string>& storefront,
                                     const std::string& store);
    std::vector<CheckRecord> historyForApp(int64_t app, const std::string& store, bool topApps);
    // The columns of a reading from `checks` aliased as c, for CheckRecord::fromRow;
    // without top apps the largest column stays unread.
    static std::string_view checkColumns(bool topApps);

    // Every reading of the app's keywords in one store, by day and within a
    // day by id (a total order: a reading stored since goes where a whole
    // read would put it), handed to the visitor as it is read (history charts and exports keep what they
    // need).
    void eachHistoryForApp(int64_t app, const std::string& store, bool topApps,
                           const std::function<void(CheckRecord&&)>& visit);
    // For each reading given, the latest reading of the same keyword,
    // storefront and store on an earlier day (none when there is none), in the
    // order given; one query whatever the number of readings. `topApps`
    // false leaves their top apps unread (empty).
    std::vector<std::optional<CheckRecord>> previousChecks(const std::vector<CheckRecord>& after,
                                                           const std::string& store, bool topApps = true);

    // The readings that checks (not imports) made of the app's keywords in
    // one store at or after a moment (checked_at, ISO text), in no set order.
    std::vector<CheckRecord> checkedSince(int64_t app, const std::string& store, const std::string& since,
                                          bool topApps);
    // The keyword and storefront of each of those readings.
    void eachCellCheckedSince(
        int64_t app, const std::string& store, const std::string& since,
        const std::function<void(int64_t keyword, const std::string& storefront)>& visit);
    // The cell's reading of the day when a check (not an import) wrote it.
    std::optional<CheckRecord> checkOfDay(int64_t keyword, const std::string& storefront,
                                          const std::string& store, const std::string& day);
    // The newest checked_at of the app's readings made by checks, and the
    // newest day of any of its readings; null when there is none.
    SQLValue lastCheckTime(int64_t app);
    SQLValue lastReadingDay(int64_t app);
    // The stored top apps (JSON text) of every Google Play reading from the
    // day on, in no set order.
    void eachPlayTopApps(const std::string& fromDay, const std::function<void(std::string&& topApps)>& visit);

    // ---- Report reads (ReadingRows.cpp) -------------------------------------
    // Rows as read, each holding the checks columns of one reading: the
    // report maps them above.

    // For each visible keyword of the app (kw_kid), its App Store readings of
    // its newest App Store day; one row with a null id for a keyword without
    // any.
    void eachNewestDayReading(int64_t app, const std::function<void(Row&&)>& visit);
    // For each visible keyword (kw_kid), id, storefront, rank and
    // results_seen of its readings in the store on its newest day on or
    // before `since`; one row with a null id for a keyword without any.
    void eachSinceDayReading(int64_t app, const std::string& store, const std::string& since,
                             const std::function<void(Row&&)>& visit);
    // For each cell of the JSON list [[keyword, storefront], ...]
    // (cell_kid, cell_sf): its newest App Store reading (checks columns, id
    // null when none) and its newest counted reading of the store on or
    // before `since` (since_id, since_rank).
    void eachCellNewestAndSince(const std::string& cells, const std::string& store, const std::string& since,
                                const std::function<void(Row&&)>& visit);

    // ---- Board reads (ReadingRowsBoard.cpp) --------------------------------------
    // The board reads what it shows: for every keyword of the app (hidden ones
    // only when asked) in every one of the markets given. Each cell is answered
    // from the unique index without visiting older rows, so the cost grows with
    // keywords times markets and never with the days kept.

    // The day and rank of one reading.
    struct RecentRank {
        std::string day;
        std::optional<int> rank;

        bool operator==(const RecentRank&) const = default;
    };
    // The newest reading of each cell, top apps included; without
    // `withTopApps` a reading keeps its top apps only when it has no ratings
    // proxy (the board then works the proxy out from them). With `keywords`
    // only the cells of those keywords are read.
    std::map<int64_t, std::map<std::string, CheckRecord>> latestInMarkets(
        int64_t app, const std::string& store, const std::vector<std::string>& markets, bool includeHidden,
        bool withTopApps = true, const std::optional<std::vector<int64_t>>& keywords = std::nullopt);
    // The last `perCell` readings of each cell, in no set order: sorting the
    // whole result cost more than reading it. With `keywords` only the cells
    // of those keywords are read.
    void recentRanks(
        int64_t app, const std::string& store, const std::vector<std::string>& markets, bool includeHidden,
        int perCell,
        const std::function<void(int64_t keyword, const std::string& storefront, RecentRank&&)>& visit,
        const std::optional<std::vector<int64_t>>& keywords = std::nullopt);
    // The cells of the board (narrowed to `keywords` when given) whose
    // reading of `day` was stored at or after the moment `since`, with that
    // moment: what a run read since. Each cell is one lookup in the unique
    // index, whatever the days kept.
    struct StoredCell {
        int64_t keyword = 0;
        std::string storefront;
        std::string checkedAt;

        bool operator==(const StoredCell&) const = default;
    };
    std::vector<StoredCell> cellsStoredSince(int64_t app, const std::string& store,
                                             const std::vector<std::string>& markets, bool includeHidden,
                                             const std::optional<std::vector<int64_t>>& keywords,
                                             const std::string& day, const std::string& since);

    // None when the source has no reading young enough. A failed read throws
    // DBError (as do the chart reads below): a reading scored without a
    // source must never be stored as if the source had nothing.
    std::optional<InstrumentReading> instrument(const std::string& term, const std::string& storefront,
                                                const std::string& source, int maxAgeDays);
    InstrumentsLatest instrumentsLatest(const std::set<std::string>& terms,
                                        const std::set<std::string>& storefronts, const std::string& source,
                                        int maxAgeDays);
    // Upsert on term, storefront, source and day; true when the row was new
    // or changed (one that held these values already is left as it was).
    bool saveInstrument(const std::string& term, const std::string& storefront, const std::string& source,
                        const std::string& day, std::optional<int> popularity, std::optional<int> difficulty,
                        const std::optional<std::string>& extra);
    // One reading of a batch of one source and day: the term already in its
    // stored form (TextTools::norm), no extra.
    struct InstrumentRow {
        std::string term;
        std::string storefront;
        std::optional<int> popularity;
        std::optional<int> difficulty;
    };
    // Stores the rows in their order, as saveInstrument does each (a later
    // row of the same term, storefront, source and day wins), many to a
    // statement. `written` counts the rows stored; a row that fails throws
    // its error with every row before it stored and counted, none after it.
    void saveInstruments(const std::vector<InstrumentRow>& rows, const std::string& source,
                         const std::string& day, std::size_t& written);
    int instrumentCount(const std::string& source);
    std::vector<std::pair<std::string, std::optional<int>>> instrumentHistory(const std::string& term,
                                                                              const std::string& storefront,
                                                                              const std::string& source);

    // The newest day of the storefront's Apple Ads readings; none without any.
    std::optional<std::string> newestAppleAdsDay(const std::string& storefront);
    // term and popularity (the highest of the term) of the storefront's Apple
    // Ads readings of that day, lowest popularity first, then by term.
    std::vector<Row> appleAdsPopularitiesOfDay(const std::string& storefront, const std::string& day);
    // term and popularity of each term's newest Astro reading in the
    // storefront, lowest popularity first, then by term.
    std::vector<Row> newestAstroPopularities(const std::string& storefront);

    std::optional<ChartWeek> appleChart(const std::string& storefront, const std::string& genre);
    // The same for several storefronts at once, by storefront (one without a
    // chart is left out): one look at the change stamp and one statement
    // for those the memo lacks, where a board's 52 markets took 52 of each.
    std::map<std::string, ChartWeek> appleCharts(const std::vector<std::string>& storefronts,
                                                 const std::string& genre);
    std::optional<int> appleChartFloor(const std::string& term, const std::string& storefront,
                                       const std::optional<std::string>& genre);
    bool hasAppleChart(const std::string& storefront);
    // Number of remembered chart answers (diagnostics and tests).
    std::size_t chartMemoCount() const;

    // The snapshot mode's reshaping of a seeded demo database.
    // The newest day of any reading.
    std::optional<std::string> newestCheckDay();
    void removeChecksBefore(int64_t app, const std::string& day);
    // Every reading of the app's keywords, in the keywords' order.
    std::vector<CheckRecord> checksOfApp(int64_t app);
    void removeCheck(int64_t id);
    // The top apps (JSON text) of the newest United States reading of the
    // keyword with that label.
    std::optional<std::string> newestUSTopApps(const std::string& label);
    // Every reading's id with its top apps (JSON text).
    std::vector<std::pair<int64_t, std::optional<std::string>>> allTopApps();
    void setTopApps(int64_t check, const std::string& topApps);

private:
    std::optional<ChartWeek> readAppleChart(const std::string& storefront, const std::string& genre);
    std::map<std::string, ChartWeek> readAppleCharts(const std::vector<std::string>& storefronts,
                                                     const std::string& genre);
    void remember(const std::string& key, const std::optional<ChartWeek>& answer);

    Database& db_;
    mutable std::mutex chartLock_;
    std::map<std::string, std::optional<ChartWeek>> chartMemo_;
};

}  // namespace stillbrook
