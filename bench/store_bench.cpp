// Store access speed: parsing full-size store pages and a fetch served from
// the day cache. Full-size pages are grown here from the small fixtures'
// shapes, so no real page is ever stored.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "stillbrook/model/Clock.h"
#include "stillbrook/store/DayCache.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Parsers.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/TimeSource.h"

using namespace stillbrook;

namespace {

// An App Store search page of `count` results over a few shelves, with the
// page's usual bulk (artwork variants, accessibility texts) around each one.
std::string appStoreSearchPage(int count) {
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        // Counting up from 1000000000 gives each result its own ten-digit id.
        std::string id = std::to_string(1000000000 + i);
        nlohmann::json artwork = nlohmann::json::array();
        for (int k = 0; k < 6; ++k)
            artwork.push_back(
                {{"template", "https://is1-ssl.example/image/thumb/Purple/" + id + "/{w}x{h}{c}.{f}"},
                 {"width", 392},
                 {"height", 696},
                 {"backgroundColor", {{"red", 0.1}, {"green", 0.2}, {"blue", 0.3}}}});
        // Values vary with i but repeat exactly between runs: i = 30 gives "111K" ratings (1110 %
        // 999) and a rating of 3.5, and i = 14 gives the highest rating, 4.9. Developer names
        // start over after 37 results.
        items.push_back(
            {{"$kind", "SearchResult"},
             {"lockup",
              {{"$kind", "Lockup"},
               {"adamId", id},
               {"bundleId", "com.example.app" + std::to_string(i)},
               {"title", "Example App " + std::to_string(i)},
               {"subtitle", "Does a useful thing, quickly"},
               {"developerName", "Example Developer " + std::to_string(i % 37)},
               {"ratingCount", std::to_string(i * 37 % 999) + "K"},
               {"rating", 3.5 + (i % 15) / 10.0},
               {"icon", {{"template", "https://is1-ssl.example/image/thumb/" + id + "/{w}x{h}{c}.{f}"}}},
               {"clickAction",
                {{"$kind", "FlowAction"}, {"pageUrl", "https://apps.apple.com/us/app/id" + id}}},
               {"screenshots", artwork},
               {"accessibilityLabel", std::string(200, 'x')}}}});
    }
    nlohmann::json shelves = nlohmann::json::array();
    // An empty ad shelf comes first, so the results are in the second shelf and can't be reached
    // by taking the first.
    shelves.push_back({{"contentType", "searchAd"}, {"items", nlohmann::json::array()}});
    shelves.push_back({{"contentType", "searchResult"}, {"items", items}});
    // The extra braces make the outer "data" an array of one object, so the shelves are at
    // data[0].data.shelves.
    nlohmann::json doc = {{"data", {{{"data", {{"title", "photo editor"}, {"shelves", shelves}}}}}}};
    // The 20,000 spaces add bulk that has to be passed before the JSON in the body.
    return "<!DOCTYPE html><html><head><title>photo editor</title>" + std::string(20000, ' ') +
           "</head><body><script type=\"application/json\" id=\"serialized-server-data\">" + doc.dump() +
           "</script></body></html>";
}

// A Google Play search page with `count` app entries in its ds:4 block, a
// details link per app and the other data blocks a page carries.
std::string playSearchPage(int count) {
    nlohmann::json entries = nlohmann::json::array();
    std::string links;
    for (int i = 0; i < count; ++i) {
        std::string package = "com.example.app" + std::to_string(i);
        // Fields of an entry are known by position alone, so the order of these calls is the
        // format: package at 0, title at 3, rating at 4. Adding or dropping one shifts everything
        // after it.
        nlohmann::json entry = nlohmann::json::array();
        entry.push_back({package, 7});
        entry.push_back({nullptr, nullptr, nullptr, {nullptr, 2, "https://play-lh.example/" + package}});
        entry.push_back(nullptr);
        entry.push_back("Example App " + std::to_string(i));
        entry.push_back({"4.5", 4.5});
        entry.push_back("Productivity");
        // Fills positions 6 to 13, with k equal to the position, so that the developer lands at 14
        // and the installs at 15.
        for (int k = 6; k < 14; ++k) entry.push_back({nullptr, std::string(40, 'p'), k});
        entry.push_back("Example Developer");
        entry.push_back("1M+");
        entries.push_back({{nullptr, {entry}}});
        links += "<a href=\"/store/apps/details?id=" + package + "\">" + std::string(300, ' ') + "</a>";
    }
    std::string page = "<!doctype html><html><head>";
    // Blocks ds:0 to ds:3 each carry 5,000 digits and stand before ds:4, so the wanted block has
    // to be found by its key behind other data.
    for (int b = 0; b < 4; ++b)
        page += "<script>AF_initDataCallback({key: 'ds:" + std::to_string(b) + "', data:[" +
                std::string(5000, '1') + "], sideChannel: {}});</script>";
    page += "</head><body>" + links;
    // The entries end up at data[1][1], with null in the slots before them.
    page += "<script>AF_initDataCallback({key: 'ds:4', hash: '7', data:" +
            nlohmann::json({nullptr, {nullptr, entries}}).dump() + ", sideChannel: {}});</script>";
    page += "<script>AF_initDataCallback({key: 'ds:5', data:[1], sideChannel: {}});</script></body></html>";
    return page;
}

void BM_AppStoreSearchPage(benchmark::State& state) {
    // Built once outside the loop, so growing the page is not part of the measured time.
    const std::string page = appStoreSearchPage(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Parsers::webSearchChecked(page));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_AppStoreSearchPage)->Arg(50)->Arg(200);

void BM_PlaySearchPage(benchmark::State& state) {
    const std::string page = playSearchPage(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Both calls are timed: the figure covers the check and the reading of the apps, though
        // the bytes of the page are counted once.
        Parsers::playSearchChecked(page);
        benchmark::DoNotOptimize(Parsers::playSearchApps(page));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_PlaySearchPage)->Arg(30)->Arg(250);

void BM_FetchCacheHit(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / ("store-bench-" + std::to_string(::getpid()));
    auto cache = std::make_shared<DayCache>(dir);
    // Answers at once with an empty 200, so a miss would not reach the network but would look
    // fast; the log check after the loop is what exposes it.
    auto transport = std::make_shared<MockTransport>([](const HTTPRequest&) {
        HTTPResponse r;
        r.status = 200;
        return r;
    });
    StoreClient client(transport, cache, 4, std::make_shared<FakeTime>(Clock::now()), nullptr);
    // The same string is the key of the put and the address of the fetch; any difference between
    // them would turn the hit into a miss.
    const std::string url =
        "https://itunes.apple.com/search?term=photo%20editor&country=us&entity=software&limit=200";
    // The entry's day and the client's time both come from Clock::now(), so the entry counts as
    // today's. The body is plain filler, since only its size matters here.
    cache->put(url, Clock::day(Clock::now()), std::string(static_cast<size_t>(state.range(0)), 'x'));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            client.fetch(url, {}, client.apiGov(), std::nullopt, false, 30, false, true));
    // A logged request means that at least one fetch went past the cache, so the run is reported
    // as an error instead of a timing.
    if (!transport->log().empty()) state.SkipWithError("the cache missed");
    std::filesystem::remove_all(dir);
}
// Body sizes of 64 KiB and 1 MiB show how the cost of a hit grows with the stored page.
BENCHMARK(BM_FetchCacheHit)->Arg(64 * 1024)->Arg(1024 * 1024);

}  // namespace
