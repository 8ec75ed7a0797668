// The keyword report at scale: data, HTML and CSV of 200 keywords x 20
// markets with 365 days of history, next to the same with 30 days in the same
// run (goal: ratioTo30days at most 1.3: a report must not grow with the days
// kept). Databases are generated once into the temporary folder.
#include <benchmark/benchmark.h>
#include <time.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "FacadeStorage.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/reports/ReportExport.h"
#include "stillbrook/secrets/MemorySecretStore.h"

namespace {

using namespace stillbrook;

constexpr int keywordCount = 200;
constexpr int marketCount = 20;

double threadCPUms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Portfolio {
    std::unique_ptr<Wrenlow> core;
    std::int64_t app = 0;
};

// One app whose keywords were read every day in every market for `days` days
// up to today, written day after day as check runs write them; a reading in
// seven has no rank.
Portfolio& portfolio(int days) {
    static std::map<int, Portfolio> cache;
    static const bool frozen = [] {
        Clock::fixedNow = Clock::utcDate("2026-06-01");
        return true;
    }();
    (void)frozen;
    auto it = cache.find(days);
    if (it != cache.end()) return it->second;
    auto folder =
        std::filesystem::temp_directory_path() / ("tessarine-reports-bench-" + std::to_string(days));
    std::filesystem::remove_all(folder);
    Portfolio& p = cache[days];
    p.core = std::make_unique<Wrenlow>((folder / "wrenlow.sqlite").string(), nullptr, nullptr,
                                       std::make_shared<MemorySecretStore>(), nullptr);
    std::vector<std::string> markets;
    for (const auto& s : Markets::all()) {
        if (int(markets.size()) == marketCount) break;
        markets.push_back(s.code);
    }
    RowStores& rows = rowsOf(*p.core);
    p.app = rows.apps.insertApp("Bench app: reports", std::string("1"), AppKind::mine, markets, "");
    const std::string first = Clock::addDays(Clock::today(), -(days - 1));
    dbOf(*p.core).transaction([&] {
        for (int k = 0; k < keywordCount; ++k)
            rows.keywords.addKeyword(p.app, "phrase number " + std::to_string(k));
        dbOf(*p.core).run(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i+1<?)\n"
            "INSERT INTO checks(keyword_id,storefront,store,day,checked_at,term,rank,results_seen,demand,"
            "demand_source,difficulty,verdict,reason,top_apps,source)\n"
            "SELECT k.id, m.value, 'ios', date(?, '+' || n.i || ' days'), 'x', k.label, "
            "CASE WHEN (k.id + n.i) % 7 = 0 THEN NULL ELSE 1 + (k.id * 7 + n.i) % 60 END, 50, 30, "
            "'autocomplete', 40, 'maybe', 'Within reach', '[]', 'check'\n"
            "FROM keywords k, json_each(?) m, n WHERE k.app_id=? ORDER BY n.i, k.id, m.key",
            {days, first, JSON::encode(markets), p.app});
    });
    return p;
}

// Data, HTML and CSV of the report since 30 days ago; the bytes written.
std::size_t report(Portfolio& p) {
    const ReportData data = p.core->reports().reportData(p.app, "ios", Clock::addDays(Clock::today(), -30));
    return ReportExport::html(data).size() + ReportExport::csv(data).size();
}

// The 365-day report, and beside it (outside the timing) the 30-day one;
// ratioTo30days is the first's processor time over the second's. They take
// turns at going first.
void BM_Report_200x20_365days(benchmark::State& state) {
    Portfolio& year = portfolio(365);
    Portfolio& month = portfolio(30);
    double yearMs = 0, monthMs = 0;
    bool monthFirst = false;
    auto runMonth = [&] {
        state.PauseTiming();
        double start = threadCPUms();
        benchmark::DoNotOptimize(report(month));
        monthMs += threadCPUms() - start;
        state.ResumeTiming();
    };
    for (auto _ : state) {
        if (monthFirst) runMonth();
        double start = threadCPUms();
        benchmark::DoNotOptimize(report(year));
        yearMs += threadCPUms() - start;
        if (!monthFirst) runMonth();
        monthFirst = !monthFirst;
    }
    state.counters["30daysMs"] = monthMs / double(state.iterations());
    if (monthMs > 0) state.counters["ratioTo30days"] = yearMs / monthMs;
    // The board the report starts from, alone (after the timed loop): how
    // much of the growth is its.
    double start = threadCPUms();
    benchmark::DoNotOptimize(year.core->reports().board(year.app, "ios", false));
    const double boardYear = threadCPUms() - start;
    start = threadCPUms();
    benchmark::DoNotOptimize(month.core->reports().board(month.app, "ios", false));
    const double boardMonth = threadCPUms() - start;
    state.counters["boardMs"] = boardYear;
    if (boardMonth > 0) state.counters["boardRatioTo30days"] = boardYear / boardMonth;
}

void BM_Report_200x20_30days(benchmark::State& state) {
    Portfolio& month = portfolio(30);
    for (auto _ : state) benchmark::DoNotOptimize(report(month));
}

BENCHMARK(BM_Report_200x20_365days)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_Report_200x20_30days)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
