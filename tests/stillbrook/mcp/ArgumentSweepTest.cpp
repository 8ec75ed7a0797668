// Sweeps of the whole catalogue through the real server, driven by what each
// argument's schema declares, so a tool added later is swept as well:
//   - every name or phrase (a text argument declared `shown`) refuses each
//     form with nothing one can see, and stores or starts nothing;
//   - every text anywhere inside an object argument is NUL-free and bounded
//     as text arguments are;
//   - every number outside its declared range is refused with the range.
// Each sweep also runs over a planted tool table, where it must fail, and
// checks that it visited the members known today, so that it cannot pass by
// visiting nothing.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "BlankForms.h"
#include "Errors.h"
#include "ToolsTestSupport.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/facade/ShownText.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/model/TrackedApp.h"

using namespace facadetest;
using nlohmann::json;
using stillbrook::MCPServer;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using Call = std::function<json(const std::string& tool, const json& args)>;

bool isText(const json& schema) {
    const std::string type = schema.value("type", "");
    return (type == "string" && !schema.contains("enum")) || type == "array";
}

// "tool.argument" for every text argument that declares no kind.
std::vector<std::string> undeclaredTexts(const MCPServer& server) {
    std::vector<std::string> out;
    for (const auto& name : server.toolNames())
        for (const auto& [key, schema] : server.tool(name)->properties)
            if (isText(schema) && !MCPServer::textKind(schema)) out.push_back(name + "." + key);
    return out;
}

// A value of the argument's type that its check takes, for the required
// arguments a swept call must carry.
json placeholder(const std::string& key, const json& schema) {
    const std::string type = schema.value("type", "");
    if (schema.contains("enum")) return schema["enum"][0];
    if (type == "integer") return 1;
    if (type == "boolean") return false;
    if (type == "array") return json::array();
    if (type == "object") return json::object();
    if (key == "storefront") return "us";
    if (key == "date") return "2026-12-01";
    return "x";
}

json withRequired(const MCPServer::MCPTool& tool) {
    json args = json::object();
    for (const auto& key : tool.required) args[key] = placeholder(key, tool.properties.at(key));
    return args;
}

struct SweepResult {
    std::set<std::string> visited;      // "tool.argument"
    std::vector<std::string> failures;  // what went wrong, one line each
};

// Every object argument of every tool, given a NUL and a text one byte over
// the bound deep inside it (as a member's value, in a list, as a member's
// name): each call refused with the argument's text rule.
SweepResult sweepObjects(const MCPServer& server, const Call& call) {
    SweepResult result;
    const std::string big(MCPServer::maxTextBytes + 1, 'b');
    for (const auto& name : server.toolNames()) {
        const auto* tool = server.tool(name);
        for (const auto& [key, schema] : tool->properties) {
            // The server checks an argument by its declared type: one that
            // declares none is never checked, and would be missed here.
            if (!schema.contains("type")) result.failures.push_back(name + "." + key + " declares no type");
            if (schema.value("type", "") != "object") continue;
            result.visited.insert(name + "." + key);
            const std::string nul =
                key + " holds a NUL character, which no text may hold. Nothing was changed.";
            const std::string tooLong = key + " is too long.";
            const std::vector<std::pair<json, std::string>> values = {
                {{{"subtitle", "a\0b"s}}, nul},
                {{{"outer", {{"inner", {"fine", "deep\0"s}}}}}, nul},
                {{{"na\0me"s, "fine"}}, nul},
                {{{"subtitle", big}}, tooLong},
                {{{"outer", {{"inner", {big}}}}}, tooLong},
                {{{big, "fine"}}, tooLong},
            };
            for (const auto& [value, sentence] : values) {
                json args = withRequired(*tool);
                args[key] = value;
                const json answer = call(name, args);
                const std::string text = answer["content"][0].value("text", "");
                if (answer["isError"] != true || text != sentence)
                    result.failures.push_back(name + "." + key + " answered " + text.substr(0, 200));
            }
        }
    }
    return result;
}

// Every whole-number argument that declares a range, given the numbers just
// outside it: each refused with its range. A range said only in the
// description is a failure too, since no check can read it there.
SweepResult sweepRanges(const MCPServer& server, const Call& call) {
    SweepResult result;
    const std::regex saidRange(R"(^\s*-?\d+\s*[-\u2013]\s*-?\d+\s*$)");
    for (const auto& name : server.toolNames()) {
        const auto* tool = server.tool(name);
        for (const auto& [key, schema] : tool->properties) {
            if (schema.value("type", "") != "integer") continue;
            const bool declared = schema.contains("minimum") || schema.contains("maximum");
            if (!declared) {
                if (std::regex_match(schema.value("description", ""), saidRange))
                    result.failures.push_back(name + "." + key + " says a range it does not declare");
                continue;
            }
            result.visited.insert(name + "." + key);
            std::vector<std::int64_t> outside;
            std::string range;
            if (schema.contains("minimum") && schema.contains("maximum")) {
                outside = {schema["minimum"].get<std::int64_t>() - 1,
                           schema["maximum"].get<std::int64_t>() + 1};
                range = "from " + schema["minimum"].dump() + " to " + schema["maximum"].dump();
            } else if (schema.contains("minimum")) {
                outside = {schema["minimum"].get<std::int64_t>() - 1};
                range = "of at least " + schema["minimum"].dump();
            } else {
                outside = {schema["maximum"].get<std::int64_t>() + 1};
                range = "of at most " + schema["maximum"].dump();
            }
            const std::string sentence =
                key + " is out of range: it must be a whole number " + range + ". Nothing was changed.";
            // A range its work clamps to is never refused as a range: the
            // number is taken and moved to its nearest end.
            const bool clamped = MCPServer::isClamped(schema);
            for (const std::int64_t n : outside) {
                for (const json& given : {json(n), json(std::to_string(n)), json(double(n))}) {
                    json args = withRequired(*tool);
                    args[key] = given;
                    const json answer = call(name, args);
                    const std::string text = answer["content"][0].value("text", "");
                    const bool refusedAsRange = answer["isError"] == true && text == sentence;
                    const bool outOfRangeWords = text.find("out of range") != std::string::npos;
                    if (clamped ? outOfRangeWords : !refusedAsRange)
                        result.failures.push_back(name + "." + key + "=" + given.dump() + " answered " +
                                                  text.substr(0, 200));
                }
            }
        }
    }
    return result;
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

// A server over a planted tool table, whose handlers answer every call as
// done: what reaches them was let through by the argument checks.
std::unique_ptr<MCPServer> plantedServer(std::map<std::string, json> properties) {
    MCPServer::MCPTool tool;
    tool.name = "planted";
    tool.description = "A tool the sweeps must find fault with.";
    tool.properties = std::move(properties);
    tool.handler = [](const MCPServer::Args&) { return MCPServer::Answer(json{{"ok", true}}); };
    return std::make_unique<MCPServer>(std::vector<MCPServer::MCPTool>{tool}, [](const std::string&) {});
}

json callOn(MCPServer& server, const std::string& tool, const json& args) {
    const json request = {{"jsonrpc", "2.0"},
                          {"id", 1},
                          {"method", "tools/call"},
                          {"params", {{"name", tool}, {"arguments", args}}}};
    auto reply = server.handle(request.dump());
    return reply ? json::parse(*reply)["result"] : json();
}

class ArgumentSweep : public mcptest::ToolTest {
protected:
    void SetUp() override { start(true); }

    Call realCall() {
        return [this](const std::string& tool, const json& args) { return call(tool, args); };
    }

    // Every row of every table, as text: what a refused call must leave as it was.
    std::string fingerprint() {
        std::string out;
        for (const auto& table :
             db().query("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
            const std::string name = table.str("name").value_or("");
            std::string columns;
            for (const auto& column : db().query("SELECT name FROM pragma_table_info(?)", {name}))
                columns += (columns.empty() ? "" : "||','||") +
                           ("quote(\"" + column.str("name").value_or("") + "\")");
            if (columns.empty()) continue;
            out += name + ":";
            for (const auto& row : db().query("SELECT " + columns + " FROM \"" + name + "\" ORDER BY rowid"))
                out += row.value(0).string().value_or("") + ";";
            out += "\n";
        }
        return out;
    }
};

TEST_F(ArgumentSweep, EveryTextArgumentDeclaresWhatItHolds) {
    EXPECT_EQ(joinedLines(undeclaredTexts(*mcp)), "");
    // The declaration is the tests' own: agents read the schemas without it.
    const json list = json::parse(*mcp->handle(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"));
    EXPECT_EQ(list["result"]["tools"].dump().find(MCPServer::textKindKey), std::string::npos);
    EXPECT_EQ(list["result"]["tools"].dump().find(MCPServer::rangeUseKey), std::string::npos);

    // A text argument without a kind is found.
    auto planted =
        plantedServer({{"label", {{"type", "string"}, {"description", "Phrase"}}},
                       {"kind", MCPServer::e("Kind", {"a", "b"})},
                       {"name", MCPServer::withKind(MCPServer::arr("Names"), MCPServer::TextKind::shown)}});
    EXPECT_EQ(undeclaredTexts(*planted), std::vector<std::string>{"planted.label"});
}

// Every name or phrase of the catalogue refuses each blank form, and so does
// every list of them that holds only a blank one; nothing is stored and no
// job started.
TEST_F(ArgumentSweep, EveryNameOrPhraseRefusesEachBlankForm) {
    const std::int64_t app = addTrackedApp({"us", "de"});
    const std::int64_t kw = answer("keyword_add", {{"appId", app}, {"label", "collage"}})["keywordId"];
    const std::int64_t session = repo().apps.insertApp("Night ideas", std::nullopt, AppKind::brainstorm,
                                                       {"us"}, "sleep sounds", std::nullopt);
    waitAll();

    // A call each tool takes, into which the swept argument is put.
    const std::map<std::string, json> base = {
        {"store_search", {{"term", "sleep"}}},
        {"keyword_add", {{"appId", app}, {"label", "night sounds"}}},
        {"keyword_update", {{"keywordId", kw}, {"label", "collage maker"}}},
        {"session_create", {{"brief", "sleep sounds"}}},
        {"session_update", {{"appId", session}, {"name", "Night"}, {"brief", "sleep"}}},
        {"audit_measure", {{"appId", app}, {"phrases", {"sleep"}}}},
        {"audit_choose",
         {{"appId", app},
          {"fields", {{"name", "Lumen"}, {"subtitle", "Calm"}, {"keywords", "a"}}},
          {"core", {"sleep"}}}},
        {"audit_locale_pick", {{"appId", app}, {"locale", "de-DE"}, {"keyword", "sleep"}, {"text", "rest"}}},
        {"change_record", {{"appId", app}, {"field", "subtitle"}, {"new", "Calm nights"}}},
        {"appleads_popularity", {{"terms", {"sleep"}}, {"storefront", "us"}}},
    };

    std::set<std::string> visited;
    std::map<std::string, std::string> refusedWith;  // "tool.argument" -> a refusal of a blank form
    const std::string before = fingerprint();
    for (const auto& name : mcp->toolNames()) {
        for (const auto& [key, schema] : mcp->tool(name)->properties) {
            if (MCPServer::textKind(schema) != MCPServer::TextKind::shown) continue;
            const std::string member = name + "." + key;
            visited.insert(member);
            auto it = base.find(name);
            if (it == base.end()) {
                ADD_FAILURE() << member << " is a name or phrase the sweep has no call of " << name << " for";
                continue;
            }
            const bool list = schema.value("type", "") == "array";
            for (const auto& blank : testsupport::blankForms()) {
                SCOPED_TRACE(member + " = " + json(blank).dump());
                json args = it->second;
                args[key] = list ? json::array({blank}) : json(blank);
                refusedWith[member] = refusal(name, args);
                EXPECT_EQ(fingerprint(), before);
            }
        }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 1);
    EXPECT_EQ(repo().apps.app(session)->name, "Night ideas");
    EXPECT_EQ(repo().apps.app(session)->brief, "sleep sounds");

    // The members known today: none may drop out of the sweep unseen.
    for (const char* known : {"store_search.term", "keyword_add.label", "keyword_update.label",
                              "session_create.brief", "session_update.name", "session_update.brief",
                              "audit_measure.phrases", "audit_choose.core", "audit_locale_pick.keyword",
                              "audit_locale_pick.text", "change_record.new", "appleads_popularity.terms"})
        EXPECT_TRUE(visited.count(known)) << known << " is no longer swept";

    // Each base call is taken (or refused for another reason), so the
    // refusals above were the blank text's.
    for (const auto& [member, blankRefusal] : refusedWith) {
        const std::string tool = member.substr(0, member.find('.'));
        const json result = call(tool, base.at(tool));
        if (result["isError"] == true) {
            EXPECT_NE(result["content"][0]["text"], blankRefusal) << member;
        }
    }
    waitAll();
}

TEST_F(ArgumentSweep, TheFacadeRefusesBlankNamesAndPhrasesOnEveryRoad) {
    const std::int64_t app = addTrackedApp({"us", "de"});
    using stillbrook::ShownText::refusal;
    for (const auto& blank : testsupport::blankForms()) {
        SCOPED_TRACE(json(blank).dump());
        EXPECT_EQ(testsupport::errorOf<RefusalError>(
                      [&] { w().keywords().createSession(blank, std::nullopt, "Night"); }),
                  refusal("A brainstorm's topic"));
        EXPECT_EQ(testsupport::errorOf<RefusalError>([&] { w().keywords().updateApp(app, {.name = blank}); }),
                  refusal("An app's name"));
        EXPECT_EQ(testsupport::errorOf<RefusalError>([&] {
                      w().audits().auditLocaleSet(app, "de-DE",
                                                  {.name = blank, .subtitle = "Calm", .keywords = ""});
                  }),
                  refusal("A listing's name"));
        if (!blank.empty()) {
            EXPECT_EQ(testsupport::errorOf<RefusalError>([&] {
                          w().audits().auditLocaleSet(app, "de-DE",
                                                      {.name = "Lumen", .subtitle = blank, .keywords = ""});
                      }),
                      refusal("A listing's subtitle"));
        }
        // Core phrases are stored as given: one blank among them is refused.
        EXPECT_EQ(testsupport::errorOf<RefusalError>([&] {
                      w().audits().auditChoose(app, {.name = "Lumen", .subtitle = "", .keywords = ""},
                                               {"sleep", blank}, std::nullopt);
                  }),
                  refusal("A core phrase"));
        // Phrases to measure pass a blank one over, but not a list of blanks only.
        EXPECT_EQ(testsupport::errorOf<RefusalError>([&] {
                      w().audits().auditMeasure(app, {blank, blank + " "}, std::nullopt);
                  }),
                  refusal("A phrase to measure"));
        EXPECT_EQ(testsupport::errorOf<RefusalError>([&] {
                      w().audits().logUserChange(app, "2026-12-01", "ios", "en-US", "subtitle", blank);
                  }),
                  refusal("A recorded change's new text"));
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM changelog"), 0);
    EXPECT_TRUE(w().audits().audit(app).locales.empty());
    EXPECT_TRUE(w().audits().audit(app).core.empty());
    EXPECT_TRUE(w().audits().audit(app).measures.empty());

    // A listing may go without a subtitle; a brainstorm named blank is named
    // from its topic, and an app's brief may be emptied.
    w().audits().auditLocaleSet(app, "de-DE", {.name = "Lumen", .subtitle = "", .keywords = ""});
    EXPECT_EQ(w().audits().audit(app).locales.at("de-DE").fields.name, "Lumen");
    const std::int64_t session = w().keywords().createSession("sleep sounds", std::nullopt, "\u2800");
    EXPECT_EQ(repo().apps.app(session)->name, "sleep sounds");
    w().keywords().updateApp(app, {.brief = ""});
    EXPECT_EQ(repo().apps.app(app)->brief, "");
}

// The text anywhere in an object argument meets the rules of text arguments.
TEST_F(ArgumentSweep, EveryTextInsideAnObjectIsBoundedAndNULFree) {
    const std::int64_t app = addTrackedApp({"us"});
    const std::string before = fingerprint();
    const SweepResult swept = sweepObjects(*mcp, realCall());
    EXPECT_EQ(joinedLines(swept.failures), "");
    EXPECT_EQ(fingerprint(), before);
    for (const char* known :
         {"keyword_add.terms", "audit_option_add.fields", "audit_option_update.fields", "audit_choose.fields",
          "audit_locale_set.fields", "settings_save.aiModel", "audit_english.ai", "agent_ask.ai"})
        EXPECT_TRUE(swept.visited.count(known)) << known << " is no longer swept";

    // Lists hold to it the same way, to any depth.
    EXPECT_EQ(refusal("audit_measure", {{"appId", app}, {"phrases", {"sleep", "a\0b"s}}}),
              "phrases holds a NUL character, which no text may hold. Nothing was changed.");

    // An argument whose schema declares no type escapes every check, and
    // the sweep says so; a typed object of a planted tool is held to the rule
    // as the catalogue's are.
    auto planted = plantedServer({{"fields", {{"description", "{name, subtitle}"}}},
                                  {"terms", {{"type", "object"}, {"description", "{storefront: phrase}"}}}});
    const SweepResult plantedSweep = sweepObjects(
        *planted, [&](const std::string& tool, const json& args) { return callOn(*planted, tool, args); });
    EXPECT_EQ(plantedSweep.visited, std::set<std::string>{"planted.terms"});
    EXPECT_EQ(plantedSweep.failures, std::vector<std::string>{"planted.fields declares no type"});
    EXPECT_EQ(callOn(*planted, "planted", {{"fields", {{"name", "a\0b"s}}}})["isError"], false);
}

// A number outside the range its argument declares is refused with the range.
TEST_F(ArgumentSweep, EveryNumberOutsideItsRangeIsRefusedWithTheRange) {
    const std::string before = fingerprint();
    const SweepResult swept = sweepRanges(*mcp, realCall());
    EXPECT_EQ(joinedLines(swept.failures), "");
    EXPECT_EQ(fingerprint(), before);
    for (const char* known :
         {"wait.seconds", "audit_more.count", "appleads_pull.weeks", "settings_save.aiParallel"})
        EXPECT_TRUE(swept.visited.count(known)) << known << " is no longer swept";

    // Within the range a number is taken as given.
    EXPECT_EQ(answer("settings_save", {{"aiParallel", 3}})["aiParallel"], 3);
    EXPECT_EQ(answer("settings_save", {{"aiParallel", 1}})["aiParallel"], 1);
    EXPECT_EQ(refusal("settings_save", {{"aiParallel", 99}}),
              "aiParallel is out of range: it must be a whole number from 1 to 4. Nothing was changed.");
    EXPECT_EQ(refusal("settings_save", {{"aiParallel", -3}}),
              "aiParallel is out of range: it must be a whole number from 1 to 4. Nothing was changed.");
    EXPECT_EQ(repo().settings.settings().aiParallel, 1);
    const std::int64_t app = addTrackedApp({"us"});
    const int jobs = count("SELECT COUNT(*) FROM jobs");
    EXPECT_EQ(refusal("audit_more", {{"appId", app}, {"count", 1000000000}}),
              "count is out of range: it must be a whole number from 1 to 5. Nothing was changed.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), jobs);

    // A range said only in words is found, and so is a checked one that a
    // handler would have moved to its end instead.
    auto planted = plantedServer({{"count", MCPServer::i("1-5")},
                                  {"seconds", {{"type", "integer"}, {"description", "n"}, {"maximum", 50}}}});
    const SweepResult plantedSweep = sweepRanges(
        *planted, [&](const std::string& tool, const json& args) { return callOn(*planted, tool, args); });
    EXPECT_EQ(plantedSweep.visited, std::set<std::string>{"planted.seconds"});
    EXPECT_EQ(plantedSweep.failures,
              std::vector<std::string>{"planted.count says a range it does not declare"});

    // A range declared as clamped is let through to its work, and agents
    // see the range without the mark.
    auto clampedTool = plantedServer({{"seconds", MCPServer::clamped(MCPServer::i("5-50", 5, 50))}});
    EXPECT_EQ(callOn(*clampedTool, "planted", {{"seconds", 500}})["isError"], false);
    const json listed =
        json::parse(*clampedTool->handle(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"));
    EXPECT_EQ(listed["result"]["tools"][0]["inputSchema"]["properties"]["seconds"],
              (json{{"type", "integer"}, {"description", "5-50"}, {"minimum", 5}, {"maximum", 50}}));
}

}  // namespace
