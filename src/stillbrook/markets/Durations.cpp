/*
 * Turns seconds into text, rounding to the nearest minute below an hour and cutting to whole
 * minutes from there.
 */
#include "stillbrook/markets/Durations.h"

#include <cstdio>

namespace stillbrook {

std::string durationText(long long s) {
    if (s < 60) return std::to_string(s) + " s";
    // 150 gives (150 + 30) / 60 = 3 min.
    if (s < 3600) return std::to_string((s + 30) / 60) + " min";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lld h %02lld min", s / 3600, (s % 3600) / 60);
    return buf;
}

}  // namespace stillbrook
