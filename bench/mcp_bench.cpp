// MCP server speed: answering `initialize` after start (beside the time of
// `--version`), a thousand `ping` lines, and `board_get`, `coverage_get` and
// `opportunities` on a large board, the last two beside the facade calls
// alone (the tools should add little more than their JSON). The same three
// reads of a five-market app while a `keyword_add` of the same server waits
// for another process's write lock (a `sqlite3` holding BEGIN IMMEDIATE):
// goal, every read within 50 ms (counter slowest_ms).
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <benchmark/benchmark.h>

#include "FacadeStorage.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/mcp/MCPServer.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/secrets/MemorySecretStore.h"

// Measures the server from two sides: as a child process, started and spoken to over pipes, and as
// an object in this process that is handed request lines. The in-process reads work on boards made
// in the temp directory, each built at its first use, kept for later runs and deleted when the
// process ends. Tool calls are compared with direct facade calls on the same board. The last group
// sets a second process, a writer thread and the timed reads against one database file, and there
// the order of taking the lock, starting the write, reading and letting go matters.
extern char** environ;

using namespace stillbrook;

namespace {

// Runs the program with the arguments, writes `input` and waits until the
// first output line (or the end of output when `firstLine` is false).
void runOnce(const std::vector<std::string>& argv, const std::string& input, bool firstLine) {
    // in carries the child's input and out its output; index 0 is the end to read from, index 1
    // the end to write to.
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child must not inherit the parent's end of its own input: while it held that write end
    // open, it would not see the end of input when the parent closes its copy.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args;
    // The pointers borrow the strings in argv, which outlive the spawn; the const_cast is there
    // because posix_spawn takes char* entries, and the list must end with a null.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // While the parent still held this write end, read below would not report the end of output,
    // and a run with firstLine false would hang.
    close(out[1]);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) std::abort();
    char buffer[4096];
    for (;;) {
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        if (firstLine && std::string_view(buffer, n).find('\n') != std::string_view::npos) break;
    }
    // Closing the input tells a server that reads until the end of input to finish. It has to come
    // before waitpid, which would otherwise wait for a child that is itself waiting for more
    // lines. The child's exit is therefore part of each timed run.
    close(in[1]);
    close(out[0]);
    waitpid(pid, nullptr, 0);
}

// The program to time: TESSARINE_BIN, else the one built beside this benchmark.
std::string program() {
    if (const char* bin = std::getenv("TESSARINE_BIN")) return bin;
    // Goes up from the benchmark's own directory to the build root: <build>/bench/x leads to
    // <build>/src/quillmere/tessarine. It reads /proc, so this default works on Linux.
    return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "src" / "quillmere" /
            "tessarine")
        .string();
}

void BM_Version(benchmark::State& state) {
    for (auto _ : state) runOnce({program(), "--version"}, "", false);
}
// Real time, because the work happens in the child and this process's CPU time would show almost
// none of it.
BENCHMARK(BM_Version)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InitializeAnswered(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / "mcp-bench-init";
    std::filesystem::create_directories(dir);
    std::string db = (dir / "wrenlow.sqlite").string();
    // The iterations share one database path, so the first may have to create the file while later
    // ones find it there.
    for (auto _ : state)
        runOnce({program(), "--mcp", "--db", db},
                R"({"jsonrpc":"2.0","id":1,"method":"initialize"})"
                "\n",
                true);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_InitializeAnswered)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThousandPings(benchmark::State& state) {
    std::string input;
    for (int i = 0; i < 1000; ++i)
        input += R"({"jsonrpc":"2.0","id":)" + std::to_string(i) +
                 R"(,"method":"ping"})"
                 "\n";
    // Adds up over the iterations and is compared with the total at the end: three iterations must
    // give 3000.
    std::atomic<int> replies{0};
    MCPServer server(std::vector<MCPServer::MCPTool>{}, [&](const std::string&) { ++replies; });
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        // Writes from a second thread so that the run does not depend on how much a pipe holds: if
        // it filled up before serve began to read, a write on this thread would block for ever.
        std::thread feeder([&] {
            std::size_t off = 0;
            // One write may take just part of the rest, so off remembers how far the input has
            // gone.
            while (off < input.size())
                off += static_cast<std::size_t>(write(fds[1], input.data() + off, input.size() - off));
            // The end of input is what lets serve return; without it the loop would stop at its
            // first pass.
            close(fds[1]);
        });
        server.serve(fds[0]);
        feeder.join();
        close(fds[0]);
    }
    if (replies != 1000 * static_cast<int>(state.iterations())) state.SkipWithError("a ping went unanswered");
}
BENCHMARK(BM_ThousandPings)->Unit(benchmark::kMillisecond)->UseRealTime();

// 300 keywords in 10 markets, read on each of 90 days.
class LargeBoard {
public:
    // Clears what a broken-off run may have left, so the board starts from an empty database.
    LargeBoard() : dir_(std::filesystem::temp_directory_path() / "mcp-bench-board") {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        facade_ = std::make_unique<Wrenlow>((dir_ / "wrenlow.sqlite").string(), nullptr, nullptr,
                                            std::make_shared<MemorySecretStore>(), nullptr);
        RowStores& rows = rowsOf(*facade_);
        const std::vector<std::string> markets = {"us", "gb", "ca", "au", "de", "fr", "es", "it", "jp", "br"};
        appId = rows.apps.insertApp("Lumen", std::string("1000000001"), AppKind::mine, markets, "");
        // The keyword field holds "phrase" and "lokal", words that also occur in the terms below,
        // so the listings and the board have text in common.
        for (const char* locale : {"en-US", "de-DE", "fr-FR", "ja"})
            rows.listings.saveListing(appId, Listing{locale, "store", std::string("Lumen: Photo Editor"),
                                                     std::string("Filters and phrase 1"),
                                                     std::string("phrase,lokal,photo,photo,editor"),
                                                     std::nullopt, std::nullopt, Clock::nowISO()});
        // One transaction spans 300 x 10 x 90 = 270,000 readings, which spares a separate commit
        // for each write.
        dbOf(*facade_).transaction([&] {
            std::string today = Clock::today();
            for (int k = 0; k < 300; ++k) {
                std::int64_t kw = rows.keywords.addKeyword(appId, "phrase " + std::to_string(k));
                for (const auto& m : markets) {
                    if (m != "us" && m != "gb" && m != "ca" && m != "au")
                        rows.keywords.setTerm(kw, m, "lokal " + std::to_string(k), "manual");
                    for (int d = 0; d < 90; ++d) {
                        CheckRecord r;
                        r.keywordId = kw;
                        r.storefront = m;
                        // Day 0 is today and the loop walks back to 89 days ago, so each cell has
                        // a newest reading of today.
                        r.day = Clock::addDays(today, -d);
                        r.term = "phrase " + std::to_string(k);
                        // Ranks run from 1 to 40 and so stay within resultsSeen: keyword 39 has
                        // rank 40 today and (39 + 1) % 40 + 1 = 1 for yesterday.
                        r.rank = (k + d) % 40 + 1;
                        r.resultsSeen = 40;
                        r.demand = k % 100;
                        r.difficulty = (k * 7) % 100;
                        r.verdict = Verdict::maybe;
                        // The same ten ids recur in each reading, none of them the app's own.
                        for (int t = 0; t < 10; ++t) {
                            StoreApp top;
                            top.id = std::to_string(2000000000 + t);
                            top.name = "App " + std::to_string(t);
                            r.topApps.push_back(top);
                        }
                        rows.readings.saveCheck(r, "check");
                    }
                }
            }
        });
    }
    ~LargeBoard() {
        // Members are destroyed after this body, so the facade is let go by hand first; the
        // database would otherwise still be open while its directory is deleted.
        facade_.reset();
        std::filesystem::remove_all(dir_);
    }
    Wrenlow& facade() { return *facade_; }
    std::int64_t appId = 0;

private:
    std::filesystem::path dir_;
    std::unique_ptr<Wrenlow> facade_;
};

LargeBoard& largeBoard() {
    // The library may call a benchmark function several times while it looks for an iteration
    // count; the static keeps the board from being built again each time.
    static LargeBoard board;
    return board;
}

// One tools/call of `tool` on the large board's app, as an agent sends it.
void callTool(benchmark::State& state, const std::string& tool) {
    LargeBoard& board = largeBoard();
    // handle returns the reply, so the output callback has nothing to do. One server answers all
    // iterations, and anything it keeps between calls counts in the figure.
    MCPServer server([&board]() -> Wrenlow& { return board.facade(); }, [](const std::string&) {});
    std::string line = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool +
                       R"(","arguments":{"appId":)" + std::to_string(board.appId) + "}}}";
    for (auto _ : state) {
        auto reply = server.handle(line);
        // A failed tool still sends a reply, so the text is searched for the success mark;
        // otherwise a quick error could pass for a fast read.
        if (!reply || reply->find("\"isError\":false") == std::string::npos)
            state.SkipWithError("the tool failed");
        benchmark::DoNotOptimize(reply);
    }
}

void BM_BoardGet(benchmark::State& state) {
    callTool(state, "board_get");
}
BENCHMARK(BM_BoardGet)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CoverageGet(benchmark::State& state) {
    callTool(state, "coverage_get");
}
BENCHMARK(BM_CoverageGet)->Unit(benchmark::kMillisecond)->UseRealTime();

// The facade's own work for the large board's app, without the server.
template <typename Read>
void facadeAlone(benchmark::State& state, Read read) {
    LargeBoard& board = largeBoard();
    for (auto _ : state) {
        auto value = read(board.facade(), board.appId);
        // Keeps the compiler from dropping a result that nothing else uses.
        benchmark::DoNotOptimize(value);
    }
}

void BM_CoverageFacadeAlone(benchmark::State& state) {
    facadeAlone(state, [](Wrenlow& w, std::int64_t app) { return w.reports().board(app, "ios", false); });
}
BENCHMARK(BM_CoverageFacadeAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Opportunities(benchmark::State& state) {
    callTool(state, "opportunities");
}
BENCHMARK(BM_Opportunities)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpportunitiesFacadeAlone(benchmark::State& state) {
    facadeAlone(state, [](Wrenlow& w, std::int64_t app) {
        // opportunities takes a board as its input, so this time includes making that board.
        return w.reports().opportunities(w.reports().board(app, "ios", false));
    });
}
BENCHMARK(BM_OpportunitiesFacadeAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// Another process holding the write lock: `sqlite3` inside BEGIN IMMEDIATE
// until let go.
class LockHolder {
public:
    explicit LockHolder(const std::string& path) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> args = {const_cast<char*>("/usr/bin/sqlite3"), const_cast<char*>(path.c_str()),
                                   nullptr};
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        // Kept open for the object's life: sqlite3 goes on waiting for input, and its transaction
        // stays open with it.
        input_ = in[1];
        // The statements run in order, so the word comes out after BEGIN IMMEDIATE has been run;
        // the constructor waits for it before returning.
        const std::string begin = "BEGIN IMMEDIATE;\nSELECT 'holding';\n";
        if (write(input_, begin.data(), begin.size()) < 0) std::abort();
        // Collects the output across reads, since the word may arrive in pieces. An end of output
        // before it aborts the benchmark.
        std::string seen;
        char buffer[256];
        while (seen.find("holding") == std::string::npos) {
            ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) std::abort();
            seen.append(buffer, std::size_t(n));
        }
        close(out[0]);
    }
    ~LockHolder() {
        const std::string end = "ROLLBACK;\n";
        // A failed write can be passed over: closing the pipe below ends sqlite3's input, and a
        // transaction still open is rolled back when it exits.
        if (write(input_, end.data(), end.size()) < 0) {
        }
        close(input_);
        int status = 0;
        // Waits for the exit, so once the destructor returns the process and its lock are gone.
        waitpid(pid_, &status, 0);
    }

private:
    pid_t pid_ = 0;
    int input_ = -1;
};

// Twenty keywords in five markets, read on each of 30 days.
class FiveMarkets {
public:
    FiveMarkets() : dir_(std::filesystem::temp_directory_path() / "mcp-bench-five") {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        facade_ = std::make_unique<Wrenlow>(path(), nullptr, nullptr, std::make_shared<MemorySecretStore>(),
                                            nullptr);
        RowStores& rows = rowsOf(*facade_);
        const std::vector<std::string> markets = {"us", "gb", "de", "fr", "jp"};
        appId = rows.apps.insertApp("Lumen", std::string("1000000001"), AppKind::mine, markets, "");
        // 20 x 5 x 30 = 3000 readings, stored without top apps, which keeps this board small
        // beside the large one.
        dbOf(*facade_).transaction([&] {
            const std::string today = Clock::today();
            for (int k = 0; k < 20; ++k) {
                std::int64_t kw = rows.keywords.addKeyword(appId, "phrase " + std::to_string(k));
                for (const auto& m : markets) {
                    for (int d = 0; d < 30; ++d) {
                        CheckRecord r;
                        r.keywordId = kw;
                        r.storefront = m;
                        r.day = Clock::addDays(today, -d);
                        r.term = "phrase " + std::to_string(k);
                        r.rank = (k + d) % 40 + 1;
                        r.resultsSeen = 40;
                        r.demand = k % 100;
                        r.difficulty = (k * 7) % 100;
                        r.verdict = Verdict::maybe;
                        rows.readings.saveCheck(r, "check");
                    }
                }
            }
        });
    }
    ~FiveMarkets() {
        facade_.reset();
        std::filesystem::remove_all(dir_);
    }
    // Public because LockHolder must open the very file the facade uses.
    std::string path() const { return (dir_ / "wrenlow.sqlite").string(); }
    Wrenlow& facade() { return *facade_; }
    std::int64_t appId = 0;

private:
    std::filesystem::path dir_;
    std::unique_ptr<Wrenlow> facade_;
};

// One read of `tool` per iteration while the server's keyword_add waits for
// the other process's lock (the busy time-out is 5 s; ten reads end well
// before it).
void readWhileAWriteWaits(benchmark::State& state, const std::string& tool) {
    static FiveMarkets app;
    MCPServer server([]() -> Wrenlow& { return app.facade(); }, [](const std::string&) {});
    const std::string read = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool +
                             R"(","arguments":{"appId":)" + std::to_string(app.appId) + "}}}";
    // Numbers the phrases over the whole process, so each run adds a new one ("waiting phrase 1",
    // then 2) and not one already stored by an earlier run.
    static int label = 0;
    const std::string add =
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"keyword_add","arguments":{"appId":)" +
        std::to_string(app.appId) + R"(,"label":"waiting phrase )" + std::to_string(++label) + R"("}}})";
    // Made before the writer starts, so the lock request comes ahead of the add; a pointer, so
    // that it can be let go before the function ends.
    auto holder = std::make_unique<LockHolder>(app.path());
    std::atomic<bool> added{false};
    std::thread writer([&] {
        server.handle(add);
        added = true;
    });
    // Gives the writer time to reach the lock. Without the pause the first reads could run before
    // any write was waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double slowest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto reply = server.handle(read);
        // Keeps the worst read, since a mean can hide one that was blocked: nine reads of 5 ms and
        // one of 300 ms average 34.5 ms, yet slowest_ms shows 300.
        slowest = std::max(
            slowest,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!reply || reply->find("\"isError\":false") == std::string::npos)
            state.SkipWithError("the tool failed");
    }
    // Must be asked while the lock is still held. If the add has already returned, it did not wait
    // through all the reads and the figures do not show the case meant here.
    if (added) state.SkipWithError("the write did not wait for the other process");
    // Let go before the join; in the other order the join would last until the add gave up at its
    // busy time-out.
    holder.reset();
    writer.join();
    state.counters["slowest_ms"] = slowest;
}

void BM_BoardGetWhileAWriteWaits(benchmark::State& state) {
    readWhileAWriteWaits(state, "board_get");
}
// A fixed count, because the library would otherwise repeat the read until its own minimum time
// was reached, which could outlast the writer's wait.
BENCHMARK(BM_BoardGetWhileAWriteWaits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_CoverageGetWhileAWriteWaits(benchmark::State& state) {
    readWhileAWriteWaits(state, "coverage_get");
}
BENCHMARK(BM_CoverageGetWhileAWriteWaits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_OpportunitiesWhileAWriteWaits(benchmark::State& state) {
    readWhileAWriteWaits(state, "opportunities");
}
BENCHMARK(BM_OpportunitiesWhileAWriteWaits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
