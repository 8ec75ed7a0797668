#pragma once
// The measuring kit of the --bench mode: timed series of runs kept under
// their names, each summarised as median, 95th percentile, maximum and count,
// one console line per series printed the moment it is recorded, the
// process's memory footprint, and the tab-separated report of a whole run.
// Main thread only.
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::Bench {

// One named series of durations in milliseconds, in the order taken.
struct Stat {
    std::string name;
    std::vector<double> samples;

    // The element at count / 2 of the ascending samples: the upper middle
    // for an even count. 0 without samples.
    double median() const;
    // The element at p95Index(count) of the ascending samples; 0 without samples.
    double p95() const;
    // The largest sample; 0 without samples.
    double max() const;
};

// min(count − 1, trunc(0.95 × count)); up to 20 samples it is the last.
std::size_t p95Index(std::size_t count);

// Every series recorded by this process, in recording order.
std::vector<Stat>& stats();

// Runs `body` `count` times (none for 0 or less) and returns one sample per
// run, read from the monotonic clock around each call.
std::vector<double> time(int count, const std::function<void()>& body);

// The monotonic clock in nanoseconds; a sample is the difference of two reads.
long long uptimeNanos();
double millisSince(long long startNanos);

// Appends the series to stats(), prints its console line on `out` and
// flushes it at once.
void record(const std::string& name, std::vector<double> samples, std::ostream& out);

// "<name padded to 48 characters> median %8.2f ms   p95 %8.2f ms   max %8.2f ms   n=<count>".
std::string consoleLine(const Stat& stat);

// The report: the header "name\tmedian_ms\tp95_ms\tmax_ms\tn", then one line
// per series, joined by line feeds with none after the last.
std::string reportText(const std::vector<Stat>& series);
// Writes reportText(stats()) to the path atomically; false when the path is a
// database's, and a FileError when the write fails.
bool writeReport(const std::string& path);

// The resident memory of the process in MB (2^20 bytes): now, or with
// `peak` the highest so far; −1 when it cannot be read.
double footprintMB(bool peak);
// The same read from the text of /proc/self/status (VmRSS, or VmHWM for the peak).
double footprintFromStatus(std::string_view status, bool peak);

// The number of characters of a UTF-8 text.
std::size_t characterCount(const std::string& text);

}  // namespace quillmere::Bench
