// The store client's readers over a mock transport: ranked search with its
// notes, lookups, hints, app pages and the Google Play readers, with the
// guarded read's cache rules.
#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "Readings.h"
#include "StoreTestSupport.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/RunMeter.h"

using namespace stillbrook;
using namespace storetest;

namespace {

using Route = std::function<HTTPResponse(const HTTPRequest&)>;

// Answers by service: the App Store web host, the Search API, the hints host
// and Google Play; a service without a route answers 404.
struct Routes {
    // The empty initialisers let a test name just the routes it needs: Routes{nullptr, ok(body)}
    // leaves web, hints and play empty, and an empty route counts as unset.
    Route web{}, api{}, hints{}, play{};
    HTTPResponse operator()(const HTTPRequest& r) const {
        const std::string host = Hosts::hostOf(r.url);
        // Points at the member rather than copying the std::function. An unlisted host gives a
        // null pointer.
        const Route* route = host == "apps.apple.com"            ? &web
                             : host == "itunes.apple.com"        ? &api
                             : host == "search.itunes.apple.com" ? &hints
                             : host == "play.google.com"         ? &play
                                                                 : nullptr;
        // Both tests are needed: the pointer is null for an unknown host, and the function is
        // empty for an unset route. Calling an empty std::function would throw
        // std::bad_function_call instead of giving the 404 that the tests expect.
        return route && *route ? (*route)(r) : answer(404);
    }
};

// Builds the smallest search page that the reader accepts: the list sits as JSON in the script
// element with this id. Titles start with "Web " so that a test can tell which source a merged
// app's name came from. An empty id list still gives a well-formed page.
std::string webPage(const std::vector<std::string>& ids) {
    nlohmann::json items = nlohmann::json::array();
    for (const auto& id : ids) items.push_back({{"lockup", {{"adamId", id}, {"title", "Web " + id}}}});
    // In nlohmann's brace syntax, a list made up of string-keyed pairs becomes an object and any
    // other list an array. The extra brace levels therefore matter: the apps end up at
    // data[0].data.shelves[0].items.
    nlohmann::json doc = {
        {"data", {{{"data", {{"shelves", {{{"contentType", "searchResult"}, {"items", items}}}}}}}}}};
    return "<html><script id=\"serialized-server-data\">" + doc.dump() + "</script></html>";
}

// Ids must be decimal, because std::stoll throws on other text and trackId has to be a JSON
// number. The genre and rating count appear in this source and not in webPage, so finding them on
// a web result proves that the two records were merged.
std::string apiAnswer(const std::vector<std::string>& ids) {
    nlohmann::json results = nlohmann::json::array();
    for (const auto& id : ids)
        results.push_back({{"trackId", std::stoll(id)},
                           {"trackName", "API " + id},
                           {"userRatingCount", 10},
                           {"primaryGenreName", "Utilities"}});
    return nlohmann::json({{"resultCount", ids.size()}, {"results", results}}).dump();
}

// Consecutive decimal ids: range(1000, 40) gives "1000" to "1039", and a count of 0 gives an empty
// list.
std::vector<std::string> range(int from, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(std::to_string(from + i));
    return out;
}

std::vector<std::string> ids(const std::vector<StoreApp>& apps) {
    return testsupport::ids(apps);
}

// Returns the value as it stands in the address, still percent-encoded, or an empty string when
// the name is missing. It takes the first place where the name and "=" occur.
std::string queryValue(const std::string& url, const std::string& name) {
    auto at = url.find(name + "=");
    if (at == std::string::npos) return {};
    auto start = at + name.size() + 1;
    // For the last parameter find returns npos, and npos - start is still larger than what
    // remains, so substr stops at the end of the address.
    return url.substr(start, url.find('&', start) - start);
}

// The closure owns the body, so the route can be copied and can outlive the caller's string. It
// gives the same answer to every request, however often it is asked.
Route ok(std::string body) {
    return [body = std::move(body)](const HTTPRequest&) { return answer(200, body); };
}

}  // namespace

// ---- Ranked search ----

TEST(RankedSearchTest, WebOrderFirstThenSearchApiDepth) {
    // The 40 web ids are also the first 40 of the 200 API ids, so a correct merge has 200 apps and
    // not 240.
    auto web = range(1000, 40);
    auto api = range(1000, 200);
    std::reverse(api.begin(), api.end());  // the API orders differently
    MockStore store(Routes{ok(webPage(web)), ok(apiAnswer(api))});
    RankedSearch result = store.client.rankedSearch("photo editor", "us", false);
    ASSERT_EQ(result.apps.size(), 200u);
    auto order = ids(result.apps);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 40), web);
    // Index 40 is the first place after the web list. The reversed API list starts at 1199, which
    // the web page did not have.
    EXPECT_EQ(result.apps[40].id, "1199");         // then the API's extras in API order
    EXPECT_EQ(result.apps[0].genre, "Utilities");  // enriched from the API record
    EXPECT_EQ(result.apps[0].name, "Web 1000");
    EXPECT_EQ(result.webCount, 40);
    EXPECT_EQ(result.apiCount, 200);
    EXPECT_TRUE(result.notes.empty());
    EXPECT_TRUE(result.matchesComplete);
    EXPECT_EQ(result.rank(std::string("1000")), 1);
    // Ranks count from 1: after 40 web results and "1199" at 41, "1198" is 42. "1000" comes last
    // in the API answer yet ranks 1, because the web order wins.
    EXPECT_EQ(result.rank(std::string("1198")), 42);
    EXPECT_FALSE(result.rank(std::nullopt));
    EXPECT_FALSE(result.rank(std::string("1")));

    auto log = store.transport->log();
    // Two requests in all, the web page first. The API is asked for its full 200 whatever the web
    // page returned.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].url, "https://apps.apple.com/us/iphone/search?term=photo%20editor");
    EXPECT_EQ(log[1].url,
              "https://itunes.apple.com/search?term=photo%20editor&country=us&entity=software&limit=200");
    EXPECT_EQ(log[0].timeout, 30.0);
}

TEST(RankedSearchTest, ChangedWebPageFallsBackToApiOrderWithOneWarning) {
    MockStore store(Routes{ok("<html>new layout</html>"), ok(apiAnswer({"7", "8"}))});
    // The meter's argument is its request budget, large enough here to play no part. The scope
    // makes it the current meter, so the client reports to it without being handed it.
    auto meter = std::make_shared<RunMeter>(5000);
    RunMeter::Scope scope(meter);
    RankedSearch result = store.client.rankedSearch("notes", "us", false);
    EXPECT_EQ(ids(result.apps), (std::vector<std::string>{"7", "8"}));
    // The count stays 0 although apps were returned, so a caller can tell that the order came from
    // the API. Matches still count as complete because the API list supplies the depth.
    EXPECT_EQ(result.webCount, 0);
    EXPECT_TRUE(result.matchesComplete);
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_EQ(result.notes[0],
              "Web search page failed (Apple changed the App Store search page. Nothing was saved for this "
              "cell; the "
              "reader needs an update.); used the Search API order");
    // A second phrase meets the same changed page, yet the run's warning list still has one entry.
    // The note belongs to each result; the warning belongs to the run.
    store.client.rankedSearch("other", "us", false);
    EXPECT_EQ(meter->warnings(),
              (std::vector<std::string>{
                  "Apple changed the App Store search page; ranks use the Search API order (to "
                  "200) until the reader is updated."}));
    // The changed page was never stored, so it is asked for again.
    store.client.rankedSearch("notes", "us", false);
    // Counts the first and third calls; the one for "other" has a different term. A stored copy
    // would have kept this at 1.
    EXPECT_EQ(store.sent("/us/iphone/search?term=notes"), 2u);
}

TEST(RankedSearchTest, FailingApiLeavesTheWebOrderAndMarksTheDepth) {
    MockStore store(Routes{ok(webPage(range(500, 25))), [](const HTTPRequest&) { return answer(503); }});
    RankedSearch result = store.client.rankedSearch("timer", "gb", false);
    // The text is matched from the start of the path, so this counts the API's /search and not the
    // web page's /us/iphone/search. Five requests are one first try and four repeats after the
    // 503.
    EXPECT_EQ(store.sent("/search"), 5u);
    EXPECT_EQ(ids(result.apps), range(500, 25));
    EXPECT_EQ(result.apiCount, 0);
    EXPECT_FALSE(result.matchesComplete);
    ASSERT_EQ(result.notes.size(), 1u);
    // The number in the note is the length of the web list, the one source left. An app missing
    // from these 25 may still match further down.
    EXPECT_EQ(result.notes[0],
              "Search API failed (Apple's Search API had a server error (HTTP 503). Try again later.); depth "
              "limited "
              "to 25, so how many apps match is unknown");

    // A check that stores this note reports an incomplete match count.
    CheckRecord record;
    // The record is given nothing but the note, so it must recognise the cut from the text.
    // Rewording the note affects how stored checks are read; the shared phrase is
    // RankedSearch::truncatedMarker.
    record.note = result.notes[0];
    EXPECT_FALSE(record.matchesComplete());
}

TEST(RankedSearchTest, NoListAtAllThrowsTheApiError) {
    // An empty web page is a valid answer but gives no order to fall back on, so the API's failure
    // has to surface. The final 0 turns retries off.
    MockStore store(Routes{ok(webPage({})), [](const HTTPRequest&) { return answer(429); }}, 0);
    expectStoreError([&] { store.client.rankedSearch("x", "us", false); },
                     StoreError::throttled("itunes.apple.com", 429));
    MockStore bothFail(Routes{[](const HTTPRequest&) { return answer(500); },
                              [](const HTTPRequest&) { return answer(404); }},
                       0);
    // When both sources fail, the caller sees the API's 404 and not the web page's 500.
    expectStoreError([&] { bothFail.client.rankedSearch("x", "us", false); },
                     StoreError::http("itunes.apple.com", 404));
}

TEST(RankedSearchTest, OfflineStopsBeforeTheApi) {
    // The handler replaces Routes, so every host fails alike. The return type is written out
    // because a lambda that only throws would otherwise be deduced as returning void.
    MockStore store([](const HTTPRequest& r) -> HTTPResponse {
        throw TransportError(TransportError::Code::notConnectedToInternet, r.url, "offline");
    });
    expectStoreError([&] { store.client.rankedSearch("x", "us", false); }, StoreError::offline());
    // Unlike an HTTP error from the web page, a lost connection ends the search at once; the API
    // request would have no connection either.
    EXPECT_EQ(store.sent("/search"), 0u);
}

TEST(RankedSearchTest, ForceSkipsTodaysCopiesOtherwiseNothingIsSentOrCounted) {
    MockStore store(Routes{ok(webPage({"1"})), ok(apiAnswer({"1", "2"}))});
    store.client.rankedSearch("x", "us", false);
    ASSERT_EQ(store.sent(), 2u);
    // Created after the first search, so it measures just the two calls below.
    auto meter = std::make_shared<RunMeter>();
    RunMeter::Scope scope(meter);
    store.client.rankedSearch("x", "us", false);
    EXPECT_EQ(store.sent(), 2u);
    // Answers from today's copies cost nothing on the meter.
    EXPECT_EQ(meter->searchCalls(), 0);
    store.client.rankedSearch("x", "us", true);
    EXPECT_EQ(store.sent(), 4u);
    // One forced search counts as two calls, one for the web page and one for the API.
    EXPECT_EQ(meter->searchCalls(), 2);
}

TEST(RankedSearchTest, EachApiLimitHasItsOwnEntryAndTheLimitHolds) {
    MockStore store(Routes{nullptr, ok(apiAnswer(range(1, 12)))});
    // The mock ignores the limit and sends 12 records, so the client itself has to cut the list to
    // 8.
    EXPECT_EQ(store.client.apiSearch("x", "us", 8, false).size(), 8u);
    // Getting 12 here shows that the shorter list for limit 8 was not reused. The repeat of limit
    // 8 below is then answered from its own entry, which leaves two requests for three calls.
    EXPECT_EQ(store.client.apiSearch("x", "us", 200, false).size(), 12u);
    store.client.apiSearch("x", "us", 8, false);
    EXPECT_EQ(store.sent(), 2u);
}

TEST(RankedSearchTest, CountryCodesCannotReshapeTheAddress) {
    // Both routes would answer, so the zero count below shows that the codes are refused before a
    // request is built, not by a failing reply.
    MockStore store(Routes{ok(webPage({"1"})), ok(apiAnswer({"1"}))});
    EXPECT_THROW(store.client.webSearch("x", "us/../../admin", false), Error);
    EXPECT_THROW(store.client.apiSearch("x", "us&entity=movie", 8, false), Error);
    EXPECT_EQ(store.sent(), 0u);
}

// ---- Lookups ----

TEST(StoreSearchTest, LinksAndIdsAreLookedUp) {
    MockStore store(Routes{nullptr, ok(apiAnswer({"1000000001"}))});
    // The country in the link wins over the argument: gb is asked although the caller passed us.
    auto apps = store.client.storeSearch("https://apps.apple.com/gb/app/lumen/id1000000001", "us");
    EXPECT_EQ(ids(apps), (std::vector<std::string>{"1000000001"}));
    EXPECT_EQ(store.transport->log().back().url, "https://itunes.apple.com/lookup?id=1000000001&country=gb");
    // A link without a country takes the caller's.
    store.client.storeSearch("https://apps.apple.com/app/id1000000002", "de");
    EXPECT_EQ(store.transport->log().back().url, "https://itunes.apple.com/lookup?id=1000000002&country=de");
    // A bare number is treated as an id, with the blanks around it trimmed.
    store.client.storeSearch(" 1000000003 ", "fr");
    EXPECT_EQ(store.transport->log().back().url, "https://itunes.apple.com/lookup?id=1000000003&country=fr");
}

TEST(StoreSearchTest, NamesUseTheWebPageThenTheApi) {
    // The two id ranges do not overlap, so the ids alone show which source answered.
    MockStore store(Routes{ok(webPage(range(1, 30))), ok(apiAnswer(range(100, 20)))});
    // A name search keeps the first 8 of the 30 web results, and a usable web page means that the
    // API is not asked at all.
    EXPECT_EQ(ids(store.client.storeSearch("lumen", "us")), range(1, 8));
    EXPECT_EQ(store.sent("/search"), 0u);

    MockStore failing(Routes{[](const HTTPRequest&) { return answer(500); }, ok(apiAnswer(range(100, 20)))},
                      0);
    EXPECT_EQ(ids(failing.client.storeSearch("lumen", "us")), range(100, 8));
    // In the fallback the limit of 8 goes into the request as well, so it does not fetch the 200
    // that a ranked search needs.
    EXPECT_EQ(queryValue(failing.transport->log().back().url, "limit"), "8");
}

TEST(LookupTest, ChunksOfAHundredReadOncePerDay) {
    std::vector<std::string> asked;
    MockStore store(Routes{nullptr, [&](const HTTPRequest& r) {
                               std::string list = queryValue(r.url, "id");
                               std::vector<std::string> chunk;
                               // Splits the id list at plain commas. If the client encoded its
                               // separators, the whole list would arrive as one piece and the
                               // recorded size would be 1 instead of 100.
                               for (size_t at = 0; at < list.size();) {
                                   size_t comma = list.find(',', at);
                                   chunk.push_back(list.substr(at, comma - at));
                                   // With no comma left, moving to the end of the list finishes
                                   // the loop; npos + 1 would wrap to 0 and start again.
                                   at = comma == std::string::npos ? list.size() : comma + 1;
                               }
                               asked.push_back(std::to_string(chunk.size()));
                               return answer(200, apiAnswer(chunk));
                           }});
    auto all = range(1, 250);
    auto records = store.client.lookup(all, "us");
    // 250 ids make two full requests and one of 50, sent in order.
    EXPECT_EQ(asked, (std::vector<std::string>{"100", "100", "50"}));
    ASSERT_EQ(records.size(), 250u);
    // The last record is the last id asked for, so joining the chunks keeps the input order.
    EXPECT_EQ(records[249].app.id, "250");
    // All three chunks are answered from today's copies. An empty id list below sends nothing
    // either.
    store.client.lookup(all, "us");
    EXPECT_EQ(store.sent(), 3u);
    EXPECT_TRUE(store.client.lookup({}, "us").empty());
    EXPECT_EQ(store.sent(), 3u);
}

TEST(LookupTest, AFailingChunkFailsTheCall) {
    int calls = 0;
    // The second request gets HTML and the others a valid answer, so the failure falls on the
    // second chunk of the first call.
    MockStore store(Routes{nullptr, [&](const HTTPRequest&) {
                               return ++calls == 2 ? answer(200, "<html>oops</html>")
                                                   : answer(200, apiAnswer({"1"}));
                           }});
    // 150 ids make two chunks. The first one succeeds, but its records are not returned on their
    // own: a partial list would look like apps missing from the store.
    expectStoreError([&] { store.client.lookup(range(1, 150), "us"); },
                     StoreError::pageChanged("lookup answer"));
    // Ids that could change the address are encoded, never spliced in.
    store.client.lookup({"1&country=xx"}, "us");
    EXPECT_EQ(store.transport->log().back().url,
              "https://itunes.apple.com/lookup?id=1%26country%3Dxx&country=us");
}

TEST(HintsTest, StorefrontHeaderAndNormalisedKey) {
    MockStore store(Routes{nullptr, nullptr, ok(xmlHints({"photo editor", "photo editor free"}))});
    auto meter = std::make_shared<RunMeter>(5000);
    RunMeter::Scope scope(meter);
    // The capitals and the double space matter: the request below carries the phrase as typed,
    // while the cache key uses lower case and single spaces.
    EXPECT_EQ(store.client.hints("Photo  Editor", "us"),
              (std::vector<std::string>{"photo editor", "photo editor free"}));
    auto request = store.transport->log().at(0);
    EXPECT_EQ(request.url,
              "https://search.itunes.apple.com/WebObjects/MZSearchHints.woa/wa/"
              "hints?clientApplication=Software&term="
              "Photo%20%20Editor");
    EXPECT_EQ(request.headers.at("X-Apple-Store-Front"), "143441-1,29");
    EXPECT_EQ(request.headers.at("User-Agent"), StoreClient::userAgent);
    EXPECT_EQ(request.timeout, 20.0);
    EXPECT_EQ(meter->hintCalls(), 1);

    // Same phrase in its normal form: the memo answers.
    EXPECT_EQ(store.client.hints("photo editor", "us").size(), 2u);
    EXPECT_EQ(store.sent(), 1u);
    // An answer from memory counts as a cache hit, not as a call.
    EXPECT_EQ(meter->hintCacheHits(), 1);
    // The key joins the reader, the country and the normalised phrase; the second argument is the
    // day the entry belongs to.
    EXPECT_TRUE(store.cache->get("hints|us|photo editor", "2026-12-15"));

    // A fresh client over the same disk: a disk hit.
    StoreClient second(store.transport, store.cache, 4, store.time, nullptr);
    EXPECT_EQ(second.hints("photo editor", "us").size(), 2u);
    EXPECT_EQ(meter->hintCacheHits(), 2);
    EXPECT_EQ(meter->hintCalls(), 1);
}

TEST(HintsTest, BinaryAnswersAndEmptyOnes) {
    MockStore store(Routes{
        nullptr, nullptr, [](const HTTPRequest& r) {
            // The term is the last parameter, so the end of the address tells the phrases apart.
            // Any phrase other than "cam" gets a valid list with no entries.
            return answer(200, r.url.ends_with("cam") ? binaryHints({"camera", "cam"}) : binaryHints({}));
        }});
    EXPECT_EQ(store.client.hints("cam", "de"), (std::vector<std::string>{"camera", "cam"}));
    EXPECT_EQ(store.transport->log()[0].headers.at("X-Apple-Store-Front"), "143443-1,29");
    EXPECT_TRUE(store.client.hints("zzz", "de").empty());
    EXPECT_TRUE(store.cache->get("hints|de|zzz", "2026-12-15"));  // an empty usable answer is stored
}

TEST(HintsTest, UnknownStorefrontAsksNothing) {
    // The route would answer, so the zero below means that the client stopped by itself when it
    // found no storefront for "zz".
    MockStore store(Routes{nullptr, nullptr, ok(xmlHints({"x"}))});
    auto meter = std::make_shared<RunMeter>(5000);
    RunMeter::Scope scope(meter);
    EXPECT_TRUE(store.client.hints("x", "zz").empty());
    EXPECT_EQ(store.sent(), 0u);
    EXPECT_EQ(meter->hintCalls() + meter->hintCacheHits(), 0);
}

TEST(HintsTest, HtmlInsteadOfAPropertyListIsAPageChange) {
    MockStore store(Routes{nullptr, nullptr, ok("<html>maintenance</html>")});
    // Seeding a bad copy covers both sources at once: the disk copy must be rejected, and so must
    // the network answer that replaces it.
    store.cache->put("hints|us|x", "2026-12-15", "<html>stale</html>");  // an unusable copy on disk
    expectStoreError([&] { store.client.hints("x", "us"); }, StoreError::pageChanged("search hints answer"));
    // Neither the old copy nor the new HTML remains, on disk or in the memo, so the next read asks
    // again. The single request shows that a page change is not retried.
    EXPECT_FALSE(store.cache->get("hints|us|x", "2026-12-15"));
    EXPECT_EQ(store.client.hintMemoSize(), 0u);
    EXPECT_EQ(store.sent(), 1u);
}

TEST(HintsTest, SpentBudgetStopsNetworkReads) {
    MockStore store(Routes{nullptr, nullptr, ok(xmlHints({"a"}))});
    // A budget of one request: "a" uses it up, and "b" then fails before it is sent, with the
    // limit named in the error.
    auto meter = std::make_shared<RunMeter>(1);
    RunMeter::Scope scope(meter);
    store.client.hints("a", "us");
    expectStoreError([&] { store.client.hints("b", "us"); }, StoreError::budgetSpent(1));
    EXPECT_EQ(store.client.hints("a", "us").size(), 1u);  // cached phrases still answer
    EXPECT_EQ(store.sent(), 1u);
}

TEST(AppPageTest, LanguagesAreSeparateEntries) {
    MockStore store(Routes{ok(fixture("appstore-app.html"))});
    auto info = store.client.appPage("1000000001", "de", std::string("de"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "Lumen Photo Editor");
    // No language gives an address without the l parameter. The address is the cache key, so this
    // page cannot stand in for the German one, or the other way round.
    store.client.appPage("1000000001", "de", std::nullopt);
    auto log = store.transport->log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].url, "https://apps.apple.com/de/app/id1000000001?l=de");
    EXPECT_EQ(log[1].url, "https://apps.apple.com/de/app/id1000000001");
    store.client.appPage("1000000001", "de", std::string("de"));
    EXPECT_EQ(store.sent(), 2u);
}

TEST(AppPageTest, UnreadablePageIsAPageChangeAndMissingPageAnHttpError) {
    MockStore store(Routes{[](const HTTPRequest& r) {
        // App 1 gets a page that cannot be read and app 2 a 404, so the test separates a changed
        // layout from a missing page.
        return r.url.ends_with("id1") ? answer(200, "<html>new</html>") : answer(404);
    }});
    expectStoreError([&] { store.client.appPage("1", "us", std::nullopt); },
                     StoreError::pageChanged("App Store app page"));
    EXPECT_FALSE(store.cache->get("https://apps.apple.com/us/app/id1", "2026-12-15"));
    expectStoreError([&] { store.client.appPage("2", "us", std::nullopt); },
                     StoreError::http("apps.apple.com", 404));
}

TEST(AppPageTest, CachedCopyThatNoLongerParsesIsReadAgain) {
    MockStore store(Routes{ok(fixture("appstore-app.html"))});
    // The copy is from today and would normally be served, but it does not parse, so the client
    // must go to the network instead of reporting a page change.
    store.cache->put("https://apps.apple.com/us/app/id1000000001", "2026-12-15", "<html>old</html>");
    EXPECT_TRUE(store.client.appPage("1000000001", "us", std::nullopt));
    EXPECT_EQ(store.sent(), 1u);
    // The fresh page replaces the bad copy under the same key, stored whole and unaltered.
    EXPECT_EQ(store.cache->get("https://apps.apple.com/us/app/id1000000001", "2026-12-15"),
              fixture("appstore-app.html"));
}

TEST(AppPageTest, WebLanguage) {
    // The region is dropped for fr-FR and de-DE but kept for fr-CA.
    EXPECT_EQ(StoreClient::webLanguage("fr-FR"), "fr");
    EXPECT_EQ(StoreClient::webLanguage("de-DE"), "de");
    EXPECT_EQ(StoreClient::webLanguage("fr-CA"), "fr-CA");
}

// ---- Google Play ----

TEST(PlayClientTest, Languages) {
    // The country code may come in either case. A code with no known storefront ends at plain "en"
    // below.
    EXPECT_EQ(StoreClient::playLanguage("GB"), "en-GB");
    EXPECT_EQ(StoreClient::playLanguage("us"), "en");
    EXPECT_EQ(StoreClient::playLanguage("at"), "de");  // outside the table: its storefront's locale
    EXPECT_EQ(StoreClient::playLanguage("sa"), "ar");
    EXPECT_EQ(StoreClient::playLanguage("zz"), "en");
}

TEST(PlayClientTest, SearchAsksLikeABrowserInTheStorefront) {
    MockStore store(Routes{nullptr, nullptr, nullptr, ok(fixture("play-search.html"))});
    // With no language given, the storefront decides: fr sets hl and puts French first in
    // Accept-Language, while gl takes the country in capitals.
    auto result = store.client.playSearchApps("photo editor", "fr", std::nullopt, false);
    EXPECT_EQ(result.parsed, "data+href+details");
    EXPECT_EQ(result.apps.size(), 4u);
    auto request = store.transport->log().at(0);
    EXPECT_EQ(request.url, "https://play.google.com/store/search?q=photo%20editor&c=apps&gl=FR&hl=fr");
    EXPECT_EQ(request.headers.at("Accept-Language"), "fr,en;q=0.6");
    EXPECT_EQ(request.headers.at("User-Agent"), StoreClient::chromeAgent);
    EXPECT_EQ(request.headers.at("Accept"),
              "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    EXPECT_EQ(request.timeout, 60.0);

    // Same phrase again: today's copy. Another language: its own entry.
    auto packages = store.client.playSearch("photo editor", "fr", std::nullopt, false);
    EXPECT_EQ(store.sent(), 1u);
    EXPECT_EQ(packages.packages, (std::vector<std::string>{"com.lumen.photo", "com.pixelbay.editor",
                                                           "org.retro.cam", "com.not.an.entry"}));
    store.client.playSearch("photo editor", "fr", std::string("en"), false);
    EXPECT_EQ(store.sent(), 2u);
    store.client.playSearch("photo editor", "fr", std::nullopt, true);
    EXPECT_EQ(store.sent(), 3u);
}

TEST(PlayClientTest, ConsentPageIsNeitherCachedNorServedAgain) {
    int calls = 0;
    MockStore store(Routes{nullptr, nullptr, nullptr, [&](const HTTPRequest&) {
                               // The first request meets the consent page and later ones the real
                               // results, as if the wall had gone away.
                               return answer(200, ++calls == 1 ? fixture("play-consent.html")
                                                               : fixture("play-search.html"));
                           }});
    // The seeded copy must not be served. The client drops it, asks the store, meets the wall
    // again and throws.
    store.cache->put("play|de|de|notes", "2026-12-15", fixture("play-consent.html"));
    expectStoreError([&] { store.client.playSearchApps("notes", "de", std::nullopt, false); },
                     StoreError::consentWall());
    EXPECT_FALSE(store.cache->get("play|de|de|notes", "2026-12-15"));
    EXPECT_EQ(store.client.playSearchApps("notes", "de", std::nullopt, false).apps.size(), 4u);
    // One request per call: the consent page is not retried, and the second call finds no copy
    // that would spare it the request.
    EXPECT_EQ(store.sent(), 2u);
    EXPECT_EQ(PlainError::describe(StoreError::consentWall()),
              "Google showed a consent page; could not read results. Nothing was saved for this cell.");
}

TEST(PlayClientTest, EmptyResultsPageIsValidAndCached) {
    // The data block is there but holds no apps. That sets a search without results apart from a
    // page the reader cannot understand, which would be an error and would not be stored.
    const std::string empty =
        "<script>AF_initDataCallback({key: 'ds:4', data:[[]], sideChannel: {}});</script>";
    MockStore store(Routes{nullptr, nullptr, nullptr, ok(empty)});
    auto result = store.client.playSearchApps("qqq", "us", std::nullopt, false);
    EXPECT_TRUE(result.apps.empty());
    EXPECT_EQ(result.parsed, "none");
    EXPECT_TRUE(store.cache->get("play|us|en|qqq", "2026-12-15"));
}

TEST(PlayClientTest, DetailsPagesAndPackageNames) {
    MockStore store(Routes{nullptr, nullptr, nullptr, [](const HTTPRequest& r) {
                               // The closing & makes the match exact: a longer package name that
                               // starts the same way would not get this page.
                               return r.url.find("id=com.lumen.photo&") != std::string::npos
                                          ? answer(200, fixture("play-details.html"))
                                          : answer(200, "<html>changed</html>");
                           }});
    auto app = store.client.playDetails("com.lumen.photo", "gb", false);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->ratingCount, 23456);
    EXPECT_EQ(store.transport->log().at(0).url,
              "https://play.google.com/store/apps/details?id=com.lumen.photo&gl=GB&hl=en-GB");
    // The details key holds the country and package but no language, unlike the search key.
    EXPECT_TRUE(store.cache->get("playapp|gb|com.lumen.photo", "2026-12-15"));
    expectStoreError([&] { store.client.playDetails("com.other.app", "gb", false); },
                     StoreError::pageChanged("Google Play app page"));

    // Each entry breaks the package name rule in its own way: no dot, an empty part, a trailing
    // dot, a blank, a hyphen, nothing at all, and an & that would add a parameter. They give no
    // value rather than an error, and the count of 2 below shows that none was sent.
    for (std::string bad :
         {"example", "com..example", "com.example.", "com.ex ample", "com.ex-ample", "", "com.a&hl=xx"})
        EXPECT_FALSE(store.client.playDetails(bad, "gb", false)) << bad;
    EXPECT_EQ(store.sent(), 2u);
    // Letters of either case, digits and underscores are accepted. The throw is the proof, since a
    // refused name would return no value; here the request went out and met the changed page.
    EXPECT_THROW(store.client.playDetails("a_1.B2", "gb", false), StoreError);  // well-formed: asks the store
    EXPECT_EQ(store.sent(), 3u);
}

TEST(ReadersConcurrency, ParallelHintReadersShareMemoAndCacheSafely) {
    MockStore store(Routes{nullptr, nullptr, [](const HTTPRequest& r) {
                               // Echoes the term back as the single hint, so an answer that
                               // reached the wrong reader shows up as a mismatch.
                               return answer(200, xmlHints({r.url.substr(r.url.rfind('=') + 1)}));
                           }});
    auto meter = std::make_shared<RunMeter>(5000);
    RunMeter::Scope scope(meter);  // carried into each reader thread
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        // The current meter belongs to this thread, so carry must be called here, while the scope
        // is active, to take it into the new one.
        threads.emplace_back(RunMeter::carry([&] {
            for (int i = 0; i < 40; ++i) {
                // Four threads read 40 times each over ten phrases: 160 reads of 10 distinct
                // terms, so most of them can be answered from memory.
                std::string term = "t" + std::to_string(i % 10);
                auto hints = store.client.hints(term, "us");
                // Mismatches are counted in an atomic and checked once after the join, not
                // asserted inside the threads.
                if (hints != std::vector<std::string>{term}) ++wrong;
            }
        }));
    }
    // The threads use the store and the counter by reference, so they must end before the checks
    // and before those objects go. Destroying a std::thread that is still joinable ends the
    // program.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
    // Every phrase was asked for at least once and far fewer times than read.
    EXPECT_GE(store.sent(), 10u);
    EXPECT_LT(store.sent(), 160u);
    // Each read is counted exactly once, as a call or as a hit, so the sum is 160 however the
    // threads interleave.
    EXPECT_EQ(meter->hintCalls() + meter->hintCacheHits(), 160);
}

TEST(ReadersConcurrency, StoppedReadersAskNothing) {
    MockStore store(Routes{ok(webPage({"1"})), ok(apiAnswer({"1"})), ok(xmlHints({"a"})),
                           ok(fixture("play-search.html"))});
    std::stop_source stop;
    // The stop is requested before any call and all four routes would answer, so zero requests
    // means that each reader checks the token before its first request.
    stop.request_stop();
    EXPECT_THROW(store.client.rankedSearch("x", "us", false, stop.get_token()), CancellationError);
    EXPECT_THROW(store.client.hints("x", "us", stop.get_token()), CancellationError);
    EXPECT_THROW(store.client.lookup({"1"}, "us", stop.get_token()), CancellationError);
    EXPECT_THROW(store.client.playSearchApps("x", "us", std::nullopt, false, stop.get_token()),
                 CancellationError);
    EXPECT_EQ(store.sent(), 0u);
}

// ---- Ranked search: every outcome and its notes ----

TEST(RankedSearchTest, ValueStartsCompleteAndRanksFirstPositions) {
    RankedSearch fresh;
    EXPECT_TRUE(fresh.matchesComplete);
    EXPECT_TRUE(fresh.apps.empty());
    EXPECT_EQ(fresh.webCount, 0);
    EXPECT_EQ(fresh.apiCount, 0);
    EXPECT_TRUE(fresh.notes.empty());
    EXPECT_FALSE(fresh.rank(std::string("1")));  // empty list
    // The fixed phrase that marks a cut list in a note, as in "depth limited to 25".
    EXPECT_EQ(RankedSearch::truncatedMarker, "depth limited to");

    StoreApp a, b;
    a.id = "A";
    b.id = "B";
    fresh.apps = {a, b, a};
    EXPECT_EQ(fresh.rank(std::string("A")), 1);  // listed twice: the first position
    EXPECT_EQ(fresh.rank(std::string("B")), 2);
    EXPECT_FALSE(fresh.rank(std::string("")));
}

TEST(RankedSearchTest, OutcomesTable) {
    // Id 2 is in both answers, so the merged list is 1, 2, 3 while each source's count stays 2:
    // the counts are taken per source, before duplicates are removed.
    const Route webOk = ok(webPage({"1", "2"}));
    const Route apiOk = ok(apiAnswer({"2", "3"}));
    const Route offline = [](const HTTPRequest& r) -> HTTPResponse {
        throw TransportError(TransportError::Code::notConnectedToInternet, r.url, "offline");
    };
    const Route noHost = [](const HTTPRequest& r) -> HTTPResponse {
        throw TransportError(TransportError::Code::cannotFindHost, r.url, "no host");
    };
    const Route slow = [](const HTTPRequest& r) -> HTTPResponse {
        throw TransportError(TransportError::Code::timedOut, r.url, "slow");
    };
    // One row of the table. When thrown is set, the apps, counts, notes and complete fields are
    // not compared; the error, the API requests and the warnings still are.
    struct Case {
        std::string name;
        Route web, api;
        std::vector<std::string> apps;
        int webCount, apiCount;
        std::vector<std::string> notes;
        bool complete;
        std::optional<StoreError> thrown;
        size_t apiRequests;
        size_t warnings;
    };
    // The rows set out which failures end a search. A web page that fails by HTTP status, timeout
    // or changed layout falls back to the API, but no connection or an unknown host stops before
    // it. An API failure of any kind listed here becomes a note if the web page gave apps, and an
    // error if it did not. The match count is complete exactly when the API answered.
    const std::vector<Case> cases{
        {"both answer", webOk, apiOk, {"1", "2", "3"}, 2, 2, {}, true, std::nullopt, 1, 0},
        {"web 500",
         [](const HTTPRequest&) { return answer(500); },
         apiOk,
         {"2", "3"},
         0,
         2,
         {"Web search page failed (The App Store web page had a server error (HTTP 500). Try again later.); "
          "used the Search API order"},
         true,
         std::nullopt,
         1,
         0},
        {"web timed out",
         slow,
         apiOk,
         {"2", "3"},
         0,
         2,
         {"Web search page failed (The App Store web page did not answer in time. Apple slows answers down "
          "after many searches; try a gentler check speed.); used the Search API order"},
         true,
         std::nullopt,
         1,
         0},
        {"web changed",
         ok("<html></html>"),
         apiOk,
         {"2", "3"},
         0,
         2,
         {"Web search page failed (Apple changed the App Store search page. Nothing was saved for this cell; "
          "the reader needs an update.); used the Search API order"},
         true,
         std::nullopt,
         1,
         1},
        {"api 404",
         webOk,
         [](const HTTPRequest&) { return answer(404); },
         {"1", "2"},
         2,
         0,
         {"Search API failed (Apple's Search API answered HTTP 404.); depth limited to 2, so how many apps "
          "match is unknown"},
         false,
         std::nullopt,
         1,
         0},
        {"api offline after a good page",
         webOk,
         offline,
         {"1", "2"},
         2,
         0,
         {"Search API failed (No internet connection. Nothing was changed; check again when you are back "
          "online.); depth limited to 2, so how many apps match is unknown"},
         false,
         std::nullopt,
         1,
         0},
        {"api changed",
         webOk,
         ok("<html></html>"),
         {"1", "2"},
         2,
         0,
         {"Search API failed (Apple changed the Search API answer. Nothing was saved for this cell; the "
          "reader "
          "needs an update.); depth limited to 2, so how many apps match is unknown"},
         false,
         std::nullopt,
         1,
         0},
        {"web offline", offline, apiOk, {}, 0, 0, {}, false, StoreError::offline(), 0, 0},
        {"web host unknown",
         noHost,
         apiOk,
         {},
         0,
         0,
         {},
         false,
         StoreError::cannotResolve("apps.apple.com"),
         0,
         0},
        {"web empty, api fails",
         ok(webPage({})),
         [](const HTTPRequest&) { return answer(404); },
         {},
         0,
         0,
         {},
         false,
         StoreError::http("itunes.apple.com", 404),
         1,
         0},
        {"both fail",
         [](const HTTPRequest&) { return answer(404); },
         ok("[]"),
         {},
         0,
         0,
         {},
         false,
         StoreError::pageChanged("Search API answer"),
         1,
         0},
    };
    for (const auto& c : cases) {
        // A new store and meter for each row keep copies and warnings from leaking into the next.
        // With retries off, a failing API is asked once, which is what apiRequests expects.
        MockStore store(Routes{c.web, c.api}, /*retries*/ 0);
        auto meter = std::make_shared<RunMeter>(5000);
        RunMeter::Scope scope(meter);
        if (c.thrown) {
            expectStoreError([&] { store.client.rankedSearch("x", "us", false); }, *c.thrown);
        } else {
            RankedSearch r = store.client.rankedSearch("x", "us", false);
            EXPECT_EQ(ids(r.apps), c.apps) << c.name;
            EXPECT_EQ(r.webCount, c.webCount) << c.name;
            EXPECT_EQ(r.apiCount, c.apiCount) << c.name;
            EXPECT_EQ(r.notes, c.notes) << c.name;
            EXPECT_EQ(r.matchesComplete, c.complete) << c.name;
        }
        // Checked for rows that throw as well: 0 here is what proves that an offline web page
        // stopped the search before the API.
        EXPECT_EQ(store.sent("/search"), c.apiRequests) << c.name;
        // Just the changed web layout raises a run warning. A changed API answer shows up in the
        // note or the error instead.
        EXPECT_EQ(meter->warnings().size(), c.warnings) << c.name;
    }
}
