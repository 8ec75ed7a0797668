// The settings store, the settings record and the Never-track list.
#include "RepoFixture.h"

#include "stillbrook/db/Denylist.h"
#include "stillbrook/db/WrenlowSettings.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <set>
#include <unordered_set>

namespace repotest {
namespace {

class RepoSettingsTest : public RepoTest {};

const char* const fullRecord =
    R"({"aiModels":{"claude":"opus"},"aiParallel":3,"aiProvider":"codex","autoCheck":"daily",)"
    R"("boardMetrics":["rank"],"checkSpeed":"fast","defaultMarkets":["fr"],"details":"hover",)"
    R"("launchAgent":true,"pushThreshold":40)";

TEST_F(RepoSettingsTest, DefaultsWithoutStoredRecord) {
    WrenlowSettings s = repo().settings.settings();
    EXPECT_EQ(s.aiProvider, "claude");
    EXPECT_EQ(s.aiModels, (std::map<std::string, std::string>{
                              {"claude", ""}, {"codex", ""}, {"opencode", ""}, {"ollama", "llama3.1"}}));
    EXPECT_EQ(s.aiParallel, 2);
    EXPECT_EQ(s.defaultMarkets, (std::vector<std::string>{"us", "gb", "de"}));
    EXPECT_EQ(s.checkSpeed, CheckSpeed::normal);
    EXPECT_EQ(s.autoCheck, AutoCheck::weekly);
    EXPECT_EQ(s.boardMetrics, (std::vector<std::string>{"rank", "demand", "difficulty"}));
    EXPECT_EQ(s.details, "click");
    EXPECT_EQ(s.pushThreshold, 25);
    EXPECT_FALSE(s.launchAgent);
    EXPECT_FALSE(s.aiKeyMode);
    EXPECT_EQ(s, WrenlowSettings());
}

// The full record with one key replaced (or removed when the value is absent).
std::string variant(const std::string& key, std::optional<nlohmann::json> value) {
    auto json = nlohmann::json::parse(std::string(fullRecord) + "}");
    if (value)
        json[key] = *value;
    else
        json.erase(key);
    return json.dump();
}

TEST_F(RepoSettingsTest, StoredRecordsThatDoNotReadAreAnErrorAndNoChangeWritesOverThem) {
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty object", "{}"},
        {"array", "[]"},
        {"not JSON", "settings!"},
        {"without pushThreshold", variant("pushThreshold", std::nullopt)},
        {"without launchAgent", variant("launchAgent", std::nullopt)},
        {"number as speed", variant("checkSpeed", 2)},
        {"list as auto check", variant("autoCheck", nlohmann::json::array({"daily"}))},
        {"null provider", variant("aiProvider", nullptr)},
        {"text as flag", variant("launchAgent", "yes")},
        {"fractional threshold", variant("pushThreshold", 25.5)},
        {"number as model", variant("aiModels", nlohmann::json{{"claude", 1}})},
        {"bad key mode", variant("aiKeyMode", nlohmann::json{{"claude", 1}})},
        {"key mode list", variant("aiKeyMode", nlohmann::json::array({"claude"}))},
        // Numbers out of int's range are refused before any conversion.
        {"huge parallel", variant("aiParallel", 1e300)},
        {"negative huge threshold", variant("pushThreshold", -1e300)},
        {"threshold past 64 bits", variant("pushThreshold", 18446744073709551615ULL)},
        {"threshold past int", variant("pushThreshold", 2147483648LL)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        repo().settings.setKV("app", c.text);
        try {
            repo().settings.settings();
            ADD_FAILURE() << "read as a record";
        } catch (const DBError& error) {
            EXPECT_EQ(error.sqliteCode(), 0);
            EXPECT_TRUE(error.isSettingsDamage());
            // A sentence about the user's settings, not the database.
            EXPECT_EQ(error.plainSentence(),
                      "The stored settings cannot be read because their record is damaged; it was left as it "
                      "is.");
        }
        // What only shows a setting goes on with the defaults, and is told
        // once that they stood in.
        EXPECT_EQ(repo().settings.settingsOrDefaults(), WrenlowSettings());
        EXPECT_EQ(repo().settings.settingsOrDefaults(), WrenlowSettings());
        auto notice = repo().settings.takeSettingsNotice();
        ASSERT_TRUE(notice);
        EXPECT_NE(notice->find("could not read your stored settings"), std::string::npos) << *notice;
        EXPECT_FALSE(repo().settings.takeSettingsNotice());
        // A change of one field would store every other one as a default.
        bool changed = false;
        EXPECT_THROW(repo().settings.updateSettings([&](WrenlowSettings& s) {
            changed = true;
            s.checkSpeed = CheckSpeed::fast;
        }),
                     DBError);
        EXPECT_FALSE(changed);
        EXPECT_EQ(repo().settings.kv("app"), c.text);
        // A record that reads again ends it; the next damage is told again.
        repo().settings.setKV("app", std::string(fullRecord) + "}");
        EXPECT_EQ(repo().settings.settingsOrDefaults().pushThreshold, 40);
        EXPECT_FALSE(repo().settings.takeSettingsNotice());
    }
    // Any other failure of the read is no reason for defaults.
    db().exec("DROP TABLE settings");
    EXPECT_THROW(repo().settings.settingsOrDefaults(), DBError);
    EXPECT_FALSE(repo().settings.takeSettingsNotice());
}

// Another build sharing the file (a newer one, or an older one after a
// downgrade) stores keys this one does not know: every change keeps them, and
// a known key that the settings leave out goes.
TEST_F(RepoSettingsTest, AChangeKeepsTheKeysThisBuildDoesNotKnow) {
    auto record = nlohmann::json::parse(std::string(fullRecord) + "}");
    record["futureField"] = {{"x", 1}};
    record["aiKeyMode"] = {{"claude", true}};
    repo().settings.setKV("app", record.dump());

    WrenlowSettings stored = repo().settings.updateSettings([](WrenlowSettings& s) {
        s.checkSpeed = CheckSpeed::gentle;
        s.aiKeyMode.reset();
    });
    auto after = nlohmann::json::parse(*repo().settings.kv("app"));
    EXPECT_EQ(after["futureField"], nlohmann::json({{"x", 1}}));
    EXPECT_EQ(after["checkSpeed"], "gentle");
    EXPECT_FALSE(after.contains("aiKeyMode"));
    EXPECT_EQ(after["pushThreshold"], 40);
    EXPECT_EQ(repo().settings.settings(), stored);

    WrenlowSettings whole;
    whole.details = "hover";
    repo().settings.saveSettings(whole);
    after = nlohmann::json::parse(*repo().settings.kv("app"));
    EXPECT_EQ(after["futureField"], nlohmann::json({{"x", 1}}));
    EXPECT_EQ(repo().settings.settings(), whole);
}

// A newer build may write a choice this one does not know into any text
// field of the record. Swept over every text field of the record this build
// writes: the record still reads, that field as its default where the text
// is no choice of this build, every other field as stored; a change of
// another field keeps the text, a change of that field replaces it.
TEST_F(RepoSettingsTest, AValueThisBuildDoesNotKnowIsReadAsItsDefaultAndKept) {
    const auto full = nlohmann::json::parse(std::string(fullRecord) + "}");
    const auto asStored = WrenlowSettings::fromJson(full)->toJson();
    const auto defaults = WrenlowSettings().toJson();
    int readAsDefault = 0;
    for (const auto& [key, value] : defaults.items()) {
        if (!value.is_string()) continue;
        for (const std::string text : {"warp", "Normal", ""}) {
            SCOPED_TRACE(key + " = '" + text + "'");
            repo().settings.setKV("app", variant(key, text));
            WrenlowSettings read;
            ASSERT_NO_THROW(read = repo().settings.settings());
            EXPECT_FALSE(repo().settings.takeSettingsNotice());
            auto shown = read.toJson();
            for (const auto& [other, stored] : asStored.items()) {
                if (other == key) continue;
                EXPECT_EQ(shown[other], stored) << other;
            }
            EXPECT_TRUE(shown[key] == text || shown[key] == defaults[key]) << shown[key];
            if (shown[key] != text) ++readAsDefault;

            // A change of another field, as the Settings page and an agent make it.
            repo().settings.updateSettings([](WrenlowSettings& s) { s.pushThreshold = 41; });
            auto after = nlohmann::json::parse(*repo().settings.kv("app"));
            EXPECT_EQ(after[key], text);
            EXPECT_EQ(after["pushThreshold"], 41);
            // A whole save that leaves the field as it was read keeps it too.
            WrenlowSettings same = repo().settings.settings();
            same.pushThreshold = 42;
            repo().settings.saveSettings(same);
            EXPECT_EQ(nlohmann::json::parse(*repo().settings.kv("app"))[key], text);
            // Choosing that setting stores the choice.
            repo().settings.saveSettings(*WrenlowSettings::fromJson(full));
            EXPECT_EQ(nlohmann::json::parse(*repo().settings.kv("app"))[key], full[key]);
        }
    }
    // The sweep met the enumerations (check speed and automatic checks), each
    // with all three texts, and the free texts (provider, details) as stored.
    EXPECT_EQ(readAsDefault, 6);
}

// A change that sets a setting to the value a text this build does not know
// was read as is a choice of that value, whoever makes it and whether or not
// it names the key: the Settings page's press on the shown choice stores it.
TEST_F(RepoSettingsTest, SettingTheValueAnUnknownTextWasReadAsStoresIt) {
    struct Case {
        const char* key;
        const char* unknown;
        std::function<void(WrenlowSettings&)> choose;
        const char* stored;
    } cases[] = {
        {"checkSpeed", "warp", [](WrenlowSettings& s) { s.checkSpeed = CheckSpeed::normal; }, "normal"},
        {"autoCheck", "hourly", [](WrenlowSettings& s) { s.autoCheck = AutoCheck::weekly; }, "weekly"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        repo().settings.setKV("app", variant(c.key, c.unknown));
        // A change of another field leaves the text for the build that wrote it.
        repo().settings.updateSettings([](WrenlowSettings& s) { s.pushThreshold = 41; });
        EXPECT_EQ(nlohmann::json::parse(*repo().settings.kv("app"))[c.key], c.unknown);
        // So does a change that leaves the field as it reads, by any road.
        repo().settings.updateSettings([key = std::string(c.key)](WrenlowSettings& s) {
            if (key == "checkSpeed") s.checkSpeed = s.checkSpeed;
        });
        EXPECT_EQ(nlohmann::json::parse(*repo().settings.kv("app"))[c.key], c.unknown);
        // Setting the value it reads as stores that value.
        repo().settings.updateSettings(c.choose);
        auto after = nlohmann::json::parse(*repo().settings.kv("app"));
        EXPECT_EQ(after[c.key], c.stored);
        EXPECT_EQ(after["pushThreshold"], 41);
    }
}

// Swept over every key this build writes: a change that sets the key to the
// value it holds already is told apart from one that leaves it, so a field
// added later is covered as soon as it is written.
TEST_F(RepoSettingsTest, EveryKeyAChangeSetsIsToldFromOneItLeaves) {
    WrenlowSettings read = *WrenlowSettings::fromJson(nlohmann::json::parse(std::string(fullRecord) + "}"));
    read.aiKeyMode = std::map<std::string, bool>{{"claude", true}};
    const nlohmann::json keys = read.toJson();
    EXPECT_EQ(SettingRows::keysSetBy([](WrenlowSettings&) {}, read), std::set<std::string>{});
    for (const auto& item : keys.items()) {
        SCOPED_TRACE(item.key());
        // The key set to its own value, through the record as a caller would.
        auto same = [key = item.key(), value = item.value()](WrenlowSettings& s) {
            nlohmann::json tree = s.toJson();
            tree[key] = value;
            s = *WrenlowSettings::fromJson(tree);
        };
        EXPECT_EQ(SettingRows::keysSetBy(same, read), std::set<std::string>{item.key()});
    }
}

TEST_F(RepoSettingsTest, PartialOptionalsAndUnknownKeysRead) {
    repo().settings.setKV("app", variant("somethingNew", 1));
    WrenlowSettings s = repo().settings.settings();
    EXPECT_EQ(s.aiProvider, "codex");
    EXPECT_EQ(s.aiModels, (std::map<std::string, std::string>{{"claude", "opus"}}));
    EXPECT_EQ(s.checkSpeed, CheckSpeed::fast);
    EXPECT_EQ(s.autoCheck, AutoCheck::daily);
    EXPECT_EQ(s.pushThreshold, 40);
    EXPECT_TRUE(s.launchAgent);
    EXPECT_FALSE(s.aiKeyMode);

    repo().settings.setKV("app", variant("aiKeyMode", nullptr));
    EXPECT_FALSE(repo().settings.settings().aiKeyMode);
}

TEST_F(RepoSettingsTest, IntegralNumbersWrittenWithAFractionRead) {
    repo().settings.setKV("app", variant("aiParallel", 3.0));
    EXPECT_EQ(repo().settings.settings().aiParallel, 3);
    repo().settings.setKV("app", variant("pushThreshold", -2147483648LL));
    EXPECT_EQ(repo().settings.settings().pushThreshold, INT32_MIN);
}

TEST_F(RepoSettingsTest, TextThatIsNotUTF8IsHashedAndSavedWithReplacements) {
    WrenlowSettings s;
    s.details = "cl\xFFick";
    s.aiModels["claude"] = "op\xC3us";
    // Hashing once threw inside a noexcept function and aborted the process.
    EXPECT_EQ(std::hash<WrenlowSettings>{}(s), std::hash<WrenlowSettings>{}(s));
    // Saving once stored "null", losing every setting.
    repo().settings.saveSettings(s);
    WrenlowSettings back = repo().settings.settings();
    EXPECT_EQ(back.details, "cl\xEF\xBF\xBDick");
    EXPECT_EQ(back.aiModels.at("claude"), "op\xEF\xBF\xBDus");
    EXPECT_EQ(back.aiParallel, s.aiParallel);
}

TEST_F(RepoSettingsTest, SaveAndReadBack) {
    WrenlowSettings s;
    s.aiProvider = "ollama";
    s.defaultMarkets = {"jp"};
    s.checkSpeed = CheckSpeed::gentle;
    s.autoCheck = AutoCheck::biweekly;
    repo().settings.saveSettings(s);
    EXPECT_EQ(repo().settings.settings(), s);
    EXPECT_EQ(repo().settings.kv("app")->find("aiKeyMode"), std::string::npos);
    EXPECT_NE(repo().settings.kv("app")->find(R"("checkSpeed":"gentle")"), std::string::npos);

    s.aiKeyMode = std::map<std::string, bool>{{"claude", true}, {"codex", false}};
    repo().settings.saveSettings(s);
    WrenlowSettings back = repo().settings.settings();
    EXPECT_EQ(back, s);
    EXPECT_TRUE(back.usesAPIKey("claude"));
    EXPECT_FALSE(back.usesAPIKey("codex"));
    EXPECT_FALSE(back.usesAPIKey("ollama"));
    EXPECT_FALSE(WrenlowSettings().usesAPIKey("claude"));
}

TEST_F(RepoSettingsTest, SavedTextUsesTheFieldNamesSortedWithoutSpaces) {
    repo().settings.saveSettings(WrenlowSettings());
    EXPECT_EQ(
        repo().settings.kv("app"),
        R"({"aiModels":{"claude":"","codex":"","ollama":"llama3.1","opencode":""},"aiParallel":2,)"
        R"("aiProvider":"claude","autoCheck":"weekly","boardMetrics":["rank","demand","difficulty"],)"
        R"("checkSpeed":"normal","defaultMarkets":["us","gb","de"],"details":"click","launchAgent":false,)"
        R"("pushThreshold":25})");

    WrenlowSettings s;
    s.aiKeyMode = std::map<std::string, bool>{{"ollama", true}};
    repo().settings.saveSettings(s);
    EXPECT_EQ(repo().settings.kv("app")->rfind(R"({"aiKeyMode":{"ollama":true},"aiModels":)", 0), 0u)
        << *repo().settings.kv("app");
    EXPECT_EQ(std::hash<WrenlowSettings>{}(repo().settings.settings()), std::hash<WrenlowSettings>{}(s));
}

TEST_F(RepoSettingsTest, KeyValueStore) {
    EXPECT_FALSE(repo().settings.kv("never.set"));
    repo().settings.setKV("alerts.settings", std::string("one"));
    repo().settings.setKV("alerts.settings", std::string("two"));
    EXPECT_EQ(repo().settings.kv("alerts.settings"), "two");
    repo().settings.setKV("alerts.settings", std::nullopt);
    EXPECT_FALSE(repo().settings.kv("alerts.settings"));
    EXPECT_NO_THROW(repo().settings.setKV("alerts.settings", std::nullopt));

    db().run("INSERT INTO settings(key,value) VALUES('number', 42)");
    EXPECT_EQ(repo().settings.kv("number"), "42");
}

TEST_F(RepoSettingsTest, AFailedReadIsAnErrorNeverTheDefaultsOrNothing) {
    db().exec("DROP TABLE settings");
    EXPECT_THROW(repo().settings.kv("app"), DBError);
    EXPECT_THROW(repo().settings.settings(), DBError);
    EXPECT_THROW(repo().apps.neverTrack(), DBError);
    EXPECT_THROW(repo().settings.updateSettings([](WrenlowSettings&) {}), DBError);
    EXPECT_THROW(repo().settings.setKV("x", std::string("y")), DBError);
    EXPECT_THROW(repo().settings.saveSettings(WrenlowSettings()), DBError);
    EXPECT_THROW(repo().apps.setNeverTrack(NeverTrack({"a"})), DBError);
}

TEST_F(RepoSettingsTest, AChangeKeepsWhatAnotherConnectionStoredSinceThisOneRead) {
    WrenlowSettings stale = repo().settings.settings();
    // Another process (its own connection) stores a change meanwhile.
    {
        Database other(dbPath());
        SettingRows(other).updateSettings([](WrenlowSettings& s) { s.checkSpeed = CheckSpeed::fast; });
    }
    EXPECT_EQ(stale.checkSpeed, CheckSpeed::normal);
    WrenlowSettings stored =
        repo().settings.updateSettings([](WrenlowSettings& s) { s.autoCheck = AutoCheck::daily; });
    EXPECT_EQ(stored.checkSpeed, CheckSpeed::fast);
    EXPECT_EQ(stored.autoCheck, AutoCheck::daily);
    EXPECT_EQ(repo().settings.settings(), stored);
    WrenlowSettings expected;
    expected.checkSpeed = CheckSpeed::fast;
    expected.autoCheck = AutoCheck::daily;
    EXPECT_EQ(stored, expected);
    // The stored text keeps its one shape.
    EXPECT_NE(repo().settings.kv("app")->find(R"("autoCheck":"daily","boardMetrics")"), std::string::npos);

    // A change that throws stores nothing.
    EXPECT_THROW(repo().settings.updateSettings([](WrenlowSettings& s) {
        s.pushThreshold = 50;
        throw RefusalError("No.");
    }),
                 RefusalError);
    EXPECT_EQ(repo().settings.settings().pushThreshold, 25);
}

// ---- The Never-track list -----------------------------------------------------

TEST(NeverTrackTest, BuildingTrimsAndDropsDuplicates) {
    NeverTrack list({"  Acme ", "ACME", "", " \n", "acme photo"});
    EXPECT_EQ(list.entries, (std::vector<std::string>{"Acme", "acme photo"}));
    EXPECT_EQ(list.text(), "Acme\nacme photo");
    EXPECT_FALSE(list.isEmpty());

    EXPECT_EQ(NeverTrack::parse("Acme, 123456789\ncom.acme.*").entries,
              (std::vector<std::string>{"Acme", "123456789", "com.acme.*"}));
    EXPECT_TRUE(NeverTrack::parse(" , \n").isEmpty());
}

TEST(NeverTrackTest, MatchRules) {
    const NeverTrack list({"Acme", "123456789", "com.acme.*", "org.example.photo"});
    using S = std::optional<std::string>;
    struct Case {
        const char* what;
        S name, storeId, bundleId, slug;
        bool denied;
    } cases[] = {
        {"name prefix ignoring case", "ACME Photo Editor", {}, {}, {}, true},
        {"name not at the start", "Photo by Acme", {}, {}, {}, false},
        {"slug prefix", {}, {}, {}, "acme-photo-editor", true},
        {"store id", {}, "123456789", {}, {}, true},
        {"store id with spaces", {}, " 123456789\t", {}, {}, true},
        {"numeric entry never matches a name", "123456789", {}, {}, {}, false},
        {"bundle prefix ignoring case", {}, {}, "COM.Acme.Photo", {}, true},
        {"prefix keeps its dot", {}, {}, "com.acme", {}, false},
        {"prefix is no word prefix", {}, {}, "com.acmephoto", {}, false},
        {"dotted entry never matches a name", "com.acme.photo", {}, {}, {}, false},
        {"exact bundle id", {}, {}, "ORG.example.photo", {}, true},
        {"exact bundle id only", {}, {}, "org.example.photo2", {}, false},
        {"nothing given", {}, {}, {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(list.isDenied(c.name, c.storeId, c.bundleId, c.slug), c.denied);
    }
    EXPECT_FALSE(NeverTrack().isDenied(S("Acme"), S("1"), S("a.b"), S("acme")));
}

TEST(NeverTrackTest, EqualAndHashedByEntriesInOrder) {
    NeverTrack a({"Acme", "123"});
    NeverTrack b({" Acme", "123 ", "ACME"});
    NeverTrack reversed({"123", "Acme"});
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<NeverTrack>{}(a), std::hash<NeverTrack>{}(b));
    EXPECT_NE(a, reversed);
    std::unordered_set<NeverTrack> set{a, b, reversed};
    EXPECT_EQ(set.size(), 2u);
}

TEST(NeverTrackTest, SearchAdsRefusalSetHoldsOneStoreId) {
    const auto& ids = Denylist::appleAdsNever();
    ASSERT_EQ(ids.size(), 1u);
    const std::string& id = *ids.begin();
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
}

TEST(NeverTrackTest, JsonForm) {
    NeverTrack list({"Acme"});
    EXPECT_EQ(list.toJson().dump(), R"({"entries":["Acme"]})");
    EXPECT_EQ(NeverTrack::fromJson(list.toJson()), list);
    EXPECT_FALSE(NeverTrack::fromJson(nlohmann::json::parse(R"({"entries":[1]})")));
    EXPECT_FALSE(NeverTrack::fromJson(nlohmann::json::parse(R"(["Acme"])")));
}

TEST_F(RepoSettingsTest, NeverTrackStoredAsJsonArray) {
    EXPECT_EQ(repo().settings.kv("never_track"), "[]");  // seeded by the schema
    repo().apps.setNeverTrack(NeverTrack({"Acme", "com.acme.*"}));
    EXPECT_EQ(repo().settings.kv("never_track"), R"(["Acme","com.acme.*"])");
    EXPECT_EQ(repo().apps.neverTrack(), NeverTrack({"Acme", "com.acme.*"}));
    EXPECT_TRUE(repo().apps.isDenied(std::string("Acme Lab"), std::nullopt, std::nullopt, std::nullopt));

    repo().settings.setKV("never_track", std::string(R"({"entries":["Acme"]})"));
    EXPECT_TRUE(repo().apps.neverTrack().isEmpty());
    EXPECT_FALSE(repo().apps.isDenied(std::string("Acme Lab"), std::nullopt, std::nullopt, std::nullopt));

    repo().settings.setKV("never_track", std::string(R"([" acme ","ACME",""])"));
    EXPECT_EQ(repo().apps.neverTrack().entries, (std::vector<std::string>{"acme"}));

    repo().apps.setNeverTrack(NeverTrack());
    EXPECT_EQ(repo().settings.kv("never_track"), "[]");
}

}  // namespace
}  // namespace repotest
