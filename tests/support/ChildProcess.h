#pragma once
// A program run as a child process whose standard input and output are pipes
// of the test: lines written and read one by one.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
public:
    // Without `env` the child inherits this process's environment.
    explicit ChildProcess(const std::vector<std::string>& argv,
                          const std::optional<std::map<std::string, std::string>>& env = std::nullopt);
    ~ChildProcess();
    void send(const std::string& line);
    // The next line of its standard output; none when nothing arrives in time.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void closeInput();
    pid_t pid() const { return pid_; }
    // Its exit status; -1 when it did not end in time (it is killed then).
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(90));

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
};
