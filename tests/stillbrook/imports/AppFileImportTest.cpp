// The earlier tool's app file: the app found or created, markets merged, the
// store listing, keywords and their phrases per storefront.
#include "ImportFixture.h"

#include "Errors.h"
#include "stillbrook/db/DBError.h"
#include "stillbrook/db/Denylist.h"

namespace importtest {
namespace {

using testsupport::errorOf;

class AppFileImportTest : public ImportTest {
protected:
    std::pair<std::int64_t, ImportSummary> import(const std::string& text) {
        return Importers::asoKeywords(text, repo(), AppKind::mine);
    }
    std::vector<std::string> keywords(std::int64_t app) {
        return rows("SELECT label,scope,section FROM keywords WHERE app_id=? ORDER BY id", {app});
    }
    std::vector<std::string> phrases(std::int64_t app) {
        return rows(
            "SELECT k.label,t.storefront,t.text,t.source FROM terms t JOIN keywords k ON k.id=t.keyword_id "
            "WHERE k.app_id=? ORDER BY k.id,t.storefront",
            {app});
    }
};

TEST_F(AppFileImportTest, ANewAppWithItsListingKeywordsAndPhrases) {
    auto [app, summary] = import(R"({
        "app": "quoravel", "track_id": 1234567890, "store_title": "Quoravel: Travel Log",
        "store_subtitle": "Trips & places", "countries": ["UK", " de ", "zz", "us"],
        "own_terms_only": ["DE "], "terms": ["Travel Log", "trip planner", "travel  log"],
        "terms_by_country": {"DE": ["Reise Tagebuch"], "gb": ["holiday diary"], "zz": ["nowhere"]}})");
    EXPECT_EQ(summary.apps, 1);
    EXPECT_EQ(summary.keywords, 4);  // "travel  log" is the keyword "travel log" again: not counted
    // A storefront the table lacks is no storefront: its phrases are skipped.
    EXPECT_EQ(summary.skipped, 1);
    const auto stored = repo().apps.app(app);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, "Quoravel: Travel Log");
    EXPECT_EQ(stored->storeId, "1234567890");
    EXPECT_EQ(stored->subtitle, "Trips & places");
    EXPECT_EQ(stored->markets, (std::vector<std::string>{"gb", "de", "us"}));
    EXPECT_EQ(keywords(app),
              (std::vector<std::string>{"travel log,all,listing", "trip planner,all,listing",
                                        "reise tagebuch,local,idea", "holiday diary,english,idea"}));
    // The own-terms code is stored as every storefront code is, "de".
    EXPECT_EQ(phrases(app), (std::vector<std::string>{"travel log,de,-,import", "trip planner,de,-,import",
                                                      "reise tagebuch,de,reise tagebuch,import"}));
    const auto listing = repo().listings.listings(app);
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing.begin()->second.name, "Quoravel: Travel Log");
    EXPECT_EQ(listing.begin()->second.subtitle, "Trips & places");
    EXPECT_EQ(listing.begin()->second.locale, "en-US");
    EXPECT_EQ(listing.begin()->second.source, "store");
}

TEST_F(AppFileImportTest, ATrackedAppIsFoundByStoreIdAndMerged) {
    const auto app = addApp("Old Name", std::string("42"), {"us"});
    auto [id, summary] = import(R"({"track_id":"42","store_title":"New Name","countries":["us","us","fr"],
                                    "terms":["a"]})");
    EXPECT_EQ(id, app);
    EXPECT_EQ(summary.apps, 0);
    EXPECT_EQ(repo().apps.app(app)->name, "Old Name");
    EXPECT_EQ(repo().apps.app(app)->markets, (std::vector<std::string>{"us", "fr"}));
    EXPECT_EQ(repo().listings.listings(app).begin()->second.name, "New Name");
    // Again: nothing new is stored, and nothing is counted.
    auto [again, second] =
        import(R"({"track_id":"42","store_title":"New Name","countries":["fr"],"terms":["a"]})");
    EXPECT_EQ(second, ImportSummary());
    EXPECT_EQ(keywords(app), (std::vector<std::string>{"a,all,listing"}));
    EXPECT_EQ(repo().apps.app(app)->markets, (std::vector<std::string>{"us", "fr"}));
}

// A phrase of terms and terms_by_country counts when it made a keyword: the
// same phrase twice adds one keyword and counts 1, and a second import of the
// file, which adds none, counts none.
TEST_F(AppFileImportTest, OnlyPhrasesThatMadeAKeywordCount) {
    auto [app, summary] =
        import(R"({"track_id":"7","terms":["a b","a b"],"terms_by_country":{"de":["a b","c"]}})");
    EXPECT_EQ(summary.keywords, 2);
    EXPECT_EQ(keywords(app), (std::vector<std::string>{"a b,all,listing", "c,local,idea"}));
    EXPECT_EQ(summary.text(), "Imported 1 app, 2 keywords");
    auto [again, second] =
        import(R"({"track_id":"7","terms":["a b","a b"],"terms_by_country":{"de":["a b","c","d"]}})");
    EXPECT_EQ(second.text(), "Imported 1 keyword");
    EXPECT_EQ(keywords(app).size(), 3u);
}

// A phrase longer than a store search takes is left out with a note.
TEST_F(AppFileImportTest, APhraseTooLongToSearchIsSkipped) {
    const std::string longPhrase(150000, 'x');
    auto [app, summary] = import(R"({"terms":["ok",")" + longPhrase + R"("],"terms_by_country":{"de":[")" +
                                 std::string(101, 'y') + R"(",")" + std::string(100, 'z') + R"("]}})");
    EXPECT_EQ(summary.keywords, 2);
    EXPECT_EQ(summary.skipped, 2);
    ASSERT_EQ(summary.notes.size(), 2u);
    EXPECT_EQ(summary.notes[0],
              "Skipped: The phrase \u201C" + std::string(40, 'x') +
                  "\u2026\u201D is 150000 characters long; a store search takes at most 100.");
    EXPECT_EQ(keywords(app),
              (std::vector<std::string>{"ok,all,listing", std::string(100, 'z') + ",local,idea"}));
}

TEST_F(AppFileImportTest, MembersOfTheWrongTypeCountAsAbsent) {
    auto [app, summary] = import(R"({"track_id":12.5,"app":"slug","countries":["us",3],"terms":"x",
                                    "terms_by_country":{"de":["a"],"fr":"b"}})");
    const auto stored = repo().apps.app(app);
    EXPECT_EQ(stored->storeId, std::nullopt);
    EXPECT_EQ(stored->name, "slug");
    EXPECT_EQ(stored->markets, (std::vector<std::string>{"us"}));
    EXPECT_EQ(summary.keywords, 0);
    auto [other, _] = import(R"({"countries":[]})");
    EXPECT_EQ(repo().apps.app(other)->name, "App");
    EXPECT_TRUE(repo().apps.app(other)->markets.empty());
    EXPECT_NE(other, app);  // without a store id every import makes a new app

    // In a list of phrases, an element of another type is a phrase left out
    // and counted; the list's texts stay.
    auto [listed, mixed] =
        import(R"({"track_id":"8","terms":["a",5,{"x":1}],"terms_by_country":{"de":["b",null,2.5]}})");
    EXPECT_EQ(mixed.keywords, 2);
    EXPECT_EQ(mixed.skipped, 4);
    EXPECT_EQ(keywords(listed), (std::vector<std::string>{"a,all,listing", "b,local,idea"}));
}

// Thousands of phrases are written a batch at a time, matched without
// letter case; a failing write keeps the keywords and phrases before it.
TEST_F(AppFileImportTest, ManyPhrasesAndAFailurePartWay) {
    auto fileWith = [](int count, const std::string& extra) {
        std::string terms;
        for (int i = 0; i < count; ++i) terms += "\"Phrase " + std::to_string(i) + "\",";
        return R"({"track_id":77,"store_title":"Many","terms":[)" + terms + R"("PHRASE 0"],)" +
               R"("terms_by_country":{"de":["lokal",)" + extra + R"("zuletzt"]}})";
    };
    auto [app, summary] = import(fileWith(12000, ""));
    EXPECT_EQ(summary.keywords, 12002);  // "PHRASE 0" is "Phrase 0" again: not counted
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE app_id=?", {app}), 12002);
    EXPECT_EQ(count("SELECT COUNT(*) FROM terms WHERE storefront='de' AND text IN ('lokal','zuletzt')"), 2);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT sort) FROM keywords WHERE app_id=?", {app}), 12002);

    db().exec(
        "DELETE FROM keywords; CREATE TRIGGER no_boom BEFORE INSERT ON keywords WHEN NEW.label='boom' "
        "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    EXPECT_THROW(import(fileWith(7000, "\"boom\",")), DBError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE app_id=?", {app}), 7001);  // the phrases and "lokal"
    EXPECT_EQ(count("SELECT COUNT(*) FROM terms WHERE text='lokal'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE label='zuletzt'"), 0);
}

TEST_F(AppFileImportTest, RefusalsWriteNothing) {
    EXPECT_EQ(errorOf<RefusalError>([&] { import("[1,2]"); }), "Not a keywords JSON file.");
    EXPECT_EQ(errorOf<RefusalError>([&] { import("not json"); }), "Not a keywords JSON file.");
    repo().apps.setNeverTrack(NeverTrack({"quora", "com.acme.*"}));
    const std::string refusal(Denylist::refusal);
    // An entry matches a name or slug that begins with it.
    EXPECT_EQ(errorOf<RefusalError>([&] { import(R"({"app":"quoravel"})"); }), refusal);
    EXPECT_EQ(errorOf<RefusalError>([&] { import(R"({"store_title":"Quora Notes"})"); }), refusal);
    EXPECT_EQ(errorOf<RefusalError>([&] { import(R"({"app":"x","play_package":"com.acme.app"})"); }),
              refusal);
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM listings"), 0);
    EXPECT_NO_THROW(import(R"({"app":"myquora"})"));
}

}  // namespace
}  // namespace importtest
