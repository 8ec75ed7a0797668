#pragma once
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace stillbrook {

// Finds the AI command-line tools in the folders where such programs are
// installed, then (only when they are not there) through the user's login
// shell, and builds the search path their child processes get. Remembers every
// answer until refresh().
class AILocator {
public:
    // `shell` defaults to the process's SHELL variable (absent when unset).
    explicit AILocator(std::string home);
    AILocator(std::string home, std::optional<std::string> shell);

    // The process-wide locator: the user's home folder and $SHELL.
    static std::shared_ptr<AILocator> shared();

    // Full path of an executable file named `name`, or nothing. May run the
    // login shell (blocking up to about 7.5 s) on the first question.
    std::optional<std::string> path(const std::string& name);
    // The fixed folders, then nvm's Node versions newest first. Built afresh.
    std::vector<std::string> knownDirectories() const;
    // Asks the login shell `command -v name`; only for names of [A-Za-z0-9_-].
    std::optional<std::string> fromLoginShell(const std::string& name);
    // The login shell's PATH, asked at most once until refresh().
    std::optional<std::string> loginShellPATH();
    // The PATH for a child: the tool's own folder, the fixed folders, the login
    // shell's folders (once asked), the process's own PATH; no repeats.
    std::string environmentPATH(const std::optional<std::string>& toolPath);
    // Forgets every remembered answer.
    void refresh();

    const std::string& home() const { return home_; }
    const std::optional<std::string>& shell() const { return shell_; }
    void setAskShell(bool value) { askShell_ = value; }
    bool askShell() const { return askShell_; }

    // The tool-name rule of the shell question: ASCII letters, digits, - and _.
    static bool safeToolName(const std::string& name);
    // An existing non-folder the user may execute.
    static bool isExecutableFile(const std::string& path);

private:
    std::optional<std::string> runShell(const std::string& command);

    std::mutex lock_;
    std::map<std::string, std::optional<std::string>> cache_;
    std::optional<std::string> shellPath_;
    bool shellAsked_ = false;
    std::string home_;
    std::optional<std::string> shell_;
    std::atomic<bool> askShell_{true};
};

// The user's home folder and account name, from the environment or, when it
// lacks them, the password database.
std::string userHomeFolder();
std::string userAccountName();

}  // namespace stillbrook
