// The main road end to end over loopback HTTP on a real database file:
// adding apps by link, id and name with their listing, adding keywords, and
// a check run that writes one reading per cell.
#include <nlohmann/json.hpp>

#include "FacadeTestSupport.h"
#include "FileModes.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/TrackedApp.h"

using namespace facadetest;

namespace {

// Many tests here count whole tables, such as 6 checks or 3 keywords. Those numbers hold only if
// the database is empty when a test starts, so SetUp must not add rows of its own.
class MainRoad : public FacadeTest {
protected:
    void SetUp() override { open(true); }
};

// There is no SetUp because the test must choose the moment the database opens: it first checks
// that the data folder is absent, then lets the log run ahead of open().
class FreshDataFolder : public FacadeTest {};

// The window configures its log before it opens the database, and the
// facade makes the store cache beside it: at umask 000 none of the three
// folders may be left open to other users, whichever was made first.
TEST_F(FreshDataFolder, TheDataFolderItsLogsAndCacheArePrivateWhoeverMakesThemFirst) {
    const std::filesystem::path data = dir.path() / "data";
    // If the folder existed already, its mode would come from whoever made it and the check below
    // would prove nothing about the log or the facade.
    ASSERT_FALSE(std::filesystem::exists(data));
    {
        // Umask 0 takes nothing away from the mode a folder is created with. Under a umask of 077,
        // a folder asked for with 0777 would come out as 0700 and hide the mistake; here it would
        // stay 0777 and fail the test.
        testsupport::ScopedUmask everyone(0);
        Log log;
        log.configure(data / "logs", "app");
        log.write("INFO", "first line");
        open(true);
    }
    // The empty name stands for the data folder itself, since joining an empty path adds nothing
    // but a separator.
    for (const auto* folder : {"", "logs", "cache"})
        EXPECT_EQ(testsupport::permissionsOf(data / folder), 0700u) << "data/" << folder;
}

TEST_F(MainRoad, AddsAnAppByNameAndReadsItsListing) {
    // The market list is tidied on the way in: " GB" is trimmed and lower-cased to "gb", and "zz"
    // is dropped, which leaves us and gb in the order given. The final true asks for the listing
    // read that is found as a job below.
    std::int64_t id =
        w().keywords().addApp("lumen", AppKind::mine, std::vector<std::string>{"us", " GB", "zz"},
                              "Edits photos", std::nullopt, true);
    auto app = repo().apps.app(id);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->storeId, "1000000001");
    EXPECT_EQ(app->markets, (std::vector<std::string>{"us", "gb"}));
    EXPECT_EQ(app->genreId, 6008);
    auto jobs = repo().jobs.jobs(id, false, 10);
    ASSERT_EQ(jobs.size(), 1u);
    Job job = waitJob(jobs[0].id);
    EXPECT_EQ(job.kind, "fetch");
    EXPECT_EQ(job.status, "done");
    EXPECT_EQ(job.message, "Listing read");
    // The row is loaded again because the copy above was taken before the job was waited for and
    // would not show what the job wrote.
    app = repo().apps.app(id);
    EXPECT_EQ(app->name, "Lumen Photo Editor");
    EXPECT_EQ(app->subtitle, "Filters, crop & retouch");
    EXPECT_EQ(app->ratingCount, 1250);  // the larger of the lookup's and the page's counts
    // The comparison is exact, so it needs the clock to give the same text here as when the job
    // stored its time.
    EXPECT_EQ(app->lastFetched, Clock::nowISO());
    auto listings = repo().listings.listings(id);
    // The entry is asserted to exist before the lookups with [], which on a map would insert an
    // empty listing for a missing locale.
    ASSERT_EQ(listings.count("en-US"), 1u);
    EXPECT_EQ(listings["en-US"].source, "store");
    EXPECT_EQ(listings["en-US"].description, "Edit photos with filters.\nCrop, retouch and share.");
}

TEST_F(MainRoad, AddsByLinkInTheLinksCountryAndByIdOnlyOnce) {
    std::string link = server.base() + "/jp/app/pixelbay/id1000000002";
    std::int64_t id = w().keywords().addApp(link, AppKind::competitor, std::vector<std::string>{"us"}, "",
                                            std::nullopt, false);
    // The link says jp while the market list says us, so this one request shows that the link's
    // country decides where the app is looked up.
    EXPECT_EQ(stores.count("/lookup?id=1000000002&country=jp"), 1);
    auto app = repo().apps.app(id);
    EXPECT_EQ(app->name, "PixelBay");
    EXPECT_EQ(app->kind, AppKind::competitor);
    EXPECT_EQ(app->ratingCount, 3460);
    EXPECT_TRUE(repo().jobs.jobs(id, false, 10).empty());

    // The same app again by its bare id: the row stays, only its kind changes.
    std::int64_t again =
        w().keywords().addApp("1000000002", AppKind::mine, std::nullopt, "other", std::nullopt, true);
    EXPECT_EQ(again, id);
    EXPECT_EQ(repo().apps.app(id)->kind, AppKind::mine);
    // The brief sent with the second call, "other", is dropped: the stored one stays empty.
    EXPECT_EQ(repo().apps.app(id)->brief, "");
    // The second call asked for a listing read, yet an app that is already tracked queues none.
    EXPECT_TRUE(repo().jobs.jobs(id, false, 10).empty());
    // This is still the one lookup from the first call, so the bare id was answered from the
    // stored row.
    EXPECT_EQ(stores.count("/lookup"), 1);
}

TEST_F(MainRoad, TrackingOneOfTheUsersOwnAppsAsACompetitorMakesItOne) {
    std::int64_t id = w().keywords().addApp("1000000002", AppKind::mine, std::vector<std::string>{"us"}, "",
                                            std::nullopt, false);
    ASSERT_EQ(repo().apps.app(id)->kind, AppKind::mine);
    EXPECT_EQ(w().keywords().addApp("1000000002", AppKind::competitor, std::nullopt, "", std::nullopt, true),
              id);
    EXPECT_EQ(repo().apps.app(id)->kind, AppKind::competitor);
    // The kind is changed in place in both directions, so the app keeps its id and there is no
    // second row for it.
    EXPECT_EQ(repo().apps.apps().size(), 1u);
    EXPECT_TRUE(repo().jobs.jobs(id, false, 10).empty());
    EXPECT_EQ(w().keywords().addApp("1000000002", AppKind::mine, std::nullopt, "", std::nullopt, true), id);
    EXPECT_EQ(repo().apps.app(id)->kind, AppKind::mine);
}

TEST_F(MainRoad, RefusesNeverTrackAndUnknownNames) {
    // The list holds a bundle id while the call below gives a store id, so the refusal depends on
    // tying the two together before the app is saved.
    repo().settings.setKV("never_track", R"(["com.lumen.photo"])");
    EXPECT_EQ(
        testsupport::errorOf<Error>([&] {
            w().keywords().addApp("1000000001", AppKind::competitor, std::nullopt, "", std::nullopt, false);
        }),
        "This app is on your Never track list (Settings \u2192 Never track). Remove it there to track it.");
    EXPECT_TRUE(repo().apps.apps().empty());
    // Both kinds of search have to come up empty. The page is cut to 40 characters, too few to
    // hold a result, and the JSON search reports zero; with just one replaced, the other could
    // still find an app.
    stores.override_("/us/iphone/search", [](const std::string&) {
        return HTTPResponse{200, {}, fixture("appstore-search.html").substr(0, 40)};
    });
    stores.override_("/search", [](const std::string&) {
        return HTTPResponse{200, {}, R"({"resultCount":0,"results":[]})"};
    });
    EXPECT_EQ(testsupport::errorOf<Error>([&] {
                  w().keywords().addApp("nothing like it", AppKind::mine, std::vector<std::string>{}, "",
                                        std::nullopt, false);
              }),
              "No app found for \"nothing like it\".");
}

TEST_F(MainRoad, AddedKeywordsAndACheckRunWriteOneReadingPerCell) {
    std::int64_t app = addTrackedApp({"us", "gb", "de"});
    std::int64_t editor = w().keywords().addKeyword(app, "photo editor", "all", "listing", {}, std::nullopt);
    // Storefront and phrase are normalised: " DE" becomes "de" and "  Foto  FILTER " becomes "foto
    // filter". The blank gb phrase is not stored, so gb falls back to the keyword itself.
    std::int64_t filter = w().keywords().addKeyword(app, "filter", "english", "idea",
                                                    {{" DE", "  Foto  FILTER "}, {"gb", " "}}, "cheap");
    EXPECT_EQ(repo().keywords.terms(filter), (std::map<std::string, std::string>{{"de", "foto filter"}}));
    // The phrase matches regardless of case, so the existing id comes back in place of a second
    // keyword.
    EXPECT_EQ(w().keywords().addKeyword(app, "Photo Editor", "local", "idea", {}, std::nullopt), editor);

    std::int64_t job = w().checks().runCheck(app, std::nullopt, std::nullopt, false);
    Job done = waitJob(job);
    EXPECT_EQ(done.status, "done");
    // Six cells are two keywords in three markets. "photo editor" has scope all; "filter" has
    // scope english, which gives us and gb, and its own German phrase adds de.
    EXPECT_EQ(done.message, "Checked 6 of 6");
    EXPECT_EQ(done.progress, 6);
    EXPECT_EQ(done.total, 6);
    ASSERT_TRUE(done.detail);
    EXPECT_EQ(done.detail->done, 6);
    EXPECT_EQ(done.detail->left, 0);
    EXPECT_GT(done.detail->hintCalls, 0);

    EXPECT_EQ(count("SELECT COUNT(*) FROM checks"), 6);
    auto rows = db().query("SELECT * FROM checks WHERE keyword_id=? AND storefront='de'", {filter});
    ASSERT_EQ(rows.size(), 1u);
    const Row& row = rows[0];
    EXPECT_EQ(row.str("term"), "foto filter");
    EXPECT_EQ(row.str("store"), "ios");
    EXPECT_EQ(row.str("source"), "check");
    EXPECT_EQ(row.str("day"), Clock::day(Clock::now()));
    EXPECT_EQ(row.str("checked_at"), Clock::nowISO());
    EXPECT_EQ(row.int_("rank"), 1);
    EXPECT_EQ(row.int_("results_seen"), 5);
    // These columns are read as optionals, so the checks ask whether a value is present, not
    // whether it is non-zero: a stored 0 would pass, a NULL would not. The note must be NULL.
    EXPECT_TRUE(row.int_("ratings_proxy"));
    EXPECT_TRUE(row.int_("difficulty"));
    EXPECT_TRUE(row.str("verdict"));
    EXPECT_TRUE(row.str("reason"));
    EXPECT_TRUE(row.int_("autocomplete"));
    EXPECT_TRUE(row.int_("autocomplete_est"));
    EXPECT_TRUE(row.str("autocomplete_note"));
    EXPECT_FALSE(row.str("note"));
    auto top = nlohmann::json::parse(*row.str("top_apps"));
    ASSERT_EQ(top.size(), 5u);
    // The checked app heads the stored list, which agrees with rank 1, and the list's 5 entries
    // agree with results_seen.
    EXPECT_EQ(top[0]["id"], "1000000001");
    EXPECT_EQ(repo().apps.app(app)->lastChecked, Clock::nowISO());

    // A second unforced run on the same day reads nothing from the stores.
    int searches = stores.count("/us/iphone/search") + stores.count("/gb/iphone/search");
    // Limiting the run to "US", matched despite its case, leaves two cells, one per keyword. Cells
    // already read that day still count as checked in the message.
    EXPECT_EQ(
        waitJob(w().checks().runCheck(app, std::vector<std::string>{"US"}, std::nullopt, false)).message,
        "Checked 2 of 2");
    EXPECT_EQ(stores.count("/us/iphone/search") + stores.count("/gb/iphone/search"), searches);
    // The repeat adds no rows: a cell keeps one reading for the day.
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks"), 6);
}

// A keyword and its local phrases are written together: a phrase that
// cannot be stored leaves neither the keyword nor the other phrases.
TEST_F(MainRoad, AKeywordAndItsPhrasesAreStoredTogetherOrNotAtAll) {
    std::int64_t app = addTrackedApp({"us", "de", "fr"});
    // The trigger refuses just the fr phrase. The de phrase comes first both as written and in
    // sorted order, so there is earlier work that has to be rolled back.
    db().exec(
        "CREATE TRIGGER no_fr BEFORE INSERT ON terms WHEN NEW.storefront='fr' BEGIN SELECT "
        "RAISE(ABORT,'no'); END");
    EXPECT_THROW(w().keywords().addKeyword(app, "photo editor", "all", "idea",
                                           {{"de", "fotoeditor"}, {"fr", "retouche"}}, std::nullopt),
                 DBError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM terms"), 0);
    // Repeating the same call shows that the trigger alone caused the failure and that the failed
    // attempt left nothing behind to block a new one.
    db().exec("DROP TRIGGER no_fr");
    std::int64_t id = w().keywords().addKeyword(app, "photo editor", "all", "idea",
                                                {{"de", "fotoeditor"}, {"fr", "retouche"}}, std::nullopt);
    EXPECT_EQ(repo().keywords.terms(id),
              (std::map<std::string, std::string>{{"de", "fotoeditor"}, {"fr", "retouche"}}));
}

// A phrase typed or sent on purpose that the first run had only suggested
// becomes a kept keyword of the section asked for; a first run suggesting a
// phrase that is kept already, or adding over a listing phrase, moves nothing.
TEST_F(MainRoad, AddingAPhraseThatIsOnlyASuggestionKeepsIt) {
    std::int64_t app = addTrackedApp({"us"});
    const std::string suggested(suggestedSection);
    // The rows are seeded through the repository, so their sections are set directly and the
    // facade's rules first apply in the calls below.
    std::int64_t habit =
        repo().keywords.addKeyword(app, "habit tracker", "all", suggested, std::string("from the listing"));
    std::int64_t streak = repo().keywords.addKeyword(app, "streak", "all", suggested);
    std::int64_t daily = repo().keywords.addKeyword(app, "daily goals", "all", "listing");

    // The untidy phrase is matched to the suggested row, and its section alone moves to idea. The
    // scope "english" and the missing reason in this call do not overwrite what is stored.
    EXPECT_EQ(w().keywords().addKeyword(app, " Habit  Tracker", "english", "idea", {}, std::nullopt), habit);
    auto kept = repo().keywords.keyword(habit);
    EXPECT_EQ(kept->section, "idea");
    EXPECT_EQ(kept->scope, "all");  // what else it had stays
    EXPECT_EQ(kept->why, "from the listing");

    EXPECT_EQ(w().keywords().addKeyword(app, "streak", "all", suggested, {}, std::nullopt), streak);
    EXPECT_EQ(repo().keywords.keyword(streak)->section, suggested);
    // This relies on the earlier call having moved the phrase to idea: suggesting it again must
    // not push it back.
    EXPECT_EQ(w().keywords().addKeyword(app, "habit tracker", "all", suggested, {}, std::nullopt), habit);
    EXPECT_EQ(repo().keywords.keyword(habit)->section, "idea");
    EXPECT_EQ(w().keywords().addKeyword(app, "daily goals", "all", "idea", {}, std::nullopt), daily);
    EXPECT_EQ(repo().keywords.keyword(daily)->section, "listing");
    // Four adds over three known phrases created no new row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 3);
}

TEST_F(MainRoad, GooglePlayRunFillsRatingCountsFromDetailPages) {
    std::int64_t app = addTrackedApp({"us"});
    repo().apps.updateApp(app, {.playPackage = "com.pixelbay.editor"});
    w().keywords().addKeyword(app, "photo editor", "all", "listing", {}, std::nullopt);
    Job done = waitJob(w().checks().runPlayCheck(app, std::nullopt, false));
    EXPECT_EQ(done.status, "done");
    EXPECT_EQ(done.message, "Checked 1 of 1 on Google Play");
    auto row = db().one("SELECT * FROM checks WHERE store='play'");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->int_("rank"), 2);
    EXPECT_EQ(row->str("verdict"), "win");
    EXPECT_EQ(row->str("reason"), "Google Play rank #2 of 4 seen");
    EXPECT_EQ(row->str("demand_source"), "none");
    auto top = StoreApp::listFromJson(nlohmann::json::parse(*row->str("top_apps")));
    // The stored list is read back through StoreApp's own parser, which also shows that the saved
    // JSON is in the form it accepts.
    ASSERT_TRUE(top);
    EXPECT_EQ((*top)[0].ratingCount, 23456);
    // Four detail pages match the 4 results seen, one for each app in the list, not just the
    // tracked one.
    EXPECT_EQ(stores.count("/store/apps/details"), 4);
    // Google Play runs leave the app's last-check time alone.
    EXPECT_FALSE(repo().apps.app(app)->lastChecked);
}

}  // namespace
