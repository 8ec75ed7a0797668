// Revenue per market: country names to storefronts, reading RevenueCat's
// chart answer, the request against a loopback HTTPS stand-in, and the
// stored rows with their shares.
#include <gtest/gtest.h>

#include "Errors.h"
#include "FakeSearchAds.h"
#include "TempDir.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/searchads/Revenue.h"
#include "stillbrook/store/HTTP.h"

namespace {

using namespace stillbrook;
using adstest::Answer;
using adstest::FakeSearchAds;
using adstest::Request;
using testsupport::errorOf;

TEST(RevenueCatTest, CountryNamesAndCodesFindTheirStorefront) {
    struct Case {
        const char* country;
        std::optional<std::string> code;
    } cases[] = {
        {"United States of America", "us"},
        {"USA", "us"},
        {"United States", "us"},  // the storefront table's own name
        {"T\u00fcrkiye", "tr"},
        {"T\u00dcRKIYE", "tr"},
        {"Turkey", "tr"},
        {"uk", "gb"},
        {"United Kingdom", "gb"},
        {"de", "de"},
        {"  DE\t", "de"},
        {"Germany", "de"},
        {"Korea, Republic of", "kr"},
        {"Hong Kong SAR China", "hk"},
        {"Viet Nam", "vn"},
        {"zz", std::nullopt},  // two letters that are no storefront
        {"Atlantis", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.country);
        EXPECT_EQ(RevenueCat::storefront(c.country), c.code);
    }
    // The platform's region names are storefronts only, keyed lower-case.
    EXPECT_FALSE(RevenueCat::regionNames().empty());
    for (const auto& [name, code] : RevenueCat::regionNames()) EXPECT_EQ(code.size(), 2u) << name;
    EXPECT_EQ(RevenueCat::aliases().size(), 17u);
}

TEST(RevenueCatTest, AnswersAreSummedPerStorefront) {
    const auto reading = RevenueCat::parse(R"({
        "yaxis_currency": "EUR", "start_date": 1714521600, "end_date": "1717200000",
        "summary": {"total": {
            "Total": {"Revenue": 100.5},
            "USA": {"Revenue": 30, "Transactions": 3},
            "United States": {"Revenue": 10, "Transactions": 1},
            "Germany": {"Revenue": 50},
            "Atlantis": {"Revenue": 12.5},
            "Nowhere": {"Revenue": 0},
            "France": {"Revenue": "7"},
            "Spain": [1, 2]}}})");
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->markets, (std::vector<RevenueCat::MarketRevenue>{{"de", 50, 0}, {"us", 40, 4}}));
    EXPECT_EQ(reading->total, 100.5);
    EXPECT_EQ(reading->currency, "EUR");
    EXPECT_TRUE(reading->start.has_value());
    EXPECT_FALSE(reading->end.has_value());  // text, not a number
    EXPECT_EQ(reading->unmatched, (std::vector<std::string>{"Atlantis"}));

    const auto empty = RevenueCat::parse(R"({"summary": {"total": {}}})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->markets.empty());
    EXPECT_EQ(empty->total, 0);
    EXPECT_EQ(empty->currency, "USD");
    for (const char* bad : {R"({"total": {}})", R"({"summary": {"total": []}})", "[]", "not json", ""})
        EXPECT_FALSE(RevenueCat::parse(bad)) << bad;
}

class RevenueFetchTest : public ::testing::Test {
protected:
    RevenueFetchTest() { transport.trustOnly(fake.caFile()); }

    FakeSearchAds fake;
    ScopedHosts hosts{fake.hosts()};
    CurlTransport transport{45};
};

TEST_F(RevenueFetchTest, ReadsTheCountryChartWithTheSecretKey) {
    fake.onRevenue([](const Request&) {
        return Answer{
            200,
            R"({"summary":{"total":{"Total":{"Revenue":40},"USA":{"Revenue":30},"Japan":{"Revenue":10}}}})"};
    });
    const auto reading = RevenueCat::fetch(" proj1a2b3c4d\n", "sk_secretvalue123", transport);
    EXPECT_EQ(reading.markets.size(), 2u);
    auto requests = fake.requests("/v2/projects/");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/v2/projects/proj1a2b3c4d/charts/revenue?segment=country&resolution=month");
    EXPECT_EQ(requests[0].headers["Authorization"], "Bearer sk_secretvalue123");
    EXPECT_EQ(requests[0].headers["Accept"], "application/json");
}

TEST_F(RevenueFetchTest, RefusalsAndBadProjectIds) {
    fake.onRevenue([](const Request&) {
        return Answer{401, R"({"message":"Invalid API key sk_secretvalue123 for this project"})"};
    });
    try {
        RevenueCat::fetch("proj1", "sk_secretvalue123", transport);
        ADD_FAILURE() << "no error";
    } catch (const HTTPError& error) {
        EXPECT_EQ(error.status(), 401);
        EXPECT_EQ(error.message().rfind("RevenueCat: {\"message\":\"Invalid API key ", 0), 0u)
            << error.message();
        // The key that the answer quotes never reaches a sentence.
        EXPECT_EQ(error.message().find("sk_secretvalue123"), std::string::npos) << error.message();
        EXPECT_EQ(PlainError::describe(error), std::string("HTTP 401: ") + error.message() + ".");
    }
    fake.onRevenue([](const Request&) { return Answer{200, R"({"summary":{}})"}; });
    EXPECT_EQ(errorOf<RevenueCat::AnswerError>([&] { RevenueCat::fetch("proj1", "k", transport); }),
              "RevenueCat answered without per-country totals");

    const auto before = fake.requests().size();
    for (const std::string& id : {std::string(65, 'a'), std::string("proj/1"), std::string("proj 1"),
                                  std::string("  "), std::string("proj\u00e9")})
        EXPECT_EQ(errorOf<RefusalError>([&] { RevenueCat::fetch(id, "k", transport); }),
                  std::string(RevenueCat::badProjectId))
            << id;
    EXPECT_EQ(fake.requests().size(), before);
    // 64 characters are a project id: the request is sent.
    EXPECT_EQ(
        errorOf<RevenueCat::AnswerError>([&] { RevenueCat::fetch(std::string(64, 'a'), "k", transport); }),
        std::string(RevenueCat::noTotals));
    EXPECT_EQ(fake.requests().size(), before + 1);
}

class RevenueStoreTest : public ::testing::Test {
protected:
    RevenueStoreTest() : db((dir / "wrenlow.sqlite").string()), repo(db) {
        app = repo.apps.insertApp("Lumen", std::string("1000000001"), AppKind::mine, {"us"}, "");
    }

    RevenueCat::Reading reading(std::vector<RevenueCat::MarketRevenue> markets) {
        RevenueCat::Reading r;
        r.markets = std::move(markets);
        r.start = "2024-05-01";
        return r;
    }

    testsupport::TempDir dir;
    Database db;
    RowStores repo;
    std::int64_t app = 0;
};

TEST_F(RevenueStoreTest, SharesOfStoredRevenue) {
    Revenue::save(repo, app, reading({{"us", 30, 3}, {"gb", 10, std::nullopt}}));
    EXPECT_EQ(Revenue::share(repo, app), (std::map<std::string, double>{{"gb", 0.25}, {"us", 0.75}}));
    auto rows = db.query("SELECT * FROM revenue WHERE app_id=? ORDER BY storefront", {app});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0]["transactions"].isNull());
    EXPECT_EQ(rows[0].str("currency"), "USD");
    EXPECT_EQ(rows[0].str("period_start"), "2024-05-01");
    EXPECT_TRUE(rows[0]["period_end"].isNull());
    EXPECT_TRUE(rows[0].str("fetched").has_value());

    // A new reading replaces the rows whole.
    Revenue::save(repo, app, reading({{"de", 5, 1}}));
    EXPECT_EQ(Revenue::share(repo, app), (std::map<std::string, double>{{"de", 1.0}}));
    // Refunds below zero earn nothing; nothing positive gives no shares.
    Revenue::save(repo, app, reading({{"us", 30, 1}, {"gb", -10, 1}}));
    EXPECT_EQ(Revenue::share(repo, app), (std::map<std::string, double>{{"gb", 0.0}, {"us", 1.0}}));
    Revenue::save(repo, app, reading({{"us", 0, 0}, {"gb", -3, 0}}));
    EXPECT_TRUE(Revenue::share(repo, app).empty());
    Revenue::save(repo, app, reading({}));
    EXPECT_TRUE(Revenue::share(repo, app).empty());
}

TEST_F(RevenueStoreTest, AFailedSaveKeepsTheEarlierRows) {
    Revenue::save(repo, app, reading({{"us", 30, 3}}));
    // Two markets of one storefront break the primary key half-way.
    EXPECT_ANY_THROW(Revenue::save(repo, app, reading({{"fr", 1, 1}, {"fr", 2, 1}})));
    EXPECT_EQ(Revenue::share(repo, app), (std::map<std::string, double>{{"us", 1.0}}));
}

}  // namespace
