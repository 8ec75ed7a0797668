#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "stillbrook/markets/StorefrontIndex.h"

using namespace stillbrook;
using Status = IndexClaim::Status;
using Depth = IndexClaim::Depth;
namespace SIM = StorefrontIndexMap;

namespace {

struct Brief {
    std::string locale;
    Status status;
    Depth depth;
};

void expectClaims(const std::vector<IndexClaim>& got, const std::vector<Brief>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].locale, want[i].locale) << i;
        EXPECT_EQ(got[i].status, want[i].status) << got[i].locale;
        EXPECT_EQ(got[i].depth, want[i].depth) << got[i].locale;
    }
}

ProbeReading probe(std::string front, std::string locale, bool reads,
                   std::optional<int> rank = std::nullopt) {
    return ProbeReading{std::move(front), std::move(locale), "zorbex", rank, reads, "2026-09-01"};
}

}  // namespace

TEST(IndexMap, MeasuredTableShape) {
    const auto& m = SIM::measured();
    EXPECT_EQ(m.size(), 27u);
    int enGBReads = 0;
    for (const auto& [front, entries] : m) {
        EXPECT_TRUE(entries.contains("en-US")) << front;
        EXPECT_EQ(entries.contains("en-GB"), front != "gb") << front;
        if (auto it = entries.find("en-GB"); it != entries.end() && it->second.reads) ++enGBReads;
        if (entries.at("en-US").reads) {
            EXPECT_TRUE(front == "mx" || front == "sa") << front;
        }
    }
    EXPECT_EQ(enGBReads, 23);
    EXPECT_EQ(SIM::measuredOn, "2026-08-27");
}

TEST(IndexMap, WorkedExampleGermany) {
    auto claims = SIM::reads("de", {"en-US", "en-GB"}, "en-US", {});
    expectClaims(claims, {{"en-GB", Status::measured, Depth::deep}, {"en-US", Status::refuted, Depth::deep}});
    EXPECT_EQ(claims[0].note, "Measured 2026-08-27: a word only in en-GB ranked #69 here, deep");
    EXPECT_EQ(claims[1].note, "Measured 2026-08-27: words only in en-US did not rank here");
    EXPECT_EQ(claims[0].storefront, "de");
}

TEST(IndexMap, PrecedenceCases) {
    // Unknown storefront: nothing at all.
    EXPECT_TRUE(SIM::reads("xx", {"en-US"}, "en-US", {probe("xx", "en-US", true, 3)}).empty());

    // No listings: only the fallback for the primary locale.
    auto none = SIM::reads("fr", {}, "en-US", {});
    expectClaims(none, {{"en-US", Status::fallback, Depth::top}});
    EXPECT_EQ(none[0].note, "No listing in French; the store shows your primary language");

    // The US reads its own English and, measured, Mexican Spanish.
    auto us = SIM::reads("us", {"en-US", "es-MX"}, "en-US", {});
    expectClaims(us, {{"en-US", Status::own, Depth::top}, {"es-MX", Status::measured, Depth::top}});
    EXPECT_EQ(us[0].note, "This storefront's own language");
    EXPECT_EQ(us[1].note, "Measured 2026-08-27: this storefront also searches Spanish (Mexico)");

    expectClaims(SIM::reads("us", {"es-MX"}, "es-MX", {}), {{"es-MX", Status::measured, Depth::top}});

    // A refuted table entry blocks the fallback for the same locale.
    expectClaims(SIM::reads("gb", {"en-US"}, "en-US", {}), {{"en-US", Status::refuted, Depth::deep}});

    auto fr = SIM::reads("fr", {"en-GB"}, "en-US", {});
    expectClaims(fr, {{"en-GB", Status::measured, Depth::deep}});
    EXPECT_NE(fr[0].note.find("#101"), std::string::npos);

    // Assumed English where there is no measurement.
    auto ch = SIM::reads("ch", {"en-GB"}, "en-GB", {});
    expectClaims(ch, {{"en-GB", Status::assumed, Depth::deep}});
    EXPECT_EQ(ch[0].note, "Assumed from 24 of 27 measured storefronts; probe to confirm");
}

TEST(IndexMap, ProbesComeFirst) {
    // A probe of the storefront's first locale that ranked: own, top.
    auto de = SIM::reads("de", {"de-DE"}, "en-US", {probe("de", "de-DE", true, 4)});
    expectClaims(de, {{"de-DE", Status::own, Depth::top}});
    EXPECT_EQ(de[0].note, "Your probe `zorbex` ranked #4 here (2026-09-01)");

    // A probe that did not rank overrides the table and blocks the own claim.
    auto refuted = SIM::reads("de", {"de-DE", "en-GB"}, "de-DE", {probe("de", "de-DE", false)});
    expectClaims(refuted, {{"de-DE", Status::refuted, Depth::top}, {"en-GB", Status::measured, Depth::deep}});
    EXPECT_EQ(refuted[0].note, "Your probe `zorbex` did not rank here (2026-09-01)");

    // Probes of storefronts outside the table count the same way.
    expectClaims(SIM::reads("ch", {"en-GB"}, "en-GB", {probe("ch", "en-GB", false)}),
                 {{"en-GB", Status::refuted, Depth::deep}});

    // No rank: two blanks in a row.
    auto unranked = SIM::reads("jp", {"en-GB"}, "en-GB", {probe("jp", "en-GB", true)});
    expectClaims(unranked, {{"en-GB", Status::measured, Depth::deep}});
    EXPECT_EQ(unranked[0].note, "Your probe `zorbex` ranked  here (2026-09-01)");

    // A probe for a locale the app has no listing in, or another storefront, is ignored.
    expectClaims(
        SIM::reads("jp", {"en-GB"}, "en-GB", {probe("jp", "fr-FR", true, 1), probe("de", "en-GB", true, 1)}),
        {{"en-GB", Status::refuted, Depth::deep}});
}

TEST(IndexMap, StorefrontsReadingAndLocales) {
    EXPECT_EQ(SIM::storefronts("en-GB", {"de", "jp", "xx"}, {"en-GB"}, "en-US", {}),
              std::vector<std::string>{"de"});
    EXPECT_EQ(SIM::locales({"UK", "gb", "us", "xx"}), (std::vector<std::string>{"en-GB", "en-US"}));
}

TEST(IndexMap, ClaimAndProbeJson) {
    IndexClaim c{"de", "en-GB", Status::measured, Depth::deep, "n"};
    auto j = c.toJson();
    EXPECT_EQ(j["status"], "measured");
    EXPECT_EQ(j["depth"], "deep");
    EXPECT_EQ(IndexClaim::fromJson(j), c);
    j["status"] = "maybe";
    EXPECT_FALSE(IndexClaim::fromJson(j));
    EXPECT_TRUE(c.reads());
    EXPECT_FALSE((IndexClaim{"de", "x", Status::refuted, Depth::deep, ""}).reads());

    ProbeReading p = probe("de", "de-DE", false);
    auto pj = p.toJson();
    EXPECT_FALSE(pj.contains("rank"));
    EXPECT_EQ(ProbeReading::fromJson(pj), p);
    p.rank = 7;
    EXPECT_EQ(ProbeReading::fromJson(p.toJson()), p);
    pj.erase("reads");
    EXPECT_FALSE(ProbeReading::fromJson(pj));
}

TEST(IndexMap, FrontIsUsedVerbatimBeyondTheTableLookup) {
    // "DE" finds Germany, but the claims carry "DE", probes must say "DE" and
    // the measured table (keyed "de") has nothing under it.
    auto claims = SIM::reads("DE", {"en-GB"}, "en-US", {probe("de", "en-GB", false)});
    expectClaims(claims, {{"en-GB", Status::assumed, Depth::deep}});
    EXPECT_EQ(claims[0].storefront, "DE");
    auto probed = SIM::reads("DE", {"en-GB"}, "en-US", {probe("DE", "en-GB", true, 12)});
    expectClaims(probed, {{"en-GB", Status::measured, Depth::deep}});
    EXPECT_EQ(probed[0].note, "Your probe `zorbex` ranked #12 here (2026-09-01)");
}

TEST(IndexMap, MeasuredNotesAndOwnLocalesTable) {
    struct Case {
        std::string front;
        std::vector<std::string> appLocales;
        std::string primary;
        std::vector<std::pair<std::string, std::string>> notes;  // locale, note
    };
    const std::vector<Case> cases = {
        // Table entries in ascending locale order, the storefront's own locale skipped.
        {"mx",
         {"es-MX", "en-US", "en-GB"},
         "en-US",
         {{"es-MX", "This storefront's own language"},
          {"en-GB", "Measured 2026-08-27: a word only in en-GB ranked #74 here, deep"},
          {"en-US", "Measured 2026-08-27: a word only in en-US ranked #182 here, deep"}}},
        {"ca",
         {"fr-CA", "en-GB"},
         "en-GB",
         {{"fr-CA", "Measured 2026-08-27: this storefront also searches French (Canada)"},
          {"en-GB", "Measured 2026-08-27: words only in en-GB did not rank here"}}},
        // Second locales of other storefronts are their own language.
        {"ch", {"it"}, "en-US", {{"it", "This storefront's own language"}}},
        {"ua",
         {"ru", "en-GB"},
         "ru",
         {{"ru", "This storefront's own language"},
          {"en-GB", "Measured 2026-08-27: a word only in en-GB ranked #146 here, deep"}}},
        // Fallback names the storefront's language.
        {"jp", {"en-US"}, "en-US", {{"en-US", "Measured 2026-08-27: words only in en-US did not rank here"}}},
        {"kr", {}, "en-US", {{"en-US", "No listing in Korean; the store shows your primary language"}}},
        {"be", {"en-US"}, "en-US", {{"en-US", "No listing in Dutch; the store shows your primary language"}}},
    };
    for (const auto& c : cases) {
        auto claims = SIM::reads(c.front, c.appLocales, c.primary, {});
        ASSERT_EQ(claims.size(), c.notes.size()) << c.front;
        for (size_t i = 0; i < claims.size(); ++i) {
            EXPECT_EQ(claims[i].locale, c.notes[i].first) << c.front << " " << i;
            EXPECT_EQ(claims[i].note, c.notes[i].second) << c.front << " " << i;
        }
    }
    // The measured us/ca second locale ranks at the top, the table's deep.
    auto ca = SIM::reads("ca", {"fr-CA"}, "fr-CA", {});
    expectClaims(ca, {{"fr-CA", Status::measured, Depth::top}});
    // The fallback is top and reads.
    auto kr = SIM::reads("kr", {}, "en-US", {});
    expectClaims(kr, {{"en-US", Status::fallback, Depth::top}});
    EXPECT_TRUE(kr[0].reads());
}
