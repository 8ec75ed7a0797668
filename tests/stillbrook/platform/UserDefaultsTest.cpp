/*
 * Tests a store of typed values (flags, 64-bit integers and text) kept in one text file, down to
 * the exact bytes it may hold. Tests that touch the disk work in a temporary folder, and the
 * file's contents are checked by reading them through a second store on the same path, or straight
 * from the disk, so that a value held only in memory cannot pass for a saved one. A store built
 * without a path keeps its values in memory and still obeys the size cap. The static encode and
 * decode carry the text form and are tested without a file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TempDir.h"
#include "stillbrook/platform/UserDefaults.h"

using stillbrook::platform::UserDefaults;

namespace {

TEST(UserDefaultsTest, ValuesSurviveInTheFileWithTheirKinds) {
    testsupport::TempDir dir;
    // Neither folder above the file exists yet, so the first set has to create both.
    const auto file = dir / "config" / "Tessarine" / "defaults";
    {
        UserDefaults store(file);
        EXPECT_FALSE(store.object("telemetry.share"));
        EXPECT_TRUE(store.set("telemetry.share", false));
        EXPECT_TRUE(store.set("telemetry.lastBuild", std::int64_t{-12}));
        EXPECT_TRUE(store.set("note", std::string("tab\there\nline \\ end")));
    }
    // The first store is gone by now, so these values can only come from the file. The text value
    // holds a tab, a newline and a backslash, the characters that would break a line-based,
    // tab-separated format if they were written unescaped.
    UserDefaults again(file);
    EXPECT_EQ(again.object("telemetry.share"), UserDefaults::Value(false));
    EXPECT_EQ(again.object("telemetry.lastBuild"), UserDefaults::Value(std::int64_t{-12}));
    EXPECT_EQ(again.object("note"), UserDefaults::Value(std::string("tab\there\nline \\ end")));
    EXPECT_TRUE(again.remove("note"));
    // A fresh store is used while the other is still alive: the removal must be in the file as
    // soon as remove returns.
    EXPECT_FALSE(UserDefaults(file).object("note"));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Both stores exist before either writes. A store that read the file only once, when built, would
// miss the other's key, and a set that wrote back only its own table would erase it.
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
    // A line is key, kind and value, split by tabs. In turn the bad ones have no tabs, a flag that
    // is neither true nor false, digits followed by a letter, a number too big for 64 bits, an
    // unknown kind and an unknown escape. The last line is complete without a closing newline.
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
    // The parent of this path is a regular file, so no folder can be made there and the write must
    // fail. The false from set reports only that; the value is still readable from this object.
    UserDefaults store(dir / "blocker" / "defaults");
    EXPECT_FALSE(store.set("telemetry.share", false));
    EXPECT_EQ(store.object("telemetry.share"), UserDefaults::Value(false));

    UserDefaults memory;
    EXPECT_TRUE(memory.set("x", std::int64_t{1}));
    EXPECT_EQ(memory.object("x"), UserDefaults::Value(std::int64_t{1}));
}

// The cap holds both ways: a change that would pass it is refused, and a file
// past it (not the program's own) is read by whole lines and never written over.
TEST(UserDefaultsTest, TheFileNeverPassesTheCapAndABiggerOneIsNeverWrittenOver) {
    // The sizes below count whole lines, not just values: the line of "a" takes 8 bytes and the
    // empty line of "big" 10, so a value of cap - 18 bytes fills the file exactly and cap - 17 is
    // one too many.
    const std::size_t cap = UserDefaults::maxFileBytes;
    struct Case {
        const char* name;
        std::size_t valueBytes;
        bool kept;
    } cases[] = {
        {"fits exactly", cap - std::string("a\ttext\t\nbig\ttext\t\n").size(), true},
        {"one byte over", cap - std::string("a\ttext\t\nbig\ttext\t\n").size() + 1, false},
        {"300 KiB", 300 * 1024, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        UserDefaults store(dir / "defaults");
        ASSERT_TRUE(store.set("a", std::string()));
        EXPECT_EQ(store.set("big", std::string(c.valueBytes, 'x')), c.kept);
        // A value refused for its size is not kept in memory either, unlike one whose write
        // failed.
        EXPECT_EQ(store.object("big").has_value(), c.kept);
        EXPECT_LE(testsupport::readFile(dir / "defaults").size(), cap);
        EXPECT_EQ(UserDefaults(dir / "defaults").object("big").has_value(), c.kept);
        if (c.kept) {
            EXPECT_EQ(std::get<std::string>(*store.object("big")).size(), c.valueBytes);
        }
        // A later key fits beside a refused value; beside one that filled the
        // file to the cap it is refused in turn, and the full file stays whole.
        EXPECT_EQ(store.set("later", true), !c.kept);
        UserDefaults again(dir / "defaults");
        EXPECT_EQ(again.object("later").has_value(), !c.kept);
        if (c.kept) {
            EXPECT_EQ(std::get<std::string>(*again.object("big")).size(), c.valueBytes);
        }
        // Without "a" beside it, "big" has 8 more bytes to use: the value of cap - 17 bytes
        // refused above makes a table of cap - 7 here and is accepted.
        UserDefaults memory;
        const std::size_t line = std::string("big\ttext\t\n").size();
        EXPECT_EQ(memory.set("big", std::string(c.valueBytes, 'x')), c.valueBytes + line <= cap);
    }

    // A file of another program, 300 KiB long: the cut value is not read as
    // if whole, the whole lines before it are, and a set leaves the file as it was.
    testsupport::TempDir dir;
    // The line of "huge" starts inside the cap and ends beyond it, so reading up to the cap cuts
    // it in the middle.
    const std::string foreign =
        "first\tbool\ttrue\nhuge\ttext\t" + std::string(300 * 1024, 'y') + "\nlast\tint\t3\n";
    testsupport::writeFile(dir / "defaults", foreign);
    UserDefaults store(dir / "defaults");
    EXPECT_EQ(store.object("first"), UserDefaults::Value(true));
    EXPECT_FALSE(store.object("huge"));
    EXPECT_FALSE(store.set("telemetry.share", false));
    EXPECT_EQ(store.object("telemetry.share"), UserDefaults::Value(false));  // for this process
    EXPECT_EQ(testsupport::readFile(dir / "defaults"), foreign);
}

TEST(UserDefaultsTest, StandardFileFollowsTheConfigurationFolder) {
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", "/tmp/elsewhere");
    EXPECT_EQ(UserDefaults::standardFile("/home/u"), "/tmp/elsewhere/Tessarine/defaults");
    // A relative folder in the variable is ignored, as the XDG base directory rules ask, and the
    // path falls back to .config in the given home.
    testsupport::ScopedEnv relative("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(UserDefaults::standardFile("/home/u"), "/home/u/.config/Tessarine/defaults");
}

}  // namespace
