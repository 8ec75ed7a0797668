// The account popularity read when every term was read today: the read
// answers from the stored rows without a request. Side by side with the bare
// SQL lookups of the same rows on the same database: the goal is
// ReadAccountPopularityToday at most 2x BareLookups for 5,000 terms.
#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <filesystem>

#include "FacadeStorage.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/ads/AdsWork.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/secrets/MemorySecretStore.h"
#include "stillbrook/store/DayCache.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/TimeSource.h"

using namespace stillbrook;

namespace {

// Compares the facade's popularity read with plain SQLite lookups, over one database that is
// filled once with a reading dated today for each term. Both benchmarks take their terms and their
// file from the same shared setup, so whichever runs first pays for the filling, before its timed
// loop starts. The clock is fixed while the rows are written and stays fixed for the reads,
// because both sides choose rows by the current day. This count sizes the seeded rows, the check
// on the read's answer and the items reported.
constexpr int terms = 5000;

// Owns the scratch folder, the facade whose database lies in it, and the terms in the order they
// were stored.
struct Setup {
    std::filesystem::path dir;
    std::unique_ptr<Wrenlow> core;
    std::vector<std::string> list;

    Setup() {
        // Has to be set before the rows are saved: they are stamped with Clock::today(), and a day
        // change between filling and reading would leave them out of today's rows.
        Clock::fixedNow =
            Moment(std::chrono::sys_days(std::chrono::year(2026) / 12 / 15)) + std::chrono::hours(12);
        dir = std::filesystem::temp_directory_path() /
              ("tessarine-bench-appleadsweb-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Answers any request with status 500, so the benchmark needs no network and a request
        // cannot bring in a popularity value.
        auto refuse = std::make_shared<MockTransport>([](const HTTPRequest&) {
            return HTTPResponse{500, {}, ""};
        });
        auto time = std::make_shared<FakeTime>(Instant(std::chrono::seconds(1'800'000'000)));
        auto store = std::make_shared<StoreClient>(refuse, nullptr, 0, time, nullptr);
        auto ai = std::make_shared<AIRunner>(refuse, 1, nullptr, nullptr);
        auto secrets = std::make_shared<MemorySecretStore>();
        core = std::make_unique<Wrenlow>((dir / "wrenlow.sqlite").string(),
                                         Wrenlow::Services{.store = store,
                                                           .ai = ai,
                                                           .secrets = secrets,
                                                           .ascTransport = refuse,
                                                           .appleAdsWebTransport = refuse});
        rowsOf(*core).apps.insertApp("Bench", "1234567890", AppKind::mine, {"us"}, "");
        core->ads().saveAppleAdsWebSession(
            {{"XSRF-TOKEN-CM", "t", "app.searchads.apple.com", "/", std::nullopt, true},
             {"myacinfo", "m", ".apple.com", "/", std::nullopt, true}},
            "1");
        const std::string today = Clock::today();
        // A single commit for the 5,000 rows. The list is filled in the same loop, so each term in
        // it has its stored row.
        dbOf(*core).transaction([&] {
            for (int i = 0; i < terms; ++i) {
                list.push_back("bench term " + std::to_string(i));
                // Popularity cycles through 1 to 100: term 0 gets 1, term 99 gets 100 and term 100
                // gets 1 again.
                rowsOf(*core).readings.saveInstrument(list.back(), "us", "appleads_web", today, i % 100 + 1,
                                                      std::nullopt, std::nullopt);
            }
        });
    }
    // The facade goes first, so that its database is released before the folder under it is
    // deleted.
    ~Setup() {
        core.reset();
        std::filesystem::remove_all(dir);
    }
};

// Built on the first call and kept until the process ends, so repeated runs of either benchmark
// reuse the same rows.
Setup& setup() {
    static Setup shared;
    return shared;
}

void ReadAccountPopularityToday(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        auto read = s.core->ads().readAccountPopularity({{"us", s.list}}, false, std::nullopt);
        // Guards the meaning of the figure: all 5,000 terms must come from stored rows with no
        // call made, or the run is reported as an error instead of a time.
        if (read.cached != terms || read.calls != 0)
            state.SkipWithError("the read did not answer from today's rows");
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * terms);
}
BENCHMARK(ReadAccountPopularityToday)->Unit(benchmark::kMillisecond);

// The same rows looked up by hand: one prepared statement, bound and stepped
// once per term.
void BareLookups(benchmark::State& state) {
    auto& s = setup();
    sqlite3* db = nullptr;
    // A second, read-only connection to the file the facade still has open, so this side cannot
    // change the rows both benchmarks read.
    sqlite3_open_v2((s.dir / "wrenlow.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(
        db,
        "SELECT popularity, day FROM instruments WHERE term=? AND storefront=? AND source=? AND day>=? "
        "ORDER BY day DESC LIMIT 1",
        -1, &statement, nullptr);
    const std::string today = Clock::today();
    for (auto _ : state) {
        int found = 0;
        for (const auto& term : s.list) {
            // SQLITE_STATIC makes SQLite keep the pointer without copying the text. That holds
            // here because the term list and `today` outlive each step.
            sqlite3_bind_text(statement, 1, term.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(statement, 2, "us", -1, SQLITE_STATIC);
            sqlite3_bind_text(statement, 3, "appleads_web", -1, SQLITE_STATIC);
            sqlite3_bind_text(statement, 4, today.c_str(), -1, SQLITE_STATIC);
            if (sqlite3_step(statement) == SQLITE_ROW) ++found;
            // A statement must be reset before its parameters can be bound again for the next
            // term.
            sqlite3_reset(statement);
        }
        benchmark::DoNotOptimize(found);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * terms);
}
BENCHMARK(BareLookups)->Unit(benchmark::kMillisecond);

}  // namespace
