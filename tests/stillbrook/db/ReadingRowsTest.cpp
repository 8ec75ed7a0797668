// Rank readings and outside readings, with the weekly chart and its memo.
#include "RepoFixture.h"

#include "stillbrook/model/Clock.h"
#include "stillbrook/model/MissingRow.h"

namespace repotest {
namespace {

StoreApp storeApp(std::string id, std::string name) {
    StoreApp app;
    app.id = std::move(id);
    app.name = std::move(name);
    app.ratingCount = 10;
    return app;
}

// SetUp adds one app with one keyword, which the rank tests hang their readings on. Instrument and
// chart rows need neither: their key is term, storefront, source and day.
class RepoChecksTest : public RepoTest {
protected:
    void SetUp() override {
        // The base opens the database, so it has to run before addApp, and the keyword needs the
        // id of its app.
        RepoTest::SetUp();
        app_ = addApp();
        keyword_ = repo().keywords.addKeyword(app_, "photo editor");
    }

    // Only builds the record; nothing is stored until a test passes it to saveCheck. The id,
    // demand, verdict, top apps and note keep their defaults, so a test that compares a stored
    // record with this one has to fill in the id first.
    CheckRecord reading(const std::string& storefront, const std::string& day, std::optional<int> rank,
                        std::string store = "ios") {
        CheckRecord c;
        c.keywordId = keyword_;
        c.storefront = storefront;
        c.store = std::move(store);
        c.day = day;
        c.term = "photo editor";
        c.rank = rank;
        c.resultsSeen = 50;
        return c;
    }

    static std::string daysAgo(int n) { return Clock::addDays(Clock::today(), -n); }

    // A chart entry is an instrument row with the source appleads whose genre sits in the JSON of
    // extra. The genre is pasted in without escaping, so pass plain names such as PHOTO_VIDEO. It
    // is not part of the key: a second call with the same term, storefront and day overwrites the
    // row, whatever its genre.
    void chartRow(const std::string& term, const std::string& storefront, const std::string& day,
                  int popularity, const std::string& genre) {
        repo().readings.saveInstrument(term, storefront, "appleads", day, popularity, std::nullopt,
                                       "{\"genre\":\"" + genre + "\",\"rank_in_genre\":1}");
    }

    int64_t app_ = 0;
    int64_t keyword_ = 0;
};

// Both records share keyword, storefront, store and day, so the second save lands on the first
// one's row. It leaves out the optional values that the first one filled, which shows that a save
// replaces and does not merge.
TEST_F(RepoChecksTest, SaveCheckUpsertsAndReplacesEveryValue) {
    CheckRecord first = reading("us", "2026-03-01", 4);
    first.demand = 60;
    first.demandSource = DemandSource::appleAds;
    first.verdict = Verdict::win;
    first.topApps = {storeApp("1", "One")};
    first.note = "depth limited to 50";
    repo().readings.saveCheck(first, "check");
    int64_t id = db().scalar("SELECT id FROM checks").int_().value();

    CheckRecord second = reading("us", "2026-03-01", 7);
    repo().readings.saveCheck(second, "check");

    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM checks").int_(), 1);
    auto stored = repo().readings.history(keyword_, std::string("us"), "ios");
    ASSERT_EQ(stored.size(), 1u);
    // The id is the one value the second record cannot know. With it filled in, one comparison
    // finds whatever the first save might have left behind.
    CheckRecord expected = second;
    expected.id = id;
    EXPECT_EQ(stored[0], expected);  // demand, verdict, top apps and note cleared
    // Absence has three stored forms, read here straight from the columns: demand becomes NULL,
    // its source the word none, and the top apps an empty JSON array.
    EXPECT_TRUE(db().scalar("SELECT demand FROM checks").isNull());
    EXPECT_EQ(db().scalar("SELECT demand_source FROM checks").string(), "none");
    EXPECT_EQ(db().scalar("SELECT top_apps FROM checks").string(), "[]");
}

// Whether a save wrote: a new row and a changed one did, one that held every
// value already did not, and the day's row keeps its id throughout.
TEST_F(RepoChecksTest, SavesTellWhetherTheyWrote) {
    bool written = false;
    const auto id = repo().readings.saveCheck(reading("us", "2024-03-05", 4), "import", written);
    EXPECT_TRUE(written);
    EXPECT_EQ(repo().readings.saveCheck(reading("us", "2024-03-05", 4), "import", written), id);
    EXPECT_FALSE(written);
    CheckRecord changed = reading("us", "2024-03-05", 4);
    changed.topApps = {storeApp("1", "One")};
    EXPECT_EQ(repo().readings.saveCheck(changed, "import", written), id);
    EXPECT_TRUE(written);
    EXPECT_EQ(repo().readings.saveCheck(reading("us", "2024-03-05", 5), "import", written), id);
    EXPECT_TRUE(written);
    EXPECT_EQ(db().scalar("SELECT rank FROM checks").int_(), 5);
    EXPECT_EQ(db().scalar("SELECT top_apps FROM checks").string(), "[]");

    // One save and whether it should write. The list is played in order on one row, so each
    // expectation depends on the saves before it.
    struct Save {
        std::optional<int> popularity, difficulty;
        std::optional<std::string> extra;
        bool wrote;
    };
    // Popularity 40 makes the row, the same again writes nothing, then difficulty and extra each
    // change one value. The last save takes popularity from 40 back to null, and a value that goes
    // away counts as a change too.
    for (const Save& save : std::vector<Save>{{40, std::nullopt, std::nullopt, true},
                                              {40, std::nullopt, std::nullopt, false},
                                              {40, 20, std::nullopt, true},
                                              {40, 20, "{}", true},
                                              {40, 20, "{}", false},
                                              {std::nullopt, 20, "{}", true}}) {
        EXPECT_EQ(repo().readings.saveInstrument("Sleep", "us", "astro", "2024-03-05", save.popularity,
                                                 save.difficulty, save.extra),
                  save.wrote);
    }
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM instruments").int_(), 1);
    EXPECT_TRUE(db().scalar("SELECT popularity FROM instruments").isNull());
}

TEST_F(RepoChecksTest, CheckedAtIsNoonOfTheDayForImportsAndNowOtherwise) {
    // With the clock fixed the two sources can be told apart: the import gets 12:00 of its own day
    // in 2024, the check the moment of the save in 2026, although both readings name the same day.
    Clock::fixedNow = Clock::parseISO("2026-05-02T08:09:10Z");
    repo().readings.saveCheck(reading("us", "2024-03-05", 1), "import");
    repo().readings.saveCheck(reading("gb", "2024-03-05", 1), "check");
    Clock::fixedNow.reset();
    EXPECT_EQ(db().scalar("SELECT checked_at FROM checks WHERE storefront='us'").string(),
              "2024-03-05T12:00:00Z");
    EXPECT_EQ(db().scalar("SELECT source FROM checks WHERE storefront='us'").string(), "import");
    EXPECT_EQ(db().scalar("SELECT checked_at FROM checks WHERE storefront='gb'").string(),
              "2026-05-02T08:09:10Z");
}

// What a run stored since a moment: this app's checked readings of the store
// stored then or later, in the order stored; not imports, another store's,
// another app's or older ones.
TEST_F(RepoChecksTest, CheckedSinceGivesThisAppsReadingsStoredFromThatMomentOn) {
    // The destructor gives the real clock back, so an exception in the test cannot leave a fixed
    // time behind for later tests.
    struct FixedNow {
        ~FixedNow() { Clock::fixedNow.reset(); }
        void at(const char* iso) { Clock::fixedNow = Clock::parseISO(iso); }
    } now;
    const int64_t other = repo().keywords.addKeyword(addApp("Other Lab"), "collage");
    now.at("2026-05-02T08:00:00Z");
    repo().readings.saveCheck(reading("us", "2026-05-01", 9), "check");
    now.at("2026-05-02T09:00:00Z");
    // Stored at exactly 09:00, the limit of the first query, so the limit itself has to be
    // included.
    repo().readings.saveCheck(reading("fr", "2026-05-02", 4), "check");
    repo().readings.saveCheck(reading("gb", "2026-05-02", 3), "check");
    repo().readings.saveCheck(reading("us", "2026-05-02", 2, "play"), "check");
    // An import is dated noon of its day, here 12:00 on 2 May. That is later than 09:00, so the
    // time alone would let it through and only its source keeps it out.
    repo().readings.saveCheck(reading("de", "2026-05-02", 1), "import");
    CheckRecord elsewhere = reading("us", "2026-05-02", 5);
    elsewhere.keywordId = other;
    repo().readings.saveCheck(elsewhere, "check");
    now.at("2026-05-02T10:00:00Z");
    repo().readings.saveCheck(reading("us", "2026-05-02", 6), "check");

    std::vector<std::string> seen;
    // fr and gb carry the same second, so the time cannot order them; they are expected in the
    // order of the two saves. A reading without a rank would show as 0.
    for (const auto& r : repo().readings.checkedSince(app_, "ios", "2026-05-02T09:00:00Z", false))
        seen.push_back(r.storefront + " " + std::to_string(r.rank.value_or(0)));
    EXPECT_EQ(seen, (std::vector<std::string>{"fr 4", "gb 3", "us 6"}));
    std::vector<std::string> cells;
    repo().readings.eachCellCheckedSince(app_, "ios", "2026-05-02T09:30:00Z",
                                         [&](int64_t keyword, const std::string& storefront) {
                                             EXPECT_EQ(keyword, keyword_);
                                             cells.push_back(storefront);
                                         });
    EXPECT_EQ(cells, std::vector<std::string>{"us"});
    EXPECT_TRUE(repo().readings.checkedSince(app_, "ios", "2026-05-02T10:00:01Z", true).empty());
}

TEST_F(RepoChecksTest, SaveCheckForMissingKeywordFails) {
    CheckRecord orphan = reading("us", "2026-03-01", 1);
    orphan.keywordId = 999;
    EXPECT_THROW(repo().readings.saveCheck(orphan, "check"), MissingRowError);
}

TEST_F(RepoChecksTest, LatestChecksGiveTheNewestDayPerStorefrontOfOneStore) {
    // The days are saved as 1, 3 and then 2 March, so the newest day has to win and not the last
    // save.
    repo().readings.saveCheck(reading("us", "2026-03-01", 9), "check");
    repo().readings.saveCheck(reading("us", "2026-03-03", 5), "check");
    repo().readings.saveCheck(reading("us", "2026-03-02", 7), "check");
    repo().readings.saveCheck(reading("gb", "2026-03-01", 3), "check");
    // Newer than the ios readings, yet it must not displace 3 March, because the stores are kept
    // apart.
    repo().readings.saveCheck(reading("us", "2026-03-09", 1, "play"), "check");
    int64_t other = repo().keywords.addKeyword(app_, "collage");
    CheckRecord o = reading("us", "2026-02-01", 2);
    o.keywordId = other;
    repo().readings.saveCheck(o, "check");

    auto latest = repo().readings.latestChecks(app_, "ios");
    // The outer key is the keyword, the inner one the storefront. The newest day is taken for each
    // storefront on its own, so gb keeps 1 March next to 3 March for us.
    ASSERT_EQ(latest.size(), 2u);
    ASSERT_EQ(latest[keyword_].size(), 2u);
    EXPECT_EQ(latest[keyword_]["us"].day, "2026-03-03");
    EXPECT_EQ(latest[keyword_]["us"].rank, 5);
    EXPECT_EQ(latest[keyword_]["gb"].day, "2026-03-01");
    EXPECT_EQ(latest[other]["us"].rank, 2);
    EXPECT_EQ(repo().readings.latestChecks(app_, "play")[keyword_]["us"].rank, 1);

    // The query layer's day and storing-time indexes are in place, the day
    // index's older twin gone.
    EXPECT_EQ(
        db().scalar("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name='checks_day'").int_(), 1);
    EXPECT_EQ(
        db().scalar("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name='checks_stored'").int_(),
        1);
    EXPECT_EQ(
        db().scalar("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name='checks_latest'").int_(),
        0);
}

TEST_F(RepoChecksTest, PreviousCheckAndHistories) {
    repo().readings.saveCheck(reading("us", "2026-03-01", 9), "check");
    repo().readings.saveCheck(reading("us", "2026-03-03", 5), "check");
    // Saved last but dated between the two us readings, so an order by day and an order by save
    // would differ.
    CheckRecord withTop = reading("gb", "2026-03-02", 3);
    withTop.topApps = {storeApp("7", "Seven")};
    repo().readings.saveCheck(withTop, "check");

    // The previous reading is strictly earlier and of the same storefront: 3 March gives 1 March
    // and passes over gb on 2 March. The first day has nothing before it and gives an empty
    // result.
    EXPECT_EQ(repo().readings.previousCheck(keyword_, "us", "2026-03-03", "ios")->day, "2026-03-01");
    EXPECT_FALSE(repo().readings.previousCheck(keyword_, "us", "2026-03-01", "ios"));

    auto days = [](const std::vector<CheckRecord>& records) {
        std::vector<std::string> out;
        for (const auto& r : records) out.push_back(r.storefront + " " + r.day);
        return out;
    };
    EXPECT_EQ(days(repo().readings.history(keyword_, std::string("us"), "ios")),
              (std::vector<std::string>{"us 2026-03-01", "us 2026-03-03"}));
    EXPECT_EQ(days(repo().readings.history(keyword_, std::nullopt, "ios")),
              (std::vector<std::string>{"us 2026-03-01", "gb 2026-03-02", "us 2026-03-03"}));

    // With false the records come without their top apps but keep values such as the rank 3 of the
    // gb reading in the middle; with true the same record has its list.
    auto slim = repo().readings.historyForApp(app_, "ios", false);
    ASSERT_EQ(slim.size(), 3u);
    EXPECT_TRUE(slim[1].topApps.empty());
    EXPECT_EQ(slim[1].rank, 3);
    auto full = repo().readings.historyForApp(app_, "ios", true);
    EXPECT_EQ(full[1].topApps, withTop.topApps);
    EXPECT_TRUE(repo().readings.historyForApp(app_, "play", true).empty());
}

TEST_F(RepoChecksTest, InstrumentHonoursTheAgeLimitAndNormalisesTheTerm) {
    repo().readings.saveInstrument("Photo  Editor", "us", "astro", daysAgo(8), 80, 30, std::nullopt);
    EXPECT_FALSE(repo().readings.instrument("photo editor", "us", "astro", 7));
    repo().readings.saveInstrument("photo editor", "us", "astro", daysAgo(7), 70, std::nullopt, std::nullopt);
    // Seven days old is still within a limit of seven. The leading space and the capitals do not
    // matter, as the term is normalised for the lookup. The difficulty stays empty: the 30 of the
    // older row does not fill the gap.
    auto reading = repo().readings.instrument(" PHOTO editor", "us", "astro", 7);
    ASSERT_TRUE(reading);
    EXPECT_EQ(*reading, (ReadingRows::InstrumentReading{70, std::nullopt, daysAgo(7)}));
    EXPECT_FALSE(repo().readings.instrument("photo editor", "us", "astro", 0));
    EXPECT_FALSE(repo().readings.instrument("photo editor", "gb", "astro", 30));
}

TEST_F(RepoChecksTest, SaveInstrumentUpsertReplacesNullsToo) {
    repo().readings.saveInstrument("photo", "us", "astro", "2026-01-01", 50, 20, std::string("x"));
    // Same key as the save before, so popularity goes from 50 to 55 while difficulty and extra
    // become null instead of keeping their old values.
    repo().readings.saveInstrument("photo", "us", "astro", "2026-01-01", 55, std::nullopt, std::nullopt);
    repo().readings.saveInstrument("photo", "us", "astro", "2025-12-25", std::nullopt, 3, std::nullopt);
    repo().readings.saveInstrument("photo", "us", "appleads", "2026-01-01", 1, 1, std::nullopt);
    // Four saves make three rows: two under astro, since the first two share a key, and one under
    // appleads. A source without rows counts 0.
    EXPECT_EQ(repo().readings.instrumentCount("astro"), 2);
    EXPECT_EQ(repo().readings.instrumentCount("nothing"), 0);
    EXPECT_TRUE(
        db().scalar("SELECT difficulty FROM instruments WHERE day='2026-01-01' AND source='astro'").isNull());
    // The history runs by day, oldest first, and a day whose popularity is null stays in it as an
    // entry without a value.
    auto history = repo().readings.instrumentHistory("PHOTO", "us", "astro");
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0], (std::pair<std::string, std::optional<int>>{"2025-12-25", std::nullopt}));
    EXPECT_EQ(history[1], (std::pair<std::string, std::optional<int>>{"2026-01-01", 55}));
}

TEST_F(RepoChecksTest, InstrumentsLatestWalksSlicesAndKeepsNewestPerKey) {
    std::set<std::string> terms;
    for (int i = 0; i < 1201; ++i) terms.insert("term " + std::to_string(i));
    // One reading in each slice of 500 (the set is walked in its order).
    std::vector<std::string> ordered(terms.begin(), terms.end());
    // With 1201 terms the slices cover positions 0 to 499, 500 to 999 and 1000 to 1200. These five
    // lie at their edges, where a slice that starts or stops one off would lose a term. Each row's
    // popularity is its position, so a mixed-up term would show.
    for (int index : {0, 499, 500, 1000, 1200}) {
        repo().readings.saveInstrument(ordered[index], "us", "astro", daysAgo(1), index, std::nullopt,
                                       std::nullopt);
    }
    // Older rows of a term that has one from yesterday. They must not replace it in latest, where
    // popularity stays 0, but their days are collected in days.
    repo().readings.saveInstrument(ordered[0], "us", "astro", daysAgo(3), 1, std::nullopt, std::nullopt);
    repo().readings.saveInstrument(ordered[0], "us", "astro", daysAgo(2), 2, std::nullopt, std::nullopt);
    repo().readings.saveInstrument(ordered[0], "us", "astro", daysAgo(40), 3, std::nullopt,
                                   std::nullopt);  // too old
    repo().readings.saveInstrument(ordered[0], "de", "astro", daysAgo(1), 4, std::nullopt,
                                   std::nullopt);  // not asked
    repo().readings.saveInstrument(ordered[0], "us", "appleads", daysAgo(1), 5, std::nullopt, std::nullopt);

    auto result = repo().readings.instrumentsLatest(terms, {"us", "gb"}, "astro", 30);
    // Two storefronts are asked for, but gb has no rows and gets no entries, so there are five and
    // not ten.
    EXPECT_EQ(result.latest.size(), 5u);
    for (int index : {0, 499, 500, 1000, 1200}) {
        std::string key = "us|" + ordered[index];
        ASSERT_TRUE(result.latest.count(key)) << key;
        EXPECT_EQ(result.latest[key].popularity, index);
        EXPECT_EQ(result.latest[key].day, daysAgo(1));
    }
    EXPECT_EQ(result.days["us|" + ordered[0]], (std::set<std::string>{daysAgo(1), daysAgo(2), daysAgo(3)}));

    // No storefronts or no terms means nothing to ask for, and the answer is empty rather than
    // everything.
    EXPECT_TRUE(repo().readings.instrumentsLatest(terms, {}, "astro", 30).latest.empty());
    EXPECT_TRUE(repo().readings.instrumentsLatest({}, {"us"}, "astro", 30).days.empty());
}

// A reading scored without a source that could not be read would be stored
// as if the source had nothing: a failed read says so to its caller, and
// "none" means only that there is no reading.
TEST_F(RepoChecksTest, InstrumentReadsThatFailSaySo) {
    EXPECT_FALSE(repo().readings.instrument("photo", "us", "astro", 7));
    EXPECT_FALSE(repo().readings.appleChartFloor("photo", "us", std::nullopt));
    EXPECT_FALSE(repo().readings.hasAppleChart("us"));
    // Without the table each read fails. This test has not asked for the PHOTO_VIDEO chart before,
    // so no remembered answer can hide the failure.
    db().exec("DROP TABLE instruments");
    EXPECT_THROW(repo().readings.instrument("photo", "us", "astro", 7), DBError);
    EXPECT_THROW(repo().readings.instrumentCount("astro"), DBError);
    EXPECT_THROW(repo().readings.instrumentsLatest({"photo"}, {"us"}, "astro", 7), DBError);
    EXPECT_THROW(repo().readings.appleChart("us", "PHOTO_VIDEO"), DBError);
    EXPECT_THROW(repo().readings.appleChartFloor("photo", "us", std::nullopt), DBError);
    EXPECT_THROW(repo().readings.hasAppleChart("us"), DBError);
    EXPECT_THROW(repo().readings.instrumentHistory("photo", "us", "astro"), DBError);
}

TEST_F(RepoChecksTest, AppleChartFindsTheNewestWeekOfTheGenre) {
    chartRow("photo editor", "us", daysAgo(10), 40, "PHOTO_VIDEO");
    chartRow("collage", "us", daysAgo(10), 12, "PHOTO_VIDEO");
    chartRow("selfie", "us", daysAgo(3), 30, "PHOTO_VIDEO");
    chartRow("todo", "us", daysAgo(1), 5, "PRODUCTIVITY");
    chartRow("old", "us", daysAgo(71), 1, "PHOTO_VIDEO");

    // A chart week is its day and the lowest popularity on it. PHOTO_VIDEO was last charted three
    // days ago, with selfie alone at 30; the 12 belongs to an older week, and the row of yesterday
    // to another genre.
    EXPECT_EQ(repo().readings.appleChart("us", "PHOTO_VIDEO"), (ReadingRows::ChartWeek{daysAgo(3), 30}));
    EXPECT_EQ(repo().readings.appleChart("us", "PRODUCTIVITY"), (ReadingRows::ChartWeek{daysAgo(1), 5}));
    EXPECT_FALSE(repo().readings.appleChart("gb", "PHOTO_VIDEO"));
    EXPECT_FALSE(repo().readings.appleChart("us", "PHOTO"));  // the whole member must match
}

// Several storefronts at once give what each gives alone: the newest week of
// the genre within the age limit and its floor, none where it has no chart,
// and one answer for a storefront named twice.
TEST_F(RepoChecksTest, AppleChartsOfSeveralStorefrontsAreEachOnesChart) {
    chartRow("photo editor", "us", daysAgo(10), 40, "PHOTO_VIDEO");
    chartRow("selfie", "us", daysAgo(3), 30, "PHOTO_VIDEO");
    chartRow("collage", "us", daysAgo(3), 35, "PHOTO_VIDEO");
    chartRow("todo", "us", daysAgo(1), 5, "PRODUCTIVITY");
    chartRow("photo editor", "gb", daysAgo(71), 1, "PHOTO_VIDEO");
    chartRow("photo editor", "de", daysAgo(8), 22, "PHOTO_VIDEO");
    chartRow("fotos", "de", daysAgo(8), 18, "PHOTO_VIDEO");
    const std::vector<std::string> storefronts = {"us", "gb", "de", "fr", "us"};

    // On their newest days us has 30 and 35 and gives 30, de has 22 and 18 and gives 18. The only
    // gb row is 71 days old, past the limit, and fr has none, so both are left out of the map.
    const auto charts = repo().readings.appleCharts(storefronts, "PHOTO_VIDEO");
    EXPECT_EQ(charts, (std::map<std::string, ReadingRows::ChartWeek>{{"us", {daysAgo(3), 30}},
                                                                     {"de", {daysAgo(8), 18}}}));
    for (const auto& storefront : storefronts) {
        auto alone = repo().readings.appleChart(storefront, "PHOTO_VIDEO");
        auto it = charts.find(storefront);
        EXPECT_EQ(alone, it == charts.end() ? std::nullopt : std::optional(it->second)) << storefront;
    }

    // The answers, absences too, are remembered until the data changes: no
    // read happens (a read would now fail).
    db().exec("ALTER TABLE instruments RENAME TO instruments_away");
    EXPECT_EQ(repo().readings.appleCharts(storefronts, "PHOTO_VIDEO"), charts);
    // Only the answer for us is remembered, so the second storefront needs a read. When that fails
    // the whole call throws, rather than returning us alone.
    EXPECT_THROW(repo().readings.appleCharts({"us", "it"}, "PHOTO_VIDEO"), DBError);
    db().exec("ALTER TABLE instruments_away RENAME TO instruments");
    // Overwrites fotos of the same day, from 18 to 9, so the remembered floor of 18 must no longer
    // be used.
    chartRow("fotos", "de", daysAgo(8), 9, "PHOTO_VIDEO");
    EXPECT_EQ(repo().readings.appleCharts({"de"}, "PHOTO_VIDEO"),
              (std::map<std::string, ReadingRows::ChartWeek>{{"de", {daysAgo(8), 9}}}));
}

TEST_F(RepoChecksTest, AppleChartAnswersRepeatsFromTheMemoUntilTheDataChanges) {
    chartRow("photo editor", "us", daysAgo(3), 40, "PHOTO_VIDEO");
    auto first = repo().readings.appleChart("us", "PHOTO_VIDEO");
    // Two empty answers would also be equal in the comparison below, so a real chart is required
    // first.
    ASSERT_TRUE(first);

    // A schema change is no data change: the memo still answers, which shows
    // that no read happens (a read would now fail and give nothing).
    db().exec("ALTER TABLE instruments RENAME TO instruments_away");
    EXPECT_EQ(repo().readings.appleChart("us", "PHOTO_VIDEO"), first);
    db().exec("ALTER TABLE instruments_away RENAME TO instruments");

    chartRow("collage", "us", daysAgo(3), 20, "PHOTO_VIDEO");
    EXPECT_EQ(repo().readings.appleChart("us", "PHOTO_VIDEO"), (ReadingRows::ChartWeek{daysAgo(3), 20}));

    // A commit by another connection changes the stamp as well.
    {
        // A second connection to the same file, closed at the end of the block. The fixture's own
        // connection writes nothing here, so a memo that watched only its own writes would still
        // give 20.
        Database other(dbPath());
        other.run("UPDATE instruments SET popularity=10 WHERE term='collage'");
    }
    EXPECT_EQ(repo().readings.appleChart("us", "PHOTO_VIDEO"), (ReadingRows::ChartWeek{daysAgo(3), 10}));
}

TEST_F(RepoChecksTest, AppleChartMemoKeyTurnsWithTheDayAndRemembersAbsence) {
    struct FixedNow {
        explicit FixedNow(const char* iso) { set(iso); }
        ~FixedNow() { Clock::fixedNow.reset(); }
        void set(const char* iso) { Clock::fixedNow = Clock::parseISO(iso); }
    } now("2026-04-10T12:00:00Z");
    // Nine days before the fixed day and ten before the next one, still within the age limit, so
    // the answer stays the same when the day turns and only the key changes.
    chartRow("photo editor", "us", "2026-04-01", 40, "PHOTO_VIDEO");
    const auto first = repo().readings.appleChart("us", "PHOTO_VIDEO");
    EXPECT_EQ(first, (ReadingRows::ChartWeek{"2026-04-01", 40}));

    // No write, same day: the memo answers (a read would fail now).
    db().exec("ALTER TABLE instruments RENAME TO instruments_away");
    EXPECT_EQ(repo().readings.appleChart("us", "PHOTO_VIDEO"), first);

    // The next day is another key: a fresh read, which fails and says so.
    now.set("2026-04-11T12:00:00Z");
    EXPECT_THROW(repo().readings.appleChart("us", "PHOTO_VIDEO"), DBError);
    // The clock stays on 11 April from here on, so the next call uses the key whose read has just
    // failed.
    db().exec("ALTER TABLE instruments_away RENAME TO instruments");

    // A failed read is never remembered as no chart: the next call reads.
    EXPECT_EQ(repo().readings.appleChart("us", "PHOTO_VIDEO"), first);

    // No chart at all is remembered until the data or the day changes.
    EXPECT_FALSE(repo().readings.appleChart("gb", "PHOTO_VIDEO"));
    db().exec("ALTER TABLE instruments RENAME TO instruments_away");
    // An absence is kept like a found chart; a memo that kept only found ones would read here and
    // throw.
    EXPECT_FALSE(repo().readings.appleChart("gb", "PHOTO_VIDEO"));
    db().exec("ALTER TABLE instruments_away RENAME TO instruments");
}

TEST_F(RepoChecksTest, AppleChartMemoIsEmptiedWhenFull) {
    // None of these genres has a chart, so the memo fills with 401 absences, one for each genre.
    for (int i = 0; i < 401; ++i) repo().readings.appleChart("us", "GENRE_" + std::to_string(i));
    EXPECT_EQ(repo().readings.chartMemoCount(), 401u);
    repo().readings.appleChart("us", "GENRE_0");  // a hit: nothing changes
    EXPECT_EQ(repo().readings.chartMemoCount(), 401u);
    // A new key on top of 401 empties the memo and is then its only entry, so the count falls to
    // 1. The 401st key above did not do so: 400 entries still leave room for one more.
    repo().readings.appleChart("us", "ANOTHER");
    EXPECT_EQ(repo().readings.chartMemoCount(), 1u);
}

TEST_F(RepoChecksTest, AppleChartFloorOnlyForTermsMissingFromTheChart) {
    // The newest day is five days ago, with 40 and 12 in PHOTO_VIDEO and 6 in PRODUCTIVITY. The 2
    // of twelve days ago is lower than these and would show if older weeks counted.
    chartRow("photo editor", "us", daysAgo(5), 40, "PHOTO_VIDEO");
    chartRow("collage", "us", daysAgo(5), 12, "PHOTO_VIDEO");
    chartRow("todo", "us", daysAgo(5), 6, "PRODUCTIVITY");
    chartRow("older", "us", daysAgo(12), 2, "PHOTO_VIDEO");

    EXPECT_FALSE(repo().readings.appleChartFloor("Photo Editor", "us", std::string("PHOTO_VIDEO")));
    EXPECT_FALSE(
        repo().readings.appleChartFloor("todo", "us", std::string("PHOTO_VIDEO")));  // on the week's chart
    // sketch is not on the chart. With a genre it gets the lowest popularity of that genre, 12;
    // without one the lowest across the genres, 6.
    EXPECT_EQ(repo().readings.appleChartFloor("sketch", "us", std::string("PHOTO_VIDEO")), 12);
    EXPECT_EQ(repo().readings.appleChartFloor("sketch", "us", std::nullopt), 6);
    // Where the storefront or the genre has no chart there is no floor, and not a floor of 0.
    EXPECT_FALSE(repo().readings.appleChartFloor("sketch", "gb", std::nullopt));
    EXPECT_FALSE(repo().readings.appleChartFloor("sketch", "us", std::string("GAMES")));
}

TEST_F(RepoChecksTest, HasAppleChartCountsExactlySeventyDays) {
    chartRow("photo", "us", daysAgo(70), 40, "PHOTO_VIDEO");
    chartRow("photo", "gb", daysAgo(71), 40, "PHOTO_VIDEO");
    // Recent enough, but from another source, so it does not count as a chart.
    repo().readings.saveInstrument("photo", "de", "astro", daysAgo(1), 40, std::nullopt, std::nullopt);
    EXPECT_TRUE(repo().readings.hasAppleChart("us"));
    EXPECT_FALSE(repo().readings.hasAppleChart("gb"));
    EXPECT_FALSE(repo().readings.hasAppleChart("de"));
}

}  // namespace
}  // namespace repotest
