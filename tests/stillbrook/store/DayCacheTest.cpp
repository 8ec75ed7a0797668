#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "TempDir.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/store/DayCache.h"
#include "stillbrook/store/Hosts.h"

using namespace stillbrook;
namespace fs = std::filesystem;

namespace {

// Freezes the shared clock at noon UTC of a day for the life of the object.
struct FrozenClock {
    explicit FrozenClock(std::string_view day) {
        previous = Clock::fixedNow;
        Clock::fixedNow = *Clock::utcDate(day) + std::chrono::hours(12);
    }
    ~FrozenClock() { Clock::fixedNow = previous; }
    std::optional<Moment> previous;
};

void touch(const fs::path& p, std::chrono::seconds age) {
    testsupport::writeFile(p, "x");
    fs::last_write_time(p, fs::file_time_type::clock::now() - age);
}

}  // namespace

TEST(DayCache, NamesAreDayDashHashBin) {
    testsupport::TempDir dir;
    DayCache cache(dir / "cache");
    EXPECT_TRUE(fs::is_directory(dir / "cache"));
    // The key never shows in the name, whatever characters it holds.
    auto f = cache.file("https://itunes.apple.com/search?term=a/b:c", "2026-12-15");
    EXPECT_EQ(f.parent_path(), dir / "cache");
    const std::string name = f.filename().string();
    EXPECT_TRUE(name.starts_with("2026-12-15-")) << name;
    EXPECT_TRUE(name.ends_with(".bin")) << name;
    EXPECT_EQ(name.find('/'), std::string::npos);
    // The start value is not the usual FNV basis; empty text hashes to it.
    EXPECT_EQ(DayCache::hash(""), 1469598103934665603ULL);
    EXPECT_EQ(DayCache::hash("a"), (1469598103934665603ULL ^ 'a') * 1099511628211ULL);
    EXPECT_EQ(cache.file("k", "2026-12-15").filename().string(),
              fmt::format("2026-12-15-{:x}.bin", DayCache::hash("2026-12-15|k")));
}

TEST(DayCache, EntryNamesArePinned) {
    // Day, "-", the hash of day + "|" + key in lower-case hex without leading
    // zeros, ".bin": the same names in every process and every version, so
    // that entries written by one are found by another.
    testsupport::TempDir dir;
    DayCache cache(dir.path());
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"k", "2026-12-15", "2026-12-15-e4ef0774051ef439.bin"},
        {"https://itunes.apple.com/search?term=a/b:c", "2026-12-15", "2026-12-15-fc318beba30188a8.bin"},
        {"h\xc3\xa9llo", "2026-01-02", "2026-01-02-788260f06240f3d.bin"},  // 15 digits: no leading zero
        {"k400", "2026-12-15", "2026-12-15-2e201528dbb6ecf.bin"},
        {"", "", "-44bda7d473cdca4d.bin"},
    };
    for (const auto& [key, day, name] : cases) {
        EXPECT_EQ(cache.file(key, day), dir.path() / name) << key;
        cache.put(key, day, key);
        EXPECT_TRUE(fs::exists(dir.path() / name)) << key;
        EXPECT_EQ(cache.get(key, day), key);
    }
}

TEST(DayCache, PutGetReplaceRemove) {
    testsupport::TempDir dir;
    DayCache cache(dir.path());
    EXPECT_FALSE(cache.get("k", "2026-12-15"));
    EXPECT_TRUE(fs::is_empty(dir.path()));
    const std::string bytes("a\0b\xff", 4);
    cache.put("k", "2026-12-15", bytes);
    EXPECT_EQ(cache.get("k", "2026-12-15"), bytes);
    EXPECT_FALSE(cache.get("k", "2026-12-16"));
    cache.put("k", "2026-12-15", "new");
    EXPECT_EQ(cache.get("k", "2026-12-15"), "new");
    // Only the entry is left: no temporary file survives a write.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    cache.remove("k", "2026-12-15");
    cache.remove("k", "2026-12-15");
    EXPECT_FALSE(cache.get("k", "2026-12-15"));
}

// Writing the bytes an entry already holds leaves its file alone; anything
// else in the entry's place is replaced by a new file with the new bytes.
TEST(DayCache, RewritingTheSameBytesKeepsTheEntrysFile) {
    testsupport::TempDir dir;
    DayCache cache(dir / "cache");
    auto inode = [](const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    struct Case {
        const char* what;
        std::string before, after;
        bool link;  // the entry's place holds a link to a file with `before`
        bool sameFile;
    } cases[] = {
        {"the same bytes", "answer", "answer", false, true},
        {"other bytes of the same length", "answer", "ANSWER", false, false},
        {"same length, one byte changed", "answer", "answes", false, false},
        {"a link to the same bytes", "answer", "answer", true, false},
        {"bytes added", "answer", "answer!", false, false},
        {"bytes taken away", "answer", "answe", false, false},
        {"empty to empty", "", "", false, true},
        // Larger than one read: the last block decides.
        {"a long answer again", std::string(200000, 'a'), std::string(200000, 'a'), false, true},
        {"a long answer, its last byte changed", std::string(200000, 'a'), std::string(199999, 'a') + "b",
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path entry = cache.file("k", "2026-12-15");
        fs::remove(entry);
        if (c.link) {
            testsupport::writeFile(dir / "elsewhere", c.before);
            fs::create_symlink(dir / "elsewhere", entry);
        } else {
            cache.put("k", "2026-12-15", c.before);
        }
        const ino_t first = inode(entry);
        cache.put("k", "2026-12-15", c.after);
        EXPECT_EQ(cache.get("k", "2026-12-15"), c.after);
        EXPECT_EQ(inode(entry) == first, c.sameFile);
        EXPECT_FALSE(fs::is_symlink(entry));
        // No temporary file is left either way.
        EXPECT_EQ(std::distance(fs::directory_iterator(cache.dir()), fs::directory_iterator()), 1);
    }
}

TEST(DayCache, FailedWriteLeavesNothingBehind) {
    testsupport::TempDir dir;
    DayCache cache(dir / "gone");
    fs::remove_all(dir / "gone");
    cache.put("k", "2026-12-15", "x");  // folder missing: silently absent
    EXPECT_FALSE(cache.get("k", "2026-12-15"));
    cache.prune(14);  // folder missing: nothing happens
}

TEST(DayCache, PruneDeletesOnlyItsOwnOldFiles) {
    testsupport::TempDir dir;
    DayCache cache(dir.path());
    FrozenClock frozen("2026-12-15");
    cache.put("old", "2026-11-30", "x");
    cache.put("cut", "2026-12-01", "x");
    cache.put("new", "2026-12-15", "x");
    const auto hour = std::chrono::seconds(3600);
    const fs::path oldTemp = dir / ".2026-12-14-abc123.bin.4242.0A1B2C3D.tmp";
    const fs::path freshTemp = dir / ".2026-12-14-abc124.bin.4242.0A1B2C3E.tmp";
    touch(oldTemp, 2 * hour);
    touch(freshTemp, hour / 2);
    // A user's files in the same folder, some shaped almost like ours.
    const std::vector<fs::path> foreign = {
        dir / "notes.txt",
        dir / "2020-01-01 holiday.jpg",
        dir / "2020-01-01-report.pdf",
        dir / "2020-01-01-xyz.bin",
        dir / ".x.bin",
        dir / "2020-01-01-ABC.bin",
    };
    for (const auto& f : foreign) touch(f, 48 * hour);
    touch(dir / ".x.tmp", 2 * hour);
    fs::create_directory(dir / "2020-01-01-abc.bin");  // a folder is never ours to delete

    cache.prune(14);

    EXPECT_FALSE(cache.get("old", "2026-11-30"));
    EXPECT_TRUE(cache.get("cut", "2026-12-01"));
    EXPECT_TRUE(cache.get("new", "2026-12-15"));
    EXPECT_FALSE(fs::exists(oldTemp));
    EXPECT_TRUE(fs::exists(freshTemp));
    EXPECT_FALSE(fs::exists(dir / ".x.tmp"));  // any stale hidden temporary file goes
    for (const auto& f : foreign) EXPECT_TRUE(fs::exists(f)) << f;
    EXPECT_TRUE(fs::is_directory(dir / "2020-01-01-abc.bin"));

    // An entry-shaped name of ours from long ago goes with any later cutoff.
    touch(dir / "2020-01-01-abc.bin2", hour);
    touch(dir / "2020-01-01-abcdef.bin", hour);
    cache.prune(14);
    EXPECT_FALSE(fs::exists(dir / "2020-01-01-abcdef.bin"));
    EXPECT_TRUE(fs::exists(dir / "2020-01-01-abc.bin2"));
}

TEST(DayCache, ConcurrentWritersNeverLeaveAPartialEntry) {
    // Two processes replace the same entry over and over while this one
    // reads it: every read is one writer's whole value, or nothing yet.
    testsupport::TempDir dir;
    const std::string a(64 * 1024, 'a'), b(96 * 1024, 'b');
    std::vector<pid_t> writers;
    for (const std::string* value : {&a, &b}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            DayCache own(dir.path());
            for (int i = 0; i < 150; ++i) own.put("key", "2026-12-15", *value);
            _exit(0);
        }
        writers.push_back(pid);
    }
    DayCache cache(dir.path());
    int reads = 0;
    bool running = true;
    while (running) {
        if (auto got = cache.get("key", "2026-12-15")) {
            EXPECT_TRUE(*got == a || *got == b) << got->size();
            ++reads;
        }
        running = false;
        for (pid_t pid : writers) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == 0) running = true;
        }
    }
    for (pid_t pid : writers) waitpid(pid, nullptr, 0);
    EXPECT_GT(reads, 0);
    // Only the entry is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(Hosts, HostOfAndScopedTable) {
    EXPECT_EQ(Hosts::hostOf("https://itunes.apple.com"), "itunes.apple.com");
    EXPECT_EQ(Hosts::hostOf("http://127.0.0.1:8080/x?y=1"), "127.0.0.1");
    EXPECT_EQ(Hosts::hostOf("https://user@Play.Google.com:443/store"), "play.google.com");
    EXPECT_EQ(Hosts::hostOf("http://[::1]:80/"), "::1");
    EXPECT_EQ(Hosts::hostOf("no scheme"), "");
    EXPECT_EQ(Hosts::hostOf(""), "");
    const Hosts real = Hosts::current();
    {
        Hosts loop;
        loop.searchAPI = "http://127.0.0.1:5555";
        ScopedHosts scoped(loop);
        EXPECT_EQ(Hosts::current().searchAPI, "http://127.0.0.1:5555");
        EXPECT_EQ(Hosts::current().appStoreWeb, real.appStoreWeb);
    }
    EXPECT_EQ(Hosts::current(), real);
}

TEST(DayCache, SomethingElseInAnEntrysPlaceIsAMiss) {
    testsupport::TempDir dir;
    DayCache cache(dir.path());
    fs::create_directory(cache.file("k", "2026-12-15"));
    EXPECT_FALSE(cache.get("k", "2026-12-15"));
    cache.put("k", "2026-12-15", "x");  // the rename fails: nothing stored, no temporary left
    EXPECT_FALSE(cache.get("k", "2026-12-15"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}
