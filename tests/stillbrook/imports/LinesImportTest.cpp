// Files of JSON lines: Search Ads popularity, the earlier tool's rank history
// and change logs; and their reading as a stream.
#include "ImportFixture.h"

#include <climits>

#include <nlohmann/json.hpp>

#include "Errors.h"
#include "stillbrook/imports/SafeFile.h"
#include "stillbrook/model/Clock.h"

namespace importtest {
namespace {

using testsupport::errorOf;

class LinesImportTest : public ImportTest {
protected:
    std::vector<std::string> readings(const std::string& source) {
        return rows(
            "SELECT term,storefront,day,popularity,difficulty,extra FROM instruments WHERE source=? "
            "ORDER BY term,storefront,day",
            {source});
    }
};

TEST_F(LinesImportTest, PopularityLinesBecomeAppleAdsReadings) {
    const std::string text =
        R"({"term":"Sleep Tracker","country":"DE","week":"2025-06-01","pop_1to100":37,"genre":"HEALTH_FITNESS","rank_in_genre":12})"
        "\n"
        R"({"term":"nap","country":" UK ","week":"2025-06-01","pop_1to100":37.5})"
        "\r\n"
        R"({"term":"nap","country":"us","week":"2025-06-01","pop_1to100":"37"})"
        "\x0B[1,2]\x0C"
        "42\xC2\x85{broken\xE2\x80\xA8{}\xE2\x80\xA9"
        R"({"term":"   ","country":"us","week":"2025-06-02"})";
    auto summary = Importers::appleAdsPopularity(text, repo(), std::nullopt);
    EXPECT_EQ(readings("appleads"),
              (std::vector<std::string>{"nap,gb,2025-06-01,NULL,NULL,{\"genre\":\"\",\"rank_in_genre\":0}",
                                        "nap,us,2025-06-01,NULL,NULL,{\"genre\":\"\",\"rank_in_genre\":0}",
                                        "sleep tracker,de,2025-06-01,37,NULL,"
                                        "{\"genre\":\"HEALTH_FITNESS\",\"rank_in_genre\":12}"}));
    EXPECT_EQ(summary.rows, 5);  // the empty object counts, arrays and numbers do not
    // The blank term was never searched for: skipped, as the empty object is.
    EXPECT_EQ(summary.skipped, 2);
    EXPECT_EQ(summary.instruments, 3);
    // Again: the readings stored already are lines skipped, and none is
    // counted as imported; a line that changes a reading counts.
    const auto again = Importers::appleAdsPopularity(text, repo(), std::nullopt);
    EXPECT_EQ(again.rows, 5);
    EXPECT_EQ(again.instruments, 0);
    EXPECT_EQ(again.skipped, 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments"), 3);
    const auto changed = Importers::appleAdsPopularity(
        R"({"term":"nap","country":"us","week":"2025-06-01","pop_1to100":40})", repo(), std::nullopt);
    EXPECT_EQ(changed.instruments, 1);
    EXPECT_EQ(changed.skipped, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments WHERE popularity=40"), 1);
}

TEST_F(LinesImportTest, AGenreIsEncodedNotPasted) {
    // A genre holding quotes must stay one string: pasted, it would close the
    // string and add members that the chart lookups read.
    const std::string line =
        R"({"term":"sleep","country":"us","week":"2025-06-01","pop_1to100":5,"genre":"HEALTH\",\"rank_in_genre\":99,\"x\":\"\\"})";
    Importers::appleAdsPopularity(line, repo(), std::nullopt);
    const auto extra = db().scalar("SELECT extra FROM instruments").string().value_or("");
    EXPECT_EQ(extra, R"({"genre":"HEALTH\",\"rank_in_genre\":99,\"x\":\"\\","rank_in_genre":0})");
    auto parsed = nlohmann::json::parse(extra);
    EXPECT_EQ(parsed["genre"], "HEALTH\",\"rank_in_genre\":99,\"x\":\"\\");
    EXPECT_EQ(parsed["rank_in_genre"], 0);
    EXPECT_EQ(parsed.size(), 2u);
    EXPECT_FALSE(repo().readings.appleChart("us", "HEALTH"));
}

// A week that is no calendar day, or a popularity off the chart's scale of 1
// to 100, is no reading Apple gives: the row is left out and counted, and the
// newest real week stays the newest reading.
TEST_F(LinesImportTest, WeeksThatAreNoDaysAndPopularityOffTheScaleAreSkipped) {
    struct Case {
        std::string week;
        std::string popularity;  // the member as written; empty: no member
        bool kept;
    };
    const Case cases[] = {
        {"2026-12-21", "33", true},
        {"2026-12-14", "1", true},
        {"2026-12-07", "100", true},
        {"2026-11-30", "", true},
        {"last week", "99", false},
        {"2026-13-45", "99", false},
        {"2026-02-30", "99", false},
        {"20261228", "99", false},
        {"2026-12-28T00:00:00Z", "99", false},
        {"2026-12-28", "1000", false},
        {"2026-12-28", "-5", false},
        {"2026-12-28", "0", false},
        {"2026-12-28", "100.5", false},
        {"2026-12-28", "18446744073709551615", false},
    };
    std::string text;
    std::vector<std::string> kept;
    for (const auto& c : cases) {
        text += R"({"term":"sleep","country":"us","week":")" + c.week + "\"" +
                (c.popularity.empty() ? "" : ",\"pop_1to100\":" + c.popularity) + "}\n";
        if (c.kept) kept.push_back(c.week + "," + (c.popularity.empty() ? "NULL" : c.popularity));
    }
    const auto summary = Importers::appleAdsPopularity(text, repo(), std::nullopt);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(rows("SELECT day,popularity FROM instruments WHERE source='appleads' ORDER BY day"), kept);
    EXPECT_EQ(summary.rows, std::int64_t(std::size(cases)));
    EXPECT_EQ(summary.skipped, std::int64_t(std::size(cases) - kept.size()));
    EXPECT_EQ(summary.text(), "Imported 4 readings, 10 skipped");
    const auto newest = repo().readings.instrument("sleep", "us", "appleads", 1000000);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->day, "2026-12-21");
    EXPECT_EQ(newest->popularity, 33);
}

TEST_F(LinesImportTest, ATermFilterSkipsOtherTerms) {
    auto summary = Importers::appleAdsPopularity(
        "{\"term\":\"Sleep\",\"country\":\"us\",\"week\":\"2025-06-01\"}\n"
        "{\"term\":\"nap\",\"country\":\"us\",\"week\":\"2025-06-01\"}\n",
        repo(), std::set<std::string>{"sleep"});
    EXPECT_EQ(summary.instruments, 1);
    EXPECT_EQ(summary.skipped, 1);
}

TEST_F(LinesImportTest, FilesAreStreamedWithTheSameRefusals) {
    const auto path = dir_.path() / "popularity.jsonl";
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "{\"term\":\"t" + std::to_string(i) + "\",\"country\":\"us\",\"week\":\"2025-06-01\"}\r\n";
    // An overlong line is not read, but counted as a skipped row, so the
    // summary adds up.
    text += std::string(SafeFile::maxLineBytes + 10, '{') + "\n";
    testsupport::writeFile(path, text);
    auto summary = Importers::appleAdsPopularity(Importers::linesOfFile(path.string(), SafeFile::maxBytes),
                                                 repo(), std::nullopt);
    EXPECT_EQ(summary.rows, 3001);
    EXPECT_EQ(summary.instruments, 3000);
    EXPECT_EQ(summary.skipped, 1);
    EXPECT_EQ(summary.text(), "Imported 3000 readings, 1 skipped");
    // The same from a text in memory, the long line last without a break.
    const std::string inMemory = R"({"term":"a","country":"us","week":"2025-06-01"})"
                                 "\n" +
                                 std::string(SafeFile::maxLineBytes + 1, 'x');
    const auto fromText = Importers::appleAdsPopularity(inMemory, repo(), std::nullopt);
    EXPECT_EQ(fromText.rows, 2);
    EXPECT_EQ(fromText.skipped, 1);

    EXPECT_EQ(errorOf<RefusalError>([&] {
                  Importers::appleAdsPopularity(Importers::linesOfFile("  \n", SafeFile::maxBytes), repo(),
                                                std::nullopt);
              }),
              "No file given.");
    EXPECT_EQ(errorOf<RefusalError>([&] {
                  Importers::appleAdsPopularity(Importers::linesOfFile(path.string(), 1000), repo(),
                                                std::nullopt);
              }),
              path.string() + " is " + std::to_string((text.size() + 999) / 1000) +
                  " KB; the limit is 1 KB, so it was not read.");
}

// ---- Rank history ------------------------------------------------------------

class RankHistoryTest : public LinesImportTest {
protected:
    void SetUp() override {
        LinesImportTest::SetUp();
        app = addApp("Sleepwell", std::string("555"), {"us", "de"});
    }
    ImportSummary ranks(const std::string& text) {
        return Importers::asoRanks(text, repo(), app, "sleepwell");
    }
    std::vector<std::string> checks() {
        return rows(
            "SELECT k.label,c.storefront,c.day,c.checked_at,c.rank,c.results_seen,c.difficulty,"
            "c.demand_source,c.verdict IS NOT NULL FROM checks c JOIN keywords k ON k.id=c.keyword_id "
            "ORDER BY c.day,k.label,c.storefront");
    }
    std::int64_t app = 0;
};

// A rank line whose date is no day, or whose popularity or difficulty lies
// off the scale of 0 to 100, is left out before anything is written for it:
// no check, no reading and no keyword.
TEST_F(RankHistoryTest, LinesWithNoDayOrScoresOffTheScaleWriteNothing) {
    const char* refused[] = {
        R"({"app":"sleepwell","term":"a","country":"us","date":"yesterday","rank":1})",
        R"({"app":"sleepwell","term":"b","country":"us","date":"2025-13-45","rank":1})",
        R"({"app":"sleepwell","term":"c","country":"us","date":"2025-05-01","popularity":1000})",
        R"({"app":"sleepwell","term":"d","country":"us","date":"2025-05-01","popularity":-5})",
        R"({"app":"sleepwell","term":"e","country":"us","date":"2025-05-01","difficulty":999})",
        R"({"app":"sleepwell","term":"f","country":"us","date":"2025-05-01","difficulty":100.5})",
    };
    std::string text;
    for (const char* line : refused) text += std::string(line) + "\n";
    text +=
        R"({"app":"sleepwell","term":"g","country":"us","date":"2025-05-01","popularity":0,"difficulty":100})";
    const auto summary = ranks(text);
    EXPECT_EQ(summary.rows, 7);
    EXPECT_EQ(summary.skipped, 6);
    EXPECT_EQ(summary.checks, 1);
    EXPECT_EQ(rows("SELECT label FROM keywords ORDER BY label"), (std::vector<std::string>{"g"}));
    EXPECT_EQ(readings("astro"), (std::vector<std::string>{"g,us,2025-05-01,0,100,NULL"}));
}

// A rank is a place in a result list, 1 or more, and a count of results
// seen is 0 or more: a line with any other is skipped and counted, with no
// check, no win and no keyword made for it. No rank at all is a line where
// the app was not found.
// A rank is a whole number from 1 and a count of results seen one from 0;
// any other value or type leaves the line out, counted. Left out or null,
// the term was not ranked or no results were counted.
TEST_F(RankHistoryTest, RanksAndCountsThatAreNoWholeNumbersInRangeAreSkipped) {
    const char* refused[] = {
        R"({"app":"sleepwell","term":"i","country":"us","date":"2025-05-01","rank":1e308})",
        R"({"app":"sleepwell","term":"j","country":"us","date":"2025-05-01","rank":1.5})",
        R"({"app":"sleepwell","term":"k","country":"us","date":"2025-05-01","rank":"3"})",
        R"({"app":"sleepwell","term":"l","country":"us","date":"2025-05-01","rank":true})",
        R"({"app":"sleepwell","term":"m","country":"us","date":"2025-05-01","rank":[3]})",
        R"({"app":"sleepwell","term":"n","country":"us","date":"2025-05-01","rank":3.0})",
        R"({"app":"sleepwell","term":"o","country":"us","date":"2025-05-01","rank":18446744073709551615})",
        R"({"app":"sleepwell","term":"p","country":"us","date":"2025-05-01","rank":2,"results_seen":1e308})",
        R"({"app":"sleepwell","term":"q","country":"us","date":"2025-05-01","rank":2,"results_seen":0.5})",
        R"({"app":"sleepwell","term":"r","country":"us","date":"2025-05-01","rank":2,"results_seen":"9"})",
        R"({"app":"sleepwell","term":"s","country":"us","date":"2025-05-01","results_seen":{}})",
        R"({"app":"sleepwell","term":"t","country":"us","date":"2025-05-01","rank":-3})",
        R"({"app":"sleepwell","term":"u","country":"us","date":"2025-05-01","results_seen":-1})",
    };
    std::string text;
    for (const char* line : refused) text += std::string(line) + "\n";
    text +=
        R"({"app":"sleepwell","term":"g","country":"us","date":"2025-05-01","rank":null,"results_seen":null})"
        "\n"
        R"({"app":"sleepwell","term":"h","country":"us","date":"2025-05-01","rank":2147483647,"results_seen":7})";
    const auto summary = ranks(text);
    EXPECT_EQ(summary.rows, std::int64_t(std::size(refused)) + 2);
    EXPECT_EQ(summary.skipped, std::int64_t(std::size(refused)));
    EXPECT_EQ(summary.checks, 2);
    EXPECT_EQ(summary.keywords, 2);
    EXPECT_EQ(rows("SELECT label FROM keywords ORDER BY label"), (std::vector<std::string>{"g", "h"}));
    EXPECT_EQ(rows("SELECT rank,results_seen FROM checks ORDER BY results_seen"),
              (std::vector<std::string>{"NULL,0", "2147483647,7"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments"), 0);
}

TEST_F(RankHistoryTest, RanksBelowOneAndNegativeCountsAreSkipped) {
    const char* refused[] = {
        R"({"app":"sleepwell","term":"a","country":"us","date":"2025-05-01","rank":-3})",
        R"({"app":"sleepwell","term":"b","country":"us","date":"2025-05-01","rank":0,"results_seen":-50})",
        R"({"app":"sleepwell","term":"c","country":"us","date":"2025-05-01","rank":0})",
        R"({"app":"sleepwell","term":"d","country":"us","date":"2025-05-01","rank":4,"results_seen":-1})",
        R"({"app":"sleepwell","term":"e","country":"us","date":"2025-05-01","rank":-9223372036854775808})",
        R"({"app":"sleepwell","term":"f","country":"us","date":"2025-05-01","rank":99999999999})",
    };
    std::string text;
    for (const char* line : refused) text += std::string(line) + "\n";
    text += R"({"app":"sleepwell","term":"g","country":"us","date":"2025-05-01","rank":1,"results_seen":0})"
            "\n"
            R"({"app":"sleepwell","term":"h","country":"us","date":"2025-05-01","results_seen":12})";
    const auto summary = ranks(text);
    EXPECT_EQ(summary.rows, 8);
    EXPECT_EQ(summary.skipped, 6);
    EXPECT_EQ(summary.checks, 2);
    EXPECT_EQ(rows("SELECT label FROM keywords ORDER BY label"), (std::vector<std::string>{"g", "h"}));
    EXPECT_EQ(rows("SELECT rank,results_seen FROM checks ORDER BY results_seen"),
              (std::vector<std::string>{"1,0", "NULL,12"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks WHERE reason LIKE '%#-%' OR reason LIKE '%#0 %'"), 0);
}

TEST_F(RankHistoryTest, RankLinesBecomeScoredChecks) {
    auto summary = ranks(
        R"({"app":"sleepwell","term":"Schlaf App","country":"DE","date":"2025-05-01","popularity":40,"difficulty":55,"rank":7,"results_seen":50})"
        "\n"
        R"({"app":"sleepwell","term":"sleep","country":"us","date":"2025-05-01","rank":3,"incumbents":[{"track_id":11,"name":"Calm","ratings":90000,"rating":4.8}]})"
        "\n"
        R"({"app":"sleepwell","term":"nap","country":"zz","date":"2025-05-01"})"
        "\n"
        R"({"app":"other","term":"x","country":"us","date":"2025-05-01"})"
        "\n"
        R"({"app":"sleepwell","term":"nodate","country":"us"})");
    // A reading in a storefront the table lacks ("zz") is one no screen
    // shows and no check reads: skipped, with no keyword made for it.
    EXPECT_EQ(summary.rows, 4);
    EXPECT_EQ(summary.skipped, 2);
    EXPECT_EQ(summary.keywords, 2);
    EXPECT_EQ(summary.instruments, 1);
    EXPECT_EQ(summary.checks, 2);
    EXPECT_EQ(rows("SELECT label,scope,section FROM keywords ORDER BY label"),
              (std::vector<std::string>{"schlaf app,local,idea", "sleep,english,idea"}));
    EXPECT_EQ(rows("SELECT k.label,t.storefront,t.text FROM terms t JOIN keywords k ON k.id=t.keyword_id"),
              (std::vector<std::string>{"schlaf app,de,schlaf app"}));
    auto stored = checks();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], "schlaf app,de,2025-05-01,2025-05-01T12:00:00Z,7,50,55,astro,1");
    EXPECT_TRUE(stored[1].starts_with("sleep,us,2025-05-01,2025-05-01T12:00:00Z,3,0,")) << stored[1];
    EXPECT_NE(stored[1],
              "sleep,us,2025-05-01,2025-05-01T12:00:00Z,3,0,0,none,1");  // difficulty from the incumbents
    EXPECT_EQ(readings("astro"), (std::vector<std::string>{"schlaf app,de,2025-05-01,40,55,NULL"}));
    const auto top =
        rows("SELECT top_apps FROM checks c JOIN keywords k ON k.id=c.keyword_id WHERE k.label='sleep'");
    ASSERT_EQ(top.size(), 1u);
    EXPECT_NE(top[0].find("\"Calm\""), std::string::npos);
    EXPECT_NE(top[0].find("\"11\""), std::string::npos);
}

TEST_F(RankHistoryTest, ExistingKeywordsMatchByThePhraseRule) {
    const auto dashed = repo().keywords.addKeyword(app, "sleep", "all", "listing");
    repo().keywords.setTerm(dashed, "de", "-", "import");
    const auto everywhere = repo().keywords.addKeyword(app, "white noise", "all", "listing");
    auto summary =
        ranks(R"({"app":"sleepwell","term":"white noise","country":"de","date":"2025-05-01","rank":2})"
              "\n"
              R"({"app":"sleepwell","term":"sleep","country":"de","date":"2025-05-01","rank":9})"
              "\n"
              R"({"app":"sleepwell","term":"sleep","country":"us","date":"2025-05-01","rank":4})");
    // "-" means not searched in de, so that line could not use the keyword;
    // adding by label finds it again: no keyword is new, and none counts.
    EXPECT_EQ(summary.keywords, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks WHERE keyword_id=?", {everywhere}), 1);
    EXPECT_EQ(repo().keywords.terms(dashed).at("de"), "sleep");
}

// The first keyword in the app's order that searches for the term wins,
// whether by its phrase or by its label; a phrase a line sets on a loaded
// keyword is matched by the next line.
TEST_F(RankHistoryTest, TheFirstKeywordInTheAppsOrderMatches) {
    const auto byPhrase = repo().keywords.addKeyword(app, "sieste", "local", "idea");
    repo().keywords.setTerm(byPhrase, "fr", "nap", "manual");
    const auto byLabel =
        repo().keywords.addKeyword(app, "nap", "all", "listing");  // listing keywords come first
    const auto dashed = repo().keywords.addKeyword(app, "sleep", "all", "idea");
    repo().keywords.setTerm(dashed, "de", "-", "import");
    auto summary = ranks(R"({"app":"sleepwell","term":"nap","country":"fr","date":"2025-05-01","rank":1})"
                         "\n"
                         R"({"app":"sleepwell","term":"sleep","country":"de","date":"2025-05-01","rank":2})"
                         "\n"
                         R"({"app":"sleepwell","term":"sleep","country":"de","date":"2025-05-02","rank":3})");
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks WHERE keyword_id=?", {byLabel}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks WHERE keyword_id=?", {byPhrase}), 0);
    // The first de line sets the phrase on the keyword it finds by label
    // (none is new); the second finds it by the phrase.
    EXPECT_EQ(summary.keywords, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks WHERE keyword_id=?", {dashed}), 2);

    // Once the phrase keyword comes first, it is the one.
    repo().keywords.updateKeyword(byLabel, std::nullopt, std::nullopt, std::string("idea"));
    db().run("UPDATE keywords SET sort=100 WHERE id=?", {byLabel});
    ranks(R"({"app":"sleepwell","term":"nap","country":"fr","date":"2025-05-03","rank":1})");
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks WHERE keyword_id=?", {byPhrase}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 3);
}

// A keyword counts once, when a line made it: not when the add found a
// keyword of that label, nor for the later lines of its term; a term too
// long to search is skipped.
TEST_F(RankHistoryTest, OnlyTheKeywordsLinesMadeCount) {
    repo().keywords.addKeyword(app, "road trip", "local",
                               "idea");  // local, without a phrase for us: no match there
    auto summary = ranks(R"({"app":"sleepwell","term":"road trip","country":"us","date":"2025-05-01"})"
                         "\n"
                         R"({"app":"sleepwell","term":"night sky","country":"fr","date":"2025-05-01"})"
                         "\n"
                         R"({"app":"sleepwell","term":"night sky","country":"fr","date":"2025-05-08"})"
                         "\n"
                         R"({"app":"sleepwell","term":")" +
                         std::string(101, 'q') + R"(","country":"us","date":"2025-05-08"})");
    EXPECT_EQ(summary.rows, 4);
    EXPECT_EQ(summary.keywords, 1);
    EXPECT_EQ(summary.skipped, 1);
    EXPECT_EQ(summary.checks, 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 2);
}

TEST_F(RankHistoryTest, ImportingTwiceKeepsOneCheckPerDay) {
    const std::string text =
        R"({"app":"sleepwell","term":"sleep","country":"us","date":"2025-05-01","rank":3})"
        "\n"
        R"({"app":"sleepwell","term":"sleep","country":"us","date":"2025-05-02","rank":2})";
    EXPECT_EQ(ranks(text).keywords, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 1);
    const auto before = checks();
    // Again: nothing is stored, so nothing counts, and both lines are
    // skipped as stored already; a changed rank is one check stored.
    ImportSummary nothing;
    nothing.rows = 2;
    nothing.skipped = 2;
    EXPECT_EQ(ranks(text), nothing);
    EXPECT_EQ(checks(), before);
    const auto changed =
        ranks(R"({"app":"sleepwell","term":"sleep","country":"us","date":"2025-05-02","rank":1})");
    EXPECT_EQ(changed.checks, 1);
    EXPECT_EQ(changed.skipped, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks WHERE rank=1"), 1);
    EXPECT_EQ(Importers::asoRanks(text, repo(), 999, "sleepwell"), ImportSummary{});
}

TEST_F(RankHistoryTest, ChangeLogLinesBecomeEntries) {
    const std::string text =
        R"({"app":"sleepwell","date":"2025-04-01T10:20:00Z","field":"de-DE subtitle","old":"a","new":"b"})"
        "\n"
        R"({"app":"sleepwell","date":"2025-04-02","field":"ja subtitle"})"
        "\n"
        R"({"app":"sleepwell","date":"2025-04-02","field":"de subtitle"})"
        "\n"
        R"({"app":"sleepwell","date":"2025-04-03","field":"de subtitle","locale":"fr-FR","store":"play"})"
        "\n"
        R"({"app":"sleepwell","date":"2025-04-04","field":"screenshot captions","locale":"all","cells":[{"k":1}]})"
        "\n"
        R"({"app":"sleepwell","date":"2025-04-05","field":"one two three"})"
        "\n"
        R"({"app":"sleepwell","date":"2025-04-06","field":"build"})"
        "\n"
        R"({"app":"sleepwell","date":"2025-04-06","field":"production release"})"
        "\n"
        R"({"app":"sleepwell","field":"name"})"
        "\n"
        R"({"app":"other","date":"2025-04-06","field":"name"})";
    auto summary = Importers::asoChangelog(text, repo(), app, "sleepwell");
    // A locale is one change_record takes: "de" names no App Store Connect
    // locale (its listings are "de-DE"), and a change under it would be
    // measured in no market, for ever.
    EXPECT_EQ(summary.rows, 9);
    EXPECT_EQ(summary.changes, 5);
    EXPECT_EQ(summary.skipped, 4);
    EXPECT_EQ(
        rows("SELECT date,store,locale,field,old,new,source,cells FROM changelog ORDER BY date"),
        (std::vector<std::string>{"2025-04-01,ios,de-DE,subtitle,a,b,import,NULL",
                                  "2025-04-02,ios,ja,subtitle,NULL,NULL,import,NULL",
                                  "2025-04-03,play,fr-FR,subtitle,NULL,NULL,import,NULL",
                                  "2025-04-04,ios,NULL,screenshot captions,NULL,NULL,import,[{\"k\":1}]",
                                  "2025-04-05,ios,NULL,one two three,NULL,NULL,import,NULL"}));
    auto again = Importers::asoChangelog(text, repo(), app, "sleepwell");
    EXPECT_EQ(again.changes, 0);
    EXPECT_EQ(again.skipped, 9);
    EXPECT_EQ(count("SELECT COUNT(*) FROM changelog"), 5);

    // A line given twice in one file is one change, the second skipped.
    const std::string twice =
        R"({"app":"sleepwell","date":"2025-04-09","field":"name","new":"Sleep"})"
        "\n"
        R"({"app":"sleepwell","date":"2025-04-09T08:00:00Z","field":"name","new":"Sleep"})";
    const auto once = Importers::asoChangelog(twice, repo(), app, "sleepwell");
    EXPECT_EQ(once.changes, 1);
    EXPECT_EQ(once.skipped, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM changelog WHERE date='2025-04-09'"), 1);
}

// A change is made in the App Store or on Google Play: a line of another
// store, or of a field with nothing one can see, is skipped and counted. A
// field's text is stored without controls or an invisible tail; a field of
// unknown words stays.
TEST_F(RankHistoryTest, ChangeLogLinesOfOtherStoresOrInvisibleFieldsAreSkipped) {
    const std::vector<std::string> refused = {
        R"({"app":"sleepwell","date":"2025-04-01","field":"subtitle","store":"windows"})",
        R"({"app":"sleepwell","date":"2025-04-01","field":"subtitle","store":"\u200b"})",
        R"({"app":"sleepwell","date":"2025-04-01","field":"subtitle","store":"play "})",
        R"({"app":"sleepwell","date":"2025-04-01","field":"subtitle","store":"IOS"})",
        R"({"app":"sleepwell","date":"2025-04-01","field":"\u200b"})",
        R"({"app":"sleepwell","date":"2025-04-01","field":"\u0001\u001f"})",
        R"({"app":"sleepwell","date":"2025-04-01","field":"\u2800 \udb40\udc41"})",
        // A store, locale or text of another type than a string names no
        // store or locale and is no listing's text.
        R"({"app":"sleepwell","date":"2025-04-01","field":"subtitle","store":5})",
        R"({"app":"sleepwell","date":"2025-04-01","field":"subtitle","store":true})",
        R"({"app":"sleepwell","date":"2025-04-01","field":"subtitle","store":["ios"]})",
        R"({"app":"sleepwell","date":"2025-04-01","field":"subtitle","locale":5})",
        R"({"app":"sleepwell","date":"2025-04-01","field":"subtitle","new":5})",
        R"({"app":"sleepwell","date":"2025-04-01","field":"subtitle","old":{"text":"a"}})",
    };
    std::string text;
    for (const auto& line : refused) text += line + "\n";
    text +=
        R"({"app":"sleepwell","date":"2025-04-02","field":"sub\u0007title\u2800","store":"play","new":"Calm\u001b[2J nights\udb40\udc41"})"
        "\n"
        R"({"app":"sleepwell","date":"2025-04-03","field":"moon phase words"})"
        "\n"
        R"({"app":"sleepwell","date":"2025-04-04","field":"name","store":null,"locale":null,"old":null})";
    const auto summary = Importers::asoChangelog(text, repo(), app, "sleepwell");
    EXPECT_EQ(summary.rows, std::int64_t(refused.size()) + 3);
    EXPECT_EQ(summary.skipped, std::int64_t(refused.size()));
    EXPECT_EQ(summary.changes, 3);
    EXPECT_EQ(rows("SELECT date,store,field,new FROM changelog ORDER BY date"),
              (std::vector<std::string>{"2025-04-02,play,subtitle,Calm[2J nights",
                                        "2025-04-03,ios,moon phase words,NULL", "2025-04-04,ios,name,NULL"}));
}

}  // namespace
}  // namespace importtest
