#pragma once
// The dominant background colour of a screenshot in words, and whether the
// user's first screenshot stands out from those of the apps around it.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stillbrook/composerbase/RGB.h"
#include "stillbrook/preview/Squint.h"

namespace stillbrook {

struct ShotTone {
    enum class Brightness { dark, mid, light };

    RGB color;
    double lightness = 0;   // CIE L* / 100
    double saturation = 0;  // HSV
    double hue = 0;         // HSV degrees, 0 up to 360

    bool operator==(const ShotTone&) const = default;

    explicit ShotTone(const RGB& color);
    // The colour of the most common of 64 colour buckets over the top band and
    // side margins of the picture shrunk to 12 x 26; absent for no pixels.
    static std::optional<ShotTone> of(const RGBAPixels& image);

    Brightness brightness() const;
    std::optional<std::string> family() const;
    std::string words() const;
    bool looksLike(const ShotTone& other) const;
};

std::string_view rawValue(ShotTone::Brightness brightness);

namespace StandsOut {

enum class Level { high, medium, low, unknown };

std::string_view rawValue(Level level);
// The word the user reads: "High", "Medium", "Low", "Not yet".
std::string_view word(Level level);

std::pair<Level, std::string> judge(const std::optional<ShotTone>& mine,
                                    const std::vector<ShotTone>& neighbours);

}  // namespace StandsOut

}  // namespace stillbrook
