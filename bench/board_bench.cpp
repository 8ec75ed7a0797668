// The board's read path at scale: board() for 500 keywords x 52 markets with
// 30 and 365 days of history side by side, the bare SQL of the rows it needs,
// and the typical board (100 x 10 x 365). Databases are generated once into
// the temporary folder and kept for later runs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <string>

#include "stillbrook/board/BoardAssembly.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Records.h"

namespace {

using namespace stillbrook;

// Peak resident memory of the process in kilobytes.
long peakKB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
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
    std::unique_ptr<Repo> repo;
    int64_t app = 0;
    std::vector<std::string> markets;
};

// One app with `keywords` keywords, each read every day in every market; only
// the newest reading carries its top apps.
BoardData& data(int keywords, int marketCount, int days) {
    static std::map<std::string, BoardData> cache;
    std::string name = std::to_string(keywords) + "x" + std::to_string(marketCount) + "x" + std::to_string(days);
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    auto folder = std::filesystem::temp_directory_path() / "tessarine-board-bench";
    std::filesystem::create_directories(folder);
    auto file = folder / (name + ".sqlite");
    bool fresh = !std::filesystem::exists(file);
    BoardData& d = cache[name];
    d.db = std::make_unique<Database>(file.string());
    d.repo = std::make_unique<Repo>(*d.db);
    d.markets = marketCodes(marketCount);
    if (fresh) {
        d.app = d.repo->insertApp("Bench app", std::string("1"), AppKind::mine, d.markets, "");
        std::string last = Clock::today();
        std::string first = Clock::addDays(last, -(days - 1));
        d.db->transaction([&] {
            for (int k = 0; k < keywords; ++k) d.repo->addKeyword(d.app, "phrase number " + std::to_string(k));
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
        d.app = d.repo->apps(AppKind::mine).front().id;
    }
    return d;
}

void runBoard(benchmark::State& state, int keywords, int markets, int days) {
    BoardData& d = data(keywords, markets, days);
    long before = peakKB();
    for (auto _ : state) benchmark::DoNotOptimize(Boards::board(*d.repo, d.app, "ios", false));
    state.counters["peakGrowthMB"] = double(peakKB() - before) / 1024;
}

// The same rows read by bare SQL: each cell's newest reading and its last 12
// days and ranks, stepped through without building any value.
void runBareSQL(benchmark::State& state, int keywords, int markets, int days) {
    BoardData& d = data(keywords, markets, days);
    std::string cells = JSON::encode(d.markets);
    for (auto _ : state) {
        std::size_t rows = 0;
        std::string cte =
            "WITH cell(kid, sf) AS (SELECT k.id, m.value FROM keywords k, json_each(?) m WHERE k.app_id=?)\n";
        d.db->each(cte + "SELECT c.* FROM cell JOIN checks c ON c.id = (SELECT id FROM checks WHERE "
                         "keyword_id=cell.kid AND store='ios' AND storefront=cell.sf ORDER BY day DESC LIMIT 1)",
                   {cells, d.app}, [&rows](Row&&) { ++rows; });
        d.db->each(cte + "SELECT c.day, c.rank FROM cell JOIN checks c ON c.id IN (SELECT id FROM checks WHERE "
                         "keyword_id=cell.kid AND store='ios' AND storefront=cell.sf ORDER BY day DESC LIMIT 12)",
                   {cells, d.app}, [&rows](Row&&) { ++rows; });
        benchmark::DoNotOptimize(rows);
    }
}

void BM_Board_500x52_30days(benchmark::State& s) { runBoard(s, 500, 52, 30); }
void BM_Board_500x52_365days(benchmark::State& s) { runBoard(s, 500, 52, 365); }
void BM_BareSQL_500x52_365days(benchmark::State& s) { runBareSQL(s, 500, 52, 365); }
void BM_Board_typical_100x10_365days(benchmark::State& s) { runBoard(s, 100, 10, 365); }

BENCHMARK(BM_Board_500x52_30days)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Board_500x52_365days)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareSQL_500x52_365days)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Board_typical_100x10_365days)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
