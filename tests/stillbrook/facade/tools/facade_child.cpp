// A second process of the facade tests. It builds its own facade over the
// given database file, with its stores pointed at the given loopback base,
// prints the id of the job it starts on a line of its own, then waits for
// that job to end.
//   facade_child check <db> <base> <appId> [resume-of]   an App Store check run
//   facade_child hold <db> <appId>                        a job that runs until asked to stop
//   facade_child fetch <db> <base> <appId>                a listing read, started as the MCP server starts it
//   facade_child due <db> <base>                          the due checks one after another; prints the
//                                                         number of runs and their job ids on one line
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "FacadeStorage.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/secrets/MemorySecretStore.h"
#include "stillbrook/store/DayCache.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/TimeSource.h"

using namespace stillbrook;

namespace {

std::shared_ptr<HTTPTransport> nowhere() {
    return std::make_shared<MockTransport>([](const HTTPRequest&) { return HTTPResponse{500, {}, ""}; });
}

std::unique_ptr<Wrenlow> openFacade(const std::string& db, const std::string& base) {
    Hosts table;
    table.appStoreWeb = table.searchAPI = table.searchHints = table.googlePlay = base;
    Hosts::setCurrent(table);
    auto time = std::make_shared<FakeTime>(std::chrono::system_clock::now());
    auto cache = std::make_shared<DayCache>(std::filesystem::path(db).parent_path() / "cache");
    auto store = std::make_shared<StoreClient>(std::make_shared<CurlTransport>(45), cache, 4, time, nullptr);
    auto ai = std::make_shared<AIRunner>(nowhere(), 1, nullptr, nullptr);
    return std::make_unique<Wrenlow>(db, store, ai, std::make_shared<MemorySecretStore>(), nowhere());
}

void announce(std::int64_t id) {
    std::cout << id << std::endl;
}

void waitFor(Wrenlow& w, std::int64_t id) {
    while (w.background().runsJob(id)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    std::string mode = argv[1];
    if (mode == "check" && argc >= 5) {
        auto w = openFacade(argv[2], argv[3]);
        std::int64_t app = std::stoll(argv[4]);
        std::int64_t id = argc >= 6 ? w->checks().resumeCheck(std::stoll(argv[5]))
                                    : w->checks().runCheck(app, std::nullopt, std::nullopt, false);
        announce(id);
        waitFor(*w, id);
        return 0;
    }
    if (mode == "due") {
        auto w = openFacade(argv[2], argv[3]);
        std::vector<std::int64_t> started;
        int count = w->checks().runDue(Clock::now(), {}, &started);
        std::cout << count;
        for (auto id : started) std::cout << " " << id;
        std::cout << std::endl;
        return 0;
    }
    if (mode == "fetch" && argc >= 5) {
        auto w = openFacade(argv[2], argv[3]);
        std::int64_t app = std::stoll(argv[4]);
        std::int64_t id = w->background().startJob(
            app, "fetch", 0, std::string("Reading the listing"), std::nullopt,
            [&w, app](std::int64_t job, std::stop_token stop) -> std::optional<std::string> {
                w->keywords().fetchListing(app, stop, job);
                return "Listing read";
            });
        announce(id);
        waitFor(*w, id);
        return 0;
    }
    if (mode == "hold") {
        auto w = openFacade(argv[2], "http://127.0.0.1:9");
        std::int64_t app = std::stoll(argv[3]);
        std::int64_t id = w->background().startJob(
            app, "probe", 1, std::string("Holding"), std::nullopt,
            [&w](std::int64_t job, std::stop_token stop) -> std::optional<std::string> {
                while (!rowsOf(*w).jobs.stopRequested(job) && !stop.stop_requested())
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return "Held until asked";
            });
        announce(id);
        waitFor(*w, id);
        return 0;
    }
    return 2;
}
