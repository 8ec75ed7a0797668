// What the brainstorm screen shows, from values alone: the best and the
// runners-up, the status line, the pill, the explanation line, the rank and
// the accessibility texts; and the first-run status line's market.
#include <gtest/gtest.h>

#include "quillmere/board/BrainstormState.h"
#include "quillmere/parts/FirstRunLine.h"

using namespace quillmere;
using stillbrook::DemandSource;
using stillbrook::Job;
using stillbrook::Opportunity;

namespace {

// Defaults that later asserts lean on: storefront "us" reads back as "United States", and
// difficulty 31 turns up in the spoken values. Leaving demand out gives 40, while passing
// std::nullopt makes a phrase whose demand was not measured.
Opportunity opportunity(std::int64_t id, const std::string& phrase, std::optional<int> demand = 40) {
    Opportunity o;
    o.keywordId = id;
    o.phrase = phrase;
    o.storefront = "us";
    o.demand = demand;
    o.demandSource = DemandSource::autocomplete;
    o.difficulty = 31;
    return o;
}

// A running job with no message. Only kind, progress and total vary, since those pick the pill's
// title and fraction; a test that needs a message sets it on the result.
Job job(const std::string& kind, int progress, int total) {
    Job j;
    j.id = 7;
    j.appId = 1;
    j.kind = kind;
    j.status = "running";
    j.progress = progress;
    j.total = total;
    return j;
}

// Eight phrases go in so that the cut shows: the first becomes the best, the next five the
// runners-up, and phrases 7 and 8 are left out. They all carry the same demand and difficulty, so
// only their place in the list can decide.
TEST(BrainstormState, BestAndRunnersUpFollowTheListOrder) {
    std::vector<Opportunity> eight;
    for (int i = 0; i < 8; ++i) eight.push_back(opportunity(i + 1, "phrase " + std::to_string(i + 1)));
    auto state = BrainstormState::of(eight, std::nullopt, false);
    ASSERT_TRUE(state.best);
    EXPECT_EQ(state.best->phrase, "phrase 1");
    ASSERT_EQ(state.runnersUp.size(), 5u);
    EXPECT_EQ(state.runnersUp.front().phrase, "phrase 2");
    EXPECT_EQ(state.runnersUp.back().phrase, "phrase 6");

    // A single phrase is the best and leaves no runners-up; an empty list leaves the best unset
    // instead of holding a blank one.
    auto one = BrainstormState::of({opportunity(1, "only")}, std::nullopt, false);
    EXPECT_EQ(one.best->phrase, "only");
    EXPECT_TRUE(one.runnersUp.empty());
    auto none = BrainstormState::of({}, std::nullopt, false);
    EXPECT_FALSE(none.best);
}

// The pill follows the brainstorm job and the status line follows the busy flag. The second case
// is busy without a brainstorm, so the line says checking while the pill stays idle. A total of 0
// gives the fixed 0.3 in place of a division by zero; 10 of 40 gives 0.25.
TEST(BrainstormState, StatusLineAndPill) {
    struct Case {
        std::optional<Job> brainstorm;
        bool busy;
        std::string status;
        std::string title;
        std::optional<double> progress;
    } cases[] = {
        {std::nullopt, false, "The strongest idea shows here once ideas are checked.", "More ideas",
         std::nullopt},
        {std::nullopt, true, "Checking ideas\u2026", "More ideas", std::nullopt},
        {job("brainstorm", 0, 0), true, "Checking ideas\u2026", "Thinking", 0.3},
        {job("brainstorm", 10, 40), true, "Checking ideas\u2026", "Thinking", 0.25},
        {job("brainstorm", 40, 40), true, "Checking ideas\u2026", "Thinking", 1.0},
    };
    for (const auto& c : cases) {
        auto state = BrainstormState::of({}, c.brainstorm, c.busy);
        EXPECT_EQ(state.statusLine(), c.status);
        EXPECT_EQ(state.pillTitle(), c.title);
        EXPECT_EQ(state.pillProgress(), c.progress);
    }
}

// The line joins the demand source, the count of strong apps and the revenue part of why. The
// count changes the grammar: 0 gives "no app", 1 gives "1 app has", 3 gives "3 apps have". Of why,
// only the text from the first "earns" on survives, so "a, earns b, earns c" ends as "earns b,
// earns c" and "x" leaves no trace.
TEST(BrainstormState, ExplanationLine) {
    struct Case {
        DemandSource source;
        int strong;
        std::string why;
        std::string line;
    } cases[] = {
        {DemandSource::autocomplete, 0, "Demand 40 from autocomplete",
         "Demand from App Store autocomplete; no app in the top 10 has 10,000+ ratings."},
        {DemandSource::none, 1, "", "Demand not measured; 1 app in the top 10 has 10,000+ ratings."},
        {DemandSource::appleAds, 3, "x",
         "Demand from Apple Ads weekly chart; 3 apps in the top 10 have 10,000+ ratings."},
        {DemandSource::astro, 0, "Demand 40, earns 12% of revenue here",
         "Demand from Astro popularity (calibrated \u22123); no app in the top 10 has 10,000+ ratings; earns "
         "12% of "
         "revenue here."},
        {DemandSource::appleAdsAccount, 2, "a, earns b, earns c",
         "Demand from Apple Ads (account); 2 apps in the top 10 have 10,000+ ratings; earns b, earns c."},
        {DemandSource::ratings, 0, "",
         "Demand from Ratings proxy; no app in the top 10 has 10,000+ ratings."},
        {DemandSource::appleChartCap, 0, "",
         "Demand from at most: under Apple's weekly chart; no app in the top 10 has 10,000+ ratings."},
    };
    for (const auto& c : cases) {
        // Demand stays at 40 for every source, so "Demand not measured" in the none case comes
        // from the source and not from a missing number.
        Opportunity o = opportunity(1, "p");
        o.demandSource = c.source;
        o.strongIncumbents = c.strong;
        o.why = c.why;
        EXPECT_EQ(BrainstormState::why(o), c.line);
    }
}

// An unmeasured demand is drawn as "?" but spoken in words, so a screen reader never gets a bare
// question mark.
TEST(BrainstormState, DemandAndAccessibility) {
    Opportunity o = opportunity(4, "rain sounds", std::nullopt);
    EXPECT_EQ(BrainstormState::demandText(o), "?");
    EXPECT_EQ(BrainstormState::runnerAccessibleValue(o), "demand not measured, difficulty 31");
    o.demand = 58;
    EXPECT_EQ(BrainstormState::runnerAccessibleValue(o), "demand 58, difficulty 31");
    EXPECT_EQ(BrainstormState::bestAccessibleLabel(o), "Best starting point: rain sounds in United States");
    // A storefront code with no known country name is shown as the code itself.
    o.storefront = "zz";
    EXPECT_EQ(BrainstormState::runnerAccessibleLabel(o), "rain sounds, zz");
}

// The market is read out of the job's message text, so the wording and separator of that message
// matter here. The code after the last separator counts, trimmed and in lower case: the second
// phrase contains a closing quote and a separator of its own, yet the result is "de". An unknown
// code such as ZZ, or a country name in place of a code, gives no market.
TEST(FirstRunLine, MarketOfTheCheckingLine) {
    struct Case {
        std::optional<std::string> message;
        std::optional<std::string> market;
    } cases[] = {
        {"Checking \u201Cphoto editor\u201D \u00B7 US", "us"},
        {"Checking \u201Ca \u201D \u00B7 b\u201D \u00B7 DE", "de"},
        {"Checking \u201Cphoto editor\u201D \u00B7   GB  ", "gb"},
        {"Checking \u201Cphoto editor\u201D \u00B7 ZZ", std::nullopt},
        {"Reading your listing", std::nullopt},
        {"Checking 8 phrases \u00B7 United States first", std::nullopt},
        {"Checking \u201Cphoto editor\u201D US", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Job j = job("firstrun", 0, 0);
        j.message = c.message;
        EXPECT_EQ(FirstRunLine::market(j), c.market) << c.message.value_or("(none)");
    }
    // Having no job at all gives the same answer as a job without a message.
    EXPECT_EQ(FirstRunLine::market(std::nullopt), std::nullopt);
}

}  // namespace
