#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "stillbrook/platform/ErrorBase.h"

namespace stillbrook {

// Two sentences as one text: the first on one line (its line breaks, such as
// those of a quoted statement, become spaces) and ended with a full stop when
// it has no end mark of its own, so that it never runs into the second.
std::string joinSentences(std::string_view first, std::string_view second);

// The text as a sentence someone reads: ended with a full stop unless it
// ends with one, a question mark or an exclamation mark already. Every
// refusal and every error's sentence is made through it, so that none can
// forget its stop.
std::string asSentence(std::string_view text);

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
    explicit RefusalError(const std::string& description) : Error(asSentence(description)) {}
};

// Thrown when a running task sees its stop token set; the user reads "Stopped".
class CancellationError : public Error {
public:
    CancellationError() : Error("Stopped") {}
};

}  // namespace stillbrook
