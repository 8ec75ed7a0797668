// Reading files that a user or an agent names by path: tilde expansion, the
// refusals with their sentences, the byte limit and lossy decoding.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Errors.h"
#include "HeapPeak.h"
#include "ProcLocks.h"
#include "TempDir.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/imports/SafeFile.h"
#include "stillbrook/platform/DatabaseFiles.h"

namespace {

using namespace stillbrook;
using testsupport::errorOf;
using testsupport::locksOn;

class SafeFileTest : public ::testing::Test {
protected:
    std::string file(const std::string& name, const std::string& content) {
        testsupport::writeFile(dir / name, content);
        return (dir / name).string();
    }
    std::string refusal(const std::string& path, std::int64_t limit = 100000) {
        return errorOf<RefusalError>([&] { SafeFile::readText(path, limit); });
    }

    testsupport::TempDir dir;
    testsupport::ScopedEnv home{"HOME", dir.path().c_str()};
};

TEST_F(SafeFileTest, TildeStandsForTheHomeFolder) {
    EXPECT_EQ(SafeFile::expand("~"), dir.path().string());
    EXPECT_EQ(SafeFile::expand("~/a/b.json"), dir.path().string() + "/a/b.json");
    EXPECT_EQ(SafeFile::expand("~other/x"), "~other/x");
    EXPECT_EQ(SafeFile::expand("a/~/x"), "a/~/x");
    file("notes.txt", "hello");
    EXPECT_EQ(SafeFile::readText("  ~/notes.txt\n", 100), "hello");
}

TEST_F(SafeFileTest, RefusalsNameThePathAsWritten) {
    EXPECT_EQ(refusal(" \t\n"), "No file given.");
    EXPECT_EQ(refusal("~/missing.json"), "No file at " + (dir / "missing.json").string() + ".");
    EXPECT_EQ(refusal("~"), dir.path().string() + " is not a regular file, so it was not read.");
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink(dir / "folder", dir / "link-to-folder");
    EXPECT_EQ(refusal((dir / "link-to-folder").string()),
              (dir / "link-to-folder").string() + " is not a regular file, so it was not read.");
    const std::string target = file("real.txt", "through a link");
    std::filesystem::create_symlink(target, dir / "link");
    EXPECT_EQ(SafeFile::readText((dir / "link").string(), 100), "through a link");
}

TEST_F(SafeFileTest, TheLimitIsCheckedBeforeReading) {
    const std::string exact = file("exact.txt", std::string(1000, 'a'));
    EXPECT_EQ(SafeFile::readText(exact, 1000).size(), 1000u);
    const std::string over = file("over.txt", std::string(1001, 'a'));
    EXPECT_EQ(refusal(over, 1000), over + " is 2 KB; the limit is 1 KB, so it was not read.");
    const std::string big = file("big.txt", std::string(3 * 1048576 + 5, 'b'));
    EXPECT_EQ(refusal(big, 2 * 1048576), big + " is 3.1 MB; the limit is 2 MB, so it was not read.");
    // A limit under a megabyte reads in kilobytes, never as 0 MB; a size
    // past a limit of megabytes to a tenth, so 1.5 MB never reads as 1.
    const std::string half = file("half.txt", std::string(1048576 + 524288, 'c'));
    EXPECT_EQ(refusal(half, 1048576), half + " is 1.5 MB; the limit is 1 MB, so it was not read.");
    EXPECT_EQ(refusal(half, 64000), half + " is 1573 KB; the limit is 64 KB, so it was not read.");
    EXPECT_EQ(SafeFile::readText(file("empty.txt", ""), 10), "");
}

TEST_F(SafeFileTest, BytesThatAreNotUTF8BecomeReplacementCharacters) {
    EXPECT_EQ(SafeFile::readText(file("bad.txt",
                                      "a\xff"
                                      "b"),
                                 100),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(SafeFile::readText(file("bom.txt", "\xEF\xBB\xBFx"), 100), "\xEF\xBB\xBFx");
}

// The judge sees the file as it was opened: the path a link led to, with
// every link resolved; its refusal stops the read, and what is read is the
// file it judged.
TEST_F(SafeFileTest, TheJudgeSeesTheOpenedFileByItsResolvedPath) {
    namespace fs = std::filesystem;
    const std::string target = file("real.txt", "judged");
    fs::create_directory(dir / "links");
    fs::create_symlink(target, dir / "links" / "one");
    fs::create_symlink(dir / "links" / "one", dir / "links" / "two");
    std::vector<std::string> seen;
    const SafeFile::Judge judge = [&](const std::string& resolved) { seen.push_back(resolved); };
    EXPECT_EQ(SafeFile::readText((dir / "links" / "two").string(), 100, judge), "judged");
    EXPECT_EQ(seen, std::vector<std::string>{fs::canonical(target).string()});
    const SafeFile::Judge refuse = [](const std::string&) { throw RefusalError("Refused as opened."); };
    EXPECT_EQ(errorOf<RefusalError>([&] { SafeFile::readText(target, 100, refuse); }), "Refused as opened.");
    // The judge comes before the other refusals, so nothing is said about a
    // file it refuses.
    EXPECT_EQ(errorOf<RefusalError>([&] { SafeFile::readText(dir.path().string(), 100, refuse); }),
              "Refused as opened.");
    seen.clear();
    std::vector<std::string> lines;
    SafeFile::eachLine((dir / "links" / "one").string(), 100,
                       [&](std::string_view line) { lines.emplace_back(line); }, judge);
    EXPECT_EQ(lines, std::vector<std::string>{"judged"});
    EXPECT_EQ(seen.size(), 1u);
}

// A FIFO is looked at without being opened for reading, so nothing waits for
// a writer that never comes.
TEST_F(SafeFileTest, AFIFOIsRefusedWithoutWaiting) {
    const std::string fifo = (dir / "fifo.csv").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(refusal(fifo), fifo + " is not a regular file, so it was not read.");
}

// The open database's files, named directly, through a link or by another
// hard link, are refused as opened, and looking at them leaves the locks the
// connection holds: closing a descriptor opened for reading would drop them.
TEST_F(SafeFileTest, TheOpenDatabasesFilesAreRefusedAndKeepTheirLocks) {
    namespace fs = std::filesystem;
    Database db((dir / "db.sqlite").string());
    db.one("SELECT COUNT(*) FROM sqlite_master");  // maps the shared memory, whose lock is kept
    const fs::path shm = dir / "db.sqlite-shm";
    const int before = locksOn(shm);
    ASSERT_GT(before, 0);
    fs::create_symlink(shm, dir / "rows.csv");
    fs::create_hard_link(shm, dir / "other.csv");
    for (const fs::path& path : {shm, dir / "db.sqlite", dir / "rows.csv", dir / "other.csv"}) {
        EXPECT_EQ(refusal(path.string(), SafeFile::maxBytes), platform::DatabaseFiles::refusal) << path;
        EXPECT_FALSE(SafeFile::readable(path.string(), SafeFile::maxBytes)) << path;
    }
    EXPECT_EQ(locksOn(shm), before);
}

// A file that passes the checks but cannot be opened or read is a ReadError
// whose sentence names the path and the system's reason, whether it is read
// whole or line by line.
TEST_F(SafeFileTest, AFileThatCannotBeReadIsAReadError) {
    // The process's own memory file is a regular file that even root cannot
    // read from its start: the read fails with EIO.
    const std::string unreadable = "/proc/self/mem";
    const std::string readFailure = "Could not read /proc/self/mem: Input/output error, so it was not used.";
    EXPECT_EQ(errorOf<SafeFile::ReadError>([&] { SafeFile::readText(unreadable, 100); }), readFailure);
    EXPECT_EQ(
        errorOf<SafeFile::ReadError>([&] { SafeFile::eachLine(unreadable, 100, [](std::string_view) {}); }),
        readFailure);

    if (::geteuid() == 0) return;  // root opens every file, so the open cannot be refused
    const std::string locked = file("locked.txt", "secret");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    EXPECT_EQ(errorOf<SafeFile::ReadError>([&] { SafeFile::readText(locked, 100); }),
              "Could not open " + locked + ": Permission denied, so it was not read.");
}

}  // namespace

namespace {

using namespace stillbrook;

TEST(SafeFileSlugTest, OnlyLowerCaseLettersDigitsHyphensAndUnderscores) {
    const std::pair<std::string, bool> cases[] = {
        {"quoravel", true},
        {"my-app_2", true},
        {std::string(64, 'a'), true},
        {"Quoravel", false},
        {"my app", false},
        {"", false},
        {std::string(65, 'a'), false},
        {"a.b", false},
        {"../x", false},
        {"caf\xC3\xA9", false},
    };
    for (const auto& [slug, valid] : cases) EXPECT_EQ(SafeFile::validSlug(slug), valid) << slug;
}

TEST(SafeFileLinesTest, EveryLineBreakEndsALineAndEmptyLinesAreDropped) {
    std::vector<std::string> lines;
    SafeFile::eachLineOf(
        "a\nb\r\nc\rd\x0B"
        "e\x0C"
        "f\xC2\x85g\xE2\x80\xA8h\xE2\x80\xA9i\n\n\r\n\xE2\x80\xA8j",
        [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}));
}

class SafeFileStreamTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
};

TEST_F(SafeFileStreamTest, LinesAcrossChunkEdgesAndTheLimit) {
    // A CR LF pair and a three-byte break straddling the 64 KiB read edge.
    std::string text(65535, 'x');
    text += "\r\nsecond";
    text.resize(2 * 65536 - 2, 'y');
    text += "\xE2\x80\xA8third\xFF";
    testsupport::writeFile(dir / "lines.txt", text);
    std::vector<std::string> lines;
    SafeFile::eachLine((dir / "lines.txt").string(), SafeFile::maxBytes,
                       [&](std::string_view line) { lines.emplace_back(line); });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(65535, 'x'));
    EXPECT_TRUE(lines[1].starts_with("second")) << lines[1].substr(0, 20);
    EXPECT_EQ(lines[2], "third\xEF\xBF\xBD");
    EXPECT_EQ(
        testsupport::errorOf<RefusalError>([&] { SafeFile::eachLine("  \n", 10, [](std::string_view) {}); }),
        "No file given.");
    EXPECT_TRUE(SafeFile::readable((dir / "lines.txt").string(), SafeFile::maxBytes));
    EXPECT_FALSE(SafeFile::readable((dir / "lines.txt").string(), 100));
    EXPECT_FALSE(SafeFile::readable(dir.path().string(), SafeFile::maxBytes));
}

TEST(SafeFileLinesTest, AnOverlongLineIsHandedOnEmptyAndUnread) {
    std::vector<std::string> lines;
    SafeFile::eachLineOf("a\n" + std::string(SafeFile::maxLineBytes + 1, 'x') + "\nb\n" +
                             std::string(SafeFile::maxLineBytes, 'y'),
                         [&](std::string_view line) { lines.emplace_back(line); });
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "b");
    EXPECT_EQ(lines[3].size(), SafeFile::maxLineBytes);  // at the limit is read
}

// A whole file is held once, at its size: no doubling buffer, no mended copy
// of text that needed no mending.
TEST_F(SafeFileStreamTest, AWholeFileIsHeldOnceAtItsSize) {
    const std::size_t size = 8 * 1048576 + 123;
    testsupport::writeFile(dir / "big.json", std::string(size, 'a'));
    std::string text;
    const auto peak = testsupport::heapPeak(
        [&] { text = SafeFile::readText((dir / "big.json").string(), SafeFile::maxBytes); });
    if (!peak) GTEST_SKIP() << "no allocation hooks in this build";
    EXPECT_EQ(text.size(), size);
    EXPECT_LT(*peak, size + 256 * 1024) << "held " << *peak << " bytes for a file of " << size;
    // Bad bytes need one mended copy; the text is then still whole.
    testsupport::writeFile(dir / "bad.json", std::string(size, 'a') + "\xFF");
    EXPECT_EQ(SafeFile::readText((dir / "bad.json").string(), SafeFile::maxBytes).size(), size + 3);
}

TEST_F(SafeFileStreamTest, WhitespaceAloneIsNoFile) {
    EXPECT_EQ(testsupport::errorOf<RefusalError>([] { SafeFile::readText("  \n", SafeFile::maxBytes); }),
              "No file given.");
}

}  // namespace
