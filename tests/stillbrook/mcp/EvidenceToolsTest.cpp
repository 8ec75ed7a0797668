// The tools that feed evidence in or read it back: change records, probe
// plans, the store funnel and the imports of other tools' files, with the
// rules for the paths an agent names.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "TempDir.h"
#include "ToolsTestSupport.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/model/Clock.h"

using namespace facadetest;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class EvidenceTools : public mcptest::ToolTest {
protected:
    void SetUp() override {
        start(true);
        app = addTrackedApp({"us"});
    }
    std::string write(const std::string& name, const std::string& text) {
        fs::path path = dir.path() / "files" / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path.string();
    }
    std::string replyText(const std::string& tool, const json& args) {
        return call(tool, args)["content"][0]["text"];
    }

    std::int64_t app = 0;
};

TEST_F(EvidenceTools, AChangeRecordIsLoggedForAVerdictLater) {
    json recorded = answer("change_record", {{"appId", app}, {"field", "subtitle"}, {"new", "Edit photos"}});
    auto row = *db().one("SELECT * FROM changelog WHERE id=?", {recorded["changeId"].get<std::int64_t>()});
    EXPECT_EQ(row["date"].string(), Clock::today());
    EXPECT_EQ(row["store"].string(), "ios");
    EXPECT_EQ(row["locale"].string(), std::nullopt);
    EXPECT_EQ(row["old"].string(), std::nullopt);
    EXPECT_EQ(row["new"].string(), "Edit photos");
    EXPECT_EQ(row["source"].string(), "user");
    EXPECT_EQ(row["held_out"].int_(), 0);

    json dated = answer("change_record", {{"appId", app},
                                          {"field", "keywords"},
                                          {"new", "a,b"},
                                          {"old", "a"},
                                          {"locale", "de-DE"},
                                          {"store", "play"},
                                          {"date", "2026-11-02"}});
    row = *db().one("SELECT * FROM changelog WHERE id=?", {dated["changeId"].get<std::int64_t>()});
    EXPECT_EQ(row["date"].string(), "2026-11-02");
    EXPECT_EQ(row["store"].string(), "play");
    EXPECT_EQ(row["locale"].string(), "de-DE");

    EXPECT_EQ(call("change_record", {{"appId", 999}, {"field", "keywords"}, {"new", "x"}})["isError"], true);
    EXPECT_EQ(count("SELECT COUNT(*) FROM changelog"), 2);
}

// A change is dated on a day a store listing could change on: from the day
// the App Store opened to tomorrow (a day's grace for time zones ahead).
// Any other is refused with the range, and nothing is recorded.
TEST_F(EvidenceTools, AChangeRecordIsDatedWithinTheStoresDays) {
    const std::string tomorrow = Clock::addDays(Clock::today(), 1);
    const std::string range =
        "A recorded change's date must be a day from 2008-07-10 to " + tomorrow + ". Nothing was changed.";
    for (const std::string& date : std::vector<std::string>{"9999-12-31", "0001-01-01", "2008-07-09",
                                                            Clock::addDays(Clock::today(), 2), "1970-01-01"})
        EXPECT_EQ(
            refusal("change_record", {{"appId", app}, {"field", "name"}, {"new", "Lumen"}, {"date", date}}),
            range)
            << date;
    EXPECT_EQ(refusal("change_record",
                      {{"appId", app}, {"field", "name"}, {"new", "Lumen"}, {"date", "0000-01-01"}}),
              range);
    EXPECT_EQ(refusal("change_record",
                      {{"appId", app}, {"field", "name"}, {"new", "Lumen"}, {"date", "2026-02-30"}}),
              "date must be a real day written YYYY-MM-DD.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM changelog"), 0);
    for (const std::string& date : std::vector<std::string>{"2008-07-10", tomorrow})
        answer("change_record",
               {{"appId", app}, {"field", "name"}, {"new", "Lumen " + date}, {"date", date}});
    std::vector<std::string> dates;
    for (const auto& row : db().query("SELECT date FROM changelog ORDER BY date"))
        dates.push_back(row.str("date").value_or(""));
    EXPECT_EQ(dates, (std::vector<std::string>{"2008-07-10", tomorrow}));
    // The window's road meets the same rule.
    EXPECT_THROW(w().audits().logUserChange(app, "9999-12-31", "ios", "en-US", "name", "Lumen"),
                 RefusalError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM changelog"), 2);
}

// The earlier tool's change log is held to what change_record takes: its
// date's first ten characters a day within the stores' days, its locale
// one the program knows, its new text one to see. changes_get lists only
// the entry that meets them, never the others as measuring.
TEST_F(EvidenceTools, AnEarlierToolsChangeLogKeepsOnlyChangesTheToolsTake) {
    const fs::path folder = dir.path() / "earlier";
    fs::copy(fs::path(TESSARINE_FIXTURES) / "earlier-tool", folder, fs::copy_options::recursive);
    for (const char* name : {"changelog.jsonl", "changelog-2.jsonl", "Changelog-3.jsonl"})
        fs::remove(folder / "state" / name);
    std::string changelog;
    const auto line = [&](const json& members) {
        json row = {{"app", "quoravel"}, {"field", "subtitle"}, {"locale", "en-US"}, {"new", "Calm nights"}};
        row.update(members);
        changelog += row.dump(-1, ' ', true) + "\n";
    };
    for (const char* date :
         {"last week", "2026-13-45", "2026-02-30", "", "21/12/2026", "2026-2-3", "9999-12-31", "0000-01-01"})
        line({{"date", date}});
    const std::string day = Clock::addDays(Clock::today(), -3);
    line({{"date", day}, {"new", "\u3164"}});
    line({{"date", day}, {"new", "\u200b"}});
    line({{"date", day}, {"locale", "zz-ZZ"}});
    changelog +=
        json{{"app", "quoravel"}, {"date", day}, {"field", "zz-ZZ subtitle"}, {"new", "Calm"}}.dump() + "\n";
    line({{"date", day + "T08:15:00Z"}, {"field", "name"}, {"new", "Lumen"}});
    testsupport::writeFile(folder / "state" / "changelog.jsonl", changelog);

    const std::string summary =
        answer("import_aso", {{"folder", folder.string()}, {"app", "quoravel"}})["summary"];
    EXPECT_NE(summary.find("1 listing change"), std::string::npos) << summary;
    const auto stored = db().query("SELECT app_id,date,locale,field,new FROM changelog");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].str("date"), day);
    EXPECT_EQ(stored[0].str("locale"), "en-US");
    EXPECT_EQ(stored[0].str("field"), "name");
    const json changes = answer("changes_get", {{"appId", stored[0].int_("app_id").value_or(0)}})["changes"];
    ASSERT_EQ(changes.size(), 1u) << changes.dump();
    EXPECT_EQ(changes[0]["date"], day);
    waitAll();
}

TEST_F(EvidenceTools, AProbePlanAndAnEmptyFunnel) {
    json plan = answer("probe_plan", {{"appId", app}, {"locales", {"en-US", "de-DE"}}});
    EXPECT_EQ(plan["words"].size(), 2u);
    EXPECT_EQ(plan["controls"].size(), 2u);
    EXPECT_EQ(plan["note"],
              "Add each word to that localization's keyword field in the next version, publish it, then call "
              "probe_run once it is live.");
    EXPECT_TRUE(answer("probe_plan", {{"appId", app}, {"locales", json::array()}})["words"].empty());

    EXPECT_EQ(
        replyText("funnel_get", {{"appId", 999}}),
        R"({"dataThrough":null,"note":"View rate counts only page views that followed an impression; web )"
        R"(and app referrers have none.","pulled":null,"sources":[]})");
}

TEST_F(EvidenceTools, TheFunnelSumsItsWindowPerSource) {
    const std::string today = Clock::today();
    // Stored as the reports are read: lower-cased.
    for (const auto& [territory, impressions] :
         std::vector<std::pair<std::string, int>>{{"us", 100}, {"de", 50}})
        db().run(
            "INSERT INTO "
            "funnel(app_id,date,source_type,territory,impressions,page_views,page_views_after_impression,"
            "downloads) VALUES(?,?,?,?,?,?,?,?)",
            {app, today, std::string("App Store search"), territory, std::int64_t(impressions),
             std::int64_t(10), std::int64_t(5), std::int64_t(2)});
    json all = answer("funnel_get", {{"appId", app}});
    EXPECT_EQ(all["dataThrough"], today);
    ASSERT_EQ(all["sources"].size(), 1u);
    EXPECT_EQ(all["sources"][0]["impressions"], 150);
    EXPECT_EQ(all["sources"][0]["downloads"], 4);
    EXPECT_DOUBLE_EQ(all["sources"][0]["conversion"].get<double>(), 0.2);
    // A territory is a storefront, in any case; any other is refused by
    // name, not answered as a funnel without visitors.
    EXPECT_EQ(answer("funnel_get", {{"appId", app}, {"territory", "DE"}})["sources"][0]["impressions"], 50);
    EXPECT_EQ(answer("funnel_get", {{"appId", app}, {"territory", "us"}})["sources"][0]["impressions"], 100);
    EXPECT_EQ(answer("funnel_get", {{"appId", app}, {"territory", "UK"}})["sources"], json::array());
    for (const auto& [code, named] : std::vector<std::pair<std::string, std::string>>{
             {"zz", "\"zz\""}, {"us\u200b", "\"us U+200B\""}, {"\u3164", "\"U+3164\""}, {"USA", "\"USA\""}}) {
        EXPECT_EQ(refusal("funnel_get", {{"appId", app}, {"territory", code}, {"pull", true}}),
                  "The territory " + named +
                      " is not a storefront Tessarine knows; use a two-letter code such as us or de (see the "
                      "market list). Nothing was changed.");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), 0);
}

TEST_F(EvidenceTools, AppleAdsLinesAreImportedForTheChosenCountries) {
    const std::string file =
        write("popularity.jsonl", R"({"term":"nap","country":"GB","week":"2026-12-01","pop_1to100":37})"
                                  "\n"
                                  R"({"term":"nap","country":"us","week":"2026-12-01","pop_1to100":20})"
                                  "\n[1]\n");
    EXPECT_EQ(replyText("import_appleads", {{"file", file}, {"countries", {" uk"}}}),
              R"({"summary":"Imported 1 reading"})");
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments WHERE source='appleads'"), 1);
    EXPECT_EQ(replyText("import_appleads", {{"file", file}, {"countries", {"fr", "de"}}}),
              R"({"summary":"No rows for FR, DE in that file; nothing imported."})");
    // Every country: the GB line, stored already, is skipped.
    EXPECT_EQ(replyText("import_appleads", {{"file", file}, {"countries", json::array()}}),
              R"({"summary":"Imported 1 reading, 1 skipped"})");
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments WHERE source='appleads'"), 2);

    EXPECT_EQ(replyText("import_appleads", {{"file", "/proc/self/environ"}}),
              "file names a system folder or a hidden folder of the home folder, which tools never read.");
    EXPECT_EQ(replyText("import_appleads", {{"file", "~/.ssh/popularity.jsonl"}}),
              "file names a system folder or a hidden folder of the home folder, which tools never read.");
    // Any name is read; the safe reader says why a path cannot be.
    EXPECT_EQ(
        replyText("import_appleads",
                  {{"file", write("popularity.csv",
                                  R"({"term":"nap","country":"fr","week":"2026-12-01","pop_1to100":9})")}}),
        R"({"summary":"Imported 1 reading"})");
    EXPECT_EQ(replyText("import_appleads", {{"file", dir.path().string() + "/none.jsonl"}}),
              "No file at " + dir.path().string() + "/none.jsonl.");
    EXPECT_EQ(replyText("import_appleads", {{"file", dir.path().string()}}),
              dir.path().string() + " is not a regular file, so it was not read.");
}

TEST_F(EvidenceTools, AstroExportsArePreviewedOrImported) {
    const std::string file =
        write("astro.csv", "keyword,pop,diff,country\nphoto editor,40,55,us\nfoto,12,3,de\n");
    json preview = answer("import_astro", {{"file", file}, {"preview", true}, {"appId", app}});
    EXPECT_EQ(preview, json({{"summary", "Imported 2 readings"},
                             {"rows", 2},
                             {"readings", 2},
                             {"skipped", 0},
                             {"notes", json::array()}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments"), 0);

    // An id written as text adds no keyword.
    EXPECT_EQ(answer("import_astro", {{"file", file}, {"appId", std::to_string(app)}})["readings"], 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE app_id=?", {app}), 0);
    answer("import_astro", {{"file", file}, {"appId", app}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE app_id=?", {app}), 2);
    json rows = answer("astro_get", {{"appId", app}})["rows"];
    ASSERT_EQ(rows.size(), 1u);  // the market of the app only
    EXPECT_EQ(rows[0]["phrase"], "photo editor");
    EXPECT_EQ(rows[0]["calibrated"], 37);

    EXPECT_EQ(replyText("import_astro", {{"file", "  "}}), "No file given.");
    EXPECT_EQ(answer("import_astro",
                     {{"file", write("astro.txt", "keyword\nsleep\n")}, {"preview", true}})["readings"],
              1)
        << "a CSV export of any name is read";
    EXPECT_EQ(replyText("import_astro", {{"file", "~/.gnupg/astro.csv"}}),
              "file names a system folder or a hidden folder of the home folder, which tools never read.");
}

// A link that flips between a plain file and one in a hidden folder of the
// home folder, thousands of times while the imports run: whatever a call
// reads is the plain file, never the hidden one, however the swap falls
// between the check by name and the read.
class SwappedLink : public EvidenceTools {
protected:
    // Points `link` at `a` and `b` in turn, each swap one rename, until told
    // to stop.
    void flip(const fs::path& link, const fs::path& a, const fs::path& b) {
        flipper = std::thread([this, link, a, b] {
            const fs::path spare = link.string() + ".next";
            for (long i = 0; !done; ++i) {
                std::error_code ignored;  // a leftover spare is replaced below
                fs::remove(spare, ignored);
                fs::create_symlink(i % 2 ? b : a, spare);
                fs::rename(spare, link);
            }
        });
    }
    void TearDown() override {
        done = true;
        if (flipper.joinable()) flipper.join();
        EvidenceTools::TearDown();
    }

    const fs::path home = dir.path() / "home";
    testsupport::ScopedEnv homeEnv{"HOME", home.c_str()};
    const std::string hidden =
        "file names a system folder or a hidden folder of the home folder, which tools never read.";
    std::atomic<bool> done{false};
    std::thread flipper;
};

TEST_F(SwappedLink, AnAstroImportNeverReadsTheHiddenFile) {
    fs::create_directories(home / ".ssh");
    testsupport::writeFile(home / ".ssh" / "s.csv", "keyword,pop,country\nsecret phrase,50,us\n");
    const fs::path plain = write("plain.csv", "keyword,pop,country\nplain phrase,40,us\n");
    const fs::path link = dir.path() / "files" / "flip.csv";
    fs::create_symlink(plain, link);
    flip(link, plain, home / ".ssh" / "s.csv");
    int read = 0;
    int refused = 0;
    // At least 3,000 calls, and on until both ends of the flip were met.
    for (int i = 0; i < 3000 || ((read == 0 || refused == 0) && i < 20000); ++i) {
        const json result = call("import_astro", {{"file", link.string()}});
        const std::string text = result["content"][0]["text"];
        if (result["isError"] == false) {
            ++read;
        } else {
            ++refused;
            EXPECT_EQ(text, hidden);
        }
    }
    done = true;
    flipper.join();
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments WHERE term='secret phrase'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments WHERE term='plain phrase'"), 1);
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(SwappedLink, APopularityImportNeverReadsTheHiddenFile) {
    fs::create_directories(home / ".ssh");
    testsupport::writeFile(home / ".ssh" / "s.jsonl",
                           R"({"term":"secret","country":"us","week":"2026-12-01","pop_1to100":9})"
                           "\n");
    const fs::path plain =
        write("plain.jsonl", R"({"term":"plain","country":"us","week":"2026-12-01","pop_1to100":7})"
                             "\n");
    const fs::path link = dir.path() / "files" / "flip.jsonl";
    fs::create_symlink(plain, link);
    flip(link, plain, home / ".ssh" / "s.jsonl");
    for (int i = 0; i < 2000; ++i) {
        const json result = call("import_appleads", {{"file", link.string()}});
        if (result["isError"] == true) {
            EXPECT_EQ(result["content"][0]["text"], hidden);
        }
    }
    done = true;
    flipper.join();
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments WHERE term='secret'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments WHERE term='plain'"), 1);
}

// The folder import's app file flips between the folder's own and one in a
// hidden folder, which names another app: that app is never stored.
TEST_F(SwappedLink, AFolderImportNeverReadsTheHiddenAppFile) {
    const fs::path folder = dir.path() / "earlier";
    fs::copy(fs::path(TESSARINE_FIXTURES) / "earlier-tool", folder, fs::copy_options::recursive);
    // Without a store id, so that no call queues a listing read.
    const fs::path own = dir.path() / "own.json";
    testsupport::writeFile(own, R"({"app":"quoravel","store_title":"Own title","terms":["own phrase"]})");
    fs::remove(folder / "keywords" / "quoravel.json");
    fs::create_directories(home / ".ssh");
    testsupport::writeFile(home / ".ssh" / "quoravel.json",
                           R"({"app":"quoravel","store_title":"SECRET FROM SSH","terms":["secret phrase"]})");
    const fs::path link = folder / "keywords" / "quoravel.json";
    fs::create_symlink(own, link);
    flip(link, own, home / ".ssh" / "quoravel.json");
    const std::string folderHidden =
        "folder names a system folder or a hidden folder of the home folder, which tools never read.";
    for (int i = 0; i < 300; ++i) {
        const json result = call("import_aso", {{"folder", folder.string()}, {"app", "quoravel"}});
        if (result["isError"] == true) {
            EXPECT_EQ(result["content"][0]["text"], folderHidden);
        }
    }
    done = true;
    flipper.join();
    waitAll();
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps WHERE name='SECRET FROM SSH'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE label='secret phrase'"), 0);
    EXPECT_GE(count("SELECT COUNT(*) FROM keywords WHERE label='own phrase'"), 1);
}

TEST_F(EvidenceTools, AnEarlierToolsFolderIsImportedByItsAppFile) {
    const fs::path folder = dir.path() / "earlier";
    fs::copy(fs::path(TESSARINE_FIXTURES) / "earlier-tool", folder, fs::copy_options::recursive);
    const std::string summary =
        answer("import_aso", {{"folder", folder.string()}, {"app", "quoravel"}})["summary"];
    EXPECT_TRUE(summary.starts_with("Imported ")) << summary;
    EXPECT_EQ(replyText("import_aso", {{"folder", folder.string()}, {"app", "Quoravel"}}),
              "The app slug may hold only a-z, 0-9, - and _ (like quoravel).");
    EXPECT_EQ(replyText("import_aso", {{"folder", "~/.ssh"}, {"app", "quoravel"}}),
              "folder names a system folder or a hidden folder of the home folder, which tools never read.");
    waitAll();
}

// Each file and folder the import reads, replaced by a link into a hidden
// folder of the home folder that holds a readable copy: the import is refused
// with the folder's own sentence, and nothing of the hidden copy is stored.
TEST_F(EvidenceTools, AFolderImportIsNotLedThroughALinkIntoAHiddenFolder) {
    const fs::path home = dir.path() / "home";
    fs::create_directories(home / ".ssh");
    testsupport::ScopedEnv homeEnv{"HOME", home.c_str()};
    const std::string refusalText =
        "folder names a system folder or a hidden folder of the home folder, which tools never read.";
    const std::string secretApp =
        R"({"app":"quoravel","track_id":1000000777,"store_title":"SECRET FROM SSH","terms":["secret phrase"]})";
    const std::string report =
        "Date\tApp Name\tTerritory\tSource Type\tEvent\tCounts\n2024-04-30\tQuoravel\tUS\tApp Store "
        "search\tImpression\t10\n";
    const char* reportName = "quoravel-2024-05-01-standard-discovery.tsv";
    const std::vector<std::string> linked{"keywords",
                                          "keywords/quoravel.json",
                                          "config-apps.json",
                                          "state",
                                          "state/appleads",
                                          "state/appleads/popularity.jsonl",
                                          "state/ranks.jsonl",
                                          "state/changelog.jsonl",
                                          "asc",
                                          std::string("asc/") + reportName};
    int round = 0;
    for (const auto& item : linked) {
        const fs::path folder = dir.path() / ("earlier" + std::to_string(++round));
        fs::copy(fs::path(TESSARINE_FIXTURES) / "earlier-tool", folder, fs::copy_options::recursive);
        fs::create_directories(folder / "asc");
        testsupport::writeFile(folder / "asc" / reportName, report);
        testsupport::writeFile(folder / "keywords" / "quoravel.json", secretApp);
        // The hidden copy is what the link leads to; the link takes its place.
        const fs::path hidden = home / ".ssh" / std::to_string(round);
        fs::create_directories(hidden.parent_path());
        fs::rename(folder / item, hidden);
        fs::create_symlink(hidden, folder / item);

        EXPECT_EQ(replyText("import_aso", {{"folder", folder.string()}, {"app", "quoravel"}}), refusalText)
            << item;
        EXPECT_EQ(count("SELECT COUNT(*) FROM apps WHERE name='SECRET FROM SSH'"), 0) << item;
        EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE label='secret phrase'"), 0) << item;
        EXPECT_EQ(count("SELECT COUNT(*) FROM funnel"), 0) << item;
    }

    // The same folder without a link is imported whole, so the refusals above
    // are the links' doing.
    const fs::path plain = dir.path() / "plain";
    fs::copy(fs::path(TESSARINE_FIXTURES) / "earlier-tool", plain, fs::copy_options::recursive);
    fs::create_directories(plain / "asc");
    testsupport::writeFile(plain / "asc" / reportName, report);
    testsupport::writeFile(plain / "keywords" / "quoravel.json", secretApp);
    const std::string summary =
        answer("import_aso", {{"folder", plain.string()}, {"app", "quoravel"}})["summary"];
    EXPECT_TRUE(summary.starts_with("Imported 1 app, ")) << summary;
    EXPECT_EQ(count("SELECT COUNT(*) FROM funnel"), 1);
    waitAll();
}

}  // namespace
