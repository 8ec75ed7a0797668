#pragma once
#include <string>

namespace stillbrook {

// A wait as people read it: "45 s", "3 min", "2 h 05 min". The governor's
// slow-down lines and a job's time-left estimate both use it.
std::string durationText(long long seconds);

}  // namespace stillbrook
