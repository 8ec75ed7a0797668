// Apps, folders, keywords, local phrases and the phrase rule.
#include "RepoFixture.h"

#include <stdexcept>

#include "stillbrook/db/DBError.h"
#include "stillbrook/db/Denylist.h"
#include "stillbrook/model/MissingRow.h"

namespace repotest {
namespace {

// Checks the stores for apps, folders, keywords and local phrases by writing through their methods
// and reading back through other methods or raw SQL. Raw SQL serves where the stored form itself
// matters, and also to create states the stores would not write, such as equal sort numbers, an
// unknown folder kind or a table that has gone. Rows build on one another: an app comes before its
// keywords, and a keyword before its phrases and checks. Several tests rely on exact row counts
// and sort numbers, so an extra insert in their setup changes what they expect.
class RepoAppsTest : public RepoTest {};

TEST_F(RepoAppsTest, InsertAppStoresGivenValuesAndDefaults) {
    // The arguments are positional. After the brief come the folder id, subtitle, developer, icon,
    // rating count, rating, category and bundle id, so two swapped texts would still compile and
    // only the checks below would notice.
    int64_t first = repo().apps.insertApp("Photo Lab", std::string("123"), AppKind::competitor, {"us", "de"},
                                          "brief", std::nullopt, std::string("Edit photos"),
                                          std::string("Acme"), std::string("https://example.com/i.png"), 42,
                                          4.5, std::string("Photo"), std::string("com.acme.lab"));
    int64_t second = addApp("Second");
    auto app = repo().apps.app(first);
    // Stops the test here if there is no row, because the lines below dereference the optional.
    ASSERT_TRUE(app);
    EXPECT_EQ(app->storeId, "123");
    EXPECT_EQ(app->name, "Photo Lab");
    EXPECT_EQ(app->subtitle, "Edit photos");
    EXPECT_EQ(app->iconURL, "https://example.com/i.png");
    EXPECT_EQ(app->ratingCount, 42);
    EXPECT_EQ(app->rating, 4.5);
    EXPECT_EQ(app->kind, AppKind::competitor);
    EXPECT_EQ(app->markets, (std::vector<std::string>{"us", "de"}));
    EXPECT_EQ(app->bundleId, "com.acme.lab");
    EXPECT_EQ(app->autoCheck, AutoCheck::default_);
    EXPECT_EQ(app->primaryLocale, "en-US");
    EXPECT_FALSE(app->allowMCPPublish);
    EXPECT_EQ(app->sort, 1);
    EXPECT_FALSE(app->created.empty());
    EXPECT_EQ(repo().apps.app(second)->sort, 2);
    // Reads the column directly, since a round trip through app() would also pass if writing and
    // reading shared another format. The markets are stored as compact JSON text in the given
    // order.
    EXPECT_EQ(db().scalar("SELECT markets FROM apps WHERE id=?", {first}).string(), R"(["us","de"])");

    // The argument's type picks the lookup: a string is matched against the store id, an int64_t
    // against the row id. Both give an empty optional when nothing matches.
    EXPECT_EQ(repo().apps.app(std::string("123"))->id, first);
    EXPECT_FALSE(repo().apps.app(std::string("999")));
    EXPECT_FALSE(repo().apps.app(int64_t(999)));
}

TEST_F(RepoAppsTest, AppsListBrainstormThenCompetitorsThenOwnBySortThenId) {
    int64_t mine = addApp("Mine", AppKind::mine);
    int64_t rival = addApp("Rival", AppKind::competitor);
    int64_t idea = addApp("Idea", AppKind::brainstorm);
    int64_t rival2 = addApp("Rival 2", AppKind::competitor);
    // The four inserts took sorts 1 to 4 in turn. Moving the second rival from 4 to 0 puts it
    // ahead of the first, which has 2, while the idea with sort 3 must still lead the list: kind
    // outranks sort.
    repo().apps.updateApp(rival2, {.sort = 0});

    std::vector<int64_t> ids;
    for (const auto& app : repo().apps.apps()) ids.push_back(app.id);
    EXPECT_EQ(ids, (std::vector<int64_t>{idea, rival2, rival, mine}));

    ids.clear();
    // The filter by kind keeps the same order within the kind.
    for (const auto& app : repo().apps.apps(AppKind::competitor)) ids.push_back(app.id);
    EXPECT_EQ(ids, (std::vector<int64_t>{rival2, rival}));
}

TEST_F(RepoAppsTest, EqualSortPositionsBreakTiesById) {
    // Two writers adding at once can give two rows one sort; every list stays stable by id.
    int64_t a1 = addApp("A1");
    int64_t a2 = addApp("A2");
    int64_t a3 = addApp("A3");
    int64_t f1 = repo().apps.createFolder("F1", AppKind::mine);
    int64_t f2 = repo().apps.createFolder("F2", AppKind::mine);
    int64_t k1 = repo().keywords.addKeyword(a1, "one");
    int64_t k2 = repo().keywords.addKeyword(a1, "two", "all", "listing");
    int64_t k3 = repo().keywords.addKeyword(a1, "three");
    int64_t k4 = repo().keywords.addKeyword(a1, "four", "all", "listing");
    // Flattens the sorts behind the stores' back, since normal inserts hand out rising numbers.
    // After this only the id can separate rows of one group.
    db().exec("UPDATE apps SET sort=5; UPDATE folders SET sort=5; UPDATE keywords SET sort=5");

    std::vector<int64_t> apps, folders, keywords;
    for (const auto& x : repo().apps.apps()) apps.push_back(x.id);
    for (const auto& x : repo().apps.folders()) folders.push_back(x.id);
    for (const auto& x : repo().keywords.keywords(a1, true)) keywords.push_back(x.id);
    EXPECT_EQ(apps, (std::vector<int64_t>{a1, a2, a3}));
    EXPECT_EQ(folders, (std::vector<int64_t>{f1, f2}));
    // The listing section comes before the idea section even on equal sorts, so k2 and k4 lead
    // although k1 is older. Within each section the lower id goes first.
    EXPECT_EQ(keywords, (std::vector<int64_t>{k2, k4, k1, k3}));

    // A new row takes the largest stored sort plus one.
    EXPECT_EQ(repo().apps.app(addApp("A4"))->sort, 6);
    int64_t f3 = repo().apps.createFolder("F3", AppKind::competitor);
    // The new folder gets 5 + 1 = 6, the highest sort of the three, yet is first in the list
    // because competitor folders come before own ones.
    EXPECT_EQ(repo().apps.folders().front(), (Folder{f3, "F3", AppKind::competitor, 6}));
    EXPECT_EQ(repo().keywords.keyword(repo().keywords.addKeyword(a1, "five"))->sort, 6);
    EXPECT_EQ(repo().keywords.keyword(repo().keywords.addKeyword(a2, "five"))->sort,
              1);  // one sequence per app
}

// Each field of a change lands in its own column, as the stored format has
// it, and no other column moves.
TEST_F(RepoAppsTest, EachChangeFieldWritesItsOwnColumnOnly) {
    const int64_t folder = repo().apps.createFolder("F", AppKind::mine);
    // One row per field: the change that sets it alone, the column it belongs to and the raw value
    // expected there. Enum values are stored as words, the flag as 1 and the market list as JSON
    // text. A new field of AppChange needs a row here to be covered.
    struct Case {
        AppChange change;
        const char* column;
        SQLValue stored;
    } cases[] = {
        {{.storeId = "123"}, "store_id", "123"},
        {{.name = "New"}, "name", "New"},
        {{.subtitle = "Sub"}, "subtitle", "Sub"},
        {{.developer = "Dev"}, "developer", "Dev"},
        {{.iconURL = "https://i.example/a.png"}, "icon_url", "https://i.example/a.png"},
        {{.ratingCount = 42}, "rating_count", 42},
        {{.rating = 4.5}, "rating", 4.5},
        {{.category = "Photo"}, "category", "Photo"},
        {{.genreId = 6008}, "genre_id", 6008},
        {{.kind = AppKind::competitor}, "kind", "competitor"},
        {{.folderId = folder}, "folder_id", folder},
        {{.markets = std::vector<std::string>{"gb", "de"}}, "markets", R"(["gb","de"])"},
        {{.brief = "A brief"}, "brief", "A brief"},
        {{.autoCheck = AutoCheck::default_}, "auto_check", "default"},
        {{.autoCheck = AutoCheck::biweekly}, "auto_check", "biweekly"},
        {{.sort = 9}, "sort", 9},
        {{.lastChecked = "2026-03-01T00:00:00Z"}, "last_checked", "2026-03-01T00:00:00Z"},
        {{.lastFetched = "2026-03-02T00:00:00Z"}, "last_fetched", "2026-03-02T00:00:00Z"},
        {{.bundleId = "com.b"}, "bundle_id", "com.b"},
        {{.playPackage = "com.p"}, "play_package", "com.p"},
        {{.ascAccountId = 7}, "asc_account_id", 7},
        {{.ascAppId = "A1"}, "asc_app_id", "A1"},
        {{.allowMCPPublish = true}, "allow_mcp_publish", 1},
        {{.revenueCatKey = "proj"}, "revenuecat_key", "proj"},
        {{.primaryLocale = "de-DE"}, "primary_locale", "de-DE"},
        {{.supportURL = "https://s.example"}, "support_url", "https://s.example"},
        {{.privacyURL = "https://p.example"}, "privacy_url", "https://p.example"},
        {{.termsURL = "https://t.example"}, "terms_url", "https://t.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        // A fresh app for each case, so that a value written by an earlier case cannot hide in the
        // row taken as the starting point.
        const int64_t id = addApp("Old");
        const Row before = *db().one("SELECT * FROM apps WHERE id=?", {id});
        repo().apps.updateApp(id, c.change);
        const Row after = *db().one("SELECT * FROM apps WHERE id=?", {id});
        EXPECT_EQ(after[c.column], c.stored);
        // Walks the columns that SELECT * returned, so a column added to the table later is
        // compared without a change here. Values are matched by column name, and the column under
        // test is skipped because it was checked above.
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (after.name(i) == c.column) continue;
            EXPECT_EQ(after.value(i), before[after.name(i)]) << after.name(i);
        }
        // updateApp does nothing for a change that calls itself empty, so empty() has to take
        // notice of each field. One that it overlooked would fail in its own case.
        EXPECT_FALSE(c.change.empty());
    }
}

TEST_F(RepoAppsTest, AChangeLandsTogetherAndLeavesUnsetFieldsAsStored) {
    const int64_t folder = repo().apps.createFolder("F", AppKind::mine);
    const int64_t id = addApp("Old name");
    // Lays down stored values so that the second change can show three outcomes: the package is
    // overwritten, the folder is emptied, and the subtitle, check time and support address stay.
    repo().apps.updateApp(id, {.subtitle = "Kept",
                               .folderId = folder,
                               .lastChecked = "2026-03-01T00:00:00Z",
                               .playPackage = "com.old",
                               .supportURL = "https://kept.example"});

    // Naming folderId with std::nullopt is a change in itself and clears the column. Leaving the
    // field out, as for subtitle, keeps what is stored.
    repo().apps.updateApp(id, {.name = "New name",
                               .kind = AppKind::competitor,
                               .folderId = std::nullopt,
                               .markets = std::vector<std::string>{"gb"},
                               .brief = "A brief",
                               .autoCheck = AutoCheck::weekly,
                               .playPackage = "com.x",
                               .allowMCPPublish = true});
    auto app = repo().apps.app(id);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->name, "New name");
    EXPECT_EQ(app->kind, AppKind::competitor);
    EXPECT_FALSE(app->folderId);  // set to none: emptied
    EXPECT_EQ(app->markets, std::vector<std::string>{"gb"});
    EXPECT_EQ(app->brief, "A brief");
    EXPECT_EQ(app->autoCheck, AutoCheck::weekly);
    EXPECT_TRUE(app->allowMCPPublish);
    EXPECT_EQ(app->playPackage, "com.x");
    // Not named: as stored.
    EXPECT_EQ(app->subtitle, "Kept");
    EXPECT_EQ(app->lastChecked, "2026-03-01T00:00:00Z");
    EXPECT_EQ(app->supportURL, "https://kept.example");

    // An empty text is a value of its own, apart from none.
    repo().apps.updateApp(id, {.playPackage = std::string()});
    // Compared as a raw SQL value to tell an empty text from NULL.
    EXPECT_EQ(db().scalar("SELECT play_package FROM apps WHERE id=?", {id}), SQLValue(""));

    // A change that sets nothing runs nothing, not even for an app that does not exist.
    EXPECT_TRUE(AppChange{}.empty());
    EXPECT_NO_THROW(repo().apps.updateApp(999, AppChange{}));
}

TEST_F(RepoAppsTest, NeverTrackListRefusesInsertAndUpdate) {
    // The three entries cover three kinds of match: the start of a name, a bundle id prefix ending
    // in a star, and a store id. "Acme" catches "Acme Photo" but not "Photo by Acme", and
    // "com.acme.*" catches com.acme.photo but not com.acmephoto, because the dot is part of the
    // prefix.
    repo().apps.setNeverTrack(NeverTrack({"Acme", "com.acme.*", "555"}));
    int64_t before = db().scalar("SELECT COUNT(*) FROM apps").int_().value();

    // Each case varies the name, store id, bundle id or kind passed to the same insert. A
    // brainstorm entry may carry a listed name, so the second case differs from the first in its
    // kind alone.
    struct Case {
        const char* what;
        std::string name;
        std::optional<std::string> storeId;
        std::optional<std::string> bundleId;
        AppKind kind;
        bool refused;
    } cases[] = {
        {"listed name", "Acme Photo", std::nullopt, std::nullopt, AppKind::mine, true},
        {"listed name of a brainstorm entry", "Acme Photo", std::nullopt, std::nullopt, AppKind::brainstorm,
         false},
        {"listed store id", "Other", std::string("555"), std::nullopt, AppKind::competitor, true},
        {"listed bundle prefix", "Other", std::nullopt, std::string("com.acme.photo"), AppKind::mine, true},
        {"unlisted", "Photo by Acme", std::string("556"), std::string("com.acmephoto"), AppKind::mine, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.refused) {
            // Written as try and catch because the sentence is checked as well as the type. The
            // failure line inside the try is reached only when the insert returns normally.
            try {
                repo().apps.insertApp(c.name, c.storeId, c.kind, {"us"}, "", std::nullopt, std::nullopt,
                                      std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt, c.bundleId);
                ADD_FAILURE() << "not refused";
            } catch (const RefusalError& e) {
                EXPECT_EQ(e.description(), Denylist::refusal);
            }
        } else {
            EXPECT_NO_THROW(repo().apps.insertApp(c.name, c.storeId, c.kind, {"us"}, "", std::nullopt,
                                                  std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt,
                                                  std::nullopt, c.bundleId));
        }
    }
    // Two of the five cases are accepted, the brainstorm entry and the unlisted app. A refused
    // insert must leave no row behind.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM apps").int_().value(), before + 2);
}

TEST_F(RepoAppsTest, RefusalSentenceIsExact) {
    EXPECT_EQ(
        Denylist::refusal,
        "This app is on your Never track list (Settings \u2192 Never track). Remove it there to track it.");
    // The entry is in small letters and the bundle id below in capitals, so the refusal also shows
    // that letter case is ignored.
    repo().apps.setNeverTrack(NeverTrack({"com.acme.photo"}));
    try {
        repo().apps.insertApp("Photo", std::nullopt, AppKind::mine, {"us"}, "", std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt,
                              std::string("COM.ACME.PHOTO"));
        ADD_FAILURE() << "not refused";
    } catch (const RefusalError& e) {
        // The full sentence is repeated here instead of using the constant, so what() is held to
        // the exact text the user reads.
        EXPECT_STREQ(
            e.what(),
            "This app is on your Never track list (Settings \u2192 Never track). Remove it there to track "
            "it.");
    }
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM apps").int_(), 0);
}

TEST_F(RepoAppsTest, UpdateAppRefusesListedValuesAndChangesNothing) {
    int64_t idea = addApp("Idea", AppKind::brainstorm);
    int64_t mine = addApp("Mine");
    repo().apps.setNeverTrack(NeverTrack({"Acme", "555", "com.acme.app"}));

    // A brainstorm entry may take a listed name (the stored kind decides).
    EXPECT_NO_THROW(repo().apps.updateApp(idea, {.name = "Acme niche", .kind = AppKind::mine}));
    EXPECT_EQ(repo().apps.app(idea)->name, "Acme niche");
    // Listed store id on the row that has just become an own app. It is refused, and the name
    // given above stays.
    EXPECT_THROW(repo().apps.updateApp(idea, {.storeId = "555"}), RefusalError);

    // The brief is harmless in itself, but it travels with a refused name. The check comes before
    // any write, so the brief must still be empty below.
    EXPECT_THROW(repo().apps.updateApp(mine, {.name = "ACME Photo", .brief = "b"}), RefusalError);
    EXPECT_THROW(repo().apps.updateApp(mine, {.bundleId = "com.acme.app"}), RefusalError);
    // The Play package is held against the same entry as the bundle id, again without regard to
    // case.
    EXPECT_THROW(repo().apps.updateApp(mine, {.playPackage = "COM.acme.app"}), RefusalError);
    auto app = repo().apps.app(mine);
    EXPECT_EQ(app->name, "Mine");
    EXPECT_EQ(app->brief, "");
    EXPECT_FALSE(app->storeId);
    EXPECT_FALSE(app->playPackage);
}

TEST_F(RepoAppsTest, DeleteAppCascadesButKeepsJobs) {
    int64_t app = addApp();
    int64_t kw = repo().keywords.addKeyword(app, "photo editor");
    // Gives the keyword a phrase, and the check below gives it a reading, so the delete has rows
    // to remove two levels below the app.
    repo().keywords.setTerm(kw, "de", "fotoeditor", "manual");
    CheckRecord check;
    check.keywordId = kw;
    check.storefront = "us";
    check.day = "2026-01-01";
    check.term = "photo editor";
    repo().readings.saveCheck(check, "check");
    int64_t job = repo().jobs.createJob(app, "check", 1);

    repo().apps.deleteApp(app);
    EXPECT_FALSE(repo().apps.app(app));
    EXPECT_FALSE(repo().keywords.keyword(kw));
    // Counting the whole table is enough here, since this app's keyword owned the only rows in it.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM terms").int_(), 0);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM checks").int_(), 0);
    // A job outlives its app, so code that lists jobs must expect an app id that no longer leads
    // to an app.
    EXPECT_TRUE(repo().jobs.job(job));
    EXPECT_NO_THROW(repo().apps.deleteApp(app));  // gone already: nothing happens
}

TEST_F(RepoAppsTest, FoldersSortRenameAndDelete) {
    int64_t a = repo().apps.createFolder("Work", AppKind::mine);
    int64_t b = repo().apps.createFolder("Rivals", AppKind::competitor);
    // The last argument is the folder id. The app is placed in the folder so that deleting the
    // folder later has a link to clear.
    int64_t app = repo().apps.insertApp("In folder", std::nullopt, AppKind::mine, {"us"}, "", a);
    repo().apps.renameFolder(a, "Main");

    auto folders = repo().apps.folders();
    ASSERT_EQ(folders.size(), 2u);
    // The competitor folder leads although its sort is 2 and the other's is 1. Renaming changed
    // the name only, so the first folder keeps its sort.
    EXPECT_EQ(folders[0], (Folder{b, "Rivals", AppKind::competitor, 2}));
    EXPECT_EQ(folders[1], (Folder{a, "Main", AppKind::mine, 1}));

    repo().apps.deleteFolder(a);
    EXPECT_EQ(repo().apps.folders().size(), 1u);
    // Deleting a folder must not take its apps along: the app stays and only loses its folder.
    auto kept = repo().apps.app(app);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->folderId);
}

TEST_F(RepoAppsTest, FolderRowWithUnknownKindReadsAsMine) {
    // Written with raw SQL because createFolder takes an AppKind and cannot produce this text. The
    // capital C is enough to make the kind unknown: the stored word is matched exactly, and what
    // does not match falls back to mine.
    db().run("INSERT INTO folders(name,kind,sort) VALUES('x','Competitor',3)");
    auto folders = repo().apps.folders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].kind, AppKind::mine);
    EXPECT_EQ(folders[0].sort, 3);
}

TEST_F(RepoAppsTest, AddKeywordNormalisesAndFindsDuplicates) {
    int64_t app = addApp();
    int64_t other = addApp("Other");
    int64_t first =
        repo().keywords.addKeyword(app, "  Photo   EDITOR ", "all", "idea", std::string("why not"));
    EXPECT_EQ(repo().keywords.keyword(first)->label, "photo editor");
    EXPECT_EQ(repo().keywords.keyword(first)->sort, 1);
    EXPECT_EQ(repo().keywords.keyword(first)->why, "why not");

    // The phrase is normalised before the lookup, so other letters find the same row. Adding a
    // duplicate is no error: it returns the existing id and inserts nothing.
    EXPECT_EQ(repo().keywords.addKeyword(app, "PHOTO EDITOR"), first);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM keywords").int_(), 1);

    int64_t second = repo().keywords.addKeyword(app, "collage");
    EXPECT_EQ(repo().keywords.keyword(second)->sort, 2);
    // A phrase is unique within one app only. The other app gets its own row, with its own sort
    // sequence starting at 1.
    int64_t elsewhere = repo().keywords.addKeyword(other, "photo editor");
    EXPECT_NE(elsewhere, first);
    EXPECT_EQ(repo().keywords.keyword(elsewhere)->sort, 1);
}

TEST_F(RepoAppsTest, AddKeywordForMissingAppNamesTheApp) {
    try {
        repo().keywords.addKeyword(999, "photo");
        ADD_FAILURE() << "no error";
    } catch (const MissingRowError& e) {
        // The sentence names the id that was asked for, so a caller can show it as it stands.
        EXPECT_EQ(e.plainSentence(), "There is no app 999 (it may have been removed). Nothing was changed.");
    }
    // Listing the keywords of an app that does not exist gives an empty list, not an error.
    EXPECT_TRUE(repo().keywords.keywords(999, true).empty());
}

TEST_F(RepoAppsTest, KeywordsListListingFirstAndHideHidden) {
    int64_t app = addApp();
    int64_t a = repo().keywords.addKeyword(app, "alpha");
    int64_t b = repo().keywords.addKeyword(app, "beta", "all", "listing");
    int64_t c = repo().keywords.addKeyword(app, "gamma");
    // The optional arguments are label, hidden, section and scope. The section is passed as
    // std::nullopt and must stay "idea", while the new label is normalised as on insert.
    repo().keywords.updateKeyword(c, std::string("  Gamma  Ray "), true, std::nullopt, std::string("local"));

    std::vector<int64_t> ids;
    // The flag says whether hidden keywords are included. With it the hidden one keeps its normal
    // place by section and sort, and without it the row drops out.
    for (const auto& k : repo().keywords.keywords(app, true)) ids.push_back(k.id);
    EXPECT_EQ(ids, (std::vector<int64_t>{b, a, c}));
    ids.clear();
    for (const auto& k : repo().keywords.keywords(app, false)) ids.push_back(k.id);
    EXPECT_EQ(ids, (std::vector<int64_t>{b, a}));

    auto gamma = repo().keywords.keyword(c);
    EXPECT_EQ(gamma->label, "gamma ray");
    EXPECT_TRUE(gamma->hidden);
    EXPECT_EQ(gamma->scope, "local");
    EXPECT_EQ(gamma->section, "idea");

    repo().keywords.removeKeyword(c);
    EXPECT_FALSE(repo().keywords.keyword(c));
}

TEST_F(RepoAppsTest, UpdateKeywordStopsAtTheFirstFailingStatement) {
    int64_t app = addApp();
    int64_t kw = repo().keywords.addKeyword(app, "photo");
    // Makes any write to the section column fail, which breaks the update in the middle. The
    // fields are written by separate statements in the order label, hidden, section, scope, with
    // no transaction around them to undo the first two.
    db().exec(
        "CREATE TRIGGER no_section BEFORE UPDATE OF section ON keywords BEGIN SELECT RAISE(ABORT,'no'); END");
    EXPECT_THROW(repo().keywords.updateKeyword(kw, std::string("Photo Editor"), true, std::string("listing"),
                                               std::string("local")),
                 DBError);
    auto k = repo().keywords.keyword(kw);
    EXPECT_EQ(k->label, "photo editor");  // earlier statements stay done
    EXPECT_TRUE(k->hidden);
    EXPECT_EQ(k->section, "idea");
    EXPECT_EQ(k->scope, "all");  // later ones never ran
}

TEST_F(RepoAppsTest, SetTermUpsertsDeletesAndClearsNote) {
    int64_t app = addApp();
    int64_t kw = repo().keywords.addKeyword(app, "photo editor");
    int64_t kw2 = repo().keywords.addKeyword(app, "collage");
    repo().keywords.setTerm(kw, "de", "  Foto  Editor ", "ai", std::string("from AI"));
    // The second call for the same keyword and storefront replaces phrase and source. It gives no
    // note, which clears the old one instead of keeping it.
    repo().keywords.setTerm(kw, "de", "bildbearbeitung", "manual");
    // The dash is stored like any phrase. Its meaning, no phrase in this market, is applied only
    // when phrase() reads it.
    repo().keywords.setTerm(kw, "fr", "-", "manual");
    repo().keywords.setTerm(kw2, "it", "collage foto", "manual");

    EXPECT_EQ(repo().keywords.terms(kw),
              (std::map<std::string, std::string>{{"de", "bildbearbeitung"}, {"fr", "-"}}));
    EXPECT_EQ(repo().keywords.termSources(kw),
              (std::map<std::string, std::string>{{"de", "manual"}, {"fr", "manual"}}));
    EXPECT_TRUE(db().scalar("SELECT note FROM terms WHERE keyword_id=? AND storefront='de'", {kw}).isNull());
    // Three calls for this keyword leave two rows, because the second German one updated the
    // first.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM terms WHERE keyword_id=?", {kw}).int_(), 2);

    auto all = repo().keywords.termsForApp(app);
    EXPECT_EQ(all.size(), 2u);
    // Phrases for a whole app come keyed by keyword id and then by storefront.
    EXPECT_EQ(all[kw2]["it"], "collage foto");

    // Only spaces are left of this phrase, and an empty phrase removes the row. The market then
    // falls back to the keyword's scope.
    repo().keywords.setTerm(kw, "de", "   ", "manual");
    EXPECT_EQ(repo().keywords.terms(kw).count("de"), 0u);
}

TEST_F(RepoAppsTest, PhraseRule) {
    // Builds a keyword in memory, without a stored row. That works because the phrases are handed
    // to phrase() in each case, so it has nothing to look up by id.
    auto keyword = [](std::string scope) {
        Keyword k;
        k.id = 0;
        k.label = "photo editor";
        k.scope = std::move(scope);
        return k;
    };
    const std::map<std::string, std::string> own{{"de", "fotoeditor"}, {"fr", "-"}, {"zz", "zed"}};
    const std::map<std::string, std::string> none;
    // A phrase given for the market wins under any scope, and a dash there means none. Otherwise
    // the scope decides: "all" gives the label in a known market, "english" only in
    // English-speaking ones, "local" nowhere, and an unknown scope acts like "english". The
    // made-up market zz gets no label even under "all", but its own phrase still counts.
    struct Case {
        const char* scope;
        const char* storefront;
        const std::map<std::string, std::string>* terms;
        std::optional<std::string> expected;
    } cases[] = {
        {"all", "us", &none, "photo editor"},
        {"all", "de", &none, "photo editor"},
        {"all", "UK", &none, "photo editor"},  // the market table reads uk as gb
        {"all", "de", &own, "fotoeditor"},
        {"all", "fr", &own, std::nullopt},
        {"english", "us", &none, "photo editor"},
        {"english", "gb", &none, "photo editor"},
        {"english", "de", &none, std::nullopt},
        {"english", "de", &own, "fotoeditor"},
        {"whatever", "de", &none, std::nullopt},
        {"whatever", "au", &none, "photo editor"},
        {"local", "us", &none, std::nullopt},
        {"local", "de", &own, "fotoeditor"},
        {"local", "fr", &own, std::nullopt},
        {"all", "zz", &none, std::nullopt},
        {"all", "zz", &own, "zed"},
    };
    for (const auto& c : cases) {
        // Scope and storefront name the case in a failure, though two cases may share both and
        // differ only in the phrases given.
        SCOPED_TRACE(std::string(c.scope) + " " + c.storefront);
        EXPECT_EQ(repo().keywords.phrase(keyword(c.scope), c.storefront, c.terms), c.expected);
        // The same through an optional map.
        EXPECT_EQ(repo().keywords.phrase(keyword(c.scope), c.storefront, std::optional(*c.terms)),
                  c.expected);
    }
}

TEST_F(RepoAppsTest, PhraseReadsStoredTermsWhenNoneGiven) {
    int64_t app = addApp();
    int64_t kw = repo().keywords.addKeyword(app, "photo editor", "english");
    repo().keywords.setTerm(kw, "de", "fotoeditor", "manual");
    auto k = *repo().keywords.keyword(kw);
    // With no phrases passed, phrase() reads the stored ones for the keyword's id. Passing
    // std::nullopt, as further down, does the same.
    EXPECT_EQ(repo().keywords.phrase(k, "de"), "fotoeditor");
    EXPECT_EQ(repo().keywords.phrase(k, "us"), "photo editor");
    // The scope is "english" and nothing is stored for Japan, so there is no phrase.
    EXPECT_EQ(repo().keywords.phrase(k, "jp"), std::nullopt);
    EXPECT_EQ(repo().keywords.phrase(k, "de", std::nullopt), "fotoeditor");

    // Phrases that cannot be read are no answer: the label would stand in
    // for a local phrase the keyword may have. Given phrases need no read.
    db().exec("ALTER TABLE terms RENAME TO terms_away");
    EXPECT_THROW(repo().keywords.phrase(k, "de"), DBError);
    // The label would have been the right answer for this market, but that is known only after the
    // stored phrases have been read, so this throws too.
    EXPECT_THROW(repo().keywords.phrase(k, "us"), DBError);
    const std::map<std::string, std::string> none;
    // An empty map counts as given: it says there are no local phrases, and the renamed table is
    // not touched.
    EXPECT_EQ(repo().keywords.phrase(k, "us", &none), "photo editor");
}

TEST_F(RepoAppsTest, RowCountSaysWhenItCannotCount) {
    int64_t app = addApp();
    repo().keywords.addKeyword(app, "photo editor");
    EXPECT_EQ(repo().settings.rowCount("keywords"), 1);
    // A true zero for an empty table. The last check of this test makes the same count fail and
    // expects an error, so the two cannot be confused.
    EXPECT_EQ(repo().settings.rowCount("checks"), 0);
    // The table exists but is not on the list of names rowCount accepts, hence an argument error
    // and not a database error.
    EXPECT_THROW(repo().settings.rowCount("settings"),
                 std::invalid_argument);  // not one of the counted tables
    db().exec("ALTER TABLE checks RENAME TO checks_away");
    EXPECT_THROW(repo().settings.rowCount("checks"), DBError);
}

// The file refuses a second row of a phrase; a rename onto another
// keyword's phrase is refused in plain words before anything is written.
TEST_F(RepoAppsTest, RenamingOntoAnotherKeywordsPhraseIsRefusedAndChangesNothing) {
    int64_t app = addApp();
    int64_t other = addApp("Other");
    int64_t photo = repo().keywords.addKeyword(app, "photo editor");
    int64_t collage = repo().keywords.addKeyword(app, "collage");
    int64_t elsewhere = repo().keywords.addKeyword(other, "collage maker");
    try {
        // Normalised, this is "photo editor", the phrase of the app's other keyword. Hidden is
        // passed along to show that the refusal stops the whole update, not just the label.
        repo().keywords.updateKeyword(collage, std::string(" PHOTO  Editor"), true);
        ADD_FAILURE() << "renamed";
    } catch (const RefusalError& e) {
        // The message quotes the normalised phrase, not the text as typed.
        EXPECT_EQ(std::string(e.what()),
                  "\u201Cphoto editor\u201D is already a keyword of this app. Nothing was changed.");
    }
    auto k = repo().keywords.keyword(collage);
    EXPECT_EQ(k->label, "collage");
    EXPECT_FALSE(k->hidden);  // the fields after the label were not written either

    // Its own phrase in other letters, and another app's phrase, are no clash.
    repo().keywords.updateKeyword(photo, std::string("Photo EDITOR"));
    repo().keywords.updateKeyword(collage, std::string("Collage Maker"));
    EXPECT_EQ(repo().keywords.keyword(collage)->label, "collage maker");
    EXPECT_EQ(repo().keywords.keyword(elsewhere)->label, "collage maker");

    // Goes around the store to show that the table itself refuses a second row, and that it
    // compares without regard to case: the capital C does not make it a new phrase.
    EXPECT_THROW(db().run("INSERT INTO keywords(app_id,label,created) VALUES(?,'Collage maker','x')", {app}),
                 DBError);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM keywords WHERE app_id=?", {app}).int_(), 2);
}

}  // namespace
}  // namespace repotest
