#pragma once
#include <string>

#include "stillbrook/platform/ErrorBase.h"

namespace stillbrook {

// A child program that could not be started: its pipes could not be opened,
// or the program is missing or may not be run. One complete sentence; nothing
// of the child ran.
class ProcessError : public Error {
public:
    explicit ProcessError(const std::string& description) : Error(description) {}
};

}  // namespace stillbrook
