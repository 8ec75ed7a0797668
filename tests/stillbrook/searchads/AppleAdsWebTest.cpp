// The web route's pure rules: cookies, session, Set-Cookie reading, the one
// request and the rule that refuses every other, the answer reader.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "stillbrook/searchads/AppleAdsWeb.h"
#include "stillbrook/searchads/Cookies.h"
#include "stillbrook/store/Hosts.h"

namespace {

using namespace stillbrook;
using namespace std::chrono_literals;

const Moment t0 = Moment(std::chrono::sys_days(std::chrono::year(2026) / 12 / 15)) + 12h;

AppleAdsWebCookie cookie(std::string name, std::string value, std::string domain, std::string path = "/",
                         std::optional<Moment> expires = std::nullopt) {
    return {std::move(name), std::move(value), std::move(domain), std::move(path), expires, true};
}

class AppleAdsWebTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::fixedNow = t0; }
    void TearDown() override { Clock::fixedNow.reset(); }
    const std::string host = AppleAdsWeb::host();  // app.searchads.apple.com
};

TEST_F(AppleAdsWebTest, HostMatchAndLife) {
    EXPECT_EQ(host, "app.searchads.apple.com");
    EXPECT_TRUE(cookie("a", "1", ".apple.com").matches(host));
    EXPECT_TRUE(cookie("a", "1", "apple.com").matches(host));
    EXPECT_TRUE(cookie("a", "1", "App.SearchAds.Apple.com").matches(host));
    EXPECT_FALSE(cookie("a", "1", "idmsa.apple.com").matches(host));
    EXPECT_FALSE(cookie("a", "1", "notapple.com").matches(host));
    EXPECT_FALSE(cookie("a", "1", ".x", "/", t0).isLive(t0));
    EXPECT_TRUE(cookie("a", "1", ".x", "/", t0 + 1s).isLive(t0));
    EXPECT_TRUE(cookie("a", "1", ".x").isLive(t0 + 10000h));
}

TEST_F(AppleAdsWebTest, CookieHeaderTakesLiveCookiesOfTheHostAndPath) {
    AppleAdsWebSession s;
    s.cookies = {cookie("empty", "1", host, ""),         cookie("root", "2", host, "/"),
                 cookie("cm", "3", ".apple.com", "/cm"), cookie("other", "4", host, "/other"),
                 cookie("dead", "5", host, "/", t0),     cookie("sibling", "6", "idmsa.apple.com"),
                 cookie("root", "7", host, "/")};
    EXPECT_EQ(s.cookieHeader(host, AppleAdsWeb::popularityPath, t0), "empty=1; root=2; cm=3; root=7");
    EXPECT_EQ(AppleAdsWebSession{}.cookieHeader(host, "/", t0), "");
}

TEST_F(AppleAdsWebTest, XsrfAndCompleteness) {
    AppleAdsWebSession s;
    s.cookies = {cookie("XSRF-TOKEN-CM", "old", host, "/", t0), cookie("XSRF-TOKEN-CM", "first", host),
                 cookie("XSRF-TOKEN-CM", "second", host)};
    EXPECT_EQ(s.xsrf(), "first");
    struct Case {
        std::vector<AppleAdsWebCookie> cookies;
        bool complete;
    } cases[] = {
        {{}, false},
        {{cookie("XSRF-TOKEN-CM", "t", host)}, false},
        {{cookie("XSRF-TOKEN-CM", "", host), cookie("myacinfo", "m", ".apple.com")}, false},
        {{cookie("XSRF-TOKEN-CM", "t", host), cookie("myacinfo", "m", ".apple.com")}, true},
        {{cookie("XSRF-TOKEN-CM", "t", host), cookie("myacinfo", "m", "idmsa.apple.com")}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(AppleAdsWebSession::isComplete(c.cookies, t0), c.complete);
}

TEST_F(AppleAdsWebTest, SignedInNeedsAnHttpsPageOfTheHostWithAnOrganisation) {
    std::vector<AppleAdsWebCookie> cookies{cookie("XSRF-TOKEN-CM", "t", host), cookie("dqsid", "d", host)};
    EXPECT_TRUE(
        AppleAdsWebSession::isSignedIn(cookies, "https://app.searchads.apple.com/cm/app/42/keywords", t0));
    EXPECT_FALSE(AppleAdsWebSession::isSignedIn(cookies, "http://app.searchads.apple.com/cm/app/42", t0));
    EXPECT_FALSE(AppleAdsWebSession::isSignedIn(cookies, "https://idmsa.apple.com/cm/app/42", t0));
    EXPECT_FALSE(AppleAdsWebSession::isSignedIn(cookies, "https://app.searchads.apple.com/cm/app", t0));
    EXPECT_FALSE(AppleAdsWebSession::isSignedIn(cookies, std::nullopt, t0));
    struct Case {
        const char* url;
        std::optional<std::string> id;
    } cases[] = {{"https://h/cm/app/42", "42"},
                 {"https://h/cm/app/42/", "42"},
                 {"https://h/app/42", {}},
                 {"https://h/cm/app", {}},
                 {"https://h/cm/app/42a", {}},
                 {"https://h/x/app/1/cm/app/2", {}},
                 {"https://h/cm/app/123456/keywords?x=1", "123456"}};
    for (const auto& c : cases)
        EXPECT_EQ(AppleAdsWebSession::orgIdFromURL(std::string(c.url)), c.id) << c.url;
}

// A save keeps the cookies of the web host, of its siblings under the parent
// domain and of that parent; a renewal may need any of them.
TEST_F(AppleAdsWebTest, KeepTakesTheHostItsSiblingsAndTheParentDomain) {
    std::vector<AppleAdsWebCookie> given{cookie("a", "1", host),
                                         cookie("b", "2", ".apple.com"),
                                         cookie("c", "3", "searchads.apple.com"),
                                         cookie("d", "4", ".searchads.apple.com"),
                                         cookie("e", "5", "other.searchads.apple.com"),
                                         cookie("f", "6", ".Other.SearchAds.Apple.com"),
                                         cookie("g", "7", "deep.other.searchads.apple.com"),
                                         cookie("h", "8", "example.com"),
                                         cookie("i", "9", "idmsa.apple.com"),
                                         cookie("j", "10", "notsearchads.apple.com"),
                                         cookie("k", "11", "searchads.apple.com.example.com")};
    auto kept = AppleAdsWebSession::keep(given);
    std::vector<std::string> names;
    for (const auto& c : kept) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
}

TEST_F(AppleAdsWebTest, StoredJsonLeavesAbsentFieldsOutAndReadsBackStrictly) {
    AppleAdsWebSession s{
        {cookie("a", "1", host)}, std::nullopt, "2026-12-15T12:00:00Z", std::nullopt, std::nullopt};
    auto j = nlohmann::json::parse(s.encode());
    EXPECT_EQ(j.size(), 2u);
    EXPECT_FALSE(j["cookies"][0].contains("expires"));
    EXPECT_EQ(AppleAdsWebSession::decode(s.encode()), s);
    s.cookies[0].expires = t0 + 90s;
    s.orgId = "42";
    s.expiredAt = "2026-12-15T12:01:00Z";
    s.lastReadAt = "2026-12-15T12:02:00Z";
    EXPECT_EQ(AppleAdsWebSession::decode(s.encode()), s);
    EXPECT_DOUBLE_EQ(
        nlohmann::json::parse(s.encode())["cookies"][0]["expires"].get<double>(),
        double(std::chrono::duration_cast<std::chrono::seconds>((t0 + 90s).time_since_epoch()).count()) -
            978307200.0);
    for (const char* bad : {"", "not json", "{}", R"({"cookies":[],"savedAt":1})",
                            R"({"cookies":[{"name":"a","value":"1","domain":"d","path":"/"}],"savedAt":"x"})",
                            R"({"cookies":[],"savedAt":"x","orgId":null})"})
        EXPECT_FALSE(AppleAdsWebSession::decode(bad)) << bad;
}

TEST_F(AppleAdsWebTest, AbsorbReplacesByNameDomainAndPathAndKeepsDeletions) {
    AppleAdsWebSession s;
    s.cookies = {cookie("XSRF-TOKEN-CM", "old", host, "/"), cookie("keep", "k", host, "/")};
    s.absorb({{"set-cookie",
               "XSRF-TOKEN-CM=new; Path=/\nXSRF-TOKEN-CM=cm; Path=/cm\nkeep=gone; Max-Age=0; Path=/"},
              {"content-type", "application/json"}});
    ASSERT_EQ(s.cookies.size(), 3u);
    EXPECT_EQ(s.cookies[0].value, "new");
    EXPECT_EQ(s.cookies[1].path, "/cm");
    EXPECT_EQ(s.cookies[2].name, "keep");
    EXPECT_FALSE(s.cookies[2].isLive(t0));
    EXPECT_EQ(s.xsrf(), "new");
    // A domain written in another case replaces the same cookie.
    s.cookies = {cookie("d", "1", ".Apple.COM", "/")};
    s.absorb({{"Set-Cookie", "d=2; Domain=apple.com; Path=/"}});
    ASSERT_EQ(s.cookies.size(), 1u);
    EXPECT_EQ(s.cookies[0].value, "2");
}

TEST_F(AppleAdsWebTest, SetCookieLines) {
    struct Case {
        const char* line;
        std::optional<AppleAdsWebCookie> cookie;
    } cases[] = {
        {"a=1", AppleAdsWebCookie{"a", "1", host, "/cm/api/v2/keywords", std::nullopt, false}},
        {" a = 1 ; Path=/ ; Secure", AppleAdsWebCookie{"a", "1", host, "/", std::nullopt, true}},
        {"a=1; Domain=.Apple.com; Path=/x",
         AppleAdsWebCookie{"a", "1", ".apple.com", "/x", std::nullopt, false}},
        {"a=1; Domain=app.searchads.apple.com; Path=/",
         AppleAdsWebCookie{"a", "1", host, "/", std::nullopt, false}},
        {"a=1; Path=relative", AppleAdsWebCookie{"a", "1", host, "/cm/api/v2/keywords", std::nullopt, false}},
        {"a=1; Expires=Wed, 16 Dec 2026 12:00:00 GMT; Path=/",
         AppleAdsWebCookie{"a", "1", host, "/", t0 + 24h, false}},
        {"a=1; Max-Age=60; Expires=Wed, 16 Dec 2026 12:00:00 GMT; Path=/",
         AppleAdsWebCookie{"a", "1", host, "/", t0 + 60s, false}},
        {"a=1; Max-Age=-1; Path=/", AppleAdsWebCookie{"a", "1", host, "/", Moment{}, false}},
        {"a=1; Max-Age=abc; Path=/", AppleAdsWebCookie{"a", "1", host, "/", std::nullopt, false}},
        {"a=; Path=/", AppleAdsWebCookie{"a", "", host, "/", std::nullopt, false}},
        {"=1", std::nullopt},
        {"novalue", std::nullopt},
        {"a=1; Domain=example.com", std::nullopt},
        {"a=1; Domain=idmsa.apple.com", std::nullopt},
        {"a=1; Domain=com", std::nullopt},
    };
    for (const auto& c : cases) {
        auto read = Cookies::parse(c.line, host, AppleAdsWeb::popularityPath, t0);
        if (!c.cookie) {
            EXPECT_TRUE(read.empty()) << c.line;
            continue;
        }
        ASSERT_EQ(read.size(), 1u) << c.line;
        EXPECT_EQ(read[0], *c.cookie) << c.line;
    }
    EXPECT_EQ(Cookies::parse("a=1\r\nb=2\n\nc=3", host, "/", t0).size(), 3u);
    std::string many;
    for (int i = 0; i < 200; ++i) many += "c" + std::to_string(i) + "=1\n";
    EXPECT_EQ(Cookies::parse(many, host, "/", t0).size(), Cookies::maxLines);
}

TEST_F(AppleAdsWebTest, CookieDates) {
    const Moment day = Moment(std::chrono::sys_days(std::chrono::year(2026) / 12 / 16)) + 12h;
    for (const char* text : {"Wed, 16 Dec 2026 12:00:00 GMT", "Wednesday, 16-Dec-26 12:00:00 GMT",
                             "Wed Dec 16 12:00:00 2026", "16 dec 2026 12:00:00"})
        EXPECT_EQ(Cookies::date(text), day) << text;
    for (const char* text : {"", "tomorrow", "Wed, 32 Dec 2026 12:00:00 GMT", "Wed, 16 Dec 2026 25:00:00 GMT",
                             "Wed, 16 Dec 1500 12:00:00 GMT", "Wed, 31 Feb 2026 12:00:00 GMT"})
        EXPECT_FALSE(Cookies::date(text)) << text;
}

TEST_F(AppleAdsWebTest, AdamIdsAndTermCleaning) {
    EXPECT_TRUE(AppleAdsWeb::isAdamId("1234567890"));
    EXPECT_TRUE(AppleAdsWeb::isAdamId("123456789012"));
    for (const char* bad : {"", "1234567890123", "12a4", "6744523180", "\xef\xbc\x91\xef\xbc\x92"})
        EXPECT_FALSE(AppleAdsWeb::isAdamId(bad));
    EXPECT_EQ(AppleAdsWeb::cleanTerms({"  Photo   EDITOR ", "photo editor", "", std::string(101, 'a'),
                                       "\xef\xbc\xb0\xef\xbd\x88\xef\xbd\x8f\xef\xbd\x94\xef\xbd\x8f",
                                       "\xc4\xb0stanbul"}),
              (std::vector<std::string>{"photo editor", "photo", "istanbul"}));
}

AppleAdsWebSession signedIn() {
    AppleAdsWebSession s;
    s.cookies = {
        AppleAdsWebCookie{"XSRF-TOKEN-CM", "tok", "app.searchads.apple.com", "/", std::nullopt, true},
        AppleAdsWebCookie{"myacinfo", "m", ".apple.com", "/", std::nullopt, true}};
    s.savedAt = "2026-12-15T12:00:00Z";
    return s;
}

TEST_F(AppleAdsWebTest, PopularityRequest) {
    auto r = AppleAdsWeb::popularityRequest({"photo editor", "caf\xc3\xa9"}, "us", "1234567890", signedIn());
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.url, "https://app.searchads.apple.com/cm/api/v2/keywords/popularities?adamId=1234567890");
    EXPECT_EQ(*r.body, "{\"storefronts\":[\"US\"],\"terms\":[\"photo editor\",\"caf\xc3\xa9\"]}");
    EXPECT_EQ(r.headers.at("X-XSRF-TOKEN-CM"), "tok");
    EXPECT_EQ(r.headers.at("Cookie"), "XSRF-TOKEN-CM=tok; myacinfo=m");
    EXPECT_EQ(r.headers.at("Origin"), "https://app.searchads.apple.com");
    EXPECT_EQ(r.headers.at("Referer"), "https://app.searchads.apple.com/");
    EXPECT_EQ(r.headers.size(), 7u);
    EXPECT_EQ(r.timeout, 45);

    auto refusal = [](auto call) -> std::string {
        try {
            call();
        } catch (const AppleAdsWebError& e) {
            return e.what();
        }
        return "no error";
    };
    std::vector<std::string> hundred(100, "t"), more(101, "t");
    EXPECT_NO_THROW(AppleAdsWeb::popularityRequest(hundred, "us", "1", signedIn()));
    EXPECT_EQ(refusal([&] { AppleAdsWeb::popularityRequest(more, "us", "1", signedIn()); }),
              "Apple Ads did not return popularity: a batch holds 1 to 100 terms.");
    EXPECT_EQ(refusal([&] { AppleAdsWeb::popularityRequest({}, "us", "1", {}); }),
              "Apple Ads did not return popularity: a batch holds 1 to 100 terms.");
    EXPECT_EQ(refusal([&] { AppleAdsWeb::popularityRequest({"a"}, "usa", "1", signedIn()); }),
              "Apple Ads did not return popularity: usa is not a storefront code.");
    EXPECT_EQ(refusal([&] { AppleAdsWeb::popularityRequest({"a"}, "u1", "1", signedIn()); }),
              "Apple Ads did not return popularity: u1 is not a storefront code.");
    EXPECT_EQ(refusal([&] { AppleAdsWeb::popularityRequest({"a"}, "us", "", signedIn()); }),
              "Choose which of your apps Apple Ads should read popularity through (Settings).");
    EXPECT_EQ(refusal([&] { AppleAdsWeb::popularityRequest({"a"}, "us", "12x", signedIn()); }),
              "12x is not an App Store app id.");
    EXPECT_EQ(refusal([&] { AppleAdsWeb::popularityRequest({"a"}, "us", "1", {}); }),
              "Apple Ads sign-in expired. Sign in again in Settings.");
}

TEST_F(AppleAdsWebTest, AuthorisationRule) {
    const std::string p = "https://app.searchads.apple.com/cm/api/v2/keywords/popularities";
    EXPECT_NO_THROW(AppleAdsWeb::authorize("post", p + "?adamId=1"));
    struct Case {
        std::string method, url, refused;
    } cases[] = {
        {"POST", p + "?adamId=1&x=2", "POST /cm/api/v2/keywords/popularities?adamId=1&x=2"},
        {"POST", p + "?ADAMID=1", "POST /cm/api/v2/keywords/popularities?ADAMID=1"},
        {"POST", p, "POST /cm/api/v2/keywords/popularities?"},
        {"POST", "https://app.searchads.apple.com:8443/cm/api/v2/keywords/popularities?adamId=1",
         "POST https://app.searchads.apple.com:8443/cm/api/v2/keywords/popularities?adamId=1"},
        {"POST", "http://app.searchads.apple.com/cm/api/v2/keywords/popularities?adamId=1",
         "POST http://app.searchads.apple.com/cm/api/v2/keywords/popularities?adamId=1"},
        {"POST", "https://u:p@app.searchads.apple.com/cm/api/v2/keywords/popularities?adamId=1",
         "POST https://u:p@app.searchads.apple.com/cm/api/v2/keywords/popularities?adamId=1"},
        {"POST", "https://evil.example/cm/api/v2/keywords/popularities?adamId=1",
         "POST https://evil.example/cm/api/v2/keywords/popularities?adamId=1"},
        {"GET", p + "?adamId=1", "GET /cm/api/v2/keywords/popularities"},
        {"DELETE", "https://app.searchads.apple.com/cm/api/v2/campaigns/1", "DELETE /cm/api/v2/campaigns/1"},
    };
    for (const auto& c : cases) {
        try {
            AppleAdsWeb::authorize(c.method, c.url);
            ADD_FAILURE() << c.url << " was allowed";
        } catch (const AppleAdsWebError& e) {
            EXPECT_EQ(e.kind(), AppleAdsWebError::Kind::forbiddenRequest);
            EXPECT_EQ(std::string(e.what()),
                      "Tessarine only reads keyword popularity from Apple Ads, so it refused to send " +
                          c.refused + ".");
        }
    }
}

TEST_F(AppleAdsWebTest, AnswerReader) {
    auto answer = [](int status, std::string body, std::string type = "application/json") {
        return HTTPResponse{status, {{"content-type", type}}, std::move(body)};
    };
    auto values = AppleAdsWeb::parse(answer(
        200,
        R"({"status":"SUCCESS","data":[{"name":"Photo  Editor","popularity":42.5},{"name":"zero","popularity":0},
               {"name":"abc","popularity":"abc"},{"name":"text","popularity":"17"},{"name":"big","popularity":1e300},
               {"name":7,"popularity":9},{"name":"TEXT","popularity":18}]})"));
    EXPECT_EQ(values, (std::map<std::string, int>{{"photo editor", 43}, {"text", 18}}));
    EXPECT_TRUE(AppleAdsWeb::parse(answer(200, R"({"status":"success"})")).empty());

    struct Case {
        HTTPResponse response;
        std::string sentence;
    } cases[] = {
        {answer(302, ""), "Apple Ads sign-in expired. Sign in again in Settings."},
        {answer(401, ""), "Apple Ads sign-in expired. Sign in again in Settings."},
        {answer(200, "<html>sign in</html>", "text/html"),
         "Apple Ads sign-in expired. Sign in again in Settings."},
        {answer(200, "  <!doctype html>", "application/json"),
         "Apple Ads sign-in expired. Sign in again in Settings."},
        {answer(500, "{}"), "Apple Ads answered HTTP 500."},
        {answer(200, "[1,2]"), "Apple Ads did not return popularity: the answer was not JSON."},
        {answer(200, "nope"), "Apple Ads did not return popularity: the answer was not JSON."},
        {answer(200, R"({"status":"error","error":{"errors":[{"message":"x"}]}})"),
         "Apple Ads did not return popularity: x."},
        {answer(200, R"({"status":"error"})"), "Apple Ads did not return popularity: status error."},
        {answer(200, R"({"status":3})"), "Apple Ads did not return popularity: status 3."},
        {answer(200, "{}"), "Apple Ads did not return popularity: status missing."},
        {answer(200, R"({"errors":[{"message":"m"}],"error":"e"})"),
         "Apple Ads did not return popularity: m."},
    };
    for (const auto& c : cases) {
        try {
            AppleAdsWeb::parse(c.response);
            ADD_FAILURE() << c.response.body;
        } catch (const AppleAdsWebError& e) {
            EXPECT_EQ(std::string(e.what()), c.sentence) << c.response.body;
        }
    }
}

}  // namespace
