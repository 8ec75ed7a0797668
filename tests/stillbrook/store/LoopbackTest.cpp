// The store client end to end over real HTTP: the hosts table points every
// store service at a loopback server that serves the fixtures.
#include <atomic>
#include <mutex>

#include <httplib.h>

#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "StoreTestSupport.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/RunMeter.h"

using namespace stillbrook;
using namespace storetest;

namespace {

// All four services share one base address, so the loopback server tells them apart by path alone:
// /search is the Search API, /us/iphone/search the App Store page and /store/search Google Play.
Hosts loopbackHosts(const std::string& base) {
    Hosts hosts;
    hosts.appStoreWeb = hosts.searchAPI = hosts.searchHints = hosts.googlePlay = base;
    return hosts;
}

// GoogleTest builds a new fixture object for each test, so the recorded requests, the status
// switch and the cache directory do not carry over between tests. The client is declared after
// hosts and is therefore destroyed while the loopback host table is still in force.
class LoopbackStore : public ::testing::Test {
protected:
    // The order matters: the routes are registered before the server starts, and the host table is
    // switched before the client is built, so the client's requests go to the loopback address.
    void SetUp() override {
        auto& s = server.server();
        s.Get("/us/iphone/search", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(fixture("appstore-search.html"), "text/html");
        });
        s.Get("/search", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // The request is recorded before this branch, so refused tries count too. A status
            // other than 200 is sent with no body.
            if (apiStatus != 200) {
                res.status = apiStatus;
                return;
            }
            res.set_content(fixture("search-api.json"), "application/json");
        });
        s.Get("/lookup", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(fixture("lookup.json"), "application/json");
        });
        // The answer is made from the term received, so the phrases show what was asked: "sleep"
        // comes back as "sleep pro" and "sleep free".
        s.Get("/WebObjects/MZSearchHints.woa/wa/hints", [this](const httplib::Request& req,
                                                               httplib::Response& res) {
            record(req);
            res.set_content(
                binaryHints({req.get_param_value("term") + " pro", req.get_param_value("term") + " free"}),
                "application/x-apple-plist");
        });
        // The choice depends on an upper-case DE in gl, so the country "de" passed by a test must
        // arrive in capitals to get the consent page.
        s.Get("/store/search", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(
                fixture(req.get_param_value("gl") == "DE" ? "play-consent.html" : "play-search.html"),
                "text/html");
        });
        s.Get("/store/apps/details", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(fixture("play-details.html"), "text/html");
        });
        server.start();
        hosts.emplace(loopbackHosts(server.base()));
        client = std::make_unique<StoreClient>(std::make_shared<CurlTransport>(45), cache, 4, time, nullptr);
    }

    // Handlers run on the server's threads while the test body reads the same list, hence the lock
    // here and around direct reads of requests.
    void record(const httplib::Request& req) {
        std::lock_guard lock(mutex);
        requests.push_back(req);
    }
    // Takes the mutex itself, and std::mutex is not recursive, so a test must not call this while
    // it holds the lock.
    size_t count(const std::string& path) {
        std::lock_guard lock(mutex);
        return std::count_if(requests.begin(), requests.end(), [&](const auto& r) { return r.path == path; });
    }

    testsupport::TempDir dir;
    FrozenClock clock{moment(15)};
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>(moment(15));
    std::shared_ptr<DayCache> cache = std::make_shared<DayCache>(dir.path() / "cache");
    testsupport::LoopbackServer server;
    std::optional<ScopedHosts> hosts;
    std::unique_ptr<StoreClient> client;
    std::mutex mutex;
    std::vector<httplib::Request> requests;
    // Written by the test thread and read by a server thread, so it is atomic instead of sharing
    // the mutex.
    std::atomic<int> apiStatus{200};
};

}  // namespace

TEST_F(LoopbackStore, RankedSearchMergesBothSourcesAndCachesThem) {
    RankedSearch result = client->rankedSearch("photo editor", "us", false);
    std::vector<std::string> order;
    for (const auto& app : result.apps) order.push_back(app.id);
    EXPECT_EQ(order, (std::vector<std::string>{"1000000001", "1000000002", "1000000003", "1000000004",
                                               "1000000005"}));
    // Both counts are taken before merging: 4 from the page and 3 from the API make 7, and two
    // apps are in both lists, which leaves the five ids above.
    EXPECT_EQ(result.webCount, 4);
    EXPECT_EQ(result.apiCount, 3);
    EXPECT_TRUE(result.matchesComplete);
    EXPECT_EQ(result.apps[1].ratingCount, 3460);  // the API's count beats the page's 3,456
    EXPECT_EQ(result.apps[1].genre, "Photo & Video");
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].get_param_value("term"), "photo editor");
        EXPECT_EQ(requests[0].get_header_value("User-Agent"), StoreClient::userAgent);
        EXPECT_EQ(requests[1].get_param_value("limit"), "200");
        EXPECT_EQ(requests[1].get_param_value("country"), "us");
    }
    // The same search again leaves the total at 2, so both parts were answered without a new
    // request.
    client->rankedSearch("photo editor", "us", false);
    EXPECT_EQ(count("/search") + count("/us/iphone/search"), 2u);
}

TEST_F(LoopbackStore, ApiServerErrorsBackOffAndLeaveANote) {
    apiStatus = 503;
    RankedSearch result = client->rankedSearch("photo editor", "us", false);
    // One first try and four repeats, matching the four back-offs of 20, 40, 80 and 160 seconds
    // checked below.
    EXPECT_EQ(count("/search"), 5u);
    EXPECT_FALSE(result.matchesComplete);
    ASSERT_EQ(result.notes.size(), 1u);
    // The web page still supplied its four apps, which is where "depth limited to 4" comes from;
    // the API failure becomes a note, not an exception.
    EXPECT_EQ(result.notes[0],
              "Search API failed (127.0.0.1 had a server error (HTTP 503). Try again later.); depth limited "
              "to 4, so how "
              "many apps match is unknown");
    std::vector<double> backoffs;
    // Shorter waits are filtered out so that just the back-offs are compared.
    for (double s : time->sleeps())
        if (s >= 20) backoffs.push_back(s);
    EXPECT_EQ(backoffs, (std::vector<double>{20, 40, 80, 160}));
}

TEST_F(LoopbackStore, HintsCarryTheStorefrontAndComeBackFromTheMemo) {
    auto meter = std::make_shared<RunMeter>(5000);
    RunMeter::Scope scope(meter);
    EXPECT_EQ(client->hints("sleep", "jp"), (std::vector<std::string>{"sleep pro", "sleep free"}));
    // The capital S still finds the remembered answer, so the memo key does not depend on letter
    // case.
    EXPECT_EQ(client->hints("Sleep", "jp").size(), 2u);
    EXPECT_EQ(count("/WebObjects/MZSearchHints.woa/wa/hints"), 1u);
    std::lock_guard lock(mutex);
    EXPECT_EQ(requests[0].get_header_value("X-Apple-Store-Front"), "143462-1,29");
    EXPECT_EQ(requests[0].get_param_value("clientApplication"), "Software");
    // A memo hit is counted apart from a call: two hints() calls give one of each.
    EXPECT_EQ(meter->hintCalls(), 1);
    EXPECT_EQ(meter->hintCacheHits(), 1);
}

TEST_F(LoopbackStore, StoreSearchByLinkAndLookup) {
    // The link says gb and the argument says us; the country in the link wins, as the query
    // checked below shows.
    auto apps = client->storeSearch(server.base() + "/gb/app/lumen/id1000000001", "us");
    ASSERT_EQ(apps.size(), 2u);  // everything the lookup answered
    std::lock_guard lock(mutex);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].get_param_value("id"), "1000000001");
    EXPECT_EQ(requests[0].get_param_value("country"), "gb");
}

TEST_F(LoopbackStore, GooglePlaySearchDetailsAndConsent) {
    auto found = client->playSearchApps("photo editor", "us", std::nullopt, false);
    ASSERT_EQ(found.apps.size(), 4u);
    EXPECT_EQ(found.apps[0].url, server.base() + "/store/apps/details?id=com.lumen.photo");
    auto details = client->playDetails("com.lumen.photo", "us", false);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->ratingCount, 23456);
    expectStoreError([&] { client->playSearchApps("photo editor", "de", std::nullopt, false); },
                     StoreError::consentWall());
    // Asked again on purpose: a consent page is not kept, so the second call reaches the server.
    // With the one "us" search that makes three requests.
    expectStoreError([&] { client->playSearchApps("photo editor", "de", std::nullopt, false); },
                     StoreError::consentWall());
    EXPECT_EQ(count("/store/search"), 3u);  // the consent page was asked for twice
    std::lock_guard lock(mutex);
    EXPECT_EQ(requests[0].get_header_value("User-Agent"), StoreClient::chromeAgent);
    EXPECT_EQ(requests[0].get_header_value("Accept-Language"), "en,en;q=0.6");
}
