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
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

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

}  // namespace
