#pragma once
// The values of the keyword part a screen names: the first run's job kind,
// the section its suggestions go to, and what it says when it finds nothing.
#include <string_view>

namespace stillbrook {

inline constexpr std::string_view firstRunKind = "firstrun";
inline constexpr std::string_view suggestedSection = "suggested";
inline constexpr std::string_view firstRunNothingFound =
    "No phrases found in your listing or in Apple's suggestions for it. Type a phrase people search for "
    "in the "
    "field above, or try again.";
inline constexpr std::string_view firstRunUnreachable =
    "Apple's store did not answer, so your listing could not be read. Check the connection and try "
    "again.";

}  // namespace stillbrook
