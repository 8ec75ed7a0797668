#pragma once
// Splits a byte stream into request lines without ever holding more than one
// bounded line: a line longer than the limit is skipped to its end and
// reported as too long, so the reader's memory stays bounded whatever arrives.
// What a skipped line gives its id is read in passing, a few bytes at most
// kept, so that its refusal reaches the client that waits for it.
#include <cstddef>
#include <cstdint>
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
        // For a line too long: its top-level "id" value as written (the last
        // one where it is given twice, as the parser keeps it), when the line
        // is shaped as one object and the id is at most `maxIdBytes` long.
        std::optional<std::string> id;
    };
    // Fills the buffer with up to `size` bytes; returns the count, 0 at the
    // end of input (a read error counts as the end).
    using Source = std::function<std::size_t(char* buffer, std::size_t size)>;
    // The longest id value read from a line too long.
    static constexpr std::size_t maxIdBytes = 1024;

    MCPLineReader(Source source, std::size_t maxLineBytes);
    // Reads from a file descriptor, retrying interrupted reads.
    static Source fromFd(int fd);

    // The next line; none at the end of input. A last line without a line
    // end still counts. LF, CR and CRLF end a line (CRLF gives one empty line
    // more, which readers skip as blank).
    std::optional<Line> next();

    // Reads a line's top-level "id" from its bytes fed in pieces, keeping
    // only the id and one key: nesting is counted, not followed, so neither
    // depth nor length costs more than a counter. Inner values are passed
    // over, not checked; the object's own frame (keys, colons, commas, the
    // closing brace) must stand.
    class IdScanner {
    public:
        void feed(std::string_view bytes);
        // The id's text once the whole line was fed; none when the line is
        // no object, or its id is too long or no number, text or null.
        std::optional<std::string> id() const;

    private:
        enum class State { start, keyOrEnd, key, colon, valueStart, value, afterValue, done, failed };
        void step(char c);
        void endValue();
        State state_ = State::start;
        bool firstKey_ = true;
        bool escaped_ = false;
        bool inString_ = false;
        std::uint64_t depth_ = 0;
        bool valueIsScalar_ = false;
        std::string key_;
        bool keyTooLong_ = false;
        bool keyIsId_ = false;
        std::string value_;
        bool valueTooLong_ = false;
        std::optional<std::string> id_;
    };

private:
    bool refill();

    Source source_;
    std::size_t max_;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool ended_ = false;
};

}  // namespace stillbrook
