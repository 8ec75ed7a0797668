#pragma once
// The one logger of every process: plain text lines in "tessarine.log" inside
// the folder the entry point names, each line
//   2026-03-05T14:07:09Z INFO [app 4242] job #12 check started for app 3
// with the message redacted (keys, tokens, cookies, private keys) and line
// feeds shown as " ⏎ ". The file rotates at 1,000,000 bytes, keeping three old
// files. Several processes may share one folder: each append, and the size
// check and rotation before it, run under an advisory lock on the folder, so
// lines of different processes are neither lost nor mixed.
//
// Lines logged before configure() wait in memory (at most 50). The logger
// never reports an error and never stops its caller.
//
// The lock is not re-entrant and is held while the message producer runs: a
// producer must not log.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stillbrook {

class Log final {
public:
    // Builds the message text; called at most once, and not at all for a line
    // dropped from a full early list.
    using Producer = std::function<std::string()>;

    static constexpr std::string_view fileName = "tessarine.log";
    static constexpr std::uintmax_t maxBytes = 1000000;
    static constexpr int keep = 3;
    static constexpr std::size_t earlyLimit = 50;

    // The process's one logger (mode "app", no folder until configure).
    static Log& shared();

    // A separate logger; the program uses shared(), tests make their own.
    Log() = default;
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // Creates the folder (and parents), points the logger at it with the mode
    // word, then writes out the early lines (stamped now, with the new mode).
    void configure(const std::filesystem::path& dir, std::string mode);

    // Writes one line at the level ("INFO", "WARN", "ERROR").
    void write(std::string_view level, const Producer& message);
    void write(std::string_view level, std::string_view message);

    // The last n non-empty lines of the current file, in file order.
    std::vector<std::string> tail(std::size_t n) const;
    // The folder joined with fileName; absent before configure.
    std::optional<std::filesystem::path> fileURL() const;

    // Shortcuts on shared(); all three levels are always written.
    static void info(const Producer& message) { shared().write("INFO", message); }
    static void warn(const Producer& message) { shared().write("WARN", message); }
    static void error(const Producer& message) { shared().write("ERROR", message); }
    static void info(std::string_view message) { shared().write("INFO", message); }
    static void warn(std::string_view message) { shared().write("WARN", message); }
    static void error(std::string_view message) { shared().write("ERROR", message); }

    // The six redaction rules, in order; line feeds are left alone.
    static std::string redact(std::string_view text);

private:
    template <typename Produce>
    void writeWith(std::string_view level, Produce&& produce);

    mutable std::mutex lock_;
    std::optional<std::filesystem::path> dir_;
    std::string mode_ = "app";
    std::vector<std::pair<std::string, std::string>> early_;
};

}  // namespace stillbrook
