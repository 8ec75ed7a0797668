#pragma once
// Reads the first-run job's status line: which market's phrase is being
// checked right now, so the keyword map can follow the run from market to
// market.
#include <optional>
#include <string>

#include "stillbrook/model/Job.h"

namespace quillmere::FirstRunLine {

// The lower-case storefront code of a message Checking “phrase” · US; none
// without a job or message, for any other message, or for a code that is no
// storefront.
std::optional<std::string> market(const std::optional<stillbrook::Job>& job);

}  // namespace quillmere::FirstRunLine
