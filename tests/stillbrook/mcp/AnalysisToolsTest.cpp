// The analysis reads over a small portfolio on a real database file: which
// phrases the listing holds and which locales each market reads, the best
// starting keywords, the change log with its verdicts and the tactics' hit
// rates, and the imported Astro readings of an app's phrases.
#include "ToolsTestSupport.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Listing.h"

using namespace facadetest;
using nlohmann::json;

namespace {

// Seeds a small portfolio straight through the repositories, then asks the read tools for it and
// compares their JSON answers or refusal sentences. The fixture adds two seeding helpers to the
// shared tool harness, one for listings and one for daily readings, and the tests add apps,
// phrases, changes and imports themselves. Expected values are mostly written out as literals;
// where ranking or tactic naming belongs to another layer, the test reads them from that layer and
// checks only that the tool passes them on. Comparisons of whole JSON objects are exact, so an
// extra or missing member fails too.
class AnalysisTools : public mcptest::ToolTest {
protected:
    void SetUp() override { start(false); }

    // Stores a listing with only a name and a keyword field; the other optional texts stay unset,
    // so whatever coverage finds must come from those two.
    void listing(std::int64_t app, const std::string& locale, const std::string& name,
                 const std::string& keywords) {
        repo().listings.saveListing(app, Listing{locale, "store", name, std::nullopt, keywords, std::nullopt,
                                                 std::nullopt, Clock::nowISO()});
    }
    // Saves a reading dated today. Results seen, demand source and verdict are fixed, so rows made
    // here differ only in phrase, storefront, demand and difficulty.
    void reading(std::int64_t keyword, const std::string& storefront, const std::string& term, int demand,
                 int difficulty) {
        CheckRecord r;
        r.keywordId = keyword;
        r.storefront = storefront;
        r.day = Clock::today();
        r.term = term;
        r.resultsSeen = 40;
        r.demand = demand;
        r.demandSource = DemandSource::appleAds;
        r.difficulty = difficulty;
        r.verdict = Verdict::maybe;
        repo().readings.saveCheck(r, "check");
    }
};

TEST_F(AnalysisTools, CoverageListsPhrasesWithTheFieldThatHoldsThemWhole) {
    const auto app = addTrackedApp({"us", "de"});
    const auto editor = repo().keywords.addKeyword(app, "photo editor");
    // A storefront's own term replaces the label there: de is expected to list "fotoeditor" while
    // us keeps "photo editor".
    repo().keywords.setTerm(editor, "de", "fotoeditor", "manual");
    const auto filters = repo().keywords.addKeyword(app, "film filters");
    // A term of "-" switches the phrase off in that storefront, which is why "film filters" has a
    // us row below and none for de.
    repo().keywords.setTerm(filters, "de", "-", "manual");

    // No listing yet: each market reads the primary language as a fallback.
    EXPECT_EQ(answer("coverage_get", {{"appId", app}}), json::parse(R"({"wasted": [], "markets": [
        {"storefront": "us", "reads": [{"locale": "en-US", "status": "fallback", "depth": "top",
            "note": "No listing in English (US); the store shows your primary language"}]},
        {"storefront": "de", "reads": [{"locale": "en-US", "status": "fallback", "depth": "top",
            "note": "No listing in German; the store shows your primary language"}]}], "phrases": [
        {"phrase": "photo editor", "storefront": "us", "wholeIn": null},
        {"phrase": "fotoeditor", "storefront": "de", "wholeIn": null},
        {"phrase": "film filters", "storefront": "us", "wholeIn": null}]})"));

    // The keyword field is 22 characters long, so 100 - 22 leaves the 78 reported as unused. Each
    // wasted word is counted with one comma: "photo" costs 6, "editor" 7 and "app" 4, though "app"
    // comes last. "photo" stands twice and is reported twice.
    listing(app, "en-US", "Lumen: Photo Editor", "photo,editor,photo,app");
    // The name holds "photo editor" whole in en-US; German storefronts were
    // measured not to read en-US words; the keyword field repeats the name.
    EXPECT_EQ(answer("coverage_get", {{"appId", std::to_string(app)}}), json::parse(R"j({"markets": [
        {"storefront": "us", "reads": [{"locale": "en-US", "status": "own", "depth": "top",
            "note": "This storefront's own language"}]},
        {"storefront": "de", "reads": [{"locale": "en-US", "status": "refuted", "depth": "deep",
            "note": "Measured 2026-08-27: words only in en-US did not rank here"}]}], "phrases": [
        {"phrase": "photo editor", "storefront": "us", "wholeIn": "en-US"},
        {"phrase": "fotoeditor", "storefront": "de", "wholeIn": null},
        {"phrase": "film filters", "storefront": "us", "wholeIn": null}], "wasted": [
        {"locale": "en-US", "kind": "Repeated from name or subtitle", "detail": "photo", "chars": 6},
        {"locale": "en-US", "kind": "Repeated from name or subtitle", "detail": "editor", "chars": 7},
        {"locale": "en-US", "kind": "Repeated from name or subtitle", "detail": "photo", "chars": 6},
        {"locale": "en-US", "kind": "Word Apple ignores or adds anyway", "detail": "app", "chars": 4},
        {"locale": "en-US", "kind": "Unused keyword characters", "detail": "78 left", "chars": 78}]})j"));

    // These two tools refuse an id that no app has, unlike changes_get and astro_get, which answer
    // it with empty lists.
    EXPECT_EQ(refusal("coverage_get", {{"appId", 999}}), "No app 999.");
    EXPECT_EQ(refusal("opportunities", {{"appId", 999}}), "No app 999.");
    // An id may come as text, as in the call above with to_string, but the text has to be a
    // number.
    EXPECT_EQ(refusal("coverage_get", {{"appId", "x"}}), "appId must be a number.");
}

TEST_F(AnalysisTools, OpportunitiesKeepTheFirst25InRankingOrder) {
    const auto app = addTrackedApp({"us"});
    // Forty phrases are more than the 25 the tool returns. Demand runs from 30 to 69 without
    // repeats while difficulty cycles through 10 to 16, so k = 39 gives demand 69 and difficulty
    // 14.
    for (int k = 0; k < 40; ++k) {
        const std::string phrase = "phrase " + std::to_string(k);
        reading(repo().keywords.addKeyword(app, phrase), "us", phrase, 30 + k, 10 + k % 7);
    }
    const auto ranked = w().reports().opportunities(w().reports().board(app, "ios", false));
    // Without a 26th candidate, a list of 25 would not show that anything was cut off.
    ASSERT_GE(ranked.size(), 26u);
    json list = answer("opportunities", {{"appId", app}})["opportunities"];
    // The loop indexes both lists up to 24, so a wrong size has to stop the test here.
    ASSERT_EQ(list.size(), 25u);
    for (std::size_t i = 0; i < 25; ++i)
        EXPECT_EQ(list[i], json({{"phrase", ranked[i].phrase},
                                 {"storefront", "us"},
                                 {"demand", nz(ranked[i].demand)},
                                 {"difficulty", ranked[i].difficulty},
                                 {"why", ranked[i].why}}));
    // An app without phrases still gets the "opportunities" member, as an empty array.
    EXPECT_EQ(answer("opportunities", {{"appId", addTrackedApp({"us"}, AppKind::mine, "1000000002")}}),
              json({{"opportunities", json::array()}}));
}

TEST_F(AnalysisTools, ChangesShowVerdictsAndPortfolioTactics) {
    const auto app = addTrackedApp({"us"});
    const auto other = addTrackedApp({"us"}, AppKind::mine, "1000000002");
    const std::string today = Clock::today();
    // Locale, old text and new text are left null here; the tool is expected to give the null
    // locale and new text back as empty strings.
    repo().audits.logChange(app, today, "ios", std::nullopt, "keywords", std::nullopt, std::nullopt, "user");
    // Logged second but dated a day earlier, this change is expected at index 0, so the answer
    // does not follow the order of logging.
    repo().audits.logChange(app, Clock::addDays(today, -1), "ios", std::string("en-US"), "name",
                            std::string("Lumen"), std::string("Lumen: Photo Editor"), "app");
    // A change of another app: it must stay out of the first app's list, which holds exactly two.
    repo().audits.logChange(other, today, "ios", std::nullopt, "subtitle", std::nullopt, std::string("Edit"),
                            "user");

    json changes = answer("changes_get", {{"appId", app}});
    ASSERT_EQ(changes["changes"].size(), 2u);
    // The tactic is worked out outside this test, so the expected one is read from the stored
    // entry at the same index.
    const auto entries = repo().audits.changes(app);
    EXPECT_EQ(changes["changes"][1], json({{"date", today},
                                           {"locale", ""},
                                           {"field", "keywords"},
                                           {"tactic", entries[1].tactic.value_or("")},
                                           {"new", ""},
                                           {"verdict", "measuring"},
                                           {"reason", ""}}));
    EXPECT_EQ(changes["changes"][0]["new"], "Lumen: Photo Editor");
    EXPECT_EQ(changes["changes"][0]["locale"], "en-US");
    // An empty list would let the loop below pass without checking a single tactic.
    ASSERT_FALSE(changes["tactics"].empty());
    for (const auto& t : changes["tactics"]) {
        EXPECT_EQ(t.size(), 5u);
        EXPECT_TRUE(t["rate"].is_number());
        EXPECT_TRUE(t["explore"].is_boolean());
    }
    // An id without an app: no changes, the portfolio's tactics all the same.
    json none = answer("changes_get", {{"appId", 999}});
    EXPECT_EQ(none["changes"], json::array());
    EXPECT_EQ(none["tactics"], changes["tactics"]);
}

TEST_F(AnalysisTools, AstroListsEachPhrasesImportedReading) {
    const auto app = addTrackedApp({"us", "de", "gb"});
    const auto editor = repo().keywords.addKeyword(app, "photo editor");
    repo().keywords.setTerm(editor, "de", "fotoeditor", "manual");
    const auto hidden = repo().keywords.addKeyword(app, "collage");
    // Only the hidden flag changes, the label being passed as null. A hidden phrase is still
    // expected in the answer, as the "collage" row shows.
    repo().keywords.updateKeyword(hidden, std::nullopt, true);
    const auto english = repo().keywords.addKeyword(app, "retouch", "english");
    const auto off = repo().keywords.addKeyword(app, "blur");
    repo().keywords.setTerm(off, "gb", "-", "manual");
    // The expected rows spell out 2026-12-15 and 2026-12-05, so they hold only while the test
    // clock's today is 2026-12-15.
    const std::string today = Clock::today();
    // A popularity of 6 is calibrated to 6 - 3 = 3.
    repo().readings.saveInstrument("photo editor", "us", "astro", today, 6, 40, std::nullopt);
    // 5 is the floor and means not measured, so calibrated is null rather than 2. At ten days old
    // the reading still counts.
    repo().readings.saveInstrument("fotoeditor", "de", "astro", Clock::addDays(today, -10), 5, std::nullopt,
                                   std::nullopt);
    // A reading with a difficulty alone still makes a row, with popularity and calibrated both
    // null.
    repo().readings.saveInstrument("photo editor", "gb", "astro", today, std::nullopt, 12, std::nullopt);
    repo().readings.saveInstrument("collage", "us", "astro", today, 30, 20, std::nullopt);
    repo().readings.saveInstrument("retouch", "de", "astro", today, 30, 20,
                                   std::nullopt);  // English scope: not searched in de
    repo().readings.saveInstrument("blur", "gb", "astro", today, 30, 20, std::nullopt);  // off in gb
    repo().readings.saveInstrument("blur", "us", "astro", Clock::addDays(today, -121), 30, 20,
                                   std::nullopt);  // too old
    // Same phrase, storefront and day as the first Astro reading: if sources were mixed, this 70
    // could appear in place of the 6.
    repo().readings.saveInstrument("photo editor", "us", "appleads", today, 70, std::nullopt,
                                   std::nullopt);  // not Astro
    (void)english;

    const std::string note =
        "Astro popularity minus 3: Astro's order agrees with Apple (Spearman 0.90 on 459 chart cells, "
        "2026-10-26) "
        "and its level reads about 3 points high (it read +8 in August). A 5 is Astro's floor and means not "
        "measured.";
    // Array order matters in this comparison: rows go phrase by phrase as the phrases were added,
    // and within a phrase by the app's markets us, de, gb.
    EXPECT_EQ(answer("astro_get", {{"appId", app}}), json({{"note", note}, {"rows", json::parse(R"([
        {"phrase": "photo editor", "storefront": "us", "popularity": 6, "calibrated": 3, "difficulty": 40, "day": "2026-12-15"},
        {"phrase": "fotoeditor", "storefront": "de", "popularity": 5, "calibrated": null, "difficulty": null, "day": "2026-12-05"},
        {"phrase": "photo editor", "storefront": "gb", "popularity": null, "calibrated": null, "difficulty": 12, "day": "2026-12-15"},
        {"phrase": "collage", "storefront": "us", "popularity": 30, "calibrated": 27, "difficulty": 20, "day": "2026-12-15"}
    ])")}}));
    // For an id without an app the answer holds empty rows and no note at all.
    EXPECT_EQ(answer("astro_get", {{"appId", "999"}}), json({{"rows", json::array()}}));
    EXPECT_EQ(refusal("astro_get", {{"appId", "x"}}), "appId must be a number.");
}

}  // namespace
