#include "stillbrook/log/Log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <thread>

#include "TempDir.h"
#include "stillbrook/model/PlainError.h"

using namespace stillbrook;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> linesOf(const std::string& content) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        out.push_back(content.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

// A line taken apart: time, level, mode and process id, then the message.
// Checked by hand (std::regex is far too slow under the sanitizers for the
// thousands of lines the concurrency tests read).
struct Parsed {
    std::string level, mode, pid, message;
};

std::optional<Parsed> parseLine(const std::string& line) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (line.size() < 21) return std::nullopt;
    const char* shape = "dddd-dd-ddTdd:dd:ddZ ";
    for (size_t i = 0; i < 21; ++i) {
        if (shape[i] == 'd' ? !digit(line[i]) : line[i] != shape[i]) return std::nullopt;
    }
    size_t open = line.find(" [", 21);
    if (open == std::string::npos) return std::nullopt;
    Parsed p;
    p.level = line.substr(21, open - 21);
    if (p.level != "INFO" && p.level != "WARN" && p.level != "ERROR") return std::nullopt;
    size_t space = line.find(' ', open + 2);
    size_t close = line.find("] ", open + 2);
    if (space == std::string::npos || close == std::string::npos || space > close) return std::nullopt;
    p.mode = line.substr(open + 2, space - open - 2);
    p.pid = line.substr(space + 1, close - space - 1);
    if (p.mode.empty() || p.pid.empty()) return std::nullopt;
    for (char c : p.pid)
        if (!digit(c)) return std::nullopt;
    p.message = line.substr(close + 2);
    return p;
}

std::string messageOf(const std::string& line) {
    auto p = parseLine(line);
    return p ? p->message : "<malformed: " + line + ">";
}

std::string pidText() {
    return std::to_string(::getpid());
}

}  // namespace

TEST(Log, WritesOneExactLinePerCall) {
    TempDir tmp;
    Log log;
    EXPECT_FALSE(log.fileURL());
    log.configure(tmp / "a" / "logs", "app");
    ASSERT_EQ(log.fileURL(), tmp / "a" / "logs" / "tessarine.log");
    log.write("INFO", "job #12 check started for app 3");
    log.write("WARN", [] { return std::string("ai policy: not reachable, using the cached one"); });
    log.write("ERROR", "");
    log.write("INFO", "two\nline\nfeeds\r kept cr");

    std::string content = readFile(*log.fileURL());
    ASSERT_FALSE(content.empty());
    EXPECT_EQ(content.back(), '\n');
    auto lines = linesOf(content);
    ASSERT_EQ(lines.size(), 4u);
    const std::regex exact("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ INFO \\[app " + pidText() +
                           "\\] job #12 check started for app 3$");
    EXPECT_TRUE(std::regex_match(lines[0], exact)) << lines[0];
    EXPECT_EQ(lines[0].size(),
              20 + std::string(" INFO [app ] job #12 check started for app 3").size() + pidText().size());
    EXPECT_NE(lines[1].find(" WARN [app "), std::string::npos);
    EXPECT_EQ(messageOf(lines[1]), "ai policy: not reachable, using the cached one");
    EXPECT_EQ(lines[2].substr(lines[2].size() - 2), "] ");  // an empty message
    EXPECT_NE(lines[2].find(" ERROR [app "), std::string::npos);
    EXPECT_EQ(messageOf(lines[3]), "two \u23CE line \u23CE feeds\r kept cr");
}

TEST(Log, CreatesTheFileOwnerOnly) {
    TempDir tmp;
    mode_t old = ::umask(0);
    Log log;
    log.configure(tmp.path(), "cli");
    log.write("INFO", "x");
    ::umask(old);
    struct stat st;
    ASSERT_EQ(::stat((tmp / "tessarine.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Log, RedactionRules) {
    struct Case {
        const char* why;
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"bearer value", "Authorization: Bearer abcdefgh.123", "Authorization: Bearer [removed]"},
        {"bearer value of 7 stays", "Authorization: Bearer abcdefg", "Authorization: Bearer abcdefg"},
        {"authorization without bearer", "authorization=QWxhZGRpbjpvcGVu", "authorization [removed]"},
        {"cookie header: every value goes", "Cookie: myacinfo=abc123; dqsid=xyz; other=val",
         "Cookie=[removed]"},
        {"cookie header ends with its line", "cookie: a=1; b=2\nnext line", "cookie=[removed]\nnext line"},
        {"set-cookie", "Set-Cookie: session=abc, x", "Set-Cookie=[removed]"},
        {"cookie as a word with =", "cookie=abc; kept", "cookie=[removed]; kept"},
        {"xsrf header", "X-XSRF-TOKEN-CM: tok123 rest", "X-XSRF-TOKEN-CM=[removed] rest"},
        {"xsrf token name", "XSRF-TOKEN-ABC=q1w2e3 rest", "XSRF-TOKEN-ABC=[removed] rest"},
        {"json api key", R"({"api_key":"abc123 def","x":1})", R"({"api_key":"[removed] def","x":1})"},
        {"password keeps its case", "PASSWORD=hunter2&user=x", "PASSWORD=[removed]&user=x"},
        {"client secret", "client-secret: s3cr3t;", "client-secret: [removed];"},
        {"session", "session=abc", "session=[removed]"},
        {"key words without : or =", "password reset requested for token holder",
         "password reset requested for token holder"},
        {"plain text", "ai policy: not reachable, using the cached one",
         "ai policy: not reachable, using the cached one"},
        {"jwt", "jwt eyJhbGciOiJIUzI1.eyJzdWIiOiIx.abc_def-1 done", "jwt [token removed] done"},
        {"api key prefix", "using sk_ABCDEFGH1234 now", "using [key removed] now"},
        {"api key too short", "sk_ABCDEFG", "sk_ABCDEFG"},
        {"no word boundary", "task_ABCDEFGH1234", "task_ABCDEFGH1234"},
        {"five-letter prefix", "(appl_abcdEFGH1234)", "([key removed])"},
        {"pem key",
         "before -----BEGIN EC PRIVATE KEY-----\nMHcCAQEE\nabc\n-----END EC PRIVATE KEY----- after",
         "before [private key removed] after"},
        {"pem key without label", "-----BEGIN PRIVATE KEY-----xyz-----END PRIVATE KEY-----",
         "[private key removed]"},
        {"pem key cut off", "key: -----BEGIN PRIVATE KEY-----\nMIGHAgEAMBMG", "key: [private key removed]"},
        {"pem key cut off before a final line feed", "key: -----BEGIN RSA PRIVATE KEY-----\nMIIB\n",
         "key: [private key removed]"},
        {"pem key cut off before a final CR LF", "-----BEGIN PRIVATE KEY-----\r\nMIIB\r\n",
         "[private key removed]"},
        {"two pem keys",
         "a -----BEGIN PRIVATE KEY-----x-----END PRIVATE KEY----- b "
         "-----BEGIN EC PRIVATE KEY-----y-----END EC PRIVATE KEY----- c",
         "a [private key removed] b [private key removed] c"},
        {"public key stays", "-----BEGIN PUBLIC KEY-----\nMFkw\n-----END PUBLIC KEY-----",
         "-----BEGIN PUBLIC KEY-----\nMFkw\n-----END PUBLIC KEY-----"},
        {"non-ASCII text", "caf\u00E9 token=\u00E9t\u00E9 ok", "caf\u00E9 token=[removed] ok"},
        {"case folding reaches non-ASCII letters", "\u017Fession=abc", "\u017Fession=[removed]"},
    };
    for (const auto& c : cases) EXPECT_EQ(Log::redact(c.text), c.want) << c.why;
}

TEST(Log, LongWhiteSpaceRunsAfterAHeaderName) {
    // Every way of splitting a white-space run leads to the same result; the
    // answer comes back (quickly) and is the same as for a short run.
    const std::string run(50'000, ' ');
    EXPECT_EQ(Log::redact("bearer" + run + "x"), "bearer" + run + "x");
    EXPECT_EQ(Log::redact("Bearer" + run + "=" + run + "abcdefgh1"), "Bearer [removed]");
    EXPECT_EQ(Log::redact("bearer =abc"), "bearer =abc");
    EXPECT_EQ(Log::redact("bearer ==abcdefgh"), "bearer [removed]");
}

// One long run of cookie names (each "xsrf-token" starts a name whose tail
// is the rest of the run) with an "=" later on: each start used to walk the
// run to its end again. The run is taken whole, and what follows it decides.
TEST(Log, ALongRunOfCookieNamesIsWalkedOnce) {
    std::string run;
    while (run.size() < 1048576) run += "xsrf-token";
    EXPECT_EQ(Log::redact(run + " x=1"), run + " x=1");
    EXPECT_EQ(Log::redact(run + "=secret"), run + "=[removed]");
    EXPECT_EQ(Log::redact("XSRF-TOKEN-CM" + run + " : abc; d"), "XSRF-TOKEN-CM" + run + "=[removed]; d");
    EXPECT_EQ(Log::redact(run + "9=v"), run + "9=v");  // a digit ends the name; "9" is no name
}

TEST(Log, EveryLineIsRedactedBeforeLineFeedsAreReplaced) {
    TempDir tmp;
    Log log;
    log.configure(tmp.path(), "mcp");
    log.write("INFO", "asc: key -----BEGIN PRIVATE KEY-----\nabc\n-----END PRIVATE KEY-----\nnext");
    auto lines = linesOf(readFile(tmp / "tessarine.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(messageOf(lines[0]), "asc: key [private key removed] \u23CE next");
    EXPECT_NE(lines[0].find("[mcp " + pidText() + "]"), std::string::npos);
}

TEST(Log, EarlyLinesWaitUntilConfigured) {
    TempDir tmp;
    Log log;
    int called = 0;
    for (int i = 0; i < 60; ++i) {
        log.write(i % 2 ? "WARN" : "INFO", [&called, i] {
            ++called;
            return "early " + std::to_string(i);
        });
    }
    EXPECT_EQ(called, 50);  // the producers of the ten dropped lines never run
    EXPECT_FALSE(fs::exists(tmp / "tessarine.log"));
    log.configure(tmp.path(), "check-due");
    log.write("INFO", "after");
    auto lines = linesOf(readFile(tmp / "tessarine.log"));
    ASSERT_EQ(lines.size(), 51u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(messageOf(lines[i]), "early " + std::to_string(i));
        EXPECT_NE(lines[i].find(std::string(i % 2 ? " WARN" : " INFO") + " [check-due "), std::string::npos);
    }
    EXPECT_EQ(messageOf(lines[50]), "after");
    EXPECT_EQ(called, 50);
}

TEST(Log, ConfigureAgainMovesToAnotherFolder) {
    TempDir tmp;
    Log log;
    log.configure(tmp / "one", "app");
    log.write("INFO", "first");
    log.configure(tmp / "two", "cli");
    log.write("INFO", "second");
    EXPECT_EQ(linesOf(readFile(tmp / "one" / "tessarine.log")).size(), 1u);
    auto lines = linesOf(readFile(tmp / "two" / "tessarine.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[cli "), std::string::npos);
}

TEST(Log, RotatesFromExactlyOneMillionBytes) {
    TempDir tmp;
    Log log;
    log.configure(tmp.path(), "app");
    fs::path file = tmp / "tessarine.log";
    writeFile(file, std::string(999'999, 'x'));
    log.write("INFO", "appended");
    EXPECT_FALSE(fs::exists(tmp / "tessarine.log.1"));
    EXPECT_GT(fs::file_size(file), 999'999u);

    log.write("INFO", "fresh");
    ASSERT_TRUE(fs::exists(tmp / "tessarine.log.1"));
    auto old = readFile(tmp / "tessarine.log.1");
    EXPECT_EQ(old.substr(0, 999'999), std::string(999'999, 'x'));
    auto lines = linesOf(readFile(file));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(messageOf(lines[0]), "fresh");
}

TEST(Log, RotationKeepsThreeOldFiles) {
    TempDir tmp;
    Log log;
    log.configure(tmp.path(), "app");
    fs::path file = tmp / "tessarine.log";
    writeFile(file, std::string(1'000'000, 'c'));
    writeFile(tmp / "tessarine.log.1", "one");
    writeFile(tmp / "tessarine.log.2", "two");
    writeFile(tmp / "tessarine.log.3", "three");
    log.write("INFO", "new");
    EXPECT_EQ(readFile(tmp / "tessarine.log.1"), std::string(1'000'000, 'c'));
    EXPECT_EQ(readFile(tmp / "tessarine.log.2"), "one");
    EXPECT_EQ(readFile(tmp / "tessarine.log.3"), "two");
    EXPECT_FALSE(fs::exists(tmp / "tessarine.log.4"));
    EXPECT_EQ(messageOf(linesOf(readFile(file)).at(0)), "new");
    int files = 0;
    for (const auto& entry : fs::directory_iterator(tmp.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 4);
}

TEST(Log, AStuckOldestFileStopsRotationButNotLogging) {
    TempDir tmp;
    Log log;
    log.configure(tmp.path(), "app");
    fs::path file = tmp / "tessarine.log";
    writeFile(file, std::string(1'000'000, 'c'));
    writeFile(tmp / "tessarine.log.2", "two");
    fs::create_directory(tmp / "tessarine.log.3");  // cannot be deleted as a file
    writeFile(tmp / "tessarine.log.3" / "inside", "kept");
    log.write("INFO", "still written");
    // Nothing was overwritten: .2 stays, .3 stays, the current file grew.
    EXPECT_EQ(readFile(tmp / "tessarine.log.2"), "two");
    EXPECT_EQ(readFile(tmp / "tessarine.log.3" / "inside"), "kept");
    EXPECT_TRUE(fs::exists(tmp / "tessarine.log.1"));
    EXPECT_EQ(messageOf(linesOf(readFile(file)).back()), "still written");
}

TEST(Log, Tail) {
    TempDir tmp;
    Log log;
    EXPECT_TRUE(log.tail(5).empty());  // no folder yet
    log.configure(tmp.path(), "app");
    EXPECT_TRUE(log.tail(5).empty());  // no file yet
    writeFile(tmp / "tessarine.log.1", "rotated line\n");
    writeFile(tmp / "tessarine.log", "a\n\nb\n\n\nc\n");
    EXPECT_EQ(log.tail(2), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(log.tail(10), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(log.tail(0).empty());
    writeFile(tmp / "tessarine.log", "ok\n\xFF\xFE broken\n");
    EXPECT_TRUE(log.tail(3).empty());
}

TEST(Log, ThreadsNeverMixLines) {
    TempDir tmp;
    Log log;
    log.configure(tmp.path(), "app");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 300; ++i)
                log.write("INFO", "thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    for (auto& th : threads) th.join();
    auto lines = linesOf(readFile(tmp / "tessarine.log"));
    ASSERT_EQ(lines.size(), 1200u);
    std::map<int, int> next;
    for (const auto& line : lines) {
        std::string msg = messageOf(line);
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(msg.c_str(), "thread %d line %d", &t, &i), 2) << line;
        ASSERT_EQ(msg, "thread " + std::to_string(t) + " line " + std::to_string(i));
        EXPECT_EQ(i, next[t]++);  // each thread's lines in its own order
    }
}

// Real child processes append to one folder at once, across a rotation: no
// line is lost, cut or mixed with another.
TEST(Log, ProcessesSharingAFolderLoseNoLines) {
    TempDir tmp;
    constexpr int children = 4;
    constexpr int perChild = 1500;
    const std::string padding(170, 'p');
    std::vector<pid_t> pids;
    for (int c = 0; c < children; ++c) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Log log;
            log.configure(tmp.path(), "app");
            for (int i = 0; i < perChild; ++i)
                log.write("INFO", "child line " + std::to_string(i) + " " + padding);
            ::_exit(0);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // About 1.2 MB in all: one rotation happened on the way.
    ASSERT_TRUE(fs::exists(tmp / "tessarine.log.1"));
    EXPECT_FALSE(fs::exists(tmp / "tessarine.log.2"));
    std::map<std::string, std::vector<int>> byPid;
    for (const char* name : {"tessarine.log.1", "tessarine.log"}) {
        std::string content = readFile(tmp / name);
        ASSERT_EQ(content.back(), '\n');
        for (const auto& line : linesOf(content)) {
            auto p = parseLine(line);
            ASSERT_TRUE(p) << line.substr(0, 80);
            int i = -1;
            ASSERT_EQ(std::sscanf(p->message.c_str(), "child line %d", &i), 1) << line.substr(0, 80);
            ASSERT_EQ(p->message, "child line " + std::to_string(i) + " " + padding) << line.substr(0, 80);
            byPid[p->pid].push_back(i);
        }
    }
    ASSERT_EQ(byPid.size(), static_cast<size_t>(children));
    for (const auto& [pid, seq] : byPid) {
        ASSERT_EQ(seq.size(), static_cast<size_t>(perChild)) << pid;
        for (int i = 0; i < perChild; ++i) EXPECT_EQ(seq[i], i) << pid;
    }
    EXPECT_LT(fs::file_size(tmp / "tessarine.log.1"), Log::maxBytes + 300);
}

TEST(Log, SharedLoggerIsOneInstance) {
    EXPECT_EQ(&Log::shared(), &Log::shared());
}

TEST(Log, NeverFailsItsCaller) {
    TempDir tmp;
    writeFile(tmp / "blocked", "a file where the folder should be");
    Log log;
    log.configure(tmp / "blocked" / "logs", "app");  // the folder cannot be made
    EXPECT_NO_THROW(log.write("ERROR", "lost"));
    EXPECT_TRUE(log.tail(5).empty());

    Log ok;
    ok.configure(tmp / "logs", "app");
    EXPECT_NO_THROW(ok.write("INFO", []() -> std::string { throw std::runtime_error("producer failed"); }));
    ok.write("INFO", Log::Producer());  // an empty producer writes an empty message
    ok.write("INFO", "after");
    auto lines = ok.tail(10);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(messageOf(lines[0]), "");
    EXPECT_EQ(messageOf(lines[1]), "after");
}

// The text of an error of no kind the program knows, which a user reads as a
// plain sentence, is kept in the shared log; one described inside a line's
// producer follows that line.
TEST(Log, TheTextOfAnErrorOfNoKnownKindGoesToTheSharedLog) {
    TempDir tmp;
    Log::shared().configure(tmp / "logs", "app");
    EXPECT_EQ(PlainError::describe(std::runtime_error("basic_string::_M_create")),
              PlainError::unexpectedSentence);
    Log::warn([] { return "failed: " + PlainError::describe(std::logic_error("inner text")); });
    const auto lines = Log::shared().tail(20);
    std::vector<std::string> messages;
    for (const auto& line : lines) messages.push_back(messageOf(line));
    auto at = [&](const std::string& part) {
        for (std::size_t i = 0; i < messages.size(); ++i)
            if (messages[i].find(part) != std::string::npos) return int(i);
        return -1;
    };
    const int outer = at("basic_string::_M_create");
    const int line = at(std::string("failed: ") + PlainError::unexpectedSentence);
    const int inner = at("inner text");
    EXPECT_GE(outer, 0);
    ASSERT_GE(line, 0);
    EXPECT_EQ(inner, line + 1);
}
