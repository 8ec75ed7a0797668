// The first run on a real database with the stores served over loopback (or
// a mock transport where the network must fail): who may start one, two
// facades starting at once, the messages the job passes through, the first
// market checked first, the closing sentence, the lost network and a stop.
#include <condition_variable>
#include <latch>
#include <regex>

#include "FacadeTestSupport.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/scoring/Brands.h"
#include "stillbrook/store/StoreError.h"

using namespace facadetest;

namespace {

constexpr const char* hintsPath = "/WebObjects/MZSearchHints.woa/";

// Holds every request it sees until released; outlives the fixture, as a
// request may still be in the server when the test ends.
struct Gate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    int waiting = 0;
    void release() {
        std::lock_guard guard(lock);
        open = true;
        opened.notify_all();
    }
    // The arrival is counted under the lock before the wait, so once reached() is true a request
    // is or was held here. The predicate lets a request that comes after release() pass at once
    // and ignores spurious wakeups. The count never goes down.
    void pass() {
        std::unique_lock guard(lock);
        ++waiting;
        opened.wait(guard, [&] { return open; });
    }
    bool reached() {
        std::lock_guard guard(lock);
        return waiting > 0;
    }
};

class FirstRun : public FacadeTest {
protected:
    void SetUp() override {
        Brands::useDictionary({"photo", "photos", "editor", "edit", "filters", "filter", "crop", "retouch",
                               "share", "sleep", "sounds", "rain", "calm", "noise", "white", "for", "storm",
                               "ocean"});
        // The virtual call works because SetUp runs on the finished object; from a constructor of
        // this class it would miss the override in FirstRunOffline.
        open(loopback());
        // Every message the job row passes through, in order.
        db().run("CREATE TABLE msglog(id INTEGER PRIMARY KEY, message TEXT)", {});
        // The trigger fires on updates only, so the message a job row is inserted with is not
        // logged. It lives in the database file and therefore also catches updates made through
        // another facade's connection.
        db().run(
            "CREATE TRIGGER jobmsg AFTER UPDATE OF message ON jobs BEGIN "
            "INSERT INTO msglog(message) VALUES(NEW.message); END",
            {});
    }
    virtual bool loopback() const { return true; }

    // An app without store id, mined from its name and subtitle.
    std::int64_t bareApp(const std::string& name, std::vector<std::string> markets) {
        std::int64_t id =
            repo().apps.insertApp(name, std::nullopt, AppKind::mine, markets, "Rain sounds for sleep",
                                  std::nullopt, std::string("White noise and calm rain sounds for sleep"));
        db().run("UPDATE apps SET primary_locale='en-US' WHERE id=?", {id});
        return id;
    }
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        // The ids grow with each insert, so this order is the order in which the messages were
        // written.
        for (const auto& row : db().query("SELECT message FROM msglog ORDER BY id", {}))
            out.push_back(row.str("message").value_or(""));
        return out;
    }
    int suggestedRows(std::int64_t app) {
        return count("SELECT COUNT(*) FROM keywords WHERE app_id=? AND section='suggested'", {app});
    }
    void holdHints(std::shared_ptr<Gate> gate) {
        // The first request let through clears all overrides, not just this one, and asks again,
        // which now reaches the fixtures. That second call records the target once more, so such a
        // request counts twice in stores.count. Requests already waiting hold their own copy of
        // this function and share the gate.
        stores.override_(hintsPath, [this, gate](const std::string& target) {
            gate->pass();
            stores.clearOverrides();
            return stores.answer(target);
        });
    }
};

TEST_F(FirstRun, RefusalsHaveTheirOwnSentenceAndStartNothing) {
    std::int64_t entry =
        repo().apps.insertApp("Sleep", std::nullopt, AppKind::brainstorm, {"us"}, "Sleep sounds");
    struct Case {
        std::int64_t app;
        std::string sentence;
    };
    for (const auto& c : std::vector<Case>{{entry, "Brainstorms get their phrases from the AI."},
                                           {987654, std::string(KeywordWork::firstRunNoApp)}}) {
        EXPECT_EQ(testsupport::errorOf<RefusalError>([&] { w().keywords().startFirstRun(c.app); }),
                  c.sentence);
    }
    // Pins the wording too: the sentence must tell the user that no job began.
    EXPECT_NE(std::string(KeywordWork::firstRunNoApp).find("Nothing was started."), std::string::npos);
    // The whole table is counted, so a job of another kind would show up as well.
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), 0);
}

// No name, no store id and no listing: nothing refuses at the start; the job
// finds no listing and fails with the unreachable sentence.
TEST_F(FirstRun, AnAppWithNothingToReadFailsInItsJob) {
    std::int64_t nameless = repo().apps.insertApp("", std::nullopt, AppKind::mine, {"us"}, "");
    // Declared outside the macro because the assertion wraps its statement in a block of its own.
    std::int64_t id = 0;
    ASSERT_NO_THROW(id = w().keywords().startFirstRun(nameless));
    Job done = waitJob(id);
    EXPECT_EQ(done.kind, "firstrun");
    EXPECT_EQ(done.status, "failed");
    EXPECT_EQ(done.message, std::string(firstRunUnreachable));
    EXPECT_EQ(suggestedRows(nameless), 0);
}

TEST_F(FirstRun, AFirstRunOrCheckUnderWayIsJoined) {
    std::int64_t app = addTrackedApp({"us"});
    CellRunParams run;
    run.store = "ios";
    run.since = "2026-12-15T12:00:00Z";
    struct Case {
        std::string kind;
        const CellRunParams* params;  // a check run has parameters; an indexing probe's run has none
    };
    for (const auto& c : std::vector<Case>{{"firstrun", nullptr}, {"check", &run}, {"check", nullptr}}) {
        const std::string label = c.kind + (c.params ? " with parameters" : " without parameters");
        // The row is written directly, with no worker behind it, so it stays active until the test
        // closes it.
        std::int64_t running = repo().jobs.createJob(app, c.kind, 0, std::string("Working"), c.params);
        // A newer active job of a kind that must not be joined: picking simply the app's latest
        // job would return this one.
        repo().jobs.createJob(app, "brainstorm", 0, std::string("Asking for ideas"));
        int before = count("SELECT COUNT(*) FROM jobs");
        EXPECT_EQ(w().keywords().startFirstRun(app), running) << label;
        EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), before) << label;
        // Ends both rows; otherwise the next case could join the job left by this one.
        db().run("UPDATE jobs SET status='done'", {});
    }
}

TEST_F(FirstRun, TwoFacadesStartingAtOnceShareOneJob) {
    std::int64_t app = bareApp("Lumo: Rain Sounds", {"us"});
    // The gate keeps the job alive through all three starts. Without it the job could end before
    // the second call, which might then rightly start another.
    auto gate = std::make_shared<Gate>();
    holdHints(gate);
    // A second facade over the same file: its own connection, as another
    // process has.
    auto other = std::make_unique<Wrenlow>(dbPath(), client, ai, secrets, ascTransport);
    // Each thread waits until both have arrived, so the two starts overlap as closely as possible.
    std::latch go(2);
    std::int64_t a = 0, b = 0;
    std::thread one([&] {
        go.arrive_and_wait();
        a = w().keywords().startFirstRun(app);
    });
    std::thread two([&] {
        go.arrive_and_wait();
        b = other->keywords().startFirstRun(app);
    });
    one.join();
    two.join();
    EXPECT_EQ(a, b);
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs WHERE kind='firstrun'"), 1);
    EXPECT_EQ(w().keywords().startFirstRun(app), a);  // still running: the same job again
    // Either facade may be the one running the job, and waitJob asks only the first one's
    // background work. The second is therefore polled on its own, and is idle before it is
    // destroyed.
    gate->release();
    while (other->background().runsJob(a)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (w().background().runsJob(a)) waitJob(a);
    other.reset();
}

TEST_F(FirstRun, AnAppWithoutMarketsFindsPhrasesAndChecksNone) {
    std::int64_t app = bareApp("Lumo: Rain Sounds", {});
    Job done = waitJob(w().keywords().startFirstRun(app));
    EXPECT_EQ(done.status, "done");
    int found = suggestedRows(app);
    ASSERT_GT(found, 0);
    // No markets means no cells, so the total is 0 although phrases were stored, and the sentence
    // about ranks is left out.
    EXPECT_EQ(done.message, "Found " + counted(found, "phrase") + " and checked 0 of 0");
    auto seen = messages();
    ASSERT_FALSE(seen.empty());
    // The opening line names United States even though the app has no market. The pattern allows
    // the singular, for a run that finds one phrase.
    EXPECT_TRUE(
        std::regex_match(seen.front(), std::regex("Checking [0-9]+ phrases? \u00B7 United States first")))
        << seen.front();
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps WHERE id=? AND last_checked IS NOT NULL", {app}), 0);
}

TEST_F(FirstRun, ChecksTheFirstMarketFirstAndSaysWhereTheAppRanks) {
    // The app is first in every search of the fixture, so every checked
    // phrase ranks in the first market.
    std::int64_t app = addTrackedApp({"us", "gb"});
    Job done = waitJob(w().keywords().startFirstRun(app));
    ASSERT_EQ(done.status, "done") << done.message.value_or("");
    int found = suggestedRows(app);
    ASSERT_GT(found, 0);
    EXPECT_LE(found, Starter::suggestedCount);
    // Each phrase is one cell per market, but only the first market is named for ranks. With 5
    // phrases in two markets it reads "checked 10 of 10" and "rank for 5 in United States", and
    // progress and total are both 10.
    EXPECT_EQ(done.message, "Found " + counted(found, "phrase") + " and checked " +
                                std::to_string(2 * found) + " of " + std::to_string(2 * found) +
                                ". You already rank for " + std::to_string(found) + " in United States");
    EXPECT_EQ(done.progress, 2 * found);
    EXPECT_EQ(done.total, 2 * found);
    // Every US cell before any GB cell, each cell once.
    std::vector<std::string> cells;
    // The opening curly quote picks out the lines for single cells; the line that opens the checks
    // has a number in that place.
    for (const auto& m : messages())
        if (m.rfind("Checking \u201C", 0) == 0) cells.push_back(m);
    ASSERT_EQ(int(cells.size()), 2 * found);
    // A cell line ends in its market code, so comparing the last two characters finds the first
    // British cell.
    auto firstGB = std::find_if(cells.begin(), cells.end(), [](const std::string& m) {
        return m.size() > 2 && m.compare(m.size() - 2, 2, "GB") == 0;
    });
    // With 5 phrases the first GB line must be at index 5 of 10: exactly the 5 US cells come
    // before it.
    EXPECT_EQ(firstGB - cells.begin(), found);
    // A set drops duplicates, so equal sizes prove that no pair of phrase and market was checked
    // twice.
    EXPECT_EQ(std::set<std::string>(cells.begin(), cells.end()).size(), cells.size());
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps WHERE id=? AND last_checked IS NOT NULL", {app}), 1);
}

TEST_F(FirstRun, AStopWhileWaitingForTheExpansionStopsTheJob) {
    std::int64_t app = bareApp("Lumo: Rain Sounds", {"us"});
    auto gate = std::make_shared<Gate>();
    holdHints(gate);
    std::int64_t id = w().keywords().startFirstRun(app);
    while (!gate->reached()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The stop is stored while the hints request is still held, so the job can only meet it with
    // the first pick already in the table. It is addressed by app and kind, not by job id.
    repo().jobs.requestStop(app, std::string("firstrun"));
    gate->release();
    Job done = waitJob(id);
    EXPECT_EQ(done.status, "stopped");
    EXPECT_EQ(done.message, "Stopped");
    EXPECT_GT(suggestedRows(app), 0);  // what the first pick stored stays
}

TEST_F(FirstRun, PhrasesTheExpansionCouldNotStoreAreLogged) {
    testsupport::TempDir logs;
    Log::shared().configure(logs.path(), "app");
    std::int64_t app = bareApp("Lumo: Rain Sounds", {"us"});
    auto gate = std::make_shared<Gate>();
    holdHints(gate);
    std::int64_t id = w().keywords().startFirstRun(app);
    // The first pick is stored before the expansion asks for hints; from then
    // on the database refuses new phrases.
    while (!gate->reached()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Counted while the gate is closed, so the expansion cannot have added anything yet; this is
    // the number that must be unchanged at the end.
    const int first = suggestedRows(app);
    ASSERT_GT(first, 0);
    // ABORT makes every insert into keywords fail, on any connection to this file. The text is
    // only the error message; the disk has nothing to do with it.
    db().exec(
        "CREATE TRIGGER no_phrases BEFORE INSERT ON keywords BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    gate->release();
    Job done = waitJob(id);
    // A failed expansion costs the run its extra phrases, not its result: the job goes on with
    // those from the first pick.
    EXPECT_EQ(done.status, "done") << done.message.value_or("");
    EXPECT_EQ(suggestedRows(app), first);
    int warnings = 0;
    for (const auto& line : Log::shared().tail(100))
        if (line.find(" WARN ") != std::string::npos &&
            line.find("first run of app " + std::to_string(app) +
                      ": the phrases Apple suggests were not added: ") != std::string::npos)
            ++warnings;
    // One warning for the whole expansion, not one for each refused phrase.
    EXPECT_EQ(warnings, 1);
}

class FirstRunOffline : public FirstRun {
protected:
    // Through the mock transport an override runs on the client's side, so a TransportError it
    // throws arrives there as a lost connection. Over loopback it would be thrown inside the
    // server's handler instead.
    bool loopback() const override { return false; }
};

TEST_F(FirstRunOffline, TwoOfflineCellsFailTheJobWithTheSentence) {
    std::int64_t app = bareApp("Lumo: Rain Sounds", {"us"});
    // Both the web search page and the Search API are cut off, so neither can stand in for the
    // other. The hints path still answers, so phrases can be found before the checks fail.
    for (const char* prefix : {"/us/iphone/search", "/search"})
        stores.override_(prefix, [](const std::string&) -> HTTPResponse {
            throw TransportError(TransportError::Code::notConnectedToInternet, "", "offline");
        });
    Job done = waitJob(w().keywords().startFirstRun(app));
    EXPECT_EQ(done.status, "failed");
    std::smatch m;
    std::string message = done.message.value_or("");
    ASSERT_TRUE(
        std::regex_match(message, m,
                         std::regex("No internet connection\\. Nothing was changed; check again when you are "
                                    "back online\\. Checked 0 of ([0-9]+); Check now picks up the rest\\.")))
        << message;
    // The captured number is the total of cells. It must be at least 2, or the run could not have
    // met the two offline cells this test is about.
    EXPECT_GE(std::stoi(m[1]), 2);
}

TEST_F(FirstRunOffline, FailedChecksAreCountedAndNothingIsStamped) {
    std::int64_t app = bareApp("Lumo: Rain Sounds", {"us"});
    // The same two routes as in the offline test, but here they answer with an error status
    // instead of throwing. Such failures are counted cell by cell and the run goes on to its end,
    // so the job is "done" and not "failed".
    for (const char* prefix : {"/us/iphone/search", "/search"})
        stores.override_(prefix, [](const std::string&) { return HTTPResponse{500, {}, "busy"}; });
    Job done = waitJob(w().keywords().startFirstRun(app));
    EXPECT_EQ(done.status, "done");
    int found = suggestedRows(app);
    ASSERT_GT(found, 0);
    // With a single market the cells equal the phrases: 5 phrases give "checked 0 of 5 (5 failed;
    // ...)".
    EXPECT_EQ(done.message, "Found " + counted(found, "phrase") + " and checked 0 of " +
                                std::to_string(found) + " (" + std::to_string(found) +
                                " failed; Check now tries them again)");
    // A run in which no check succeeded must leave last_checked null, so the app does not pass for
    // checked.
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps WHERE id=? AND last_checked IS NOT NULL", {app}), 0);
}

TEST_F(FirstRun, CheckingLineNamesThePhraseAndTheUpperCaseMarket) {
    // The market goes in as "us" and comes out as "US".
    // ChecksTheFirstMarketFirstAndSaysWhereTheAppRanks depends on this form, both on the opening
    // quote and on the code at the very end.
    EXPECT_EQ(KeywordWork::firstRunCheckingLine("photo editor", "us"),
              "Checking \u201Cphoto editor\u201D \u00B7 US");
}

}  // namespace
