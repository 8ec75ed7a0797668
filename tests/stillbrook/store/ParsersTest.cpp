// The pure store-answer readers: App Store pages, Search API and lookup
// answers, search-hint property lists and Google Play pages.
#include <plist/plist.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "Readings.h"
#include "StoreTestSupport.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/Parsers.h"
#include "stillbrook/store/StoreError.h"

using namespace stillbrook;
using storetest::expectStoreError;
using storetest::fixture;

namespace {

// Wraps a text in the script element the page readers look for. The text goes in unchanged, so a
// test can also pass broken JSON.
std::string serverPage(const std::string& json) {
    return "<html><body><script type=\"application/json\" id=\"serialized-server-data\">" + json +
           "</script></body></html>";
}

std::vector<std::string> ids(const std::vector<StoreApp>& apps) {
    return testsupport::ids(apps);
}

// The name is derived from the id, so app("B") is called "nB" and a merge test can tell whose name
// survived. It is built from a.id because the parameter has already been moved from.
StoreApp app(std::string id, int ratingCount = 0) {
    StoreApp a;
    a.id = std::move(id);
    a.name = "n" + a.id;
    a.ratingCount = ratingCount;
    return a;
}

}  // namespace

// ---- App Store web pages ----

TEST(AppStorePages, SearchPageKeepsResultShelvesInPageOrder) {
    auto apps = Parsers::webSearchChecked(fixture("appstore-search.html"));
    // The ad shelf is skipped, the shelf without contentType is read, a
    // repeated id keeps its first place, a lockup without id is left out.
    ASSERT_EQ(ids(apps), (std::vector<std::string>{"1000000001", "1000000002", "1000000003", "1000000004"}));
    const StoreApp& lumen = apps[0];
    EXPECT_EQ(lumen.name, "Lumen Photo Editor");
    EXPECT_EQ(lumen.subtitle, "Filters, crop & retouch");
    EXPECT_EQ(lumen.developer, "Lumen Labs");
    // The page holds counts as text, which the reader turns into whole numbers; a Search API
    // result holds them as JSON numbers instead.
    EXPECT_EQ(lumen.ratingCount, 1200);
    EXPECT_EQ(lumen.rating, 4.7);
    // The address is already filled in for size 100, in the form the IconTemplate test checks.
    EXPECT_EQ(lumen.iconURL, "https://is1-ssl.example/image/thumb/Purple/100x100bb.png");
    EXPECT_EQ(lumen.bundleId, "com.lumen.photo");
    EXPECT_EQ(lumen.url, "https://apps.apple.com/us/app/lumen-photo-editor/id1000000001");
    // The search page reader leaves the genre absent; mergeOrder can fill it later from the API's
    // record of the same app.
    EXPECT_FALSE(lumen.genre);
    EXPECT_EQ(apps[1].ratingCount, 3456);
    EXPECT_EQ(apps[1].name, "PixelBay");  // not the later duplicate's title
    EXPECT_EQ(apps[2].ratingCount, 0);    // a JSON number is not a count text
    EXPECT_EQ(apps[3].name, "");          // no title
    EXPECT_EQ(apps[3].ratingCount, 2000000);
}

TEST(AppStorePages, UnrecognisedSearchPages) {
    const std::string noData = "<html><body>Sorry</body></html>";
    // The plain and the checked reader differ just in how they report an unusable page: the first
    // gives an empty list, the second throws, so a caller can tell "no results" from "not a search
    // page".
    EXPECT_TRUE(Parsers::webSearch(noData).empty());
    expectStoreError([&] { Parsers::webSearchChecked(noData); },
                     StoreError::pageChanged("App Store search page"));
    EXPECT_FALSE(Parsers::appPage(noData));

    // Sections without shelves, or an empty data list, are not a search page.
    expectStoreError([&] { Parsers::webSearchChecked(serverPage(R"({"data":[{"data":{"title":"x"}}]})")); },
                     StoreError::pageChanged("App Store search page"));
    expectStoreError([&] { Parsers::webSearchChecked(serverPage(R"({"data":[]})")); },
                     StoreError::pageChanged("App Store search page"));
    // Broken JSON ends in the same error as well-formed JSON of the wrong shape; the caller does
    // not learn which it was.
    expectStoreError([&] { Parsers::webSearchChecked(serverPage("{not json")); },
                     StoreError::pageChanged("App Store search page"));
    // A marker without its closing script tag.
    EXPECT_FALSE(Parsers::serializedServerData(R"(<script id="serialized-server-data">{"data":[]})"));
}

TEST(AppStorePages, SearchWithNoResultsIsAnEmptyListNotAnError) {
    // The shelves list is there but empty, and that is what makes this a valid page. The section
    // holding just a title in the test above has no shelves list and throws.
    EXPECT_TRUE(Parsers::webSearchChecked(serverPage(R"({"data":[{"data":{"shelves":[]}}]})")).empty());
}

TEST(AppStorePages, ShelfTypesAndMistypedParts) {
    // In the first section, 1 and 2 go because of their contentType (a number counts as another
    // type, while a missing one is accepted), 3 goes with its shelf because of "x", and 4 is a
    // number, so 5 is left. The stray 3 in the second section's list takes 6 with it. The third
    // section still gives 7, so a bad section does not stop the scan.
    const std::string page = serverPage(R"({"data":[
        {"data":{"shelves":[{"contentType":"editorial","items":[{"lockup":{"adamId":"1"}}]},
                            {"contentType":7,"items":[{"lockup":{"adamId":"2"}}]},
                            {"contentType":"searchResult","items":[{"lockup":{"adamId":"3"}},"x"]},
                            {"contentType":"searchResult","items":[{"lockup":{"adamId":4}},{"lockup":{"adamId":"5"}}]}]}},
        {"data":{"shelves":[{"items":[{"lockup":{"adamId":"6"}}]}, 3]}},
        {"data":{"shelves":[{"items":[{"lockup":{"adamId":"7"}}]}]}}]})");
    // Shelves of another type are skipped; a shelf whose items hold a
    // non-object is passed over whole; a number id is no id; a shelves list
    // holding a non-object is passed over whole.
    EXPECT_EQ(ids(Parsers::webSearch(page)), (std::vector<std::string>{"5", "7"}));
}

TEST(AppStorePages, AppPageFacts) {
    auto info = Parsers::appPage(fixture("appstore-app.html"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->id, "1000000001");
    EXPECT_EQ(info->name, "Lumen Photo Editor");
    EXPECT_EQ(info->subtitle, "Filters, crop & retouch");
    EXPECT_EQ(info->developer, "Lumen Labs");
    EXPECT_EQ(info->ratingCount, 1234);  // the rating badge beats the lockup's 1.2K
    EXPECT_EQ(info->rating, 4.7);
    EXPECT_EQ(info->category, "Photo & Video");  // first category badge with a text caption
    EXPECT_EQ(info->iconURL, "https://is1-ssl.example/image/thumb/Purple/100x100bb.png");
    EXPECT_EQ(info->bundleId, "com.lumen.photo");
}

TEST(AppStorePages, AppPageFallbacks) {
    // The lockup has no title and the page no badges, so both fallbacks are used: the page's own
    // title, and the lockup's count text, where 3.4K is 3.4 times 1000, or 3400.
    auto info = Parsers::appPage(serverPage(
        R"({"data":[{"data":{"title":"Page Title","lockup":{"adamId":"42","ratingCount":"3.4K"}}}]})"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "Page Title");
    EXPECT_EQ(info->ratingCount, 3400);
    EXPECT_FALSE(info->category);
    // The id is the one fact that cannot be missing: a lockup with a title but no adamId gives no
    // info at all.
    EXPECT_FALSE(Parsers::appPage(serverPage(R"({"data":[{"data":{"lockup":{"title":"no id"}}}]})")));
    EXPECT_FALSE(Parsers::appPage(serverPage(R"({"data":[]})")));
}

TEST(AppStorePages, BadgesDeeperThanFourteenLevelsAreNotSeen) {
    // Puts a category badge inside the given number of single-member objects, opening and closing
    // the same number so that the JSON stays valid at any depth.
    auto nested = [](int levels) {
        std::string open, close;
        for (int i = 0; i < levels; ++i) {
            open += R"({"x":)";
            close += "}";
        }
        return open + R"({"$kind":"Badge","key":"category","caption":"Deep"})" + close;
    };
    // P is depth 0; its member is depth 1. A badge at depth 14 is found, at 15 it is not.
    auto page = [&](int levels) {
        // The value of "n" is at depth 1 and each wrapper adds one, so page(13) puts the badge at
        // 1 + 13 = 14 and page(14) at 15.
        return serverPage(R"({"data":[{"data":{"lockup":{"adamId":"1"},"n":)" + nested(levels) + "}}]}");
    };
    EXPECT_EQ(Parsers::appPage(page(13))->category, "Deep");
    // The lockup still has its id, so the info itself is present and just the category is absent.
    // Both calls rely on that when they use the result without checking it.
    EXPECT_FALSE(Parsers::appPage(page(14))->category);
}

TEST(AppStorePages, IconTemplate) {
    // The size fills {w} and {h}, {c} becomes "bb" and {f} becomes "png". A text without
    // placeholders passes through unchanged, and an absent template stays absent.
    EXPECT_EQ(Parsers::iconURL(std::string("a/{w}x{h}{c}.{f}"), 100), "a/100x100bb.png");
    EXPECT_EQ(Parsers::iconURL(std::string("plain.png"), 100), "plain.png");
    EXPECT_FALSE(Parsers::iconURL(std::nullopt, 100));
}

TEST(AppStorePages, AppIdFromLinksAndText) {
    struct Case {
        std::string text;
        std::optional<std::string> id;
    };
    // Three forms give an id: digits alone once trimmed, digits after /id, and digits after id=
    // when there is no /id. In the fourth link /id occurs in both /idea and /idfoo; the last one
    // decides, and since no digit follows it the id=55 further on is not tried. The host plays no
    // part, as the third case shows.
    const std::vector<Case> cases{
        {"  123456 \n", "123456"},
        {"https://apps.apple.com/us/app/lumen/id1000000001?mt=8", "1000000001"},
        {"https://example.test/?id=123&x=1", "123"},
        {"https://apps.apple.com/us/app/idea/idfoo?x=id=55", std::nullopt},  // last /id has no digits
        {"", std::nullopt},
        {"lumen photo", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Parsers::appId(c.text), c.id) << c.text;
}

TEST(AppStorePages, CountryFromLink) {
    // The country is a two-letter first path segment on the App Store host, returned in the letter
    // case of the link. "usa" and "app" are too long, and another host gives nothing even with
    // /us/ in its path.
    EXPECT_EQ(Parsers::countryFromURL("https://apps.apple.com/us/app/x/id1"), "us");
    EXPECT_EQ(Parsers::countryFromURL("https://apps.apple.com/GB/app/x/id1"), "GB");
    EXPECT_FALSE(Parsers::countryFromURL("https://apps.apple.com/usa/app/x/id1"));
    EXPECT_FALSE(Parsers::countryFromURL("https://apps.apple.com/app/id1"));
    EXPECT_FALSE(Parsers::countryFromURL("https://elsewhere.example/us/app/id1"));
}

TEST(AppStorePages, MergeOrderEnrichesWebAndAppendsApiExtras) {
    // B is in both lists and C is in the API list twice, so one merge covers enriching, appending
    // and dropping a repeat.
    StoreApp a = app("A"), b = app("B", 5);
    StoreApp b2 = app("B", 900);
    b2.genre = "Photo";
    b2.developer = "Dev";
    b2.name = "API name";
    StoreApp c = app("C", 1), c2 = app("C", 2);
    auto merged = Parsers::mergeOrder({a, b}, {b2, c, c2});
    ASSERT_EQ(ids(merged), (std::vector<std::string>{"A", "B", "C"}));
    // The API's 900 replaces the web's 5, while B keeps its second place: the web order leads and
    // API extras follow it.
    EXPECT_EQ(merged[1].ratingCount, 900);
    EXPECT_EQ(merged[1].genre, "Photo");
    EXPECT_EQ(merged[1].developer, "Dev");
    EXPECT_EQ(merged[1].name, "nB");  // nothing else changes
    // The first C wins; the later copy with a count of 2 is dropped and not merged in.
    EXPECT_EQ(merged[2].ratingCount, 1);

    // An API count of 0 does not wipe the web count; a web developer stays.
    StoreApp w = app("W", 7);
    // Above, B had no developer and took the API's. Here the web app has its own, so the API's
    // must not replace it: the field is filled only when absent.
    w.developer = "Web dev";
    StoreApp w2 = app("W", 0);
    w2.developer = "API dev";
    auto kept = Parsers::mergeOrder({w}, {w2});
    EXPECT_EQ(kept[0].ratingCount, 7);
    EXPECT_EQ(kept[0].developer, "Web dev");
}

// ---- Search API, lookup, hints ----

TEST(SearchAPIAnswers, SearchResultsMapped) {
    auto apps = Parsers::itunesSearchChecked(fixture("search-api.json"));
    // The list keeps the order of the answer, in which 1000000002 comes first. The web page ranks
    // 1000000001 first, and a ranked search follows the page.
    ASSERT_EQ(ids(apps), (std::vector<std::string>{"1000000002", "1000000001", "1000000005"}));
    EXPECT_EQ(apps[0].name, "PixelBay");
    EXPECT_EQ(apps[0].developer, "PixelBay Inc.");
    // This is the count that replaces the web page's 3456 for the same app when the two lists are
    // merged.
    EXPECT_EQ(apps[0].ratingCount, 3460);
    EXPECT_EQ(apps[0].rating, 4.25);
    EXPECT_EQ(apps[0].iconURL, "https://is2-ssl.example/100x100bb.jpg");
    EXPECT_EQ(apps[0].genre, "Photo & Video");
    EXPECT_EQ(apps[0].bundleId, "com.pixelbay.editor");
    EXPECT_EQ(apps[0].url, "https://apps.apple.com/us/app/pixelbay/id1000000002?uo=4");
    EXPECT_FALSE(apps[0].subtitle);
    // artistName null: the seller; only artworkUrl60: that icon.
    EXPECT_EQ(apps[2].developer, "Frame Studio GmbH");
    EXPECT_EQ(apps[2].iconURL, "https://is3-ssl.example/60x60bb.jpg");
    EXPECT_EQ(apps[2].ratingCount, 0);
}

TEST(SearchAPIAnswers, UnusableAnswers) {
    struct Case {
        std::string body;
        // True when the checked readers must throw; false when the checked search reader must
        // accept the body and return an empty list.
        bool checkedThrows;
    };
    // What the checked reader needs is an object with a results list. An HTML page, a top-level
    // array, an object without results and an empty body all fail that. A list with a stray "x"
    // passes it but yields no apps, not even the one with trackId 1.
    const std::vector<Case> cases{
        {R"({"resultCount":0,"results":[]})", false},
        {"<html><body>Service unavailable</body></html>", true},
        {R"([1,2])", true},
        {R"({"errorMessage":"bad"})", true},
        {R"({"results":[{"trackId":1},"x"]})", false},  // plain reader gives nothing, checked one accepts
        {"", true},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Parsers::itunesSearch(c.body).empty()) << c.body;
        if (c.checkedThrows) {
            expectStoreError([&] { Parsers::itunesSearchChecked(c.body); },
                             StoreError::pageChanged("Search API answer"));
            // The same bodies go through the lookup reader, which must fail in the same cases but
            // name its own answer in the error.
            expectStoreError([&] { Parsers::lookupChecked(c.body); },
                             StoreError::pageChanged("lookup answer"));
        } else {
            EXPECT_TRUE(Parsers::itunesSearchChecked(c.body).empty()) << c.body;
        }
    }
}

TEST(SearchAPIAnswers, LookupRecords) {
    auto records = Parsers::lookupChecked(fixture("lookup.json"));
    ASSERT_EQ(records.size(), 2u);
    // A lookup record holds the same app fields as a search result in its app member and adds the
    // description, genre number, languages, version and seller link around it.
    EXPECT_EQ(records[0].app.id, "1000000001");
    EXPECT_EQ(records[0].description, "Edit photos with filters.\nCrop, retouch and share.");
    EXPECT_EQ(records[0].genreId, 6008);
    EXPECT_EQ(records[0].languages, (std::vector<std::string>{"EN", "DE", "FR"}));
    EXPECT_EQ(records[0].version, "3.2.1");
    EXPECT_EQ(records[0].sellerURL, "https://lumen.example");
    // Mistyped fields are absent; no language list gives an empty list.
    EXPECT_FALSE(records[1].genreId);
    EXPECT_FALSE(records[1].version);
    EXPECT_TRUE(records[1].languages.empty());
    EXPECT_EQ(records[1].app.developer, "PixelBay Incorporated");
}

TEST(HintAnswers, XmlPropertyList) {
    // XML and binary lists go through the same call; the reader finds out the format from the
    // bytes, so the caller does not have to name it.
    EXPECT_EQ(Parsers::hintsChecked(fixture("hints.xml")),
              (std::vector<std::string>{"photo editor", "photo editor free", "photo editor pro"}));
}

TEST(HintAnswers, BinaryPropertyList) {
    std::string bytes = storetest::binaryHints({"camera", "", "camera", "cam app"});
    // Makes sure the helper really produced the binary format, as otherwise this test would not
    // exercise the binary reader.
    ASSERT_TRUE(bytes.starts_with("bplist"));
    // Duplicates and empty phrases keep their places.
    EXPECT_EQ(Parsers::hintsChecked(bytes), (std::vector<std::string>{"camera", "", "camera", "cam app"}));
}

TEST(HintAnswers, UnusableAnswers) {
    // This is a well-formed property list, but its top level is an array, and a hints answer must
    // be a dictionary.
    const std::string arrayTop =
        R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array><string>x</string></array></plist>)";
    EXPECT_TRUE(Parsers::hints(arrayTop).empty());
    expectStoreError([&] { Parsers::hintsChecked(arrayTop); },
                     StoreError::pageChanged("search hints answer"));
    const std::string html = "<html><body>Not found</body></html>";
    EXPECT_TRUE(Parsers::hints(html).empty());
    expectStoreError([&] { Parsers::hintsChecked(html); }, StoreError::pageChanged("search hints answer"));
    expectStoreError([&] { Parsers::hintsChecked(""); }, StoreError::pageChanged("search hints answer"));

    // A dictionary without a hints key is still accepted: it means no hints, not a changed answer.
    const std::string noHints =
        R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>x</key><string>y</string></dict></plist>)";
    EXPECT_TRUE(Parsers::hintsChecked(noHints).empty());
    // One plain string among the entries discards the whole list, including the good "a". A
    // dictionary without a text term is treated more gently: it alone is skipped, as
    // OnlyTextTermsOfDictionariesCount shows.
    const std::string mixed =
        R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>hints</key><array>)"
        R"(<dict><key>term</key><string>a</string></dict><string>b</string></array></dict></plist>)";
    EXPECT_TRUE(Parsers::hintsChecked(mixed).empty());  // hints not all dictionaries
}

// ---- Google Play pages ----

TEST(PlayPages, SearchPagePackagesFromDataFirst) {
    const std::string page = fixture("play-search.html");
    auto found = Parsers::playSearchChecked(page);
    // A package keeps its place even when the page has no full entry for it: com.not.an.entry is
    // listed here and becomes a bare app in the next test.
    EXPECT_EQ(found.packages, (std::vector<std::string>{"com.lumen.photo", "com.pixelbay.editor",
                                                        "org.retro.cam", "com.not.an.entry"}));
    EXPECT_EQ(found.parsed, "data+href");  // links never join data packages
}

TEST(PlayPages, SearchPageAppsFilledFromData) {
    auto result = Parsers::playSearchApps(fixture("play-search.html"));
    // For this same page playSearchChecked reports "data+href"; the added "+details" tells that
    // app fields were filled from the data as well.
    EXPECT_EQ(result.parsed, "data+href+details");
    ASSERT_EQ(result.apps.size(), 4u);
    const StoreApp& lumen = result.apps[0];
    EXPECT_EQ(lumen.name, "Lumen Photo Editor");  // the first entry of a package wins
    EXPECT_EQ(lumen.iconURL, "https://play-lh.example/lumen");
    EXPECT_EQ(lumen.rating, 4.6);
    EXPECT_EQ(lumen.genre, "Photography");
    EXPECT_EQ(lumen.developer, "Lumen Labs");
    EXPECT_EQ(lumen.installs, "1M+");
    EXPECT_EQ(lumen.bundleId, "com.lumen.photo");
    // The expected link is built from the current host table, as the reader does, so the test does
    // not depend on which hosts are set.
    EXPECT_EQ(lumen.url, Hosts::current().googlePlay + "/store/apps/details?id=com.lumen.photo");
    // Search entries leave the count at 0; a count comes from the details page through
    // playDetails.
    EXPECT_EQ(lumen.ratingCount, 0);
    EXPECT_FALSE(result.apps[2].installs);  // empty installs text stays absent
    EXPECT_FALSE(result.apps[2].iconURL);
    // A package without an entry is the bare app.
    EXPECT_EQ(result.apps[3], Parsers::barePlayApp("com.not.an.entry"));
    EXPECT_EQ(result.apps[3].name, "com.not.an.entry");
}

TEST(PlayPages, DataReferenceRules) {
    // 2 + 158 gives 160 characters with a dot in the middle, so the name is well formed and
    // nothing but its length keeps it out.
    const std::string name160 = "a." + std::string(158, 'b');
    const std::string page =
        "<script>AF_initDataCallback({key: 'ds:4', data:["
        R"(["com.ok.app",7],["has space.x",7],)"
        R"(["nodot",7],[")" +
        name160 +
        R"(",7],["com.eight.app",8],["com.ok.app",7],)"
        R"(["com.second.app",7]]});</script>)";
    // A reference counts when a package name is followed by 7. The name with a space, the one
    // without a dot, the overlong one and the one followed by 8 are dropped, and the second
    // com.ok.app is a repeat. That leaves two, in page order.
    auto found = Parsers::playSearch(page);
    EXPECT_EQ(found.packages, (std::vector<std::string>{"com.ok.app", "com.second.app"}));
    EXPECT_EQ(found.parsed, "data");
}

TEST(PlayPages, LinksOnlyAndEmptyPages) {
    // The package ends at the closing quote, double or single, or at the & of a further parameter.
    // The third link repeats the first package and adds nothing.
    auto links = Parsers::playSearch(R"(<a href="/store/apps/details?id=com.a.b&hl=en">x</a>)"
                                     R"(<a href='/store/apps/details?id=com.c.d'>y</a>)"
                                     R"(<a href="/store/apps/details?id=com.a.b">again</a>)");
    EXPECT_EQ(links.packages, (std::vector<std::string>{"com.a.b", "com.c.d"}));
    EXPECT_EQ(links.parsed, "href");

    // A real page with data blocks but no results: a valid empty result.
    auto none = Parsers::playSearchChecked("<script>AF_initDataCallback({key: 'ds:0', data:[1]});</script>");
    EXPECT_TRUE(none.packages.empty());
    EXPECT_EQ(none.parsed, "none");
    // Neither page gives a package. The data block is what made the one above a valid empty
    // result; this one has neither a data block nor a link, so it counts as changed.
    expectStoreError([] { Parsers::playSearchChecked("<html>nothing here</html>"); },
                     StoreError::pageChanged("Google Play search page"));
}

TEST(PlayPages, ConsentWall) {
    const std::string consent = fixture("play-consent.html");
    EXPECT_TRUE(Parsers::isConsentWall(consent));
    // A consent page gets its own error instead of pageChanged, so the caller can tell a refused
    // visit from a changed layout.
    expectStoreError([&] { Parsers::playSearchChecked(consent); }, StoreError::consentWall());
    EXPECT_TRUE(Parsers::isConsentWall("<a href=\"https://consent.youtube.com/m\">x</a>"));
    // A results page that mentions the consent host is not a wall.
    EXPECT_FALSE(Parsers::isConsentWall(fixture("play-search.html") + "consent.google.com"));
}

TEST(PlayPages, DetailsFromJsonLd) {
    auto app = Parsers::playDetails(fixture("play-details.html"), "com.lumen.photo");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->name, "Lumen Photo Editor");
    EXPECT_EQ(app->developer, "Lumen Labs");
    EXPECT_EQ(app->iconURL, "https://play-lh.example/lumen=s180");
    EXPECT_EQ(app->genre, "Photography");
    EXPECT_EQ(app->ratingCount, 23456);
    EXPECT_EQ(app->rating, 4.6);
    // The id is the package name passed to the call.
    EXPECT_EQ(app->id, "com.lumen.photo");
}

TEST(PlayPages, DetailsFallbacks) {
    // The shape is an average, five star buckets after a null, and a last pair whose number is the
    // total. The reader takes 987 from that pair, not the buckets' sum of 1 + 2 + 3 + 4 + 5 = 15.
    const std::string histogram =
        R"([["4.1",4.1],[null,["1",1],["2",2],["3",3],["4",4],["5",5]],["15",987]])";
    // The argument is pasted in right after the category member, so it must be empty or begin with
    // a comma for the JSON to stay valid.
    auto ld = [](const std::string& aggregate) {
        return R"(<script type="application/ld+json">{"@type":"SoftwareApplication","name":"Game",)"
               R"("applicationCategory":"GAME_PUZZLE")" +
               aggregate + "}</script>";
    };
    // JSON-LD count 0: the histogram's total is used.
    auto zero = Parsers::playDetails(ld(R"(,"aggregateRating":{"ratingCount":0})") + histogram, "com.g.p");
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->ratingCount, 987);
    // GAME_PUZZLE is split at the underscore and each word gets one capital letter.
    EXPECT_EQ(zero->genre, "Game Puzzle");
    EXPECT_EQ(zero->name, "Game");
    // A numeric JSON-LD count wins over the histogram.
    EXPECT_EQ(Parsers::playDetails(ld(R"(,"aggregateRating":{"ratingCount":1234})") + histogram, "com.g.p")
                  ->ratingCount,
              1234);
    // No JSON-LD: the histogram alone makes the bare app with a count.
    auto bare = Parsers::playDetails(histogram, "com.g.p");
    ASSERT_TRUE(bare);
    // With no JSON-LD there is no title to read, so the package name stands in as the name.
    EXPECT_EQ(bare->name, "com.g.p");
    EXPECT_EQ(bare->ratingCount, 987);
    // JSON-LD without count and no histogram: what the object gave.
    EXPECT_EQ(Parsers::playDetails(ld(""), "com.g.p")->ratingCount, 0);
    // Neither: the og:title, or absent when only the suffix is left.
    auto titled = Parsers::playDetails(
        R"(<meta property="og:title" content="Calm Timer - Apps on Google Play">)", "com.c.t");
    ASSERT_TRUE(titled);
    EXPECT_EQ(titled->name, "Calm Timer");
    // Cutting the suffix leaves no name here, and an empty title is treated like a missing one, so
    // there is no app at all.
    EXPECT_FALSE(
        Parsers::playDetails(R"(<meta property="og:title" content=" - Apps on Google Play">)", "com.c.t"));
    EXPECT_FALSE(Parsers::playDetails("<html></html>", "com.c.t"));
}

TEST(PlayPages, HistogramNeedsItsWholeShape) {
    // Four buckets instead of five: no match.
    const std::string four = R"([["4.1",4.1],[null,["1",1],["2",2],["3",3],["4",4]],["15",987]])";
    // The page has no JSON-LD and no title either, so when the histogram does not match there is
    // nothing left to build an app from.
    EXPECT_FALSE(Parsers::playDetails(four, "com.g.p"));
    // A broken candidate before a good one: the good one is found.
    const std::string good = R"([["4.1",4.1],[null,["1",1],["2",2],["3",3],["4",4],["5",5]],["15",55]])";
    // A failed match must not end the search. The total is 55 here and 987 in the broken part, so
    // the result shows which one was read.
    EXPECT_EQ(Parsers::playDetails(four + good, "com.g.p")->ratingCount, 55);
}

TEST(TextBytes, InvalidUtf8IsReplaced) {
    EXPECT_EQ(Parsers::utf8Lossy("ok \xC3\xA9"), "ok \xC3\xA9");
    // The literal is split because a hex escape takes in every hex digit that follows: written
    // together, "\xFFb" would be one escape and not the byte FF followed by the letter b.
    EXPECT_EQ(Parsers::utf8Lossy("a\xFF"
                                 "b"),
              "a\xEF\xBF\xBD"
              "b");
    // The two bytes are the start of one three-byte character and give one replacement mark. In
    // the overlong form below, neither byte can belong to a character, so each gets its own.
    EXPECT_EQ(Parsers::utf8Lossy("\xE2\x82"), "\xEF\xBF\xBD");              // truncated sequence
    EXPECT_EQ(Parsers::utf8Lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong form
}

// ---- Exact readings the parsers promise ----

TEST(AppStorePages, BadgesAreReadInDocumentOrder) {
    struct Case {
        std::string page;  // P's members after the lockup
        std::optional<std::string> category;
        int ratingCount;
    };
    // The default nlohmann::json object sorts its keys and would visit "alpha" before "zeta",
    // giving "Puzzle"; "Games" shows that the reader keeps the written order. In the rating case
    // the count goes from 40 to 12 and stays there, since "99" is text and 7.5 is not whole.
    const std::vector<Case> cases{
        // Two category badges under keys that sort the other way: the first written wins.
        {R"("zeta":{"$kind":"Badge","key":"category","caption":"Games"},
            "alpha":{"$kind":"Badge","key":"category","caption":"Puzzle"})",
         "Games", 0},
        // A category badge without a text caption leaves the category to a later one.
        {R"("badges":[{"$kind":"Badge","key":"category","caption":5},
                      {"$kind":"Badge","key":"category","caption":"Utilities"},
                      {"$kind":"Badge","key":"category","caption":"Later"}])",
         "Utilities", 0},
        // A later rating badge replaces an earlier one; a count that is not
        // a whole number replaces nothing; 12.0 is a whole number.
        {R"("b":[{"$kind":"Badge","key":"rating","content":{"ratingCount":40}},
                 {"$kind":"Badge","key":"rating","content":{"ratingCount":12.0}},
                 {"$kind":"Badge","key":"rating","content":{"ratingCount":"99"}},
                 {"$kind":"Badge","key":"rating","content":{"ratingCount":7.5}}])",
         std::nullopt, 12},
        // A badge object of another kind, or a Badge without key, is no badge.
        {R"("x":{"$kind":"Shelf","key":"category","caption":"No"},
            "y":{"$kind":"Badge","caption":"No key"})",
         std::nullopt, 0},
    };
    for (const auto& c : cases) {
        // Each case's members are pasted in after the lockup and its comma. The lockup carries
        // just an id, so a category or count in the result can come from the badges alone.
        auto info =
            Parsers::appPage(serverPage(R"({"data":[{"data":{"lockup":{"adamId":"9"},)" + c.page + "}}]}"));
        ASSERT_TRUE(info) << c.page;
        EXPECT_EQ(info->category, c.category) << c.page;
        EXPECT_EQ(info->ratingCount, c.ratingCount) << c.page;
    }
}

TEST(AppStorePages, AppIdTrimsEveryKindOfWhiteSpace) {
    // No-break space, ideographic space, line separator, tab and line feed.
    EXPECT_EQ(Parsers::appId("\xC2\xA0"
                             "123\xE3\x80\x80"),
              "123");
    // As above, the literal is split so that the digits of the id are not taken into the hex
    // escape before them.
    EXPECT_EQ(Parsers::appId("\t\xE2\x80\xA8"
                             "456\n"),
              "456");
    // Once trimmed, nothing is left, which is the same as an empty text.
    EXPECT_FALSE(Parsers::appId("\xC2\xA0"));
    // A digit run stops at the first character that is not a digit.
    EXPECT_EQ(Parsers::appId("https://apps.apple.com/us/app/x/id77?l=de"), "77");
    EXPECT_EQ(Parsers::appId("12 34"), std::nullopt);  // inner space: no /id, no id=
}

TEST(SearchAPIAnswers, FieldsAreTakenOnlyWithTheirType) {
    struct Case {
        std::string result;
        std::optional<std::string> id;  // absent: the result is left out
        // The defaults are what a missing or mistyped field reads as, so a row names just the
        // fields it is about.
        int ratingCount = 0;
        std::optional<std::string> developer = std::nullopt;
    };
    // An id may be text or a number, and 123.0 is written as "123". A count must be a whole JSON
    // number: 12.5 and "12" give 0, and 9999999999 is held at 2147483647, the largest 32-bit int.
    // The value 18446744073709551615, which exceeds a signed 64-bit integer, gives 0 and not that
    // maximum. An artistName that is not text falls back to sellerName.
    const std::vector<Case> cases{
        {R"({"trackId":123})", "123"},
        {R"({"trackId":"abc"})", "abc"},
        {R"({"trackId":123.0})", "123"},
        {R"({"trackId":null})", std::nullopt},
        {R"({"trackName":"no id"})", std::nullopt},
        {R"({"trackId":1,"userRatingCount":12.0})", "1", 12},
        {R"({"trackId":1,"userRatingCount":12.5})", "1", 0},
        {R"({"trackId":1,"userRatingCount":"12"})", "1", 0},
        {R"({"trackId":1,"userRatingCount":18446744073709551615})", "1", 0},
        {R"({"trackId":1,"userRatingCount":9999999999})", "1", 2147483647},
        {R"({"trackId":1,"artistName":7,"sellerName":"Seller"})", "1", 0, "Seller"},
        {R"({"trackId":1,"artistName":"Artist","sellerName":"Seller"})", "1", 0, "Artist"},
    };
    for (const auto& c : cases) {
        auto apps = Parsers::itunesSearch(R"({"results":[)" + c.result + "]}");
        if (!c.id) {
            EXPECT_TRUE(apps.empty()) << c.result;
            continue;
        }
        ASSERT_EQ(apps.size(), 1u) << c.result;
        EXPECT_EQ(apps[0].id, *c.id) << c.result;
        EXPECT_EQ(apps[0].name, "") << c.result;
        EXPECT_EQ(apps[0].ratingCount, c.ratingCount) << c.result;
        EXPECT_EQ(apps[0].developer, c.developer) << c.result;
    }
    // 6008.0 is a whole number and is accepted; the text "6008" is not converted. A bad genre
    // costs the record just that field, while a bad trackId removes the whole result.
    auto records = Parsers::lookup(
        R"({"results":[{"trackId":5,"primaryGenreId":6008.0,"languageCodesISO2A":["EN",3]},{"trackId":6,"primaryGenreId":"6008"}]})");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].genreId, 6008);
    EXPECT_TRUE(records[0].languages.empty());  // a list holding a non-text is no list of text
    EXPECT_FALSE(records[1].genreId);
}

TEST(HintAnswers, OnlyTextTermsOfDictionariesCount) {
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)";
    const std::string tail = "</dict></plist>";
    struct Case {
        std::string body;
        std::vector<std::string> hints;
    };
    // The first list gives "a" and "b" in order, passing over the integer term and the dictionary
    // without a term. In the other bodies hints is not a list, is empty, or is missing, and each
    // gives an empty list.
    const std::vector<Case> cases{
        {"<key>hints</key><array><dict><key>term</key><string>a</string></dict>"
         "<dict><key>term</key><integer>5</integer></dict>"
         "<dict><key>other</key><string>x</string></dict>"
         "<dict><key>term</key><string>b</string></dict></array>",
         {"a", "b"}},
        {"<key>hints</key><string>not a list</string>", {}},
        {"<key>hints</key><array/>", {}},
        {"<key>other</key><array><dict><key>term</key><string>a</string></dict></array>", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parsers::hints(head + c.body + tail), c.hints) << c.body;
        // Each body is a property list with a dictionary on top, so the checked reader accepts
        // them all and must agree with the plain one.
        EXPECT_EQ(Parsers::hintsChecked(head + c.body + tail), c.hints) << c.body;
    }
    // JSON is not a property list.
    expectStoreError([] { Parsers::hintsChecked(R"({"hints":[{"term":"a"}]})"); },
                     StoreError::pageChanged("search hints answer"));
}

TEST(PlayPages, JsonLdRatingsAreReadFromTheirTextForm) {
    const std::string histogram =
        R"([["4.1",4.1],[null,["1",1],["2",2],["3",3],["4",4],["5",5]],["15",987]])";
    struct Case {
        std::string aggregate;
        int ratingCount;
        std::optional<double> rating;
    };
    // A count may be text or a number, but "1,234" and -3 are refused and the histogram's 987 is
    // used. The rating is judged separately: "n/a" and a text with leading spaces leave it absent,
    // while 3.25 is kept although its object has no count. The histogram's own average of 4.1 is
    // not used as a rating.
    const std::vector<Case> cases{
        {R"({"ratingCount":"1234","ratingValue":"4.5"})", 1234, 4.5},
        {R"({"ratingCount":1234.0,"ratingValue":4})", 1234, 4.0},
        {R"({"ratingCount":"1,234","ratingValue":"n/a"})", 987, std::nullopt},  // histogram stands in
        {R"({"ratingCount":-3,"ratingValue":"  4.5"})", 987, std::nullopt},
        {R"({"ratingValue":3.25})", 987, 3.25},
    };
    for (const auto& c : cases) {
        const std::string page =
            R"(<script type="application/ld+json">{"@type":"SoftwareApplication","name":"A","aggregateRating":)" +
            c.aggregate + "}</script>" + histogram;
        auto app = Parsers::playDetails(page, "com.a.b");
        ASSERT_TRUE(app) << c.aggregate;
        EXPECT_EQ(app->ratingCount, c.ratingCount) << c.aggregate;
        EXPECT_EQ(app->rating, c.rating) << c.aggregate;
    }
    // Blocks that do not parse or are of another type are passed over; the
    // first SoftwareApplication ends the scan.
    const std::string page =
        R"(<script type="application/ld+json">{broken</script>)"
        R"(<script type="application/ld+json">{"@type":"Organization","name":"Org"}</script>)"
        R"(<script type="application/ld+json">{"@type":"SoftwareApplication","name":"First",)"
        R"("author":{"name":"Dev"},"image":"https://i.example/a",)"
        R"("aggregateRating":{"ratingCount":5}}</script>)"
        R"(<script type="application/ld+json">{"@type":"SoftwareApplication","name":"Second"}</script>)";
    auto app = Parsers::playDetails(page, "com.a.b");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->name, "First");
    EXPECT_EQ(app->developer, "Dev");
    EXPECT_EQ(app->iconURL, "https://i.example/a");
    // The page has no histogram, so the 5 can come from the first application's own JSON-LD alone.
    EXPECT_EQ(app->ratingCount, 5);
    EXPECT_EQ(app->url, Hosts::current().googlePlay + "/store/apps/details?id=com.a.b");
}
