#pragma once
// Splits a byte stream into request lines without ever holding more than one
// bounded line: a line longer than the limit is skipped to its end and
// reported as too long, so the reader's memory stays bounded whatever arrives.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace stillbrook {

class MCPLineReader {
public:
    struct Line {
        std::string text;      // without its line end; empty when too long
        bool tooLong = false;  // longer than the limit; its bytes were dropped
    };
    // Fills the buffer with up to `size` bytes; returns the count, 0 at the
    // end of input (a read error counts as the end).
    using Source = std::function<std::size_t(char* buffer, std::size_t size)>;

    MCPLineReader(Source source, std::size_t maxLineBytes);
    // Reads from a file descriptor, retrying interrupted reads.
    static Source fromFd(int fd);

    // The next line; none at the end of input. A last line without a line
    // end still counts. LF, CR and CRLF end a line (CRLF gives one empty line
    // more, which readers skip as blank).
    std::optional<Line> next();

private:
    bool refill();

    Source source_;
    std::size_t max_;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool ended_ = false;
};

}  // namespace stillbrook
