// The memory `board_get` holds while it answers for a very large board
// (2,000 keywords in all 52 markets), beside the size of its reply line.
// Every allocation of the program is counted here (operator new is this
// program's own), so the peak is the whole call's: the board read, the reply
// built and the line written. Goal: a peak of at most four times the reply.
// Counters: reply_MB, peak_MB and peak_per_reply.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include <benchmark/benchmark.h>

#include "stillbrook/board/Board.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/mcp/MCPServer.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/secrets/MemorySecretStore.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long long> live{0};
std::atomic<long long> peak{0};

void* counted(std::size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    if (counting.load(std::memory_order_relaxed)) {
        long long now = live.fetch_add(static_cast<long long>(malloc_usable_size(block))) +
                        static_cast<long long>(malloc_usable_size(block));
        long long seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
    }
    return block;
}

void uncounted(void* block) noexcept {
    if (!block) return;
    if (counting.load(std::memory_order_relaxed))
        live.fetch_sub(static_cast<long long>(malloc_usable_size(block)));
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    return counted(size);
}
void* operator new[](std::size_t size) {
    return counted(size);
}
void operator delete(void* block) noexcept {
    uncounted(block);
}
void operator delete[](void* block) noexcept {
    uncounted(block);
}
void operator delete(void* block, std::size_t) noexcept {
    uncounted(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    uncounted(block);
}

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
        Repo& repo = facade_->repo();
        std::vector<std::string> markets;
        for (const auto& front : Markets::all()) markets.push_back(front.code);
        appId = repo.insertApp("Lumen", std::string("1000000001"), AppKind::mine, markets, "");
        const std::string today = Clock::today();
        facade_->db().transaction([&] {
            for (int k = 0; k < 2000; ++k) {
                std::int64_t keyword = repo.addKeyword(appId, "phrase number " + std::to_string(k));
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
                        repo.saveCheck(r, "check");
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

void BM_BoardGetPeakMemory(benchmark::State& state) {
    static HugeBoard board;
    MCPServer server([]() -> Wrenlow& { return board.facade(); }, [](const std::string&) {});
    const std::string line = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"board_get",)"
                             R"("arguments":{"appId":)" +
                             std::to_string(board.appId) + "}}}";
    double replyBytes = 0, peakBytes = 0;
    for (auto _ : state) {
        live = 0;
        peak = 0;
        counting = true;
        auto reply = server.handle(line);
        counting = false;
        if (!reply || reply->find("\"isError\":false") == std::string::npos)
            state.SkipWithError("the tool failed");
        replyBytes = double(reply ? reply->size() : 0);
        peakBytes = double(peak.load());
        benchmark::DoNotOptimize(reply);
    }
    state.counters["reply_MB"] = replyBytes / 1e6;
    state.counters["peak_MB"] = peakBytes / 1e6;
    state.counters["peak_per_reply"] = replyBytes > 0 ? peakBytes / replyBytes : 0;
}
BENCHMARK(BM_BoardGetPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
