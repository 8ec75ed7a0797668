// The preview's store lookup: reading answers, artwork sizes, laying lookup
// facts over the search order, and the batched, cached requests over HTTP.
#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <nlohmann/json.hpp>

#include "LoopbackServer.h"
#include "TempDir.h"
#include "stillbrook/preview/PreviewLookup.h"
#include "stillbrook/preview/PreviewStoreLookup.h"
#include "stillbrook/store/DayCache.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/StoreError.h"
#include "stillbrook/store/TimeSource.h"

using namespace stillbrook;

namespace {

// True only for the one kind and page. A StoreError of another sort gives false, and any other
// exception escapes and fails the calling test.
bool isLookupChanged(const std::string& bytes) {
    try {
        PreviewLookup::parse(bytes);
        return false;
    } catch (const StoreError& e) {
        return e.kind() == StoreError::Kind::pageChanged && e.page() == "App Store lookup";
    }
}

// A lookup answer with one app per id, named "App <id>".
std::string answer(const std::vector<std::string>& ids) {
    // Ids go in unquoted as JSON numbers, so they must be digits without leading zeros. For {"7"}
    // the answer has resultCount 1 and one object with trackId 7 and trackName "App 7".
    std::string out = R"({"resultCount":)" + std::to_string(ids.size()) + R"(,"results":[)";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) out += ',';
        out += R"({"wrapperType":"software","trackId":)" + ids[i] + R"(,"trackName":"App )" + ids[i] +
               R"(","screenshotUrls":["https://is1-ssl.mzstatic.com/image/thumb/a/1290x2796bb.png"]})";
    }
    return out + "]}";
}

// Fields not set here keep StoreApp's defaults, so merge sees only an id, a name and a count from
// the search order.
StoreApp storeApp(std::string id, std::string name, int ratingCount = 0) {
    StoreApp a;
    a.id = std::move(id);
    a.name = std::move(name);
    a.ratingCount = ratingCount;
    return a;
}

}  // namespace

TEST(PreviewLookup, ReadsTheFieldsOfEachApp) {
    // The stated resultCount of 3 does not match the five objects, and parsing must not depend on
    // it. One object has no id and one has a number for a name, so both are skipped; the other
    // three share two ids.
    const auto items = PreviewLookup::parse(R"({"resultCount":3,"results":[
        {"trackId":6443,"trackName":"Heron","sellerName":"Ann Ltd","artistName":"Ann","userRatingCount":1520,
         "averageUserRating":4.6,"artworkUrl512":"https://a/512.png","artworkUrl100":"https://a/100.png",
         "screenshotUrls":["https://s/1.png","https://s/2.png"]},
        {"trackId":"77","trackName":"Egret","artistName":"Bo","artworkUrl100":"https://a/100.png",
         "userRatingCount":"12","averageUserRating":"4","screenshotUrls":"https://s/x.png"},
        {"trackName":"No id"},
        {"trackId":5,"trackName":7},
        {"trackId":6443,"trackName":"Heron again"}]})");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items.at("6443").name, "Heron again");  // a later object replaces the earlier
    // This id came as a string and 6443 as a number; both end up as string keys.
    const auto& egret = items.at("77");
    EXPECT_EQ(egret.developer, "Bo");               // artist when no seller
    EXPECT_EQ(egret.iconURL, "https://a/100.png");  // the small artwork when no large one
    EXPECT_EQ(egret.ratingCount, 0);                // a count of the wrong type counts as missing
    EXPECT_EQ(egret.rating, std::nullopt);
    EXPECT_TRUE(egret.screenshots.empty());

    // Parsed on its own because in the list above "Heron again" replaced this object and brought
    // none of its other fields.
    const auto heron =
        PreviewLookup::parse(R"({"results":[{"trackId":6443,"trackName":"Heron","sellerName":"Ann Ltd",
        "userRatingCount":1520,"averageUserRating":4.6,"artworkUrl512":"https://a/512.png",
        "screenshotUrls":["https://s/1.png","https://s/2.png"]}]})")
            .at("6443");
    EXPECT_EQ(heron, (PreviewLookup::Item{"6443",
                                          "Heron",
                                          "Ann Ltd",
                                          1520,
                                          4.6,
                                          "https://a/512.png",
                                          {"https://s/1.png", "https://s/2.png"}}));
    // The JSON form must carry every field, including the optional ones, or an item would come
    // back changed.
    EXPECT_EQ(PreviewLookup::Item::fromJson(heron.toJson()), heron);
    // An empty list is a valid answer that found nothing; a missing list, as in the next test, is
    // an error.
    EXPECT_TRUE(PreviewLookup::parse(R"({"results":[]})").empty());
}

TEST(PreviewLookup, AnythingButALookupAnswerSaysTheLookupChanged) {
    // Valid JSON is not enough: the top level must be an object, "results" must be an array, and
    // its entries must be objects. A single wrong entry such as 1 fails the whole answer, while an
    // object lacking an id is merely skipped.
    for (const char* bytes : {"", "not json", "[]", R"({"resultCount":0})", R"({"results":{}})",
                              R"({"results":[1]})", "<html>Service unavailable</html>"})
        EXPECT_TRUE(isLookupChanged(bytes)) << bytes;
    EXPECT_TRUE(isLookupChanged(std::string(PreviewLookup::maxAnswerBytes + 1, ' ')));
    EXPECT_TRUE(isLookupChanged(std::string(100000, '[')));  // deep nesting is refused, not a crash
}

TEST(PreviewLookup, ThumbResizesOnlyStoreArtwork) {
    // The last path part must be width x height, an optional lower-case "bb", and a known
    // extension; it becomes 200x0w.jpg whatever the extension was, and a query is kept. Anything
    // else comes back unchanged. evilmzstatic.com is there because a plain suffix test without the
    // dot would accept it.
    const std::pair<const char*, const char*> cases[] = {
        {"https://is1-ssl.mzstatic.com/image/thumb/Purple/v4/ab/512x512bb.jpg",
         "https://is1-ssl.mzstatic.com/image/thumb/Purple/v4/ab/200x0w.jpg"},
        {"https://is3.mzstatic.com/a/1290x2796bb.png?x=1", "https://is3.mzstatic.com/a/200x0w.jpg?x=1"},
        {"https://is1-ssl.mzstatic.com/a/392x696.webp", "https://is1-ssl.mzstatic.com/a/200x0w.jpg"},
        {"https://is1-ssl.mzstatic.com/a/512x512BB.jpg", "https://is1-ssl.mzstatic.com/a/512x512BB.jpg"},
        {"https://is1-ssl.mzstatic.com/a/icon.jpg", "https://is1-ssl.mzstatic.com/a/icon.jpg"},
        {"https://is1-ssl.mzstatic.com/a/512x512bb.gif", "https://is1-ssl.mzstatic.com/a/512x512bb.gif"},
        {"https://example.com/a/512x512bb.jpg", "https://example.com/a/512x512bb.jpg"},
        {"https://evilmzstatic.com/a/512x512bb.jpg", "https://evilmzstatic.com/a/512x512bb.jpg"},
        {"not an address", "not an address"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(PreviewLookup::thumb(in, 200), out) << in;
}

TEST(PreviewLookup, MergeLaysStoreFactsOverTheOrder) {
    const std::vector<StoreApp> order = {storeApp("1", "One", 50), storeApp("me", "Store name of mine", 900)};
    // App "1" has 50 ratings in the order and 10 in the lookup, so the larger, 50, must win, and
    // its name comes from the order. App "9" is missing from the order and is built from the
    // lookup alone.
    PreviewLookup::Result lookup;
    lookup["1"] = {"1", "One (lookup)", "Dev", 10, 4.5, "https://icon/1", {"https://s/1a"}};
    lookup["me"] = {"me", "Mine", std::nullopt, 1200, 4.1, "https://icon/me", {}};
    lookup["9"] = {"9", "Only looked up", "Nine", 3, std::nullopt, std::nullopt, {}};
    // Each field differs from the store's, so the merged row shows which side supplied it. Ratings
    // of 5, 900 and 1200 give 1200, and the store's 4.1 beats 3.0. The developer stays empty,
    // because "Me" does not fill the gap that the lookup left.
    const PreviewApp mine{"me", "My App", "My subtitle",       "Me",
                          5,    3.0,      "https://mine/icon", {"https://mine/s1"}};

    const auto apps = PreviewLookup::merge(order, lookup, mine);
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps.at("1"),
              (PreviewApp{"1", "One", std::nullopt, "Dev", 50, 4.5, "https://icon/1", {"https://s/1a"}}));
    EXPECT_EQ(apps.at("9"),
              (PreviewApp{"9", "Only looked up", std::nullopt, "Nine", 3, std::nullopt, std::nullopt, {}}));
    // The user's name and subtitle win; the store's icon and larger count win;
    // the user's screenshots stand in for none.
    EXPECT_EQ(
        apps.at("me"),
        (PreviewApp{
            "me", "My App", "My subtitle", std::nullopt, 1200, 4.1, "https://icon/me", {"https://mine/s1"}}));

    // The user's app alone is its own base.
    EXPECT_EQ(PreviewLookup::merge({}, {}, mine).at("me"), mine);
}

TEST(PreviewLookup, OnlyDigitIdsAndTwoLetterStorefrontsGoIntoAnAddress) {
    // Leading zeros are fine, since an id is treated as text and not as a number.
    for (const char* id : {"1", "6443123456", "00012"}) EXPECT_TRUE(PreviewLookup::isLookupId(id)) << id;
    // The last one is all digits but 21 of them long, so it is refused for length. The others
    // would add a parameter, a second id or a stray character to the address.
    for (const char* id : {"", "12a", "1&country=de", "1,2", " 1", "-1", "123456789012345678901"})
        EXPECT_FALSE(PreviewLookup::isLookupId(id)) << id;
    // "zz" passes because only the shape is checked, not a list of known storefronts.
    for (const char* code : {"us", "de", "zz"}) EXPECT_TRUE(PreviewLookup::isStorefront(code)) << code;
    // "é" takes two bytes in UTF-8, so a length check alone would let it through.
    for (const char* code : {"", "u", "USA", "US", "u1", "us&x", "é"})
        EXPECT_FALSE(PreviewLookup::isStorefront(code)) << code;

    // The ids are joined in the order given, and the day is not in the key: the cache takes it as
    // a separate argument.
    EXPECT_EQ(PreviewLookup::cacheKey("us", {"1", "2"}), "preview-lookup|us|1,2");
    EXPECT_EQ(PreviewLookup::path("us", {"1", "2"}), "/lookup?id=1,2&country=us&entity=software");
}

// The server stands in for the store's lookup: it records each query as "ids|country" and answers
// with one app per id, or with a maintenance page while broken is set.
class PreviewStoreLookup : public ::testing::Test {
protected:
    void SetUp() override {
        server.server().Get("/lookup", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            queries.push_back(req.get_param_value("id") + "|" + req.get_param_value("country"));
            if (broken) {
                res.set_content("<html>maintenance</html>", "text/html");
                return;
            }
            std::vector<std::string> ids;
            std::string all = req.get_param_value("id");
            // Splits the id list at commas. For "7,404" the first turn takes "7" and moves to 2;
            // the second finds no comma, takes the rest up to 5 and moves to 6, which ends the
            // loop.
            for (std::size_t at = 0; at <= all.size();) {
                const auto comma = all.find(',', at);
                const auto end = comma == std::string::npos ? all.size() : comma;
                // The id 404 plays an app the store does not know: it is left out of the answer,
                // not reported as an error.
                if (all.substr(at, end - at) != "404") ids.push_back(all.substr(at, end - at));
                at = end + 1;
            }
            res.set_content(answer(ids), "application/json");
        });
        server.start();
        Hosts h;
        h.searchAPI = server.base();
        hosts.emplace(h);
        client = std::make_unique<StoreClient>(std::make_shared<CurlTransport>(45), cache, 0, time, nullptr);
    }

    // Returns a copy made under the lock, so a test can inspect it while the handler is free to
    // append.
    std::vector<std::string> sent() {
        std::lock_guard lock(mutex);
        return queries;
    }

    testsupport::TempDir dir;
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>(Instant{} + std::chrono::hours(24 * 20000));
    // The same cache goes to the client and to previewLookup, and tests also read and plant
    // entries in it directly.
    std::shared_ptr<DayCache> cache = std::make_shared<DayCache>(dir.path() / "cache");
    testsupport::LoopbackServer server;
    std::optional<ScopedHosts> hosts;
    std::unique_ptr<StoreClient> client;
    // Guards queries, which the handler fills on a server thread.
    std::mutex mutex;
    std::vector<std::string> queries;
    std::atomic<bool> broken{false};
};

TEST_F(PreviewStoreLookup, BatchesOfFiftyThenTheDayCache) {
    std::vector<std::string> ids;
    // Ids 1001 to 1120 split into 50, 50 and 20, so the third request starts at 1101 and ends at
    // 1120.
    for (int i = 1; i <= 120; ++i) ids.push_back(std::to_string(1000 + i));
    const auto items = previewLookup(*client, cache, ids, "us", "2024-05-01");
    EXPECT_EQ(items.size(), 120u);
    EXPECT_EQ(items.at("1001").screenshots.size(), 1u);
    const auto first = sent();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_TRUE(first[0].starts_with("1001,1002,")) << first[0];
    EXPECT_TRUE(first[2].starts_with("1101,")) << first[2];
    EXPECT_TRUE(first[2].ends_with("1120|us")) << first[2];

    EXPECT_EQ(previewLookup(*client, cache, ids, "us", "2024-05-01"), items);
    EXPECT_EQ(sent().size(), 3u);  // today's answers, no request
    // One id for another storefront costs one request; the full list on the next day costs three
    // again.
    previewLookup(*client, cache, {"1001"}, "de", "2024-05-01");
    previewLookup(*client, cache, ids, "us", "2024-05-02");
    EXPECT_EQ(sent().size(), 3u + 1u + 3u);  // another storefront or day is not used
}

TEST_F(PreviewStoreLookup, UnknownAndUnsendableIdsHaveNoItem) {
    // The last two ids are dropped before sending, so one request carries "7,404". The id 404 is
    // sent but gets no item, and the caller cannot tell the two cases apart.
    const auto items =
        previewLookup(*client, cache, {"7", "404", "7&country=de", "../x"}, "us", "2024-05-01");
    EXPECT_EQ(items.size(), 1u);
    EXPECT_TRUE(items.count("7"));
    EXPECT_EQ(sent(), (std::vector<std::string>{"7,404|us"}));

    // With no ids there is nothing to ask, so no request goes out.
    EXPECT_TRUE(previewLookup(*client, cache, {}, "us", "2024-05-01").empty());
    // A bad storefront throws where a bad id is dropped, as it would spoil the whole request. The
    // count below stays at 1, so it failed before sending.
    EXPECT_THROW(previewLookup(*client, cache, {"7"}, "us&entity=x", "2024-05-01"), Error);
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(PreviewStoreLookup, AChangedAnswerFailsAndLeavesNoCacheEntry) {
    broken = true;
    EXPECT_THROW(previewLookup(*client, cache, {"7"}, "us", "2024-05-01"), StoreError);
    // The answer has to be parsed before it is stored; otherwise the maintenance page would sit in
    // the cache under today's date.
    EXPECT_FALSE(cache->get(PreviewLookup::cacheKey("us", {"7"}), "2024-05-01"));

    // A damaged cached entry is fetched again.
    broken = false;
    cache->put(PreviewLookup::cacheKey("us", {"8"}), "2024-05-01", "garbage");
    EXPECT_EQ(previewLookup(*client, cache, {"8"}, "us", "2024-05-01").size(), 1u);
    // One request for id 7 while broken and one for id 8 after its planted entry failed to parse.
    EXPECT_EQ(sent().size(), 2u);
}
