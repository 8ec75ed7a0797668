#pragma once
// Dotted version numbers: the number parts of a version string are its
// "."-separated pieces that read whole as signed 64-bit decimals; the rest
// are dropped (1.2b.3 -> 1, 3).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stillbrook::VersionMath {

std::vector<std::int64_t> parts(std::string_view version);
// True when a is strictly lower than b; missing parts count as 0.
bool compare(std::string_view a, std::string_view b);
// Padded to three parts and the last raised by one; "1.0" without numbers.
std::string next(std::string_view version);

}  // namespace stillbrook::VersionMath
