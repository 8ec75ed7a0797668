// A stand-in for the AI command-line tools and for a login shell, for tests.
// Its role comes from the name it was started under (argv[0]): "claude",
// "codex", or anything else for a login shell.
//
// Tool roles read their script from $FAKEAI_DIR/<role>.<step>.json, where step
// is "version" (--version), "auth" (auth status), "login" (login status) or
// "run" (a prompt; the n-th prompt reads <role>.run.<n>.json instead when it
// exists), and append one JSON line per call to
// $FAKEAI_DIR/<role>.calls: arguments, environment, working folder, input.
// Script members (all optional): "stdout", "stderr", "exit", "sleep" (seconds,
// before answering), "ignoreTerm", "answer" (codex: written to the file after
// --output-last-message), "background" (start a grandchild that holds stdout
// open and sleeps), "holdInput" (start a grandchild that holds stdin open,
// reads nothing, lets go of stdout and stderr and sleeps), "flood" (print on
// stdout without end), "readInput" (default true); for codex "answerLink" (the
// answer file becomes a link to that path) and "answerFifo" (it becomes a
// FIFO).
//
// The shell role reads $HOME/.fakeshell.json: "commandV" (map from tool name to
// the output of `command -v name`), "printPath" (output of the PATH command),
// "sleep"; it appends each command line to $HOME/.fakeshell.calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// One write on an O_APPEND descriptor: lines of probes that run at the same
// time never interleave.
void appendLine(const std::string& path, const std::string& line) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string text = line + "\n";
    ssize_t n = ::write(fd, text.data(), text.size());
    (void)n;
    ::close(fd);
}

void sleepFor(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

int shellRole(int argc, char** argv) {
    const char* home = std::getenv("HOME");
    std::string base = home ? home : ".";
    std::string command = argc > 2 ? argv[2] : "";
    appendLine(base + "/.fakeshell.calls", command);
    auto script = nlohmann::json::parse(readFile(base + "/.fakeshell.json"), nullptr, false);
    if (script.is_discarded() || !script.is_object()) return 1;
    sleepFor(script.value("sleep", 0.0));
    std::string out;
    if (command.rfind("command -v ", 0) == 0) {
        std::string name = command.substr(11);
        if (script.contains("commandV") && script["commandV"].contains(name)) out = script["commandV"][name];
    } else if (command.rfind("printf", 0) == 0) {
        out = script.value("printPath", "");
    }
    writeAll(1, out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string role = argv[0];
    if (auto slash = role.rfind('/'); slash != std::string::npos) role = role.substr(slash + 1);
    if (role != "claude" && role != "codex") return shellRole(argc, argv);

    const char* dirValue = std::getenv("FAKEAI_DIR");
    std::string dir = dirValue ? dirValue : ".";
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string step = "run";
    if (!args.empty() && args[0] == "--version") step = "version";
    if (!args.empty() && args[0] == "auth") step = "auth";
    if (!args.empty() && args[0] == "login") step = "login";
    std::string scriptFile = dir + "/" + role + "." + step + ".json";
    if (step == "run") {
        // The n-th prompt (counted from 1) reads <role>.run.<n>.json when
        // that file exists, so a test can script a sequence of answers.
        std::string countFile = dir + "/" + role + ".runs";
        int n = std::atoi(readFile(countFile).c_str()) + 1;
        std::ofstream(countFile, std::ios::trunc) << n;
        std::string numbered = dir + "/" + role + ".run." + std::to_string(n) + ".json";
        if (::access(numbered.c_str(), R_OK) == 0) scriptFile = numbered;
    }
    auto script = nlohmann::json::parse(readFile(scriptFile), nullptr, false);
    if (script.is_discarded() || !script.is_object()) script = nlohmann::json::object();

    std::string input;
    if (script.value("readInput", true)) {
        input.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    nlohmann::json env = nlohmann::json::object();
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
    char cwd[4096] = {0};
    if (!::getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    std::vector<int> fds;
    for (int fd = 0; fd < 64; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) fds.push_back(fd);
    }
    nlohmann::json call = {{"args", args},   {"env", env},        {"cwd", cwd},
                           {"stdin", input}, {"pid", ::getpid()}, {"fds", fds}};
    appendLine(dir + "/" + role + ".calls",
               call.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));

    if (script.value("ignoreTerm", false)) ::signal(SIGTERM, SIG_IGN);
    if (script.value("background", false)) {
        pid_t child = ::fork();
        if (child == 0) {
            // Holds stdout open, in the same process group.
            sleepFor(60);
            _exit(0);
        }
        appendLine(dir + "/" + role + ".background", std::to_string(child));
    }
    if (script.value("holdInput", false)) {
        pid_t child = ::fork();
        if (child == 0) {
            int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            sleepFor(60);
            _exit(0);
        }
        appendLine(dir + "/" + role + ".background", std::to_string(child));
    }
    if (script.value("flood", false)) {
        std::string chunk(65536, 'y');
        for (;;) {
            if (::write(1, chunk.data(), chunk.size()) <= 0) return 1;
        }
    }
    sleepFor(script.value("sleep", 0.0));
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "--output-last-message") continue;
        const std::string& file = args[i + 1];
        if (script.contains("answer")) {
            std::ofstream out(file, std::ios::binary);
            out << script["answer"].get<std::string>();
        }
        if (script.contains("answerLink"))
            ::symlink(script["answerLink"].get<std::string>().c_str(), file.c_str());
        if (script.value("answerFifo", false)) ::mkfifo(file.c_str(), 0600);
    }
    writeAll(1, script.value("stdout", ""));
    writeAll(2, script.value("stderr", ""));
    return script.value("exit", 0);
}
