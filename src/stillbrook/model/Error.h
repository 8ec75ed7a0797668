#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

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
    // The sentence as the cause of work that stopped after writing part of
    // what it was given: an error type whose sentence says that nothing was
    // changed words it for that case.
    virtual std::string sentenceAfterPart() const { return plainSentence(); }

private:
    std::string text_;
};

// Two sentences as one text: the first on one line (its line breaks, such as
// those of a quoted statement, become spaces) and ended with a full stop when
// it has no end mark of its own, so that it never runs into the second.
std::string joinSentences(std::string_view first, std::string_view second);

// A failure that ended work which writes as it goes: the cause's sentence
// followed by a sentence on what was written before it, which stays.
class PartlyWrittenError : public Error {
public:
    PartlyWrittenError(const std::string& causeSentence, const std::string& written)
        : Error(joinSentences(causeSentence, written)) {}
};

// A request the system turned down: wrong or missing input, a step not taken
// yet, or a rule the user set (such as the Never-track list). Nothing was
// done for it, and its text is the whole sentence the user reads.
class RefusalError : public Error {
public:
    explicit RefusalError(const std::string& description) : Error(description) {}
};

// Thrown when a running task sees its stop token set; the user reads "Stopped".
class CancellationError : public Error {
public:
    CancellationError() : Error("Stopped") {}
};

}  // namespace stillbrook
