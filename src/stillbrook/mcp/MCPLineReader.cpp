#include "stillbrook/mcp/MCPLineReader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "stillbrook/model/JSON.h"

namespace stillbrook {

namespace {

constexpr std::size_t chunkBytes = 64 * 1024;
// A key is compared only while it is this short: "id" with every letter
// escaped is 14 bytes.
constexpr std::size_t maxKeyBytes = 64;

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether a key, as written with its quotes, names "id".
bool namesId(const std::string& key) {
    if (key == "\"id\"") return true;
    if (key.find('\\') == std::string::npos) return false;
    auto decoded = JSON::object("{" + key + ":0}");
    return decoded && decoded->is_object() && decoded->contains("id");
}

}  // namespace

void MCPLineReader::IdScanner::feed(std::string_view bytes) {
    for (char c : bytes) {
        if (state_ == State::failed) return;
        step(c);
    }
}

void MCPLineReader::IdScanner::endValue() {
    if (keyIsId_) {
        if (valueTooLong_)
            id_.reset();
        else
            id_ = value_;
    }
    value_.clear();
    state_ = State::afterValue;
}

void MCPLineReader::IdScanner::step(char c) {
    switch (state_) {
        case State::start:
            if (c == '{')
                state_ = State::keyOrEnd;
            else if (!blank(c))
                state_ = State::failed;
            return;
        case State::keyOrEnd:
            if (c == '"') {
                key_.assign(1, c);
                keyTooLong_ = false;
                escaped_ = false;
                state_ = State::key;
            } else if (c == '}' && firstKey_) {
                state_ = State::done;
            } else if (!blank(c)) {
                state_ = State::failed;
            }
            return;
        case State::key:
            if (key_.size() < maxKeyBytes)
                key_ += c;
            else
                keyTooLong_ = true;
            if (escaped_) {
                escaped_ = false;
            } else if (c == '\\') {
                escaped_ = true;
            } else if (c == '"') {
                keyIsId_ = !keyTooLong_ && namesId(key_);
                state_ = State::colon;
            }
            return;
        case State::colon:
            if (c == ':')
                state_ = State::valueStart;
            else if (!blank(c))
                state_ = State::failed;
            return;
        case State::valueStart:
            if (blank(c)) return;
            if (c == ',' || c == '}' || c == ']' || c == ':') {
                state_ = State::failed;
                return;
            }
            value_.clear();
            valueTooLong_ = false;
            depth_ = 0;
            inString_ = false;
            escaped_ = false;
            state_ = State::value;
            [[fallthrough]];
        case State::value: {
            bool ends = false;  // the value ends with this character
            if (inString_) {
                if (escaped_)
                    escaped_ = false;
                else if (c == '\\')
                    escaped_ = true;
                else if (c == '"') {
                    inString_ = false;
                    ends = depth_ == 0;
                }
            } else if (c == '"') {
                inString_ = true;
            } else if (c == '{' || c == '[') {
                ++depth_;
            } else if (c == '}' || c == ']' || c == ',' || blank(c)) {
                if (depth_ == 0) {
                    // A number or a word ends before the character that follows it.
                    endValue();
                    step(c);
                    return;
                }
                if (c == '}' || c == ']') ends = --depth_ == 0;
            }
            if (keyIsId_) {
                if (value_.size() < maxIdBytes)
                    value_ += c;
                else
                    valueTooLong_ = true;
            }
            if (ends) endValue();
            return;
        }
        case State::afterValue:
            if (c == ',') {
                firstKey_ = false;
                state_ = State::keyOrEnd;
            } else if (c == '}') {
                state_ = State::done;
            } else if (!blank(c)) {
                state_ = State::failed;
            }
            return;
        case State::done:
            if (!blank(c)) state_ = State::failed;
            return;
        case State::failed:
            return;
    }
}

std::optional<std::string> MCPLineReader::IdScanner::id() const {
    // A number or a word still open at the end of the line ends there, but
    // then the object never closed.
    if (state_ != State::done || !id_) return std::nullopt;
    auto value = JSON::object(*id_);
    if (!value) return std::nullopt;
    // A number is echoed byte for byte, as the parsed request's is.
    if (value->is_number() || value->is_null()) return *id_;
    if (value->is_string()) return JSON::string(*value, false);
    return std::nullopt;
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
    // The room a long line took is given back once it is passed, and grows
    // no further than a line of the limit and a piece need.
    if (had < chunkBytes && buffer_.capacity() > 4 * chunkBytes) buffer_.shrink_to_fit();
    if (had + chunkBytes > buffer_.capacity()) {
        const std::size_t most = max_ < SIZE_MAX - 2 * chunkBytes ? max_ + 2 * chunkBytes : SIZE_MAX;
        // Into a string of its own: a string grown in place takes twice its
        // room whatever is asked.
        std::string grown;
        grown.reserve(std::min(std::max(had + chunkBytes, 2 * buffer_.capacity()), most));
        grown.assign(buffer_);
        buffer_.swap(grown);
    }
    buffer_.resize(had + chunkBytes);
    std::size_t n = source_(buffer_.data() + had, chunkBytes);
    buffer_.resize(had + n);
    if (n == 0) ended_ = true;
    return n > 0;
}

std::optional<MCPLineReader::Line> MCPLineReader::next() {
    Line line;
    // Set once the line is known to be too long: what is dropped of it
    // passes through here first.
    std::optional<IdScanner> scanner;
    const auto drop = [&](std::size_t end) {
        if (!scanner) {
            line.tooLong = true;
            line.text.clear();
            scanner.emplace();
        }
        scanner->feed(std::string_view(buffer_).substr(pos_, end - pos_));
        pos_ = end;
    };
    std::size_t scanned = pos_;
    for (;;) {
        std::size_t end = buffer_.find_first_of("\r\n", scanned);
        if (end != std::string::npos) {
            if (scanner || end - pos_ > max_) {
                drop(end);
                line.id = scanner->id();
            } else {
                line.text.assign(buffer_, pos_, end - pos_);
            }
            pos_ = end + 1;
            return line;
        }
        // No line end yet: drop what is already too long, keep the rest.
        if (scanner || buffer_.size() - pos_ > max_) drop(buffer_.size());
        std::size_t before = buffer_.size() - pos_;
        if (!refill()) {
            if (scanner) {
                line.id = scanner->id();
                return line;
            }
            if (before == 0) return std::nullopt;
            line.text.assign(buffer_, pos_, std::string::npos);
            pos_ = buffer_.size();
            return line;
        }
        scanned = pos_ + before;
    }
}

}  // namespace stillbrook
