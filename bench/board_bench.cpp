// The board's read path at scale: board() for 500 keywords x 52 markets with
// 30 and 365 days of history, each next to the bare SQL of the rows it needs
// in the same run (goal: ratioToBareSQL at most 2, peakGrowthMB under 150),
// and the typical board (100 x 10 x 365). Databases are generated once into
// the temporary folder and kept for later runs.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "stillbrook/board/BoardAssembly.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Records.h"

namespace {

using namespace stillbrook;

// Resident memory in kilobytes: the peak since the last resetPeak(), or now.
long statusKB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// Starts the peak over from the present size, so that each benchmark shows
// its own growth rather than the process's highest mark so far.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double threadCPUms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

std::vector<std::string> marketCodes(int count) {
    std::vector<std::string> out;
    for (const auto& s : Markets::all()) {
        if (int(out.size()) == count) break;
        out.push_back(s.code);
    }
    return out;
}

// The top apps of a newest reading: ten competitors, as a check stores them.
std::string topApps() {
    std::vector<StoreApp> apps;
    for (int i = 0; i < 10; ++i) {
        StoreApp a;
        a.id = std::to_string(1000000 + i);
        a.name = "Competitor app number " + std::to_string(i);
        a.ratingCount = 5000 * (i + 1);
        apps.push_back(a);
    }
    return JSON::encode(apps);
}

struct BoardData {
    std::unique_ptr<Database> db;
    std::unique_ptr<RowStores> repo;
    int64_t app = 0;
    std::vector<std::string> markets;
};

// One app with `keywords` keywords, each read every day in every market; only
// the newest reading carries its top apps.
BoardData& data(int keywords, int marketCount, int days) {
    static std::map<std::string, BoardData> cache;
    std::string name =
        std::to_string(keywords) + "x" + std::to_string(marketCount) + "x" + std::to_string(days);
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    auto folder = std::filesystem::temp_directory_path() / "tessarine-board-bench";
    std::filesystem::create_directories(folder);
    auto file = folder / (name + ".sqlite");
    bool fresh = !std::filesystem::exists(file);
    BoardData& d = cache[name];
    d.db = std::make_unique<Database>(file.string());
    d.repo = std::make_unique<RowStores>(*d.db);
    d.markets = marketCodes(marketCount);
    if (fresh) {
        d.app = d.repo->apps.insertApp("Bench app", std::string("1"), AppKind::mine, d.markets, "");
        std::string last = Clock::today();
        std::string first = Clock::addDays(last, -(days - 1));
        d.db->transaction([&] {
            for (int k = 0; k < keywords; ++k)
                d.repo->keywords.addKeyword(d.app, "phrase number " + std::to_string(k));
            d.db->run(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i+1<?)\n"
                "INSERT INTO checks(keyword_id,storefront,store,day,checked_at,term,rank,results_seen,demand,"
                "demand_source,difficulty,verdict,top_apps,source)\n"
                "SELECT k.id, m.value, 'ios', date(?, '+' || n.i || ' days'), 'x', k.label, "
                "CASE WHEN (k.id + n.i) % 7 = 0 THEN NULL ELSE 1 + (k.id * 7 + n.i) % 60 END, 50, 30, "
                "'autocomplete', 40, 'maybe', CASE WHEN n.i = ? THEN ? ELSE '[]' END, 'check'\n"
                "FROM keywords k, json_each(?) m, n WHERE k.app_id=?",
                {days, first, days - 1, topApps(), JSON::encode(d.markets), d.app});
        });
    } else {
        d.app = d.repo->apps.apps(AppKind::mine).front().id;
    }
    return d;
}

// The same rows read by bare SQL: each cell's newest reading and its last 12
// days and ranks, stepped through without building any value.
std::size_t bareSQL(BoardData& d) {
    std::size_t rows = 0;
    std::string cells = JSON::encode(d.markets);
    std::string cte =
        "WITH cell(kid, sf) AS (SELECT k.id, m.value FROM keywords k, json_each(?) m WHERE k.app_id=?)\n";
    d.db->each(cte +
                   "SELECT c.* FROM cell JOIN checks c ON c.id = (SELECT id FROM checks WHERE "
                   "keyword_id=cell.kid AND store='ios' AND storefront=cell.sf ORDER BY day DESC LIMIT 1)",
               {cells, d.app}, [&rows](Row&&) { ++rows; });
    d.db->each(cte +
                   "SELECT c.day, c.rank FROM cell JOIN checks c ON c.id IN (SELECT id FROM checks WHERE "
                   "keyword_id=cell.kid AND store='ios' AND storefront=cell.sf ORDER BY day DESC LIMIT 12)",
               {cells, d.app}, [&rows](Row&&) { ++rows; });
    return rows;
}

// The board, and with `sideBySide` the bare SQL in the same loop (outside the
// timing): bareSQLms is its processor time and ratioToBareSQL the board's
// processor time over it. The two take turns at going first, so that neither
// always finds the pages the other just read. peakGrowthMB is the highest
// resident size during the loop over the size before it.
void runBoard(benchmark::State& state, int keywords, int markets, int days, bool sideBySide) {
    BoardData& d = data(keywords, markets, days);
    double boardMs = 0, bareMs = 0;
    auto bare = [&] {
        state.PauseTiming();
        double start = threadCPUms();
        benchmark::DoNotOptimize(bareSQL(d));
        bareMs += threadCPUms() - start;
        state.ResumeTiming();
    };
    malloc_trim(0);  // what earlier benchmarks freed is not counted as present
    resetPeak();
    long before = statusKB("VmRSS:");
    bool bareFirst = false;
    for (auto _ : state) {
        if (sideBySide && bareFirst) bare();
        double start = threadCPUms();
        benchmark::DoNotOptimize(Boards::board(*d.repo, d.app, "ios", false));
        boardMs += threadCPUms() - start;
        if (sideBySide && !bareFirst) bare();
        bareFirst = !bareFirst;
    }
    state.counters["peakGrowthMB"] = double(statusKB("VmHWM:") - before) / 1024;
    if (sideBySide && bareMs > 0) {
        state.counters["bareSQLms"] = bareMs / double(state.iterations());
        state.counters["ratioToBareSQL"] = boardMs / bareMs;
    }
}

void runBareSQL(benchmark::State& state, int keywords, int markets, int days) {
    BoardData& d = data(keywords, markets, days);
    for (auto _ : state) benchmark::DoNotOptimize(bareSQL(d));
}

void BM_Board_500x52_30days(benchmark::State& s) {
    runBoard(s, 500, 52, 30, true);
}
void BM_Board_500x52_365days(benchmark::State& s) {
    runBoard(s, 500, 52, 365, true);
}
void BM_BareSQL_500x52_365days(benchmark::State& s) {
    runBareSQL(s, 500, 52, 365);
}
void BM_Board_typical_100x10_365days(benchmark::State& s) {
    runBoard(s, 100, 10, 365, true);
}

BENCHMARK(BM_Board_500x52_30days)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_Board_500x52_365days)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_BareSQL_500x52_365days)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Board_typical_100x10_365days)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
