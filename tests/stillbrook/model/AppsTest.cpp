/*
 * Checks how apps, keywords and folders are turned into JSON and back, and how apps and keywords
 * are read from database rows. The two readers treat bad input in opposite ways: a row with a
 * missing, null or unusable column still gives an object, with a default in that place, while JSON
 * with a missing required key or a wrong type gives no object. The app tests share one sample,
 * whose fields are repeated in the expected JSON text and in the full row, so a change to it must
 * be made in all three places.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "stillbrook/model/Folder.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/values/Row.h"

using namespace stillbrook;
using nlohmann::json;

namespace {

// Optional fields such as subtitle, developer and lastChecked stay unset on purpose, so that the
// encoding test can show that they leave no key.
TrackedApp sampleApp() {
    TrackedApp app;
    app.id = 7;
    app.storeId = "1234567890";
    app.name = "Lumen Notes";
    app.iconURL = "https://is1.example.com/a/b.png";
    app.ratingCount = 321;
    app.rating = 4.5;
    app.genreId = 6007;
    app.kind = AppKind::competitor;
    app.folderId = 3;
    app.markets = {"us", "de"};
    app.brief = "Notes";
    app.autoCheck = AutoCheck::weekly;
    app.sort = 2;
    app.created = "2025-03-14T09:26:53Z";
    app.allowMCPPublish = true;
    app.primaryLocale = "en-GB";
    return app;
}

// Unset optionals are left out, not written as null, and the keys are sorted, so equal apps give
// the same text.
TEST(TrackedApp, EncodesSortedKeysOmittingAbsentFields) {
    EXPECT_EQ(
        JSON::encode(sampleApp()),
        R"({"allowMCPPublish":true,"autoCheck":"weekly","brief":"Notes","created":"2025-03-14T09:26:53Z",)"
        R"("folderId":3,"genreId":6007,"iconURL":"https://is1.example.com/a/b.png","id":7,)"
        R"("kind":"competitor","markets":["us","de"],"name":"Lumen Notes","primaryLocale":"en-GB",)"
        R"("rating":4.5,"ratingCount":321,"sort":2,"storeId":"1234567890"})");
}

// The sample's unset optionals are filled in first, because a field dropped by either direction
// would go unnoticed while it is empty.
TEST(TrackedApp, JsonRoundTripKeepsEveryField) {
    TrackedApp app = sampleApp();
    // An empty subtitle is a value of its own and must not come back as an absent one.
    app.subtitle = "";
    app.developer = "Dev";
    app.category = "Productivity";
    app.lastChecked = "2025-03-15T00:00:00Z";
    app.lastFetched = "2025-03-15T00:00:01Z";
    app.bundleId = "com.example.lumen";
    app.playPackage = "com.example.lumen";
    app.ascAccountId = 9;
    app.ascAppId = "555";
    app.supportURL = "https://example.com/s";
    app.privacyURL = "https://example.com/p";
    app.termsURL = "https://example.com/t";
    app.revenueCatKey = "proj1";
    // The first check passes the JSON value straight back, the second goes through text as well. A
    // failed decode gives an empty optional, which never equals the app.
    EXPECT_EQ(TrackedApp::fromJson(app.toJson()), app);
    EXPECT_EQ(TrackedApp::fromJson(json::parse(JSON::encode(app))), app);
}

// Each case changes one thing in a fresh copy of the valid object, so a refusal can only come from
// that change.
TEST(TrackedApp, StrictDecoding) {
    const json base = sampleApp().toJson();
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        bool decodes;
    };
    // An optional key may be absent or null, but a required one may be neither. Numbers are judged
    // by value where nothing is lost: 7.0 passes as an id and 7.5 does not. Types are not
    // converted, so "7" is no id and 1 is no bool. The count 5000000000 is refused because it
    // exceeds 2147483647, the largest 32-bit int. Enum names must match in case too.
    const Case cases[] = {
        {"unchanged", [](json&) {}, true},
        {"no subtitle key", [](json& j) { j.erase("subtitle"); }, true},
        {"null subtitle", [](json& j) { j["subtitle"] = nullptr; }, true},
        {"integral float id", [](json& j) { j["id"] = 7.0; }, true},
        {"no brief", [](json& j) { j.erase("brief"); }, false},
        {"no markets", [](json& j) { j.erase("markets"); }, false},
        {"null name", [](json& j) { j["name"] = nullptr; }, false},
        {"kind not a raw value", [](json& j) { j["kind"] = "Competitor"; }, false},
        {"autoCheck not a raw value", [](json& j) { j["autoCheck"] = "Weekly"; }, false},
        {"id as text", [](json& j) { j["id"] = "7"; }, false},
        {"fractional id", [](json& j) { j["id"] = 7.5; }, false},
        {"bool as number", [](json& j) { j["allowMCPPublish"] = 1; }, false},
        {"markets holding a number",
         [](json& j) {
             // One bad element refuses the whole app; it is not skipped to keep "us".
             j["markets"] = json::array({"us", 3});
         },
         false},
        {"rating as text", [](json& j) { j["rating"] = "4.5"; }, false},
        {"ratingCount beyond int", [](json& j) { j["ratingCount"] = 5000000000LL; }, false},
        {"not an object", [](json& j) { j = json::array(); }, false},
    };
    for (const auto& c : cases) {
        json j = base;
        c.edit(j);
        EXPECT_EQ(TrackedApp::fromJson(j).has_value(), c.decodes) << c.what;
    }
    // The table only shows that a null subtitle decodes; this shows that it decodes to an absent
    // value, not to empty text.
    json noSubtitle = base;
    noSubtitle["subtitle"] = nullptr;
    EXPECT_EQ(TrackedApp::fromJson(noSubtitle)->subtitle, std::nullopt);
}

// A row without columns still gives a usable app. The market list falls back to "us", not to an
// empty list, while optional columns stay unset instead of becoming 0 or "".
TEST(TrackedApp, EmptyRowTakesFallbacks) {
    TrackedApp app = TrackedApp::fromRow(Row{});
    EXPECT_EQ(app.id, 0);
    EXPECT_EQ(app.name, "");
    EXPECT_EQ(app.kind, AppKind::mine);
    EXPECT_EQ(app.markets, std::vector<std::string>{"us"});
    EXPECT_EQ(app.autoCheck, AutoCheck::default_);
    EXPECT_EQ(app.primaryLocale, "en-US");
    EXPECT_FALSE(app.allowMCPPublish);
    EXPECT_EQ(app.rating, std::nullopt);
    EXPECT_EQ(app.folderId, std::nullopt);
    EXPECT_EQ(app.storeId, std::nullopt);
}

// Each row holds a single column, so the other expected values in a case are the plain defaults.
TEST(TrackedApp, RowReaderFallbacks) {
    struct Case {
        Row row;
        AppKind kind;
        AutoCheck autoCheck;
        std::vector<std::string> markets;
        bool allow;
    };
    const std::vector<std::string> us{"us"};
    // For markets, "[]" is a valid list and stays empty, while broken text, an object or null
    // falls back to "us". A list with one wrong element falls back as a whole: ["de",1] gives
    // "us", and "de" is lost. A nonzero publish flag counts as true, so 2 allows it, while null
    // does not.
    const Case cases[] = {
        {Row{{"kind", "Competitor"}}, AppKind::mine, AutoCheck::default_, us, false},
        {Row{{"kind", SQLValue()}}, AppKind::mine, AutoCheck::default_, us, false},
        {Row{{"kind", "brainstorm"}}, AppKind::brainstorm, AutoCheck::default_, us, false},
        {Row{{"auto_check", "weekly"}}, AppKind::mine, AutoCheck::weekly, us, false},
        {Row{{"auto_check", "Weekly"}}, AppKind::mine, AutoCheck::default_, us, false},
        {Row{{"markets", "not json"}}, AppKind::mine, AutoCheck::default_, us, false},
        {Row{{"markets", "[]"}}, AppKind::mine, AutoCheck::default_, {}, false},
        {Row{{"markets", R"(["de","fr"])"}}, AppKind::mine, AutoCheck::default_, {"de", "fr"}, false},
        {Row{{"markets", R"(["de",1])"}}, AppKind::mine, AutoCheck::default_, us, false},
        {Row{{"markets", R"({"a":"de"})"}}, AppKind::mine, AutoCheck::default_, us, false},
        {Row{{"markets", SQLValue()}}, AppKind::mine, AutoCheck::default_, us, false},
        {Row{{"allow_mcp_publish", 0}}, AppKind::mine, AutoCheck::default_, us, false},
        {Row{{"allow_mcp_publish", 1}}, AppKind::mine, AutoCheck::default_, us, true},
        {Row{{"allow_mcp_publish", 2}}, AppKind::mine, AutoCheck::default_, us, true},
        {Row{{"allow_mcp_publish", SQLValue()}}, AppKind::mine, AutoCheck::default_, us, false},
    };
    // The cases carry no label, so a failure is found by its position counted from 0; the empty
    // market list is case 6.
    int index = 0;
    for (const auto& c : cases) {
        TrackedApp app = TrackedApp::fromRow(c.row);
        EXPECT_EQ(app.kind, c.kind) << "case " << index;
        EXPECT_EQ(app.autoCheck, c.autoCheck) << "case " << index;
        EXPECT_EQ(app.markets, c.markets) << "case " << index;
        EXPECT_EQ(app.allowMCPPublish, c.allow) << "case " << index;
        ++index;
    }
}

// Columns use snake case where the JSON keys use camel case, and markets arrives as JSON text
// inside a single column. The null subtitle must read as unset for the result to equal the sample.
TEST(TrackedApp, FullRowReadsEveryColumn) {
    Row row{{"id", 7},
            {"store_id", "1234567890"},
            {"name", "Lumen Notes"},
            {"icon_url", "https://is1.example.com/a/b.png"},
            {"rating_count", 321},
            {"rating", 4.5},
            {"genre_id", 6007},
            {"kind", "competitor"},
            {"folder_id", 3},
            {"markets", R"(["us","de"])"},
            {"brief", "Notes"},
            {"auto_check", "weekly"},
            {"sort", 2},
            {"created", "2025-03-14T09:26:53Z"},
            {"allow_mcp_publish", 1},
            {"primary_locale", "en-GB"},
            {"subtitle", SQLValue()}};
    EXPECT_EQ(TrackedApp::fromRow(row), sampleApp());
}

// Missing text columns become a default or "", but why stays unset, so "no reason given" can be
// told from an empty reason.
TEST(Keyword, RowReaderFallbacksAndFlags) {
    Keyword empty = Keyword::fromRow(Row{});
    EXPECT_EQ(empty.scope, "all");
    EXPECT_EQ(empty.section, "idea");
    EXPECT_EQ(empty.label, "");
    EXPECT_EQ(empty.created, "");
    EXPECT_EQ(empty.why, std::nullopt);
    EXPECT_FALSE(empty.hidden);

    // The flag is read as a number: any of the nonzero values here hides the keyword, and the text
    // "1" is converted first. The text "yes" is no number, so it counts as not hidden.
    for (auto [value, hidden] : {std::pair{SQLValue(0), false},
                                 {SQLValue(), false},
                                 {SQLValue(1), true},
                                 {SQLValue(2), true},
                                 {SQLValue("1"), true},
                                 {SQLValue("yes"), false}}) {
        EXPECT_EQ(Keyword::fromRow(Row{{"hidden", value}}).hidden, hidden);
    }
    // The sort column is given as text to show that "3" is read as the number 3.
    Keyword k = Keyword::fromRow(Row{{"id", 5},
                                     {"app_id", 2},
                                     {"label", "photo editor"},
                                     {"scope", "english"},
                                     {"section", "listing"},
                                     {"hidden", 1},
                                     {"why", "seen in hints"},
                                     {"created", "2025-01-01T00:00:00Z"},
                                     {"sort", "3"}});
    // The values are matched by position, so reordering the fields of Keyword would break this
    // line and the literals below.
    EXPECT_EQ(k, (Keyword{5, 2, "photo editor", "english", "listing", true, "seen in hints",
                          "2025-01-01T00:00:00Z", 3}));
}

// The unset why leaves no key in the text. It is also missing from the list of required keys
// below, since the object decodes without it.
TEST(Keyword, JsonTextAndStrictness) {
    Keyword k{5, 2, "photo editor", "all", "idea", false, std::nullopt, "2025-01-01T00:00:00Z", 0};
    EXPECT_EQ(JSON::encode(k),
              R"({"appId":2,"created":"2025-01-01T00:00:00Z","hidden":false,"id":5,"label":"photo editor",)"
              R"("scope":"all","section":"idea","sort":0})");
    EXPECT_EQ(Keyword::fromJson(k.toJson()), k);
    for (const char* key : {"id", "appId", "label", "scope", "section", "hidden", "created", "sort"}) {
        json j = k.toJson();
        j.erase(key);
        EXPECT_FALSE(Keyword::fromJson(j)) << key;
    }
}

// Equal keywords must hash alike, or an unordered set would keep duplicates. Here the second a is
// dropped, while b, which differs only in hidden, stays: three inserted, two kept.
TEST(Keyword, EqualityAndHashCoverEveryField) {
    Keyword a{5, 2, "photo editor", "all", "idea", false, std::nullopt, "c", 0};
    Keyword b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Keyword>{}(a), std::hash<Keyword>{}(b));
    b.hidden = true;
    EXPECT_NE(a, b);
    std::unordered_set<Keyword> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}

// A folder has no optional key, so removing any one of its four refuses it.
TEST(Folder, JsonTextAndStrictness) {
    Folder f{4, "Rivals", AppKind::competitor, 1};
    EXPECT_EQ(JSON::encode(f), R"({"id":4,"kind":"competitor","name":"Rivals","sort":1})");
    EXPECT_EQ(Folder::fromJson(f.toJson()), f);
    for (const char* key : {"id", "name", "kind", "sort"}) {
        json j = f.toJson();
        j.erase(key);
        EXPECT_FALSE(Folder::fromJson(j)) << key;
    }
    json j = f.toJson();
    // An unknown kind refuses the folder, where an app's row reader would fall back to mine.
    j["kind"] = "rival";
    EXPECT_FALSE(Folder::fromJson(j));
}

}  // namespace
