/*
 * Finds command line tools by name and builds the PATH they run with. A search goes through a
 * fixed list of install folders first and starts the user's login shell only when these fail.
 * Found paths, failed searches and the shell's PATH are all kept until a refresh, guarded by one
 * lock that is not held while folders are searched or the shell runs. Building the PATH uses the
 * shell's folders only if they were asked for earlier.
 */
#include "stillbrook/ai/AILocator.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "stillbrook/ai/AIText.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/Version.h"
#include "stillbrook/platform/Paths.h"
#include "stillbrook/platform/Subprocess.h"

namespace stillbrook {

namespace {

std::optional<std::string> envValue(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

// Empty parts are dropped: "/a::/b" gives "/a" and "/b". In PATH an empty part would mean the
// current folder.
std::vector<std::string> splitColon(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(':', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        // After the last part this is size + 1, which ends the loop.
        start = end + 1;
    }
    return parts;
}

}  // namespace

std::string userHomeFolder() {
    return platform::userHome().string();
}

std::string userAccountName() {
    if (auto name = platform::accountName()) return *name;
    if (auto user = envValue("USER"); user && !user->empty()) return *user;
    // The numeric id is the last resort, since every process has one.
    return std::to_string(::getuid());
}

AILocator::AILocator(std::string home) : AILocator(std::move(home), envValue("SHELL")) {}

AILocator::AILocator(std::string home, std::optional<std::string> shell)
    : home_(std::move(home)), shell_(std::move(shell)) {}

std::shared_ptr<AILocator> AILocator::shared() {
    static std::shared_ptr<AILocator> instance = std::make_shared<AILocator>(userHomeFolder());
    return instance;
}

bool AILocator::isExecutableFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // Folders usually carry the execute bit too, so access() alone would accept a folder named
    // like the tool.
    if (S_ISDIR(st.st_mode)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

bool AILocator::safeToolName(const std::string& name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

// The order is the priority, because path() takes the first hit.
std::vector<std::string> AILocator::knownDirectories() const {
    std::vector<std::string> dirs = {
        home_ + "/.local/bin",
        home_ + "/.claude/local",
        "/opt/homebrew/bin",
        "/usr/local/bin",
        home_ + "/.npm-global/bin",
        home_ + "/.npm/bin",
        home_ + "/.bun/bin",
        home_ + "/.volta/bin",
        home_ + "/.asdf/shims",
        home_ + "/.local/share/mise/shims",
        home_ + "/Library/pnpm",
        home_ + "/.local/share/pnpm",
        home_ + "/.local/share/fnm/aliases/default/bin",
        home_ + "/Library/Application Support/fnm/aliases/default/bin",
        home_ + "/.yarn/bin",
        "/usr/bin",
    };
    const std::string nvm = home_ + "/.nvm/versions/node";
    std::error_code ec;
    std::filesystem::directory_iterator it(nvm, ec);
    // Having no nvm folder is normal; the fixed list is then the whole answer.
    if (ec) return dirs;
    std::vector<std::string> names;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        names.push_back(it->path().filename().string());
    }
    // Descending by AppVersion::compare, so path() meets the highest-ranked Node folder first.
    // Plain text order would put v9.0.0 ahead of v20.0.0.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return AppVersion::compare(a, b) > 0;
    });
    for (const auto& name : names) dirs.push_back(nvm + "/" + name + "/bin");
    return dirs;
}

std::optional<std::string> AILocator::path(const std::string& name) {
    {
        std::lock_guard guard(lock_);
        // A stored empty answer counts too: a tool once not found stays missing until refresh().
        if (auto it = cache_.find(name); it != cache_.end()) return it->second;
    }
    std::optional<std::string> answer;
    for (const auto& dir : knownDirectories()) {
        std::string candidate = dir + "/" + name;
        if (isExecutableFile(candidate)) {
            answer = candidate;
            break;
        }
    }
    // The shell comes last because starting it can take seconds.
    if (!answer && askShell_) answer = fromLoginShell(name);
    std::lock_guard guard(lock_);
    cache_[name] = answer;
    return answer;
}

std::optional<std::string> AILocator::fromLoginShell(const std::string& name) {
    // The name goes into a shell command line: only plain tool names.
    if (!safeToolName(name)) return std::nullopt;
    auto output = runShell("command -v " + name);
    if (!output) return std::nullopt;
    auto lines = AIText::splitLines(*output);
    // Read from the end, because startup files may print text before the answer. The line must be
    // an absolute path to an executable, which rules out the alias text or bare function name that
    // "command -v" can print.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        std::string line = TextTools::trimBlanks(*it);
        if (!line.empty() && line[0] == '/' && isExecutableFile(line)) return line;
    }
    return std::nullopt;
}

std::optional<std::string> AILocator::runShell(const std::string& command) {
    // SHELL is often unset (under a systemd timer, for one): the login shell
    // of the password database, then the one shell every system has.
    std::string program = "/bin/sh";
    if (shell_ && isExecutableFile(*shell_)) {
        program = *shell_;
    } else if (auto login = platform::loginShell(); login && isExecutableFile(*login)) {
        program = *login;
    }
    // A small fixed environment, so the PATH the shell reports comes from its own startup files
    // and not from this process.
    std::map<std::string, std::string> env = {
        {"HOME", home_},
        {"USER", userAccountName()},
        {"TERM", "dumb"},
        {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"},
    };
    std::shared_ptr<Subprocess> process;
    try {
        process = Subprocess::spawn(program, {"-lic", command}, env, home_);
    } catch (...) {
        // No login shell to ask: the search goes on with the folders it knows.
        return std::nullopt;
    }
    auto result = process->runToEnd(std::nullopt, 6.0, 1.0, 0.5);
    // Whatever was printed before the time limit is dropped, as it may be cut short.
    if (result.timedOut) {
        Log::warn("login shell gave no answer in 6 s");
        return std::nullopt;
    }
    return decodeUTF8Lossy(std::move(result.stdout_));
}

std::optional<std::string> AILocator::loginShellPATH() {
    {
        std::lock_guard guard(lock_);
        // The flag is separate from the value so that a shell that gave no answer is not asked
        // again each time.
        if (shellAsked_) return shellPath_;
    }
    std::optional<std::string> answer;
    if (auto output = runShell("printf '__QM_PATH__%s\\n' \"$PATH\"")) {
        std::size_t start = 0;
        while (start <= output->size()) {
            auto end = output->find('\n', start);
            if (end == std::string::npos) end = output->size();
            std::string line = output->substr(start, end - start);
            // The marker sets the PATH line apart from text printed by startup files; it is 11
            // characters long, hence the substr(11).
            if (line.rfind("__QM_PATH__", 0) == 0) {
                answer = line.substr(11);
                break;
            }
            start = end + 1;
        }
    }
    std::lock_guard guard(lock_);
    shellAsked_ = true;
    shellPath_ = answer;
    return answer;
}

std::string AILocator::environmentPATH(const std::optional<std::string>& toolPath) {
    std::vector<std::string> folders;
    // The tool's own folder goes first, so programs installed beside it win over others of the
    // same name.
    if (toolPath) folders.push_back(std::filesystem::path(*toolPath).parent_path().string());
    for (auto& dir : knownDirectories()) folders.push_back(std::move(dir));
    std::optional<std::string> fromShell;
    {
        std::lock_guard guard(lock_);
        fromShell = shellPath_;
    }
    if (fromShell) {
        for (auto& part : splitColon(*fromShell)) folders.push_back(std::move(part));
    }
    for (auto& part : splitColon(envValue("PATH").value_or(""))) folders.push_back(std::move(part));

    std::string joined;
    std::vector<std::string> seen;
    for (const auto& folder : folders) {
        if (folder.empty()) continue;
        // The first occurrence keeps its place, so a folder listed again by the shell or the
        // process PATH does not change the order.
        if (std::find(seen.begin(), seen.end(), folder) != seen.end()) continue;
        seen.push_back(folder);
        if (!joined.empty()) joined += ':';
        joined += folder;
    }
    return joined;
}

void AILocator::refresh() {
    std::lock_guard guard(lock_);
    cache_.clear();
    // Until loginShellPATH() is called again, environmentPATH() leaves the shell's folders out.
    shellPath_.reset();
    shellAsked_ = false;
}

}  // namespace stillbrook
