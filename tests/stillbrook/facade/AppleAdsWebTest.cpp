// The Search Ads web session in the facade against a loopback HTTPS fake of
// the web application: saving, status and the app reads go through; the
// account read with its stored rows, write-back and expiry; the job, the
// pre-read of check runs and the calibration.
#include <gtest/gtest.h>

#include <condition_variable>
#include <nlohmann/json.hpp>

#include "FacadeTestSupport.h"
#include "FakeWebApp.h"
#include "FakeWebSession.h"
#include "TestCertificate.h"
#include "stillbrook/ai/AIError.h"
#include "stillbrook/facade/ads/AdsWork.h"

namespace {

using namespace facadetest;
using searchadstest::FakeWebApp;

class AppleAdsWebFacade : public FacadeTest {
protected:
    void SetUp() override {
        open(true);
        auto webApp = fakeWebApp(web.base(), cert.certFile, time, webHosts);
        appleAdsWebTransport = webApp.transport;
        appleAdsWebGovernor = webApp.governor;
        reopen();
    }
    void TearDown() override { facade.reset(); }

    std::vector<AppleAdsWebCookie> signInCookies() const {
        return {{"XSRF-TOKEN-CM", "tok0", "127.0.0.1", "/", std::nullopt, true},
                {"myacinfo", "m", "127.0.0.1", "/", std::nullopt, true},
                {"itctx", "sibling", "idmsa.apple.com", "/", std::nullopt, true}};
    }
    AppleAdsWebSession signIn() { return w().ads().saveAppleAdsWebSession(signInCookies(), "42"); }
    std::optional<AppleAdsWebSession> stored() {
        return AppleAdsWebSession::decode(secrets->get("appleads.web").value_or(""));
    }
    std::string sentence(const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    }

    testsupport::LoopbackCertificate cert = testsupport::writeLoopbackCertificate(dir.path());
    FakeWebApp web{cert};
    std::optional<ScopedHosts> webHosts;
};

TEST_F(AppleAdsWebFacade, SaveKeepsTheHostsCookiesAndStatusFollows) {
    EXPECT_EQ(sentence([&] { w().ads().saveAppleAdsWebSession({signInCookies()[1]}, "42"); }),
              "The Apple Ads sign-in is not finished yet: Apple has not set its session cookies.");
    EXPECT_FALSE(secrets->get("appleads.web"));
    auto session = signIn();
    ASSERT_EQ(session.cookies.size(), 2u);  // the sibling host's cookie stays behind
    EXPECT_EQ(session.savedAt, "2026-12-15T12:00:00Z");
    EXPECT_EQ(stored(), session);

    addTrackedApp({"gb"}, AppKind::mine, "1234567890");
    auto status = w().ads().appleAdsWebStatus();
    EXPECT_TRUE(status.signedIn);
    EXPECT_FALSE(status.expired);
    EXPECT_EQ(status.orgId, "42");
    EXPECT_EQ(status.adamId, "1234567890");
    EXPECT_EQ(status.adamIdApp, "Lumen Photo Editor");
    w().ads().markAppleAdsWebExpired();
    Clock::fixedNow = *Clock::fixedNow + std::chrono::hours(1);
    w().ads().markAppleAdsWebExpired();
    EXPECT_EQ(stored()->expiredAt, "2026-12-15T12:00:00Z");  // the first mark stays
    EXPECT_TRUE(w().ads().appleAdsWebStatus().expired);
    w().ads().signOutAppleAdsWeb();
    EXPECT_FALSE(w().ads().appleAdsWebStatus().signedIn);
    secrets->set("appleads.web", std::string("not a session"));
    EXPECT_EQ(w().ads().appleAdsWebStatus(),
              (AppleAdsWebStatus{false, false, {}, {}, {}, 0, "1234567890", "Lumen Photo Editor", {}}));
}

TEST_F(AppleAdsWebFacade, TheAppReadsGoThrough) {
    EXPECT_EQ(sentence([&] { w().ads().appleAdsAdamId(); }),
              "Choose which of your apps Apple Ads should read popularity through (Settings).");
    addTrackedApp({"us"}, AppKind::mine, "12x");
    addTrackedApp({"us"}, AppKind::competitor, "555");
    auto later = addTrackedApp({"us"}, AppKind::mine, "777");
    auto first = addTrackedApp({"us"}, AppKind::mine, "333");
    repo().apps.updateApp(later, {.sort = 0});
    repo().apps.updateApp(first, {.sort = 9});
    EXPECT_EQ(w().ads().appleAdsAdamId().first, "777");  // the smaller row id, whatever the order
    w().ads().setAppleAdsAdamId("  123\t");
    EXPECT_EQ(repo().settings.kv("appleads.web.adamId"), "123");
    EXPECT_EQ(w().ads().appleAdsAdamId(),
              (std::pair<std::string, std::optional<std::string>>{"123", std::nullopt}));
    EXPECT_EQ(sentence([&] { w().ads().setAppleAdsAdamId("12a"); }), "12a is not an App Store app id.");
    EXPECT_EQ(
        sentence([&] { w().ads().setAppleAdsAdamId("6744523180"); }),
        "This app is on your Never track list (Settings \u2192 Never track). Remove it there to track it.");
    // Every space character goes, as pasted from a web page; a line break
    // stays and fails the test of an app id.
    for (const char* pasted : {"123\u00a0", "\u2003123\u3000", "\u202f123\t\u2009"}) {
        w().ads().setAppleAdsAdamId(std::string(pasted));
        EXPECT_EQ(repo().settings.kv("appleads.web.adamId"), "123") << pasted;
    }
    EXPECT_EQ(sentence([&] { w().ads().setAppleAdsAdamId("123\n"); }), "123\n is not an App Store app id.");
    w().ads().setAppleAdsAdamId("   ");
    EXPECT_FALSE(repo().settings.kv("appleads.web.adamId"));
    w().ads().setAppleAdsAdamId("\u00a0\u3000");
    EXPECT_FALSE(repo().settings.kv("appleads.web.adamId"));
}

TEST_F(AppleAdsWebFacade, AnAccountReadStoresRowsAndReusesTodays) {
    EXPECT_EQ(sentence([&] {
                  w().ads().readAccountPopularity({{"gb", {"a"}}}, false, std::nullopt);
              }),
              "Sign in to your Apple Ads account in Settings first.");
    signIn();
    addTrackedApp({"gb"}, AppKind::mine, "1234567890");
    auto read = w().ads().readAccountPopularity({{" UK ", {"Photo  Editor", "unknown", "photo editor"}}},
                                                false, std::nullopt);
    EXPECT_EQ(read.values, (std::map<std::string, int>{{"gb|photo editor", 12}}));
    EXPECT_EQ(read.calls, 1);
    EXPECT_EQ(read.text(), "Read Apple Ads popularity for 1 term; Apple returned nothing for 1");
    auto rows =
        db().query("SELECT term, storefront, source, popularity, extra FROM instruments ORDER BY term");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["term"].string(), "photo editor");
    EXPECT_EQ(rows[0]["storefront"].string(), "gb");
    EXPECT_EQ(rows[0]["source"].string(), "appleads_web");
    EXPECT_EQ(rows[0]["extra"].string(), R"({"adamId":"1234567890"})");
    EXPECT_TRUE(rows[1]["popularity"].isNull());
    EXPECT_EQ(rows[1]["extra"].string(), R"({"absent":true})");
    // The renewed cookies and the read time went back to the secret store.
    EXPECT_EQ(stored()->xsrf(), "tok1");
    EXPECT_EQ(stored()->lastReadAt, "2026-12-15T12:00:00Z");

    auto again = w().ads().readAccountPopularity({{"gb", {"photo editor", "unknown"}}}, false, std::nullopt);
    EXPECT_EQ(again.calls, 0);
    EXPECT_EQ(again.text(),
              "Read Apple Ads popularity for 1 term (1 from today's readings); Apple returned nothing for 1");
    EXPECT_EQ(web.seen().size(), 1u);
    EXPECT_EQ(w().ads().readAccountPopularity({{"gb", {"photo editor"}}}, true, std::nullopt).calls, 1);
    EXPECT_EQ(w().ads().appleAdsWebStatus().readings, 2);
}

// A read that ends after a sign-out, or after a new sign-in, leaves the
// stored session as the user left it.
TEST_F(AppleAdsWebFacade, WriteBackNeverUndoesASignOutOrANewSignIn) {
    addTrackedApp({"gb"}, AppKind::mine, "1234567890");
    for (bool again : {false, true}) {
        SCOPED_TRACE(again);
        signIn();
        web.reset({});
        web.before = [&](int) {
            if (again) {
                Clock::fixedNow = *Clock::fixedNow + std::chrono::minutes(1);
                signIn();
            } else {
                w().ads().signOutAppleAdsWeb();
            }
        };
        auto read = w().ads().readAccountPopularity({{"gb", {"photo editor"}}}, true, std::nullopt);
        EXPECT_EQ(read.read, 1);
        if (again) {
            EXPECT_EQ(stored()->xsrf(), "tok0");
            EXPECT_FALSE(stored()->lastReadAt);
        } else {
            EXPECT_FALSE(secrets->get("appleads.web"));
        }
        web.before = nullptr;
    }
}

TEST_F(AppleAdsWebFacade, AFailedReadKeepsItsCookiesUnlessTheSessionExpired) {
    addTrackedApp({"gb", "us"}, AppKind::mine, "1234567890");
    signIn();
    std::vector<std::string> many;
    for (int i = 0; i < 150; ++i) many.push_back("term " + std::to_string(i));
    web.reset({200, 404});
    EXPECT_EQ(sentence([&] {
                  w().ads().readAccountPopularity({{"gb", many}}, true, std::nullopt);
              }),
              "Apple Ads answered HTTP 404.");
    EXPECT_EQ(stored()->xsrf(), "tok2");
    EXPECT_FALSE(stored()->isExpired());

    // An expired answer in the second storefront keeps the first one's rows.
    web.reset({200, 302});
    EXPECT_EQ(
        sentence([&] {
            w().ads().readAccountPopularity({{"gb", {"gb term"}}, {"us", {"us term"}}}, true, std::nullopt);
        }),
        "Apple Ads sign-in expired. Sign in again in Settings.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments WHERE term='gb term'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments WHERE term='us term'"), 0);
    EXPECT_TRUE(stored()->isExpired());
    EXPECT_TRUE(w().ads().appleAdsWebStatus().expired);
    EXPECT_EQ(sentence([&] { w().ads().startAccountPopularityRead(std::nullopt, false); }),
              "Apple Ads sign-in expired. Sign in again in Settings.");
    EXPECT_EQ(w().ads().prereadAccountPopularity({{Keyword{}, "gb", "x"}}), std::nullopt);
}

TEST_F(AppleAdsWebFacade, TheJobCountsBatchesAndEndsWithTheSummary) {
    EXPECT_EQ(sentence([&] { w().ads().startAccountPopularityRead(std::nullopt, false); }),
              "Sign in to your Apple Ads account in Settings first.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), 0);
    signIn();
    auto app = addTrackedApp({"gb", "us"}, AppKind::mine, "1234567890");
    for (int i = 0; i < 250; ++i) repo().keywords.addKeyword(app, "kw " + std::to_string(i));
    auto id = w().ads().startAccountPopularityRead(app, false);
    auto job = waitJob(id);
    EXPECT_EQ(job.kind, "appleads_web");
    EXPECT_EQ(job.total, 6);
    EXPECT_EQ(job.status, "done");
    EXPECT_EQ(job.message, "Read Apple Ads popularity for 500 terms");
}

// A transport that answers only when stopped: a web route that hangs.
class Hanging final : public HTTPTransport {
public:
    HTTPResponse send(const HTTPRequest&, std::stop_token stop) override {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock held(m);
        cv.wait(held, stop, [] { return false; });
        throw CancellationError();
    }
};

TEST_F(AppleAdsWebFacade, ThePreReadIsBoundedAndReportsFailuresAsOneSentence) {
    addTrackedApp({"gb"}, AppKind::mine, "1234567890");
    EXPECT_EQ(w().ads().prereadAccountPopularity({{Keyword{}, "gb", "x"}}), std::nullopt);  // no session
    signIn();
    EXPECT_EQ(w().ads().prereadAccountPopularity({}), std::nullopt);
    EXPECT_EQ(w().ads().prereadAccountPopularity({{Keyword{}, "gb", "x"}, {Keyword{}, "gb", "x"}}),
              std::nullopt);
    EXPECT_EQ(web.seen().size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(web.seen()[0].body)["terms"].size(), 1u);

    web.reset({500, 500});
    EXPECT_EQ(w().ads().prereadAccountPopularity({{Keyword{}, "gb", "y"}}), "Apple Ads answered HTTP 500.");

    appleAdsWebTransport = std::make_shared<Hanging>();
    reopen();
    w().ads().appleAdsPrereadSeconds = 0.2;
    EXPECT_EQ(w().ads().prereadAccountPopularity({{Keyword{}, "gb", "z"}}),
              "Reading popularity from your Apple Ads account took too long; this check uses the popularity "
              "already stored.");
}

TEST_F(AppleAdsWebFacade, Calibration) {
    addTrackedApp({"gb"}, AppKind::mine, "1234567890");
    signIn();
    // The fake answers a term's length: "aa" 2 ... "aaaaaaaaaaaa" 12.
    for (int i = 2; i <= 12; ++i) {
        std::string term(std::size_t(i), 'a');
        repo().readings.saveInstrument(term, "gb", "appleads", "2026-12-07", i * 3, std::nullopt,
                                       std::nullopt);
        repo().readings.saveInstrument(term, "gb", "appleads", "2026-11-30", 99, std::nullopt, std::nullopt);
    }
    repo().readings.saveInstrument("bbbbbbb", "gb", "astro", "2026-12-01", 40, std::nullopt, std::nullopt);
    repo().readings.saveInstrument("aa", "gb", "astro", "2026-12-01", 10, std::nullopt, std::nullopt);
    auto calibration = w().ads().calibrateAppleAdsAccount({" UK "}, 4, 5);
    EXPECT_EQ(calibration.asked, 5);  // aa, aaaa, aaaaaa, aaaaaaaa (chart) + bbbbbbb (astro)
    EXPECT_EQ(calibration.calls, 1);
    ASSERT_EQ(calibration.pairs.size(), 5u);
    EXPECT_EQ(calibration.pairs[0], (AdsWork::AccountCalibration::Pair{"gb", "aa", 2, 6, 10}));
    EXPECT_EQ(calibration.pairs[4],
              (AdsWork::AccountCalibration::Pair{"gb", "bbbbbbb", 7, std::nullopt, 40}));
    auto chart = calibration.stats(AdsWork::AccountCalibration::Reference::chart, std::nullopt, false);
    EXPECT_EQ(chart.n, 4);
    EXPECT_DOUBLE_EQ(*chart.rho, 1.0);
    auto above = calibration.stats(AdsWork::AccountCalibration::Reference::chart, "gb", true);
    EXPECT_EQ(above.n, 2);  // account 2 and 4 sit at Apple's floor
    const std::string markdown = calibration.markdown();
    EXPECT_NE(markdown.find("Run 2026-12-15T12:00:00Z. 5 terms asked, 5 answered, 1 calls.\n"),
              std::string::npos);
    EXPECT_NE(markdown.find("| Apple chart (1-100) | GB | 4 | 1.00 | 10.0 | 2 | \u2014 | 14.0 |\n"),
              std::string::npos);
    EXPECT_NE(markdown.find("| Astro (raw) | all | 2 | \u2014 | 20.5 | 1 | \u2014 | 33.0 |\n"),
              std::string::npos);
    EXPECT_TRUE(markdown.ends_with(
        "2 of 5 answers sit at Apple's floor (5 = below what Apple shows, not measured).\n"));
}

}  // namespace
