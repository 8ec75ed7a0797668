#pragma once
#include <stdexcept>
#include <string>

namespace stillbrook {

// Base of every error the system throws. what() is the error's own text;
// plainSentence() is the one plain sentence the user sees, which is the same
// text unless an error type words it for the user (HTTP status, network
// failure, database). Keeping the wording with each error type lets the
// sentence be made low in the house, with no knowledge of the areas above.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& text) : std::runtime_error(text), text_(text) {}
    explicit Error(const char* text) : std::runtime_error(text), text_(text) {}
    // The whole text: what() stops at a NUL byte that outside input (an MCP
    // argument, a store answer) may have put inside it.
    std::string description() const { return text_; }
    virtual std::string plainSentence() const { return text_; }

private:
    std::string text_;
};

// A failure that ended work which writes as it goes: the cause's sentence
// followed by a sentence on what was written before it, which stays.
class PartlyWrittenError : public Error {
public:
    PartlyWrittenError(const std::string& causeSentence, const std::string& written)
        : Error(causeSentence + " " + written) {}
};

// Thrown when a running task sees its stop token set; the user reads "Stopped".
class CancellationError : public Error {
public:
    CancellationError() : Error("Stopped") {}
};

}  // namespace stillbrook
