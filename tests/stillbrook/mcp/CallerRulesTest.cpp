// What an agent sends is held to the rules every caller meets: a phrase holds
// something one can see and is one keyword in any Unicode form, a call on an
// app or keyword that is not there says so and changes nothing, a number out
// of its field's range is refused by name, and every refusal of every tool is
// a sentence with its stop.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ToolsTestSupport.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"

using namespace facadetest;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class CallerRules : public mcptest::ToolTest {
protected:
    void SetUp() override { start(true); }

    std::vector<std::string> labels(std::int64_t app) {
        std::vector<std::string> out;
        for (const auto& keyword : repo().keywords.keywords(app, true)) out.push_back(keyword.label);
        return out;
    }
};

bool endsSentence(const std::string& text) {
    return !text.empty() && (text.back() == '.' || text.back() == '?' || text.back() == '!');
}

constexpr std::int64_t nothing = 987654;

TEST_F(CallerRules, ALabelMustHoldSomethingOneCanSee) {
    std::int64_t app = addTrackedApp({"us", "de"});
    const std::string blanks[] = {
        "",       "   ",    "\t\n",   "\u200b",      "\u202e", "\u200b\u2060\ufeff\u00ad",
        "\u200d", "\u3164", "\u0301", "\u3000\u200f"};
    std::int64_t kw = answer("keyword_add", {{"appId", app}, {"label", "collage"}})["keywordId"];
    for (const auto& blank : blanks) {
        SCOPED_TRACE(json(blank).dump());
        EXPECT_EQ(refusal("keyword_add", {{"appId", app}, {"label", blank}}), Keyword::blankLabel);
        EXPECT_EQ(refusal("keyword_update", {{"keywordId", kw}, {"label", blank}}), Keyword::blankLabel);
        EXPECT_EQ(labels(app), std::vector<std::string>{"collage"});
        // A market's phrase with nothing to see is none: the market searches the label.
        answer("term_set", {{"keywordId", kw}, {"storefront", "de"}, {"text", blank}});
        EXPECT_TRUE(repo().keywords.terms(kw).empty());
    }
    // Invisible characters in a phrase are not part of it.
    for (const std::string same : {"collage\u200b", "\u202ecollage", "col\u00adlage", "\u200dcollage\u200d",
                                   " COL\u2060LAGE\ufeff "}) {
        SCOPED_TRACE(json(same).dump());
        EXPECT_EQ(answer("keyword_add", {{"appId", app}, {"label", same}})["keywordId"], kw);
    }
    answer("term_set", {{"keywordId", kw}, {"storefront", "de"}, {"text", "Kollage\u200b"}});
    EXPECT_EQ(repo().keywords.terms(kw).at("de"), "kollage");
    // Joiners inside a word spell it and stay there.
    answer("keyword_update", {{"keywordId", kw}, {"label", "\u0645\u06cc\u200c\u062e\u0648\u0627\u0645"}});
    EXPECT_EQ(repo().keywords.keyword(kw)->label, "\u0645\u06cc\u200c\u062e\u0648\u0627\u0645");
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 1);
}

TEST_F(CallerRules, OnePhraseComposedOrDecomposedIsOneKeyword) {
    std::int64_t app = addTrackedApp({"us", "fr"});
    const std::string composed = "\u00e9t\u00e9 planner";
    const std::string decomposed = "e\u0301te\u0301 planner";
    std::int64_t kw = answer("keyword_add", {{"appId", app}, {"label", composed}})["keywordId"];
    EXPECT_EQ(answer("keyword_add", {{"appId", app}, {"label", decomposed}})["keywordId"], kw);
    EXPECT_EQ(answer("keyword_add", {{"appId", app}, {"label", "\u00c9T\u00c9 PLANNER"}})["keywordId"], kw);
    answer("term_set", {{"keywordId", kw}, {"storefront", "fr"}, {"text", "agenda d'e\u0301te\u0301"}});
    EXPECT_EQ(repo().keywords.terms(kw).at("fr"), "agenda d'\u00e9t\u00e9");

    // The same through an import of an app file, with rows that hold nothing to see.
    const fs::path folder = dir.path() / "aso";
    fs::create_directories(folder / "keywords");
    std::ofstream(folder / "keywords" / "quoravel.json")
        << json{{"app", "quoravel"},
                {"track_id", 1000000001},
                {"store_title", "Lumen"},
                {"terms", {decomposed, composed, "\u200b", "   ", "collage\u200b", "collage"}}}
               .dump();
    const std::string summary =
        answer("import_aso", {{"folder", folder.string()}, {"app", "quoravel"}})["summary"];
    waitAll();
    EXPECT_NE(summary.find("skipped"), std::string::npos) << summary;
    auto stored = labels(app);
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<std::string>{"collage", composed}));
}

// Every tool that names an app or a keyword, called with one that is not
// there (never added, or removed): a sentence saying so; nothing is written
// and no job starts.
TEST_F(CallerRules, CallsOnAnAppOrKeywordThatIsNotThereSaySoAndChangeNothing) {
    std::int64_t app = addTrackedApp({"us"});
    std::int64_t kw = answer("keyword_add", {{"appId", app}, {"label", "collage"}})["keywordId"];
    std::int64_t gone = answer("keyword_add", {{"appId", app}, {"label", "gone"}})["keywordId"];
    answer("keyword_remove", {{"keywordId", gone}});
    waitAll();
    const std::string noKeyword =
        "There is no keyword " + std::to_string(gone) + " (it may have been removed).";
    const std::string noApp = "There is no app " + std::to_string(nothing) + " (it may have been removed).";
    struct Case {
        std::string tool;
        json args;
        std::string starts;
    };
    const Case cases[] = {
        {"keyword_update", {{"keywordId", gone}, {"label", "x"}}, noKeyword},
        {"keyword_hide", {{"keywordId", gone}, {"hidden", true}}, noKeyword},
        {"keyword_remove", {{"keywordId", gone}}, noKeyword},
        {"term_set", {{"keywordId", gone}, {"storefront", "us"}, {"text", "x"}}, noKeyword},
        {"keyword_localize", {{"keywordId", gone}}, noKeyword},
        {"check_run", {{"appId", nothing}}, noApp},
        {"probe_plan", {{"appId", nothing}, {"locales", {"en-US"}}}, noApp},
        {"app_context", {{"appId", nothing}, {"brief", "x"}}, noApp},
        {"app_kind", {{"appId", nothing}, {"kind", "mine"}}, noApp},
        {"app_playPackage", {{"appId", nothing}, {"package", "com.x"}}, noApp},
        {"app_markets", {{"appId", nothing}, {"markets", {"us"}}}, noApp},
        {"app_autoCheck", {{"appId", nothing}, {"autoCheck", "off"}}, noApp},
        {"app_move", {{"appId", nothing}, {"to", "none"}}, noApp},
        {"app_remove", {{"appId", nothing}}, noApp},
        {"keyword_add", {{"appId", nothing}, {"label", "x"}}, "There is no app"},
    };
    const int jobs = count("SELECT COUNT(*) FROM jobs");
    const std::string before = repo().keywords.keyword(kw)->label;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        const std::string said = refusal(c.tool, c.args);
        EXPECT_TRUE(said.starts_with(c.starts)) << said;
        EXPECT_TRUE(endsSentence(said)) << said;
        EXPECT_EQ(said.find("FOREIGN KEY"), std::string::npos) << said;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), jobs);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM terms"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM probe_plans"), 0);
    EXPECT_EQ(repo().keywords.keyword(kw)->label, before);
}

TEST_F(CallerRules, AddingAnOwnAppAsACompetitorMakesItOneAndSaysSo) {
    json mine = answer("app_add", {{"url", "1000000001"}, {"markets", {"us"}}});
    waitAll();
    EXPECT_EQ(mine["app"]["kind"], "mine");
    json competitor = answer("app_add", {{"url", "1000000001"}, {"kind", "competitor"}});
    EXPECT_EQ(competitor["appId"], mine["appId"]);
    EXPECT_EQ(competitor["app"]["kind"], "competitor");
    EXPECT_EQ(repo().apps.app(mine["appId"].get<std::int64_t>())->kind, AppKind::competitor);
    EXPECT_EQ(answer("app_add", {{"url", "1000000001"}, {"kind", "mine"}})["app"]["kind"], "mine");
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps"), 1);
}

// A path is named in a sentence at a readable length, its start and its
// file name kept.
TEST_F(CallerRules, ARefusedPathIsNamedAtAReadableLength) {
    const std::string path = (dir.path() / std::string(150000, 'x') / "export.csv").string();
    const std::string said = refusal("import_astro", {{"file", path}});
    EXPECT_LT(said.size(), 200u) << said.size();
    EXPECT_TRUE(said.starts_with("No file at " + dir.path().string())) << said.substr(0, 200);
    EXPECT_TRUE(said.ends_with("xx/export.csv.")) << said.substr(0, 200);
}

// A board shows only the metrics it knows: another name is refused by name
// and nothing is stored; a name given twice is kept once.
TEST_F(CallerRules, SettingsKeepOnlyBoardMetricsThatExist) {
    const auto before = w().setup().settings().boardMetrics;
    for (const json& metrics : {json{"us"}, json{"rank", std::string(150000, 'z')}, json{"Rank"}}) {
        const std::string said = refusal("settings_save", {{"boardMetrics", metrics}});
        EXPECT_NE(said.find("is not one; the metrics are rank, demand, difficulty, verdict."),
                  std::string::npos)
            << said.substr(0, 200);
        EXPECT_LT(said.size(), 200u);
        EXPECT_EQ(w().setup().settings().boardMetrics, before);
    }
    // A name one cannot see is spelt out, as every code of a refusal is.
    EXPECT_EQ(
        refusal("settings_save", {{"boardMetrics", {"rank\u200b"}}}),
        "The board metric \"rank U+200B\" is not one; the metrics are rank, demand, difficulty, verdict. "
        "Nothing was changed.");
    json saved = answer("settings_save", {{"boardMetrics", {"difficulty", "rank", "difficulty"}}});
    EXPECT_EQ(saved["boardMetrics"], json({"difficulty", "rank"}));
    EXPECT_EQ(w().setup().settings().boardMetrics, (std::vector<std::string>{"difficulty", "rank"}));
    EXPECT_EQ(answer("settings_save", {{"boardMetrics", json::array()}})["boardMetrics"], json::array());
}

// Values of the wrong kind for an argument of the schema's type, and numbers
// outside every id's range.
std::vector<json> wrongValues(const json& schema) {
    const std::string type = schema.value("type", "");
    if (type == "integer")
        return {json("seven"),        json(true),   json(1.5), json::parse("9223372036854775808"),
                json::parse("-1e30"), json::array()};
    if (type == "string") return {json(5), json(false), json::array({"x"}), json::object()};
    if (type == "array") return {json("us"), json::array({5}), json(7)};
    if (type == "boolean") return {json("yes"), json(1)};
    if (type == "object") return {json("x"), json::array(), json(3)};
    return {};
}

// A value of the schema's type, ids naming nothing that is there.
json plausible(const std::string& key, const json& schema) {
    const std::string type = schema.value("type", "");
    if (type == "integer") return nothing;
    if (type == "boolean") return false;
    if (type == "object") return json::object();
    if (type == "array") {
        if (key == "storefronts" || key == "markets" || key == "countries") return json::array({"us"});
        return json::array({"x"});
    }
    if (auto values = schema.find("enum"); values != schema.end()) return values->front();
    if (key == "storefront") return "us";
    if (key == "date") return "2024-05-01";
    return "x";
}

// Every tool called without its arguments, with each argument of the wrong
// kind, and with ids that name nothing: every refusal it gives is a sentence
// that ends with its stop.
TEST_F(CallerRules, EveryRefusalOfEveryToolEndsItsSentence) {
    std::vector<std::string> unended;
    std::vector<std::string> doneForNothing;
    int refusals = 0;
    auto sweep = [&](const std::string& tool, const json& args) {
        const json result = call(tool, args);
        if (result["isError"] != true) {
            const bool namesNothing = (args.contains("appId") && args["appId"] == nothing) ||
                                      (args.contains("keywordId") && args["keywordId"] == nothing);
            // A read that answers what it finds answers nothing for an app that is not there.
            if (namesNothing && !mcp->tool(tool)->answersWhatItFinds)
                doneForNothing.push_back(tool + " " + args.dump());
            return;
        }
        ++refusals;
        const std::string text = result["content"][0]["text"];
        if (!endsSentence(text)) unended.push_back(tool + " " + args.dump() + ": " + text);
    };
    for (const auto& name : mcp->toolNames()) {
        const auto* tool = mcp->tool(name);
        json given = json::object();
        for (const auto& key : tool->required) given[key] = plausible(key, tool->properties.at(key));
        sweep(name, json::object());
        sweep(name, given);
        for (const auto& [key, schema] : tool->properties)
            for (const json& wrong : wrongValues(schema)) {
                json args = given;
                args[key] = wrong;
                sweep(name, args);
            }
    }
    waitAll();
    EXPECT_TRUE(doneForNothing.empty()) << TextTools::joined(doneForNothing, "\n");
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs WHERE app_id=?", {nothing}), 0);
    EXPECT_GT(refusals, 700);
    EXPECT_TRUE(unended.empty()) << unended.size() << " of " << refusals << ":\n"
                                 << TextTools::joined(unended, "\n");
}

}  // namespace
