// NUL characters at every door through which user and outside text reaches
// the database: the MCP tools refuse text that holds one in one sentence,
// the facade's keyword add refuses it, and the imports drop it from the
// file's text. What reads the database back stops at a NUL, so none may be
// stored.
#include <filesystem>
#include <fstream>

#include "Errors.h"
#include "ToolsTestSupport.h"
#include "stillbrook/facade/keywords/KeywordWork.h"

using namespace facadetest;
using nlohmann::json;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// The fixture gives each test a started server, one app tracked in two storefronts, and ways to
// write an input file and look at raw stored bytes. The tests then go inwards by door: tool
// arguments, the facade called directly, and files read by the imports. The first two expect a
// refusal and unchanged tables, the last expects the text kept with only the NUL gone.
class NULText : public mcptest::ToolTest {
protected:
    void SetUp() override {
        start(true);
        // "de" is there for the cases that give a German term or a row with country de.
        app = addTrackedApp({"us", "de"});
    }
    std::string write(const std::string& name, const std::string& text) {
        fs::path path = dir.path() / "files" / name;
        fs::create_directories(path.parent_path());
        // The string is written by its length, so a NUL inside it reaches the file. The temporary
        // stream closes at the end of this statement, before a tool opens the path.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // Stored values of a text column that hold a NUL byte, read as hex so
    // that nothing stops at the NUL on the way back.
    int storedWithNUL(const std::string& table, const std::string& column) {
        int found = 0;
        for (const auto& row : db().query("SELECT hex(" + column + ") AS h FROM " + table)) {
            const std::string hex = row.str("h").value_or("");
            // Steps by whole bytes: the bytes 10 0A read "100A", whose middle "00" straddles two
            // bytes and must not count. Writing the bound as i + 1 keeps an empty string from
            // wrapping below zero. Each zero byte adds one, so a value with two counts twice.
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2) found += hex.compare(i, 2, "00") == 0;
        }
        return found;
    }

    // The first column of every row, as text.
    std::vector<std::string> texts(const std::string& sql) {
        std::vector<std::string> out;
        // A value with no text becomes "NULL", so its row still shows in the compared list.
        for (const auto& row : db().query(sql)) out.push_back(row.value(0).string().value_or("NULL"));
        return out;
    }

    std::int64_t app = 0;
};

TEST_F(NULText, TheToolsRefuseTextWithANUL) {
    struct Case {
        std::string tool;
        json args;
        std::string refusal;
    };
    // The s suffix matters: a plain literal would end at the NUL and "nul\0 phrase" would arrive
    // as a valid "nul". For a nested value the refusal names the outer argument, "terms" and not
    // "de". The last label is one NUL long, not empty, and must be refused for the NUL.
    const std::vector<Case> cases{
        {"keyword_add", {{"appId", app}, {"label", "nul\0 phrase"s}}, "label"},
        {"keyword_add", {{"appId", app}, {"label", "fine"}, {"terms", {{"de", "local\0phrase"s}}}}, "terms"},
        {"folder_create", {{"name", "Work\0Folder"s}}, "name"},
        {"app_context", {{"appId", app}, {"brief", "a brief\0"s}}, "brief"},
        {"keyword_add", {{"appId", app}, {"label", "\0"s}}, "label"},
    };
    for (const auto& c : cases) {
        const std::string refused = refusal(c.tool, c.args);
        EXPECT_EQ(refused, c.refusal + " holds a NUL character, which no text may hold. Nothing was changed.")
            << c.tool << " " << c.args.dump();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM folders"), 0);
    // The same texts without the NUL go through.
    answer("keyword_add", {{"appId", app}, {"label", "nul phrase"}});
    answer("folder_create", {{"name", "Work Folder"}});
    // Shows that the zero counts above came from the refusals and not from calls that never store.
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM folders"), 1);
}

TEST_F(NULText, TheFacadeRefusesAKeywordWithANUL) {
    const std::string sentence = "A keyword may not hold a NUL character. Nothing was changed.";
    // Calls the facade without a tool in between, so the argument check of the tools can't answer
    // first; the different sentence shows which check spoke.
    EXPECT_EQ(testsupport::errorOf<RefusalError>(
                  [&] { w().keywords().addKeyword(app, "nul\0 phrase"s, "all", "idea", {}, std::nullopt); }),
              sentence);
    EXPECT_EQ(testsupport::errorOf<RefusalError>([&] {
                  w().keywords().addKeyword(app, "fine", "all", "idea", {{"de", "lo\0cal"s}}, std::nullopt);
              }),
              sentence);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 0);
}

TEST_F(NULText, ImportsDropTheNULFromTheFilesText) {
    struct Case {
        std::string name;
        std::string tool;
        std::string file;
        json args;
    };
    const std::vector<Case> cases{
        {"a CSV export with a NUL byte",
         "import_astro",
         "keyword,country\nnul\0 phrase,de\n"s,
         {{"appId", app}}},
        {"a JSON export with an escaped NUL",
         "import_astro",
         R"([{"keyword":"json\u0000 phrase"}])",
         {{"appId", app}}},
        {"Search Ads lines with an escaped NUL", "import_appleads",
         R"({"term":"lines\u0000 phrase","country":"us","week":"2026-12-01","pop_1to100":30})"
         "\n",
         json::object()},
    };
    int round = 0;
    for (const auto& c : cases) {
        json args = c.args;
        args["file"] = write("export" + std::to_string(++round), c.file);
        const std::string summary = answer(c.tool, args)["summary"];
        EXPECT_TRUE(summary.starts_with("Imported ")) << c.name << ": " << summary;
    }
    EXPECT_EQ(storedWithNUL("instruments", "term"), 0);
    EXPECT_EQ(storedWithNUL("keywords", "label"), 0);
    EXPECT_EQ(storedWithNUL("terms", "text"), 0);
    // The exact texts show that the rest of each phrase survived: "nul", NUL, " phrase" becomes
    // "nul phrase", not "nul".
    EXPECT_EQ(texts("SELECT term FROM instruments ORDER BY term"),
              (std::vector<std::string>{"json phrase", "lines phrase", "nul phrase"}));
    // The Search Ads import was given no app, so "lines phrase" is among the instruments but is no
    // keyword.
    EXPECT_EQ(texts("SELECT label FROM keywords ORDER BY label"),
              (std::vector<std::string>{"json phrase", "nul phrase"}));

    // The earlier tool's app file, through the folder import.
    const fs::path folder = dir.path() / "earlier";
    fs::create_directories(folder / "keywords");
    std::ofstream(folder / "keywords" / "nulapp.json")
        << R"({"app":"nulapp","store_title":"Nul\u0000 App","terms":["app\u0000 phrase"],)"
        << R"("terms_by_country":{"de":["lokal\u0000 satz"]}})";
    answer("import_aso", {{"folder", folder.string()}, {"app", "nulapp"}});
    EXPECT_EQ(storedWithNUL("apps", "name"), 0);
    EXPECT_EQ(storedWithNUL("keywords", "label"), 0);
    EXPECT_EQ(storedWithNUL("terms", "text"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps WHERE name='Nul App'"), 1);
    // One label comes from the general terms and one from the list by country, so both paths
    // through the app file are covered.
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE label IN ('app phrase','lokal satz')"), 2);
    waitAll();
}

}  // namespace
