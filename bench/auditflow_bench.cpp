// The listing audit's reads that run often, each beside the bare work it
// cannot avoid, in one run so both meet the same machine state:
// - JudgeNothingPendingVsReads: judgeChanges of an app whose change log holds
//   only final verdicts, against the app read and the change-log read it
//   needs (goal: ratioToReads at most 2).
// - FunnelSummaryVsGroupBy: funnelSummary over a year of 60 territories and
//   three sources, against the same GROUP BY on a bare SQLite connection
//   (goal: ratioToBare at most 1.5).
#include <sqlite3.h>
#include <time.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "FacadeStorage.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/publishing/PublishRecords.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/secrets/MemorySecretStore.h"
#include "stillbrook/store/DayCache.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/TimeSource.h"

using namespace stillbrook;

namespace {

// Measures two facade reads against the plain work behind them, by adding up the processor time of
// each side separately within one loop. Each benchmark builds its own scratch facade, seeds it,
// alternates the two sides, and reports the quotient of the two sums as a counter. The time the
// benchmark library prints covers both sides together, so the counter is the figure to compare
// with the goal. The clock read here counts the calling thread only: waiting is left out, and so
// is work done on other threads.
double threadCPUms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A facade over a scratch folder whose outside services answer nothing.
struct Scratch {
    // The clock it fixes is global to the process, so two of these must not be alive at once: the
    // first to go would release the clock under the other.
    std::filesystem::path dir;
    std::unique_ptr<Wrenlow> w;
    std::int64_t app = 0;

    explicit Scratch(const std::string& name)
        : dir(std::filesystem::temp_directory_path() /
              ("tessarine-bench-" + name + "-" + std::to_string(::getpid()))) {
        // The library may call a benchmark function several times while it settles on an iteration
        // count, and the folder name is the same each time, so every construction starts from an
        // empty folder.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Comes before the services because the fake time below is created from this value and
        // dereferences it.
        Clock::fixedNow =
            Moment(std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + std::chrono::hours{12});
        auto nowhere = std::make_shared<MockTransport>([](const HTTPRequest&) {
            return HTTPResponse{500, {}, ""};
        });
        auto store = std::make_shared<StoreClient>(nowhere, std::make_shared<DayCache>(dir / "cache"), 0,
                                                   std::make_shared<FakeTime>(*Clock::fixedNow), nullptr);
        auto ai = std::make_shared<AIRunner>(nowhere, 1, nullptr, nullptr);
        w = std::make_unique<Wrenlow>((dir / "wrenlow.sqlite").string(), store, ai,
                                      std::make_shared<MemorySecretStore>(), nowhere);
        app = rowsOf(*w).apps.insertApp("Lumen", std::string("1"), AppKind::mine, {"us", "gb", "de"}, "");
    }
    ~Scratch() {
        // Closes the facade while its folder still exists, then lets the clock run again for
        // whatever benchmark follows.
        w.reset();
        Clock::fixedNow.reset();
        std::filesystem::remove_all(dir);
    }
};

void JudgeNothingPendingVsReads(benchmark::State& state) {
    Scratch s("judge");
    // The 200 changes fall on consecutive days from 2025-01-01 to 2025-07-19, all well before the
    // fixed day in December 2026.
    for (int i = 0; i < 200; ++i) {
        auto id =
            rowsOf(*s.w).audits.logChange(s.app, Clock::addDays("2025-01-01", i), "ios", std::string("en-US"),
                                          "keywords", std::string("a"), std::string("b"), "app");
        // Marks each entry final, half of them "worked" and half "flat". An entry without a final
        // verdict would give judgeChanges something to judge, and the ratio would no longer
        // describe the idle case.
        rowsOf(*s.w).audits.setVerdict(id, i % 2 ? "worked" : "flat", "final");
    }
    double judgeMs = 0, readsMs = 0;
    for (auto _ : state) {
        double start = threadCPUms();
        // Runs on the same app in each pass, and the two reads after it fetch that app and its
        // whole change log.
        s.w->audits().judgeChanges(s.app);
        judgeMs += threadCPUms() - start;
        start = threadCPUms();
        benchmark::DoNotOptimize(rowsOf(*s.w).apps.app(s.app));
        benchmark::DoNotOptimize(rowsOf(*s.w).audits.changes(s.app));
        readsMs += threadCPUms() - start;
    }
    // With 3 ms of judging against 2 ms of reads the counter shows 1.5. The check avoids a
    // division by zero when no time was recorded.
    if (readsMs > 0) state.counters["ratioToReads"] = judgeMs / readsMs;
}
BENCHMARK(JudgeNothingPendingVsReads)->Unit(benchmark::kMicrosecond);

void FunnelSummaryVsGroupBy(benchmark::State& state) {
    Scratch s("funnel");
    Database& db = dbOf(*s.w);
    // Commits 65,700 rows at once (365 days x 60 territories x 3 sources).
    db.transaction([&] {
        for (int d = 0; d < 365; ++d) {
            // The last day, offset 364, is 2026-12-15, which is the fixed today. The seeded year
            // therefore ends on the day the summary counts back from.
            const std::string day = Clock::addDays("2025-12-16", d);
            for (int t = 0; t < 60; ++t) {
                for (const char* source : {"App Store search", "App Store browse", "Web referrer"})
                    rowsOf(*s.w).funnel.saveFunnel(s.app, day, "t" + std::to_string(t), source, 100 + t, 20,
                                                   10, 3);
            }
        }
    });
    sqlite3* bare = nullptr;
    // Opened after the transaction has committed, so this separate connection sees all the seeded
    // rows.
    sqlite3_open_v2(db.path().c_str(), &bare, SQLITE_OPEN_READONLY, nullptr);
    const char* sql =
        "SELECT source_type, SUM(impressions) i, SUM(page_views) p, SUM(page_views_after_impression) pa, "
        "SUM(downloads) d FROM funnel WHERE app_id=? AND date>=? GROUP BY source_type ORDER BY i DESC";
    // Gives 2025-12-15, one day before the first seeded row, so the bare query groups the full
    // set.
    const std::string from = Clock::addDays(Clock::today(), -365);
    double summaryMs = 0, bareMs = 0;
    for (auto _ : state) {
        double start = threadCPUms();
        benchmark::DoNotOptimize(s.w->publishing().funnelSummary(s.app, 365, std::nullopt));
        summaryMs += threadCPUms() - start;
        start = threadCPUms();
        sqlite3_stmt* stmt = nullptr;
        // Preparing and finalizing happen inside the measured span, so the bare side pays for
        // compiling its SQL in every pass.
        sqlite3_prepare_v2(bare, sql, -1, &stmt, nullptr);
        sqlite3_bind_int64(stmt, 1, s.app);
        sqlite3_bind_text(stmt, 2, from.c_str(), -1, SQLITE_TRANSIENT);
        // Reads a column of each group and keeps the sum, so that the result rows are really used.
        std::int64_t sum = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) sum += sqlite3_column_int64(stmt, 1);
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(sum);
        bareMs += threadCPUms() - start;
    }
    sqlite3_close(bare);
    if (bareMs > 0) state.counters["ratioToBare"] = summaryMs / bareMs;
}
BENCHMARK(FunnelSummaryVsGroupBy)->Unit(benchmark::kMillisecond);

}  // namespace
