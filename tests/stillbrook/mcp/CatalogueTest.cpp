// The tool catalogue as agents read it: the whole tools/list reply against a
// reviewed copy, and the hints that must never be wrong.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "McpTestSupport.h"
#include "stillbrook/mcp/MCPServer.h"

using namespace stillbrook;
using nlohmann::json;

namespace {

// Strips the newlines at the end of the file, so a final newline saved by an editor doesn't count;
// every other byte does. A file that can't be opened yields an empty string, so the comparison
// below fails instead of throwing.
std::string golden() {
    std::ifstream in(std::string(TESSARINE_FIXTURES) + "/mcp/tools_list_reply.json");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

json toolsList(MCPServer& server) {
    return json::parse(*server.handle(R"({"id":1,"method":"tools/list"})"))["result"]["tools"];
}

}  // namespace

// The replies are compared as text, not as parsed JSON, so key order and spacing count too. A
// change to what a tool lists needs the same change in the fixture.
TEST(MCPCatalogue, ToolsListIsExactlyTheReviewedReply) {
    Collector out;
    MCPServer server(MCPServer::FacadeSource{}, out.writer());
    EXPECT_EQ(*server.handle(R"({"id":1,"method":"tools/list"})"), golden());
}

TEST(MCPCatalogue, HintsMarkEightDestructiveAndSeventeenReadOnlyTools) {
    Collector out;
    MCPServer server(MCPServer::FacadeSource{}, out.writer());
    json tools = toolsList(server);
    // An assertion that stops the test, because the last checks index the list by position, up to
    // 68.
    ASSERT_EQ(tools.size(), 69u);
    std::vector<std::string> destructive, readOnly;
    std::set<std::string> names;
    for (const auto& t : tools) {
        names.insert(t["name"].get<std::string>());
        if (t["annotations"]["destructiveHint"] == true) destructive.push_back(t["name"]);
        if (t["annotations"]["readOnlyHint"] == true) readOnly.push_back(t["name"]);
        EXPECT_FALSE(t["annotations"]["destructiveHint"] == true && t["annotations"]["readOnlyHint"] == true);
    }
    EXPECT_EQ(names.size(), 69u);
    // Both vectors fill in catalogue order, so moving a marked tool past another fails here just
    // as a changed hint does.
    EXPECT_EQ(destructive, (std::vector<std::string>{"folder_remove", "app_remove", "keyword_remove",
                                                     "audit_option_remove", "audit_clear", "audit_publish",
                                                     "agent_clear", "asc_disconnect"}));
    EXPECT_EQ(readOnly, (std::vector<std::string>{
                            "status", "overview", "board_get", "term_get", "markets_list", "ai_status",
                            "wait", "store_search", "asc_apps", "astro_get", "audit_get", "next_version",
                            "coverage_get", "opportunities", "changes_get", "funnel_get", "revenue_get"}));
    EXPECT_EQ(tools[0]["name"], "status");
    EXPECT_EQ(tools[68]["name"], "import_aso");
}

// Reads the fixture alone; the exact comparison above carries the result over to the server. The
// text is still raw JSON, so the quotes around the dash are sought with their backslashes.
TEST(MCPCatalogue, ATextWithMarksTravelsAsUTF8) {
    std::string reply = golden();
    EXPECT_NE(reply.find("country \xC3\x97 genre"), std::string::npos);
    EXPECT_NE(reply.find("Impressions \xE2\x86\x92 page views"), std::string::npos);
    EXPECT_NE(reply.find(R"(override; \"-\" stops)"), std::string::npos);
}
