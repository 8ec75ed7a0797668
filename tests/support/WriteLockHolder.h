#pragma once
// A second process that holds a database's write lock from start() until
// release(): the sqlite3 tool inside BEGIN IMMEDIATE, as a long import, a
// backup or another program's transaction would. Meanwhile every write of
// this process waits for the busy time-out and then fails.
#include <QStandardPaths>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "ChildProcess.h"

namespace testsupport {

class WriteLockHolder {
public:
    explicit WriteLockHolder(const std::filesystem::path& database)
        : child_({tool(), "-cmd", ".timeout 5000", database.string()}) {}
    ~WriteLockHolder() {
        if (!released_) release();
    }
    WriteLockHolder(const WriteLockHolder&) = delete;
    WriteLockHolder& operator=(const WriteLockHolder&) = delete;

    // The sqlite3 tool, by its full path (the child is started without a PATH search).
    static std::string tool() {
        return QStandardPaths::findExecutable(QStringLiteral("sqlite3")).toStdString();
    }
    // True once the lock is held.
    bool start() {
        child_.send("BEGIN IMMEDIATE;");
        child_.send("SELECT 'held';");
        return child_.readLine(std::chrono::seconds(20)) == std::optional<std::string>("held");
    }
    // Whether the lock is held still: a third process cannot take it.
    static bool held(const std::filesystem::path& database) {
        ChildProcess probe({tool(), "-bail", database.string()});
        probe.send("BEGIN IMMEDIATE;");
        probe.send("SELECT 'free';");
        probe.send("ROLLBACK;");
        probe.closeInput();
        const auto line = probe.readLine(std::chrono::seconds(20));
        probe.wait();
        return line != std::optional<std::string>("free");
    }
    // Lets the lock go, writing nothing.
    bool release() {
        released_ = true;
        child_.send("ROLLBACK;");
        child_.closeInput();
        return child_.wait() == 0;
    }

private:
    ChildProcess child_;
    bool released_ = false;
};

}  // namespace testsupport
