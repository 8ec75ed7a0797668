// Building starter keywords on a real database with the stores served over
// loopback: the listing choice, the fetch of a missing listing, storing the
// pick, never suggesting a tracked phrase twice, and the expansion's AI
// ideas and stop.
#include <nlohmann/json.hpp>

#include "FacadeTestSupport.h"
#include "stillbrook/db/DBError.h"
#include "stillbrook/facade/OutsideReadError.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/scoring/Brands.h"

using namespace facadetest;

namespace {

// Path of the App Store's search hints, used to count requests; some tests append a query to look
// for one term.
constexpr const char* hintsPath = "/WebObjects/MZSearchHints.woa/";

class Starters : public FacadeTest {
protected:
    // The word list is set through Brands and not through an object of the fixture, so each
    // fixture here sets the words its phrases need before it opens the facade.
    void SetUp() override {
        Brands::useDictionary({"photo", "photos", "editor", "edit", "filters", "filter", "crop", "retouch",
                               "share", "sleep", "sounds", "rain", "calm", "noise", "white"});
        open(true);
    }
    // Creates an app without a store id, so there is no store page to fetch and starters can come
    // only from what is stored. The fixed text "Rain sounds for sleep" is not used as a listing
    // description, but it does reach the AI prompt.
    std::int64_t appWithout(const std::string& name, std::optional<std::string> subtitle, std::string locale,
                            std::vector<std::string> markets = {"us"}) {
        std::int64_t id = repo().apps.insertApp(name, std::nullopt, AppKind::mine, markets,
                                                "Rain sounds for sleep", std::nullopt, subtitle);
        db().run("UPDATE apps SET primary_locale=? WHERE id=?", {locale, id});
        return id;
    }
    // Fields left out are stored as absent, which lets a test see what starterListing fills in
    // from elsewhere.
    void listing(std::int64_t app, std::string locale, std::optional<std::string> name,
                 std::optional<std::string> subtitle = std::nullopt,
                 std::optional<std::string> keywords = std::nullopt,
                 std::optional<std::string> description = std::nullopt) {
        repo().listings.saveListing(
            app, Listing{std::move(locale), "store", std::move(name), std::move(subtitle),
                         std::move(keywords), std::move(description), std::nullopt, Clock::nowISO()});
    }
    // Keeps to the "suggested" section, so keywords that a test added itself as "idea" are not
    // counted.
    std::vector<std::string> suggested(std::int64_t app) {
        std::vector<std::string> labels;
        for (const auto& k : repo().keywords.keywords(app, true))
            if (k.section == "suggested") labels.push_back(k.label);
        return labels;
    }
};

// An unknown id is answered with empty results and no exception, before any store request or
// write.
TEST_F(Starters, AMissingAppGivesNothingAndAsksNothing) {
    EXPECT_TRUE(w().keywords().buildStarters(424242, std::nullopt).empty());
    EXPECT_FALSE(w().keywords().starterListing(424242));
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 0);
    EXPECT_EQ(stores.count("/"), 0);
}

TEST_F(Starters, ListingChoice) {
    std::int64_t app = appWithout("Lumo: Rain", std::string("App subtitle"), "de-DE");
    // With no listing stored, the app's own row stands in: its name, its subtitle and its primary
    // locale, without keywords or description.
    auto bare = w().keywords().starterListing(app);
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, (Starter::ListingText{"Lumo: Rain", std::string("App subtitle"), std::nullopt,
                                           std::nullopt, "de-DE"}));

    listing(app, "fr-FR", std::string("Lumo FR"), std::nullopt, std::nullopt, std::string("Sons de pluie"));
    // Neither stored locale is the primary de-DE. English is preferred then, although the French
    // listing was stored first.
    listing(app, "en-GB", std::string("Lumo: Rain Sounds"), std::nullopt, std::string("rain,sleep"));
    auto chosen = w().keywords().starterListing(app);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->locale, "en-GB");
    EXPECT_EQ(chosen->name, "Lumo: Rain Sounds");
    EXPECT_EQ(chosen->subtitle, "App subtitle");  // the app's, as the listing has none
    EXPECT_EQ(chosen->keywords, "rain,sleep");
    EXPECT_EQ(chosen->description, "Sons de pluie");  // borrowed from another locale

    // This listing has only a name, yet it wins over the fuller en-GB one because its locale is
    // the app's primary one.
    listing(app, "de-DE", std::string("Lumo DE"));
    EXPECT_EQ(w().keywords().starterListing(app)->locale, "de-DE");  // the primary locale first
    // Keywords are not borrowed: en-GB still has "rain,sleep", but the chosen listing has none.
    // Only the description was taken from another locale above.
    EXPECT_EQ(w().keywords().starterListing(app)->keywords, std::nullopt);
}

// No name, no listing and no store id leave nothing to mine and nothing to fetch, so the build
// throws instead of returning an empty list.
TEST_F(Starters, AnEmptyNameWithoutListingFailsWithTheSentence) {
    std::int64_t app = appWithout("", std::nullopt, "en-US");
    EXPECT_EQ(
        testsupport::errorOf<OutsideReadError>([&] { w().keywords().buildStarters(app, std::nullopt); }),
        std::string(firstRunUnreachable));
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 0);
}

TEST_F(Starters, FetchesAMissingListingStoresThePickAndNeverRepeatsIt) {
    // This app has a store id but no stored listing, so the build has to fetch one before it can
    // mine phrases.
    std::int64_t app = addTrackedApp({"us"});
    repo().keywords.addKeyword(app, "photo filters", "all", "idea");
    std::int64_t hidden = repo().keywords.addKeyword(app, "crop photos", "all", "idea");
    // A hidden keyword still counts as tracked; without that, a phrase the user put away would
    // come back as a suggestion.
    repo().keywords.updateKeyword(hidden, std::nullopt, true);

    auto ids = w().keywords().buildStarters(app, std::nullopt);
    EXPECT_EQ(repo().listings.listings(app).count("en-US"), 1u);  // fetched first
    ASSERT_FALSE(ids.empty());
    // Twelve is the most that one build stores; insertSuggested applies the limit.
    EXPECT_LE(ids.size(), 12u);
    auto labels = suggested(app);
    // One new row for each returned id, so no id stands for a keyword that was tracked before.
    EXPECT_EQ(labels.size(), ids.size());
    for (const auto& label : labels) {
        EXPECT_NE(label, "photo filters");
        EXPECT_NE(label, "crop photos");
    }
    // Every suggestion carries a reason in "why" and applies to all markets through its scope.
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM keywords WHERE section='suggested' AND scope='all' AND why IS NOT NULL"),
        int(ids.size()));
    EXPECT_GT(stores.count(hintsPath), 0);
    EXPECT_GT(stores.count("/us/iphone/search"), 0);

    int lookups = stores.count("/lookup");
    auto again = w().keywords().buildStarters(app, std::nullopt);
    EXPECT_EQ(stores.count("/lookup"), lookups);  // a stored listing is not fetched again
    // The first build's phrases are tracked by now, so the second build may only return other ids.
    // The row count below is therefore the plain sum of both.
    for (auto id : again) EXPECT_EQ(std::find(ids.begin(), ids.end(), id), ids.end());
    EXPECT_EQ(suggested(app).size(), ids.size() + again.size());
}

// No store id means no lookup, and the empty market list makes the build fall back to the us
// store.
TEST_F(Starters, AnAppWithoutStoreIdIsMinedFromNameAndSubtitle) {
    std::int64_t app = appWithout("Lumo: Rain Sounds", std::string("White noise for sleep"), "en-US", {});
    // The store offers the mined phrase back, which supports "rain sounds" as a suggestion.
    stores.setHints("rain sounds", {"rain sounds", "rain sounds for sleep"});
    auto ids = w().keywords().buildStarters(app, std::nullopt);
    EXPECT_EQ(stores.count("/lookup"), 0);
    EXPECT_GT(stores.count(std::string(hintsPath)), 0);
    auto labels = suggested(app);
    EXPECT_EQ(labels.size(), ids.size());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "rain sounds"), labels.end());
    // An app without markets asks the United States store.
    EXPECT_GT(stores.count("/us/iphone/search"), 0);
}

TEST_F(Starters, InsertSuggestedStoresTwelveAndReusesTrackedLabels) {
    std::int64_t app = addTrackedApp();
    std::int64_t tracked = repo().keywords.addKeyword(app, "rain sounds", "all", "idea");
    std::vector<Starter::Candidate> candidates;
    // Differs from the tracked label in case and has a double space, but must still be recognized
    // as the same phrase.
    candidates.push_back(Starter::Candidate{"Rain  Sounds", {Starter::Source::name}, 1.0});
    // Fifteen candidates in all, three more than are stored.
    for (int i = 0; i < 14; ++i)
        candidates.push_back(
            Starter::Candidate{"phrase " + std::to_string(i), {Starter::Source::subtitle}, 0.5});
    auto ids = w().keywords().insertSuggested(app, candidates);
    ASSERT_EQ(ids.size(), 12u);
    // A candidate that is already tracked returns the existing keyword's id in its place, and no
    // second row is written.
    EXPECT_EQ(ids[0], tracked);
    // The reused keyword takes one of the twelve places but stays in its "idea" section, so only
    // "phrase 0" to "phrase 10" are new rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE section='suggested'"), 11);
    // The reason text is made from the candidate's source, here the subtitle.
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE label='phrase 0' AND why='In your subtitle'"), 1);
    EXPECT_TRUE(w().keywords().insertSuggested(app, {}).empty());
}

// The rows are written one by one: a failure keeps those stored before it,
// and the error counts them.
TEST_F(Starters, AFailedRowKeepsTheRowsStoredBeforeIt) {
    std::int64_t app = appWithout("Lumo: Rain Sounds", std::string("White noise for sleep"), "en-US");
    // Makes the database itself refuse one label, so the failure strikes in the middle of the
    // writes.
    db().exec(
        "CREATE TRIGGER no_boom BEFORE INSERT ON keywords WHEN NEW.label='boom' "
        "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    std::vector<Starter::Candidate> candidates;
    // "boom" is third: two rows are stored before it, and "sleep aid" after it is never reached.
    for (const char* phrase : {"rain sounds", "white noise", "boom", "sleep aid"})
        candidates.push_back(Starter::Candidate{phrase, {Starter::Source::subtitle}, 0.5});
    std::string sentence;
    // Caught by hand because the sentence is checked, not just the type. An exception of another
    // type would leave the test and fail it.
    try {
        w().keywords().insertSuggested(app, candidates);
        ADD_FAILURE() << "the insert went through";
    } catch (const PartlyWrittenError& error) {
        sentence = PlainError::describe(error);
    }
    EXPECT_TRUE(sentence.ends_with(" 2 suggested keywords were stored before the failure; they stay."))
        << sentence;
    // The cause is kept in the sentence ahead of the count, so the user learns both why it failed
    // and what remains.
    EXPECT_NE(sentence.find("disk is full"), std::string::npos) << sentence;
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE section='suggested'"), 2);
    // A failure on the first row is the cause alone.
    EXPECT_THROW(
        w().keywords().insertSuggested(app, {Starter::Candidate{"boom", {Starter::Source::subtitle}, 0.5}}),
        DBError);
}

TEST_F(Starters, AStopRequestBeforeTheFirstSeedAsksTheStoreNothing) {
    std::int64_t app = appWithout("Lumo: Rain Sounds", std::string("White noise for sleep"), "en-US");
    // The stop is requested before the expansion starts, so its first look at the job must already
    // end it.
    db().run("INSERT INTO jobs(app_id,kind,status,total,created,stop_requested) VALUES(?,?,?,?,?,1)",
             {app, std::string("test"), std::string("running"), 0, Clock::nowISO()});
    std::int64_t job = count("SELECT MAX(id) FROM jobs");
    auto listingText = *w().keywords().starterListing(app);
    auto mined = Starter::extract(listingText);
    auto report = w().keywords().expandStarters(app, listingText, mined, "us", {}, 15, job);
    EXPECT_EQ(stores.count("/"), 0);
    // A stopped expansion returns the mined candidates unchanged and not an empty list, so the
    // caller can still use them.
    EXPECT_EQ(report.candidates, mined);
    EXPECT_EQ(report.searches, 0);
    EXPECT_EQ(report.hintCalls, 0);
}

class StarterIdeas : public Starters {
protected:
    void SetUp() override {
        Brands::useDictionary({"sleep", "sounds", "rain", "calm", "noise", "white", "for", "storm", "ocean"});
        // The transport answers everything with a 500, so ideas can come only from the stub below.
        // The runner must be in place before open for the facade to use it.
        ai = std::make_shared<AIRunner>(std::make_shared<MockTransport>([](const HTTPRequest&) {
                                            return HTTPResponse{500, {}, ""};
                                        }),
                                        1, nullptr, nullptr);
        ai->stub = [this](const std::string& prompt) {
            // The stub may be called on another thread than the test's, so the list of prompts is
            // guarded.
            std::lock_guard guard(promptLock);
            prompts.push_back(prompt);
            return answer;
        };
        open(true);
    }
    std::mutex promptLock;
    std::vector<std::string> prompts;
    // Read when the stub is called, so a test sets it after SetUp and before expandStarters.
    std::string answer;
};

TEST_F(StarterIdeas, IdeasCountOnlyWhenTheStoreOffersThemBack) {
    std::int64_t app = appWithout("Lumo: Rain Sounds", std::string("White noise for sleep"), "en-US");
    // Of the four entries one is kept and two are dropped. The entry whose phrase is the number 7
    // is skipped and appears in neither count.
    answer = nlohmann::json{{"ideas",
                             {{{"phrase", "Rain Noise"}, {"why", "a"}},
                              {{"phrase", 7}},
                              {{"phrase", "sleep rain"}},
                              {{"phrase", "privacy policy"}}}}}
                 .dump();
    stores.setHints("rain noise", {"white noise", "noise for rain", "rain noise"});
    // The store answers "sleep rain" with an unrelated phrase only, so that idea is dropped.
    stores.setHints("sleep rain", {"ocean waves"});
    auto listingText = *w().keywords().starterListing(app);
    auto report = w().keywords().expandStarters(app, listingText, Starter::extract(listingText), "us", {}, 2,
                                                std::nullopt);
    EXPECT_EQ(report.aiKept, 1);
    EXPECT_EQ(report.aiDropped, 2);  // not offered back, and junk (asked nothing)
    // "privacy policy" is rejected by its wording alone and must not cost a store request.
    EXPECT_EQ(stores.count(std::string(hintsPath) + "wa/hints?clientApplication=Software&term=privacy"), 0);
    const Starter::Candidate* idea = nullptr;
    for (const auto& c : report.candidates)
        if (c.sources.count(Starter::Source::ai)) idea = &c;
    ASSERT_TRUE(idea);
    // Positions start at 0: "white noise" is 0 and "noise for rain" is 1. The latter matches
    // because word order and "for" do not change the key, so it counts ahead of the exact phrase
    // at 2.
    EXPECT_EQ(idea->hintPosition, 1);  // "noise for rain" shares its key
    EXPECT_EQ(idea->hintPrefix, "rain noise");
    // The 2 passed to expandStarters is the limit for searches.
    EXPECT_LE(report.searches, 2);
    ASSERT_EQ(prompts.size(), 1u);
    // The text stored with the app is part of the prompt, although the chosen listing has no
    // description.
    EXPECT_NE(prompts[0].find("Rain sounds for sleep"), std::string::npos);
}

TEST_F(StarterIdeas, AnAnswerWithoutAnArrayOfObjectsGivesNoIdeas) {
    std::int64_t app = appWithout("Lumo: Rain Sounds", std::string("White noise for sleep"), "en-US");
    // The ideas are bare strings and not objects with a phrase. They are ignored without an error
    // and are not counted as dropped.
    answer = R"({"ideas":["rain noise"]})";
    auto listingText = *w().keywords().starterListing(app);
    auto report = w().keywords().expandStarters(app, listingText, Starter::extract(listingText), "us", {}, 0,
                                                std::nullopt);
    EXPECT_EQ(report.aiKept + report.aiDropped, 0);
    EXPECT_EQ(report.searches, 1);  // probes 0 still makes the rival search
}

// The AI answers only once the gate opens; the gate outlives the fixture, as
// an abandoned run may end after the test.
struct Gate {
    std::mutex lock;
    std::condition_variable opened;
    // Read and written only under the lock. Because the state is kept here, a waiter that arrives
    // after release passes at once instead of missing the notification.
    bool open = false;
    void release() {
        std::lock_guard guard(lock);
        open = true;
        opened.notify_all();
    }
};

class SlowIdeas : public Starters {
protected:
    void SetUp() override {
        Brands::useDictionary({"sleep", "sounds", "rain", "noise", "white", "for"});
        ai = std::make_shared<AIRunner>(std::make_shared<MockTransport>([](const HTTPRequest&) {
                                            return HTTPResponse{500, {}, ""};
                                        }),
                                        1, nullptr, nullptr);
        // Captures a copy of the shared pointer and not this: the call may still be waiting when
        // the fixture is destroyed, and the copy keeps the gate alive.
        ai->stub = [gate = gate](const std::string&) {
            std::unique_lock guard(gate->lock);
            // The condition is checked again after each wake-up, so a spurious one does not let
            // the answer through early.
            gate->opened.wait(guard, [&] { return gate->open; });
            // A usable answer, so a count of zero in the tests below comes from its lateness and
            // not from its content.
            return std::string(R"({"ideas":[{"phrase":"rain noise"}]})");
        };
        open(true);
    }
    // Opens the gate even after a failed assertion; otherwise the thread inside the stub would
    // wait forever.
    void TearDown() override { gate->release(); }
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

TEST_F(SlowIdeas, ALateAnswerIsNotUsed) {
    std::int64_t app = appWithout("Lumo: Rain Sounds", std::string("White noise for sleep"), "en-US");
    // Shortened so that the test is quick. The gate opens only in TearDown, so the answer cannot
    // arrive within any wait.
    w().keywords().starterIdeasWait = std::chrono::milliseconds(50);
    auto listingText = *w().keywords().starterListing(app);
    auto report = w().keywords().expandStarters(app, listingText, Starter::extract(listingText), "us", {}, 1,
                                                std::nullopt);
    EXPECT_EQ(report.aiKept + report.aiDropped, 0);
    // The idea's phrase was never checked with the store, which shows that the late answer was not
    // picked up after the wait either.
    EXPECT_EQ(stores.count(std::string(hintsPath) + "wa/hints?clientApplication=Software&term=rain%20noise"),
              0);
}

TEST_F(SlowIdeas, AJobsStopEndsTheWaitForIdeas) {
    // The full 45-second wait: only the stop can end it this soon.
    std::int64_t app = appWithout("Lumo: Rain Sounds", std::string("White noise for sleep"), "en-US");
    db().run("INSERT INTO jobs(app_id,kind,status,total,created) VALUES(?,?,?,?,?)",
             {app, std::string("test"), std::string("running"), 0, Clock::nowISO()});
    std::int64_t job = count("SELECT MAX(id) FROM jobs");
    // Sets the stop while a search is being served, which puts it after the first hints and during
    // the wait for ideas. The 500 makes that search fail, so it is not counted in report.searches.
    auto stopThenFail = [this, job](const std::string&) {
        db().run("UPDATE jobs SET stop_requested=1 WHERE id=?", {job});
        return HTTPResponse{500, {}, ""};
    };
    // Both search paths are overridden, so the stop is set whichever of them the expansion asks
    // first.
    stores.override_("/us/iphone/search", stopThenFail);
    stores.override_("/search", stopThenFail);
    auto listingText = *w().keywords().starterListing(app);
    auto report =
        w().keywords().expandStarters(app, listingText, Starter::extract(listingText), "us", {}, 15, job);
    EXPECT_EQ(report.aiKept + report.aiDropped, 0);
    EXPECT_EQ(report.searches, 0);
    EXPECT_GT(report.hintCalls, 0);  // the hints came before the stop
}

}  // namespace
