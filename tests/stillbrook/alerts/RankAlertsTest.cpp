// The digest and note after a check run, over a real database file.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "../db/RepoFixture.h"
#include "stillbrook/alerts/RankAlerts.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Records.h"

namespace {

using namespace stillbrook;

// The fixture holds one app of the user's, one competitor, two keywords and a first day of
// readings in a real database. Tests add a later day and call finishRunAlerts as the end of a
// check run would. The clock is frozen because a run selects its readings by time: call at()
// before save(), which sets no time itself, so that the readings fall at or after the run's since.
class RankAlertsTest : public repotest::RepoTest {
protected:
    // The base SetUp has to run first, because repo() works on what it opens. The three ranks are
    // picked so that secondDay gives three different kinds of change: 12 to 4, 40 to 65 and 9 to
    // 30.
    void SetUp() override {
        RepoTest::SetUp();
        app_ =
            repo().apps.insertApp("Photo Lab: Editor", std::string("111"), AppKind::mine, {"us", "gb"}, "");
        repo().apps.insertApp("Snapseed - Photo", std::string("222"), AppKind::competitor, {"us"}, "");
        keyword_ = repo().keywords.addKeyword(app_, "photo editor", "all", "listing");
        other_ = repo().keywords.addKeyword(app_, "collage", "all", "idea");
        at("2026-03-01T08:00:00Z");
        save(keyword_, "us", "2026-03-01", 12, {"222"});
        save(keyword_, "gb", "2026-03-01", 40);
        save(other_, "us", "2026-03-01", 9);
    }
    // The fixed time is static and would otherwise stay frozen for the tests that run after this
    // one in the same process.
    void TearDown() override { Clock::fixedNow.reset(); }

    void at(const std::string& iso) { Clock::fixedNow = Clock::parseISO(iso); }

    // The term has to match the keyword's, since a pair whose two terms differ is skipped by the
    // diff. Saving the same keyword, storefront and day again stands for a repeated check.
    void save(int64_t keyword, const std::string& market, const std::string& day, std::optional<int> rank,
              std::vector<std::string> top = {}) {
        CheckRecord c;
        c.keywordId = keyword;
        c.storefront = market;
        c.day = day;
        c.term = keyword == keyword_ ? "photo editor" : "collage";
        c.rank = rank;
        c.resultsSeen = 50;
        for (auto& id : top) c.topApps.push_back(StoreApp{id, "App " + id});
        repo().readings.saveCheck(c, "check");
    }

    // The second day: "photo editor" enters the top 10 in us (passed by
    // nobody), falls 25 places in gb; "collage" leaves the top 10.
    CellRunParams secondDay() {
        // Competitor 222 stays ahead of the app on both days, 1st against 12th and then 2nd
        // against 4th, so it has not passed anyone. since equals the frozen time, which means that
        // readings taken at exactly that moment belong to the run.
        at("2026-03-02T08:00:00Z");
        save(keyword_, "us", "2026-03-02", 4, {"x", "222"});
        save(keyword_, "gb", "2026-03-02", 65);
        save(other_, "us", "2026-03-02", 30);
        CellRunParams p;
        p.store = "ios";
        p.since = "2026-03-02T08:00:00Z";
        return p;
    }

    // This saves through a RankAlerts of its own. Several tests create theirs before calling
    // enable, so the settings must be read when the run ends and not when the object is made.
    void enable(bool on, bool competitors = true) {
        AlertSettings s;
        s.enabled = on;
        s.competitors = competitors;
        RankAlerts(repo()).saveAlertSettings(s);
    }

    int64_t app_ = 0, keyword_ = 0, other_ = 0;
};

// The first day has no earlier readings to compare with, so there is no digest, no note and no
// call of the sink, even with alerts enabled.
TEST_F(RankAlertsTest, FirstRunComparesNothingAndStoresNothing) {
    RankAlerts alerts(repo());
    CellRunParams p;
    p.store = "ios";
    p.since = "2026-03-01T00:00:00Z";
    enable(true);
    int calls = 0;
    EXPECT_FALSE(alerts.finishRunAlerts(app_, p, [&](const AlertNote&) {
        ++calls;
        return true;
    }));
    EXPECT_FALSE(alerts.lastChanges(app_, "ios"));
    EXPECT_EQ(calls, 0);
}

TEST_F(RankAlertsTest, RunEndWritesDigestAndNotifiesOnce) {
    RankAlerts alerts(repo());
    enable(true);
    auto params = secondDay();
    std::vector<AlertNote> notes;
    // Returning true reports the note as shown, which is what lets the run mark its changes as
    // notified.
    auto sink = [&](const AlertNote& n) {
        notes.push_back(n);
        return true;
    };
    auto note = alerts.finishRunAlerts(app_, params, sink);
    ASSERT_TRUE(note);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], *note);
    EXPECT_EQ(note->title, "Photo Lab");
    EXPECT_EQ(note->count, 3);
    // Top 10 crossings come before plain moves. Each line stands for a single change and therefore
    // shows its ranks: 65 - 40 gives the 25 places.
    EXPECT_EQ(note->body,
              "\u201Cphoto editor\u201D entered the top 10 in US (#12 \u2192 #4)\n"
              "\u201Ccollage\u201D left the top 10 in US (#9 \u2192 #30)\n"
              "\u201Cphoto editor\u201D fell 25 places in GB (#40 \u2192 #65)");

    auto digest = alerts.lastChanges(app_, "ios");
    ASSERT_TRUE(digest);
    // compared counts the pairs looked at, not the changes; here the two agree because each of the
    // three pairs changed.
    EXPECT_EQ(digest->compared, 3);
    EXPECT_EQ(digest->checkedAt, "2026-03-02T08:00:00Z");
    EXPECT_EQ(digest->changes.size(), 3u);
    // The seen mark is tied to the digest's check time, so a later digest with another time starts
    // out unseen.
    EXPECT_FALSE(alerts.changesSeen(app_, "ios", digest->checkedAt));
    alerts.markChangesSeen(app_, "ios", digest->checkedAt);
    EXPECT_TRUE(alerts.changesSeen(app_, "ios", digest->checkedAt));

    // The same run's end again: every change is already notified.
    EXPECT_FALSE(alerts.finishRunAlerts(app_, params, sink));
    EXPECT_EQ(notes.size(), 1u);
}

// A note the desktop could not show (no notification service yet) marks
// nothing: its changes come first in the next run's note, which is shown once.
TEST_F(RankAlertsTest, AnUnshownNoteIsMadeAgainAfterTheNextRun) {
    RankAlerts alerts(repo());
    enable(true);
    std::vector<AlertNote> shown;
    // The sink reads this flag by reference, so setting it to true later makes the same sink start
    // showing notes.
    bool showing = false;
    auto sink = [&](const AlertNote& n) {
        if (showing) shown.push_back(n);
        return showing;
    };
    // The note is returned even though the sink refused it, so the return value does not prove
    // that anything was shown.
    auto unshown = alerts.finishRunAlerts(app_, secondDay(), sink);
    ASSERT_TRUE(unshown);
    EXPECT_EQ(unshown->count, 3);
    EXPECT_TRUE(shown.empty());
    // The list is written but empty: no id is marked as notified. That differs from disabled
    // alerts, where the key is not written at all.
    EXPECT_EQ(JSON::decode<std::vector<std::string>>(repo().settings.kv("alerts.notified")),
              std::vector<std::string>{});
    // The changes that were not shown wait under a key made from the app and the store.
    auto waiting =
        JSON::decode<std::vector<RankChange>>(repo().settings.kv(RankAlerts::pendingChangesKey(app_, "ios")));
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->size(), 3u);
    // Still no service at the end of the same run again: nothing is lost or doubled.
    EXPECT_EQ(alerts.finishRunAlerts(app_, secondDay(), sink)->count, 3);

    // The next day "collage" is back in the top 10, and the desktop shows notes.
    at("2026-03-03T08:00:00Z");
    // From 30 to 8 "collage" enters the top 10. Together with the three waiting changes that makes
    // four.
    save(other_, "us", "2026-03-03", 8);
    CellRunParams third;
    third.store = "ios";
    third.since = "2026-03-03T08:00:00Z";
    showing = true;
    auto note = alerts.finishRunAlerts(app_, third, sink);
    ASSERT_TRUE(note);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(note->count, 4);
    // Four changes give three lines: the waiting entry of "photo editor" and the new one of
    // "collage" share kind and storefront and fold into one. "collage" also keeps its earlier line
    // for leaving, because that change belongs to another day.
    EXPECT_EQ(note->body,
              "2 phrases entered the top 10 in US\n"
              "\u201Ccollage\u201D left the top 10 in US (#9 \u2192 #30)\n"
              "\u201Cphoto editor\u201D fell 25 places in GB (#40 \u2192 #65)");
    // Once the note is shown, all four ids are recorded and the waiting list is removed, which is
    // why the same run gives nothing afterwards.
    EXPECT_EQ(JSON::decode<std::vector<std::string>>(repo().settings.kv("alerts.notified"))->size(), 4u);
    EXPECT_FALSE(repo().settings.kv(RankAlerts::pendingChangesKey(app_, "ios")));
    // Shown once: nothing is left to tell.
    EXPECT_FALSE(alerts.finishRunAlerts(app_, third, sink));
    EXPECT_EQ(shown.size(), 1u);
}

// The digest does not depend on the notification switch or on having a sink. In both cases the
// list of notified ids is left unwritten, so nothing is marked as told that was not.
TEST_F(RankAlertsTest, DisabledAlertsStoreTheDigestAndNotifyNothing) {
    RankAlerts alerts(repo());
    enable(false);
    int calls = 0;
    EXPECT_FALSE(alerts.finishRunAlerts(app_, secondDay(), [&](const AlertNote&) {
        ++calls;
        return true;
    }));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(alerts.lastChanges(app_, "ios"));
    EXPECT_FALSE(repo().settings.kv("alerts.notified"));
    // No hook: the digest is kept as well.
    enable(true);
    EXPECT_FALSE(alerts.finishRunAlerts(app_, secondDay(), nullptr));
    EXPECT_FALSE(repo().settings.kv("alerts.notified"));
}

// The second run covers one keyword in one storefront. Its result replaces the stored change for
// that keyword and storefront, while the other changes stay in the digest.
TEST_F(RankAlertsTest, PartialRunMergesIntoTheStoredDigest) {
    RankAlerts alerts(repo());
    auto params = secondDay();
    alerts.finishRunAlerts(app_, params, nullptr);
    at("2026-03-03T08:00:00Z");
    // From 4 to 15 the phrase leaves the top 10, so yesterday's entry for it has to disappear from
    // the digest.
    save(keyword_, "us", "2026-03-03", 15);
    params.since = "2026-03-03T08:00:00Z";
    params.storefronts = std::vector<std::string>{"us"};
    params.keywordIds = std::vector<int64_t>{keyword_};
    alerts.finishRunAlerts(app_, params, nullptr);
    auto digest = alerts.lastChanges(app_, "ios");
    ASSERT_TRUE(digest);
    // The counts add up: 3 pairs from the stored digest and 1 from this run, although that pair
    // was among the three before.
    EXPECT_EQ(digest->compared, 4);
    std::vector<std::string> ids;
    for (const auto& c : digest->changes)
        ids.push_back(std::string(toRaw(c.kind)) + " " + c.storefront + " " + c.phrase);
    EXPECT_EQ(ids, (std::vector<std::string>{"leftTop10 us collage", "leftTop10 us photo editor",
                                             "movedDown gb photo editor"}));
}

// The list is full and the run adds three ids at its end, making 2003. The three oldest, old0 to
// old2, are dropped, which leaves old3 in front.
TEST_F(RankAlertsTest, NotifiedListKeepsTheNewest2000) {
    std::vector<std::string> old;
    for (int i = 0; i < 2000; ++i) old.push_back("old" + std::to_string(i));
    repo().settings.setKV("alerts.notified", JSON::encode(old));
    enable(true);
    RankAlerts(repo()).finishRunAlerts(app_, secondDay(), [](const AlertNote&) { return true; });
    auto list = JSON::decode<std::vector<std::string>>(repo().settings.kv("alerts.notified"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 2000u);
    EXPECT_EQ(list->front(), "old3");
}

TEST_F(RankAlertsTest, CompetitorSwitchAndPairs) {
    RankAlerts alerts(repo());
    // The map goes from store id to short name: "Snapseed - Photo" is cut at its dash. A
    // competitor in one store does not count in another.
    EXPECT_EQ(alerts.competitorIds("ios"), (std::map<std::string, std::string>{{"222", "Snapseed"}}));
    EXPECT_TRUE(alerts.competitorIds("play").empty());

    auto readings = alerts.checkedReadings(app_, "ios", std::nullopt);
    EXPECT_EQ(readings.size(), 3u);
    auto pairs = alerts.alertPairs(app_, "ios", readings);
    // The earlier reading in each pair must be the one previousCheck finds for the same keyword,
    // storefront, day and store, so that the two lookups cannot drift apart.
    for (const auto& p : pairs)
        EXPECT_EQ(p.before,
                  repo().readings.previousCheck(p.after.keywordId, p.after.storefront, p.after.day, "ios"));

    // This saves the first day again with a top list that lacks 222. The rival then counts as
    // worse than the app's 9th place, and standing 1st against 8th on the next day it has passed.
    // The app's own move of one place reports nothing, so overtaken is the only change.
    save(other_, "us", "2026-03-01", 9, {"a"});
    at("2026-03-02T08:00:00Z");
    save(other_, "us", "2026-03-02", 8, {"222", "x"});  // the rival passed, no crossing
    CellRunParams p;
    p.store = "ios";
    p.since = "2026-03-02T08:00:00Z";
    // The competitor switch holds back the note but not the digest, which still lists the
    // overtaking.
    enable(true, false);
    int calls = 0;
    EXPECT_FALSE(alerts.finishRunAlerts(app_, p, [&](const AlertNote&) {
        ++calls;
        return true;
    }));
    auto digest = alerts.lastChanges(app_, "ios");
    ASSERT_TRUE(digest);
    ASSERT_EQ(digest->changes.size(), 1u);
    EXPECT_EQ(digest->changes[0].kind, RankChange::Kind::overtaken);
    EXPECT_EQ(calls, 0);
}

// Readings and pairs read without top apps are the full ones with their top
// apps left empty; a digest of moves alone is the full one without overtaking.
TEST_F(RankAlertsTest, ReadingsWithoutTopAppsDifferOnlyInThem) {
    RankAlerts alerts(repo());
    auto params = secondDay();
    auto emptied = [](CheckRecord r) {
        r.topApps.clear();
        return r;
    };
    auto full = alerts.checkedReadings(app_, "ios", params.since);
    auto bare = alerts.checkedReadings(app_, "ios", params.since, false);
    ASSERT_EQ(full.size(), 3u);
    ASSERT_EQ(bare.size(), full.size());
    // Without this check the comparison below would prove nothing: if no reading had top apps,
    // full and bare would be equal anyway.
    EXPECT_FALSE(full[0].topApps.empty() && full[1].topApps.empty() && full[2].topApps.empty());
    for (std::size_t i = 0; i < full.size(); ++i) EXPECT_EQ(bare[i], emptied(full[i]));

    auto fullPairs = alerts.alertPairs(app_, "ios", full);
    auto barePairs = alerts.alertPairs(app_, "ios", bare, false);
    ASSERT_EQ(barePairs.size(), fullPairs.size());
    for (std::size_t i = 0; i < fullPairs.size(); ++i) {
        // Both pairs must agree on having an earlier reading before either is dereferenced.
        ASSERT_EQ(barePairs[i].before.has_value(), fullPairs[i].before.has_value());
        if (fullPairs[i].before) {
            EXPECT_EQ(*barePairs[i].before, emptied(*fullPairs[i].before));
        }
    }

    // Without overtaken in the set, the digest must equal the one for all kinds with its overtaken
    // entries taken out, in the same order.
    std::set<RankChange::Kind> moves{RankChange::Kind::enteredTop10, RankChange::Kind::leftTop10,
                                     RankChange::Kind::movedUp, RankChange::Kind::movedDown};
    auto digest = alerts.changeDigest(app_, "ios", params.since, moves);
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->changes.size(), 3u);
    auto everything = alerts.changeDigest(app_, "ios", params.since, std::nullopt);
    ASSERT_TRUE(everything);
    std::vector<RankChange> withoutOvertaking;
    for (const auto& c : everything->changes)
        if (c.kind != RankChange::Kind::overtaken) withoutOvertaking.push_back(c);
    EXPECT_EQ(digest->changes, withoutOvertaking);
}

// Both threads finish the same run on one database file. Whichever comes first has to claim the
// changes in the database itself, since the two share no RankAlerts object. The count is atomic
// because either thread may call the sink, and it ends at 1 because the three changes make up one
// note.
TEST_F(RankAlertsTest, TwoProcessesNeverNotifyOneChangeTwice) {
    enable(true);
    auto params = secondDay();
    std::atomic<int> calls{0};
    auto run = [&] {
        // The connection and the stores on it are made inside the thread and shadow the fixture's
        // repo(), so nothing but the file is shared between the two runs.
        Database own(dbPath());  // a process of its own: its own connection
        RowStores repo(own);
        RankAlerts(repo).finishRunAlerts(app_, params, [&](const AlertNote&) {
            ++calls;
            return true;
        });
    };
    std::thread a(run), b(run);
    a.join();
    b.join();
    EXPECT_EQ(calls.load(), 1);
}

// SetUp adds a single competitor, so front() is that one. Digests are made for the user's own apps
// only.
TEST_F(RankAlertsTest, DigestOfACompetitorIsNone) {
    auto rival = repo().apps.apps(AppKind::competitor).front();
    EXPECT_FALSE(RankAlerts(repo()).changeDigest(rival.id, "ios", std::nullopt, std::nullopt));
}

}  // namespace
