#pragma once
#include <sys/types.h>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace stillbrook {

// One external program run as a child process: its three standard streams on
// pipes, its own process group, both outputs read together (so neither side can
// block the other), a time limit and stop requests that end the whole group
// first with SIGTERM and, after a grace period, with SIGKILL.
//
// Every object made by spawn() must be run to its end exactly once (runToEnd or
// run): dropping it closes nothing and neither signals nor waits for the child.
class Subprocess {
public:
    struct Result {
        // Exit code (0-255); 128 + signal number when a signal ended the child
        // (143 SIGTERM, 137 SIGKILL); -1 when it was already gone.
        std::int32_t status = 0;
        std::string stdout_;
        std::string stderr_;
        // SIGTERM was sent because the time limit passed.
        bool timedOut = false;
        // SIGTERM was sent because a stop was requested.
        bool stopped = false;
        // SIGTERM was sent because an output passed outputLimit; that output
        // holds its first outputLimit bytes.
        bool overflowed = false;
        bool operator==(const Result&) const = default;
    };

    struct Capture {
        std::string out;
        std::string err;
        std::int32_t status = 0;
    };

    // Starts `path` (no PATH search) with argv = path + args, exactly the given
    // environment, and `cwd` as working folder. The child inherits no
    // descriptor other than 0, 1 and 2. Throws ProcessError "Could not open the
    // pipes for a child program (error N), so nothing was started." or "Could
    // not start <name> (error N)."
    static std::shared_ptr<Subprocess> spawn(const std::string& path, const std::vector<std::string>& args,
                                             const std::map<std::string, std::string>& env,
                                             const std::string& cwd);

    // What a run keeps of each output: past it the run ends the child's group
    // as on a stop (Result::overflowed). No answer of the tools we run comes
    // near it; a program that prints without end must not fill the memory.
    static constexpr std::size_t outputLimit = 8 * 1024 * 1024;

    // Blocks the calling thread until the child is reaped and both outputs are
    // closed (or the drain limit after the exit passed), writing the input
    // without blocking on the same loop: when the run ends, whatever of the
    // input is still unwritten is dropped and the child's input closed, and
    // whatever is left of the child's process group gets SIGKILL. Never throws.
    // The input is read in place, never copied; it must outlive the call.
    Result runToEnd(std::optional<std::string_view> input, double timeout, double grace, double drain,
                    std::size_t limit = outputLimit);

    // runToEnd with grace 3 s and drain 2 s; a stop of `stop` (also one already
    // requested) becomes requestStop().
    Result run(std::optional<std::string_view> input, double timeout, std::stop_token stop = {});

    // Asks the run loop to end the child's group. Any thread, any time.
    void requestStop();

    // Spawns in the temporary folder, runs without input (grace 3 s, drain 2 s)
    // and decodes both outputs as UTF-8 (invalid bytes become U+FFFD). Throws
    // only the errors of spawn.
    static Capture captureAll(const std::string& path, const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env, double timeout,
                              std::stop_token stop = {});
    // As captureAll with the process's own environment; standard output only.
    static std::string capture(const std::string& path, const std::vector<std::string>& args, double timeout,
                               std::stop_token stop = {});

    // Writing to a child that closed its input must fail with EPIPE instead of
    // ending the program: the entry point calls this once at start-up (spawn
    // calls it too, so the library is safe on its own).
    static void ignoreSIGPIPE();

    // The process's own environment as a map.
    static std::map<std::string, std::string> currentEnvironment();

    pid_t pid() const { return pid_; }

    ~Subprocess();
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

private:
    Subprocess(pid_t pid, int inFD, int outFD, int errFD)
        : pid_(pid), inFD_(inFD), outFD_(outFD), errFD_(errFD) {}
    void signalGroup(int sig);

    pid_t pid_;
    int inFD_;
    int outFD_;
    int errFD_;
    std::mutex lock_;
    bool stopFlag_ = false;
    bool reaped_ = false;
};

// UTF-8 decoding with every invalid sequence replaced by U+FFFD. Valid text
// given as a temporary is handed back without a copy.
std::string decodeUTF8Lossy(const std::string& bytes);
std::string decodeUTF8Lossy(std::string&& bytes);

}  // namespace stillbrook
