#pragma once
// How a simulator command is run: the real tool as a child process, or a
// canned answer. Arguments are those that follow the tool's path.
#include <cstdint>
#include <string>
#include <vector>

namespace stillbrook {

struct SimOutput {
    std::string out;
    std::string err;
    std::int32_t status = 0;
    bool operator==(const SimOutput&) const = default;
};

class SimRunning {
public:
    virtual ~SimRunning() = default;
    // The whole standard output and error and the exit status; `timeout` in
    // seconds. May be called from several threads at once.
    virtual SimOutput run(const std::vector<std::string>& args, double timeout) = 0;
};

// The real tool. Its path is given, so tests can put a script in its place.
class XcrunRunner : public SimRunning {
public:
    static constexpr const char* xcrun = "/usr/bin/xcrun";

    explicit XcrunRunner(std::string path = xcrun) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }

    // Throws SimError::noXcode when the path is no executable file (nothing is
    // started); errors of starting the child pass through.
    SimOutput run(const std::vector<std::string>& args, double timeout) override;

private:
    std::string path_;
};

}  // namespace stillbrook
