// Every tool that names a stored row (an app, keyword, folder or job) by its
// id, called with one that never existed and with one that another process
// removed: one plain sentence naming the row, nothing stored, no job started
// and nothing put in the secret store. The sweep is driven from the tool
// catalogue, so a tool added later is swept too; an id argument it cannot
// tell the kind of, or a tool it cannot fill the other arguments of, fails it
// unless listed here with why.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "ChildProcess.h"
#include "ToolsTestSupport.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/model/MissingRow.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/searchads/Revenue.h"

using namespace facadetest;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t never = 987654;

// Arguments that carry an id of something that is no row of this database
// (a store's, an outside service's, an option inside an audit's record).
const std::set<std::string> outsideIds{"clientId", "teamId",    "keyId",    "adAccountId",
                                       "issuerId", "projectId", "optionId", "accountId"};

// Whether an argument takes an id: its name says so or its description does.
bool takesId(const std::string& name, const json& schema) {
    if (name.size() > 2 && name.ends_with("Id")) return true;
    const std::string said = TextTools::asciiLower(schema.value("description", ""));
    for (std::size_t at = said.find("id"); at != std::string::npos; at = said.find("id", at + 1)) {
        const bool startsWord = at == 0 || !std::isalnum(static_cast<unsigned char>(said[at - 1]));
        const bool endsWord =
            at + 2 == said.size() || !std::isalnum(static_cast<unsigned char>(said[at + 2]));
        if (startsWord && endsWord) return true;
    }
    return false;
}

// Arguments of the tool that take an id but declare no kind of row
// (MCPServer::withRow) and are not listed as outside ids: each fails the
// sweep.
std::vector<std::string> unknownIdKinds(const MCPServer::MCPTool& tool) {
    std::vector<std::string> out;
    for (const auto& [name, schema] : tool.properties)
        if (takesId(name, schema) && !MCPServer::rowKind(schema) && !outsideIds.count(name) &&
            !(tool.name == "app_add" && name == "url"))  // an App Store link or store id
            out.push_back(tool.name + "." + name);
    return out;
}

// Values for the arguments a swept call needs besides its row ids.
std::optional<json> filler(const std::string& name, const json& schema, const std::string& astroFile) {
    if (auto values = schema.find("enum"); values != schema.end()) return values->front();
    static const std::map<std::string, json> byName{{"label", "collage"},        {"storefront", "us"},
                                                    {"text", "hello"},           {"name", "renamed"},
                                                    {"brief", "a brief"},        {"package", "com.example.x"},
                                                    {"markets", {"us"}},         {"hidden", true},
                                                    {"phrases", {"collage"}},    {"title", "A title"},
                                                    {"fields", {{"name", "x"}}}, {"locale", "en-US"},
                                                    {"keyword", "collage"},      {"new", "New"},
                                                    {"locales", {"en-US"}},      {"url", "1000000001"},
                                                    {"term", "collage"},         {"field", "name"},
                                                    {"projectId", "proj-sweep"}, {"secretKey", "sk-sweep"},
                                                    {"optionId", "opt-sweep"}};
    if (name == "file") return astroFile;
    if (auto found = byName.find(name); found != byName.end()) return found->second;
    return std::nullopt;
}

// Required arguments the sweep has no value for: a tool with any is skipped
// only when listed in `unfilledTools`, else the sweep fails.
std::vector<std::string> unfillable(const MCPServer::MCPTool& tool) {
    std::vector<std::string> out;
    for (const auto& key : tool.required)
        if (!MCPServer::rowKind(tool.properties.at(key)) && !filler(key, tool.properties.at(key), "f"))
            out.push_back(tool.name + "." + key);
    return out;
}
const std::set<std::string> unfilledTools{};

const char* nounOf(MCPServer::RowKind kind) {
    switch (kind) {
        case MCPServer::RowKind::app:
            return "app";
        case MCPServer::RowKind::keyword:
            return "keyword";
        case MCPServer::RowKind::folder:
            return "folder";
        case MCPServer::RowKind::job:
            return "job";
    }
    return "";
}

// What is wrong with a call's result for a row that is not there; "" when it
// said so in one plain sentence.
std::string faultOf(const json& result, const std::string& noun, std::int64_t id) {
    if (result.value("isError", false) != true) return "answered as done: " + result.dump().substr(0, 200);
    const std::string text = result["content"][0].value("text", "");
    const std::string starts = MissingRowError::sentence(noun, id, "");
    if (!text.starts_with(starts)) return "said: " + text;
    const std::string rest = text.substr(starts.size());
    // What was not done, in one more sentence.
    static const std::set<std::string> unchanged{"", " Nothing was changed.", " Nothing was started.",
                                                 " The keyword was not saved."};
    if (!unchanged.count(rest)) return "said: " + text;
    return "";
}

std::string faultOfAReadOfNothing(const json& result) {
    const std::string text = result["content"][0].value("text", "");
    if (result.value("isError", false) == true && text.find("Database error") != std::string::npos)
        return "said: " + text;
    return "";
}

class MissingRows : public mcptest::ToolTest {
protected:
    void SetUp() override {
        start(true);
        astroFile = (dir.path() / "astro.csv").string();
        std::ofstream(astroFile) << "Keyword,Popularity,Difficulty,Country\ncollage maker,41,30,US\n";
    }

    // Runs the statements in a second process on the same file, as another
    // window or agent would remove rows.
    void inAnotherProcess(const std::string& sql) {
        ChildProcess other({"/usr/bin/sqlite3", dbPath()});
        other.send(".timeout 5000");
        other.send("PRAGMA foreign_keys=ON;");
        other.send(sql);
        other.closeInput();
        ASSERT_EQ(other.wait(), 0);
    }

    // Every table's row count.
    std::map<std::string, int> rowCounts() {
        std::map<std::string, int> out;
        for (const auto& row : db().query("SELECT name FROM sqlite_master WHERE type='table'")) {
            const std::string table = *row.str("name");
            out[table] = count("SELECT COUNT(*) FROM \"" + table + "\"");
        }
        return out;
    }

    std::int64_t stoppedRun(std::int64_t app) {
        CellRunParams params;
        params.store = "ios";
        params.since = "2026-01-01T00:00:00Z";
        const std::int64_t job = repo().jobs.createJob(app, "check", 1, std::nullopt, params);
        repo().jobs.updateJob(job, std::nullopt, std::nullopt, std::nullopt, "stopped");
        return job;
    }

    std::string astroFile;
};

TEST_F(MissingRows, EveryToolThatNamesARowRefusesOneThatIsNotThere) {
    // Rows that are there, for the other ids of a call.
    const std::int64_t app = addTrackedApp({"us"});
    const std::int64_t keyword = answer("keyword_add", {{"appId", app}, {"label", "collage"}})["keywordId"];
    const std::int64_t folder = answer("folder_create", {{"name", "Kept"}})["folderId"];
    const std::int64_t job = stoppedRun(app);
    // Rows another process removes.
    const std::int64_t goneApp = addTrackedApp({"us"});
    const std::int64_t goneKeyword = answer("keyword_add", {{"appId", app}, {"label", "gone"}})["keywordId"];
    const std::int64_t goneFolder = answer("folder_create", {{"name", "Gone"}})["folderId"];
    const std::int64_t goneJob = stoppedRun(goneApp);
    waitAll();
    inAnotherProcess("DELETE FROM apps WHERE id=" + std::to_string(goneApp) +
                     "; DELETE FROM keywords WHERE id=" + std::to_string(goneKeyword) +
                     "; DELETE FROM folders WHERE id=" + std::to_string(goneFolder) +
                     "; DELETE FROM jobs WHERE id=" + std::to_string(goneJob) + ";");
    const std::map<MCPServer::RowKind, std::int64_t> live{{MCPServer::RowKind::app, app},
                                                          {MCPServer::RowKind::keyword, keyword},
                                                          {MCPServer::RowKind::folder, folder},
                                                          {MCPServer::RowKind::job, job}};
    const std::map<MCPServer::RowKind, std::int64_t> removed{{MCPServer::RowKind::app, goneApp},
                                                             {MCPServer::RowKind::keyword, goneKeyword},
                                                             {MCPServer::RowKind::folder, goneFolder},
                                                             {MCPServer::RowKind::job, goneJob}};

    const auto before = rowCounts();
    std::vector<std::string> faults, unknown, cannotFill;
    std::set<std::string> swept;
    for (const auto& name : mcp->toolNames()) {
        const auto& tool = *mcp->tool(name);
        for (auto& u : unknownIdKinds(tool)) unknown.push_back(u);
        std::vector<std::pair<std::string, MCPServer::RowKind>> rowArgs;
        for (const auto& [key, schema] : tool.properties)
            if (auto kind = MCPServer::rowKind(schema)) rowArgs.emplace_back(key, *kind);
        if (rowArgs.empty()) continue;
        // Only a read may answer what it finds; a write that did so would
        // answer as done on a row that is not there. Stopping jobs must:
        // the jobs of an app removed while they run still run, and are
        // stopped by its id. A folder that is gone stays gone: removing or
        // renaming it again is no failure.
        static const std::set<std::string> writesThatAnswer = {"job_stop", "folder_rename", "folder_remove"};
        if (tool.answersWhatItFinds && !tool.readOnly && !writesThatAnswer.count(name))
            faults.push_back(name + " writes and answers what it finds for a row that is not there");
        if (auto missing = unfillable(tool); !missing.empty()) {
            if (!unfilledTools.count(name))
                cannotFill.insert(cannotFill.end(), missing.begin(), missing.end());
            continue;
        }
        json given = json::object();
        for (const auto& key : tool.required)
            if (!MCPServer::rowKind(tool.properties.at(key)))
                given[key] = *filler(key, tool.properties.at(key), astroFile);
        // A key offered for a row that is not there must not be kept.
        for (const std::string key : {"projectId", "secretKey"})
            if (tool.properties.count(key)) given[key] = *filler(key, tool.properties.at(key), astroFile);
        // Text ids are ids too ("to" takes text only).
        auto idValue = [&](const std::string& key, std::int64_t id) -> json {
            if (tool.properties.at(key).value("type", "") == "string") return std::to_string(id);
            return id;
        };
        for (const auto& [key, kind] : rowArgs) given[key] = idValue(key, live.at(kind));
        for (const auto& [key, kind] : rowArgs)
            for (const std::int64_t id : {never, removed.at(kind)}) {
                json args = given;
                args[key] = idValue(key, id);
                const json result = call(name, args);
                // A read that answers what it finds may answer nothing found;
                // it never says the database failed, and (below) writes nothing.
                const std::string fault = tool.answersWhatItFinds ? faultOfAReadOfNothing(result)
                                                                  : faultOf(result, nounOf(kind), id);
                if (!fault.empty()) faults.push_back(name + " " + args.dump() + ": " + fault);
                swept.insert(name);
            }
    }
    waitAll();
    EXPECT_TRUE(unknown.empty()) << "ids of no known kind: " << TextTools::joined(unknown, ", ");
    EXPECT_TRUE(cannotFill.empty()) << "arguments the sweep cannot fill: "
                                    << TextTools::joined(cannotFill, ", ");
    EXPECT_TRUE(faults.empty()) << faults.size() << " calls:\n" << TextTools::joined(faults, "\n");
    EXPECT_EQ(rowCounts(), before) << "a refused call stored something or started a job";
    EXPECT_FALSE(secrets->get(RevenueCat::keyAccount("proj-sweep")));
    // The sweep reached the tools of every kind of id.
    for (const std::string tool :
         {"board_get", "term_get", "app_move", "folder_rename", "folder_remove", "check_resume",
          "audit_option_add", "change_record", "revenue_get", "import_astro", "agent_ask", "app_add"})
        EXPECT_TRUE(swept.count(tool)) << tool;
    EXPECT_GT(swept.size(), 40u);
}

// The sweep's own judges catch what they are there to catch.
TEST_F(MissingRows, TheSweepFailsOnPlantedFaults) {
    MCPServer::MCPTool planted;
    planted.name = "planted_tool";
    const json number = {{"type", "integer"}, {"description", "App id"}};
    planted.properties = {{"appId", MCPServer::withRow(number, MCPServer::RowKind::app)},
                          // A row's id whose kind its entry forgot to say.
                          {"keywordId", {{"type", "integer"}, {"description", "Keyword id"}}},
                          {"widgetId", {{"type", "integer"}, {"description", "Widget"}}},
                          {"shelf", {{"type", "integer"}, {"description", "Shelf id to put it on"}}},
                          {"zorp", {{"type", "string"}, {"description", "Something"}}}};
    planted.required = {"appId", "zorp"};
    EXPECT_EQ(
        unknownIdKinds(planted),
        (std::vector<std::string>{"planted_tool.keywordId", "planted_tool.shelf", "planted_tool.widgetId"}));
    EXPECT_EQ(unfillable(planted), std::vector<std::string>{"planted_tool.zorp"});

    const json done = {{"isError", false}, {"content", {{{"type", "text"}, {"text", "{\"ok\":true}"}}}}};
    EXPECT_NE(faultOf(done, "app", 5), "");
    const json databaseWords = {{"isError", true},
                                {"content",
                                 {{{"type", "text"},
                                   {"text",
                                    "Database error: FOREIGN KEY constraint failed, so nothing was "
                                    "changed."}}}}};
    EXPECT_NE(faultOf(databaseWords, "app", 5), "");
    const json otherRow = {{"isError", true},
                           {"content", {{{"type", "text"}, {"text", MissingRowError::sentence("app", 6)}}}}};
    EXPECT_NE(faultOf(otherRow, "app", 5), "");
    EXPECT_NE(faultOfAReadOfNothing(databaseWords), "");
    EXPECT_EQ(faultOfAReadOfNothing(done), "");
    const json said = {{"isError", true},
                       {"content", {{{"type", "text"}, {"text", MissingRowError::sentence("folder", 5)}}}}};
    EXPECT_EQ(faultOf(said, "folder", 5), "");
}

}  // namespace
