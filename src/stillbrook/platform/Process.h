#pragma once
#include <sys/types.h>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stillbrook::platform {

// The start of a process, read from /proc: clock ticks since boot
// (/proc/<pid>/stat, field 22) together with the boot's id
// (/proc/sys/kernel/random/boot_id). Never a wall-clock value, so a clock
// change cannot make a live process look like another one.
struct ProcessStart {
    std::uint64_t ticksSinceBoot = 0;
    std::string bootId;

    bool operator==(const ProcessStart&) const = default;
};

// The start of the process with that id; none when there is no such process
// or /proc cannot be read.
std::optional<ProcessStart> processStart(pid_t pid);

// The id of the running boot (a UUID text), empty when unreadable.
std::string bootId();

// One positive integer naming the start of a process within one boot: the
// start ticks (plus 1) in the low 40 bits and 22 bits of the boot id above
// them. The same process gives the same number at every reading; a process
// that reuses the id later, or the same id after a reboot, gives another.
// This is what the jobs table stores as the owner's start. None when there is
// no such process.
std::optional<std::int64_t> processStartStamp(pid_t pid);

// Whether a process with that id exists and has not ended (signal 0; a
// process of another user counts as existing, an ended one that its parent
// has not collected yet, a zombie, does not).
bool processExists(pid_t pid);

// The short names (/proc/<pid>/comm, at most 15 bytes) of every running
// process except this one.
std::vector<std::string> otherProcessNames();

// Seconds since boot on the boot clock (CLOCK_BOOTTIME, which counts on
// through suspend): the clock the kernel's process start times count on.
double secondsSinceBoot();

// When the process with that id started, in seconds since boot on that clock
// (to the kernel's clock tick, 10 ms); none when there is no such process.
std::optional<double> processStartSinceBoot(pid_t pid);

// How long this process has run, in seconds: "now" and its start read on the
// one boot clock, so no wall-clock rounding or change enters the figure.
// None when /proc cannot be read. Only for timing reports.
std::optional<double> currentProcessAgeSeconds();

// The start of this process in seconds since 1970: the wall clock now less
// the process's age. None when /proc cannot be read. Only for timing reports.
std::optional<double> currentProcessStartSeconds();

// A memory figure of this process in megabytes from /proc/self/status:
// "VmRSS" (resident now), "VmHWM" (resident at its peak). None when
// unreadable. For timing reports, and for when to give memory back.
std::optional<double> currentProcessMemoryMB(const std::string& field);

}  // namespace stillbrook::platform
