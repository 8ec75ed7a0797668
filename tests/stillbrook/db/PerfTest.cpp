/*
 * Checks what the timing log writes, when it stays silent, and that timing never alters the result
 * or the exception of the timed work. Cases that depend on the environment set their variables
 * inside a forked child, call Perf there and hand back a number as exit code; the parent then
 * reads the file the child left. The clock checks that need no log file run directly in the
 * parent.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>

#include "TempDir.h"
#include "stillbrook/db/Perf.h"

using namespace stillbrook;
using testsupport::TempDir;

namespace {

// The timing log's path is read once per process, so every case runs in a
// child process with its own environment. The child's exit code is the
// number of failed checks.
int inChild(const std::function<int()>& body) {
    // The child leaves by _exit, so it never returns into the test runner and runs no exit
    // handlers or static destructors. A failed EXPECT inside it would be lost to the parent, which
    // is why bodies return a number instead.
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 100 marks a child that did not exit by itself, such as one killed by a signal. An exit
    // status keeps only 8 bits, so bodies must return small values: 256 would arrive as 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// A type of its own, so that catching it shows measure let the body's exception through without
// replacing it.
struct BodyError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace

TEST(Perf, WithoutTheVariablesNothingIsWrittenAndTheResultPassesThrough) {
    TempDir dir;
    EXPECT_EQ(inChild([&] {
                  ::unsetenv("TESSARINE_TIMING");
                  ::unsetenv("QUILLMERE_TIMING");
                  // Stays false only if measure skips the detail callback when no log is wanted,
                  // so building a costly detail costs nothing then.
                  bool detailBuilt = false;
                  int value = Perf::measure(
                      "app data load",
                      [&] {
                          detailBuilt = true;
                          return std::string("x");
                      },
                      [] { return 42; });
                  Perf::log("label", 1.0);
                  // Each term is 0 or 1, so the sum counts the failed checks: a built detail and a
                  // present path would give 2.
                  return (value != 42) + detailBuilt + Perf::logPath().has_value();
              }),
              0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Perf, LinesGoToTheTessarineFileWithTwoDecimals) {
    TempDir dir;
    auto first = dir / "timing.log";
    auto second = dir / "other.log";
    // Both variables are set to different files; the second must not even be created, which shows
    // that the first one wins.
    EXPECT_EQ(inChild([&] {
                  ::setenv("TESSARINE_TIMING", first.c_str(), 1);
                  ::setenv("QUILLMERE_TIMING", second.c_str(), 1);
                  Perf::log("launch to first paint", 12.3456);
                  Perf::log("memory footprint MB at first paint", 7);
                  Perf::measure(
                      "app data load", [] { return std::string("app 12 ios"); }, [] { return 0; });
                  Perf::measure(
                      "empty detail", [] { return std::string(); }, [] {});
                  int failures = 0;
                  try {
                      // The line must be written even though the body throws. The return type is
                      // spelled out because a lambda that only throws would be deduced as void.
                      Perf::measure("throwing", "", []() -> int { throw BodyError("body"); });
                  } catch (const BodyError& error) {
                      failures += std::string(error.what()) != "body";
                  }
                  return failures;
              }),
              0);
    EXPECT_FALSE(std::filesystem::exists(second));
    std::string log = testsupport::readFile(first);
    // regex_match must cover the whole file, so a missing, extra or reordered line fails. Fixed
    // values are checked exactly (12.3456 becomes 12.35), measured ones only by shape. An empty
    // detail leaves no trailing space after the label.
    std::regex lines(
        "launch to first paint\t12\\.35\n"
        "memory footprint MB at first paint\t7\\.00\n"
        "app data load app 12 ios\t\\d+\\.\\d\\d\n"
        "empty detail\t\\d+\\.\\d\\d\n"
        "throwing\t\\d+\\.\\d\\d\n");
    EXPECT_TRUE(std::regex_match(log, lines)) << log;
}

TEST(Perf, ValuesUseAPointUnderALocaleWithADecimalComma) {
    // The window runs under the user's locale; build one with a decimal
    // comma for this test when the system can.
    TempDir dir;
    auto locales = dir / "locales";
    std::filesystem::create_directories(locales);
    std::string build =
        "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0 || !std::filesystem::exists(locales / "de_DE.UTF-8"))
        GTEST_SKIP() << "no localedef with de_DE sources here";
    auto file = dir / "timing.log";
    int result = inChild([&] {
        ::setenv("LOCPATH", locales.c_str(), 1);
        // The locale is changed in the child only, so the other tests keep theirs. LOCPATH has to
        // be set before this call, which looks the locale up there. Codes 50 and 51 tell the
        // parent to skip rather than fail.
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) return 50;
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        if (std::string(probe) != "1,5") return 51;  // the locale really uses a comma
        ::setenv("TESSARINE_TIMING", file.c_str(), 1);
        Perf::log("launch to first paint", 12.3456);
        return 0;
    });
    if (result == 50 || result == 51) GTEST_SKIP() << "the built locale cannot be used here";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(testsupport::readFile(file), "launch to first paint\t12.35\n");
}

TEST(Perf, FormerVariableCountsAndAnExistingFileIsAppendedTo) {
    TempDir dir;
    auto file = dir / "timing.log";
    testsupport::writeFile(file, "earlier\t1.00\n");
    EXPECT_EQ(inChild([&] {
                  ::unsetenv("TESSARINE_TIMING");
                  ::setenv("QUILLMERE_TIMING", file.c_str(), 1);
                  // Must be added after the existing line; opening the file with truncation would
                  // lose "earlier".
                  Perf::log("x", 0.5);
                  return 0;
              }),
              0);
    EXPECT_EQ(testsupport::readFile(file), "earlier\t1.00\nx\t0.50\n");
}

TEST(Perf, UnwritableLogNeverFailsTheWork) {
    TempDir dir;
    // The folder "missing" is never created, so the log cannot be opened, yet the body's 5 must
    // still come back.
    EXPECT_EQ(inChild([&] {
                  ::setenv("TESSARINE_TIMING", (dir / "missing" / "t.log").c_str(), 1);
                  return Perf::measure("n", "", [] { return 5; }) == 5 ? 0 : 1;
              }),
              0);
}

TEST(Perf, ClockAndProcessStart) {
    auto start = Perf::now();
    EXPECT_GE(Perf::ms(start), 0.0);
    EXPECT_GE(Perf::now(), start);
    auto processStart = Perf::processStart();
    ASSERT_TRUE(processStart);
    // Seconds since the epoch by the wall clock, the scale processStart is compared on; the extra
    // second below leaves room for a coarsely rounded start time.
    double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_LT(*processStart, now + 1);
}

TEST(Perf, AMarkIsTheSteadyClockWhichAnotherProcessReadsAlike) {
    TempDir dir;
    auto file = dir / "timing.log";
    // The parent's reading before and after the child writes its mark: the
    // same clock in both processes, so the mark falls between them.
    auto steadyMs = [] {
        // Milliseconds since the steady clock's own starting point, not a duration measured within
        // one process.
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    const double before = steadyMs();
    EXPECT_EQ(inChild([&] {
                  ::setenv("TESSARINE_TIMING", file.c_str(), 1);
                  Perf::mark("start: main");
                  return 0;
              }),
              0);
    const double after = steadyMs();
    std::string log = testsupport::readFile(file);
    std::smatch found;
    ASSERT_TRUE(std::regex_match(log, found, std::regex("start: main\t(\\d+\\.\\d\\d)\n"))) << log;
    const double mark = std::stod(found[1]);
    // Two decimals can shift the mark by up to 0.005 ms: 1000.004 is written as 1000.00, just
    // below a reading taken before it. The 0.01 margin covers that on both sides.
    EXPECT_GE(mark, before - 0.01);
    EXPECT_LE(mark, after + 0.01);
}
