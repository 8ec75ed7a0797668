#pragma once
// Shared helpers of the MCP tests: a reply collector and a pipe fed from text.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "stillbrook/mcp/MCPServer.h"

// Keeps every reply the server writes, in order.
class Collector {
public:
    stillbrook::MCPServer::Writer writer() {
        return [this](const std::string& reply) {
            std::lock_guard lock(lock_);
            lines_.push_back(reply);
            changed_.notify_all();
        };
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(lock_);
        return lines_;
    }
    // Replies come in completion order; tests of several compare them sorted.
    std::vector<std::string> sortedLines() {
        auto all = lines();
        std::sort(all.begin(), all.end());
        return all;
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(lock_);
        return changed_.wait_for(lock, timeout, [&] { return lines_.size() >= count; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// A pipe whose write end is fed the whole text and closed by a thread of its own.
class PipeInput {
public:
    explicit PipeInput(std::string text) {
        if (pipe(fds_) != 0) throw std::runtime_error("pipe");
        feeder_ = std::thread([this, t = std::move(text)] {
            std::size_t off = 0;
            while (off < t.size()) {
                ssize_t n = write(fds_[1], t.data() + off, t.size() - off);
                if (n <= 0) break;
                off += static_cast<std::size_t>(n);
            }
            close(fds_[1]);
        });
    }
    ~PipeInput() {
        feeder_.join();
        close(fds_[0]);
    }
    int readFd() const { return fds_[0]; }

private:
    int fds_[2];
    std::thread feeder_;
};
