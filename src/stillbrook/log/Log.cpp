#include "stillbrook/log/Log.h"
#include "stillbrook/platform/Files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

#include "stillbrook/model/Clock.h"

namespace stillbrook {

namespace {

// ---------------------------------------------------------------------------
// Redaction

struct Rule {
    const char* expression;
    const char* replacement;
};

// In order; each runs on the output of the one before. The last rule's
// prefixes mark API keys of the outside services whose keys pass through the
// system (the subscription-analytics service's secret, billing and app keys
// among them).
constexpr Rule rules[] = {
    // A key cut off before its end boundary goes up to the very end of the
    // text: \z, since $ would stop before a final line feed and keep it.
    {R"re(-----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?(?:-----END [A-Z ]*PRIVATE KEY-----|\z))re",
     "[private key removed]"},
    // Means (?i)(authorization|bearer)\s*[:=]?\s*[A-Za-z0-9._~+/=-]{8,}: the
    // value cannot start with white space, so every split of a white-space run
    // between the two \s* ends alike; taking the run whole (possessive) keeps
    // the matches and avoids time quadratic in the run's length.
    {R"re((?i)(authorization|bearer)\s*+(?:[:=]\s*+)?[A-Za-z0-9._~+/=-]{8,})re", "$1 [removed]"},
    {R"re(eyJ[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]*)re", "[token removed]"},
    {R"re((?i)(cookie|set-cookie|myacinfo|xsrf-token[a-z-]*|dqsid|itctx)\s*[:=]\s*[^\s;,]+)re",
     "$1=[removed]"},
    {R"re((?i)("?(?:secret|password|passwd|api[_-]?key|private[_-]?key|client[_-]?secret|token|session)"?\s*[:=]\s*"?)[^\s",;&]+)re",
     "$1[removed]"},
    {R"re(\b(?:sk_|rcb_|atk_|appl_)[A-Za-z0-9]{8,})re", "[key removed]"},
};
constexpr size_t ruleCount = sizeof(rules) / sizeof(rules[0]);

struct CompiledRule {
    std::unique_ptr<icu::RegexPattern> pattern;  // null when it did not compile
    icu::UnicodeString replacement;
};

// Compiled once per process; a rule that does not compile is left out.
const std::vector<CompiledRule>& patterns() {
    static const std::vector<CompiledRule> compiled = [] {
        std::vector<CompiledRule> out(ruleCount);
        for (size_t i = 0; i < ruleCount; ++i) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError;
            std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(
                icu::UnicodeString::fromUTF8(rules[i].expression), 0, parseError, status));
            if (U_SUCCESS(status)) out[i].pattern = std::move(p);
            out[i].replacement = icu::UnicodeString::fromUTF8(rules[i].replacement);
        }
        return out;
    }();
    return compiled;
}

// Matchers are not thread-safe; each thread keeps its own over the shared
// compiled patterns.
icu::RegexMatcher* matcherFor(size_t rule) {
    thread_local std::vector<std::unique_ptr<icu::RegexMatcher>> matchers(ruleCount);
    auto& m = matchers[rule];
    if (!m) {
        const auto& compiled = patterns()[rule];
        if (!compiled.pattern) return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        m.reset(compiled.pattern->matcher(status));
        if (U_FAILURE(status)) m.reset();
    }
    return m.get();
}

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Whether a rule can match at all. Case-sensitive rules need their literal
// start; the case-insensitive ones are skipped only for ASCII text without
// any of their names (with Unicode case folding a non-ASCII letter such as
// U+017F can stand for "s", so non-ASCII text always runs them).
bool mayMatch(size_t rule, std::string_view text, const std::string& asciiLower, bool ascii) {
    auto hasAny = [&](std::initializer_list<std::string_view> words) {
        for (auto w : words)
            if (asciiLower.find(w) != std::string::npos) return true;
        return false;
    };
    switch (rule) {
        case 0:
            return text.find("-----BEGIN ") != std::string_view::npos;
        case 1:
            return !ascii || hasAny({"authorization", "bearer"});
        case 2:
            return text.find("eyJ") != std::string_view::npos;
        case 3:
            return !ascii || hasAny({"cookie", "myacinfo", "xsrf-token", "dqsid", "itctx"});
        case 4:
            return !ascii || hasAny({"secret", "password", "passwd", "api", "private", "token", "session"});
        case 5:
            return text.find('_') != std::string_view::npos;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Files

std::string isoNow() {
    // The real clock, never the settable one: demo runs still log real times.
    return Clock::isoText(
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
}

std::string numbered(const std::filesystem::path& file, int n) {
    return file.string() + "." + std::to_string(n);
}

// Renames only when the target is free, as a move that must not overwrite.
void moveNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != EINVAL && errno != ENOSYS) return;
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) return;
    ::rename(from.c_str(), to.c_str());
}

void rotateIfNeeded(const std::filesystem::path& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return;
    if (static_cast<std::uintmax_t>(st.st_size) < Log::maxBytes) return;
    ::unlink(numbered(file, Log::keep).c_str());
    for (int n = Log::keep - 1; n >= 1; --n) moveNoReplace(numbered(file, n), numbered(file, n + 1));
    moveNoReplace(file.string(), numbered(file, 1));
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void appendLine(const std::filesystem::path& dir, std::string_view line) {
    std::filesystem::path file = dir / Log::fileName;
    platform::FolderLock folderLock(dir);  // processes sharing the folder append one at a time
    rotateIfNeeded(file);
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);  // whatever the umask says
    } else if (errno == EEXIST) {
        fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
    if (fd < 0) return;
    writeAll(fd, line);
    ::close(fd);
}

std::string formatLine(std::string_view level, const std::string& mode, std::string_view message) {
    std::string redacted = Log::redact(message);
    std::string body;
    body.reserve(redacted.size() + 8);
    for (char c : redacted) {
        if (c == '\n')
            body += " \xE2\x8F\x8E ";  // " ⏎ "
        else
            body.push_back(c);
    }
    std::string line = isoNow();
    line.push_back(' ');
    line.append(level);
    line += " [";
    line += mode;
    line.push_back(' ');
    line += std::to_string(::getpid());
    line += "] ";
    line += body;
    line.push_back('\n');
    return line;
}

}  // namespace

Log& Log::shared() {
    // Never destroyed: threads still logging while the process exits must not
    // find it gone.
    static Log* instance = new Log;
    return *instance;
}

std::string Log::redact(std::string_view text) {
    const auto& compiled = patterns();
    std::string current(text);
    std::string lower;
    bool lowerStale = true;
    for (size_t i = 0; i < ruleCount; ++i) {
        if (!compiled[i].pattern) continue;
        bool ascii = isAscii(current);
        if (ascii && lowerStale) {
            lower = current;
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            lowerStale = false;
        }
        if (!mayMatch(i, current, lower, ascii)) continue;
        icu::RegexMatcher* m = matcherFor(i);
        if (!m) continue;
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(
            icu::StringPiece(current.data(), static_cast<int32_t>(current.size())));
        UErrorCode status = U_ZERO_ERROR;
        m->reset(u);
        icu::UnicodeString out = m->replaceAll(compiled[i].replacement, status);
        m->reset(icu::UnicodeString());
        if (U_FAILURE(status) || out == u) continue;
        current.clear();
        out.toUTF8String(current);
        lowerStale = true;
    }
    return current;
}

void Log::configure(const std::filesystem::path& dir, std::string mode) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::vector<std::pair<std::string, std::string>> taken;
    {
        std::lock_guard<std::mutex> guard(lock_);
        dir_ = dir;
        mode_ = std::move(mode);
        taken.swap(early_);
    }
    for (const auto& [level, text] : taken) write(level, std::string_view(text));
}

template <typename Produce>
void Log::writeWith(std::string_view level, Produce&& produce) {
    try {
        std::lock_guard<std::mutex> guard(lock_);
        if (!dir_) {
            if (early_.size() < earlyLimit) early_.emplace_back(std::string(level), produce());
            return;
        }
        std::string line = formatLine(level, mode_, produce());
        appendLine(*dir_, line);
    } catch (...) {
        // The logger never fails its caller; the line is lost.
    }
}

void Log::write(std::string_view level, const Producer& message) {
    writeWith(level, [&message]() -> std::string { return message ? message() : std::string(); });
}

void Log::write(std::string_view level, std::string_view message) {
    writeWith(level, [message]() { return std::string(message); });
}

std::optional<std::filesystem::path> Log::fileURL() const {
    std::lock_guard<std::mutex> guard(lock_);
    if (!dir_) return std::nullopt;
    return *dir_ / fileName;
}

std::vector<std::string> Log::tail(std::size_t n) const {
    std::optional<std::filesystem::path> file = fileURL();
    if (!file) return {};
    std::ifstream in(*file, std::ios::binary);
    if (!in) return {};
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::string content = buffer.str();
    if (in.bad()) return {};
    // A file that is not UTF-8 gives nothing.
    {
        if (content.size() > static_cast<size_t>(INT32_MAX)) return {};
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        u_strFromUTF8(nullptr, 0, &length, content.data(), static_cast<int32_t>(content.size()), &status);
        if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {};
    }
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        if (end > pos) lines.emplace_back(content, pos, end - pos);
        pos = end + 1;
    }
    if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(n));
    return lines;
}

}  // namespace stillbrook
