/*
 * Keeps the names and call intervals of each pace in one row, from which the public functions read
 * their answers. A new pace needs a row and a case in preset() as well as a place in allCases, or
 * its raw form cannot be read back.
 */
#include "stillbrook/markets/CheckSpeed.h"

namespace stillbrook {

namespace {

struct Preset {
    std::string_view raw;
    std::string_view label;
    double api;
    double web;
    double hint;
    double play;
};

// The returned reference stays valid, as the rows are static.
const Preset& preset(CheckSpeed speed) {
    static constexpr Preset gentle{"gentle", "Gentle", 5.0, 2.5, 2.0, 6.0};
    static constexpr Preset normal{"normal", "Normal", 3.5, 1.5, 1.2, 4.5};
    static constexpr Preset fast{"fast", "Fast", 3.0, 1.0, 1.0, 3.5};
    switch (speed) {
        case CheckSpeed::gentle:
            return gentle;
        case CheckSpeed::fast:
            return fast;
        // Leaves the switch for the shared return below, so a value outside the enum also gets the
        // normal row.
        case CheckSpeed::normal:
            break;
    }
    return normal;
}

}  // namespace

std::string_view toRaw(CheckSpeed speed) {
    return preset(speed).raw;
}

std::optional<CheckSpeed> checkSpeedFromRaw(std::string_view raw) {
    for (CheckSpeed s : CheckSpeeds::allCases) {
        if (preset(s).raw == raw) return s;
    }
    return std::nullopt;
}

namespace CheckSpeeds {

std::string_view label(CheckSpeed speed) {
    return preset(speed).label;
}
double apiInterval(CheckSpeed speed) {
    return preset(speed).api;
}
double webInterval(CheckSpeed speed) {
    return preset(speed).web;
}
double hintInterval(CheckSpeed speed) {
    return preset(speed).hint;
}
double playInterval(CheckSpeed speed) {
    return preset(speed).play;
}

}  // namespace CheckSpeeds

}  // namespace stillbrook
