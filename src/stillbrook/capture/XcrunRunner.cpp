/*
 * Runs the tool as a child process once its path proves to be an executable file, and returns both
 * outputs with the exit status.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "stillbrook/capture/SimError.h"
#include "stillbrook/capture/SimRunning.h"
#include "stillbrook/platform/Subprocess.h"

namespace stillbrook {

namespace {

bool executableFile(const std::string& path) {
    struct stat info {};
    // access alone would also accept a directory, where execute permission means it may be
    // entered.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string userHome() {
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

}  // namespace

SimOutput XcrunRunner::run(const std::vector<std::string>& args, double timeout) {
    if (!executableFile(path_)) throw SimError::noXcode();
    auto env = Subprocess::currentEnvironment();
    // A HOME that is already set is kept.
    if (!env.contains("HOME")) env["HOME"] = userHome();
    Subprocess::Capture result = Subprocess::captureAll(path_, args, env, timeout);
    return SimOutput{std::move(result.out), std::move(result.err), result.status};
}

}  // namespace stillbrook
