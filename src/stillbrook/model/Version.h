#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stillbrook {

// The program's own version, fixed at build time, and the rule that orders
// version strings (used to sort tool folders named after versions).
namespace AppVersion {

// `short` is a C++ keyword, hence the trailing underscore.
inline constexpr std::string_view short_ = "1.1.0";
inline constexpr int build = 10;
// "1.1.0 (10)"
std::string display();

// The numeric parts of a version string: "v1.2-beta" gives {1, 2}.
std::vector<std::int64_t> parts(std::string_view text);
// -1 when a is older than b, 0 when the same, 1 when newer.
int compare(std::string_view a, std::string_view b);

}  // namespace AppVersion
}  // namespace stillbrook
