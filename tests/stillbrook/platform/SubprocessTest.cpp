#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <fstream>
#include <thread>

#include "TempDir.h"
#include "stillbrook/platform/ProcessError.h"
#include "stillbrook/platform/Subprocess.h"

using namespace stillbrook;

namespace {

std::shared_ptr<Subprocess> sh(const std::string& script) {
    return Subprocess::spawn("/bin/sh", {"-c", script}, Subprocess::currentEnvironment(), "/");
}

bool processGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Waits (bounded) until the process is gone; true when it is.
bool waitGone(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
        if (processGone(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

}  // namespace

TEST(Subprocess, ExitCodeAndBothOutputs) {
    auto p = sh("printf out; printf err >&2; exit 3");
    auto r = p->runToEnd(std::nullopt, 30, 3, 2);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.stdout_, "out");
    EXPECT_EQ(r.stderr_, "err");
    EXPECT_FALSE(r.timedOut);
    EXPECT_FALSE(r.stopped);
}

TEST(Subprocess, LargeOutputsBeforeLargeInputDoNotDeadlock) {
    // Several megabytes on both outputs before the child reads anything.
    auto p = sh("head -c 3000000 /dev/zero; head -c 2000000 /dev/zero >&2; wc -c");
    std::string input(4'000'000, 'x');
    auto r = p->runToEnd(input, 120, 3, 2);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.stdout_.size(), 3'000'000u + 8u);  // zeros, then "4000000\n"
    EXPECT_EQ(r.stdout_.substr(3'000'000), "4000000\n");
    EXPECT_EQ(r.stderr_.size(), 2'000'000u);
}

TEST(Subprocess, EmptyOrAbsentInputIsEndOfFile) {
    for (std::optional<std::string> input : {std::optional<std::string>(), std::optional<std::string>("")}) {
        auto r = sh("wc -c")->runToEnd(input, 30, 3, 2);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.stdout_, "0\n");
    }
}

TEST(Subprocess, TimeLimitSendsTermToTheGroup) {
    auto p = sh("sleep 30");
    auto r = p->runToEnd(std::nullopt, 1, 3, 2);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.status, 143);
}

TEST(Subprocess, ChildIgnoringTermIsKilledAfterGrace) {
    auto p = sh("trap '' TERM; echo ready; while :; do sleep 1; done");
    auto r = p->runToEnd(std::nullopt, 1, 1, 2);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.status, 137);
    EXPECT_EQ(r.stdout_, "ready\n");
}

TEST(Subprocess, StopRequestedBeforeRunWinsOverDeadline) {
    auto p = sh("sleep 30");
    p->requestStop();
    // A deadline already passed: the stop request still decides the flags.
    auto r = p->runToEnd(std::nullopt, 0, 3, 2);
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 143);
}

TEST(Subprocess, StopTokenStopsARunningChild) {
    std::stop_source source;
    auto p = sh("echo started; sleep 30");
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        source.request_stop();
    });
    auto r = p->run(std::nullopt, 60, source.get_token());
    stopper.join();
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.status, 143);
}

TEST(Subprocess, AlreadyStoppedTokenStopsAtOnce) {
    std::stop_source source;
    source.request_stop();
    auto r = sh("sleep 30")->run(std::nullopt, 60, source.get_token());
    EXPECT_TRUE(r.stopped);
}

TEST(Subprocess, BackgroundMembersOfTheGroupEndWithTheRun) {
    // The child starts a member of its group, prints its pid on stderr and
    // exits. A member that keeps stdout open is killed after the drain limit
    // (without it the run would wait its 300 s out); one that let go of every
    // pipe, when the run ends at the child's exit.
    for (const char* script :
         {"sleep 300 & echo $! >&2; exit 0", "sleep 300 </dev/null >/dev/null 2>&1 & echo $! >&2; exit 0"}) {
        auto r = sh(script)->runToEnd(std::nullopt, 600, 3, 0.5);
        EXPECT_EQ(r.status, 0);
        pid_t member = std::stoi(r.stderr_);
        EXPECT_TRUE(waitGone(member)) << script << ": group member " << member << " survived";
    }
}

TEST(Subprocess, TermedChildsGroupIsKilledWhenItExits) {
    // The leader exits on SIGTERM; the member that ignores it gets SIGKILL.
    auto p = sh("(trap '' TERM; exec sleep 30) & echo $! >&2; sleep 30");
    auto r = p->runToEnd(std::nullopt, 1, 10, 2);
    EXPECT_TRUE(r.timedOut);
    pid_t member = std::stoi(r.stderr_);
    EXPECT_TRUE(waitGone(member));
}

TEST(Subprocess, InputNobodyReadsNeverBlocksTheRun) {
    // A member of the group holds the input pipe and reads nothing; the child
    // exits at once. The unwritten rest of 4 MB of input is dropped when the
    // run ends, and the holder ends with the run.
    auto p = sh("exec 3<&0; sleep 300 <&3 >/dev/null 2>&1 & echo $!; exit 0");
    const std::string input(4 << 20, 'x');
    auto started = std::chrono::steady_clock::now();
    auto r = p->runToEnd(input, 600, 3, 2);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(waitGone(std::stoi(r.stdout_)));
}

TEST(Subprocess, OutputPastTheLimitEndsTheRun) {
    struct Case {
        const char* script;
        bool inStderr;
    } cases[] = {{"exec yes", false}, {"exec yes >&2", true}};
    for (const auto& c : cases) {
        auto r = sh(c.script)->runToEnd(std::nullopt, 600, 3, 2, 1 << 20);
        EXPECT_TRUE(r.overflowed) << c.script;
        EXPECT_FALSE(r.timedOut);
        EXPECT_FALSE(r.stopped);
        EXPECT_EQ(r.status, 143);
        const std::string& flooded = c.inStderr ? r.stderr_ : r.stdout_;
        EXPECT_EQ(flooded.size(), std::size_t{1} << 20);
        EXPECT_EQ(flooded.substr(0, 4), "y\ny\n");
    }
    // Exactly at the limit is no overflow.
    auto r = sh("head -c 1024 /dev/zero")->runToEnd(std::nullopt, 60, 3, 2, 1024);
    EXPECT_FALSE(r.overflowed);
    EXPECT_EQ(r.stdout_.size(), 1024u);
}

// A child that cannot start is a ProcessError of the project's family, whose
// sentence names the program and the system's error, with a full stop.
TEST(Subprocess, AProgramThatCannotStartIsAProcessError) {
    testsupport::TempDir dir;
    const auto plainFile = dir.path() / "not-a-program";
    std::ofstream(plainFile) << "text";
    struct Case {
        std::string path;
        std::string cwd;
        std::string sentence;
    } cases[] = {
        {"/nonexistent/folder/nope-tool", "/", "Could not start nope-tool (error 2)."},
        {plainFile.string(), "/", "Could not start not-a-program (error 13)."},
        {"/bin/sh", "/nonexistent/folder", "Could not start sh (error 2)."},
    };
    for (const auto& c : cases) {
        try {
            Subprocess::spawn(c.path, {"-c", "true"}, {}, c.cwd);
            ADD_FAILURE() << c.path << " in " << c.cwd << " started";
        } catch (const Error& e) {
            EXPECT_NE(dynamic_cast<const ProcessError*>(&e), nullptr) << c.path;
            EXPECT_EQ(e.plainSentence(), c.sentence);
        }
    }
}

TEST(Subprocess, ChildGetsExactlyTheGivenEnvironmentAndArguments) {
    auto p = Subprocess::spawn("/bin/sh", {"-c", "printf '%s|' \"$0\" \"$1\"; env | sort", "a b", "c"},
                               {{"ONLY", "one"}, {"EMPTY", ""}}, "/");
    auto r = p->runToEnd(std::nullopt, 30, 3, 2);
    // dash adds PWD of its own; nothing of ours comes through.
    EXPECT_EQ(r.stdout_, "a b|c|EMPTY=\nONLY=one\nPWD=/\n");
}

TEST(Subprocess, NoDescriptorOfOursReachesTheChild) {
    // A descriptor opened without close-on-exec must still not leak.
    int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 3);
    auto p = sh("ls /proc/self/fd");
    auto r = p->runToEnd(std::nullopt, 30, 3, 2);
    ::close(leaky);
    // ls itself holds one descriptor for the folder it lists.
    std::vector<std::string> fds;
    std::string line;
    for (char c : r.stdout_) {
        if (c == '\n') {
            fds.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2", "3"}));
}

TEST(Subprocess, CaptureDecodesInvalidUTF8WithReplacement) {
    auto c = Subprocess::captureAll("/bin/sh", {"-c", "printf 'a\\377b'; printf 'e' >&2; exit 4"}, {}, 30);
    EXPECT_EQ(c.out,
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(c.err, "e");
    EXPECT_EQ(c.status, 4);
}

TEST(Subprocess, CaptureRunsInTheTemporaryFolder) {
    testsupport::ScopedEnv tmp("TMPDIR", "/");
    EXPECT_EQ(Subprocess::capture("/bin/pwd", {}, 30), "/\n");
}

TEST(Subprocess, ManyParallelRunsKeepTheirOwnPipes) {
    // Children started at the same time must not inherit each other's pipes
    // (one would then hold another's output open until the drain limit).
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            auto p = sh("echo " + std::to_string(i) + "; sleep 0.2");
            auto r = p->runToEnd(std::nullopt, 30, 3, 2);
            if (r.status == 0 && r.stdout_ == std::to_string(i) + "\n") ++ok;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 8);
}

TEST(UTF8, LossyDecodingReplacesEachBrokenSequence) {
    EXPECT_EQ(decodeUTF8Lossy("ok \xC3\xA9"), "ok \xC3\xA9");
    EXPECT_EQ(decodeUTF8Lossy("\xC3"), "\xEF\xBF\xBD");
    EXPECT_EQ(decodeUTF8Lossy("\xE2\x82x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(decodeUTF8Lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}
