// The web reader through the real transport against a loopback HTTPS fake of
// the Search Ads web application: batches, Set-Cookie renewals, retries after
// 429 and 5xx, 302 and HTML answers, stops; and the route's pacer shared by
// two database connections on fake time.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "FakeWebApp.h"
#include "LoopbackServer.h"
#include "TempDir.h"
#include "TestCertificate.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/searchads/AppleAdsWebReader.h"
#include "stillbrook/searchads/AppleAdsWebTransport.h"
#include "stillbrook/store/Governor.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/SharedPace.h"
#include "stillbrook/store/TimeSource.h"

namespace {

using namespace stillbrook;
using namespace std::chrono_literals;
using searchadstest::FakeWebApp;

const Moment t0 = Moment(std::chrono::sys_days(std::chrono::year(2026) / 12 / 15)) + 12h;

class ReaderTest : public ::testing::Test {
protected:
    ReaderTest() : cert(testsupport::writeLoopbackCertificate(dir.path())), app(cert) {
        Hosts hosts = Hosts::current();
        hosts.searchAdsWeb = app.server.base();
        scoped.emplace(hosts);
        transport.trustOnly(cert.certFile);
        Clock::fixedNow = t0;
    }
    ~ReaderTest() override { Clock::fixedNow.reset(); }

    AppleAdsWebSession session() const {
        AppleAdsWebSession s;
        s.cookies = {AppleAdsWebCookie{"XSRF-TOKEN-CM", "tok0", "127.0.0.1", "/", std::nullopt, true},
                     AppleAdsWebCookie{"myacinfo", "m", "127.0.0.1", "/", std::nullopt, true}};
        s.savedAt = "2026-12-15T11:00:00Z";
        return s;
    }
    std::vector<std::string> terms(int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back("term " + std::to_string(i));
        return out;
    }

    testsupport::TempDir dir;
    testsupport::LoopbackCertificate cert;
    FakeWebApp app;
    std::optional<ScopedHosts> scoped;
    AppleAdsWebTransport transport;
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>(Instant(std::chrono::seconds(1'800'000'000)));
    Governor governor{"web", 2.0, 40, 360, 18, 30, 300, time};
};

TEST_F(ReaderTest, BatchesOfAHundredRenewCookiesAndPace) {
    AppleAdsWebReader reader(transport, governor, "1234567890");
    auto result = reader.read(terms(250), "gb", session(), {});
    EXPECT_EQ(result.calls, 3);
    EXPECT_EQ(result.values.size(), 250u);
    EXPECT_EQ(result.values.at("term 7"), 6);
    auto seen = app.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(nlohmann::json::parse(seen[0].body)["terms"].size(), 100u);
    EXPECT_EQ(nlohmann::json::parse(seen[2].body)["terms"].size(), 50u);
    EXPECT_EQ(nlohmann::json::parse(seen[0].body)["storefronts"], nlohmann::json::array({"GB"}));
    // Each request carries the token the previous answer set.
    EXPECT_EQ(seen[0].get_header_value("X-XSRF-TOKEN-CM"), "tok0");
    EXPECT_EQ(seen[1].get_header_value("X-XSRF-TOKEN-CM"), "tok1");
    EXPECT_EQ(seen[2].get_header_value("Cookie"), "myacinfo=m; XSRF-TOKEN-CM=tok2; renewed=2");
    EXPECT_EQ(result.session.xsrf(), "tok3");
    EXPECT_EQ(result.session.lastReadAt, "2026-12-15T12:00:00Z");
    // 2 seconds between requests, on fake time.
    EXPECT_EQ(time->sleeps(), (std::vector<double>{2.0, 2.0}));
}

TEST_F(ReaderTest, OneRetryAfterThrottlingOrServerErrors) {
    struct Case {
        std::vector<int> script;
        int calls;
        std::optional<std::string> error;
    } cases[] = {
        {{429, 200}, 2, std::nullopt},
        {{503, 200}, 2, std::nullopt},
        {{429, 429}, 2, "Apple Ads is limiting us (HTTP 429). Try again in a few minutes."},
        {{503, 503}, 2, "Apple Ads answered HTTP 503."},
        {{200, 302}, 2, "Apple Ads sign-in expired. Sign in again in Settings."},
        {{299}, 1, "Apple Ads sign-in expired. Sign in again in Settings."},
        {{404}, 1, "Apple Ads answered HTTP 404."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script.front());
        app.reset(c.script);
        Governor fresh{"web", 2.0, 40, 360, 18, 30, 300, time};
        AppleAdsWebReader reader(transport, fresh, "1234567890");
        try {
            auto result = reader.read(terms(150), "us", session(), {});
            EXPECT_FALSE(c.error);
            EXPECT_EQ(result.calls, 3);
        } catch (const AppleAdsWebError& e) {
            ASSERT_TRUE(c.error);
            EXPECT_EQ(std::string(e.what()), *c.error);
            EXPECT_EQ(reader.calls(), c.calls);
        }
        // The retry goes out with the cookie the throttling answer set.
        auto seen = app.seen();
        if (seen.size() >= 2 && c.script.front() != 200) {
            EXPECT_EQ(seen[1].get_header_value("X-XSRF-TOKEN-CM"), "tok1");
        }
        // Every answer's cookies are in the session, also after a failure.
        EXPECT_EQ(reader.session().xsrf(), "tok" + std::to_string(seen.size()));
    }
}

TEST_F(ReaderTest, StopsEmptyListsAndExpiredSessions) {
    AppleAdsWebReader reader(transport, governor, "1234567890");
    auto none = reader.read({"", "  "}, "us", session(), {});
    EXPECT_EQ(none.calls, 0);
    EXPECT_EQ(none.session.lastReadAt, "2026-12-15T12:00:00Z");
    int asked = 0;
    auto one = reader.read(terms(250), "us", session(), [&] { return ++asked > 1; });
    EXPECT_EQ(one.calls, 1);
    EXPECT_EQ(one.values.size(), 100u);
    auto expired = session();
    expired.expiredAt = "2026-12-15T11:30:00Z";
    EXPECT_THROW(reader.read(terms(3), "us", expired, {}), AppleAdsWebError);
    EXPECT_EQ(app.seen().size(), 1u);
}

TEST_F(ReaderTest, TransportRefusesOtherRequestsAndReturnsRedirectsUntouched) {
    HTTPRequest get{"GET", app.server.base() + "/cm/api/v2/keywords/popularities?adamId=1"};
    EXPECT_THROW(transport.send(get), AppleAdsWebError);
    HTTPRequest other{"POST", "https://example.com/cm/api/v2/keywords/popularities?adamId=1"};
    EXPECT_THROW(transport.send(other), AppleAdsWebError);
    EXPECT_TRUE(app.seen().empty());
    app.reset({302});
    auto request = AppleAdsWeb::popularityRequest({"a"}, "us", "1", session());
    auto answer = transport.send(request);
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.headers.at("location"), "https://idmsa.apple.com/signin");
    // Both Set-Cookie lines arrive, joined with a line feed.
    EXPECT_NE(answer.headers.at("set-cookie").find('\n'), std::string::npos);
    // The transport keeps no cookies: a second request sends only its own.
    HTTPRequest bare = request;
    bare.headers.erase("Cookie");
    transport.send(bare);
    EXPECT_FALSE(app.seen().back().has_header("Cookie"));
}

// Two processes' pacers over one database: the second waits for the slot
// the first reserved, on fake time.
TEST_F(ReaderTest, PaceIsSharedAcrossTwoConnections) {
    const std::string path = (dir.path() / "pace.sqlite").string();
    auto a = std::make_shared<Database>(path);
    auto b = std::make_shared<Database>(path);
    auto seconds = [this] { return std::chrono::duration<double>(time->now().time_since_epoch()).count(); };
    Governor first{"web", 2.0, 40, 360, 18, 30, 300, time, std::make_shared<SharedPace>(a, seconds)};
    Governor second{"web", 2.0, 40, 360, 18, 30, 300, time, std::make_shared<SharedPace>(b, seconds)};
    first.wait();
    second.wait();
    ASSERT_FALSE(time->sleeps().empty());
    EXPECT_NEAR(time->sleeps().back(), 2.0, 1e-6);
}

}  // namespace
