#pragma once
// The plain-text support report and the identity scrubber that every text
// for support passes through. The report says which build and machine this
// is, where the data lives and how much there is, the backups, a few
// settings, the connections, the newest jobs and the tail of the log; it
// leaves the function redacted (keys, tokens, cookies) and anonymised.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stillbrook {

class Wrenlow;

namespace Diagnostics {

// The report, lines joined with "\n". Never fails: a probe that cannot be
// answered falls back to a fixed value. `updateFeed` is the address of the
// update feed the program was built with, none without one. Reads only; any
// thread.
std::string report(Wrenlow& wrenlow, const std::vector<std::string>& extra, int logLines,
                   const std::optional<std::string>& updateFeed = std::nullopt);

// Replaces, in this order: the home folders (longest first) with "~"; other
// accounts' folders (/home/<name>, /Users/<name>, /root) with "~other";
// e-mail addresses with "[email]"; and each name (whole, and each of its
// words of 3 or more characters), as a whole word in any letter case, with
// "[user]".
std::string anonymize(const std::string& text, const std::vector<std::string>& homes,
                      const std::vector<std::string>& names);

// What this account's texts are scrubbed of: the process's home and the
// password database's home; the account name and the full name.
std::vector<std::string> ownHomes();
std::vector<std::string> ownNames();
// redact, then anonymize with ownHomes() and ownNames().
std::string clean(const std::string& text);

// A file size as a file manager writes it: "512 bytes", "12 KB", "3.4 MB",
// "1.25 GB" (powers of 1000).
std::string fileSize(std::int64_t bytes);

// The line about the machine: the system's name from /etc/os-release, the
// kernel and processor from uname, the processors and the memory.
std::string machineLine();

}  // namespace Diagnostics
}  // namespace stillbrook
