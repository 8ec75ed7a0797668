#pragma once
// A second process of this program that holds a database's write lock from
// start() until release(): the built program's MCP server importing a large
// file of Apple Ads popularity rows, which it stores in one write
// transaction, as an agent's import beside the window does. Meanwhile every
// write of this process waits for the busy time-out and then fails.
//
// The import runs far longer than a press: release() ends the server there,
// as a process that is closed or dies mid-import ends, so its transaction is
// rolled back and nothing of it is stored. Whether the lock is held is asked
// of the database itself, by a BEGIN IMMEDIATE that does not wait.
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "TempDir.h"
#include "tessarine_build_paths.h"

namespace testsupport {

class WriteLockHolder {
public:
    explicit WriteLockHolder(const std::filesystem::path& database)
        : child_({TESSARINE_EXE, "--mcp", "--db", database.string()},
                 std::map<std::string, std::string>{{"HOME", home().path().string()},
                                                    {"PATH", "/usr/bin:/bin"}}),
          database_(database) {}
    ~WriteLockHolder() {
        if (!released_) release();
    }
    WriteLockHolder(const WriteLockHolder&) = delete;
    WriteLockHolder& operator=(const WriteLockHolder&) = delete;

    // Starts the import; true once the lock is held.
    bool start() {
        child_.send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"import_appleads",)"
                    R"("arguments":{"file":")" +
                    rows().string() + R"("}}})");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            if (held(database_)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Whether another process holds the lock: one more writer is refused at
    // once, without waiting.
    static bool held(const std::filesystem::path& database) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return false;
        }
        sqlite3_busy_timeout(db, 0);
        const int began = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (began == SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return began == SQLITE_BUSY;
    }
    // Ends the server inside its import: the lock goes with it and nothing of
    // the import is stored. True when the server was still importing (it had
    // not answered), so the lock was held until now.
    bool release() {
        released_ = true;
        const auto answer = child_.readLine(std::chrono::milliseconds(0));
        if (answer) fault_ = "the import ended before the lock was let go: " + *answer;
        ::kill(child_.pid(), SIGKILL);
        const int status = child_.wait();
        // Gone, it holds nothing: this process's writes that waited take the
        // lock next.
        if (status != 128 + SIGKILL) fault_ += " the server ended with status " + std::to_string(status);
        return fault_.empty();
    }
    // Why release() failed; empty when it did not.
    const std::string& fault() const { return fault_; }

private:
    // The folder that stands as the server's home, which holds the rows.
    static const TempDir& home() {
        static const TempDir folder;
        return folder;
    }
    // Rows of terms no app tracks, enough to keep the import going for some
    // seconds, far longer than a press (about 5 MB); written once for every
    // holder of the test program.
    static std::filesystem::path rows() {
        static const std::filesystem::path file = [] {
            const std::filesystem::path path = home() / "popularity.jsonl";
            std::ofstream out(path);
            for (int i = 0; i < 60000; ++i)
                out << R"({"term":"lock holder )" << i
                    << R"(","country":"us","week":"2025-06-02","pop_1to100":)" << 5 + i % 90 << "}\n";
            return path;
        }();
        return file;
    }

    ChildProcess child_;
    std::filesystem::path database_;
    bool released_ = false;
    std::string fault_;
};

}  // namespace testsupport
