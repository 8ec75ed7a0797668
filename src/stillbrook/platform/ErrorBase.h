#pragma once
#include <stdexcept>
#include <string>

namespace stillbrook {

// Base of every error the system throws. what() is the error's own text;
// plainSentence() is the one plain sentence the user sees, which is the same
// text unless an error type words it for the user (HTTP status, network
// failure, database). Keeping the wording with each error type lets the
// sentence be made low in the house, with no knowledge of the areas above.
// It sits on the lowest floor so that the errors of that floor (a child
// program that does not start) are of the same family; model/Error.h gives it
// together with the kinds every area shares.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& text) : std::runtime_error(text), text_(text) {}
    explicit Error(const char* text) : std::runtime_error(text), text_(text) {}
    // The whole text: what() stops at a NUL byte that outside input (an MCP
    // argument, a store answer) may have put inside it.
    std::string description() const { return text_; }
    virtual std::string plainSentence() const { return text_; }
    // The sentence as the cause of work that stopped after writing part of
    // what it was given: an error type whose sentence says that nothing was
    // changed words it for that case.
    virtual std::string sentenceAfterPart() const { return plainSentence(); }

private:
    std::string text_;
};

}  // namespace stillbrook
