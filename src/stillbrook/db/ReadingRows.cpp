// Rank readings (checks) and outside popularity readings (instruments),
// with the memo of the weekly Apple Ads chart.
#include <algorithm>
#include <limits>
#include <string_view>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/ReadingRows.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/InstrumentAges.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook {

namespace {

// Outside readings are asked for in slices, so that the number of bound
// values per statement stays far below SQLite's limit on host parameters.
constexpr std::size_t instrumentSlice = 500;

// The chart memo is emptied when a miss finds this many entries.
constexpr std::size_t chartMemoLimit = 401;

// An empty int_() stays empty, so a reading without a popularity or difficulty does not turn into
// a 0 that would look measured.
std::optional<int> asInt(const SQLValue& value) {
    auto v = value.int_();
    if (!v) return std::nullopt;
    return int(*v);
}

// Readings made as the statement steps: a board's history runs to hundreds of
// thousands of rows, and holding them all as rows first costs more than
// reading them.
std::vector<CheckRecord> records(Database& db, std::string_view sql, const SQLArguments& args) {
    // Records keep the order in which the statement yields its rows, so a caller that needs an
    // order has to ask for it in the SQL or sort afterwards, as checkedSince does.
    std::vector<CheckRecord> out;
    db.each(sql, args, [&out](Row&& row) { out.push_back(CheckRecord::fromRow(row)); });
    return out;
}

// The LIKE pattern that finds a genre's chart rows by the member the chart
// pull writes into extra, for example %"genre":"PHOTO_VIDEO"%. The queries
// bind it as (? || ''): SQLite plans a LIKE whose pattern is a bare
// parameter by the bound text, so a cached statement would be compiled
// again at every call, once per checked cell; the same text through an
// expression matches the same rows and keeps the compiled statement.
std::string genrePattern(const std::string& genre) {
    // The quotes around the genre make it match as a whole value: a genre GAMES does not find a
    // row that holds "genre":"GAMES_PUZZLE". The text must have no space after the colon, or the
    // pattern finds nothing.
    return "%\"genre\":\"" + genre + "\"%";
}

// Oldest day that still counts. The queries compare with day>=?, so the bound itself is included:
// with 7 and a today of 10 March the cutoff is 3 March, and a reading of 3 March still passes.
std::string cutoffDay(int maxAgeDays) {
    return Clock::addDays(Clock::today(), -maxAgeDays);
}

}  // namespace

// Tries the extra indexes once per object. The first statement that throws ends the loop, so those
// after it are not tried, but the constructor still completes and the queries below work either
// way.
ReadingRows::ReadingRows(Database& db) : db_(db) {
    for (std::string_view statement : extraIndexes) {
        try {
            db_.exec(statement);
        } catch (const std::exception&) {
            break;  // like the schema's index set: a missing index only costs speed
        }
    }
}

// ---- Checks ----------------------------------------------------------------

std::int64_t ReadingRows::saveCheck(const CheckRecord& check, const std::string& source) {
    // For callers that need the id alone; whether the row was written is dropped here.
    bool written = false;
    return saveCheck(check, source, written);
}

// Keeps one row per keyword, storefront, store and day. A second save on the same day overwrites
// that row and keeps its id. `written` tells whether a row was inserted or changed, and the id is
// returned in both cases.
std::int64_t ReadingRows::saveCheck(const CheckRecord& check, const std::string& source, bool& written) {
    // An import gets a fixed time, noon UTC of the reading's own day, so importing the same values
    // again finds an identical row and writes nothing. Other sources get the present time, which
    // takes part in the comparison below, so a repeat at a later time counts as a change even when
    // every other value is equal.
    std::string checkedAt = source == "import" ? check.day + "T12:00:00Z" : Clock::nowISO();
    std::optional<std::string> verdict;
    if (check.verdict) verdict = std::string(toRaw(*check.verdict));
    // The order must follow the column list of the INSERT, since the values are bound by position.
    // The nullptr at index 15 holds the place of top_apps and is filled in below; a value added
    // before it would shift that index.
    SQLArguments args{check.keywordId,
                      check.storefront,
                      check.store,
                      check.day,
                      checkedAt,
                      check.term,
                      check.rank,
                      check.resultsSeen,
                      check.demand,
                      std::string(toRaw(check.demandSource)),
                      check.autocomplete,
                      check.ratingsProxy,
                      check.difficulty,
                      verdict,
                      check.reason,
                      nullptr,
                      source,
                      check.autocompleteEstimate,
                      check.autocompleteNote,
                      check.note};
    // The top apps, the largest value by far, are moved in rather than copied
    // out of the list above.
    args[15] = SQLValue(StoreApp::listText(check.topApps));
    // Stays 0 when the statement returns no row, which is how the unchanged case is told apart
    // below.
    std::int64_t id = 0;
    // IS NOT treats null as a value: a rank that goes from 12 to null counts as a change, where <>
    // would give null and leave the 12 stored. A column added to the SET list belongs in the WHERE
    // list too, or a change in that column alone would be skipped.
    db_.each(
        "INSERT INTO "
        "checks(keyword_id,storefront,store,day,checked_at,term,rank,results_seen,demand,demand_source,"
        "autocomplete,ratings_proxy,difficulty,verdict,reason,top_apps,source,autocomplete_est,"
        "autocomplete_"
        "note,"
        "note)\n"
        "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)\n"
        "ON CONFLICT(keyword_id,storefront,store,day) DO UPDATE SET checked_at=excluded.checked_at, "
        "term=excluded.term, rank=excluded.rank, results_seen=excluded.results_seen, "
        "demand=excluded.demand, "
        "demand_source=excluded.demand_source, autocomplete=excluded.autocomplete, "
        "ratings_proxy=excluded.ratings_proxy, difficulty=excluded.difficulty, verdict=excluded.verdict, "
        "reason=excluded.reason, top_apps=excluded.top_apps, source=excluded.source, "
        "autocomplete_est=excluded.autocomplete_est, autocomplete_note=excluded.autocomplete_note, "
        "note=excluded.note\n"
        // A row that holds these values already is left as it is: the
        // statement then returns no id, and it is looked up.
        "WHERE checked_at IS NOT excluded.checked_at OR term IS NOT excluded.term OR "
        "rank IS NOT excluded.rank OR results_seen IS NOT excluded.results_seen OR "
        "demand IS NOT excluded.demand OR demand_source IS NOT excluded.demand_source OR "
        "autocomplete IS NOT excluded.autocomplete OR ratings_proxy IS NOT excluded.ratings_proxy OR "
        "difficulty IS NOT excluded.difficulty OR verdict IS NOT excluded.verdict OR "
        "reason IS NOT excluded.reason OR top_apps IS NOT excluded.top_apps OR "
        "source IS NOT excluded.source OR autocomplete_est IS NOT excluded.autocomplete_est OR "
        "autocomplete_note IS NOT excluded.autocomplete_note OR note IS NOT excluded.note "
        "RETURNING id",
        args, [&id](Row&& row) { id = row.int_("id").value_or(0); });
    // RETURNING gives a row for an insert and for an update that took place, but none when the
    // WHERE turned the update down.
    written = id != 0;
    // The four columns are those of the conflict target, so this finds the very row that the
    // insert ran into.
    if (!written)
        id = db_.scalar("SELECT id FROM checks WHERE keyword_id=? AND storefront=? AND store=? AND day=?",
                        {check.keywordId, check.storefront, check.store, check.day})
                 .int_()
                 .value_or(0);
    return id;
}

// Maps keyword, then storefront, to the newest check. A keyword without checks in this store has
// no entry at all, rather than an empty inner map.
std::map<int64_t, std::map<std::string, CheckRecord>> ReadingRows::latestChecks(int64_t app,
                                                                                const std::string& store) {
    std::map<int64_t, std::map<std::string, CheckRecord>> out;
    eachLatestCheck(app, store, [&out](CheckRecord&& record) {
        // The key is copied out first because the record, which holds the same string, is moved in
        // the same call.
        auto& inner = out[record.keywordId];
        std::string storefront = record.storefront;
        inner.insert_or_assign(std::move(storefront), std::move(record));
    });
    return out;
}

// The newest check of each of the app's keywords in one storefront. Each keyword has its own
// newest day, so the records may come from different days. They are read without top_apps.
std::map<int64_t, CheckRecord> ReadingRows::latestInStorefront(int64_t app, const std::string& store,
                                                               const std::string& storefront) {
    std::map<int64_t, CheckRecord> out;
    std::string sql = "SELECT ";
    sql += checkColumns(false);
    sql +=
        " FROM (SELECT x.keyword_id AS kid, MAX(x.day) AS d FROM checks x "
        "JOIN keywords k ON k.id=x.keyword_id WHERE k.app_id=? AND x.store=? AND x.storefront=? "
        "GROUP BY x.keyword_id) m\n"
        "JOIN checks c ON c.keyword_id=m.kid AND c.store=? AND c.storefront=? AND c.day=m.d";
    // Store and storefront are bound twice: once to find the newest day inside the subquery, and
    // once to pick the row of that day, since another store or storefront may have a row on the
    // same day.
    db_.each(sql, {app, store, storefront, store, storefront}, [&out](Row&& row) {
        CheckRecord record = CheckRecord::fromRow(row);
        const int64_t keyword = record.keywordId;
        out.insert_or_assign(keyword, std::move(record));
    });
    return out;
}

namespace {

// The newest check of each keyword and storefront of an app in a store (of
// the given keywords only, when given), as the given columns of `c`. The
// newest day comes from the index alone (GROUP BY); only those rows are then
// read.
std::pair<std::string, SQLArguments> newestChecksQuery(const std::string& columns, int64_t app,
                                                       const std::string& store,
                                                       const std::optional<std::vector<int64_t>>& keywords) {
    // Placeholders and arguments are built side by side: app, store, the keyword list if there is
    // one, then store again for the outer join. A condition added to the text needs its argument
    // added at the same place in the sequence.
    std::string sql = "SELECT " + columns +
                      " FROM (SELECT x.keyword_id AS kid, x.storefront AS sf, MAX(x.day) AS d FROM checks x "
                      "JOIN keywords k ON k.id=x.keyword_id WHERE k.app_id=? AND x.store=?";
    SQLArguments args{app, store};
    // No list means all keywords of the app, while an empty list means none: json_each over []
    // yields no values, so the query returns no rows.
    if (keywords) {
        sql += " AND x.keyword_id IN (SELECT value FROM json_each(?))";
        // The ids travel as one JSON text in one bound value, so the statement text is the same
        // for 3 keywords or 3,000 and the limit on host parameters does not come into play.
        args.emplace_back(JSON::encode(*keywords));
    }
    sql +=
        " GROUP BY x.keyword_id, x.storefront) m\n"
        "JOIN checks c ON c.keyword_id=m.kid AND c.store=? AND c.storefront=m.sf AND c.day=m.d";
    args.emplace_back(store);
    return {std::move(sql), std::move(args)};
}

}  // namespace

// Hands over each record while the statement is still stepping, so one record at a time is held
// here. The query sets no order, and latestChecks sorts the records into its maps itself.
void ReadingRows::eachLatestCheck(int64_t app, const std::string& store,
                                  const std::function<void(CheckRecord&&)>& visit,
                                  const std::optional<std::vector<int64_t>>& keywords) {
    const auto [sql, args] = newestChecksQuery("c.*", app, store, keywords);
    db_.each(sql, args, [&visit](Row&& row) { visit(CheckRecord::fromRow(row)); });
}

void ReadingRows::eachLatestResults(int64_t app, const std::string& store,
                                    const std::function<void(const LatestResults&)>& visit,
                                    const std::optional<std::vector<int64_t>>& keywords) {
    // The readings of eachLatestCheck, five columns of them: a board in every
    // market has a hundred thousand, and the rest of each was read for nothing.
    const auto [sql, args] =
        newestChecksQuery("c.keyword_id, c.storefront, c.rank, c.term, c.top_apps", app, store, keywords);
    // Static so that it outlives each row; it stands in for a storefront or term that has no text.
    static const std::string empty;
    // What the visitor receives is built around the current row. topApps points into that row, so
    // a visitor that needs the value later has to copy it before it returns.
    db_.each(sql, args, [&visit](Row&& row) {
        LatestResults r;
        r.keywordId = row.int_("keyword_id").value_or(0);
        const SQLValue& storefront = row["storefront"];
        const SQLValue& term = row["term"];
        // As CheckRecord::fromRow reads them.
        const std::string* storefrontText = storefront.textPayload();
        // A text value is used where it lies in the row, without copying it first. A null pointer
        // here means that the value is not held as text, and the row's own conversion is tried
        // instead.
        const std::string* termText = term.textPayload();
        // Declared outside the ifs so that a converted string lives until visit returns.
        std::optional<std::string> storefrontOther, termOther;
        if (!storefrontText) storefrontOther = row.str("storefront");
        if (!termText) termOther = row.str("term");
        // All three choices are existing std::string objects, so the expression makes no temporary
        // string. A literal "" in place of `empty` would make one.
        r.storefront = storefrontText ? *storefrontText : storefrontOther ? *storefrontOther : empty;
        r.term = termText ? *termText : termOther ? *termOther : empty;
        // A null rank, or one that does not fit an int, leaves r.rank as it was constructed
        // instead of storing a wrapped number.
        if (auto rank = row.int_("rank");
            rank && *rank >= std::numeric_limits<int>::min() && *rank <= std::numeric_limits<int>::max())
            r.rank = int(*rank);
        r.topApps = &row["top_apps"];
        visit(r);
    });
}

// The newest check strictly before the given day. With checks on the 1st, 4th and 9th and `before`
// the 9th, the answer is that of the 4th; the check of the 9th itself does not count.
std::optional<CheckRecord> ReadingRows::previousCheck(int64_t keyword, const std::string& storefront,
                                                      const std::string& before, const std::string& store) {
    auto row = db_.one(
        "SELECT * FROM checks WHERE keyword_id=? AND storefront=? AND store=? AND day<? ORDER BY day DESC "
        "LIMIT 1",
        {keyword, storefront, store, before});
    if (!row) return std::nullopt;
    return CheckRecord::fromRow(*row);
}

// Oldest first. Without a storefront the readings of all storefronts come mixed together by day,
// and the query sets no order among those of one day.
std::vector<CheckRecord> ReadingRows::history(int64_t keyword, const std::optional<std::string>& storefront,
                                              const std::string& store) {
    if (storefront) {
        return records(db_,
                       "SELECT * FROM checks WHERE keyword_id=? AND storefront=? AND store=? ORDER BY day",
                       {keyword, *storefront, store});
    }
    return records(db_, "SELECT * FROM checks WHERE keyword_id=? AND store=? ORDER BY day", {keyword, store});
}

// Collects what eachHistoryForApp yields, in the same order. It holds the whole history in memory,
// so a caller that can work record by record does better with the visitor form.
std::vector<CheckRecord> ReadingRows::historyForApp(int64_t app, const std::string& store, bool topApps) {
    std::vector<CheckRecord> out;
    eachHistoryForApp(app, store, topApps,
                      [&out](CheckRecord&& record) { out.push_back(std::move(record)); });
    return out;
}

// Both forms name the table as c, so a query that uses them must give checks that alias. The long
// list leaves out top_apps alone; a column that CheckRecord::fromRow comes to need must be added
// here, or the reads without top apps will lack it. The view points at string literals and so
// stays valid.
std::string_view ReadingRows::checkColumns(bool topApps) {
    return topApps ? "c.*"
                   : "c.id, c.keyword_id, c.storefront, c.store, c.day, c.checked_at, c.term, c.rank, "
                     "c.results_seen, "
                     "c.demand, c.demand_source, c.autocomplete, c.ratings_proxy, c.difficulty, c.verdict, "
                     "c.reason, "
                     "c.source, c.autocomplete_est, c.autocomplete_note, c.note";
}

// Days ascend, and the id settles ties within a day, so two runs over the same rows visit them in
// the same order.
void ReadingRows::eachHistoryForApp(int64_t app, const std::string& store, bool topApps,
                                    const std::function<void(CheckRecord&&)>& visit) {
    std::string sql = "SELECT ";
    sql += checkColumns(topApps);
    sql +=
        " FROM checks c JOIN keywords k ON k.id=c.keyword_id WHERE k.app_id=? AND c.store=? ORDER BY c.day, "
        "c.id";
    db_.each(sql, {app, store}, [&visit](Row&& row) { visit(CheckRecord::fromRow(row)); });
}

// The answer runs parallel to `after`: element i is the newest check before after[i], or empty
// when there is none. One statement serves the whole list, so duplicates in `after` each get their
// own answer. The store comes from the argument, not from the records.
std::vector<std::optional<CheckRecord>> ReadingRows::previousChecks(const std::vector<CheckRecord>& after,
                                                                    const std::string& store, bool topApps) {
    std::vector<std::optional<CheckRecord>> out(after.size());
    if (after.empty()) return out;
    nlohmann::json wanted = nlohmann::json::array();
    // The position in this array is the link back to the caller's list, because json_each reports
    // it as the key. For a single record of keyword 7 in us, the text is [[7,"us","<day>"]] and
    // its key is 0.
    for (const auto& r : after) wanted.push_back(nlohmann::json::array({r.keywordId, r.storefront, r.day}));
    std::string sql =
        "WITH w(i, kid, sf, d) AS (SELECT key, json_extract(value,'$[0]'), json_extract(value,'$[1]'), "
        "json_extract(value,'$[2]') FROM json_each(?))\n"
        "SELECT w.i AS wanted_index, ";
    sql += checkColumns(topApps);
    // When no earlier check exists the subquery gives null, which equals no id, so the join yields
    // no row and the entry in `out` keeps its empty value.
    sql +=
        " FROM w JOIN checks c ON c.id = (SELECT id FROM checks WHERE "
        "keyword_id=w.kid AND store=? AND storefront=w.sf AND day<w.d ORDER BY day DESC LIMIT 1)";
    // The JSON text fills the placeholder in the WITH part, which stands before the store in the
    // statement.
    db_.each(sql, {JSON::write(wanted), store}, [&out](Row&& row) {
        auto i = row.int_("wanted_index");
        // The index comes back from the database as a signed 64-bit number, so it is checked for
        // null and for range before it is used as a position.
        if (i && *i >= 0 && std::size_t(*i) < out.size()) out[std::size_t(*i)] = CheckRecord::fromRow(row);
    });
    return out;
}

// Checks whose checked_at is at or after `since`. The times are compared as text, so `since` must
// be written in the form of Clock::nowISO. Imported rows are left out by their source, as their
// checked_at is the noon that saveCheck gives them and not the time they were saved.
std::vector<CheckRecord> ReadingRows::checkedSince(int64_t app, const std::string& store,
                                                   const std::string& since, bool topApps) {
    std::string sql = "SELECT ";
    sql += checkColumns(topApps);
    // Walked from the time stored: a run's readings are few beside the app's
    // days of them (the + keeps the keyword index from being chosen instead).
    sql +=
        " FROM checks c\n"
        "WHERE +c.keyword_id IN (SELECT id FROM keywords WHERE app_id = ?) AND c.store = ? AND "
        "c.source = 'check' AND c.checked_at >= ?";
    // In the order stored, sorted here: an ORDER BY id has the planner walk
    // the whole table in id order instead.
    auto out = records(db_, sql, {app, store, since});
    // A check that was overwritten on the same day keeps its id, so it stands where it was first
    // inserted and not where its newer checked_at would put it.
    std::sort(out.begin(), out.end(), [](const CheckRecord& a, const CheckRecord& b) { return a.id < b.id; });
    return out;
}

// The same choice of rows as checkedSince, but without building records, for callers that need to
// know which cells were covered. The cells come in no set order.
void ReadingRows::eachCellCheckedSince(
    int64_t app, const std::string& store, const std::string& since,
    const std::function<void(int64_t keyword, const std::string& storefront)>& visit) {
    db_.each(
        "SELECT c.keyword_id, c.storefront FROM checks c\n"
        "WHERE +c.keyword_id IN (SELECT id FROM keywords WHERE app_id = ?) AND c.store = ? AND "
        "c.source = 'check' AND c.checked_at >= ?",
        {app, store, since}, [&visit](Row&& row) {
            visit(row.int_("keyword_id").value_or(0), row.str("storefront").value_or(""));
        });
}

// There is one row per day, so this is empty both when nothing was read on that day and when the
// day's row came from another source, such as an import.
std::optional<CheckRecord> ReadingRows::checkOfDay(int64_t keyword, const std::string& storefront,
                                                   const std::string& store, const std::string& day) {
    auto row = db_.one(
        "SELECT * FROM checks WHERE keyword_id=? AND storefront=? AND store=? AND day=? AND "
        "source='check'",
        {keyword, storefront, store, day});
    if (!row) return std::nullopt;
    return CheckRecord::fromRow(*row);
}

// MAX over no rows still returns one row, holding null, so an app without checks gives a null
// value and not an error.
SQLValue ReadingRows::lastCheckTime(int64_t app) {
    return db_.scalar(
        "SELECT MAX(c.checked_at) FROM checks c JOIN keywords k ON k.id=c.keyword_id WHERE k.app_id=? AND "
        "c.source='check'",
        {app});
}

// Unlike lastCheckTime this takes rows of any source, imports included, and gives the reading's
// day rather than the time it was stored.
SQLValue ReadingRows::lastReadingDay(int64_t app) {
    return db_.scalar("SELECT MAX(c.day) FROM checks c JOIN keywords k ON k.id=c.keyword_id WHERE k.app_id=?",
                      {app});
}

// Runs over all apps, with `fromDay` included. Each text goes to the visitor as stored, not
// parsed, and is the visitor's to keep.
void ReadingRows::eachPlayTopApps(const std::string& fromDay,
                                  const std::function<void(std::string&& topApps)>& visit) {
    db_.each("SELECT top_apps FROM checks WHERE store='play' AND day>=? AND top_apps IS NOT NULL", {fromDay},
             [&visit](Row&& row) {
                 auto text = row.str("top_apps");
                 // Ends the work on this row alone; the statement goes on to the next.
                 if (!text) return;
                 visit(std::move(*text));
             });
}

// ---- Report reads ---------------------------------------------------------------

void ReadingRows::eachNewestDayReading(int64_t app, const std::function<void(Row&&)>& visit) {
    // One newest iOS day is found per visible keyword, across all its storefronts, and the rows of
    // that day are returned. If us was read on the 9th and de last on the 8th, de is missing. A
    // keyword that has no checks still gives one row, in which kw_kid is set and the columns of c
    // are null, so callers should take the keyword from kw_kid.
    db_.each(
        "WITH kw(kid, d) AS (SELECT id, (SELECT day FROM checks WHERE keyword_id=keywords.id AND store='ios' "
        "ORDER BY day DESC LIMIT 1) FROM keywords WHERE app_id=? AND hidden=0)\n"
        "SELECT kw.kid AS kw_kid, c.* FROM kw LEFT JOIN checks c ON c.keyword_id=kw.kid AND c.store='ios' "
        "AND c.day=kw.d",
        {app}, visit);
}

// Like eachNewestDayReading, but as of an earlier moment: the day chosen for each keyword is its
// newest on or before `since`. A keyword that was first read after that still appears, with null
// check columns.
void ReadingRows::eachSinceDayReading(int64_t app, const std::string& store, const std::string& since,
                                      const std::function<void(Row&&)>& visit) {
    // The arguments follow the order of the text, where the subquery that looks up the day stands
    // before the app's condition. That is why store and since come ahead of app, and store comes
    // again at the end for the join.
    db_.each(
        "WITH kw(kid, d) AS (SELECT id, (SELECT day FROM checks WHERE keyword_id=keywords.id AND store=? "
        "AND day<=? ORDER BY day DESC LIMIT 1) FROM keywords WHERE app_id=? AND hidden=0)\n"
        "SELECT kw.kid AS kw_kid, c.id, c.storefront, c.rank, c.results_seen FROM kw LEFT JOIN checks c "
        "ON c.keyword_id=kw.kid AND c.store=? AND c.day=kw.d",
        {store, since, app, store}, visit);
}

// `cells` is a JSON array of pairs such as [[7,"us"],[7,"de"]]. Here the newest day is found for
// each cell on its own, so a storefront read less often than the others is still found. Each cell
// gives a row even if it has no checks.
void ReadingRows::eachCellNewestAndSince(const std::string& cells, const std::string& store,
                                         const std::string& since, const std::function<void(Row&&)>& visit) {
    // The c columns hold the newest row of store 'ios', whatever `store` is; `store` and `since`
    // apply to the s join alone. That join passes over rows whose results_seen is negative or
    // null. A null since_rank can mean no such row or a row without a rank, and since_id tells the
    // two apart.
    db_.each(
        "WITH cell(kid, sf) AS (SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]') FROM "
        "json_each(?))\n"
        "SELECT cell.kid AS cell_kid, cell.sf AS cell_sf, c.*, s.id AS since_id, s.rank AS since_rank FROM "
        "cell\n"
        "LEFT JOIN checks c ON c.id = (SELECT id FROM checks WHERE keyword_id=cell.kid AND store='ios' "
        "AND storefront=cell.sf ORDER BY day DESC LIMIT 1)\n"
        "LEFT JOIN checks s ON s.id = (SELECT id FROM checks WHERE keyword_id=cell.kid AND store=? "
        "AND storefront=cell.sf AND day<=? AND results_seen>=0 ORDER BY day DESC LIMIT 1)",
        {cells, store, since}, visit);
}

// ---- Outside readings --------------------------------------------------------

std::optional<ReadingRows::InstrumentReading> ReadingRows::instrument(const std::string& term,
                                                                      const std::string& storefront,
                                                                      const std::string& source,
                                                                      int maxAgeDays) {
    // A read that fails throws: a reading scored without this source would be
    // stored as if the source had nothing.
    auto row = db_.one(
        "SELECT * FROM instruments WHERE term=? AND storefront=? AND source=? AND day>=? ORDER BY day "
        "DESC "
        "LIMIT 1",
        {TextTools::norm(term), storefront, source, cutoffDay(maxAgeDays)});
    // Empty means that no reading lies within the age limit. A row that exists but has no
    // popularity gives a reading with that member empty.
    if (!row) return std::nullopt;
    // The day goes along so that the caller can tell how old the reading is within the limit.
    return InstrumentReading{asInt((*row)["popularity"]), asInt((*row)["difficulty"]),
                             row->str("day").value_or("")};
}

// Reads many terms and storefronts at once. The terms are bound as they come, without the
// TextTools::norm that `instrument` applies, so they must already be in their stored form to
// match.
ReadingRows::InstrumentsLatest ReadingRows::instrumentsLatest(const std::set<std::string>& terms,
                                                              const std::set<std::string>& storefronts,
                                                              const std::string& source, int maxAgeDays) {
    InstrumentsLatest result;
    // With either set empty no row could match, so the database is not asked.
    if (terms.empty() || storefronts.empty()) return result;
    // Taken once, before the loop, so all slices use the same cutoff even if the day turns while
    // they are read.
    std::string cutoff = cutoffDay(maxAgeDays);

    // One mark per storefront, so three storefronts give ?,?,?. Every slice uses the same text.
    std::string storefrontMarks;
    for (std::size_t i = 0; i < storefronts.size(); ++i) storefrontMarks += i ? ",?" : "?";

    std::vector<std::string> all(terms.begin(), terms.end());
    // The terms alone are sliced, and each statement repeats the full storefront list. With 1,200
    // terms there are three statements, of 500, 500 and 200 terms.
    for (std::size_t start = 0; start < all.size(); start += instrumentSlice) {
        std::size_t end = std::min(all.size(), start + instrumentSlice);
        std::string sql =
            "SELECT term, storefront, day, popularity, difficulty FROM instruments WHERE term IN (";
        SQLArguments args;
        // The 2 stands for source and cutoff, which are bound after the terms and storefronts.
        args.reserve(end - start + storefronts.size() + 2);
        for (std::size_t i = start; i < end; ++i) {
            sql += i == start ? "?" : ",?";
            args.emplace_back(all[i]);
        }
        sql += ") AND storefront IN (" + storefrontMarks + ") AND source=? AND day>=?";
        for (const auto& s : storefronts) args.emplace_back(s);
        args.emplace_back(source);
        args.emplace_back(cutoff);

        const std::vector<Row> rows = db_.query(sql, args);
        for (const auto& row : rows) {
            auto storefront = row.str("storefront");
            auto term = row.str("term");
            auto day = row.str("day");
            // A row with a missing part cannot form a key and is passed over.
            if (!storefront || !term || !day || !storefronts.count(*storefront)) continue;
            // The storefront comes first, as in "us|photo editor". Callers that look something up
            // in `days` or `latest` must build the key the same way.
            std::string key = *storefront + "|" + *term;
            result.days[key].insert(*day);
            auto it = result.latest.find(key);
            // The query sets no order, so the newest reading is found by comparing days as text.
            // Readings of the 3rd, 9th and 5th leave the 9th in `latest`, while all three days are
            // kept in `days`.
            if (it == result.latest.end() || it->second.day < *day) {
                result.latest.insert_or_assign(
                    key, InstrumentReading{asInt(row["popularity"]), asInt(row["difficulty"]), *day});
            }
        }
    }
    return result;
}

// Saves one reading under the normalised term and returns true if a row was inserted or changed.
// Saving the same popularity, difficulty and extra again leaves the row alone and returns false; a
// change from or to null counts as a change.
bool ReadingRows::saveInstrument(const std::string& term, const std::string& storefront,
                                 const std::string& source, const std::string& day,
                                 std::optional<int> popularity, std::optional<int> difficulty,
                                 const std::optional<std::string>& extra) {
    return db_.runCount(
               "INSERT INTO instruments(term,storefront,source,day,popularity,difficulty,extra) "
               "VALUES(?,?,?,?,?,?,?)\n"
               "ON CONFLICT(term,storefront,source,day) DO UPDATE SET popularity=excluded.popularity, "
               "difficulty=excluded.difficulty, extra=excluded.extra\n"
               "WHERE popularity IS NOT excluded.popularity OR difficulty IS NOT excluded.difficulty OR "
               "extra IS NOT excluded.extra",
               {TextTools::norm(term), storefront, source, day, popularity, difficulty, extra}) > 0;
}

namespace {

// There is no WHERE here, unlike in saveInstrument, so a row that already holds the same values is
// written again and the caller learns nothing about changes.
constexpr std::string_view instrumentUpsertEnd =
    "\nON CONFLICT(term,storefront,source,day) DO UPDATE SET popularity=excluded.popularity, "
    "difficulty=excluded.difficulty, extra=excluded.extra";

// The upsert of `count` rows of one source (?1) and day (?2), each row's
// term, storefront, popularity and difficulty numbered after them. SQLite
// applies a statement's rows in their order, so a later row of one key
// overwrites an earlier one as separate statements would.
std::string instrumentUpsert(std::size_t count) {
    std::string sql =
        "INSERT INTO instruments(term,storefront,source,day,popularity,difficulty,extra) VALUES";
    for (std::size_t i = 0; i < count; ++i) {
        // ?1 and ?2 are shared by all rows, so the first row takes ?3 to ?6 and the second ?7 to
        // ?10. For 128 rows the last number is 514. The order within the four must match the one
        // in which saveInstruments adds them.
        const std::size_t at = 3 + 4 * i;
        sql += i ? ",(?" : "(?";
        sql += std::to_string(at) + ",?" + std::to_string(at + 1) + ",?1,?2,?" + std::to_string(at + 2) +
               ",?" + std::to_string(at + 3) + ",NULL)";
    }
    sql += instrumentUpsertEnd;
    return sql;
}

}  // namespace

// `written` is both the position in `rows` and the result. As a reference it keeps its value when
// an error is thrown, and then holds the index of the row that failed. With 300 rows, two groups
// cover 256 and the other 44 go one at a time. The terms are stored as given, so the caller has to
// normalise them.
void ReadingRows::saveInstruments(const std::vector<InstrumentRow>& rows, const std::string& source,
                                  const std::string& day, std::size_t& written) {
    // Many rows to a statement: one statement's cursors stay on the pages
    // the rows before went to, where a statement per row walks each index
    // down from its root again; the index work is most of an import's time.
    // A full group shares one text, so the statement is prepared once.
    constexpr std::size_t groupRows = 128;
    static const std::string group = instrumentUpsert(groupRows);
    static const std::string single = instrumentUpsert(1);
    written = 0;
    SQLArguments args;
    // The order term, storefront, popularity, difficulty is that of the numbers which
    // instrumentUpsert hands out for each row.
    auto add = [&](const InstrumentRow& row) {
        args.emplace_back(row.term);
        args.emplace_back(row.storefront);
        args.emplace_back(row.popularity);
        args.emplace_back(row.difficulty);
    };
    // Each statement needs the source and day in front as ?1 and ?2. Clearing rather than making a
    // new list lets the storage be used again.
    auto startArguments = [&] {
        args.clear();
        args.emplace_back(source);
        args.emplace_back(day);
    };
    while (written < rows.size()) {
        // A remainder smaller than a group goes through the single statement, so there are two
        // statement texts in all, whatever the number of rows.
        if (rows.size() - written >= groupRows) {
            startArguments();
            for (std::size_t i = written; i < written + groupRows; ++i) add(rows[i]);
            try {
                db_.run(group, args);
                // Moved on after the run has returned, so that a group that throws is not counted.
                written += groupRows;
                continue;
            } catch (const std::exception&) {
                // A failed statement takes none of its rows: they are written
                // again one at a time below, up to the one that fails, which
                // throws its own error.
            }
            // `end` is fixed before the loop because `written` itself moves. If row 130 is the bad
            // one, the group from 128 fails, rows 128 and 129 are written singly, and row 130
            // throws out of the method with `written` at 130.
            for (std::size_t end = written + groupRows; written < end; ++written) {
                startArguments();
                add(rows[written]);
                db_.run(single, args);
            }
            // Reached when every row went in singly after the group had failed; the next full
            // group is then tried as one statement again.
            continue;
        }
        startArguments();
        add(rows[written]);
        db_.run(single, args);
        ++written;
    }
}

// MAX gives null when the storefront has no such rows, and the result is then empty. No age limit
// applies, so the day may be older than what appleChart accepts.
std::optional<std::string> ReadingRows::newestAppleAdsDay(const std::string& storefront) {
    return db_
        .scalar("SELECT MAX(day) FROM instruments WHERE source='appleads' AND storefront=?", {storefront})
        .string();
}

// From lowest to highest popularity, with ties in term order, so the result is the same at every
// read. Rows without a popularity are left out.
std::vector<Row> ReadingRows::appleAdsPopularitiesOfDay(const std::string& storefront,
                                                        const std::string& day) {
    return db_.query(
        "SELECT term, MAX(popularity) AS popularity FROM instruments WHERE source='appleads' AND "
        "storefront=? AND day=? AND popularity IS NOT NULL GROUP BY term ORDER BY popularity ASC, term ASC",
        {storefront, day});
}

// Each term is taken at its own newest day, so the list can mix days. The null test comes after
// that day is chosen: a term whose newest row has no popularity is left out, not answered from an
// older day.
std::vector<Row> ReadingRows::newestAstroPopularities(const std::string& storefront) {
    return db_.query(
        "SELECT i.term AS term, i.popularity AS popularity FROM instruments i JOIN (SELECT term, MAX(day) AS "
        "day "
        "FROM instruments WHERE source='astro' AND storefront=? GROUP BY term) l ON l.term=i.term AND "
        "l.day=i.day "
        "WHERE i.source='astro' AND i.storefront=? AND i.popularity IS NOT NULL ORDER BY i.popularity ASC, "
        "i.term ASC",
        {storefront, storefront});
}

// Counts rows, so a term read on five days in two storefronts adds ten.
int ReadingRows::instrumentCount(const std::string& source) {
    return int(db_.scalar("SELECT COUNT(*) FROM instruments WHERE source=?", {source}).int_().value_or(0));
}

// Oldest first, with no age limit. A day whose popularity is missing stays in the list with an
// empty value, so a caller can tell it from a day that was not read.
std::vector<std::pair<std::string, std::optional<int>>> ReadingRows::instrumentHistory(
    const std::string& term, const std::string& storefront, const std::string& source) {
    std::vector<std::pair<std::string, std::optional<int>>> out;
    auto rows = db_.query(
        "SELECT day,popularity FROM instruments WHERE term=? AND storefront=? AND source=? ORDER BY day",
        {TextTools::norm(term), storefront, source});
    for (const auto& row : rows) out.emplace_back(row.str("day").value_or(""), asInt(row["popularity"]));
    return out;
}

// ---- Weekly Apple Ads chart --------------------------------------------------

std::optional<ReadingRows::ChartWeek> ReadingRows::appleChart(const std::string& storefront,
                                                              const std::string& genre) {
    // The key holds the change stamp and the day, so any write by any process
    // and the turn of the day both lead to a fresh read.
    std::string key =
        storefront + "|" + genre + "|" + std::to_string(db_.changeStamp()) + "|" + Clock::today();
    {
        std::lock_guard guard(chartLock_);
        // An entry may itself be empty, which means that this storefront is known to have no chart
        // for the genre. Testing for the entry and not for its content saves asking again.
        if (auto it = chartMemo_.find(key); it != chartMemo_.end()) return it->second;
    }
    // Other threads can use the memo while the database is read. Two that miss the same key at
    // once both read it, and the later one overwrites the entry.
    auto answer = readAppleChart(storefront, genre);  // outside the lock
    remember(key, answer);
    return answer;
}

// Takes chartLock_ itself, so both callers let go of their own guard before they call it.
void ReadingRows::remember(const std::string& key, const std::optional<ChartWeek>& answer) {
    std::lock_guard guard(chartLock_);
    // Entries under an old change stamp or an earlier day are no longer matched by new keys but
    // still take up room. Emptying the whole map drops them without tracking their age. The test
    // comes before the insert, so the map holds at most 401 entries.
    if (chartMemo_.size() >= chartMemoLimit) chartMemo_.clear();
    chartMemo_.insert_or_assign(key, answer);
}

// Answers from the memo what it can and reads the rest in one statement. A storefront without a
// chart is absent from the result.
std::map<std::string, ReadingRows::ChartWeek> ReadingRows::appleCharts(
    const std::vector<std::string>& storefronts, const std::string& genre) {
    // Must be put together exactly as the key in appleChart, so that the two methods find each
    // other's entries. It is built once, so all storefronts of a call share one stamp and one day.
    const std::string tail = "|" + genre + "|" + std::to_string(db_.changeStamp()) + "|" + Clock::today();
    std::map<std::string, ChartWeek> out;
    std::vector<std::string> missing;
    {
        std::lock_guard guard(chartLock_);
        // Going through a set drops repeated storefronts, so none is read or stored twice.
        for (const auto& storefront : std::set<std::string>(storefronts.begin(), storefronts.end())) {
            // There are three outcomes: no entry, which has to be read; an entry with a chart,
            // which is returned; and an empty entry, which is passed over because the answer is
            // already known to be none.
            auto it = chartMemo_.find(storefront + tail);
            if (it == chartMemo_.end())
                missing.push_back(storefront);
            else if (it->second)
                out.emplace(storefront, *it->second);
        }
    }
    if (missing.empty()) return out;
    auto read = readAppleCharts(missing, genre);  // outside the lock
    // The result is filled from `read` and not from the memo, since any call to `remember` may
    // empty the memo on the way.
    for (const auto& storefront : missing) {
        auto it = read.find(storefront);
        // A storefront that the read did not return is stored as empty, so the next call with the
        // same key does not ask for it again.
        remember(storefront + tail, it == read.end() ? std::nullopt : std::optional<ChartWeek>(it->second));
        if (it != read.end()) out.insert_or_assign(storefront, it->second);
    }
    return out;
}

std::map<std::string, ReadingRows::ChartWeek> ReadingRows::readAppleCharts(
    const std::vector<std::string>& storefronts, const std::string& genre) {
    // Each storefront's week and floor as readAppleChart finds them, its two
    // lookups as subqueries of one statement.
    const std::string pattern = genrePattern(genre);
    std::map<std::string, ChartWeek> out;
    // The pattern is bound twice because the floor's subquery comes first in the text, ahead of
    // the one that finds the week. The outer WHERE drops storefronts with no chart day inside the
    // age limit.
    db_.each(
        "SELECT sf, week, (SELECT MIN(popularity) FROM instruments WHERE source='appleads' AND storefront=sf "
        "AND day=week AND extra LIKE (? || '')) AS floor FROM (SELECT m.value AS sf, (SELECT day FROM "
        "instruments WHERE source='appleads' AND storefront=m.value AND day>=? AND extra LIKE (? || '') "
        "ORDER BY day DESC LIMIT 1) AS week FROM json_each(?) m) WHERE week IS NOT NULL",
        {pattern, cutoffDay(InstrumentAges::appleAdsDays), pattern, JSON::encode(storefronts)},
        [&out](Row&& row) {
            auto storefront = row.str("sf");
            auto week = row.str("week");
            auto floor = row.int_("floor");
            // The floor is null when no row of that week has a popularity. Such a storefront is
            // left out, which matches the empty answer of readAppleChart.
            if (storefront && week && floor) out.insert_or_assign(*storefront, ChartWeek{*week, int(*floor)});
        });
    return out;
}

// Counts all entries, including the empty ones and those stored under an earlier stamp or day.
std::size_t ReadingRows::chartMemoCount() const {
    std::lock_guard guard(chartLock_);
    return chartMemo_.size();
}

// The week is the newest day within the age limit that has a row of this genre, and the floor is
// the lowest popularity among the genre's rows of that day. Rows at 61, 48 and 35 give a floor of
// 35.
std::optional<ReadingRows::ChartWeek> ReadingRows::readAppleChart(const std::string& storefront,
                                                                  const std::string& genre) {
    std::string pattern = genrePattern(genre);
    auto row = db_.one(
        "SELECT day FROM instruments WHERE source='appleads' AND storefront=? AND day>=? AND "
        "extra LIKE (? || '') ORDER BY day DESC LIMIT 1",
        {storefront, cutoffDay(InstrumentAges::appleAdsDays), pattern});
    if (!row) return std::nullopt;
    auto week = row->str("day");
    if (!week) return std::nullopt;
    auto floor =
        db_.scalar(
               "SELECT MIN(popularity) FROM instruments WHERE source='appleads' AND storefront=? AND "
               "day=? AND extra LIKE (? || '')",
               {storefront, *week, pattern})
            .int_();
    // MIN passes over nulls and is null itself when every row lacks a popularity. The chart then
    // counts as absent.
    if (!floor) return std::nullopt;
    return ChartWeek{*week, int(*floor)};
}

// Gives the lowest popularity on the newest chart for a term that is not on it. Empty means that
// there is no recent chart, that the chart has no popularities, or that the term is on it. It
// reads the database each time and does not use the chart memo.
std::optional<int> ReadingRows::appleChartFloor(const std::string& term, const std::string& storefront,
                                                const std::optional<std::string>& genre) {
    std::string genreCondition;
    SQLArguments genreArgs;
    // Condition and argument are set together, so both queries below have as many values as
    // placeholders with or without a genre.
    if (genre) {
        genreCondition = " AND extra LIKE (? || '')";
        genreArgs.emplace_back(genrePattern(*genre));
    }
    // The genre's argument goes last because its condition is added at the end of the text.
    SQLArguments args{storefront, cutoffDay(InstrumentAges::appleAdsDays)};
    args.insert(args.end(), genreArgs.begin(), genreArgs.end());
    auto week =
        db_.scalar("SELECT MAX(day) FROM instruments WHERE source='appleads' AND storefront=? AND day>=?" +
                       genreCondition,
                   args)
            .string();
    if (!week) return std::nullopt;

    // This looks at every row of that storefront and day, not just those of the genre, so a term
    // found under another genre counts as on the chart too.
    const bool onChart = db_.one(
                                "SELECT 1 AS x FROM instruments WHERE source='appleads' AND storefront=? AND "
                                "day=? AND "
                                "term=?",
                                {storefront, *week, TextTools::norm(term)})
                             .has_value();
    if (onChart) return std::nullopt;  // its own popularity is known
    SQLArguments floorArgs{storefront, *week};
    floorArgs.insert(floorArgs.end(), genreArgs.begin(), genreArgs.end());
    // asInt keeps a null minimum empty instead of making it a floor of 0.
    return asInt(db_.scalar(
        "SELECT MIN(popularity) FROM instruments WHERE source='appleads' AND storefront=? AND day=?" +
            genreCondition,
        floorArgs));
}

// True if any Apple Ads row of the storefront is recent enough, whatever its genre and even
// without a popularity, so appleChart may still find nothing for a given genre.
bool ReadingRows::hasAppleChart(const std::string& storefront) {
    return db_
        .one("SELECT 1 AS x FROM instruments WHERE source='appleads' AND storefront=? AND day>=? LIMIT 1",
             {storefront, cutoffDay(InstrumentAges::appleAdsDays)})
        .has_value();
}

}  // namespace stillbrook
