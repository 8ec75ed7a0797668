#pragma once
// The check-pace preset that the user picks: how far apart the store client's
// four request pacers space their calls.
#include <array>
#include <optional>
#include <string_view>

namespace stillbrook {

enum class CheckSpeed { gentle, normal, fast };

// "gentle", "normal", "fast"; the stored form of the settings record.
std::string_view toRaw(CheckSpeed speed);
// Exact, case-sensitive: "Normal" gives nothing.
std::optional<CheckSpeed> checkSpeedFromRaw(std::string_view raw);

namespace CheckSpeeds {

// In the order the settings picker shows them.
inline constexpr std::array<CheckSpeed, 3> allCases{CheckSpeed::gentle, CheckSpeed::normal, CheckSpeed::fast};

// "Gentle", "Normal", "Fast".
std::string_view label(CheckSpeed speed);
// Seconds between calls, per service.
double apiInterval(CheckSpeed speed);
double webInterval(CheckSpeed speed);
double hintInterval(CheckSpeed speed);
double playInterval(CheckSpeed speed);

}  // namespace CheckSpeeds

}  // namespace stillbrook
