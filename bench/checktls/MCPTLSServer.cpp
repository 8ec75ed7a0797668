// The program's MCP mode with its store reached over TLS: the same server
// and process runner as `tessarine --mcp`, the store client made as the
// TLS benchmark makes it (the real transport trusting the test certificate
// authority, the pace shared over a connection of its own to the file, a
// fake clock so pacing costs no waiting).
//   mcp_tls_server <database> <certificate> <web port> <api port> <hints port> <counts file>
// The counts file gets two 64-bit counters, kept as the server runs: the
// statements run on the facade's database and the write transactions
// committed on both connections, for the benchmark to read from outside.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>

#include "FacadeStorage.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/StatementWatch.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/mcp/RunMCP.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/secrets/MemorySecretStore.h"
#include "stillbrook/store/DayCache.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/SharedPace.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/TimeSource.h"

using namespace stillbrook;

int main(int argc, char** argv) {
    if (argc != 7) return 2;
    const std::string db = argv[1];
    const std::string certificate = argv[2];
    auto base = [&](int i) { return "https://127.0.0.1:" + std::string(argv[3 + i]); };
    int countsFd = ::open(argv[6], O_RDWR | O_CREAT, 0600);
    if (countsFd < 0 || ::ftruncate(countsFd, 2 * sizeof(std::uint64_t)) != 0) return 2;
    void* shared =
        ::mmap(nullptr, 2 * sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, countsFd, 0);
    if (shared == MAP_FAILED) return 2;
    auto* counts = static_cast<std::atomic<std::uint64_t>*>(shared);

    Clock::fixedNow =
        Moment(std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + std::chrono::hours{12});
    Hosts table;
    table.appStoreWeb = base(0);
    table.searchAPI = base(1);
    table.searchHints = base(2);
    table.googlePlay = base(0);
    Hosts::setCurrent(table);
    static std::shared_ptr<Database> paceDb;
    static std::unique_ptr<StatementWatch::Scope> watch;
    MCP::runMCPServer(
        [db, certificate, counts]() -> std::unique_ptr<Wrenlow> {
            auto transport = std::make_shared<CurlTransport>(45);
            transport->trustOnly(certificate);
            auto time = std::make_shared<FakeTime>(*Clock::fixedNow);
            paceDb = std::make_shared<Database>(db);
            auto client = std::make_shared<StoreClient>(
                transport, std::make_shared<DayCache>(std::filesystem::path(db).parent_path() / "cache"), 4,
                time, std::make_shared<SharedPace>(paceDb, [time] {
                    return secondsBetween(Instant{}, time->now());
                }));
            auto nowhere = std::make_shared<MockTransport>([](const HTTPRequest&) {
                return HTTPResponse{500, {}, ""};
            });
            auto ai = std::make_shared<AIRunner>(nowhere, 1, nullptr, nullptr);
            auto core =
                std::make_unique<Wrenlow>(db, client, ai, std::make_shared<MemorySecretStore>(), nowhere);
            Database& facadeDb = dbOf(*core);
            watch = std::make_unique<StatementWatch::Scope>(facadeDb, [counts, &facadeDb](std::string_view) {
                counts[0].fetch_add(1, std::memory_order_relaxed);
                counts[1].store(facadeDb.commitsWritten() + paceDb->commitsWritten(),
                                std::memory_order_relaxed);
            });
            return core;
        },
        std::cerr);
}
