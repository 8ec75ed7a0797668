// The MCP mode as a process: requests on its standard input, one reply line
// each on its standard output, exit status 0 once input ends.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../db/DatabaseTestSupport.h"
#include "ChildProcess.h"
#include "MCPCall.h"
#include "McpTestSupport.h"
#include "TempDir.h"
#include "stillbrook/db/Database.h"

using nlohmann::json;

namespace {

std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(TESSARINE_FIXTURES) + "/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

using testsupport::toolCall;

// The keyword id of a reply to keyword_add; -1 when the call failed.
std::int64_t keywordIdOf(const std::string& line) {
    json reply = json::parse(line);
    if (reply["result"]["isError"] != false) return -1;
    return reply["result"]["structuredContent"]["keywordId"].get<std::int64_t>();
}

// The rows of the app's keywords, and of their distinct labels as the
// keyword lookup compares them.
std::pair<std::int64_t, std::int64_t> keywordRows(const std::string& path, std::int64_t app) {
    stillbrook::Database db(path);
    return {db.scalar("SELECT COUNT(*) FROM keywords WHERE app_id=?", {app}).int_().value_or(-1),
            db.scalar("SELECT COUNT(DISTINCT lower(label)) FROM keywords WHERE app_id=?", {app})
                .int_()
                .value_or(-1)};
}

class MCPProcess : public ::testing::Test {
protected:
    std::string call(const std::string& line) {
        child.send(line);
        return child.readLine().value_or("<no reply>");
    }
    json result(int id, const std::string& tool, const json& args) {
        json request = {{"jsonrpc", "2.0"},
                        {"id", id},
                        {"method", "tools/call"},
                        {"params", {{"name", tool}, {"arguments", args}}}};
        json reply = json::parse(call(request.dump()));
        EXPECT_EQ(reply["id"], id);
        EXPECT_EQ(reply["result"]["isError"], false) << reply.dump();
        return reply["result"]["structuredContent"];
    }

    testsupport::TempDir dir;
    ChildProcess child{{MCP_CHILD, (dir.path() / "wrenlow.sqlite").string()}};
};

TEST_F(MCPProcess, AnswersTheProtocolAndEveryErrorCodeLineByLine) {
    EXPECT_EQ(call(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"),
              readFixture("mcp/initialize_reply.json"));
    child.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    EXPECT_EQ(call(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"),
              readFixture("mcp/tools_list_reply.json"));
    EXPECT_EQ(call("not json"),
              R"({"error":{"code":-32700,"message":"Parse error."},"id":null,"jsonrpc":"2.0"})");
    EXPECT_EQ(
        call(R"({"id":"x","method":"prompts/list"})"),
        R"({"error":{"code":-32601,"message":"Method not found: prompts/list."},"id":"x","jsonrpc":"2.0"})");
    EXPECT_EQ(call(R"({"id":3,"method":"tools/call","params":{"name":"nothing"}})"),
              R"({"error":{"code":-32602,"message":"Unknown tool."},"id":3,"jsonrpc":"2.0"})");
    EXPECT_EQ(
        call(R"({"id":4,"method":"tools/call","params":{"name":"board_get","arguments":{}}})"),
        R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"text":"Missing required argument: appId.","type":"text"}],"isError":true}})");
    EXPECT_EQ(
        call(R"({"id":5,"method":"tools/call","params":{"name":"board_get","arguments":{"appId":77}}})"),
        R"({"id":5,"jsonrpc":"2.0","result":{"content":[{"text":"There is no app 77 (it may have been removed). )"
        R"(Nothing was changed.","type":"text"}],"isError":true}})");
    child.closeInput();
    EXPECT_EQ(child.wait(), 0);
}

// A request's id comes back exactly as it was sent, however large a number
// it is, so that the client can match its reply; a number argument beyond its
// field's range is refused by the field's name, never read as another number.
TEST_F(MCPProcess, IdsComeBackAsSentAndNumbersOutOfRangeAreRefusedByName) {
    const std::string ids[] = {"123456789012345678901234567890",
                               "-98765432109876543210",
                               "18446744073709551615",
                               "9007199254740993",
                               "1.50",
                               "1e3",
                               "0",
                               "\"x\\u0041\"",
                               "null"};
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        const std::string reply = call(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})");
        EXPECT_TRUE(reply.starts_with(R"({"id":)" + (id.front() == '"' ? std::string(R"("xA")") : id) + ","))
            << reply;
    }
    // The id that counts is the one the parser keeps: the last of two.
    EXPECT_EQ(
        call(R"({"id":1,"jsonrpc":"2.0","method":"ping","params":{"id":5},"id":123456789012345678901234})"),
        R"({"id":123456789012345678901234,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(call(R"({"id":123456789012345678901234,"jsonrpc":"2.0","id":"a","method":"ping"})"),
              R"({"id":"a","jsonrpc":"2.0","result":{}})");

    for (const char* appId : {"9223372036854775808", "18446744073709551616", "-9223372036854775809", "1e300",
                              "\"99999999999999999999\""}) {
        SCOPED_TRACE(appId);
        json reply = json::parse(call(
            std::string(
                R"({"jsonrpc":"2.0","id":123456789012345678901234567890,"method":"tools/call","params":)") +
            R"({"name":"board_get","arguments":{"appId":)" + appId + "}}}"));
        EXPECT_EQ(reply["result"]["isError"], true);
        EXPECT_EQ(reply["result"]["content"][0]["text"],
                  "appId is out of range: it must be a whole number from -9223372036854775808 to "
                  "9223372036854775807.");
    }
    // The wait's seconds are clamped by its work: any whole number is
    // answered, past 64 bits too. A number with any other declared range is
    // refused with that range, past 64 bits as well, and a folder id past
    // them is never read as none.
    for (const char* seconds :
         {"500", "4", "18446744073709551616", "1e300", "-1e300", "\"99999999999999999999\""}) {
        SCOPED_TRACE(seconds);
        json reply =
            json::parse(call(std::string(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":)") +
                             R"({"name":"wait","arguments":{"seconds":)" + seconds + "}}}"));
        EXPECT_EQ(reply["result"]["isError"], false) << reply.dump();
        EXPECT_EQ(reply["result"]["structuredContent"]["running"], 0);
    }
    for (const char* weeks : {"14", "18446744073709551616", "1e300"}) {
        SCOPED_TRACE(weeks);
        json reply =
            json::parse(call(std::string(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":)") +
                             R"({"name":"appleads_pull","arguments":{"weeks":)" + weeks + "}}}"));
        EXPECT_EQ(reply["result"]["content"][0]["text"],
                  "weeks is out of range: it must be a whole number from 1 to 13. Nothing was changed.");
    }
    json moved =
        json::parse(call(toolCall(3, "app_move", {{"appId", 1}, {"to", "9223372036854775808"}}).dump()));
    EXPECT_EQ(
        moved["result"]["content"][0]["text"],
        "to is out of range: it must be a whole number from -9223372036854775808 to 9223372036854775807.");
    child.closeInput();
    EXPECT_EQ(child.wait(), 0);
}

// A refusal that quotes what it was given sends its controls and invisible
// characters as escapes: the reply line holds none of them raw, not even
// inside its JSON escapes.
TEST_F(MCPProcess, ARefusalQuotesWhatItWasGivenInItsSafeForm) {
    const json request =
        toolCall(1, "settings_save", {{"aiModel", {{"claude", "evil\x1b[31m\u202Ename\u200B\x07"}}}});
    const std::string line = call(request.dump());
    for (const char* raw : {"\u202E", "\u200B", "\\u001b", "\x1b"})
        EXPECT_EQ(line.find(raw), std::string::npos) << json(raw).dump(-1, ' ', true);
    const json reply = json::parse(line);
    EXPECT_EQ(reply["result"]["isError"], true);
    EXPECT_EQ(
        reply["result"]["content"][0]["text"],
        "The model name \"evil\\u001B[31m\\u202Ename\\u200B\\u0007\" is not one Tessarine can pass on.");
    child.closeInput();
    EXPECT_EQ(child.wait(), 0);
}

// Another process holds a write transaction longer than the busy time-out:
// the agent reads one plain sentence, not SQLite's words and a statement,
// nothing is written, and the same call works once the other process is done.
TEST_F(MCPProcess, AWriteWhileAnotherProcessHoldsTheDatabaseAnswersOnePlainSentence) {
    json added = result(1, "app_add", {{"url", "1000000001"}, {"markets", {"us"}}});
    std::int64_t app = added["appId"];
    for (int i = 0; i < 40 && result(4, "wait", {{"appId", app}, {"seconds", 5}})["running"] != 0; ++i) {
    }
    ChildProcess holder({"/usr/bin/sqlite3", (dir.path() / "wrenlow.sqlite").string()});
    holder.send(".timeout 5000");
    holder.send("BEGIN IMMEDIATE;");
    holder.send("INSERT INTO folders(name) VALUES('theirs');");
    holder.send("SELECT 'holding';");
    ASSERT_EQ(holder.readLine(), "holding");

    json request = {
        {"jsonrpc", "2.0"},
        {"id", 2},
        {"method", "tools/call"},
        {"params", {{"name", "keyword_add"}, {"arguments", {{"appId", app}, {"label", "photo editor"}}}}}};
    json reply = json::parse(call(request.dump()));
    EXPECT_EQ(reply["result"]["isError"], true) << reply.dump();
    EXPECT_EQ(
        reply["result"]["content"][0]["text"],
        "Another Tessarine process is using the database, so nothing was changed; try again in a moment.");

    holder.closeInput();
    EXPECT_EQ(holder.wait(), 0);
    json kw = result(3, "keyword_add", {{"appId", app}, {"label", "photo editor"}});
    EXPECT_TRUE(kw["keywordId"].is_number());
    child.closeInput();
    EXPECT_EQ(child.wait(), 0);
}

// The server answers each call on its own thread: two adds of one phrase
// sent together (in other letter case and spacing) are one keyword, and both
// answers name it.
TEST_F(MCPProcess, TheSamePhraseAddedTwiceAtOnceIsOneKeyword) {
    std::int64_t app = result(1, "app_add", {{"url", "1000000001"}, {"markets", {"us"}}})["appId"];
    int split = 0;
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        const std::string label = "phrase " + std::to_string(i);
        child.send(
            toolCall(100 + 2 * i, "keyword_add", {{"appId", app}, {"label", label}}).dump() + "\n" +
            toolCall(101 + 2 * i, "keyword_add", {{"appId", app}, {"label", " PHRASE  " + std::to_string(i)}})
                .dump());
        std::int64_t first = keywordIdOf(child.readLine().value_or("{}"));
        std::int64_t second = keywordIdOf(child.readLine().value_or("{}"));
        EXPECT_GT(first, 0);
        if (first != second) ++split;
    }
    EXPECT_EQ(split, 0);
    child.closeInput();
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(keywordRows((dir.path() / "wrenlow.sqlite").string(), app),
              std::make_pair(std::int64_t(40), std::int64_t(40)));
}

// Two servers on one file add one phrase at the same moment, while a third
// process holds the write lock so that both adds wait for it together: one
// row, and both answers name it.
TEST_F(MCPProcess, TwoProcessesAddingTheSamePhraseAtOnceStoreOneKeyword) {
    const std::string path = (dir.path() / "wrenlow.sqlite").string();
    std::int64_t app = result(1, "app_add", {{"url", "1000000001"}, {"markets", {"us"}}})["appId"];
    ChildProcess other{{MCP_CHILD, path}};
    other.send(toolCall(2, "keyword_add", {{"appId", app}, {"label", "warm up"}}).dump());
    ASSERT_GT(keywordIdOf(other.readLine().value_or("{}")), 0);
    int split = 0;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        ChildProcess holder({"/usr/bin/sqlite3", path});
        holder.send(".timeout 5000");
        holder.send("BEGIN IMMEDIATE;");
        holder.send("INSERT INTO folders(name) VALUES('theirs');");
        holder.send("SELECT 'holding';");
        ASSERT_EQ(holder.readLine(), "holding");
        const std::string label = "phrase " + std::to_string(i);
        child.send(toolCall(10 + i, "keyword_add", {{"appId", app}, {"label", label}}).dump());
        other.send(toolCall(10 + i, "keyword_add", {{"appId", app}, {"label", "Phrase " + std::to_string(i)}})
                       .dump());
        // Both adds are under way (no answer comes while the lock is held);
        // a short pause lets both reach the database before it is let go.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.send("COMMIT;");
        holder.closeInput();
        EXPECT_EQ(holder.wait(), 0);
        std::int64_t mine = keywordIdOf(child.readLine().value_or("{}"));
        std::int64_t theirs = keywordIdOf(other.readLine().value_or("{}"));
        EXPECT_GT(mine, 0);
        if (mine != theirs) ++split;
    }
    EXPECT_EQ(split, 0);
    child.closeInput();
    other.closeInput();
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(other.wait(), 0);
    EXPECT_EQ(keywordRows(path, app), std::make_pair(std::int64_t(9), std::int64_t(9)));
}

// While a keyword_add of this server waits for another process's write
// lock, the server's reads answer at once: the board of five markets, the
// coverage, the opportunities and the overview (apps, keywords and jobs) all
// come back before the waiting write does, which would give up after the
// busy time-out had any of them waited for it, and the write lands once the
// lock is free.
TEST_F(MCPProcess, ReadsAnswerWhileAWriteOfTheSameServerWaitsForAnotherProcess) {
    json added = result(1, "app_add", {{"url", "1000000001"}, {"markets", {"us", "gb", "de", "fr", "jp"}}});
    std::int64_t app = added["appId"];
    for (int i = 0; i < 40 && result(4, "wait", {{"appId", app}, {"seconds", 5}})["running"] != 0; ++i) {
    }
    result(5, "keyword_add", {{"appId", app}, {"label", "photo filter"}});
    ChildProcess holder({"/usr/bin/sqlite3", (dir.path() / "wrenlow.sqlite").string()});
    holder.send("BEGIN IMMEDIATE;");
    holder.send("SELECT 'holding';");
    ASSERT_EQ(holder.readLine(), "holding");

    child.send(toolCall(2, "keyword_add", {{"appId", app}, {"label", "photo editor"}}).dump());
    // Time for the write to reach the database and wait there.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int id = 10;
    for (const char* tool : {"board_get", "coverage_get", "opportunities", "overview"}) {
        SCOPED_TRACE(tool);
        json args = std::string(tool) == "overview" ? json::object() : json{{"appId", app}};
        double slowest = 0;
        for (int round = 0; round < 3; ++round, ++id) {
            const auto start = std::chrono::steady_clock::now();
            json reply = json::parse(call(toolCall(id, tool, args).dump()));
            slowest = std::max(
                slowest,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            ASSERT_EQ(reply["id"], id) << "the read waited for the write: " << reply.dump();
            EXPECT_EQ(reply["result"]["isError"], false) << reply.dump();
        }
        std::cout << "[ figure ] " << tool
                  << " (five markets) while keyword_add waits for another process's lock: slowest of 3 "
                  << slowest << " ms\n";
    }

    holder.send("ROLLBACK;");
    holder.closeInput();
    EXPECT_EQ(holder.wait(), 0);
    json reply = json::parse(child.readLine().value_or("{}"));
    EXPECT_EQ(reply["id"], 2);
    EXPECT_EQ(reply["result"]["isError"], false) << reply.dump();
    child.closeInput();
    EXPECT_EQ(child.wait(), 0);
}

// A search of the stores writes nothing but the pace it shares with other
// processes: while another process holds the write lock, it answers without
// waiting for that lock (once for each host it asks, as it did), and the
// pace it kept meanwhile reaches the file once the lock is free.
TEST_F(MCPProcess, AStoreSearchDoesNotWaitForAnotherProcesssWriteLock) {
    const std::string path = (dir.path() / "wrenlow.sqlite").string();
    ChildProcess server{{MCP_CHILD, path, "program-store"}};
    auto ask = [&](int id, const std::string& tool, const json& args) {
        server.send(toolCall(id, tool, args).dump());
        json reply = json::parse(server.readLine().value_or("{}"));
        EXPECT_EQ(reply["id"], id);
        EXPECT_EQ(reply["result"]["isError"], false) << reply.dump();
        return reply["result"]["structuredContent"];
    };
    ask(1, "status", json::object());  // the file is open before the lock is taken

    ChildProcess holder({"/usr/bin/sqlite3", path});
    holder.send("BEGIN IMMEDIATE;");
    holder.send("INSERT INTO folders(name) VALUES('theirs');");
    holder.send("SELECT 'holding';");
    ASSERT_EQ(holder.readLine(), "holding");
    const auto start = std::chrono::steady_clock::now();
    json found = ask(2, "store_search", {{"term", "lumen"}});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(found["results"].empty());
    // The busy time-out is 5 s for each write that waits; the reply must not have waited for one.
    EXPECT_LT(seconds, 2.5);
    std::cout << "[ figure ] store_search while another process holds the write lock: " << seconds * 1000
              << " ms\n";
    {
        stillbrook::Database look(path);
        EXPECT_EQ(look.scalar("SELECT COUNT(*) FROM pace").int_(), 0) << "the lock was held, nothing written";
    }
    holder.send("COMMIT;");
    holder.send(".quit");
    EXPECT_EQ(holder.wait(), 0);

    // The next search writes what was kept together with its own reservation.
    ask(3, "store_search", {{"term", "lumen pro"}});
    {
        stillbrook::Database look(path);
        EXPECT_GE(look.scalar("SELECT COUNT(*) FROM pace WHERE next_at > 0").int_().value_or(0), 1);
    }
    server.closeInput();
    EXPECT_EQ(server.wait(), 0);
}

// An agent's check run meets another process's write lock in its middle,
// held past the busy time-out: the run keeps each answer of the store until
// the lock is free and stores every reading, none counted as failed.
TEST_F(MCPProcess, ACheckRunWaitsOutALockTakenMidRunAndStoresEveryReading) {
    const std::string path = (dir.path() / "wrenlow.sqlite").string();
    ChildProcess server{{MCP_CHILD, path, "program-store"}};
    int id = 0;
    auto ask = [&](const std::string& tool, const json& args) {
        server.send(toolCall(++id, tool, args).dump());
        json reply = json::parse(server.readLine(std::chrono::seconds(120)).value_or("{}"));
        EXPECT_EQ(reply["id"], id);
        EXPECT_EQ(reply["result"]["isError"], false) << reply.dump();
        return reply["result"]["structuredContent"];
    };
    auto waitForJobs = [&](std::int64_t app) {
        json waited;
        for (int i = 0; i < 40; ++i) {
            waited = ask("wait", {{"appId", app}, {"seconds", 5}});
            if (waited["running"] == 0) break;
        }
        return waited;
    };
    const std::int64_t app = ask("app_add", {{"url", "1000000001"}, {"markets", {"us"}}})["appId"];
    waitForJobs(app);  // the listing is read before the run
    const std::vector<std::string> phrases = {"ab", "cd", "ef", "gh", "ij", "kl", "mn", "op"};
    for (const auto& phrase : phrases) ask("keyword_add", {{"appId", app}, {"label", phrase}});
    auto readings = [&] {
        stillbrook::Database look(path);
        return look.scalar("SELECT COUNT(*) FROM checks").int_().value_or(-1);
    };

    const std::int64_t job = ask("check_run", {{"appId", app}})["jobId"];
    ChildProcess holder({"/usr/bin/sqlite3", path});
    holder.send(".timeout 10000");
    holder.send("BEGIN IMMEDIATE;");
    holder.send("SELECT 'holding';");
    ASSERT_EQ(holder.readLine(), "holding");
    // Well past the busy time-out; the searches of eight cells at their pace
    // take longer than that, so the run meets the lock with cells to store.
    std::this_thread::sleep_for(std::chrono::seconds(12));
    const std::int64_t beforeRelease = readings();
    holder.send("COMMIT;");
    holder.send(".quit");
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_LT(beforeRelease, 8) << "the run ended before the lock was let go";

    json waited = waitForJobs(app);
    ASSERT_EQ(waited["running"], 0);
    ASSERT_FALSE(waited["jobs"].empty());
    EXPECT_EQ(waited["jobs"][0]["jobId"], job);
    EXPECT_EQ(waited["jobs"][0]["status"], "done");
    EXPECT_EQ(waited["jobs"][0]["message"], "Checked 8 of 8");
    EXPECT_EQ(readings(), 8);
    server.closeInput();
    EXPECT_EQ(server.wait(), 0);
}

// One store app added by two agents at once, each through its own server:
// a third process holds the write lock while both look for the app and ask
// the store, so that neither can insert before the other has looked. One
// row, and both answers name it. A file that already holds two rows of one
// app (from a build before) answers with the older row and gains none.
TEST_F(MCPProcess, OneAppAddedByTwoServersAtOnceIsStoredOnce) {
    const std::string path = (dir.path() / "wrenlow.sqlite").string();
    ChildProcess first{{MCP_CHILD, path}};
    ChildProcess second{{MCP_CHILD, path}};
    auto send = [](ChildProcess& server, int id, const std::string& tool, const json& args) {
        server.send(toolCall(id, tool, args).dump());
    };
    auto replyOf = [](ChildProcess& server, int id) {
        json reply = json::parse(server.readLine(std::chrono::seconds(60)).value_or("{}"));
        EXPECT_EQ(reply["id"], id);
        EXPECT_EQ(reply["result"]["isError"], false) << reply.dump();
        return reply["result"]["structuredContent"];
    };
    for (ChildProcess* server : {&first, &second}) {
        send(*server, 1, "status", json::object());
        replyOf(*server, 1);
    }
    auto rowsOf = [&](const std::string& storeId) {
        stillbrook::Database look(path);
        return look.scalar("SELECT COUNT(*) FROM apps WHERE store_id=?", {storeId}).int_().value_or(-1);
    };
    int id = 10;
    for (const std::string storeId : {"1000000001", "1000000002", "1000000003"}) {
        SCOPED_TRACE(storeId);
        ChildProcess holder({"/usr/bin/sqlite3", path});
        holder.send(".timeout 10000");
        holder.send("BEGIN IMMEDIATE;");
        holder.send("SELECT 'holding';");
        ASSERT_EQ(holder.readLine(), "holding");
        ++id;
        send(first, id, "app_add", {{"url", storeId}, {"markets", {"us"}}});
        send(second, id, "app_add", {{"url", storeId}, {"markets", {"gb"}}});
        // Both have looked and asked the store by now, and wait for the lock
        // (within the busy time-out).
        std::this_thread::sleep_for(std::chrono::seconds(2));
        holder.send("COMMIT;");
        holder.send(".quit");
        EXPECT_EQ(holder.wait(), 0);
        const json one = replyOf(first, id);
        const json other = replyOf(second, id);
        EXPECT_EQ(one["appId"], other["appId"]);
        EXPECT_EQ(rowsOf(storeId), 1);
    }

    // Two rows of one app, as a build before could leave them.
    {
        ChildProcess writer({"/usr/bin/sqlite3", path});
        writer.send(".timeout 5000");
        writer.send(
            "INSERT INTO apps(name,created,store_id,markets,kind) VALUES"
            "('Old','x','1000000009','[\"us\"]','mine'),('Old','x','1000000009','[\"us\"]','mine');");
        writer.closeInput();
        ASSERT_EQ(writer.wait(), 0);
    }
    std::int64_t older;
    {
        stillbrook::Database look(path);
        older = look.scalar("SELECT MIN(id) FROM apps WHERE store_id='1000000009'").int_().value_or(-1);
    }
    send(first, 50, "app_add", {{"url", "1000000009"}, {"markets", {"us"}}});
    EXPECT_EQ(replyOf(first, 50)["appId"], older);
    EXPECT_EQ(rowsOf("1000000009"), 2);
    for (ChildProcess* server : {&first, &second}) {
        server->closeInput();
        EXPECT_EQ(server->wait(), 0);
    }
}

// A file of an older build whose Astro reading was stored under the term as
// the service gave it (decomposed, capitalised): once the server has
// updated the file, the agent reads it for the keyword's phrase.
TEST_F(MCPProcess, AReadingAnOlderBuildStoredInAnotherFormIsShownForItsKeyword) {
    const auto older = dir.path() / "older.sqlite";
    dbtest::makeSchemaFile(older, 11,
                           "INSERT INTO apps(id,name,created,store_id,markets,kind) "
                           "VALUES(1,'A','x','1000000001','[\"us\"]','mine');"
                           "INSERT INTO keywords(id,app_id,label,created,section,sort) "
                           "VALUES(1,1,'\u00e9t\u00e9 planner','x','idea',1);"
                           "INSERT INTO instruments(term,storefront,source,day,popularity) VALUES"
                           "('E\u0301te\u0301 Planner','us','astro','2026-12-14',40);");
    ChildProcess server{{MCP_CHILD, older.string()}};
    server.send(toolCall(1, "term_get", {{"appId", 1}, {"keywordId", 1}, {"storefront", "us"}}).dump());
    json reply = json::parse(server.readLine().value_or("{}"));
    EXPECT_EQ(reply["result"]["isError"], false) << reply.dump();
    EXPECT_EQ(reply["result"]["structuredContent"]["instruments"]["astroRaw"], 40) << reply.dump();
    server.closeInput();
    EXPECT_EQ(server.wait(), 0);
}

TEST_F(MCPProcess, AnAgentTracksAnAppChecksItAndReadsTheBoardOverMCPAlone) {
    json added = result(1, "app_add", {{"url", "1000000001"}, {"markets", {"us"}}});
    std::int64_t app = added["appId"];
    json kw = result(2, "keyword_add", {{"appId", app}, {"label", "photo editor"}});
    json run = result(3, "check_run", {{"appId", app}});
    json waited;
    for (int i = 0; i < 40; ++i) {
        waited = result(4, "wait", {{"appId", app}, {"seconds", 5}});
        if (waited["running"] == 0) break;
    }
    ASSERT_EQ(waited["running"], 0);
    EXPECT_EQ(waited["jobs"][0]["jobId"], run["jobId"]);
    EXPECT_EQ(waited["jobs"][0]["message"], "Checked 1 of 1");
    json board = result(5, "board_get", {{"appId", app}});
    EXPECT_EQ(board["keywords"][0]["keywordId"], kw["keywordId"]);
    EXPECT_TRUE(board["keywords"][0]["cells"]["us"].contains("rank"));
    EXPECT_EQ(board["keywords"][0]["cells"]["us"]["resultsSeen"].is_number(), true);
    child.closeInput();
    EXPECT_EQ(child.wait(), 0);
}

// A call within every declared bound is answered under its own id however
// long its line; a line past every bound is refused under the id it gives,
// and the server reads on.
TEST_F(MCPProcess, EveryCallIsAnsweredUnderItsOwnIdHoweverLongItsLine) {
    std::int64_t app = result(1, "app_add", {{"url", "1000000001"}, {"markets", {"us"}}})["appId"];
    std::vector<std::string> phrases;
    for (int i = 0; i < 5000; ++i) {
        std::string phrase = "photo editor " + std::to_string(i) + " ";
        phrase.resize(1000, 'q');
        phrases.push_back(phrase);
    }
    json fields = {{"name", "Lumen"}, {"subtitle", "Photo editor"}};
    for (int i = 0; i < 300'000; ++i) fields["field " + std::to_string(i)] = "x";
    const json calls[] = {
        toolCall(2, "audit_measure", {{"appId", app}, {"phrases", phrases}}),
        toolCall(3, "audit_option_add", {{"appId", app}, {"title", "Wide"}, {"fields", fields}})};
    for (const auto& request : calls) {
        const std::string line = request.dump();
        SCOPED_TRACE(line.substr(0, 120));
        ASSERT_GT(line.size(), 4u << 20) << "longer than the lines read whole before";
        json reply = json::parse(call(line));
        EXPECT_EQ(reply["id"], request["id"]);
        EXPECT_TRUE(reply["result"]["content"][0]["text"].is_string()) << reply.dump().substr(0, 400);
    }
    // Past every bound, the id after the text: refused under it.
    const std::string past =
        R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"keyword_add","arguments":{"appId":)" +
        std::to_string(app) + R"(,"label":")" + std::string(100u << 20, 'w') + R"("}},"id":"last"})";
    EXPECT_EQ(
        call(past),
        R"({"error":{"code":-32600,"message":"Invalid request: its line is longer than 67108864 bytes, )"
        R"(the longest this server reads."},"id":"last","jsonrpc":"2.0"})");
    EXPECT_EQ(call(R"({"id":4,"method":"ping"})"), R"({"id":4,"jsonrpc":"2.0","result":{}})");
    child.closeInput();
    EXPECT_EQ(child.wait(), 0);
}

TEST_F(MCPProcess, InputEndingWaitsForTheOpenCallBeforeExiting) {
    EXPECT_EQ(call(R"({"id":0,"method":"ping"})"), R"({"id":0,"jsonrpc":"2.0","result":{}})");
    json app = result(1, "app_add", {{"url", "1000000001"}, {"markets", {"us"}}});
    // A wait that sees the listing job end, sent just before input ends.
    child.send(R"({"id":9,"method":"tools/call","params":{"name":"wait","arguments":{"seconds":2}}})");
    child.closeInput();
    auto reply = child.readLine();
    ASSERT_TRUE(reply);
    EXPECT_EQ(json::parse(*reply)["id"], 9);
    EXPECT_EQ(child.wait(), 0);
}

TEST_F(MCPProcess, SettingsAccountsAndPopularityAnswerTheirOwnLines) {
    EXPECT_EQ(
        call(R"({"id":1,"method":"tools/call","params":{"name":"settings_save","arguments":)"
             R"({"aiParallel":4,"defaultMarkets":[" UK","De"]}}})"),
        R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"{\"aiModels\":{\"claude\":\"\",\"codex\":\"\",)"
        R"(\"ollama\":\"llama3.1\",\"opencode\":\"\"},\"aiParallel\":4,\"aiProvider\":\"claude\",)"
        R"(\"autoCheck\":\"weekly\",\"boardMetrics\":[\"rank\",\"demand\",\"difficulty\"],)"
        R"(\"checkSpeed\":\"normal\",\"defaultMarkets\":[\"gb\",\"de\"],\"details\":\"click\",)"
        R"(\"launchAgent\":false,\"pushThreshold\":25}","type":"text"}],"isError":false,)"
        R"("structuredContent":{"aiModels":{"claude":"","codex":"","ollama":"llama3.1","opencode":""},)"
        R"("aiParallel":4,"aiProvider":"claude","autoCheck":"weekly","boardMetrics":["rank","demand",)"
        R"("difficulty"],"checkSpeed":"normal","defaultMarkets":["gb","de"],"details":"click",)"
        R"("launchAgent":false,"pushThreshold":25}}})");
    auto refused = [](int id, const std::string& sentence) {
        return R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","result":{"content":[{"text":")" +
               sentence + R"(","type":"text"}],"isError":true}})";
    };
    EXPECT_EQ(call(R"({"id":2,"method":"tools/call","params":{"name":"asc_test","arguments":{}}})"),
              refused(2, "No App Store Connect account."));
    EXPECT_EQ(call(R"({"id":3,"method":"tools/call","params":{"name":"appleads_popularity","arguments":)"
                   R"({"terms":["   "],"storefront":"us"}}})"),
              refused(3, "Pass at least one term."));
    json app = result(4, "app_add", {{"url", "1000000001"}, {"markets", {"us"}}});
    EXPECT_EQ(call(R"({"id":5,"method":"tools/call","params":{"name":"revenue_get","arguments":{"appId":)" +
                   app["appId"].dump() + R"(,"pull":true}}})"),
              refused(5, "Add the app's RevenueCat project id first."));
    EXPECT_EQ(call(R"({"id":6,"method":"tools/call","params":{"name":"job_stop","arguments":{"appId":)" +
                   app["appId"].dump() + R"(,"kind":"check"}}})"),
              R"({"id":6,"jsonrpc":"2.0","result":{"content":[{"text":"{\"stopped\":0}","type":"text"}],)"
              R"("isError":false,"structuredContent":{"stopped":0}}})");
    child.closeInput();
    EXPECT_EQ(child.wait(), 0);
}

TEST_F(MCPProcess, PublishingIsRefusedAndAProbeWithoutAPlanFailsItsJob) {
    std::int64_t app = result(1, "app_add", {{"url", "1000000001"}, {"markets", {"us"}}})["appId"];
    EXPECT_EQ(
        call(
            R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"audit_publish","arguments":{"appId":)" +
            std::to_string(app) + "}}}"),
        R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"Refused: \"Allow agents to publish\" is off )"
        R"(for Lumen Photo Editor. Turn it on in the app's Optimize tab.","type":"text"}],"isError":true}})");
    json probe = result(3, "probe_run", {{"appId", app}});
    ASSERT_EQ(probe.size(), 1u);
    json job;
    for (int i = 0; i < 40 && !job.contains("status"); ++i) {
        json waited = result(4, "wait", {{"seconds", 5}});
        for (const auto& one : waited["jobs"])
            if (one["jobId"] == probe["jobId"] && one["status"] != "running") job = one;
    }
    EXPECT_EQ(job["kind"], "check");
    EXPECT_EQ(job["status"], "failed");
    EXPECT_EQ(job["message"], "Plan a probe first.");
    child.closeInput();
    EXPECT_EQ(child.wait(), 0);
}

}  // namespace

// Settings shared with builds of other versions and with damage.
class MCPSettings : public MCPProcess {
protected:
    std::string path() const { return (dir.path() / "wrenlow.sqlite").string(); }
    // The settings record as another process (plain sqlite3) stores it.
    void storeRecord(const std::string& text) {
        ChildProcess writer({"/usr/bin/sqlite3", path()});
        std::string quoted;
        for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        writer.send(".timeout 5000");
        writer.send("INSERT INTO settings(key,value) VALUES('app','" + quoted +
                    "') ON CONFLICT(key) DO UPDATE SET value=excluded.value;");
        writer.closeInput();
        ASSERT_EQ(writer.wait(), 0);
    }
    std::optional<std::string> storedRecord() {
        stillbrook::Database db(path());
        return db.scalar("SELECT value FROM settings WHERE key='app'").string();
    }
    json reply(int id, const std::string& tool, const json& args) {
        return json::parse(call(toolCall(id, tool, args).dump()));
    }
};

// A newer build's field in the record survives an agent's change of another.
TEST_F(MCPSettings, ASaveKeepsTheFieldsThisBuildDoesNotKnow) {
    result(1, "status", json::object());  // the server opens and upgrades the file
    json record = json::parse(R"({"aiModels":{"claude":""},"aiParallel":2,"aiProvider":"claude",)"
                              R"("autoCheck":"weekly","boardMetrics":["rank"],"checkSpeed":"normal",)"
                              R"("defaultMarkets":["us"],"details":"click","launchAgent":false,)"
                              R"("pushThreshold":25,"futureField":{"x":1},"futureFlag":true})");
    storeRecord(record.dump());
    json saved = result(2, "settings_save", {{"checkSpeed", "fast"}});
    EXPECT_EQ(saved["checkSpeed"], "fast");
    EXPECT_FALSE(saved.contains("futureField"));  // this build shows what it knows
    json stored = json::parse(storedRecord().value_or("null"));
    EXPECT_EQ(stored["futureField"], json({{"x", 1}}));
    EXPECT_EQ(stored["futureFlag"], true);
    EXPECT_EQ(stored["checkSpeed"], "fast");
    EXPECT_EQ(stored["boardMetrics"], json({"rank"}));
    child.closeInput();
    EXPECT_EQ(child.wait(), 0);
}

// A newer build's choice of check speed is no damage: the agent sees that
// setting as its default and every other as stored, and a save of another
// setting keeps the newer build's choice.
TEST_F(MCPSettings, AChoiceThisBuildDoesNotKnowReadsAsItsDefaultAndASaveKeepsIt) {
    result(1, "status", json::object());
    storeRecord(R"({"aiModels":{"codex":"o3"},"aiParallel":3,"aiProvider":"codex","autoCheck":"daily",)"
                R"("boardMetrics":["rank"],"checkSpeed":"warp","defaultMarkets":["fr"],"details":"hover",)"
                R"("launchAgent":false,"pushThreshold":40})");
    json status = reply(2, "ai_status", json::object())["result"];
    EXPECT_EQ(status["structuredContent"]["selected"], "codex");
    EXPECT_EQ(status["content"].size(), 1u) << "no notice of damage";
    json saved = result(3, "settings_save", {{"pushThreshold", 30}});
    EXPECT_EQ(saved["checkSpeed"], "normal");
    EXPECT_EQ(saved["autoCheck"], "daily");
    EXPECT_EQ(saved["aiProvider"], "codex");
    EXPECT_EQ(saved["pushThreshold"], 30);
    json stored = json::parse(storedRecord().value_or("null"));
    EXPECT_EQ(stored["checkSpeed"], "warp");
    EXPECT_EQ(stored["pushThreshold"], 30);
    EXPECT_EQ(stored["defaultMarkets"], json({"fr"}));
    // Choosing a speed of this build replaces it.
    EXPECT_EQ(result(4, "settings_save", {{"checkSpeed", "gentle"}})["checkSpeed"], "gentle");
    EXPECT_EQ(json::parse(storedRecord().value_or("null"))["checkSpeed"], "gentle");
    child.closeInput();
    EXPECT_EQ(child.wait(), 0);
}

// Choosing the very value this build reads an unknown choice as is a
// choice all the same: it is stored, for each setting that can hold one,
// while a save that names the setting with a value this build refuses, or
// leaves it out, keeps the stored choice.
TEST_F(MCPSettings, ChoosingTheDefaultOverAnUnknownChoiceStoresIt) {
    result(1, "status", json::object());
    const std::string record =
        R"({"aiModels":{"codex":"o3"},"aiParallel":3,"aiProvider":"codex","autoCheck":"hourly",)"
        R"("boardMetrics":["rank"],"checkSpeed":"warp","defaultMarkets":["fr"],"details":"hover",)"
        R"("launchAgent":false,"pushThreshold":40})";
    const struct {
        const char* key;
        const char* unknown;
        const char* chosen;  // what this build reads the unknown choice as
    } settings[] = {{"checkSpeed", "warp", "normal"}, {"autoCheck", "hourly", "weekly"}};
    int id = 10;
    for (const auto& setting : settings) {
        SCOPED_TRACE(setting.key);
        storeRecord(record);
        EXPECT_EQ(result(++id, "settings_save", {{"pushThreshold", 30}})[setting.key], setting.chosen);
        EXPECT_EQ(json::parse(storedRecord().value_or("null"))[setting.key], setting.unknown);
        json refused = reply(++id, "settings_save", {{setting.key, "nonsense"}});
        EXPECT_EQ(json::parse(storedRecord().value_or("null"))[setting.key], setting.unknown)
            << refused.dump();
        EXPECT_EQ(result(++id, "settings_save", {{setting.key, setting.chosen}})[setting.key],
                  setting.chosen);
        json stored = json::parse(storedRecord().value_or("null"));
        EXPECT_EQ(stored[setting.key], setting.chosen);
        // The other unknown choice, not named, stays.
        for (const auto& other : settings) {
            if (std::string(other.key) != setting.key) {
                EXPECT_EQ(stored[other.key], other.unknown);
            }
        }
        EXPECT_EQ(stored["pushThreshold"], 30);
    }
    child.closeInput();
    EXPECT_EQ(child.wait(), 0);
}

// Reads that only show a setting go on with the defaults over a damaged
// record and say once that they did; a change is still refused, in a
// sentence about the settings, and the record stays as it is.
TEST_F(MCPSettings, ADamagedRecordLetsReadsAnswerWithTheDefaultsAndSaysSoOnce) {
    std::int64_t app = result(1, "app_add", {{"url", "1000000001"}, {"markets", {"us", "gb"}}})["appId"];
    for (int i = 0; i < 40 && result(2, "wait", {{"appId", app}, {"seconds", 5}})["running"] != 0; ++i) {
    }
    const std::string notice =
        "Tessarine could not read your stored settings because their record is damaged, so it used the "
        "default settings here; the record was left as it is.";
    const std::string good = R"({"aiModels":{"codex":"o3"},"aiParallel":2,"aiProvider":"codex",)"
                             R"("autoCheck":"weekly","boardMetrics":["rank"],"checkSpeed":"normal",)"
                             R"("defaultMarkets":["us"],"details":"click","launchAgent":false,)"
                             R"("pushThreshold":25})";
    const struct {
        const char* what;
        std::string record;
    } damages[] = {
        {"broken JSON", R"({"aiProvider":"codex",)"},
        {"empty text", ""},
        {"a number as text", "42"},
        {"a missing key", R"({"aiProvider":"codex","checkSpeed":"fast"})"},
    };
    int id = 10;
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.what);
        storeRecord(damage.record);
        int notices = 0;
        for (const char* tool : {"status", "board_get", "ai_status", "opportunities", "status"}) {
            SCOPED_TRACE(tool);
            json args = std::string(tool) == "board_get" || std::string(tool) == "opportunities"
                            ? json{{"appId", app}}
                            : json::object();
            json answer = reply(++id, tool, args)["result"];
            ASSERT_EQ(answer["isError"], false) << answer.dump();
            if (std::string(tool) == "ai_status") {
                EXPECT_EQ(answer["structuredContent"]["selected"], "claude");
            }
            if (answer["content"].size() > 1) {
                ++notices;
                EXPECT_EQ(answer["content"][1]["text"], notice);
            }
        }
        EXPECT_EQ(notices, 1);
        json refused = reply(++id, "settings_save", {{"checkSpeed", "gentle"}})["result"];
        EXPECT_EQ(refused["isError"], true);
        EXPECT_EQ(
            refused["content"][0]["text"],
            "The stored settings cannot be read because their record is damaged; it was left as it is.");
        EXPECT_EQ(storedRecord(), damage.record);

        // Mended, the stored settings show again; damaged again, it is said again.
        storeRecord(good);
        json mended = reply(++id, "ai_status", json::object())["result"];
        EXPECT_EQ(mended["structuredContent"]["selected"], "codex");
        EXPECT_EQ(mended["content"].size(), 1u);
    }
    child.closeInput();
    EXPECT_EQ(child.wait(), 0);
}

// The real server in a process of its own, another process adding and then
// removing the rows it is asked about: each call on a removed row is refused
// by that row's name, and nothing is written for it.
TEST_F(MCPProcess, CallsOnRowsAnotherProcessRemovedNameTheRowAndWriteNothing) {
    const std::string path = (dir.path() / "wrenlow.sqlite").string();
    auto other = [&](const std::string& sql) {
        ChildProcess sqlite({"/usr/bin/sqlite3", path});
        sqlite.send(".timeout 5000");
        sqlite.send("PRAGMA foreign_keys=ON;");
        sqlite.send(sql);
        sqlite.closeInput();
        ASSERT_EQ(sqlite.wait(), 0);
    };
    // The server has made the file by its first answer.
    result(1, "status", json::object());
    other(
        "INSERT INTO apps(id,name,kind,created) VALUES(1,'Kept','mine','x'),(2,'Gone','mine','x');"
        "INSERT INTO folders(id,name,kind,sort) VALUES(7,'Gone','mine',1);"
        "INSERT INTO jobs(id,app_id,kind,status,created) VALUES(30,2,'check','stopped','x');");
    result(2, "board_get", {{"appId", 2}});
    other("DELETE FROM apps WHERE id=2; DELETE FROM folders WHERE id=7;");
    auto refusal = [&](int id, const std::string& tool, const json& args) {
        const json reply = json::parse(call(toolCall(id, tool, args).dump()));
        EXPECT_EQ(reply["result"]["isError"], true) << reply.dump();
        return reply["result"]["content"][0].value("text", "");
    };
    const std::string noApp = "There is no app 2 (it may have been removed). Nothing was changed.";
    EXPECT_EQ(refusal(3, "audit_option_add", {{"appId", 2}, {"title", "T"}, {"fields", {{"name", "N"}}}}),
              noApp);
    EXPECT_EQ(refusal(4, "change_record", {{"appId", 2}, {"field", "name"}, {"new", "N"}}), noApp);
    EXPECT_EQ(refusal(5, "audit_clear", {{"appId", 2}}), noApp);
    EXPECT_EQ(refusal(6, "revenue_get", {{"appId", 2}, {"projectId", "p"}, {"secretKey", "sk_x"}}), noApp);
    EXPECT_EQ(refusal(7, "app_move", {{"appId", 1}, {"to", "7"}}),
              "There is no folder 7 (it may have been removed). Nothing was changed.");
    // A folder that is gone stays gone: renaming or removing it again is no
    // failure, and brings nothing back.
    EXPECT_EQ(result(10, "folder_rename", {{"folderId", 7}, {"name", "Back"}}), (json{{"ok", true}}));
    EXPECT_EQ(result(11, "folder_remove", {{"folderId", 7}}), (json{{"ok", true}}));
    EXPECT_EQ(refusal(8, "check_resume", {{"appId", 1}, {"jobId", 30}}),
              "Job 30 was a check run of app 2, which was removed, not of app 1. Nothing was started.");
    EXPECT_EQ(refusal(9, "check_resume", {{"appId", 2}, {"jobId", 30}}),
              "There is no app 2 (it may have been removed). Nothing was started.");
    child.closeInput();
    EXPECT_EQ(child.wait(), 0);
    stillbrook::Database db(path);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM audits").int_(), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM changelog").int_(), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM jobs").int_(), 1);
    EXPECT_TRUE(db.scalar("SELECT folder_id FROM apps WHERE id=1").isNull());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM folders").int_(), 0);
}
