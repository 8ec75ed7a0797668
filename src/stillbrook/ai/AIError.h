#pragma once
#include <string>

#include "stillbrook/model/Error.h"

namespace stillbrook {

// The error of the AI runs and of the child-process runner: one complete
// sentence, shown to the user unchanged. Header-only so that areas which only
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
