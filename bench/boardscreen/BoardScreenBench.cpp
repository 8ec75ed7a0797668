// The board screen at scale. Goals, read side by side in one run: the scroll
// frames (sideways and down) of a 500 keywords x 52 markets board within
// 1.3 x those of a 20 x 5 board in the same 1440 x 900 window; board
// published to first paint within 2 x; the big board's window under 250 MB
// resident (counter rss_MB). The databases are generated once into the
// temporary folder and kept for later runs.
#include <benchmark/benchmark.h>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "FacadeStorage.h"
#include "quillmere/board/BoardGrid.h"
#include "quillmere/board/BoardView.h"
#include "quillmere/model/AppModel.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Records.h"
#include "stillbrook/secrets/MemorySecretStore.h"

namespace {

using namespace stillbrook;
namespace fs = std::filesystem;

// Times scrolling and first paint of the board view on real widgets, for a small and a large
// board. A fixture supplies a database file and a model with its board already loaded, and is kept
// for the life of the process, so loading stays out of the timings. A new view is then built on
// that model for each scroll run, or for each iteration when the first paint is measured. Painting
// is forced on the spot instead of being left to the event loop, so its cost falls inside the
// measured span. Resident memory is that of the whole process, or -1 when the system does not
// report it.
double residentMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

// The model is declared after the facade it works on, so it is destroyed first.
struct Fixture {
    std::shared_ptr<Wrenlow> core;
    std::unique_ptr<quillmere::AppModel> model;
    std::int64_t app = 0;
};

// A database of `keywords` x `markets` readings, made once.
Fixture& fixture(int keywords, int markets) {
    // Callers hold references into this map. Adding an entry to a std::map does not move the
    // others, so those references stay valid.
    static std::map<std::pair<int, int>, Fixture> made;
    auto key = std::pair{keywords, markets};
    if (auto it = made.find(key); it != made.end()) return it->second;
    const fs::path path = fs::temp_directory_path() / ("tessarine-board-screen-" + std::to_string(keywords) +
                                                       "x" + std::to_string(markets) + ".sqlite");
    // A file left by a run stopped while it was filling is made again.
    bool fresh = !fs::exists(path);
    if (!fresh) {
        // Lives only in this block, so the file is closed again before it may be deleted below.
        Wrenlow existing(path.string(), nullptr, nullptr, std::make_shared<MemorySecretStore>(), nullptr);
        auto apps = rowsOf(existing).apps.apps();
        // Filling is a single transaction, so a run stopped halfway leaves no app at all. The
        // keyword count also catches a file whose contents do not fit the requested size.
        fresh =
            apps.empty() || int(rowsOf(existing).keywords.keywords(apps.front().id, true).size()) != keywords;
    }
    // The write-ahead log and shared-memory files go too, since they belong to the old database
    // and must not be found beside a new one.
    if (fresh)
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path.string() + suffix);
    Fixture f;
    f.core = std::make_shared<Wrenlow>(path.string(), nullptr, nullptr, std::make_shared<MemorySecretStore>(),
                                       nullptr);
    std::vector<std::string> codes;
    for (const auto& front : Markets::all())
        if (int(codes.size()) < markets) codes.push_back(front.code);
    if (fresh) {
        // One immediate transaction: 26,000 readings in one commit instead of
        // one synced commit each.
        dbOf(*f.core).transaction([&] {
            f.app = rowsOf(*f.core).apps.insertApp("Bench", "1000000001", AppKind::mine, codes, "");
            for (int k = 0; k < keywords; ++k) {
                auto id = rowsOf(*f.core).keywords.addKeyword(f.app, "keyword " + std::to_string(k), "all",
                                                              k % 7 ? "idea" : "listing");
                for (std::size_t m = 0; m < codes.size(); ++m) {
                    CheckRecord r;
                    r.keywordId = id;
                    r.storefront = codes[m];
                    r.day = Clock::today();
                    r.term = "keyword " + std::to_string(k);
                    // Leaves the rank empty when k + m is a multiple of 3, so about a third of the
                    // cells have none. Keyword 1 in the first market gets rank 8, and the ranks
                    // stay within 1 to 180.
                    if ((k + int(m)) % 3) r.rank = 1 + (k * 7 + int(m)) % 180;
                    r.resultsSeen = 200;
                    r.demand = (k * 13 + int(m)) % 90;
                    r.demandSource = DemandSource::autocomplete;
                    r.difficulty = (k * 17 + int(m)) % 100;
                    rowsOf(*f.core).readings.saveCheck(r, "bench");
                }
            }
        });
    } else {
        f.app = rowsOf(*f.core).apps.apps().front().id;
    }
    f.model = std::make_unique<quillmere::AppModel>(f.core, true, f.app, std::nullopt);
    // The board arrives through the event loop, so events are processed until the model is idle
    // and has one. Without this wait a view could be timed on an empty screen.
    while (f.model->busy() || !f.model->shown().board())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return made.emplace(key, std::move(f)).first->second;
}

// The view keeps working on the fixture's models, so it must be destroyed before them. The callers
// hold it as a local, while the fixtures are static.
std::unique_ptr<quillmere::BoardView> screen(Fixture& f) {
    auto view = std::make_unique<quillmere::BoardView>(f.model->shown(), f.model->sheets(), f.model->checks(),
                                                       f.model->settingsModel(), f.model->boardModel(),
                                                       *f.model, *f.model, *f.model);
    // 1200 x 780, the part of the window left for the board after 240 across and 120 down are
    // taken off.
    view->resize(1440 - 240, 900 - 120);
    view->show();
    QApplication::processEvents();
    return view;
}

// Moves the bar one step per iteration and repaints, turning round at either end so that any
// number of iterations can run.
void scroll(benchmark::State& state, bool sideways) {
    auto& f = fixture(int(state.range(0)), int(state.range(1)));
    auto view = screen(f);
    QAbstractScrollArea* grid = view->grid();
    QScrollBar* bar = sideways ? grid->horizontalScrollBar() : grid->verticalScrollBar();
    int step = 24;
    for (auto _ : state) {
        int next = bar->value() + step;
        // With a maximum of 100 and the bar at 96, the next position 120 is too far, so the step
        // becomes -24 and the bar goes to 72.
        if (next > bar->maximum() || next < 0) {
            step = -step;
            next = bar->value() + step;
        }
        // The clamp matters when the range is shorter than a step. With a maximum of 0 both
        // directions overshoot, the bar stays at 0 and the iteration still measures a repaint.
        bar->setValue(std::clamp(next, 0, bar->maximum()));
        // repaint() paints before it returns, whereas update() would only queue the paint for the
        // event loop and leave it out of the timing.
        grid->viewport()->repaint();
    }
    // Read while the view is still alive, so its memory is included.
    state.counters["rss_MB"] = residentMB();
}

void BM_ScrollDown(benchmark::State& state) {
    scroll(state, false);
}
void BM_ScrollSideways(benchmark::State& state) {
    scroll(state, true);
}

void BM_PublishToFirstPaint(benchmark::State& state) {
    auto& f = fixture(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto view = screen(f);
        view->grid()->viewport()->repaint();
        // The span runs from building the view to the end of its repaint. The view is destroyed
        // after this call, so with manual timing its teardown is not counted.
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["rss_MB"] = residentMB();
}

// The arguments are keywords, then markets, in the order the fixture takes them.
BENCHMARK(BM_ScrollDown)->Args({20, 5})->Args({500, 52})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollSideways)->Args({20, 5})->Args({500, 52})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PublishToFirstPaint)
    ->Args({20, 5})
    ->Args({500, 52})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
