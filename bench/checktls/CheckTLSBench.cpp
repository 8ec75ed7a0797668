// A check of 10 keywords in 2 markets (20 cells) through the real transport
// over TLS. The store's three services are three HTTPS servers on loopback,
// with a test certificate authority the transport trusts, in a child process:
// the processor time measured is this process's, the client's alone. The
// clock is fake, so pacing costs no waiting.
//
// Goals: processor time per cell at most 10 ms (cpuMsPerCell, and
// cpuRatioToGoal = cpuMsPerCell / 10), with the database's write
// transactions per cell beside it (commitsPerCell); new connections in a run at most the
// number of hosts times the requests under way at once (connectionRatioToGoal
// = new connections / (hosts x lanes)). A ratio at most 1 meets its goal.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "FacadeStorage.h"
#include "LoopbackServer.h"
#include "TestCertificate.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/secrets/MemorySecretStore.h"
#include "stillbrook/store/DayCache.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/SharedPace.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/TimeSource.h"

using namespace stillbrook;
namespace fs = std::filesystem;

namespace {

constexpr int keywords = 10;
constexpr int markets = 2;
constexpr int cells = keywords * markets;
constexpr int hosts = 3;

std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(TESSARINE_FIXTURES) + "/store/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The three store services and a plain counter in a child process. The
// child writes its four ports to `ready` and serves until it is ended.
[[noreturn]] void serve(const testsupport::LoopbackCertificate& certificate, int ready) {
    const std::string page = readFixture("appstore-search.html");
    const std::string api = readFixture("search-api.json");
    const std::string hints = readFixture("hints.xml");
    std::mutex lock;
    std::set<std::pair<int, int>> connections;  // (server, client port)
    std::vector<std::unique_ptr<testsupport::LoopbackServer>> servers;
    for (int i = 0; i < hosts; ++i) {
        auto server =
            std::make_unique<testsupport::LoopbackServer>(certificate.certFile, certificate.keyFile);
        // As store servers do: many requests on one connection, kept open a while.
        server->server().set_keep_alive_max_count(10000);
        server->server().set_keep_alive_timeout(60);
        server->server().Get(".*", [&, i](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard guard(lock);
                connections.insert({i, req.remote_port});
            }
            if (req.path.find("/iphone/search") != std::string::npos)
                res.set_content(page, "text/html");
            else if (req.path == "/search")
                res.set_content(api, "application/json");
            else
                res.set_content(hints, "text/xml");
        });
        server->start();
        servers.push_back(std::move(server));
    }
    testsupport::LoopbackServer counter;
    counter.server().Get("/connections", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard guard(lock);
        res.set_content(std::to_string(connections.size()), "text/plain");
    });
    counter.start();
    int ports[hosts + 1];
    for (int i = 0; i < hosts; ++i) ports[i] = servers[i]->port();
    ports[hosts] = counter.port();
    (void)!write(ready, ports, sizeof ports);
    close(ready);
    while (true) pause();
}

double processCPUms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Counts the requests under way at once.
class LaneCounter final : public HTTPTransport {
public:
    explicit LaneCounter(std::shared_ptr<HTTPTransport> inner) : inner_(std::move(inner)) {}
    HTTPResponse send(const HTTPRequest& request, std::stop_token stop) override {
        const int now = ++running_;
        int seen = most_.load();
        while (now > seen && !most_.compare_exchange_weak(seen, now)) {
        }
        struct Done {
            std::atomic<int>& running;
            ~Done() { --running; }
        } done{running_};
        ++requests_;
        return inner_->send(request, stop);
    }
    int most() const { return most_; }
    int requests() const { return requests_; }

private:
    std::shared_ptr<HTTPTransport> inner_;
    std::atomic<int> running_ = 0, most_ = 0, requests_ = 0;
};

void CheckRunOverTLS(benchmark::State& state) {
    char pattern[] = "/tmp/check-tls-XXXXXX";
    if (!mkdtemp(pattern)) return state.SkipWithError("no temporary folder");
    const fs::path dir(pattern);
    const auto certificate = testsupport::writeLoopbackCertificate(dir);
    int ready[2];
    if (pipe(ready) != 0) return state.SkipWithError("no pipe");
    const pid_t server = fork();
    if (server == 0) {
        close(ready[0]);
        serve(certificate, ready[1]);
    }
    close(ready[1]);
    int ports[hosts + 1] = {};
    if (read(ready[0], ports, sizeof ports) != static_cast<ssize_t>(sizeof ports)) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        return state.SkipWithError("the servers did not start");
    }
    close(ready[0]);
    auto base = [&](int i) { return "https://127.0.0.1:" + std::to_string(ports[i]); };
    httplib::Client stats("127.0.0.1", ports[hosts]);
    auto connections = [&] {
        auto answer = stats.Get("/connections");
        return answer && answer->status == 200 ? std::stoi(answer->body) : -1;
    };

    Clock::fixedNow =
        Moment(std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + std::chrono::hours{12});
    Hosts table;
    table.appStoreWeb = base(0);
    table.searchAPI = base(1);
    table.searchHints = base(2);
    table.googlePlay = base(0);
    ScopedHosts scoped(table);
    auto real = std::make_shared<CurlTransport>(45);
    real->trustOnly(certificate.certFile);
    auto transport = std::make_shared<LaneCounter>(real);
    auto time = std::make_shared<FakeTime>(*Clock::fixedNow);
    {
        // The requests keep the pace shared with other processes, as the
        // app's own client does, over a connection of their own to the file.
        auto paceDb = std::make_shared<Database>((dir / "wrenlow.sqlite").string());
        auto client = std::make_shared<StoreClient>(
            transport, std::make_shared<DayCache>(dir / "cache"), 4, time,
            std::make_shared<SharedPace>(paceDb, [time] { return secondsBetween(Instant{}, time->now()); }));
        auto nowhere = std::make_shared<MockTransport>([](const HTTPRequest&) {
            return HTTPResponse{500, {}, ""};
        });
        auto ai = std::make_shared<AIRunner>(nowhere, 1, nullptr, nullptr);
        Wrenlow w((dir / "wrenlow.sqlite").string(), client, ai, std::make_shared<MemorySecretStore>(),
                  nowhere);
        std::int64_t app =
            rowsOf(w).apps.insertApp("Lumen", std::string("1000000001"), AppKind::mine, {"us", "gb"}, "");
        for (int i = 0; i < keywords; ++i)
            w.keywords().addKeyword(app, "photo editor " + std::to_string(i), "all", "idea", {},
                                    std::nullopt);
        int mostNew = 0, runs = 0;
        double cpuMs = 0;
        std::uint64_t commits = 0;
        for (auto _ : state) {
            state.PauseTiming();
            const int before = connections();
            state.ResumeTiming();
            const double started = processCPUms();
            const std::uint64_t committed = dbOf(w).commitsWritten() + paceDb->commitsWritten();
            std::int64_t job = w.checks().runCheck(app, std::nullopt, std::nullopt, true);
            while (w.background().runsJob(job)) std::this_thread::sleep_for(std::chrono::microseconds(200));
            cpuMs += processCPUms() - started;
            commits += dbOf(w).commitsWritten() + paceDb->commitsWritten() - committed;
            state.PauseTiming();
            mostNew = std::max(mostNew, connections() - before);
            ++runs;
            state.ResumeTiming();
        }
        const int lanes = std::max(1, transport->most());
        state.SetItemsProcessed(state.iterations() * cells);
        const double perCell = cpuMs / (static_cast<double>(std::max(1, runs)) * cells);
        state.counters["cpuMsPerCell"] = perCell;
        state.counters["cpuRatioToGoal"] = perCell / 10.0;
        state.counters["commitsPerCell"] =
            static_cast<double>(commits) / (static_cast<double>(std::max(1, runs)) * cells);
        state.counters["requestsPerRun"] = static_cast<double>(transport->requests()) / std::max(1, runs);
        state.counters["lanes"] = lanes;
        state.counters["mostNewConnectionsInARun"] = mostNew;
        state.counters["connectionRatioToGoal"] = static_cast<double>(mostNew) / (hosts * lanes);
    }
    Clock::fixedNow.reset();
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    fs::remove_all(dir);
}
BENCHMARK(CheckRunOverTLS)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);

// The same check as an agent starts it: an MCP server of the program in a
// process of its own (mcp_tls_server) is sent `check_run` and then `wait`
// until the run is done, and that process's processor time is read from
// outside over that span. Argument 0: every cell searched over TLS (force);
// 1: every cell answered from today's reading (a second run the same day).
// Beside the time, the statements run on its database and the write
// transactions it committed, per cell.
void MCPCheckRunOverTLS(benchmark::State& state) {
    const bool fromToday = state.range(0) == 1;
    char pattern[] = "/tmp/mcp-check-tls-XXXXXX";
    if (!mkdtemp(pattern)) return state.SkipWithError("no temporary folder");
    const fs::path dir(pattern);
    const auto certificate = testsupport::writeLoopbackCertificate(dir);
    int ready[2];
    if (pipe(ready) != 0) return state.SkipWithError("no pipe");
    const pid_t server = fork();
    if (server == 0) {
        close(ready[0]);
        serve(certificate, ready[1]);
    }
    close(ready[1]);
    int ports[hosts + 1] = {};
    const bool started = read(ready[0], ports, sizeof ports) == static_cast<ssize_t>(sizeof ports);
    close(ready[0]);
    const auto end = [&] {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        fs::remove_all(dir);
    };
    if (!started) {
        end();
        return state.SkipWithError("the servers did not start");
    }
    const std::string db = (dir / "wrenlow.sqlite").string();
    std::int64_t app = 0;
    {
        // Seeded as the other benchmark seeds it, by a facade that asks no store.
        Clock::fixedNow =
            Moment(std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + std::chrono::hours{12});
        auto nowhere = std::make_shared<MockTransport>([](const HTTPRequest&) {
            return HTTPResponse{500, {}, ""};
        });
        auto client = std::make_shared<StoreClient>(nowhere, std::make_shared<DayCache>(dir / "seedcache"), 4,
                                                    std::make_shared<FakeTime>(*Clock::fixedNow), nullptr);
        Wrenlow w(db, client, std::make_shared<AIRunner>(nowhere, 1, nullptr, nullptr),
                  std::make_shared<MemorySecretStore>(), nowhere);
        app = rowsOf(w).apps.insertApp("Lumen", std::string("1000000001"), AppKind::mine, {"us", "gb"}, "");
        for (int i = 0; i < keywords; ++i)
            w.keywords().addKeyword(app, "photo editor " + std::to_string(i), "all", "idea", {},
                                    std::nullopt);
        Clock::fixedNow.reset();
    }
    const std::string countsFile = (dir / "counts").string();
    // Each run in a server process of its own, as an agent starts one: the
    // facade is built (a status call) before the span, the run's first
    // connections and handshakes fall in it.
    struct Server {
        explicit Server(const std::vector<std::string>& argv) : process(argv) {}
        ChildProcess process;
        int id = 0;
        nlohmann::json call(const std::string& tool, const nlohmann::json& args) {
            process.send(nlohmann::json{{"jsonrpc", "2.0"},
                                        {"id", ++id},
                                        {"method", "tools/call"},
                                        {"params", {{"name", tool}, {"arguments", args}}}}
                             .dump());
            auto line = process.readLine(std::chrono::seconds(120));
            auto reply = nlohmann::json::parse(line.value_or("{}"), nullptr, false);
            if (reply.is_discarded() || !reply.contains("result") || reply["result"]["isError"] != false)
                return nlohmann::json();
            return reply["result"]["structuredContent"];
        }
        bool runToTheEnd(std::int64_t app, bool force) {
            if (call("check_run", {{"appId", app}, {"force", force}}).is_null()) return false;
            for (int k = 0; k < 100; ++k) {
                auto waited = call("wait", {{"appId", app}, {"seconds", 30}});
                if (waited.is_null()) return false;
                if (waited["running"] == 0) return true;
            }
            return false;
        }
        ~Server() {
            process.closeInput();
            process.wait();
        }
    };
    const auto startServer = [&] {
        return std::make_unique<Server>(
            std::vector<std::string>{MCP_TLS_SERVER, db, certificate.certFile, std::to_string(ports[0]),
                                     std::to_string(ports[1]), std::to_string(ports[2]), countsFile});
    };
    if (fromToday) {
        // Today's readings, stored before the timing.
        auto first = startServer();
        if (!first->runToTheEnd(app, true)) {
            first.reset();
            end();
            return state.SkipWithError("the first run did not end");
        }
    }
    double cpuMs = 0;
    std::uint64_t statements = 0, commits = 0;
    int runs = 0;
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto server = startServer();
        const bool ready = !server->call("status", nlohmann::json::object()).is_null();
        int countsFd = open(countsFile.c_str(), O_RDONLY);
        void* mapped = countsFd < 0 ? MAP_FAILED : mmap(nullptr, 16, PROT_READ, MAP_SHARED, countsFd, 0);
        const auto counted = [&](int k) {
            return mapped == MAP_FAILED ? 0
                                        : static_cast<const std::atomic<std::uint64_t>*>(mapped)[k].load();
        };
        clockid_t childClock;
        const bool clocked = clock_getcpuclockid(server->process.pid(), &childClock) == 0;
        const auto childCPUms = [&] {
            timespec t{};
            if (clocked) clock_gettime(childClock, &t);
            return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
        };
        state.ResumeTiming();
        const double before = childCPUms();
        const std::uint64_t statementsBefore = counted(0), commitsBefore = counted(1);
        const bool ran = ready && server->runToTheEnd(app, !fromToday);
        cpuMs += childCPUms() - before;
        statements += counted(0) - statementsBefore;
        commits += counted(1) - commitsBefore;
        state.PauseTiming();
        if (mapped != MAP_FAILED) munmap(mapped, 16);
        if (countsFd >= 0) close(countsFd);
        server.reset();
        state.ResumeTiming();
        if (!ran || !clocked) {
            failed = true;
            break;
        }
        ++runs;
    }
    end();
    if (failed) return state.SkipWithError("a run did not end");
    const double cellsRun = static_cast<double>(std::max(1, runs)) * cells;
    state.SetItemsProcessed(runs * cells);
    state.counters["cpuMsPerCell"] = cpuMs / cellsRun;
    state.counters["cpuRatioToGoal"] = cpuMs / cellsRun / 10.0;
    state.counters["statementsPerCell"] = static_cast<double>(statements) / cellsRun;
    state.counters["commitsPerCell"] = static_cast<double>(commits) / cellsRun;
}
BENCHMARK(MCPCheckRunOverTLS)
    ->ArgName("fromToday")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace
