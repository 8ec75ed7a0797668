// The step at the end of a check run over 5,000 cells (100 keywords x 50
// markets, every reading compared with the day before).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "stillbrook/alerts/RankAlerts.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Records.h"

namespace {

using namespace stillbrook;

// Seeds a scratch database with 100 keywords in 50 markets, two consecutive days each, then times
// the alert step that runs over those readings. The seeding and the alert settings come first and
// stay outside the timing. The loop repeats one call on the same rows, so state that the call
// leaves behind has to be put back before each pass.
void BM_FinishRunAlerts_5000cells(benchmark::State& state) {
    auto folder = std::filesystem::temp_directory_path() / ("alerts_bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    Database db((folder / "wrenlow.sqlite").string());
    RowStores repo(db);
    std::vector<std::string> markets;
    for (const auto& s : Markets::all())
        if (markets.size() < 50) markets.push_back(s.code);
    int64_t app = repo.apps.insertApp("Bench app", std::string("1"), AppKind::mine, markets, "");
    // One transaction holds all 10,000 readings (100 x 50 x 2), instead of a commit for each.
    db.transaction([&] {
        for (int k = 0; k < 100; ++k) {
            int64_t id = repo.keywords.addKeyword(app, "phrase " + std::to_string(k), "all",
                                                  k % 2 ? "listing" : "idea");
            for (const auto& m : markets) {
                for (int day = 0; day < 2; ++day) {
                    CheckRecord c;
                    c.keywordId = id;
                    c.storefront = m;
                    c.day = day ? "2026-03-02" : "2026-03-01";
                    c.term = "phrase " + std::to_string(k);
                    // Keyword 5 goes from rank 36 to 16, while multiples of 10 keep their rank (10
                    // gives 31 on both days), so changed and unchanged cells are both present.
                    c.rank = day ? 1 + (k * 3) % 40 : 1 + (k * 7) % 40;
                    c.resultsSeen = 50;
                    repo.readings.saveCheck(c, "check");
                }
            }
        }
    });
    AlertSettings settings;
    settings.enabled = true;
    RankAlerts alerts(repo);
    alerts.saveAlertSettings(settings);
    CellRunParams params;
    params.store = "ios";
    params.since = "2000-01-01T00:00:00Z";
    for (auto _ : state) {
        // Clears what an earlier pass may have stored under this key, so that passes start alike.
        // This write is part of the measured time.
        repo.settings.setKV("alerts.notified", std::nullopt);
        benchmark::DoNotOptimize(alerts.finishRunAlerts(app, params, [](const AlertNote&) { return true; }));
    }
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_FinishRunAlerts_5000cells)->Unit(benchmark::kMillisecond);

}  // namespace
