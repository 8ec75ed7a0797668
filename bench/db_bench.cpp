// The board's read path on a generated database (300 keywords, 20
// storefronts, 90 days of readings), the throughput of storing readings, and
// the open of an older file whose update merges many duplicate keywords.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/Migrations.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Records.h"

namespace {

using namespace stillbrook;

constexpr int keywordCount = 300;
constexpr int storefrontCount = 20;
constexpr int dayCount = 90;

std::filesystem::path scratchFolder(const std::string& name) {
    auto folder = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::vector<StoreApp> topApps(int count) {
    std::vector<StoreApp> apps;
    for (int i = 0; i < count; ++i) {
        StoreApp app;
        app.id = std::to_string(1000000000 + i);
        app.name = "Competitor app number " + std::to_string(i);
        app.developer = "Studio " + std::to_string(i);
        app.ratingCount = 1000 * (i + 1);
        app.rating = 4.5;
        app.iconURL =
            "https://is1-ssl.mzstatic.com/image/thumb/Purple/v4/" + std::to_string(i) + "/512x512bb.jpg";
        apps.push_back(std::move(app));
    }
    return apps;
}

// The database of one app as a board reads it, built once per run.
struct BoardData {
    std::filesystem::path folder;
    std::unique_ptr<Database> db;
    std::unique_ptr<RowStores> rows;
    int64_t app = 0;
    std::set<std::string> storefronts;
    std::set<std::string> terms;

    BoardData() : folder(scratchFolder("db_bench")) {
        db = std::make_unique<Database>((folder / "wrenlow.sqlite").string());
        rows = std::make_unique<RowStores>(*db);
        // TESSARINE_BENCH_KEEP names a file that receives a copy of the
        // generated database, for looking at query plans afterwards.
        const char* keep = std::getenv("TESSARINE_BENCH_KEEP");
        std::vector<std::string> markets;
        for (const auto& front : Markets::all()) {
            if (int(markets.size()) == storefrontCount) break;
            markets.push_back(front.code);
        }
        storefronts.insert(markets.begin(), markets.end());
        app = rows->apps.insertApp("Bench Photo", std::string("1234567890"), AppKind::mine, markets, "");

        const std::string today = Clock::today();
        const auto tenApps = topApps(10);
        const auto twoApps = topApps(2);
        db->transaction([&] {
            for (int k = 0; k < keywordCount; ++k) {
                std::string label = "photo keyword " + std::to_string(k);
                int64_t keyword = rows->keywords.addKeyword(app, label);
                terms.insert(label);
                for (int s = 0; s < storefrontCount; ++s) {
                    const std::string& front = markets[s];
                    std::string term = label;
                    if (s % 2 == 1) {  // every other market has its own phrase
                        term = "lokal " + std::to_string(k) + " " + front;
                        rows->keywords.setTerm(keyword, front, term, "ai");
                        terms.insert(term);
                    }
                    for (int d = 0; d < dayCount; ++d) {
                        CheckRecord check;
                        check.keywordId = keyword;
                        check.storefront = front;
                        check.day = Clock::addDays(today, -d);
                        check.term = term;
                        check.rank = (k + s + d) % 60 + 1;
                        check.resultsSeen = 200;
                        check.demand = (k * 7 + s) % 100;
                        check.demandSource = DemandSource::appleAds;
                        check.difficulty = (k * 3 + d) % 100;
                        check.verdict = Verdict::maybe;
                        check.reason = "Middling demand, reachable competition.";
                        // Recent readings carry the full top ten; older ones fewer.
                        check.topApps = d < 7 ? tenApps : twoApps;
                        rows->readings.saveCheck(check, "check");
                        if (d % 7 == 0) {
                            rows->readings.saveInstrument(
                                term, front, "appleads", check.day, (k + d) % 100, std::nullopt,
                                "{\"genre\":\"PHOTO_VIDEO\",\"rank_in_genre\":" + std::to_string(k) + "}");
                        }
                    }
                }
            }
        });
        if (keep && *keep) db->export_(keep, true);
    }

    ~BoardData() {
        rows.reset();
        db.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

BoardData& boardData() {
    static BoardData data;
    return data;
}

// Each cell's newest reading, answered from the checks table's unique index.
void BM_latestChecks(benchmark::State& state) {
    auto& data = boardData();
    for (auto _ : state) benchmark::DoNotOptimize(data.rows->readings.latestChecks(data.app, "ios"));
}
BENCHMARK(BM_latestChecks)->Unit(benchmark::kMillisecond);

void BM_termsForApp(benchmark::State& state) {
    auto& data = boardData();
    for (auto _ : state) benchmark::DoNotOptimize(data.rows->keywords.termsForApp(data.app));
}
BENCHMARK(BM_termsForApp)->Unit(benchmark::kMillisecond);

void BM_instrumentsLatest(benchmark::State& state) {
    auto& data = boardData();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            data.rows->readings.instrumentsLatest(data.terms, data.storefronts, "appleads", 70));
    }
    state.counters["terms"] = double(data.terms.size());
}
BENCHMARK(BM_instrumentsLatest)->Unit(benchmark::kMillisecond);

void BM_historyForApp(benchmark::State& state) {
    auto& data = boardData();
    bool withTopApps = state.range(0) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(data.rows->readings.historyForApp(data.app, "ios", withTopApps));
}
BENCHMARK(BM_historyForApp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Storing readings one by one, as a check job does (each its own commit).
void BM_saveCheck(benchmark::State& state) {
    auto folder = scratchFolder("db_bench_write");
    {
        Database db((folder / "wrenlow.sqlite").string());
        RowStores rows(db);
        int64_t app = rows.apps.insertApp("Writer", std::nullopt, AppKind::mine, {"us"}, "");
        std::vector<int64_t> keywords;
        for (int k = 0; k < keywordCount; ++k)
            keywords.push_back(rows.keywords.addKeyword(app, "kw " + std::to_string(k)));
        const auto tenApps = topApps(10);
        const std::string today = Clock::today();
        int64_t n = 0;
        for (auto _ : state) {
            CheckRecord check;
            check.keywordId = keywords[n % keywordCount];
            check.storefront = "us";
            check.day = Clock::addDays(today, -int(n / keywordCount));
            check.term = "kw";
            check.rank = int(n % 50);
            check.topApps = tenApps;
            rows.readings.saveCheck(check, "check");
            ++n;
        }
        state.SetItemsProcessed(n);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_saveCheck)->Unit(benchmark::kMicrosecond);

// A schema-9 file in which racing adds stored every phrase of an app twice:
// `groups` pairs of keywords in other letter case, their readings spread over
// three markets and as many days as it takes, both copies read on the same
// days (so every reading of a copy meets one of its kept keyword).
std::filesystem::path versionNineFile(const std::filesystem::path& folder, int groups, int readings) {
    const auto path = folder / "version9.sqlite";
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto exec = [raw](const std::string& sql) { sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr); };
    exec("PRAGMA journal_mode=WAL; BEGIN; CREATE TABLE schema_version(v INTEGER NOT NULL)");
    for (int step = 1; step <= 9; ++step) {
        exec(std::string(Migrations::steps[static_cast<std::size_t>(step - 1)]));
        exec("INSERT INTO schema_version(v) VALUES(" + std::to_string(step) + ")");
    }
    const int keywords = 2 * groups;
    const int perKeyword = readings / keywords;
    exec("INSERT INTO apps(id,name,created) VALUES(1,'A','x')");
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < " +
         std::to_string(keywords) +
         ") INSERT INTO keywords(id,app_id,label,created) SELECT i, 1, CASE i % 2 WHEN 1 THEN 'phrase ' "
         "ELSE 'Phrase ' END || ((i+1)/2), 'x' FROM n");
    exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < " +
         std::to_string(keywords * perKeyword - 1) +
         ") INSERT INTO checks(keyword_id,storefront,store,day,checked_at,term,rank) SELECT 1 + i / " +
         std::to_string(perKeyword) +
         ", CASE i % 3 WHEN 0 THEN 'us' WHEN 1 THEN 'gb' ELSE 'de' END, 'ios', "
         "date('2024-01-01', '+' || ((i % " +
         std::to_string(perKeyword) + ") / 3) || ' days'), '2024-01-01T08:00:00Z', 't', i % 200 FROM n");
    exec("COMMIT");
    sqlite3_close_v2(raw);
    return path;
}

// Opening a schema-9 file with 2,000 duplicate groups and 240,000 readings
// until the first answer: the safety backup, then the update that merges
// every pair. Each run opens a fresh copy of the file.
void BM_openVersionNineWithDuplicates(benchmark::State& state) {
    const auto folder = scratchFolder("db_bench_update");
    const auto source = versionNineFile(folder, int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        const auto run = folder / "run";
        std::filesystem::remove_all(run);
        std::filesystem::create_directories(run);
        std::filesystem::copy_file(source, run / "wrenlow.sqlite");
        state.ResumeTiming();
        Database db((run / "wrenlow.sqlite").string());
        benchmark::DoNotOptimize(db.scalar("SELECT COUNT(*) FROM keywords").int_());
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_openVersionNineWithDuplicates)
    ->Args({2000, 240000})
    ->Args({200, 24000})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
