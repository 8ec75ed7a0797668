// The demo seeds on real, fresh SQLite files, with the time zone pinned: what
// they store, that two runs store the same rows, and the draws they use.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>

#include "FacadeStorage.h"
#include "TempDir.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Denylist.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/demo/DemoDraws.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/values/Row.h"

using namespace stillbrook;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

namespace {

// Every run of this program sees one zone, before the demo clock is built.
const bool zonePinned = [] {
    // The 1 replaces a zone already set in the environment, and tzset makes the C library read the
    // new value. This runs while the program's globals are initialised, so the tests start with
    // the zone in place.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
}();

// A seeded database in its own temporary folder. Members are destroyed in reverse order, so `core`
// is released before `dir`; swapping the two would remove the folder while the database was still
// in use.
struct Seeded {
    testsupport::TempDir dir;
    std::unique_ptr<Wrenlow> core;
    std::map<std::string, std::int64_t> keys;

    explicit Seeded(bool neutral, const std::vector<std::string>& neverTrack = {}) {
        core =
            std::make_unique<Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr, nullptr, nullptr);
        // The never-track list must be stored before the seed runs, since the seed is what it has
        // to stop.
        if (!neverTrack.empty()) rowsOf(*core).apps.setNeverTrack(NeverTrack(neverTrack));
        keys = neutral ? DemoSeed::seedNeutral(*core) : DemoSeed::seed(*core);
    }
    // Seeding leaves the process-wide clock fixed at the demo time. Without the reset, tests that
    // run later in this program would see that time too. If the constructor throws, this
    // destructor does not run and the caller has to reset the clock itself.
    ~Seeded() { Clock::fixedNow.reset(); }

    // A NULL or non-numeric result becomes -1, which none of the expected numbers equals, so it
    // shows up as a failure instead of passing for 0.
    std::int64_t count(const std::string& sql) { return rowsOf(*core).db().scalar(sql).int_().value_or(-1); }

    // Every table's rows in a fixed order, as text.
    std::string dump() {
        std::string out;
        auto& db = rowsOf(*core).db();
        for (const auto& table :
             db.query("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
            const std::string name = *table.str("name");
            // SQLite's own tables, such as sqlite_sequence, are bookkeeping and not seeded data.
            if (name.rfind("sqlite_", 0) == 0) continue;
            out += "# " + name + "\n";
            // Sorting by rowid makes the order of insertion part of the comparison, so two seeds
            // that store equal rows in a different order count as different. It also requires
            // every dumped table to have a rowid; one declared WITHOUT ROWID would make the query
            // fail.
            for (const auto& row : db.query("SELECT * FROM \"" + name + "\" ORDER BY rowid")) {
                for (std::size_t i = 0; i < row.size(); ++i)
                    out += row.name(i) + "=" + row.value(i).string().value_or("NULL") + ";";
                out += "\n";
            }
        }
        return out;
    }
};

// Each statement's single number.
void expectCounts(Seeded& s, const std::vector<std::pair<std::string, std::int64_t>>& cases) {
    // The statement is printed on failure, because the counts alone would not tell which line of
    // the table was wrong.
    for (const auto& [sql, expected] : cases) EXPECT_EQ(s.count(sql), expected) << sql;
}

}  // namespace

TEST(DemoClock, IsTwentyMinutesToTenOnTheDemoDayInTheLocalZone) {
    ASSERT_TRUE(zonePinned);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::seconds>(DemoSeed::now()));
    std::tm local{};
    localtime_r(&seconds, &local);
    // The C calendar counts years from 1900 and months from 0, so the demo day is stored as 126
    // and 9.
    EXPECT_EQ(local.tm_year + 1900, 2026);
    EXPECT_EQ(local.tm_mon + 1, 10);
    EXPECT_EQ(local.tm_mday, 26);
    EXPECT_EQ(local.tm_hour, 9);
    EXPECT_EQ(local.tm_min, 40);
    // Berlin is an hour ahead of UTC on that day (summer time ended the 25th).
    EXPECT_EQ(Clock::isoText(DemoSeed::now()), "2026-10-26T08:40:00Z");
}

TEST(DemoTables, FocusPoolsAndIcons) {
    EXPECT_EQ(DemoSeed::neutralFocus, (DemoSeed::Focus{"1900000101", "streak tracker", "habit tracker"}));
    EXPECT_EQ(DemoSeed::pool().size(), 16u);
    EXPECT_EQ(DemoSeed::neutralPool().size(), 14u);
    const auto ids = DemoSeed::storeIds();
    // The sixteen pool ids come first, so index 16 is the first one after them, the main app of
    // the portfolio; two more follow. The set below shows that no id occurs twice.
    ASSERT_EQ(ids.size(), 19u);
    EXPECT_EQ(ids.front(), DemoSeed::pool().front().id);
    EXPECT_EQ(ids[16], DemoSeed::portfolioFocus.mainStoreId);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 19u);
    EXPECT_EQ(DemoSeed::iconURLs().size(), 16u);
    // These three pool apps have no icon address, so code that looks one up has to cope with a
    // missing key.
    for (std::size_t i : {2u, 5u, 7u}) EXPECT_FALSE(DemoSeed::iconURLs().count(DemoSeed::pool()[i].id));
    for (const auto& [id, address] : DemoSeed::iconURLs()) {
        EXPECT_EQ(address.rfind("https://", 0), 0u) << id;
        EXPECT_TRUE(address.ends_with("/100x100bb.jpg")) << id;
    }
    // The pool must fall strictly by rating count, so two equal neighbours fail as well. The
    // largest 32-bit value as a start lets the first app pass.
    int previous = INT32_MAX;
    for (const auto& app : DemoSeed::pool()) {
        EXPECT_LT(app.ratingCount, previous);
        previous = app.ratingCount;
    }
}

TEST(DemoDraws, SmallBoundsAndJitterAndTheNoisySortCountTheirDraws) {
    // r(0) and r(1) are 0 and each takes one value.
    DemoDraws a("m"), b("m");
    // A bound that leaves just one possible result still uses up a value. If it did not, each
    // later draw from the same generator would shift and the seeded rows would change, so the twin
    // skips two values and must then agree.
    EXPECT_EQ(a.r(0), 0);
    EXPECT_EQ(a.r(1), 0);
    b.next();
    b.next();
    EXPECT_EQ(a.next(), b.next());
    // "us" never draws; elsewhere the value stays at 1 or more.
    DemoDraws c("j"), d("j");
    // The next values of both generators must match, which shows that the "us" case returned the
    // value untouched and took nothing from the sequence.
    EXPECT_EQ(c.jitter(2, "us"), 2);
    EXPECT_EQ(c.next(), d.next());
    // The loop goes on with the same generator and starts from 2 each time, low enough for a
    // downward step to meet the floor of 1.
    for (int i = 0; i < 500; ++i) {
        const int value = c.jitter(2, "gb");
        EXPECT_GE(value, 1);
        EXPECT_LE(value, 12);
    }
    // A single app takes no draw; ten take at least nine.
    DemoDraws e("s"), f("s");
    std::vector<StoreApp> one{DemoSeed::pool().front()};
    e.noisySort(one);
    EXPECT_EQ(e.next(), f.next());
    DemoDraws g("s");
    std::vector<StoreApp> ten(DemoSeed::pool().begin(), DemoSeed::pool().begin() + 10);
    std::reverse(ten.begin(), ten.end());
    g.noisySort(ten);
    DemoDraws h("s");
    for (int i = 0; i < 9; ++i) h.next();
    // g has taken at least as many values as h: its next value is not h's first.
    std::set<std::uint64_t> firstNine;
    DemoDraws k("s");
    for (int i = 0; i < 9; ++i) firstNine.insert(k.next());
    // Had the sort taken fewer than nine values, its next one would be among the first nine of an
    // equally seeded generator. This relies on 64-bit values not repeating within so short a run.
    EXPECT_FALSE(firstNine.count(g.next()));
}

TEST(DemoDraws, RanksWalkingBelowTheFirstPlaceStayFirstWithTheSameDraws) {
    DemoDraws walk("clamp"), twin("clamp");
    int clamped = 0;
    for (int i = 0; i < 300; ++i) {
        // The twin reproduces the draw that olderRank makes inside, so the two must advance
        // together: one value per call. Any extra draw in olderRank would put all later
        // comparisons out of step.
        const int draw = static_cast<int>(twin.next() % 7);
        auto older = walk.olderRank(1, 2);  // 1 + draw - 2 + 1
        ASSERT_TRUE(older);
        // For rank 1 and step 2 the sum is the draw itself, 0 to 6. A draw of 0 is lifted to 1, so
        // both 0 and 1 give rank 1, and 6 gives 6.
        EXPECT_EQ(*older, std::max(1, draw));
        if (draw == 0) ++clamped;
    }
    // Makes sure that the lifted case really occurred; otherwise the loop would have proved
    // nothing about it.
    EXPECT_GT(clamped, 0);
    // Beyond place 200 there is no rank; an absent rank may come back at 120 to 189.
    DemoDraws far("far");
    int back = 0;
    // An absent rank may also stay absent, so empty results are skipped, and the counter shows
    // that at least one rank came back.
    for (int i = 0; i < 400; ++i) {
        auto rank = far.olderRank(std::nullopt, 1);
        if (!rank) continue;
        ++back;
        EXPECT_GE(*rank, 120);
        EXPECT_LE(*rank, 189);
    }
    EXPECT_GT(back, 0);
    DemoDraws edge("edge"), edgeTwin("edge");
    for (int i = 0; i < 50; ++i) {
        const int draw = static_cast<int>(edgeTwin.next() % 7);
        // Step 1 adds 5 to the draw, where step 2 above took 1 away. From 199 the smallest sum is
        // 199 + 0 + 5 = 204, already beyond 200, so each of these calls gives no rank. The twin
        // still follows draw by draw.
        EXPECT_EQ(edge.olderRank(199, 1),
                  199 + draw + 5 > 200 ? std::nullopt : std::optional<int>(199 + draw + 5));
    }
}

TEST(DemoDraws, BoundedDrawStaysInRangeAndShuffleKeepsTheElements) {
    DemoDraws draws("bounded");
    // The bounds include 1, where 0 is the only valid result, and one just above half of the
    // 64-bit range, where doubling the bound would overflow.
    for (std::uint64_t n : {1ull, 2ull, 3ull, 31ull, 1000ull, (1ull << 63) + 5}) {
        for (int i = 0; i < 200; ++i) EXPECT_LT(draws.bounded(n), n);
    }
    std::vector<int> list{1, 2, 3, 4, 5, 6, 7, 8};
    draws.shuffle(list);
    // Sorting a copy and comparing it with the start shows that nothing was lost or doubled,
    // without fixing the shuffled order.
    std::vector<int> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Fisher-Yates from the front takes count - 1 draws.
    DemoDraws x("fy"), y("fy");
    // Three elements need two draws, since the last one has no partner left; the twin therefore
    // skips two values before both are compared.
    std::vector<int> three{1, 2, 3};
    x.shuffle(three);
    y.next();
    y.next();
    EXPECT_EQ(x.next(), y.next());
}

TEST(NeutralSeed, StoresTheWholePortfolio) {
    Seeded s(true);
    EXPECT_THAT(s.keys, testing::SizeIs(4));
    for (const char* key : {"main", "kw.streak tracker", "kw.habit tracker", "brainstorm"})
        EXPECT_TRUE(s.keys.count(key)) << key;
    const auto main = std::to_string(s.keys["main"]);
    const auto idea = std::to_string(s.keys["brainstorm"]);
    // The figures also check each other: 16 Apple Ads rows and 20 Astro rows make up all 36
    // instruments, so there is no third source, and 3 verdicts among 4 changes leave one change
    // still open. The two id strings keep the main app's checks apart from those of the brainstorm
    // entry.
    expectCounts(
        s,
        {
            {"SELECT COUNT(*) FROM checks c JOIN keywords k ON k.id=c.keyword_id WHERE k.app_id=" + main +
                 " AND c.store='ios'",
             621},
            {"SELECT COUNT(*) FROM checks WHERE store='play'", 69},
            {"SELECT COUNT(*) FROM instruments", 36},
            {"SELECT COUNT(*) FROM instruments WHERE source='appleads'", 16},
            {"SELECT COUNT(*) FROM instruments WHERE source='astro'", 20},
            {"SELECT COUNT(*) FROM funnel", 252},
            {"SELECT COUNT(*) FROM probes", 25},
            {"SELECT COUNT(*) FROM probes WHERE reads=1", 7},
            {"SELECT COUNT(*) FROM checks c JOIN keywords k ON k.id=c.keyword_id WHERE k.app_id=" + idea, 16},
            {"SELECT COUNT(*) FROM changelog", 4},
            {"SELECT COUNT(*) FROM changelog WHERE verdict IS NOT NULL", 3},
            {"SELECT COUNT(*) FROM chat", 4},
            // Web referrers have no impressions; US search impressions are 80 to 119.
            {"SELECT COUNT(*) FROM funnel WHERE source_type='Web referrer' AND (impressions<>0 OR "
             "page_views_after_impression<>0)",
             0},
            {"SELECT COUNT(*) FROM funnel WHERE source_type='App Store search' AND territory='us' AND "
             "(impressions<80 OR impressions>119)",
             0},
        });

    auto& repo = rowsOf(*s.core);
    const auto apps = repo.apps.apps();
    ASSERT_EQ(apps.size(), 6u);
    // In app order: the main app first, the brainstorm entry last.
    EXPECT_EQ(s.count("SELECT store_id FROM apps ORDER BY sort LIMIT 1"), 1900000101);
    // SQLite gives a condition as 1 or 0, so the expected 1 means that the last entry is of this
    // kind and has no store id.
    EXPECT_EQ(s.count("SELECT kind='brainstorm' AND store_id IS NULL FROM apps ORDER BY sort DESC LIMIT 1"),
              1);
    EXPECT_EQ(repo.settings.settings().defaultMarkets,
              (std::vector<std::string>{"us", "gb", "de", "au", "ca"}));
    EXPECT_EQ(repo.settings.settings().autoCheck, AutoCheck::weekly);
    EXPECT_EQ(repo.listings.listings(s.keys["main"]).size(), 6u);

    // "tiny habits" never has demand; its newest row is Astro's floor.
    EXPECT_EQ(
        s.count("SELECT COUNT(*) FROM checks c JOIN keywords k ON k.id=c.keyword_id WHERE k.label='tiny "
                "habits' AND (c.demand IS NOT NULL OR c.demand_source<>'none')"),
        0);
    // The floor value is stored as an instrument reading, yet the checks of this term keep no
    // demand: the reading alone must not turn into one.
    EXPECT_EQ(s.count("SELECT popularity FROM instruments WHERE term='tiny habits'"), 5);
    // An "english" keyword is not read in Germany; the local one only in Australia.
    EXPECT_EQ(
        s.count("SELECT COUNT(*) FROM checks c JOIN keywords k ON k.id=c.keyword_id WHERE k.scope='english' "
                "AND c.storefront='de'"),
        0);
    // DISTINCT counts storefronts rather than rows, so several days of checks in one country still
    // give 1.
    EXPECT_EQ(
        s.count("SELECT COUNT(DISTINCT c.storefront) FROM checks c JOIN keywords k ON k.id=c.keyword_id "
                "WHERE k.label='new year goals'"),
        1);
    EXPECT_EQ(s.count("SELECT COUNT(*) FROM instruments WHERE source='appleads' AND storefront='de'"), 0);
    // The one keyword judged on 14 results.
    EXPECT_EQ(
        s.count("SELECT COUNT(DISTINCT k.label) FROM checks c JOIN keywords k ON k.id=c.keyword_id WHERE "
                "c.results_seen=14"),
        1);
    // Top lists: never above ten apps, the own entry only at its rank.
    for (const auto& row : repo.db().query("SELECT rank, top_apps, store FROM checks")) {
        // Each row is turned back into a record through the model's own reader, so the stored top
        // list has to survive that round trip before its content is judged.
        CheckRecord check = CheckRecord::fromRow(row);
        EXPECT_LE(check.topApps.size(), 10u);
        // The own app has a different id in each store: the package name on Google Play and the
        // numeric id on the App Store.
        const std::string own = row.str("store") == std::optional<std::string>("play")
                                    ? "com.divazeravilabs.vaverezed"
                                    : "1900000101";
        // Counts how often the own app occurs. At rank 3 it must sit at index 2 exactly once; at
        // rank 14, or with no rank, it must not occur. A second entry fails too, because its place
        // could not match the rank.
        int seen = 0;
        for (std::size_t i = 0; i < check.topApps.size(); ++i) {
            if (check.topApps[i].id != own) continue;
            ++seen;
            ASSERT_TRUE(check.rank);
            EXPECT_EQ(static_cast<int>(i) + 1, *check.rank);
        }
        EXPECT_EQ(seen, check.rank && *check.rank <= 10 ? 1 : 0);
    }
    // Every rank stays at one or more.
    EXPECT_EQ(s.count("SELECT COUNT(*) FROM checks WHERE rank < 1"), 0);
}

TEST(NeutralSeed, TwoRunsOnFreshDatabasesStoreTheSameRows) {
    // The temporary is destroyed at the end of the statement, which resets the clock and releases
    // the first database before the second seed starts.
    std::string first = Seeded(true).dump();
    std::string second = Seeded(true).dump();
    // Guards against two empty or nearly empty dumps, which would also be equal.
    EXPECT_GT(first.size(), 100000u);
    EXPECT_EQ(first, second);
}

TEST(NeutralSeed, NeverTrackEntryStopsItAfterTheFolderAndSettings) {
    testsupport::TempDir dir;
    // Built by hand instead of through Seeded: the seed throws here, and a throwing constructor
    // would leave no object through which to look at the database afterwards.
    Wrenlow core((dir / "wrenlow.sqlite").string(), nullptr, nullptr, nullptr, nullptr);
    rowsOf(core).apps.setNeverTrack(NeverTrack({"1900000101"}));
    EXPECT_ANY_THROW(DemoSeed::seedNeutral(core));
    Clock::fixedNow.reset();
    auto& db = rowsOf(core).db();
    // What was written before the refusal stays: one folder and the settings row. The refused id
    // is the main app's, so neither an app nor a keyword has been stored by then.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM folders").int_(), 1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM settings WHERE key='app'").int_(), 1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM apps").int_(), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM keywords").int_(), 0);
}

TEST(PortfolioSeed, StoresItsPortfolioWithItsOwnKeys) {
    Seeded s(false);
    EXPECT_THAT(s.keys, testing::SizeIs(4));
    for (const char* key : {"quoravel", "kw.sleep sounds", "kw.sleep tracker", "brainstorm"})
        EXPECT_TRUE(s.keys.count(key)) << key;
    // The first count leaves out one day, so checks dated 2026-10-25 are outside the 621. In the
    // change log four of five entries have a verdict, and the Polish one without an old value is a
    // text added where there was none.
    expectCounts(s, {
                        {"SELECT COUNT(*) FROM checks WHERE store='ios' AND day<>'2026-10-25'", 621},
                        {"SELECT COUNT(*) FROM instruments WHERE source='appleads'", 16},
                        {"SELECT COUNT(*) FROM instruments WHERE source='astro'", 15},
                        {"SELECT COUNT(*) FROM changelog", 5},
                        {"SELECT COUNT(*) FROM changelog WHERE verdict IS NOT NULL", 4},
                        {"SELECT COUNT(*) FROM changelog WHERE locale='pl' AND old IS NULL", 1},
                    });
    auto& repo = rowsOf(*s.core);
    const auto apps = repo.apps.apps();
    ASSERT_EQ(apps.size(), 7u);
    EXPECT_EQ(std::to_string(s.count("SELECT store_id FROM apps ORDER BY sort LIMIT 1")),
              DemoSeed::portfolioFocus.mainStoreId);
    // OFFSET 2 picks the third app in sort order, the one that has an empty brief.
    EXPECT_EQ(s.count("SELECT brief='' FROM apps ORDER BY sort LIMIT 1 OFFSET 2"), 1);
    EXPECT_EQ(s.count("SELECT COUNT(*) FROM apps WHERE kind='competitor' AND sort BETWEEN 4 AND 6"), 3);
    EXPECT_EQ(s.count("SELECT kind='brainstorm' FROM apps ORDER BY sort DESC LIMIT 1"), 1);
    EXPECT_EQ(repo.listings.listings(s.keys["quoravel"]).size(), 7u);
    const auto audit = repo.audits.audit(s.keys["quoravel"]);
    EXPECT_EQ(audit.stage, Audit::Stage::localized);
    EXPECT_TRUE(audit.holdout);
    EXPECT_EQ(audit.options.size(), 3u);
    EXPECT_EQ(audit.measures.size(), 8u);
    EXPECT_EQ(audit.locales.size(), 4u);
    // The focus keyword has to lead the list, so its position is checked and not just its
    // presence.
    EXPECT_EQ(audit.core.front(), DemoSeed::portfolioFocus.keyword);
    // Each option carries the reach of its fields over the measures, and the
    // probe the seed read is the app's stored plan, one word per locale.
    for (const auto& option : audit.options) {
        // Both fields are optional and are dereferenced just below, so a missing one must stop the
        // test here.
        ASSERT_TRUE(option.reach.has_value()) << option.id;
        ASSERT_TRUE(option.covered.has_value()) << option.id;
        EXPECT_GT(*option.reach, 0) << option.id;
        EXPECT_FALSE(option.covered->empty()) << option.id;
    }
    EXPECT_EQ(s.count("SELECT COUNT(*) FROM probe_plans WHERE app_id=" + std::to_string(s.keys["quoravel"])),
              1);
    // Takes the words out of the stored plan's JSON and counts how many of them were really probed
    // for the same app. DISTINCT keeps a word probed more than once from counting twice.
    EXPECT_EQ(s.count("SELECT COUNT(DISTINCT p.probe) FROM probes p WHERE p.probe IN (SELECT value FROM "
                      "probe_plans pp, "
                      "json_each(pp.data, '$.words') WHERE pp.app_id=p.app_id)"),
              5);
}
