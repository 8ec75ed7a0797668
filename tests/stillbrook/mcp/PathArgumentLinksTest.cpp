// Every argument of the catalogue that names a file or folder, through the
// real server: a file of two names (a hard link outside the home's hidden
// folders to a file inside one) is refused with one sentence naming the
// argument, and the same call on a file of one name is not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "TempDir.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class PathArgumentLinks : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    const fs::path home = dir.path() / "home";
    const fs::path secrets = home / ".secrets";
    const fs::path work = dir.path() / "work";
    int next = 1;

    json send(ChildProcess& server, const std::string& method, const json& params) {
        const int id = next++;
        server.send(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump());
        const json reply = json::parse(server.readLine().value_or("{}"));
        EXPECT_EQ(reply["id"], id) << reply.dump();
        return reply;
    }

    // The text of the call's answer.
    std::string answer(ChildProcess& server, const std::string& tool, const json& args) {
        const json reply = send(server, "tools/call", {{"name", tool}, {"arguments", args}});
        return reply["result"]["content"][0]["text"].get<std::string>();
    }

    // `name` written in the hidden folder, with a second name in the work
    // folder at `at`; the second name's path.
    fs::path linked(const std::string& name, const std::string& text, const fs::path& at) {
        fs::create_directories(secrets);
        fs::create_directories(at.parent_path());
        testsupport::writeFile(secrets / name, text);
        EXPECT_EQ(::link((secrets / name).c_str(), at.c_str()), 0) << at;
        return at;
    }
};

constexpr const char* pem =
    "-----BEGIN PRIVATE KEY-----\nMIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg\n-----END PRIVATE "
    "KEY-----\n";

std::string refusal(const std::string& argument) {
    return argument +
           " names a file of more than one name (a hard link), which tools never read: its other name may "
           "lie "
           "in a folder they never read.";
}

}  // namespace

TEST_F(PathArgumentLinks, EveryPathArgumentRefusesAFileOfTwoNames) {
    struct Way {
        // The argument the refusal names.
        std::string argument;
        // Makes the fixture (its file of two names among it) and gives the call's arguments.
        std::function<json()> call;
    };
    // Keyed by tool and argument as the catalogue declares them; the key
    // path inside the Apple Ads account file is an argument of its own.
    std::map<std::string, Way> ways;
    ways["import_astro.file"] = {
        "file", [&] {
            return json{
                {"file",
                 linked("astro.csv", "keyword,pop,country\nsecret,50,us\n", work / "astro.csv").string()}};
        }};
    ways["import_appleads.file"] = {
        "file", [&] {
            return json{{"file", linked("pop.jsonl",
                                        R"({"term":"nap","country":"us","week":"2026-12-01","pop_1to100":20})"
                                        "\n",
                                        work / "pop.jsonl")
                                     .string()}};
        }};
    ways["import_aso.folder"] = {"folder", [&] {
                                     linked("app.json", R"({"name":"Secret","track_id":1})",
                                            work / "aso" / "keywords" / "app.json");
                                     return json{{"folder", (work / "aso").string()}, {"app", "app"}};
                                 }};
    ways["appleads_connect.file"] = {
        "file", [&] {
            testsupport::writeFile(work / "key.p8", pem);
            return json{{"file", linked("account.json",
                                        R"({"client_id":"c","team_id":"t","key_id":"K","ad_account_id":1,)"
                                        R"("private_key":"key.p8"})",
                                        work / "account.json")
                                     .string()}};
        }};
    ways["appleads_connect.private_key"] = {
        "private_key", [&] {
            linked("inner.p8", pem, work / "inner.p8");
            testsupport::writeFile(work / "inner.json",
                                   R"({"client_id":"c","team_id":"t","key_id":"K","ad_account_id":1,)"
                                   R"("private_key":"inner.p8"})");
            return json{{"file", (work / "inner.json").string()}};
        }};
    ways["appleads_connect.keyFile"] = {
        "keyFile", [&] {
            return json{{"keyFile", linked("ads.pem", pem, work / "ads.pem").string()},
                        {"clientId", "c"},
                        {"teamId", "t"},
                        {"keyId", "K"},
                        {"adAccountId", "1"}};
        }};
    ways["asc_connect.keyFile"] = {
        "keyFile", [&] {
            return json{{"keyFile", linked("AuthKey_K1.p8", pem, work / "AuthKey_K1.p8").string()},
                        {"issuerId", "i"}};
        }};

    fs::create_directories(home);
    ChildProcess server(
        {MCP_CHILD, (dir.path() / "wrenlow.sqlite").string()},
        std::map<std::string, std::string>{{"HOME", home.string()}, {"PATH", "/usr/bin:/bin"}});
    // Every argument the catalogue declares as a path has its way here.
    const json tools = send(server, "tools/list", json::object())["result"]["tools"];
    std::set<std::string> declared;
    for (const auto& tool : tools)
        for (const auto& [name, property] : tool["inputSchema"]["properties"].items())
            if (property.value("description", "").rfind("Path", 0) == 0)
                declared.insert(tool["name"].get<std::string>() + "." + name);
    std::set<std::string> known;
    for (const auto& [key, way] : ways)
        if (key != "appleads_connect.private_key") known.insert(key);
    EXPECT_EQ(declared, known);

    for (const auto& [key, way] : ways) {
        SCOPED_TRACE(key);
        fs::remove_all(work);
        fs::remove_all(secrets);
        const json args = way.call();
        const std::string tool = key.substr(0, key.find('.'));
        EXPECT_EQ(answer(server, tool, args), refusal(way.argument));
        // The planted case: with its hidden name gone the file has one name,
        // and the same call is no longer refused for it.
        fs::remove_all(secrets);
        EXPECT_NE(answer(server, tool, args), refusal(way.argument));
    }
    server.closeInput();
    EXPECT_EQ(server.wait(), 0);
}

// Every argument of the catalogue that names a file or folder, against the
// server's own database: the file, its side files and a link to the file are
// refused with one sentence naming the argument, and nothing of the database
// changes. The planted case, a copy of the database under another name, is
// not refused: the rule is the open database's, not the name's.
TEST_F(PathArgumentLinks, EveryPathArgumentRefusesTheOpenDatabaseAndItsSideFiles) {
    // The call of each argument, for the path it is given.
    std::map<std::string, std::function<json(const std::string&)>> calls;
    calls["import_astro.file"] = [](const std::string& path) { return json{{"file", path}}; };
    calls["import_appleads.file"] = [](const std::string& path) { return json{{"file", path}}; };
    calls["import_aso.folder"] = [](const std::string& path) {
        return json{{"folder", path}, {"app", "app"}};
    };
    calls["appleads_connect.file"] = [](const std::string& path) { return json{{"file", path}}; };
    calls["appleads_connect.keyFile"] = [](const std::string& path) {
        return json{
            {"keyFile", path}, {"clientId", "c"}, {"teamId", "t"}, {"keyId", "K"}, {"adAccountId", "1"}};
    };
    calls["asc_connect.keyFile"] = [](const std::string& path) {
        return json{{"keyFile", path}, {"issuerId", "i"}};
    };

    fs::create_directories(home);
    fs::create_directories(work);
    const fs::path db = work / "wrenlow.sqlite";
    ChildProcess server({MCP_CHILD, db.string()}, std::map<std::string, std::string>{
                                                      {"HOME", home.string()}, {"PATH", "/usr/bin:/bin"}});
    const json tools = send(server, "tools/list", json::object())["result"]["tools"];
    std::set<std::string> declared;
    for (const auto& tool : tools)
        for (const auto& [name, property] : tool["inputSchema"]["properties"].items())
            if (property.value("description", "").rfind("Path", 0) == 0)
                declared.insert(tool["name"].get<std::string>() + "." + name);
    std::set<std::string> known;
    for (const auto& [key, call] : calls) known.insert(key);
    EXPECT_EQ(declared, known);

    testsupport::writeFile(work / "wrenlow.sqlite-pace", "pace");
    fs::create_symlink(db, work / "link.csv");
    fs::copy_file(db, work / "copy.sqlite");
    const auto bytes = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(work))
            // SQLite's own working files move as the server reads.
            if (const std::string name = entry.path().filename().string();
                entry.is_regular_file() && !entry.is_symlink() && !name.ends_with("-wal") &&
                !name.ends_with("-shm"))
                files[name] = testsupport::readFile(entry.path());
        return files;
    };
    const auto before = bytes();
    for (const auto& [key, call] : calls) {
        SCOPED_TRACE(key);
        const std::string tool = key.substr(0, key.find('.'));
        const std::string argument = key.substr(key.find('.') + 1);
        const std::string sentence =
            argument + " names a file of the database Tessarine has open, which tools never read or write.";
        for (const char* name : {"wrenlow.sqlite", "wrenlow.sqlite-wal", "wrenlow.sqlite-shm",
                                 "wrenlow.sqlite-pace", "link.csv"})
            EXPECT_EQ(answer(server, tool, call((work / name).string())), sentence) << name;
        EXPECT_NE(answer(server, tool, call((work / "copy.sqlite").string())), sentence);
    }
    EXPECT_EQ(bytes(), before);
    server.closeInput();
    EXPECT_EQ(server.wait(), 0);
}
