#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TempDir.h"
#include "stillbrook/platform/UserDefaults.h"

using stillbrook::platform::UserDefaults;

namespace {

TEST(UserDefaultsTest, ValuesSurviveInTheFileWithTheirKinds) {
    testsupport::TempDir dir;
    const auto file = dir / "config" / "Tessarine" / "defaults";
    {
        UserDefaults store(file);
        EXPECT_FALSE(store.object("telemetry.share"));
        EXPECT_TRUE(store.set("telemetry.share", false));
        EXPECT_TRUE(store.set("telemetry.lastBuild", std::int64_t{-12}));
        EXPECT_TRUE(store.set("note", std::string("tab\there\nline \\ end")));
    }
    UserDefaults again(file);
    EXPECT_EQ(again.object("telemetry.share"), UserDefaults::Value(false));
    EXPECT_EQ(again.object("telemetry.lastBuild"), UserDefaults::Value(std::int64_t{-12}));
    EXPECT_EQ(again.object("note"), UserDefaults::Value(std::string("tab\there\nline \\ end")));
    EXPECT_TRUE(again.remove("note"));
    EXPECT_FALSE(UserDefaults(file).object("note"));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(UserDefaultsTest, AnotherProcessesChangeIsSeenAtOnce) {
    testsupport::TempDir dir;
    UserDefaults mine(dir / "defaults");
    UserDefaults theirs(dir / "defaults");
    mine.set("a", true);
    theirs.set("b", std::int64_t{2});
    EXPECT_EQ(mine.object("b"), UserDefaults::Value(std::int64_t{2}));
    EXPECT_EQ(theirs.object("a"), UserDefaults::Value(true));
}

TEST(UserDefaultsTest, BadLinesAreSkippedAndTheRestIsRead) {
    auto table = UserDefaults::decode(
        "good\tbool\ttrue\n"
        "no tabs here\n"
        "flag\tbool\tyes\n"
        "count\tint\t12x\n"
        "big\tint\t99999999999999999999\n"
        "kind\tfloat\t1.5\n"
        "text\ttext\tbad escape \\q\n"
        "last\ttext\tkept");
    EXPECT_EQ(table, (UserDefaults::Table{{"good", true}, {"last", std::string("kept")}}));
    EXPECT_EQ(UserDefaults::decode(UserDefaults::encode(table)), table);
}

TEST(UserDefaultsTest, AFileThatCannotBeWrittenStillHoldsTheValueForThisProcess) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "blocker", "a file where the folder should be");
    UserDefaults store(dir / "blocker" / "defaults");
    EXPECT_FALSE(store.set("telemetry.share", false));
    EXPECT_EQ(store.object("telemetry.share"), UserDefaults::Value(false));

    UserDefaults memory;
    EXPECT_TRUE(memory.set("x", std::int64_t{1}));
    EXPECT_EQ(memory.object("x"), UserDefaults::Value(std::int64_t{1}));
}

TEST(UserDefaultsTest, StandardFileFollowsTheConfigurationFolder) {
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", "/tmp/elsewhere");
    EXPECT_EQ(UserDefaults::standardFile("/home/u"), "/tmp/elsewhere/Tessarine/defaults");
    testsupport::ScopedEnv relative("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(UserDefaults::standardFile("/home/u"), "/home/u/.config/Tessarine/defaults");
}

}  // namespace
