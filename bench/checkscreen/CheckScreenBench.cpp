// The window while another process checks the shown app, cell by cell: the
// main window showing a board of 10 keywords in 2 markets, and for scale one
// of 500 keywords in 52 markets (Qt's off-screen platform),
// and a `sqlite3` process storing one reading every half second with its
// job's progress, as a check run in another process does. Goals, read side
// by side in one run: the window's CPU during the check of 20 cells at most
// twice its CPU when idle for the same time (counter cpu_ratio), and every
// reading shown within 1.5 s of its storing (counter slowest_show_ms); the
// window's CPU a reading at most 5 ms at any board size (cpu_ms_a_reading).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FacadeStorage.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/window/MainWindow.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Records.h"
#include "stillbrook/secrets/MemorySecretStore.h"

extern char** environ;

namespace {

using namespace stillbrook;
namespace fs = std::filesystem;

// The run checks 20 cells: the first ten keywords in the first two markets.
constexpr int checkedKeywords = 10;
constexpr int checkedMarkets = 2;
constexpr int readingEveryMs = 500;

// User and system CPU of this process so far, in milliseconds.
double cpuMs() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(use.ru_utime) + ms(use.ru_stime);
}

// CPU of the calling thread so far, in milliseconds.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double wallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Runs the event loop for the time given, sleeping while it has nothing to do.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// `sqlite3` on the database, fed statements over its standard input.
class Writer {
public:
    explicit Writer(const std::string& path) {
        int in[2];
        if (pipe(in) != 0) std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        std::vector<char*> args = {const_cast<char*>("/usr/bin/sqlite3"), const_cast<char*>(path.c_str()),
                                   nullptr};
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        input_ = in[1];
        send(".timeout 5000");
    }
    ~Writer() {
        close(input_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    void send(const std::string& line) {
        const std::string text = line + "\n";
        if (write(input_, text.data(), text.size()) < 0) std::abort();
    }

private:
    pid_t pid_ = 0;
    int input_ = -1;
};

struct Fixture {
    fs::path dir;
    std::vector<std::string> markets;
    std::shared_ptr<Wrenlow> core;
    std::int64_t app = 0;
    std::vector<std::int64_t> keywordIds;
};

// The folder the run's database lives in: TESSARINE_CHECK_SCREEN_DIR when
// set (two builds timed side by side, or two people on one machine, must not
// share one), else one under the temporary folder. It is emptied first.
fs::path benchFolder() {
    if (const char* dir = std::getenv("TESSARINE_CHECK_SCREEN_DIR"); dir && *dir) return fs::path(dir);
    return fs::temp_directory_path() / "tessarine-check-screen";
}

// A fresh database: the app, its keywords and yesterday's readings, no
// automatic checks and a listing read just now (nothing else runs).
Fixture makeFixture(int keywords, int marketCount) {
    std::vector<std::string> markets;
    for (const auto& front : Markets::all())
        if (int(markets.size()) < marketCount) markets.push_back(front.code);
    Fixture f;
    f.dir = benchFolder();
    fs::remove_all(f.dir);
    fs::create_directories(f.dir);
    f.core = std::make_shared<Wrenlow>((f.dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                       std::make_shared<MemorySecretStore>(), nullptr);
    RowStores& repo = rowsOf(*f.core);
    dbOf(*f.core).transaction([&] {
        f.app = repo.apps.insertApp("Bench", "1000000001", AppKind::mine, markets, "");
        dbOf(*f.core).run("UPDATE apps SET last_fetched=?, last_checked=? WHERE id=?",
                          {Clock::nowISO(), Clock::nowISO(), f.app});
        for (int k = 0; k < keywords; ++k) {
            auto id = repo.keywords.addKeyword(f.app, "keyword " + std::to_string(k), "all", "idea");
            f.keywordIds.push_back(id);
            for (const auto& market : markets) {
                CheckRecord r;
                r.keywordId = id;
                r.storefront = market;
                r.day = Clock::addDays(Clock::today(), -1);
                r.term = "keyword " + std::to_string(k);
                r.rank = 20 + k;
                r.resultsSeen = 200;
                r.difficulty = 40;
                repo.readings.saveCheck(r, "bench");
            }
        }
    });
    f.core->setup().updateSettings([](WrenlowSettings& s) { s.autoCheck = AutoCheck::off; });
    f.markets = markets;
    return f;
}

// Arguments: motion reduced (1: no landing rings, what the readings
// themselves cost the window), then the board's keywords and markets.
void BM_WindowDuringACheck(benchmark::State& state) {
    quillmere::Motion::setReduced(state.range(0) == 1);
    const int cells = checkedKeywords * checkedMarkets;
    const int span = cells * readingEveryMs;
    double idleCpu = 0, checkCpu = 0, observerCpu = 0, slowest = 0, total = 0;
    int shown = 0, loads = 0;
    for (auto _ : state) {
        Fixture f = makeFixture(int(state.range(1)), int(state.range(2)));
        auto model = std::make_unique<quillmere::AppModel>(f.core, false, f.app, std::nullopt);
        auto view = std::make_unique<quillmere::MainWindow>(*model, "/usr/bin/tessarine");
        view->resize(1440, 900);
        view->show();
        // The start's own work (first load, tool detection) is over.
        runFor(4000);

        double start = cpuMs();
        runFor(span + 2000);
        idleCpu = cpuMs() - start;

        // Each reading carries the moment of its storing (epoch milliseconds
        // in its note); the board shows it when its cell holds that note.
        std::map<std::string, double> seen;
        // Looking walks every cell of the board on each change (26,000 on
        // the large one); that is the benchmark's cost, not the window's,
        // and is taken out of the check's figure.
        double lookCpu = 0;
        auto look = [&] {
            if (!model->shown().board()) return;
            const double lookStart = threadCpuMs();
            const double now = wallMs();
            for (const auto& row : model->shown().board()->rows)
                for (const auto& [market, cell] : row.cells) {
                    if (!cell.check || !cell.check->note) continue;
                    const std::string key = std::to_string(row.keyword.id) + market;
                    if (seen.count(key)) continue;
                    seen[key] = now - std::atof(cell.check->note->c_str());
                }
            lookCpu += threadCpuMs() - lookStart;
        };
        QObject::connect(&model->shown(), &quillmere::ShownAppModel::boardChanged, look);

        Writer writer((f.dir / "wrenlow.sqlite").string());
        const std::string today = Clock::today();
        const int loadsBefore = model->shown().loadCount();
        start = cpuMs();
        writer.send(
            "INSERT INTO jobs(app_id, kind, status, total, progress, message, created, started, params) "
            "VALUES(" +
            std::to_string(f.app) + ", 'check', 'running', " + std::to_string(cells) +
            ", 0, 'Checking', strftime('%Y-%m-%dT%H:%M:%SZ','now'), strftime('%Y-%m-%dT%H:%M:%SZ','now'), "
            "json_object('store','ios','force',json('false'),'since',strftime('%Y-%m-%dT%H:%M:%SZ','now')))"
            ";");
        int written = 0;
        QTimer pace;
        pace.setInterval(readingEveryMs);
        QObject::connect(&pace, &QTimer::timeout, [&] {
            if (written >= cells) return;
            const std::int64_t keyword = f.keywordIds[std::size_t(written / checkedMarkets)];
            const std::string& market = f.markets[std::size_t(written % checkedMarkets)];
            ++written;
            writer.send(
                "BEGIN; INSERT INTO checks(keyword_id, storefront, store, day, checked_at, term, rank, "
                "results_seen, difficulty, source, note) VALUES(" +
                std::to_string(keyword) + ", '" + market + "', 'ios', '" + today +
                "', strftime('%Y-%m-%dT%H:%M:%SZ','now'), (SELECT label FROM keywords WHERE id=" +
                std::to_string(keyword) + "), " + std::to_string(1 + written % 9) +
                ", 200, 40, 'check', CAST(CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER) AS "
                "TEXT)); "
                "UPDATE jobs SET progress=" +
                std::to_string(written) + " WHERE kind='check' AND status='running'; COMMIT;");
            if (written == cells)
                writer.send("UPDATE jobs SET status='done', message='Checked " + std::to_string(cells) +
                            " of " + std::to_string(cells) + "' WHERE kind='check' AND status='running';");
        });
        pace.start();
        runFor(span + 2000);
        checkCpu = cpuMs() - start - lookCpu;
        loads = model->shown().loadCount() - loadsBefore;
        observerCpu = lookCpu;
        pace.stop();
        look();
        shown = int(seen.size());
        slowest = 0;
        total = 0;
        for (const auto& [key, late] : seen) {
            slowest = std::max(slowest, late);
            total += late;
        }
        view.reset();
        model.reset();
        runFor(200);
        f.core.reset();
        fs::remove_all(f.dir);
    }
    state.counters["idle_cpu_ms"] = idleCpu;
    state.counters["check_cpu_ms"] = checkCpu;
    state.counters["observer_cpu_ms"] = observerCpu;
    state.counters["cpu_ratio"] = idleCpu > 0 ? checkCpu / idleCpu : 0;
    // The window's CPU a reading (the run's start and end included), and the
    // whole loads of the app that the run's readings and end caused.
    state.counters["cpu_ms_a_reading"] = checkCpu / cells;
    state.counters["loads_during_check"] = loads;
    state.counters["shown"] = shown;
    state.counters["slowest_show_ms"] = slowest;
    state.counters["mean_show_ms"] = shown ? total / shown : 0;
    quillmere::Motion::setReduced(false);
    state.counters["not_shown"] = cells - shown;
}
BENCHMARK(BM_WindowDuringACheck)
    ->Args({0, 10, 2})
    ->Args({1, 10, 2})
    ->Args({1, 500, 52})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
