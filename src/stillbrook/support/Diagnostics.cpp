#include "stillbrook/support/Diagnostics.h"
#include "stillbrook/model/PlainError.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "stillbrook/db/DataHome.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Migrations.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/ads/AdsWork.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/markets/CheckSpeed.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/RawEnum.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/UnicodeText.h"
#include "stillbrook/model/Version.h"
#include "stillbrook/platform/Paths.h"

namespace stillbrook {

namespace fs = std::filesystem;

namespace {

const std::string dot = " \xC2\xB7 ";

// The error_code overload does not throw, so a missing file counts as 0 bytes; a database without
// a WAL file is reported that way.
std::int64_t sizeOf(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

// The value of KEY="value" or KEY=value in an os-release file.
std::optional<std::string> osRelease(const std::string& key) {
    // The first file that opens decides. The second is read only when the first cannot be opened,
    // not when it merely lacks the key.
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(file);
        if (!in) continue;
        std::string line;
        int lines = 0;
        while (lines++ < 200 && std::getline(in, line)) {
            // The key must start the line, so "NAME" does not match "PRETTY_NAME=". Overlong lines
            // are skipped, and the loop stops after 200 lines.
            if (line.size() > 1000 || line.rfind(key + "=", 0) != 0) continue;
            std::string value = line.substr(key.size() + 1);
            // The size test keeps a lone quote from counting as both the opening and the closing
            // one.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            if (!value.empty()) return value;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::int64_t memoryBytes() {
    std::ifstream in("/proc/meminfo");
    std::string name, unit;
    std::int64_t kilobytes = 0;
    // Takes a name, a number and a unit at a time. If the pattern breaks before MemTotal is met,
    // extraction fails and the page count below is used.
    while (in >> name >> kilobytes >> unit) {
        if (name == "MemTotal:") return kilobytes * 1024;
    }
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf() gives -1 for a value it cannot tell, which ends up as 0 here.
    return pages > 0 && pageSize > 0 ? std::int64_t(pages) * pageSize : 0;
}

std::string executable() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error || self.empty() ? std::string("?") : self.string();
}

icu::UnicodeString unicode(const std::string& text) {
    return icu::UnicodeString::fromUTF8(text);
}

using TextTools::utf8;

// Every match of the pattern replaced by the literal; the text unchanged when
// the pattern cannot be built.
std::string replaceAll(const std::string& text, const icu::UnicodeString& pattern, const std::string& with) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(pattern, 0, status));
    if (U_FAILURE(status)) return text;
    // The matcher refers to this string without copying it, so it needs a name and must outlive
    // the matcher.
    icu::UnicodeString input = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status)) return text;
    // The replacement is literal: "$" and "\" in it mean nothing.
    icu::UnicodeString replacement = unicode(with);
    // Backslashes are doubled first. The other way round, the backslash put before "$" would
    // itself be doubled and the "$" would be read as a group reference again.
    replacement.findAndReplace("\\", "\\\\");
    replacement.findAndReplace("$", "\\$");
    icu::UnicodeString out = matcher->replaceAll(replacement, status);
    return U_FAILURE(status) ? text : utf8(out);
}

bool isLocalCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '%' || c == '+' || c == '-';
}

bool isLabelCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The end of the address domain that starts at `from` (just after an "@"), or
// npos when none does: labels of [A-Za-z0-9-] joined by single dots, the last
// part a dot and two or more letters (the letters that begin a later label
// may close it: "a@b.com9" ends after "com").
std::size_t domainEnd(const std::string& text, std::size_t from) {
    std::size_t i = from;
    while (i < text.size() && isLabelCharacter(text[i])) ++i;
    // The first label may not be empty, so "a@.com" holds no address.
    if (i == from) return std::string::npos;
    std::size_t best = std::string::npos;
    // Each further label: where its leading letters end, when there are two
    // or more of them; the last such label wins.
    while (i + 1 < text.size() && text[i] == '.' && isLabelCharacter(text[i + 1])) {
        const std::size_t start = i + 1;
        std::size_t letters = start;
        while (letters < text.size() && isLetter(text[letters])) ++letters;
        if (letters - start >= 2) best = letters;
        i = start;
        while (i < text.size() && isLabelCharacter(text[i])) ++i;
    }
    return best;
}

// Every e-mail address replaced by "[email]", in one pass: what the pattern
// [A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,} finds,
// leftmost first. A backtracking engine tried that pattern from every start of
// a long run without "@", in time that grows with the square of the run; here
// the text before each "@" and the domain after it are each walked once.
std::string hideAddresses(const std::string& text) {
    std::string out;
    std::size_t copied = 0;    // text before this is in `out` or replaced
    std::size_t runStart = 0;  // where the run of local-part characters before i begins
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '@') {
            if (!isLocalCharacter(c)) runStart = i + 1;
            continue;
        }
        const std::size_t start = std::max(runStart, copied);
        // Set before the checks below, so an "@" ends the run even when it belongs to no address.
        runStart = i + 1;
        if (start == i) continue;  // nothing before the "@"
        const std::size_t end = domainEnd(text, i + 1);
        // Nothing is copied yet; the skipped text goes out with the next address or with the tail.
        if (end == std::string::npos) continue;
        out.append(text, copied, start - copied);
        out += "[email]";
        copied = end;
        // The domain holds no "@"; the walk goes on after it.
        i = end - 1;
        runStart = end;
    }
    // An address ends after position 0, so 0 here means none was found.
    if (copied == 0) return text;
    out.append(text, copied, std::string::npos);
    return out;
}

// The text as a pattern that matches it literally.
std::string literal(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Letters and digits stay bare, because a backslash would give some of them a meaning, as
        // in "\d". Bytes of non-ASCII characters pass through unchanged, so the UTF-8 stays whole.
        if (std::string_view("\\^$.|?*+()[]{}-#&~/ ").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// Longest first, by user-perceived characters; equal lengths keep their order.
void longestFirst(std::vector<std::string>& list) {
    std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
        return TextTools::graphemeCount(a) > TextTools::graphemeCount(b);
    });
}

// Keeps the first of equal items in the original order; the equal ones need not be neighbours, as
// they must be for std::unique.
std::vector<std::string> unique(const std::vector<std::string>& list) {
    std::vector<std::string> out;
    for (const auto& item : list) {
        if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(item);
    }
    return out;
}

// The strings of the returned record lie in `buffer`, so the caller has to keep both arguments
// alive while using it. Null means the lookup failed, the record did not fit, or the user has no
// entry.
struct passwd* ownRecord(struct passwd& record, std::vector<char>& buffer) {
    struct passwd* found = nullptr;
    buffer.resize(16384);
    if (::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found) != 0) return nullptr;
    return found;
}

}  // namespace

// Uses decimal units: 2345678 gives "2.3 MB". A negative size is shown as "0 bytes".
std::string Diagnostics::fileSize(std::int64_t bytes) {
    if (bytes < 1000)
        return std::to_string(std::max<std::int64_t>(bytes, 0)) + (bytes == 1 ? " byte" : " bytes");
    char text[64];
    const double value = double(bytes);
    if (value < 1e6) {
        std::snprintf(text, sizeof text, "%.0f KB", value / 1e3);
    } else if (value < 1e9) {
        std::snprintf(text, sizeof text, "%.1f MB", value / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.2f GB", value / 1e9);
    }
    return text;
}

std::string Diagnostics::machineLine() {
    std::string system = osRelease("PRETTY_NAME").value_or(osRelease("NAME").value_or("Linux"));
    struct utsname names {};
    std::string kernel = "?", machine = "?";
    if (::uname(&names) == 0) {
        kernel = std::string(names.sysname) + " " + names.release;
        machine = names.machine;
    }
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    // The shift rounds down to whole units of 2^30 bytes, so a MemTotal of 16200000 kB shows as 15
    // GB. fileSize() counts in powers of ten instead.
    const std::int64_t gigabytes = memoryBytes() >> 30;
    return system + dot + kernel + dot + machine + dot + std::to_string(cores > 0 ? cores : 0) + " cores" +
           dot + std::to_string(gigabytes) + " GB";
}

std::vector<std::string> Diagnostics::ownHomes() {
    // The three sources often agree; anonymize() drops the repeats.
    std::vector<std::string> homes{platform::userHome().string(), DataHome::userHome().string()};
    struct passwd record {};
    std::vector<char> buffer;
    if (auto* found = ownRecord(record, buffer); found && found->pw_dir) homes.emplace_back(found->pw_dir);
    return homes;
}

std::vector<std::string> Diagnostics::ownNames() {
    std::vector<std::string> names;
    struct passwd record {};
    std::vector<char> buffer;
    if (auto* found = ownRecord(record, buffer)) {
        if (found->pw_name) names.emplace_back(found->pw_name);
        // The full name is the first comma-separated field of the comment.
        if (found->pw_gecos) {
            std::string full = found->pw_gecos;
            // "First Last,Room 4" gives "First Last"; without a comma the whole field is kept.
            full = full.substr(0, full.find(','));
            if (!full.empty()) names.push_back(full);
        }
    }
    return names;
}

std::string Diagnostics::anonymize(const std::string& text, const std::vector<std::string>& homes,
                                   const std::vector<std::string>& names) {
    // The order of the steps matters. Own homes become "~" before the general folder patterns
    // could call them "~other". Addresses go before names, because a name replaced inside one
    // would leave "[user]@x.com", and "]" cannot stand before the "@", so the address would no
    // longer be found.
    std::string out = text;
    // 1. The user's own homes, an inner folder before the one around it.
    std::vector<std::string> trimmed;
    for (std::string home : homes) {
        // Without its end slash a home also matches where the text names the bare folder. "/"
        // becomes empty and is skipped below.
        if (!home.empty() && home.back() == '/') home.pop_back();
        trimmed.push_back(home);
    }
    trimmed = unique(trimmed);
    // With "/home/x" replaced first, "/home/x/data" would read "~/data" and no longer match its
    // own entry.
    longestFirst(trimmed);
    for (const auto& home : trimmed) {
        // An empty home must not reach the loop below: it would be found at every position without
        // moving `from`, and the loop would not end.
        if (TextTools::graphemeCount(home) < 2) continue;
        std::string replaced;
        std::size_t from = 0;
        for (std::size_t at; (at = out.find(home, from)) != std::string::npos; from = at + home.size())
            replaced += out.substr(from, at - from) + "~";
        out = replaced + out.substr(from);
    }
    // 2. Other accounts' folders: what is left of /home, /Users and /root.
    out = replaceAll(out, unicode("/(?:home|Users)/[^/\\s:;,\"']+"), "~other");
    // "/root" has to be followed by a separator or the end of the text, so "/root/a" becomes
    // "~other/a" while "/rooted" stays.
    out = replaceAll(out, unicode("/root(?![^/\\s:;,\"'])"), "~other");
    // 3. E-mail addresses: a reader's own address or a colleague's.
    out = hideAddresses(out);
    // 4. Names, whole and by their words, longest first, as whole words.
    std::vector<std::string> candidates;
    for (const auto& name : names) {
        if (TextTools::graphemeCount(name) >= 2) candidates.push_back(name);
    }
    // Splits at single spaces; a double space gives an empty word, which the length test drops.
    // "Al Example" adds "Example" but not "Al", which is under three characters.
    for (const auto& name : names) {
        std::size_t from = 0;
        while (from <= name.size()) {
            std::size_t space = name.find(' ', from);
            if (space == std::string::npos) space = name.size();
            std::string word = name.substr(from, space - from);
            if (TextTools::graphemeCount(word) >= 3) candidates.push_back(word);
            from = space + 1;
        }
    }
    candidates = unique(candidates);
    // The full name goes before its words, so it becomes one "[user]" and not one for each word.
    longestFirst(candidates);
    for (const auto& candidate : candidates) {
        // The borders look at ASCII letters and digits only, so "_" and "-" end a word: for the
        // name "sam", "Sam_pc" becomes "[user]_pc" and "sample" stays.
        const icu::UnicodeString pattern =
            unicode("(?i)(?<![A-Za-z0-9])" + literal(candidate) + "(?![A-Za-z0-9])");
        out = replaceAll(out, pattern, "[user]");
    }
    return out;
}

std::string Diagnostics::clean(const std::string& text) {
    // Homes and names are looked up anew on each call, and redaction runs on the text before any
    // of it is replaced.
    return anonymize(Log::redact(text), ownHomes(), ownNames());
}

std::string Diagnostics::report(Wrenlow& wrenlow, const std::vector<std::string>& extra, int logLines,
                                const std::optional<std::string>& updateFeed) {
    std::vector<std::string> lines;
    lines.push_back("Tessarine " + AppVersion::display());
    lines.push_back(machineLine());
    lines.push_back("Executable: " + executable());
    const std::string path = wrenlow.data().databasePath();
    // Stays "0" when the version cannot be read.
    std::string schema = "0";
    try {
        schema = std::to_string(wrenlow.data().schemaVersion());
    } catch (...) {
        Log::warn("diagnostics: the schema version could not be read: " +
                  PlainError::describe(std::current_exception()));
    }
    lines.push_back("Database: " + path + dot + "schema " + schema + " of " +
                    std::to_string(Migrations::currentVersion) + dot + fileSize(sizeOf(path)) + " (+ WAL " +
                    fileSize(sizeOf(path + "-wal")) + ")");
    // A count that cannot be read shows as "?", never as an empty table.
    auto rows = [&wrenlow](std::string_view table) -> std::string {
        try {
            return std::to_string(wrenlow.data().rowCount(table));
        } catch (...) {
            Log::warn("diagnostics: the rows of " + std::string(table) +
                      " could not be counted: " + PlainError::describe(std::current_exception()));
            return "?";
        }
    };
    lines.push_back("Rows: " + rows("apps") + " apps" + dot + rows("keywords") + " keywords" + dot +
                    rows("terms") + " phrases" + dot + rows("checks") + " checks" + dot +
                    rows("instruments") + " instrument readings" + dot + rows("changelog") + " changes");
    const auto backups = DataSafety::list(path);
    std::string backupLine = "Backups: " + std::to_string(backups.size());
    if (!backups.empty()) {
        // front() is labelled the newest, which relies on DataSafety::list() giving the newest
        // backup first.
        const auto when = std::chrono::time_point_cast<std::chrono::microseconds>(backups.front().date);
        backupLine += dot + "newest " + Clock::isoText(when) + " (" + backups.front().label() + ")";
    }
    lines.push_back(backupLine);
    const WrenlowSettings settings = wrenlow.setup().settingsOrDefaults();
    lines.push_back("Settings: AI " + settings.aiProvider + dot + "check speed " +
                    std::string(toRaw(settings.checkSpeed)) + dot + "updates " +
                    updateFeed.value_or("not built in"));
    bool signedIn = false;
    try {
        signedIn = wrenlow.ads().appleAdsWebStatus().signedIn;
    } catch (...) {
        Log::warn("diagnostics: the Apple Ads sign-in could not be read: " +
                  PlainError::describe(std::current_exception()));
    }
    lines.push_back("Connections: " + rows("asc_accounts") + " App Store Connect account(s)" + dot +
                    "Apple Ads (account) " + (signedIn ? "signed in" : "not signed in"));
    lines.push_back("Jobs (newest 8):");
    try {
        // The heading is already in place, so a failure here leaves it with the jobs added so far.
        for (const auto& job : wrenlow.background().jobs(std::nullopt, false, 8)) {
            lines.push_back("  #" + std::to_string(job.id) + " " + job.kind + " " + job.status + " " +
                            std::to_string(job.progress) + "/" + std::to_string(job.total) + dot +
                            job.created + dot + job.message.value_or(""));
        }
    } catch (...) {
        Log::warn("diagnostics: the jobs could not be read: " +
                  PlainError::describe(std::current_exception()));
    }
    for (const auto& line : extra) lines.push_back(line);
    // A negative count is raised to 0 first, since the cast would turn it into a huge one. The
    // tail is taken after the reads above have logged their failures.
    const auto tail = Log::shared().tail(std::size_t(std::max(logLines, 0)));
    const auto logFile = Log::shared().fileURL();
    lines.push_back("Log (last " + std::to_string(tail.size()) + " lines, " +
                    (logFile ? logFile->string() : std::string("not configured")) + "):");
    for (const auto& line : tail) lines.push_back("  " + line);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += "\n";
        text += lines[i];
    }
    // Cleaning the joined text covers paths, job messages, extra lines and the log alike, so
    // anything new has to be added to `lines` before this point.
    return clean(text);
}

}  // namespace stillbrook
