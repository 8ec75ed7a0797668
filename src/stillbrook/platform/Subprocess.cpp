#include "stillbrook/platform/Subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "stillbrook/platform/ProcessError.h"

extern char** environ;

namespace stillbrook {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t kReadBufferSize = 65536;

void closeFD(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Moves a descriptor above stderr (keeping close-on-exec), so that the child's
// dup2 onto 0, 1 and 2 never meets one of our own pipe ends there.
int liftAboveStderr(int fd) {
    if (fd > 2) return fd;
    int lifted = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return lifted;
}

bool makePipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    fds[0] = liftAboveStderr(fds[0]);
    fds[1] = liftAboveStderr(fds[1]);
    if (fds[0] < 0 || fds[1] < 0) {
        int saved = errno;
        if (fds[0] >= 0) ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
        errno = saved;
        return false;
    }
    return true;
}

std::string lastComponent(const std::string& path) {
    auto name = std::filesystem::path(path).filename().string();
    return name.empty() ? path : name;
}

// The UTF-8 sequence that starts at i: its length when it is well-formed, or
// the length of its maximal ill-formed part (at least 1), which stands as one
// U+FFFD: a broken sequence is replaced once, up to the first byte that cannot
// continue it.
struct Sequence {
    std::size_t length;
    bool valid;
};

Sequence sequenceAt(const unsigned char* s, std::size_t n, std::size_t i) {
    unsigned char c = s[i];
    if (c < 0x80) return {1, true};
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return {1, false};
    }
    for (std::size_t j = 1; j < len; ++j) {
        if (i + j >= n) return {j, false};
        unsigned char b = s[i + j];
        if (b < (j == 1 ? lo : 0x80) || b > (j == 1 ? hi : 0xBF)) return {j, false};
    }
    return {len, true};
}

bool validUTF8(const std::string& bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        Sequence seq = sequenceAt(s, bytes.size(), i);
        if (!seq.valid) return false;
        i += seq.length;
    }
    return true;
}

std::string tempFolder() {
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    if (ec) return "/tmp";
    return dir.string();
}

}  // namespace

void Subprocess::ignoreSIGPIPE() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

std::map<std::string, std::string> Subprocess::currentEnvironment() {
    std::map<std::string, std::string> env;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto eq = text.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        env.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
    }
    return env;
}

std::shared_ptr<Subprocess> Subprocess::spawn(const std::string& path, const std::vector<std::string>& args,
                                              const std::map<std::string, std::string>& env,
                                              const std::string& cwd) {
    ignoreSIGPIPE();
    // Every pipe end starts close-on-exec: a child started at the same moment by
    // another thread must not inherit our pipes (it would hold them open).
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    if (!makePipe(inPipe) || !makePipe(outPipe) || !makePipe(errPipe)) {
        int saved = errno;
        for (int* fd : {&inPipe[0], &inPipe[1], &outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1]})
            closeFD(*fd);
        throw ProcessError("Could not open the pipes for a child program (error " + std::to_string(saved) +
                           "), so nothing was started.");
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // Nothing of ours above stderr reaches the child: not our pipes, and not a
    // descriptor some other part of the program opened without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t defaults;
    sigfillset(&defaults);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attr, &mask);

    std::vector<std::string> argStrings;
    argStrings.reserve(args.size() + 1);
    argStrings.push_back(path);
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (const auto& [key, value] : env) envStrings.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);

    closeFD(inPipe[0]);
    closeFD(outPipe[1]);
    closeFD(errPipe[1]);
    if (rc != 0) {
        closeFD(inPipe[1]);
        closeFD(outPipe[0]);
        closeFD(errPipe[0]);
        throw ProcessError("Could not start " + lastComponent(path) + " (error " + std::to_string(rc) + ").");
    }
    return std::shared_ptr<Subprocess>(new Subprocess(pid, inPipe[1], outPipe[0], errPipe[0]));
}

Subprocess::~Subprocess() {
    closeFD(inFD_);
    closeFD(outFD_);
    closeFD(errFD_);
}

void Subprocess::requestStop() {
    std::lock_guard guard(lock_);
    stopFlag_ = true;
}

void Subprocess::signalGroup(int sig) {
    if (::killpg(pid_, sig) == 0) return;
    bool gone;
    {
        std::lock_guard guard(lock_);
        gone = reaped_;
    }
    // Once reaped the pid may belong to someone else: never signal it alone.
    if (!gone) ::kill(pid_, sig);
}

namespace {

// The child's standard input, written a piece at a time whenever poll says the
// pipe has room, so that a child that never reads (or a grandchild that holds
// the pipe open) cannot block anything: whatever is unwritten when the run
// ends is dropped with the pipe.
class InputFeed {
public:
    InputFeed(int fd, std::optional<std::string_view> input) : fd_(fd) {
        if (input) rest_ = *input;
        if (fd_ < 0) return;
        if (rest_.empty()) {
            closeFD(fd_);  // the child reads end-of-file at once
        } else {
            ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        }
    }
    ~InputFeed() { closeFD(fd_); }
    InputFeed(const InputFeed&) = delete;
    InputFeed& operator=(const InputFeed&) = delete;

    int fd() const { return fd_; }
    // Writes what the pipe takes now; closes it when all is written or the
    // child can no longer read (EPIPE, SIGPIPE being ignored).
    void feed() {
        while (fd_ >= 0) {
            ssize_t n = ::write(fd_, rest_.data(), rest_.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) {
                closeFD(fd_);
                return;
            }
            rest_.remove_prefix(static_cast<std::size_t>(n));
            if (rest_.empty()) closeFD(fd_);
        }
    }

private:
    int fd_;
    std::string_view rest_;
};

// One output of the child, kept up to a limit; what comes past it is read
// and dropped, so the child never blocks on a full pipe while it is ended.
struct OutputStream {
    int fd;
    std::string* kept;
    bool open;
    bool overflowed = false;

    // Reads until the pipe is empty for now, or for at most a few buffers, so
    // that a child writing as fast as we read cannot keep the run loop from
    // its stop rules. A read of zero bytes (end of file) or an error other
    // than EINTR/EAGAIN closes the stream.
    void drain(std::vector<char>& buffer, std::size_t limit) {
        for (int reads = 0; open && reads < 16; ++reads) {
            ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n > 0) {
                std::size_t room = limit - std::min(limit, kept->size());
                std::size_t take = std::min(room, static_cast<std::size_t>(n));
                kept->append(buffer.data(), take);
                if (take < static_cast<std::size_t>(n)) overflowed = true;
            } else if (n == 0) {
                open = false;
            } else if (errno == EINTR) {
                continue;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return;
            } else {
                open = false;
            }
        }
    }
};

}  // namespace

Subprocess::Result Subprocess::runToEnd(std::optional<std::string_view> input, double timeout, double grace,
                                        double drain, std::size_t limit) {
    const auto start = SteadyClock::now();
    auto seconds = [](double s) {
        return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(s));
    };
    const auto deadline = start + seconds(timeout);

    InputFeed in(inFD_, input);
    inFD_ = -1;

    Result result;
    OutputStream streams[2] = {{outFD_, &result.stdout_, outFD_ >= 0},
                               {errFD_, &result.stderr_, errFD_ >= 0}};
    for (auto& stream : streams) {
        if (stream.open) ::fcntl(stream.fd, F_SETFL, ::fcntl(stream.fd, F_GETFL) | O_NONBLOCK);
    }
    std::vector<char> buffer(kReadBufferSize);
    std::optional<SteadyClock::time_point> termAt;
    std::optional<SteadyClock::time_point> drainUntil;
    bool killed = false;
    bool isReaped = false;

    for (;;) {
        pollfd pfds[3];
        nfds_t count = 0;
        for (const auto& stream : streams) {
            if (stream.open) pfds[count++] = {stream.fd, POLLIN, 0};
        }
        if (in.fd() >= 0) pfds[count++] = {in.fd(), POLLOUT, 0};
        if (count > 0) {
            ::poll(pfds, count, 100);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }

        for (auto& stream : streams) stream.drain(buffer, limit);
        in.feed();
        if (!result.overflowed && (streams[0].overflowed || streams[1].overflowed)) {
            result.overflowed = true;
            // Ended as on a stop, unless a stop or the deadline came first.
            if (!termAt && !isReaped) {
                signalGroup(SIGTERM);
                termAt = SteadyClock::now();
            }
        }

        if (!isReaped) {
            int wstatus = 0;
            pid_t got = ::waitpid(pid_, &wstatus, WNOHANG);
            if (got == pid_) {
                isReaped = true;
                {
                    std::lock_guard guard(lock_);
                    reaped_ = true;
                }
                result.status = WIFSIGNALED(wstatus) ? 128 + WTERMSIG(wstatus) : WEXITSTATUS(wstatus);
            } else if (got < 0 && errno == ECHILD) {
                isReaped = true;
                {
                    std::lock_guard guard(lock_);
                    reaped_ = true;
                }
                result.status = -1;
            } else {
                // Still running: the stop rules.
                auto now = SteadyClock::now();
                if (!termAt) {
                    bool flag;
                    {
                        std::lock_guard guard(lock_);
                        flag = stopFlag_;
                    }
                    if (flag || now > deadline) {
                        result.stopped = flag;
                        result.timedOut = !flag;
                        signalGroup(SIGTERM);
                        termAt = now;
                    }
                } else if (!killed && now - *termAt > seconds(grace)) {
                    signalGroup(SIGKILL);
                    killed = true;
                }
                continue;
            }
            // Just reaped: members of a SIGTERM-ed group may still be alive.
            if (termAt && !killed) {
                signalGroup(SIGKILL);
                killed = true;
            }
        }

        if (!streams[0].open && !streams[1].open) break;
        auto now = SteadyClock::now();
        if (!drainUntil) drainUntil = now + seconds(drain);
        if (now > *drainUntil) break;  // something of the child's group still holds a pipe open
    }

    // Whatever of the group outlived the child (a background process holding a
    // pipe, or one that let go of every pipe) ends with the run.
    signalGroup(SIGKILL);
    closeFD(outFD_);
    closeFD(errFD_);
    return result;
}

Subprocess::Result Subprocess::run(std::optional<std::string_view> input, double timeout,
                                   std::stop_token stop) {
    std::stop_callback onStop(stop, [this] { requestStop(); });
    return runToEnd(input, timeout, 3.0, 2.0);
}

Subprocess::Capture Subprocess::captureAll(const std::string& path, const std::vector<std::string>& args,
                                           const std::map<std::string, std::string>& env, double timeout,
                                           std::stop_token stop) {
    auto process = spawn(path, args, env, tempFolder());
    auto result = process->run(std::nullopt, timeout, stop);
    return {decodeUTF8Lossy(std::move(result.stdout_)), decodeUTF8Lossy(std::move(result.stderr_)),
            result.status};
}

std::string Subprocess::capture(const std::string& path, const std::vector<std::string>& args, double timeout,
                                std::stop_token stop) {
    return captureAll(path, args, currentEnvironment(), timeout, stop).out;
}

std::string decodeUTF8Lossy(std::string&& bytes) {
    if (validUTF8(bytes)) return std::move(bytes);
    return decodeUTF8Lossy(static_cast<const std::string&>(bytes));
}

std::string decodeUTF8Lossy(const std::string& bytes) {
    static const std::string replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        Sequence seq = sequenceAt(s, bytes.size(), i);
        if (seq.valid)
            out.append(bytes, i, seq.length);
        else
            out += replacement;
        i += seq.length;
    }
    return out;
}

}  // namespace stillbrook
