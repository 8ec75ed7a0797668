#pragma once
#include <string>

#include "stillbrook/model/Error.h"

namespace stillbrook {

// The error of the AI runs: one complete sentence, shown to the user
// unchanged. A child program that cannot start is a ProcessError
// (platform/ProcessError.h); an AI run turns it into this one. Header-only so that areas which only
// need to recognise or throw it do not link the ai library.
class AIError : public Error {
public:
    explicit AIError(std::string description) : Error(description), description_(std::move(description)) {}

    // The sentence itself (same text as what()).
    const std::string& description() const { return description_; }

private:
    std::string description_;
};

}  // namespace stillbrook
