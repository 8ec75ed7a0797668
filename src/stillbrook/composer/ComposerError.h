#pragma once
#include <string>

#include "stillbrook/model/Error.h"

namespace stillbrook {

// A refusal of the composer's file handling (screen image store, export),
// whose text is the whole sentence the user reads.
class ComposerError : public Error {
public:
    explicit ComposerError(const std::string& sentence) : Error(sentence) {}
};

}  // namespace stillbrook
