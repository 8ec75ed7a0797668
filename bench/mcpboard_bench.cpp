// The memory a server process holds while `board_get` answers for a very
// large board (2,000 keywords in all 52 markets), beside the size of its
// reply line, as the kernel counts it: the process's peak resident size
// (VmHWM, reset just before the call) and what it still holds once the line
// is written. That takes in SQLite's memory, the reply line and what the
// allocator keeps, which counting `new` alone misses. Goal: a peak of at most
// four times the reply, and the memory given back after it, for the whole
// board and for the board of one market ("gb"), whose reply is a fiftieth
// of it. Counters: reply_MB, peak_MB, peak_per_reply, before_MB, kept_MB,
// and growth_per_reply (the peak above the resident size before the call,
// per reply byte).
// Time: board_get of one market (a server's first such call, and the next
// market's) and of the whole board over the same board; goal, one market in
// at most a tenth of the whole board's time, with the summary, the rows'
// counts and the rivals still the whole board's. Beside them, one bare pass
// over every market's newest readings: what telling the whole board's
// rivals cannot do without.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "FacadeStorage.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/mcp/MCPServer.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/secrets/MemorySecretStore.h"

namespace {

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS"); 0 when unreadable.
double statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::atof(line.c_str() + field.size() + 1) * 1024;
    return 0;
}

// Sets the peak resident size back to the present one.
bool resetPeak() {
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    return bool(refs);
}

}  // namespace

using namespace stillbrook;

namespace {

// 2,000 keywords in every market, each cell read today and yesterday with
// its ten top apps, as a check run stores them.
class HugeBoard {
public:
    HugeBoard() : dir_(std::filesystem::temp_directory_path() / "mcpboard-bench") {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        facade_ = std::make_unique<Wrenlow>((dir_ / "wrenlow.sqlite").string(), nullptr, nullptr,
                                            std::make_shared<MemorySecretStore>(), nullptr);
        RowStores& repo = rowsOf(*facade_);
        std::vector<std::string> markets;
        for (const auto& front : Markets::all()) markets.push_back(front.code);
        appId = repo.apps.insertApp("Lumen", std::string("1000000001"), AppKind::mine, markets, "");
        const std::string today = Clock::today();
        dbOf(*facade_).transaction([&] {
            for (int k = 0; k < 2000; ++k) {
                std::int64_t keyword = repo.keywords.addKeyword(appId, "phrase number " + std::to_string(k));
                for (const auto& market : markets) {
                    for (int d = 0; d < 2; ++d) {
                        CheckRecord r;
                        r.keywordId = keyword;
                        r.storefront = market;
                        r.store = "ios";
                        r.day = Clock::addDays(today, -d);
                        r.term = "phrase number " + std::to_string(k);
                        r.rank = (k + d) % 40 + 1;
                        r.resultsSeen = 40;
                        r.demand = k % 100;
                        r.ratingsProxy = k % 60;
                        r.difficulty = (k * 7) % 100;
                        r.verdict = Verdict::maybe;
                        r.reason = "Ranked but not in the top 10; worth a push.";
                        for (int t = 0; t < 10; ++t) {
                            StoreApp top;
                            top.id = std::to_string(2000000000 + t);
                            top.name = "Another Photo App " + std::to_string(t);
                            top.ratingCount = 1000 * t;
                            r.topApps.push_back(top);
                        }
                        repo.readings.saveCheck(r, "check");
                    }
                }
            }
        });
    }
    ~HugeBoard() {
        facade_.reset();
        std::filesystem::remove_all(dir_);
    }
    Wrenlow& facade() { return *facade_; }
    std::int64_t appId = 0;

private:
    std::filesystem::path dir_;
    std::unique_ptr<Wrenlow> facade_;
};

// One board for every run of the program: making it takes longer than the calls.
HugeBoard& hugeBoard() {
    static HugeBoard board;
    return board;
}

std::string boardGetLine(std::int64_t appId, const std::string& storefront) {
    return R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"board_get",)"
           R"("arguments":{"appId":)" +
           std::to_string(appId) +
           (storefront.empty() ? std::string() : R"(,"storefront":")" + storefront + "\"") + "}}}";
}

void boardGetPeakMemory(benchmark::State& state, const std::string& storefront) {
    static HugeBoard& board = hugeBoard();
    // The reply goes where a server's goes, a pipe or a file, through the
    // server's own writer: here the null device.
    static int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    static double replyBytes = 0;
    static bool answered = false;
    MCPServer server([]() -> Wrenlow& { return board.facade(); },
                     [](const std::string& reply) {
                         answered = reply.find("\"isError\":false") != std::string::npos;
                         replyBytes = double(reply.size());
                         MCPServer::writeLine(sink, reply);
                     });
    const std::string line = boardGetLine(board.appId, storefront);
    double peakBytes = 0, beforeBytes = 0, afterBytes = 0;
    for (auto _ : state) {
        answered = false;
        beforeBytes = statusBytes("VmRSS");
        if (!resetPeak()) state.SkipWithError("the peak resident size cannot be reset here");
        server.respond(line);
        peakBytes = statusBytes("VmHWM");
        afterBytes = statusBytes("VmRSS");
        if (!answered) state.SkipWithError("the tool failed");
    }
    state.counters["reply_MB"] = replyBytes / 1e6;
    state.counters["peak_MB"] = peakBytes / 1e6;
    state.counters["peak_per_reply"] = replyBytes > 0 ? peakBytes / replyBytes : 0;
    state.counters["growth_per_reply"] = replyBytes > 0 ? (peakBytes - beforeBytes) / replyBytes : 0;
    state.counters["before_MB"] = beforeBytes / 1e6;
    state.counters["kept_MB"] = (afterBytes - beforeBytes) / 1e6;
}

// First, so that it meets the server as a fresh one.
void BM_OneMarketBoardGetPeakMemory(benchmark::State& state) {
    boardGetPeakMemory(state, "gb");
}
BENCHMARK(BM_OneMarketBoardGetPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_BoardGetPeakMemory(benchmark::State& state) {
    boardGetPeakMemory(state, "");
}
BENCHMARK(BM_BoardGetPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The time of the call alone, on the board the memory runs made. A server
// answers its first one-market call by walking every market for the whole
// board's counts and rivals; the next market's call (an agent reads the
// markets in turn) takes those, the data being unchanged, and reads its own
// market's cells alone.
struct TimedServer {
    bool answered = false;
    MCPServer server{[]() -> Wrenlow& { return hugeBoard().facade(); },
                     [this](const std::string& reply) {
                         answered = reply.find("\"isError\":false") != std::string::npos;
                     }};
    void ask(benchmark::State& state, const std::string& storefront) {
        answered = false;
        server.respond(boardGetLine(hugeBoard().appId, storefront));
        if (!answered) state.SkipWithError("the tool failed");
    }
};

void BM_OneMarketBoardGetFirstCallTime(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // The board is made outside the timed part: run alone, this is the
        // first to ask for it, and its making took seconds of the first run.
        hugeBoard();
        auto timed = std::make_unique<TimedServer>();
        state.ResumeTiming();
        timed->ask(state, "gb");
    }
}
BENCHMARK(BM_OneMarketBoardGetFirstCallTime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_NextMarketBoardGetTime(benchmark::State& state) {
    TimedServer timed;
    timed.ask(state, "gb");
    const std::vector<std::string> next{"us", "de", "fr", "jp", "br"};
    std::size_t k = 0;
    for (auto _ : state) timed.ask(state, next[k++ % next.size()]);
}
BENCHMARK(BM_NextMarketBoardGetTime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_BoardGetTime(benchmark::State& state) {
    TimedServer timed;
    for (auto _ : state) timed.ask(state, "");
}
BENCHMARK(BM_BoardGetTime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The floor under a one-market answer that tells the whole board's counts
// and rivals: one bare pass over every market's newest readings (cell, rank,
// phrase and result list text, nothing parsed), as the rivals read them.
void BM_EveryMarketNewestReadingsPassTime(benchmark::State& state) {
    HugeBoard& board = hugeBoard();
    RowStores& repo = rowsOf(board.facade());
    std::size_t readings = 0;
    for (auto _ : state) {
        readings = 0;
        repo.readings.eachLatestResults(board.appId, "ios",
                                        [&](const ReadingRows::LatestResults&) { ++readings; });
        benchmark::DoNotOptimize(readings);
    }
    state.counters["readings"] = double(readings);
}
BENCHMARK(BM_EveryMarketNewestReadingsPassTime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
