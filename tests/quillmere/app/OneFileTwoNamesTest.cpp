// A database file reached by two names (a hard link): SQLite keeps a log per
// name, so writes through one are lost through the other. Every mode refuses
// such a file by either name in one sentence, and a start on one name is not
// handed to a window open on the other.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "TempDir.h"
#include "quillmere/services/AppBus.h"
#include "quillmere/window/WindowStart.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/platform/Subprocess.h"

namespace fs = std::filesystem;
using stillbrook::Subprocess;
using testing::HasSubstr;

namespace {

class OneFileTwoNames : public ::testing::Test {
protected:
    testsupport::TempDir home;
    testsupport::TempDir runtime;
    testsupport::ScopedEnv noData{"XDG_DATA_HOME", nullptr};
    testsupport::ScopedEnv noState{"XDG_STATE_HOME", nullptr};
    std::map<std::string, std::string> env;
    fs::path file = home / "x.sqlite";
    fs::path link = home / "hard.sqlite";

    void SetUp() override {
        env = {{"HOME", home.path().string()},
               {"PATH", "/usr/bin:/bin"},
               {"XDG_RUNTIME_DIR", runtime.path().string()}};
        if (const char* tsan = std::getenv("TSAN_OPTIONS")) env["TSAN_OPTIONS"] = tsan;
        { stillbrook::Database made(file.string()); }
        ASSERT_EQ(::link(file.c_str(), link.c_str()), 0);
    }

    static std::string refusal(const fs::path& name) {
        return stillbrook::Database::hardLinkRefusal(name.string());
    }
};

}  // namespace

// Refused at the start, by either name, in one sentence on standard error
// (the server does not start, so no call tells it again), and nothing is made
// beside either name: no log folder, no working files.
TEST_F(OneFileTwoNames, TheBackgroundCheckAndTheAgentsServerRefuseItByEitherName) {
    const std::string status =
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"status","arguments":{}}})";
    for (const fs::path& name : {file, link}) {
        for (const std::string mode : {"--check-due", "--mcp"}) {
            const auto result = Subprocess::captureAll(
                "/bin/sh",
                {"-c", "printf '%s\\n' \"$0\" | \"$@\"", status, TESSARINE_EXE, mode, "--db", name.string()},
                env, 120);
            EXPECT_EQ(result.status, 1) << name << mode;
            EXPECT_EQ(result.out, "") << name << mode;
            EXPECT_EQ(result.err, "tessarine: " + refusal(name) + "\n") << name << mode;
        }
    }
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(home.path()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"x.sqlite", "hard.sqlite"}));
}

// The snapshot only reads the database it is given, into a copy, and still
// refuses a file of two names in the same sentence, before anything is
// drawn or written.
TEST_F(OneFileTwoNames, TheSnapshotRefusesItByEitherName) {
    const fs::path out = home / "board.png";
    for (const fs::path& name : {file, link}) {
        const auto result = Subprocess::captureAll(
            TESSARINE_EXE, {"--snapshot", "board", out.string(), "--db", name.string()}, env, 120);
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_EQ(result.out, "") << name;
        EXPECT_EQ(result.err, "tessarine: " + refusal(name) + "\n") << name;
    }
    EXPECT_FALSE(fs::exists(out));
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(home.path()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"x.sqlite", "hard.sqlite"}));
}

// The window: a start on the other name of a file a window has open is not
// handed to that window, and its own open says the same sentence.
TEST_F(OneFileTwoNames, TheWindowRefusesItWithTheSameSentence) {
    EXPECT_FALSE(quillmere::sameDatabase(file.string(), link.string()));
    EXPECT_FALSE(quillmere::sameDatabase(link.string(), file.string()));
    EXPECT_TRUE(quillmere::sameDatabase(file.string(), (home / "." / "x.sqlite").string()));
    for (const fs::path& name : {file, link}) {
        std::exception_ptr opening;
        try {
            stillbrook::Wrenlow core(name.string(), nullptr, nullptr, nullptr, nullptr);
        } catch (...) {
            opening = std::current_exception();
        }
        ASSERT_TRUE(opening) << name;
        EXPECT_EQ(quillmere::cannotOpenText(opening, name.string()), refusal(name) + "\n\n" + name.string());
    }
    // One name again: one database, as before.
    ASSERT_TRUE(fs::remove(link));
    EXPECT_TRUE(quillmere::sameDatabase(file.string(), (home / "." / "x.sqlite").string()));
    EXPECT_NO_THROW(stillbrook::Wrenlow(file.string(), nullptr, nullptr, nullptr, nullptr));
}
