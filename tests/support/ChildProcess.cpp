#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::optional<std::map<std::string, std::string>>& env) {
    int in[2], out[2];
    // Close-on-exec, so that a child started later holds none of this one's
    // pipe ends (its reader would never see the end of its input); the
    // copies placed on the child's standard input and output stay open.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envText;
    std::vector<char*> envp;
    if (env) {
        for (const auto& [name, value] : *env) envText.push_back(name + "=" + value);
        for (auto& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    // Started by spawn, never by a bare fork: a test program has threads
    // (Qt's, the sanitizers'), and a forked copy of it that did anything but
    // exec at once would inherit them half-stopped; under ThreadSanitizer it
    // is refused outright.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    char** environment = env ? envp.data() : environ;
    // A bare name is looked up on PATH, as a shell would.
    bool onPath = argv.front().find('/') == std::string::npos;
    int failed = onPath ? posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environment)
                        : posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        pid_ = -1;
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        throw std::runtime_error("cannot start " + argv.front());
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
}

ChildProcess::~ChildProcess() {
    closeInput();
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
}

void ChildProcess::send(const std::string& line) {
    std::string bytes = line + "\n";
    std::size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = write(in_, bytes.data() + off, bytes.size() - off);
        if (n <= 0) throw std::runtime_error("the child's input is closed");
        off += static_cast<std::size_t>(n);
    }
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[65536];
        ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

void ChildProcess::closeInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}
