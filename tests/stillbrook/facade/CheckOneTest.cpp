// One App Store cell read through the fake stores on loopback HTTP: what the
// reading keeps of the search, when a stored reading of the day stands in for
// a new one, and the refusal for an app that is not there.
#include <nlohmann/json.hpp>

#include "Errors.h"
#include "FacadeTestSupport.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/checks/private/Readings.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TrackedApp.h"

using namespace facadetest;

namespace {

class CheckOne : public FacadeTest {
protected:
    void SetUp() override { open(true); }

    CheckWork::CheckTarget cellOf(std::int64_t app, const std::string& label) {
        std::int64_t keyword = repo().keywords.addKeyword(app, label);
        for (auto& target : w().checks().checkTargets(app, std::nullopt, std::vector<std::int64_t>{keyword}))
            return target;
        ADD_FAILURE() << "no cell for " << label;
        return {};
    }

    // The Search API's answer of `n` apps, none of them the tracked one.
    static std::string apiAnswer(int n) {
        nlohmann::json results = nlohmann::json::array();
        for (int i = 1; i <= n; ++i) {
            results.push_back({{"wrapperType", "software"},
                               {"kind", "software"},
                               {"trackId", 2000000000 + i},
                               {"trackName", "Other Editor " + std::to_string(i)},
                               {"artistName", "Studio " + std::to_string(i)},
                               {"userRatingCount", 100 * i},
                               {"averageUserRating", 4.0},
                               {"bundleId", "com.other.editor" + std::to_string(i)}});
        }
        return nlohmann::json{{"resultCount", n}, {"results", results}}.dump();
    }

    // The web search page fails as a page the reader cannot use (no
    // connection problem), so the Search API's order stands, with a note.
    void webPageFailsAndTheAPIAnswers(int n) {
        stores.override_("/us/iphone/search", [](const std::string&) {
            HTTPResponse broken;
            broken.status = 500;
            return broken;
        });
        std::string body = apiAnswer(n);
        stores.override_("/search", [body](const std::string&) {
            HTTPResponse ok;
            ok.status = 200;
            ok.headers["content-type"] = "application/json";
            ok.body = body;
            return ok;
        });
    }
};

TEST_F(CheckOne, AnAppThatIsNotThereIsRefusedBeforeAnyStoreRequest) {
    std::int64_t app = addTrackedApp();
    CheckWork::CheckTarget cell = cellOf(app, "photo editor");
    const int before = stores.count("/");
    try {
        w().checks().checkOne(app + 100, cell, false);
        ADD_FAILURE() << "no refusal";
    } catch (const std::exception& error) {
        EXPECT_EQ(PlainError::describe(error), "No app.");
    }
    EXPECT_EQ(stores.count("/"), before);
    EXPECT_EQ(count("SELECT count(*) FROM checks"), 0);
}

TEST_F(CheckOne, ASecondUnforcedCheckOfTheDayIsTheStoredReadingAndAForcedOneAsksAgain) {
    std::int64_t app = addTrackedApp();
    CheckWork::CheckTarget cell = cellOf(app, "photo editor");
    CheckRecord first = w().checks().checkOne(app, cell, false);
    const int asked = stores.count("/");
    CheckRecord again = w().checks().checkOne(app, cell, false);
    EXPECT_EQ(stores.count("/"), asked) << "the stored reading answers without the store";
    EXPECT_NE(again.id, 0) << "read back with its row id";
    EXPECT_EQ(again.rank, first.rank);
    w().checks().checkOne(app, cell, true);
    EXPECT_GT(stores.count("/"), asked);
    EXPECT_EQ(count("SELECT count(*) FROM checks"), 1);
}

// A reading of today that an import wrote is not reused: the check asks the
// store and its reading takes the row's place, as a check's.
TEST_F(CheckOne, AnImportedReadingOfTodayIsNotReused) {
    std::int64_t app = addTrackedApp();
    CheckWork::CheckTarget cell = cellOf(app, "photo editor");
    CheckRecord imported = facade::newReading(cell, "ios", Clock::today());
    imported.rank = 77;
    imported.resultsSeen = 150;
    repo().readings.saveCheck(imported, "import");
    const int before = stores.count("/");

    CheckRecord fresh = w().checks().checkOne(app, cell, false);
    EXPECT_GT(stores.count("/"), before);
    EXPECT_EQ(fresh.rank, 1) << "the fixture's search lists the app first";
    EXPECT_EQ(count("SELECT count(*) FROM checks"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM checks WHERE source='check' AND rank=1"), 1);
}

// Forty results without the app: no rank, all forty seen, ten kept; the
// failed web page is the reading's note.
TEST_F(CheckOne, FortyResultsWithoutTheAppKeepTenAndTheSearchsNote) {
    std::int64_t app = addTrackedApp();
    CheckWork::CheckTarget cell = cellOf(app, "photo editor");
    webPageFailsAndTheAPIAnswers(40);
    CheckRecord reading = w().checks().checkOne(app, cell, true);
    EXPECT_FALSE(reading.rank);
    EXPECT_EQ(reading.resultsSeen, 40);
    ASSERT_EQ(reading.topApps.size(), 10u);
    EXPECT_EQ(reading.topApps.front().id, "2000000001");
    EXPECT_EQ(reading.topApps.back().id, "2000000010");
    ASSERT_TRUE(reading.note);
    EXPECT_TRUE(reading.note->starts_with("Web search page failed (")) << *reading.note;
    EXPECT_TRUE(reading.note->ends_with("); used the Search API order")) << *reading.note;
    EXPECT_TRUE(reading.difficulty);
    EXPECT_TRUE(reading.verdict);

    auto stored = repo().readings.history(cell.keyword.id, "us", "ios");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].topApps.size(), 10u);
    EXPECT_EQ(stored[0].note, reading.note);
}

TEST_F(CheckOne, SevenResultsAreAllKeptAndASearchWithoutNotesStoresNone) {
    std::int64_t app = addTrackedApp();
    CheckWork::CheckTarget cell = cellOf(app, "photo editor");
    CheckRecord plain = w().checks().checkOne(app, cell, true);
    EXPECT_FALSE(plain.note);
    EXPECT_EQ(count("SELECT count(*) FROM checks WHERE note IS NULL"), 1);

    webPageFailsAndTheAPIAnswers(7);
    CheckRecord seven = w().checks().checkOne(app, cell, true);
    EXPECT_EQ(seven.resultsSeen, 7);
    EXPECT_EQ(seven.topApps.size(), 7u);
}

TEST(CheckNotes, JoinedWithAMiddleDotBetweenThem) {
    EXPECT_EQ(facade::joinedNotes({}), std::nullopt);
    EXPECT_EQ(facade::joinedNotes({"one"}), "one");
    EXPECT_EQ(facade::joinedNotes({"first note", "second note"}), "first note \u00b7 second note");
}

}  // namespace

namespace {

// A reading handed to the facade whole (the demo's and the snapshots' road)
// meets the rule of every stored reading: it lands only while its keyword is
// there and still holds the phrase that was searched in that market.
TEST_F(CheckOne, AReadingHandedInWholeIsStoredOnlyForThePhraseItSearched) {
    const std::int64_t app = addTrackedApp({"us", "de"});
    const std::int64_t keyword = repo().keywords.addKeyword(app, "collage");
    const std::int64_t gone = repo().keywords.addKeyword(app, "gone");
    repo().keywords.removeKeyword(gone);
    repo().keywords.setTerm(keyword, "de", "kollage", "manual");
    auto reading = [&](std::int64_t id, const std::string& storefront, const std::string& term) {
        CheckRecord check;
        check.keywordId = id;
        check.storefront = storefront;
        check.store = "ios";
        check.day = "2026-12-01";
        check.term = term;
        check.rank = 3;
        check.resultsSeen = 30;
        return check;
    };
    const std::string discarded = CheckWork::ReadingDiscarded().what();
    struct Case {
        CheckRecord check;
        bool stored;
    };
    const Case cases[] = {
        {reading(keyword, "us", "collage"), true},        {reading(keyword, "de", "kollage"), true},
        {reading(keyword, "de", "collage"), false},  // that market searches its own phrase
        {reading(keyword, "us", "collage maker"), false}, {reading(gone, "us", "gone"), false},
    };
    int stored = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.check.storefront + " " + c.check.term);
        if (c.stored) {
            w().checks().saveCheck(c.check, "check");
            ++stored;
        } else {
            EXPECT_EQ(testsupport::errorOf<CheckWork::ReadingDiscarded>(
                          [&] { w().checks().saveCheck(c.check, "check"); }),
                      discarded);
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM checks"), stored);
    }
}

}  // namespace
