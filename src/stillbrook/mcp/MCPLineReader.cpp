#include "stillbrook/mcp/MCPLineReader.h"

#include <unistd.h>

#include <cerrno>

namespace stillbrook {

namespace {
constexpr std::size_t chunkBytes = 64 * 1024;
}

MCPLineReader::MCPLineReader(Source source, std::size_t maxLineBytes)
    : source_(std::move(source)), max_(maxLineBytes) {}

MCPLineReader::Source MCPLineReader::fromFd(int fd) {
    return [fd](char* buffer, std::size_t size) -> std::size_t {
        for (;;) {
            ssize_t n = ::read(fd, buffer, size);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) return 0;
        }
    };
}

bool MCPLineReader::refill() {
    if (ended_) return false;
    buffer_.erase(0, pos_);
    pos_ = 0;
    std::size_t had = buffer_.size();
    buffer_.resize(had + chunkBytes);
    std::size_t n = source_(buffer_.data() + had, chunkBytes);
    buffer_.resize(had + n);
    if (n == 0) ended_ = true;
    return n > 0;
}

std::optional<MCPLineReader::Line> MCPLineReader::next() {
    Line line;
    std::size_t scanned = pos_;
    for (;;) {
        std::size_t end = buffer_.find_first_of("\r\n", scanned);
        if (end != std::string::npos) {
            if (!line.tooLong) line.text.assign(buffer_, pos_, end - pos_);
            if (line.text.size() > max_) {
                line.tooLong = true;
                line.text.clear();
            }
            pos_ = end + 1;
            return line;
        }
        // No line end yet: drop what is already too long, keep the rest.
        if (line.tooLong || buffer_.size() - pos_ > max_) {
            line.tooLong = true;
            pos_ = buffer_.size();
        }
        scanned = buffer_.size();
        std::size_t before = buffer_.size() - pos_;
        if (!refill()) {
            if (line.tooLong) return line;
            if (before == 0) return std::nullopt;
            line.text.assign(buffer_, pos_, std::string::npos);
            pos_ = buffer_.size();
            return line;
        }
        scanned = pos_ + before;
    }
}

}  // namespace stillbrook
