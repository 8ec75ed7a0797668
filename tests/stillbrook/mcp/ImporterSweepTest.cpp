// Every importer of the catalogue (each import_ tool), given files whose
// terms, titles and phrases hold nothing one can see, through the real
// server: such rows are skipped, no keyword, reading or rank is stored for
// them, and no app is named by them. An import tool added later without its
// files here fails the sweep.
#include <filesystem>
#include <fstream>
#include <set>

#include "BlankForms.h"
#include "ToolsTestSupport.h"
#include "stillbrook/model/TextTools.h"

using namespace facadetest;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Writes the files of one import for one blank form; the tool's arguments.
using Maker = std::function<json(const fs::path& folder, const std::string& blank, int round)>;

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::map<std::string, Maker> makers(std::int64_t app) {
    return {
        {"import_astro",
         [app](const fs::path& folder, const std::string& blank, int) {
             const fs::path file = folder / "astro.json";
             write(file,
                   json::array({{{"keyword", blank}, {"country", "us"}, {"popularity", 40}},
                                {{"keyword", " " + blank + " "}, {"country", "de"}, {"difficulty", 20}}})
                       .dump());
             return json{{"file", file.string()}, {"appId", app}};
         }},
        {"import_appleads",
         [](const fs::path& folder, const std::string& blank, int) {
             const fs::path file = folder / "popularity.jsonl";
             write(
                 file,
                 json{{"term", blank}, {"country", "us"}, {"week", "2026-12-01"}, {"pop_1to100", 30}}.dump() +
                     "\n" +
                     json{{"term", blank + "\u200b"}, {"country", "de"}, {"week", "2026-12-01"}}.dump() +
                     "\n");
             return json{{"file", file.string()}};
         }},
        {"import_aso",
         [](const fs::path& folder, const std::string& blank, int round) {
             write(folder / "keywords" / "quoravel.json", json{{"app", "quoravel"},
                                                               {"track_id", 1000000100 + round},
                                                               {"store_title", blank},
                                                               {"store_subtitle", blank},
                                                               {"countries", {"us", "de"}},
                                                               {"terms", {blank}},
                                                               {"terms_by_country", {{"de", {blank}}}}}
                                                              .dump());
             write(folder / "state" / "ranks.jsonl", json{{"app", "quoravel"},
                                                          {"term", blank},
                                                          {"country", "us"},
                                                          {"date", "2026-12-01"},
                                                          {"rank", 3}}
                                                             .dump() +
                                                         "\n");
             return json{{"folder", folder.string()}, {"app", "quoravel"}};
         }},
    };
}

// The import tools of the server that have no files in `table`.
std::vector<std::string> unswept(const std::vector<std::string>& tools,
                                 const std::map<std::string, Maker>& table) {
    std::vector<std::string> out;
    for (const auto& name : tools)
        if (name.starts_with("import_") && !table.count(name)) out.push_back(name);
    return out;
}

class ImporterSweep : public mcptest::ToolTest {
protected:
    void SetUp() override { start(true); }
};

TEST_F(ImporterSweep, EveryImporterSkipsTermsAndTitlesWithNothingToSee) {
    const std::int64_t app = addTrackedApp({"us", "de"});
    const auto table = makers(app);
    EXPECT_EQ(unswept(mcp->toolNames(), table), std::vector<std::string>{});
    // An import tool without files here is found.
    auto planted = mcp->toolNames();
    planted.push_back("import_planted");
    EXPECT_EQ(unswept(planted, table), std::vector<std::string>{"import_planted"});

    std::set<std::string> swept;
    int round = 0;
    for (const auto& name : mcp->toolNames()) {
        auto maker = table.find(name);
        if (maker == table.end()) continue;
        swept.insert(name);
        for (const auto& blank : testsupport::blankForms()) {
            SCOPED_TRACE(name + " " + json(blank).dump());
            const fs::path folder = dir.path() / "imports" / std::to_string(++round);
            const json summary = answer(name, maker->second(folder, blank, round));
            EXPECT_TRUE(summary.contains("summary")) << summary.dump();
            EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 0);
            EXPECT_EQ(count("SELECT COUNT(*) FROM terms"), 0);
            EXPECT_EQ(count("SELECT COUNT(*) FROM instruments"), 0);
            EXPECT_EQ(count("SELECT COUNT(*) FROM checks"), 0);
        }
    }
    EXPECT_EQ(swept, (std::set<std::string>{"import_astro", "import_appleads", "import_aso"}));
    // What the imports started (reading the new apps' listings) adds none either.
    waitAll();
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks"), 0);

    // The app files made an app for each form, none named by the blank title
    // (by the file, until the store's listing named it), and no listing holds
    // a blank name or subtitle.
    EXPECT_EQ(repo().apps.apps(std::nullopt).size(), testsupport::blankForms().size() + 1);
    for (const auto& entry : repo().apps.apps(std::nullopt))
        EXPECT_TRUE(stillbrook::TextTools::hasVisible(entry.name)) << json(entry.name).dump();
    for (const auto& row : db().query("SELECT name, subtitle FROM listings")) {
        for (const char* column : {"name", "subtitle"}) {
            const auto text = row.str(column);
            EXPECT_TRUE(!text || stillbrook::TextTools::hasVisible(*text)) << column;
        }
    }
}

}  // namespace
