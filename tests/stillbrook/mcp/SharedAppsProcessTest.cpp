// One store app is one row, and one change one entry, whichever road adds
// it and however many servers of the program add it at the same moment: each
// road is raced by two real MCP server processes over one file, some rounds
// with a third server writing into the file just before.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "MCPCall.h"
#include "TempDir.h"
#include "stillbrook/db/Database.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// One server of the program's MCP mode on the file, answered by fake stores.
struct RaceServer {
    explicit RaceServer(const std::string& path) : child({MCP_CHILD, path}) {}
    void send(const std::string& tool, const json& args) {
        child.send(testsupport::toolCall(++id, tool, args).dump());
    }
    // The reply to the last request sent; its error text when it failed.
    json reply() {
        const json line = json::parse(child.readLine(std::chrono::seconds(120)).value_or("{}"));
        EXPECT_EQ(line["id"], id);
        EXPECT_EQ(line["result"]["isError"], false) << line.dump();
        return line["result"]["structuredContent"];
    }
    void close() {
        child.closeInput();
        EXPECT_EQ(child.wait(), 0);
    }
    ChildProcess child;
    int id = 0;
};

// An earlier tool's folder whose app file names the app by its store id,
// with `terms` phrases of its own.
fs::path raceFolder(const fs::path& root, const std::string& slug, std::int64_t trackId, int terms) {
    const fs::path folder = root / slug;
    fs::create_directories(folder / "keywords");
    fs::create_directories(folder / "state");
    json phrases = json::array();
    for (int i = 0; i < terms; ++i) phrases.push_back(slug + " phrase " + std::to_string(i));
    std::ofstream(folder / "keywords" / (slug + ".json")) << json{
        {"app", slug},
        {"track_id", trackId},
        {"store_title", "Race " + slug},
        {"countries", {"us"}},
        {"terms", phrases}}.dump();
    return folder;
}

struct RaceRows {
    std::int64_t apps = 0;
    std::int64_t keywords = 0;
};

RaceRows raceRowsOf(const std::string& path, const std::string& storeId) {
    stillbrook::Database look(path);
    RaceRows out;
    out.apps = look.scalar("SELECT COUNT(*) FROM apps WHERE store_id=?", {storeId}).int_().value_or(-1);
    out.keywords = look.scalar(
                           "SELECT COUNT(*) FROM keywords k JOIN apps a ON a.id=k.app_id "
                           "WHERE a.store_id=?",
                           {storeId})
                       .int_()
                       .value_or(-1);
    return out;
}

class SharedApps : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "same.sqlite").string();
};

}  // namespace

// Two agents import one app file (one track id) at the same moment, each
// through its own server: one app row, holding every phrase of the file,
// in every round; in the last rounds a third server's large import of
// another app writes into the file just before both.
TEST_F(SharedApps, AnAppFileImportedByTwoServersAtOnceMakesOneApp) {
    RaceServer first(path), second(path), writer(path);
    for (RaceServer* server : {&first, &second, &writer}) {
        server->send("status", json::object());
        server->reply();
    }
    constexpr int plainRounds = 20;
    constexpr int writerRounds = 6;
    constexpr int terms = 150;
    int doubled = 0;
    int doubledBesideWriter = 0;
    for (int round = 0; round < plainRounds + writerRounds; ++round) {
        SCOPED_TRACE(round);
        const bool besideWriter = round >= plainRounds;
        const std::string slug = "race" + std::to_string(round);
        const std::int64_t trackId = 1000000200 + round;
        const fs::path folder = raceFolder(dir.path(), slug, trackId, terms);
        if (besideWriter) {
            const fs::path large =
                raceFolder(dir.path(), "large" + std::to_string(round), 1000000700 + round, 4000);
            writer.send("import_aso", {{"folder", large.string()}, {"app", "large" + std::to_string(round)}});
        }
        first.send("import_aso", {{"folder", folder.string()}, {"app", slug}});
        second.send("import_aso", {{"folder", folder.string()}, {"app", slug}});
        first.reply();
        second.reply();
        if (besideWriter) writer.reply();
        const RaceRows rows = raceRowsOf(path, std::to_string(trackId));
        EXPECT_EQ(rows.apps, 1);
        // The phrases are all the one app's, none split off to a second row.
        EXPECT_EQ(rows.keywords, terms);
        if (rows.apps > 1) ++(besideWriter ? doubledBesideWriter : doubled);
    }
    std::cout << "[ figure ] apps doubled by one app file imported from two servers at once: " << doubled
              << " of " << plainRounds << "; beside a third server writing: " << doubledBesideWriter << " of "
              << writerRounds << "\n";
    for (RaceServer* server : {&first, &second, &writer}) server->close();
}

// Two agents import one folder with its change log at the same moment, each
// through its own server: every change is stored once, and the two answers
// together count each once, the other import skipping it as stored.
TEST_F(SharedApps, AChangeLogImportedByTwoServersAtOnceLogsEachChangeOnce) {
    RaceServer first(path), second(path);
    for (RaceServer* server : {&first, &second}) {
        server->send("status", json::object());
        server->reply();
    }
    constexpr int rounds = 12;
    constexpr int changes = 40;
    const std::regex counted(R"((\d+) listing changes?)");
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const std::string slug = "log" + std::to_string(round);
        const fs::path folder = raceFolder(dir.path(), slug, 1000000500 + round, 5);
        std::ofstream log(folder / "state" / "changelog.jsonl");
        for (int i = 0; i < changes; ++i)
            log << json{{"app", slug},
                        {"date",
                         "2025-04-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1)},
                        {"field", i < 28 ? "subtitle" : "name"},
                        {"new", "Text " + std::to_string(i)}}
                       .dump()
                << "\n";
        log.close();
        first.send("import_aso", {{"folder", folder.string()}, {"app", slug}});
        second.send("import_aso", {{"folder", folder.string()}, {"app", slug}});
        std::int64_t told = 0;
        for (RaceServer* server : {&first, &second}) {
            const std::string summary = server->reply().value("summary", "");
            std::smatch found;
            if (std::regex_search(summary, found, counted)) told += std::stoll(found[1]);
        }
        stillbrook::Database look(path);
        EXPECT_EQ(look.scalar("SELECT COUNT(*) FROM changelog c JOIN apps a ON a.id=c.app_id "
                              "WHERE a.store_id=?",
                              {std::to_string(1000000500 + round)})
                      .int_(),
                  changes);
        EXPECT_EQ(told, changes);
    }
    for (RaceServer* server : {&first, &second}) server->close();
}

// Every road by which an agent adds a store app, raced from two servers over
// one file against the app file's import of the same store id, beside a
// third server writing: one row each round, whichever road comes first.
TEST_F(SharedApps, EveryRoadThatAddsAStoreAppMakesOneRowBesideAnotherServer) {
    struct Road {
        std::string name;
        std::function<void(RaceServer&, const fs::path& folder, const std::string& slug, std::int64_t id)>
            add;
    };
    const std::vector<Road> roads = {
        {"app_add",
         [](RaceServer& server, const fs::path&, const std::string&, std::int64_t id) {
             server.send("app_add", {{"url", std::to_string(id)}, {"markets", {"us"}}});
         }},
        {"app_add of its link",
         [](RaceServer& server, const fs::path&, const std::string&, std::int64_t id) {
             server.send("app_add", {{"url", "https://apps.apple.com/us/app/race/id" + std::to_string(id)},
                                     {"markets", {"gb"}}});
         }},
        {"import_aso",
         [](RaceServer& server, const fs::path& folder, const std::string& slug, std::int64_t) {
             server.send("import_aso", {{"folder", folder.string()}, {"app", slug}});
         }},
    };
    RaceServer first(path), second(path), writer(path);
    for (RaceServer* server : {&first, &second, &writer}) {
        server->send("status", json::object());
        server->reply();
    }
    int round = 0;
    for (const Road& road : roads) {
        for (const Road& other : roads) {
            for (int again = 0; again < 2; ++again, ++round) {
                SCOPED_TRACE(road.name + " against " + other.name + " #" + std::to_string(again));
                const std::string slug = "road" + std::to_string(round);
                const std::int64_t id = 1000000300 + round;
                const fs::path folder = raceFolder(dir.path(), slug, id, 20);
                const fs::path large =
                    raceFolder(dir.path(), "busy" + std::to_string(round), 1000000900 + round, 3000);
                writer.send("import_aso",
                            {{"folder", large.string()}, {"app", "busy" + std::to_string(round)}});
                road.add(first, folder, slug, id);
                other.add(second, folder, slug, id);
                first.reply();
                second.reply();
                writer.reply();
                EXPECT_EQ(raceRowsOf(path, std::to_string(id)).apps, 1);
            }
        }
    }
    for (RaceServer* server : {&first, &second, &writer}) server->close();
}

// Four agents make a folder at the same moment, each through its own server,
// round after round: every folder gets a place of its own at the end of the
// sidebar's order, never one another process read as free at the same time.
TEST_F(SharedApps, FoldersMadeByFourServersAtOnceEachTakeAPlaceOfTheirOwn) {
    RaceServer a(path), b(path), c(path), d(path);
    const std::vector<RaceServer*> servers = {&a, &b, &c, &d};
    for (RaceServer* server : servers) {
        server->send("status", json::object());
        server->reply();
    }
    constexpr int rounds = 8;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < servers.size(); ++i)
            servers[i]->send("folder_create",
                             {{"name", "Folder " + std::to_string(round) + "." + std::to_string(i)}});
        for (RaceServer* server : servers) server->reply();
    }
    stillbrook::Database look(path);
    EXPECT_EQ(look.scalar("SELECT COUNT(*) FROM folders").int_(), rounds * 4);
    EXPECT_EQ(look.scalar("SELECT COUNT(DISTINCT sort) FROM folders").int_(), rounds * 4);
    for (RaceServer* server : servers) server->close();
}
