#pragma once
// The log line of a failure that work goes on without: the step is left out,
// the rest runs, and the log says what was left out and why.
#include <exception>
#include <string>

#include "stillbrook/log/Log.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"

namespace stillbrook::facade {

// A stop is no failure: it ends the work on purpose and is not logged.
inline void warnUnlessStopped(const std::string& what, const std::exception& error) {
    if (dynamic_cast<const CancellationError*>(&error)) return;
    Log::warn(what + ": " + PlainError::describe(error));
}

}  // namespace stillbrook::facade
