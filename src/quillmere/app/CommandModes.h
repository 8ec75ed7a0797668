#pragma once
// The bodies of the command-line modes and the hand-over to the window. Each
// answers the process's exit status: 0 success, 1 failure, 2 misuse or a
// refusal.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "quillmere/app/Launch.h"
#include "quillmere/app/StartUp.h"

namespace stillbrook {
class ASCClient;
class Wrenlow;
}  // namespace stillbrook

namespace quillmere::CommandModes {

// Runs the mode the dispatch chose; a failure nobody caught becomes its plain
// sentence and status 1.
int run(Mode mode, const StartUp& start);

// The core facade over the start-up's database and secret store, with its
// own store client and AI runner. Throws the error of opening the database.
std::unique_ptr<stillbrook::Wrenlow> openCore(const StartUp& start);

int mcp(const StartUp& start);
// --check-due: runs the apps that are due. Another process's write lock is
// waited out for up to `lockBound` (checkDueLockBound when not given).
// A run stopped by the lock names the timer's next run after the stop, read
// from `wallClock` (the system's clock when not given) as it stops.
int checkDue(const StartUp& start);
int checkDue(
    const StartUp& start, std::chrono::seconds lockBound,
    const std::function<std::chrono::system_clock::time_point()>& wallClock = std::chrono::system_clock::now);
// The background check's timer's next start after the moment (every six
// hours on the hour of the local clock), as "18:00".
std::string nextTimerRun(std::chrono::system_clock::time_point after);
// A lock held for seconds (a window's or an agent's write) or for a minute or
// two (an import, a backup or a restore of a large file) is waited out; a
// run still blocked after this long ends, since the timer runs it again.
inline constexpr std::chrono::seconds checkDueLockBound{10 * 60};
// TESSARINE_CHECK_DUE_LOCK_BOUND sets another bound, in whole seconds (for a
// test that cannot wait ten minutes); the bound the environment gives.
inline constexpr std::string_view lockBoundVariable = "CHECK_DUE_LOCK_BOUND";
std::chrono::seconds lockBoundOf(const Environment& env);
int ascRead(const StartUp& start);
// The read-out of --asc-read through this client: each line is printed only
// once everything on it was read, and a failure ends it with "ASC error: "
// and its plain sentence on a line of its own (status 1).
int ascReadOut(const stillbrook::ASCClient& client, const std::string& app, std::ostream& out);
// --appleads-read and --appleads-calibrate.
int appleAds(const StartUp& start);
int aiStatus(const StartUp& start);
int window(const StartUp& start);
// Why the window cannot open in this environment (no display), as the
// sentence to print; none when it can. Told before anything is made.
std::optional<std::string> windowRefusal(const Environment& env);
// --snapshot <screen> <out>: one documentation picture, without a display.
int snapshot(const StartUp& start);

}  // namespace quillmere::CommandModes
