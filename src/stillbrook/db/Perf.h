#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace stillbrook {

// Timing of named operations. When TESSARINE_TIMING (else QUILLMERE_TIMING)
// names a file, every timed operation appends one line "label<TAB>ms" to it;
// otherwise timing costs one clock read. This platform has no signpost log:
// the timing log is the only record.
namespace Perf {

// The timing log's path, read once from the environment; none when off. A
// variable that is set counts even when empty.
const std::optional<std::string>& logPath();

// Appends "label\t%.2f\n" to the timing log when it is on (always a point
// as the decimal separator, whatever the process's locale); never fails.
void log(std::string_view label, double ms);

// Appends "label\t<the steady clock's reading in ms>" when the log is on:
// a moment of the start that a benchmark, reading the same clock from
// another process, places against the moment it spawned this one.
void mark(std::string_view label);

// The start of this process in seconds since 1970; none when unreadable.
std::optional<double> processStart();

// Monotonic nanoseconds.
std::uint64_t now();
double ms(std::uint64_t since);

namespace detail {
void finish(std::string_view name, std::uint64_t start, const std::string& detail);
// Writes the line of a finished operation whose duration was already taken.
void finishTimed(std::string_view name, double elapsedMs, const std::string& detail);
}  // namespace detail

// Times the body. The detail is text, or a callable giving text that is
// called only when the timing log is on. The body's result or error passes through unchanged; a
// throwing body still writes its line.
template <typename Detail, typename Body>
auto measure(std::string_view name, Detail&& detail, Body&& body) -> std::invoke_result_t<Body&> {
    std::uint64_t start = now();
    struct Finish {
        std::string_view name;
        std::uint64_t start;
        Detail& describe;
        ~Finish() {
            if (!logPath()) return;
            // The duration ends with the body, before the detail text is built.
            double elapsed = ms(start);
            try {
                if constexpr (std::is_invocable_v<Detail&>)
                    Perf::detail::finishTimed(name, elapsed, std::string(describe()));
                else
                    Perf::detail::finishTimed(name, elapsed, std::string(describe));
            } catch (...) {
                // timing never fails the timed work
            }
        }
    } finish{name, start, detail};
    return body();
}

}  // namespace Perf

}  // namespace stillbrook
