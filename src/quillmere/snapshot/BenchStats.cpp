/*
 * Reduces lists of millisecond samples to a median, a 95th percentile and a maximum, and keeps
 * each recorded series for the life of the process. time() produces samples, record() stores them
 * in the list behind stats() and prints that entry at once, and writeReport() saves the list as
 * tab-separated text. The list has no lock, so recording belongs to one thread. Memory use is a
 * separate reading, taken from the Linux process status file.
 */
#include "quillmere/snapshot/BenchStats.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/platform/DatabaseFiles.h"
#include "stillbrook/platform/Files.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <ostream>
#include <sstream>

namespace quillmere::Bench {

namespace {

// Sorts a copy, so the stored samples keep the order in which they ran.
std::vector<double> ascending(const std::vector<double>& samples) {
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// UTF-8 continuation bytes have the form 10xxxxxx: in "é" (C3 A9) only A9 matches.
bool continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

double Stat::median() const {
    if (samples.empty()) return 0;
    // An even count takes the upper of the two middle samples: index 2 of 4, index 3 of 7.
    return ascending(samples)[samples.size() / 2];
}

double Stat::p95() const {
    if (samples.empty()) return 0;
    return ascending(samples)[p95Index(samples.size())];
}

double Stat::max() const {
    if (samples.empty()) return 0;
    return *std::max_element(samples.begin(), samples.end());
}

std::size_t p95Index(std::size_t count) {
    if (count == 0) return 0;
    // 30 samples give 28.5, so index 28. Up to 20 samples the index is the last one, and p95
    // equals the maximum.
    const auto index = static_cast<std::size_t>(std::trunc(0.95 * double(count)));
    return std::min(count - 1, index);
}

std::vector<Stat>& stats() {
    static std::vector<Stat> all;
    return all;
}

long long uptimeNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double millisSince(long long startNanos) {
    return double(uptimeNanos() - startNanos) / 1'000'000;
}

std::vector<double> time(int count, const std::function<void()>& body) {
    std::vector<double> samples;
    if (count <= 0) return samples;
    // Reserved first, so that keeping a sample never allocates between runs.
    samples.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const long long start = uptimeNanos();
        // An exception from the body ends the series and loses its samples, so callers wrap calls
        // that may fail.
        body();
        const long long end = uptimeNanos();
        samples.push_back(double(end - start) / 1'000'000);
    }
    return samples;
}

std::string consoleLine(const Stat& stat) {
    std::string name = stat.name;
    // A longer name is printed whole and pushes the rest to the right.
    const std::size_t shown = characterCount(name);
    // Padding counts characters and not bytes, so a two-byte "×" does not shift the columns.
    if (shown < 48) name.append(48 - shown, ' ');
    return fmt::format("{} median {:8.2f} ms   p95 {:8.2f} ms   max {:8.2f} ms   n={}", name, stat.median(),
                       stat.p95(), stat.max(), stat.samples.size());
}

void record(const std::string& name, std::vector<double> samples, std::ostream& out) {
    stats().push_back({name, std::move(samples)});
    out << consoleLine(stats().back()) << '\n';
    out.flush();
}

std::string reportText(const std::vector<Stat>& series) {
    std::string text = "name\tmedian_ms\tp95_ms\tmax_ms\tn";
    for (const Stat& stat : series) {
        text += fmt::format("\n{}\t{:.2f}\t{:.2f}\t{:.2f}\t{}", stat.name, stat.median(), stat.p95(),
                            stat.max(), stat.samples.size());
    }
    return text;
}

bool writeReport(const std::string& path) {
    if (stillbrook::platform::DatabaseFiles::writtenOver(path)) return false;
    const std::string text = reportText(stats());
    // The program's own writer, which never renames the report over a device
    // or a pipe standing at the name; what it refuses is thrown to the caller.
    stillbrook::platform::writeFileAtomically(path, text, stillbrook::platform::FileMode::shared);
    return true;
}

// Finds the line by its key and converts it: "VmRSS: 204800 kB" gives 200. A missing line, an
// unreadable or negative number, or another unit gives -1.
double footprintFromStatus(std::string_view status, bool peak) {
    const std::string_view key = peak ? "VmHWM:" : "VmRSS:";
    std::size_t at = 0;
    while (at < status.size()) {
        std::size_t end = status.find('\n', at);
        if (end == std::string_view::npos) end = status.size();
        std::string_view line = status.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, key.size()) != key) continue;
        line.remove_prefix(key.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        long long kilobytes = 0;
        auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), kilobytes);
        if (error != std::errc() || kilobytes < 0) return -1;
        // from_chars stops at the first character that is not part of the number, so the unit is
        // whatever follows it.
        std::string_view unit(rest, std::size_t(line.data() + line.size() - rest));
        while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
        if (unit != "kB") return -1;
        return double(kilobytes) / 1024;
    }
    return -1;
}

double footprintMB(bool peak) {
    std::ifstream in("/proc/self/status");
    if (!in) return -1;
    std::ostringstream text;
    text << in.rdbuf();
    return footprintFromStatus(text.str(), peak);
}

}  // namespace quillmere::Bench

namespace quillmere::Bench {

// Counts code points, so a letter with a separate combining accent counts as two.
std::size_t characterCount(const std::string& text) {
    return std::size_t(std::count_if(text.begin(), text.end(),
                                     [](char c) { return !continuation(static_cast<unsigned char>(c)); }));
}

}  // namespace quillmere::Bench
