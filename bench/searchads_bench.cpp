// The chart pull's write of one chart (500 rows, the most a chart page holds)
// beside the same 500 rows inserted by bare SQLite on the same file: one
// prepared statement, bound values, one immediate transaction. The goal: the
// pull's upsert takes at most 1.5 times the bare inserts.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/searchads/ChartPull.h"

namespace {

using namespace stillbrook;

// Both benchmarks share one instance through data(), and with it the database file, the rows and
// the week counter.
struct ChartData {
    std::filesystem::path folder;
    std::unique_ptr<Database> db;
    // Declared after db, so it is destroyed before the database it was built on.
    std::unique_ptr<RowStores> repo;
    std::vector<AppleAds::Row> rows;
    int week = 0;

    ChartData() {
        // The process id keeps simultaneous runs apart; the removal below clears what an earlier
        // process with the same id left behind.
        folder = std::filesystem::temp_directory_path() / ("searchads-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        db = std::make_unique<Database>((folder / "wrenlow.sqlite").string());
        repo = std::make_unique<RowStores>(*db);
        // The fifth value runs from 5 to 99 and starts over at i = 95; the last runs from 1 to
        // 500.
        for (int i = 0; i < 500; ++i)
            rows.push_back({"", "", "", "search term " + std::to_string(i), 5 + i % 95, i + 1});
    }
    ~ChartData() { std::filesystem::remove_all(folder); }

    // A week no iteration used before, so both sides insert fresh rows.
    std::string nextWeek() { return "W" + std::to_string(++week); }
};

ChartData& data() {
    static ChartData d;
    return d;
}

void BM_ChartPullUpsert500(benchmark::State& state) {
    ChartData& d = data();
    for (auto _ : state) ChartPull::write(*d.repo, d.rows, d.nextWeek(), "us", "GAMES");
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 500);
}

void BM_BareSQLiteInsert500(benchmark::State& state) {
    ChartData& d = data();
    sqlite3* db = nullptr;
    sqlite3_open((d.folder / "wrenlow.sqlite").c_str(), &db);
    // The Database in ChartData has the same file open, so a lock held there is waited on for up
    // to five seconds.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* insert = nullptr;
    // Nothing in this function creates the table; it must exist once data() has opened the
    // database.
    sqlite3_prepare_v2(db,
                       "INSERT INTO instruments(term,storefront,source,day,popularity,difficulty,extra) "
                       "VALUES(?,?,?,?,?,?,?)",
                       -1, &insert, nullptr);
    // SQLITE_STATIC makes SQLite keep the pointers without copying, so the bound strings must
    // outlive each step.
    std::vector<std::string> terms;
    for (const auto& row : d.rows) terms.push_back(row.term);
    const std::string extra = R"({"genre":"GAMES","rank_in_genre":1})";
    for (auto _ : state) {
        // The prefix gives days such as "BW3", which can't meet the "W" weeks of the other
        // benchmark.
        const std::string day = "B" + d.nextWeek();
        // One transaction around the 500 rows means one commit instead of one per insert, and
        // IMMEDIATE takes the write lock at the start.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (std::size_t i = 0; i < terms.size(); ++i) {
            sqlite3_bind_text(insert, 1, terms[i].c_str(), int(terms[i].size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, "us", 2, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, "appleads", 8, SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, day.c_str(), int(day.size()), SQLITE_STATIC);
            sqlite3_bind_int(insert, 5, *d.rows[i].popularity);
            sqlite3_bind_null(insert, 6);
            sqlite3_bind_text(insert, 7, extra.c_str(), int(extra.size()), SQLITE_STATIC);
            sqlite3_step(insert);
            // A stepped statement must be reset before new values can be bound to it.
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // Finalized first, since sqlite3_close refuses a connection that still has open statements.
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 500);
}

}  // namespace

BENCHMARK(BM_ChartPullUpsert500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSQLiteInsert500)->Unit(benchmark::kMillisecond);
