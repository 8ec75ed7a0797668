// The data-folder move beside an agent's server that writes into the
// database already in the new folder (started with --db on it): a start
// without --db, of another agent's server or of the window, leaves that
// folder where it is while the server has its file open, says so, and uses
// the former data for now; every write the servers acknowledged is in the
// file they and the user see. Once they are gone, the next start moves the
// former data in, and the folder it sets aside holds the writer's writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "MCPCall.h"
#include "Shell.h"
#include "TempDir.h"
#include "stillbrook/db/DataHome.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/model/TrackedApp.h"

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HasSubstr;

namespace {

// The folder names of a database file, read once nothing has it open.
std::set<std::string> folderNamesIn(const fs::path& file) {
    stillbrook::Database db(file.string());
    std::set<std::string> out;
    for (const auto& row : db.query("SELECT name FROM folders")) out.insert(row.str("name").value_or(""));
    return out;
}

std::vector<fs::path> setAsideFolders(const fs::path& data) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(data))
        if (entry.path().filename().string().starts_with("Tessarine.set-aside-")) out.push_back(entry.path());
    return out;
}

// An agent's server on the new folder's database, creating one folder per
// request from its own thread until told to stop; the names of the folders
// whose creation it acknowledged.
class Writer {
public:
    // With no database, the server opens the default one.
    Writer(const std::optional<fs::path>& database, const std::map<std::string, std::string>& env,
           const std::string& prefix)
        : server_(database ? std::vector<std::string>{TESSARINE_EXE, "--mcp", "--db", database->string()}
                           : std::vector<std::string>{TESSARINE_EXE, "--mcp"},
                  env) {
        server_.send(testsupport::toolCall(1, "status", json::object()).dump());
        const json reply = json::parse(server_.readLine(std::chrono::seconds(60)).value_or("{}"));
        opened = reply["result"]["structuredContent"]["database"].get<std::string>();
        thread_ = std::thread([this, prefix] {
            for (int i = 0; !stop_; ++i) {
                const std::string name = prefix + " " + std::to_string(i);
                server_.send(testsupport::toolCall(100 + i, "folder_create", {{"name", name}}).dump());
                const auto line = server_.readLine(std::chrono::seconds(60));
                if (!line) break;
                const json reply = json::parse(*line);
                if (reply["result"]["isError"] == false) {
                    std::lock_guard guard(lock_);
                    acknowledged_.insert(name);
                }
            }
        });
    }
    ~Writer() { stop(); }
    std::size_t count() {
        std::lock_guard guard(lock_);
        return acknowledged_.size();
    }
    void waitForMore(std::size_t more) {
        const std::size_t until = count() + more;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (count() < until && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Ends the writes and the server; what it acknowledged.
    std::set<std::string> stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
            server_.closeInput();
            EXPECT_EQ(server_.wait(), 0);
        }
        std::lock_guard guard(lock_);
        return acknowledged_;
    }
    // The database the server opened.
    std::string opened;

private:
    ChildProcess server_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::set<std::string> acknowledged_;
    std::thread thread_;
};

}  // namespace

TEST(DataMoveBesideWriters, TheWindowLeavesTheFolderOfWritingServersWhereItIsAndSaysWhy) {
    for (const char* tool : {"Xvfb", "dbus-run-session"})
        if (!testsupport::onPath(tool)) GTEST_SKIP() << tool << " missing (scripts/setup)";
    testsupport::TempDir home;
    testsupport::TempDir runtime;
    testsupport::ScopedEnv noData{"XDG_DATA_HOME", nullptr};
    const fs::path data = home / "data";
    const fs::path formerDatabase = data / "Quillmere" / "wrenlow.sqlite";
    const fs::path newDatabase = data / "Tessarine" / "wrenlow.sqlite";
    std::map<std::string, std::string> env = {
        {"HOME", home.path().string()},    {"PATH", "/usr/bin:/bin"},
        {"XDG_DATA_HOME", data.string()},  {"XDG_RUNTIME_DIR", runtime.path().string()},
        {"TESSARINE_IGNORE_OLD_APP", "1"}, {"TESSARINE_SECRETS", (home / "secrets.json").string()}};
    if (const char* tsan = std::getenv("TSAN_OPTIONS")) env["TSAN_OPTIONS"] = tsan;
    fs::create_directories(data / "Quillmere");
    {
        stillbrook::Database former(formerDatabase.string());
        former.run("INSERT INTO folders(name,kind,sort) VALUES('former','mine',1)");
    }

    Writer named(newDatabase, env, "named");
    ASSERT_EQ(named.opened, newDatabase.string());
    named.waitForMore(10);
    // An agent's server started without --db: the move waits, and the
    // server writes into the former data, which the move takes in later.
    Writer unnamed(std::nullopt, env, "default");
    ASSERT_EQ(unnamed.opened, formerDatabase.string());
    unnamed.waitForMore(10);
    EXPECT_TRUE(setAsideFolders(data).empty());

    // The window, started as a user starts it while both write.
    const fs::path where = home / "where.txt";
    std::map<std::string, std::string> windowEnv = env;
    windowEnv["QT_PLUGIN_PATH"] = LOCATOR_PLUGINS;
    windowEnv["QT_QPA_GENERIC_PLUGINS"] = "tessarine-locator";
    windowEnv["TESSARINE_LOCATOR_OUT"] = where.string();
    windowEnv["ASAN_OPTIONS"] = "new_delete_type_mismatch=0:alloc_dealloc_mismatch=0:detect_leaks=0";
    const std::string note =
        "Another program has your database open, so Tessarine is using your data in its old folder for now. "
        "It "
        "will try the move again the next time it opens.";
    std::string seen;
    {
        // On a display and a session bus of its own, which end with it.
        const fs::path pidFile = home / "window.pid";
        const fs::path script = home / "window.sh";
        testsupport::writeFile(script, "dbus-run-session -- sh -c '" + std::string(TESSARINE_EXE) +
                                           " & echo $! > " + pidFile.string() + "; wait $!'\n");
        ChildProcess window({"/bin/sh", OWN_DISPLAY, "-screen 0 1600x1000x24", "/bin/sh", script.string()},
                            windowEnv);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            seen = testsupport::readFile(where);
            if (seen.find(note) != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        named.waitForMore(10);
        unnamed.waitForMore(10);
        const std::string windowPid = testsupport::readFile(pidFile);
        ASSERT_FALSE(windowPid.empty());
        ::kill(std::stoi(windowPid), SIGTERM);
        EXPECT_GE(window.wait(), 0);
    }
    EXPECT_THAT(seen, HasSubstr("widget\t" + note + "\t"));
    EXPECT_EQ(seen.find("couldn't copy"), std::string::npos);
    // The window opened the former data, which is still to be moved, and the
    // servers' folder stands where they write.
    EXPECT_TRUE(fs::exists(formerDatabase));
    EXPECT_THAT(
        testsupport::readFile(data / "Quillmere" / "logs" / "tessarine.log"),
        HasSubstr("data move waits: another process has the database in the Tessarine folder open, so "
                  "the move waits until it is closed"));
    const std::set<std::string> written = named.stop();
    const std::set<std::string> writtenUnnamed = unnamed.stop();
    ASSERT_GE(written.size(), 20u);
    ASSERT_GE(writtenUnnamed.size(), 20u);
    EXPECT_TRUE(setAsideFolders(data).empty());
    EXPECT_FALSE(fs::exists(newDatabase.parent_path() / ".tessarine-move-done"));
    // Each acknowledged write is in the file its server had open, where it is.
    auto outOfSight = [](const std::set<std::string>& names, const fs::path& file) {
        const auto there = folderNamesIn(file);
        std::size_t missing = 0;
        for (const auto& name : names) missing += there.count(name) ? 0 : 1;
        return missing;
    };
    const std::size_t missing = outOfSight(written, newDatabase) + outOfSight(writtenUnnamed, formerDatabase);
    EXPECT_EQ(missing, 0u);
    std::cout << "[ figure ] acknowledged writes out of sight after the move beside a writer: " << missing
              << " of " << written.size() + writtenUnnamed.size() << "\n";

    // With the servers gone, the next start moves the former data in and
    // sets the writer's folder aside whole, as the note of that start says.
    testsupport::ScopedEnv dataHome{"XDG_DATA_HOME", data.c_str()};
    const auto moved = stillbrook::DataHome::resolveDefault(home.path(), std::chrono::system_clock::now(),
                                                            [] { return false; });
    ASSERT_EQ(moved.outcome.kind, stillbrook::DataHome::Outcome::Kind::moved) << moved.outcome.reason;
    EXPECT_EQ(moved.path, newDatabase.string());
    std::set<std::string> movedIn = writtenUnnamed;
    movedIn.insert("former");
    EXPECT_EQ(folderNamesIn(newDatabase), movedIn);
    const auto aside = setAsideFolders(data);
    ASSERT_EQ(aside.size(), 1u);
    ASSERT_TRUE(moved.outcome.setAsideDatabase);
    EXPECT_EQ(*moved.outcome.setAsideDatabase, (aside[0] / "wrenlow.sqlite").string());
    EXPECT_EQ(outOfSight(written, aside[0] / "wrenlow.sqlite"), 0u);
}

namespace {

// The data still in the former folder, with backups enough that copying
// them takes seconds, and an agent's server started without --db moving it.
// While the folder is copied, a second server opens the former file and
// adds a keyword; it quits at once, or stays and adds another once the
// mover has opened its database. Every keyword a server acknowledged is in
// the database the mover opened, which it answers.
std::string moveBesideAWriterOpenedDuringTheCopy(bool writerStays) {
    testsupport::TempDir home;
    testsupport::TempDir runtime;
    testsupport::ScopedEnv noData{"XDG_DATA_HOME", nullptr};
    const fs::path data = home / "data";
    const fs::path formerDatabase = data / "Quillmere" / "wrenlow.sqlite";
    std::map<std::string, std::string> env = {
        {"HOME", home.path().string()},    {"PATH", "/usr/bin:/bin"},
        {"XDG_DATA_HOME", data.string()},  {"XDG_RUNTIME_DIR", runtime.path().string()},
        {"TESSARINE_IGNORE_OLD_APP", "1"}, {"TESSARINE_SECRETS", (home / "secrets.json").string()}};
    if (const char* tsan = std::getenv("TSAN_OPTIONS")) env["TSAN_OPTIONS"] = tsan;
    fs::create_directories(data / "Quillmere");
    std::int64_t app = 0;
    {
        stillbrook::Database former(formerDatabase.string());
        stillbrook::RowStores rows(former);
        app = rows.apps.insertApp("Lumen", std::string("1000000001"), stillbrook::AppKind::mine, {"us"}, "");
    }
    // Many small backups: the copy is file by file, each keeping its times.
    for (int folder = 0; folder < 60; ++folder) {
        const fs::path backups = data / "Quillmere" / "Backups" / std::to_string(folder);
        fs::create_directories(backups);
        for (int file = 0; file < 1000; ++file)
            testsupport::writeFile(backups / ("b" + std::to_string(file) + ".sqlite"), std::string(512, 'b'));
    }

    ChildProcess mover({TESSARINE_EXE, "--mcp"}, env);
    const fs::path staging = data / "Tessarine.staging";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(staging / "Backups") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(fs::exists(staging / "Backups")) << "the copy was not seen";

    ChildProcess writer({TESSARINE_EXE, "--mcp", "--db", formerDatabase.string()}, env);
    auto add = [&](int id, const std::string& label) {
        writer.send(testsupport::toolCall(id, "keyword_add", {{"appId", app}, {"label", label}}).dump());
        const auto reply = writer.readLine(std::chrono::seconds(60));
        EXPECT_TRUE(reply);
        EXPECT_EQ(json::parse(reply.value_or("{}"))["result"]["isError"], false) << reply.value_or("");
    };
    add(1, "night sounds");
    if (!writerStays) {
        writer.closeInput();
        EXPECT_EQ(writer.wait(), 0);
        EXPECT_TRUE(fs::exists(staging / "Backups"))
            << "the copy ended before the writer did; make the backups larger";
    }

    mover.send(testsupport::toolCall(1, "status", json::object()).dump());
    const json status = json::parse(mover.readLine(std::chrono::seconds(120)).value_or("{}"));
    mover.closeInput();
    EXPECT_EQ(mover.wait(), 0);
    const std::string opened = status["result"]["structuredContent"]["database"].get<std::string>();
    if (writerStays) {
        add(2, "rain sounds");
        writer.closeInput();
        EXPECT_EQ(writer.wait(), 0);
        // The move waits for a start when no other process has the file.
        EXPECT_FALSE(fs::exists(data / "Quillmere" / "MOVED-TO-Tessarine.txt"));
        EXPECT_FALSE(fs::exists(data / "Tessarine" / ".tessarine-move-done"));
    } else {
        EXPECT_EQ(
            std::distance(fs::directory_iterator(data / "Tessarine" / "Backups"), fs::directory_iterator()),
            60);
    }
    stillbrook::Database there(opened);
    EXPECT_EQ(there.scalar("SELECT COUNT(*) FROM keywords WHERE label='night sounds'").int_(), 1);
    if (writerStays) {
        EXPECT_EQ(there.scalar("SELECT COUNT(*) FROM keywords WHERE label='rain sounds'").int_(), 1);
    }
    return fs::relative(opened, data).string();
}

}  // namespace

// A server whose whole life fits inside the copy: its keyword is in the
// moved database.
TEST(DataMoveBesideWriters, AWriteMadeWhileTheFolderIsCopiedIsInTheMovedDatabase) {
    EXPECT_EQ(moveBesideAWriterOpenedDuringTheCopy(false), "Tessarine/wrenlow.sqlite");
}

// A server that opened the former file during the copy and still has it:
// the move waits, and both its keywords are in the former database, which
// the mover uses for now.
TEST(DataMoveBesideWriters, AServerThatOpenedTheFormerFileDuringTheCopyMakesTheMoveWait) {
    EXPECT_EQ(moveBesideAWriterOpenedDuringTheCopy(true), "Quillmere/wrenlow.sqlite");
}
