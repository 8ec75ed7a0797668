/*
 * Boils a screenshot down to one background colour, puts that colour into words and judges how far
 * the user's shot differs from its neighbours. ShotTone::of averages the pixels into a coarse
 * grid, takes the fullest colour bucket and hands its mean to the constructor, which derives
 * lightness, saturation and hue. brightness and family turn those numbers into coarse classes;
 * words and looksLike both rest on these, so the text and the comparison agree. StandsOut::judge
 * counts the neighbours that look alike and builds the sentence the user reads.
 */
#include "stillbrook/preview/ShotTone.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace stillbrook {

namespace {

// ShotTone::of names rows and columns of this grid by number, so a change of size must be carried
// into its margin test too.
constexpr int sampleWidth = 12;
constexpr int sampleHeight = 26;

// The average of the source pixels under one cell of a w x h grid laid over
// the picture: a box filter, which keeps a flat band flat.
std::array<double, 3> cellAverage(const RGBAPixels& p, int col, int row) {
    // Integer bounds let neighbouring cells meet without gaps: at 1290 pixels wide, column 0
    // covers 0 to 106 and column 1 starts at 107. A picture narrower than the grid would give
    // empty cells, so each cell takes at least one pixel, which also keeps n above 0.
    const long x0 = static_cast<long>(col) * p.width / sampleWidth;
    const long x1 = std::max(x0 + 1, static_cast<long>(col + 1) * p.width / sampleWidth);
    const long y0 = static_cast<long>(row) * p.height / sampleHeight;
    const long y1 = std::max(y0 + 1, static_cast<long>(row + 1) * p.height / sampleHeight);
    std::array<double, 3> sum{};
    for (long y = y0; y < y1; ++y)
        for (long x = x0; x < x1; ++x) {
            const auto* px = &p.data[(static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                                      static_cast<std::size_t>(x)) *
                                     4];
            for (int c = 0; c < 3; ++c) sum[c] += px[c];
        }
    const double n = static_cast<double>((x1 - x0) * (y1 - y0));
    for (auto& s : sum) s = std::round(s / n);
    return sum;
}

}  // namespace

// A luminance of 0.18 gives L* 49.5, so lightness 0.495. Black skips the saturation division,
// which would be 0 / 0, and greys keep hue 0, which family never reads because their saturation is
// 0.
ShotTone::ShotTone(const RGB& c) : color(c) {
    const double y = c.luminance();
    const double lstar = y > 0.008856 ? 116.0 * std::cbrt(y) - 16.0 : 903.3 * y;
    lightness = lstar / 100.0;
    const double mx = std::max({c.r, c.g, c.b});
    const double mn = std::min({c.r, c.g, c.b});
    saturation = mx == 0 ? 0 : (mx - mn) / mx;
    if (mx != mn) {
        const double d = mx - mn;
        // The strongest channel picks the sector and the other two the place in it. Red 1, green
        // 0, blue 0.5 gives -0.5, then -30 degrees, which wraps to 330.
        double h = mx == c.r ? (c.g - c.b) / d : mx == c.g ? (c.b - c.r) / d + 2 : (c.r - c.g) / d + 4;
        h *= 60;
        if (h < 0) h += 360;
        hue = h;
    }
}

std::optional<ShotTone> ShotTone::of(const RGBAPixels& image) {
    if (!image.valid()) return std::nullopt;
    struct Bucket {
        int count = 0;
        double r = 0, g = 0, b = 0;
    };
    std::array<Bucket, 64> buckets{};
    for (int row = 0; row < sampleHeight; ++row)
        for (int col = 0; col < sampleWidth; ++col) {
            // Below the top six rows only the two outer columns on each side count, so what sits
            // in the middle of the shot has no vote: 72 cells from the top band and 80 from the
            // margins.
            if (row >= 6 && col != 0 && col != 1 && col != 10 && col != 11) continue;
            const auto px = cellAverage(image, col, row);
            const int r = static_cast<int>(px[0]), g = static_cast<int>(px[1]), b = static_cast<int>(px[2]);
            // Each channel falls into one of four steps of 64, so red 200, green 30, blue 90 lands
            // in bucket 3 * 16 + 0 * 4 + 1 = 49.
            auto& bucket = buckets[static_cast<std::size_t>((r / 64) * 16 + (g / 64) * 4 + b / 64)];
            ++bucket.count;
            bucket.r += r;
            bucket.g += g;
            bucket.b += b;
        }
    // On a tie the first bucket wins, so the result is repeatable. The winner holds at least one
    // cell, so the division below is sound.
    const auto& best = *std::max_element(buckets.begin(), buckets.end(),
                                         [](const Bucket& x, const Bucket& y) { return x.count < y.count; });
    const double n = best.count * 255.0;
    return ShotTone(RGB(best.r / n, best.g / n, best.b / n, 1));
}

ShotTone::Brightness ShotTone::brightness() const {
    if (lightness < 0.38) return Brightness::dark;
    if (lightness > 0.72) return Brightness::light;
    return Brightness::mid;
}

std::optional<std::string> ShotTone::family() const {
    // Too grey or too near black to have a nameable hue. Past this point red needs two ranges
    // because it straddles 0 degrees.
    if (!(saturation >= 0.22 && lightness > 0.08)) return std::nullopt;
    if (hue < 15 || hue >= 345) return "red";
    if (hue < 45) return "orange";
    if (hue < 70) return "yellow";
    if (hue < 165) return "green";
    if (hue < 200) return "teal";
    if (hue < 255) return "blue";
    if (hue < 290) return "purple";
    return "pink";
}

std::string ShotTone::words() const {
    const auto band = brightness();
    if (auto f = family()) {
        if (band == Brightness::dark) return "dark " + *f;
        if (band == Brightness::light) return "light " + *f;
        return *f;
    }
    return band == Brightness::dark ? "dark" : band == Brightness::light ? "light" : "grey";
}

// Two shots without a family count as alike when their brightness matches, since two absent values
// compare equal. Class edges are sharp: hues 44 and 46 are orange and yellow, and so differ.
bool ShotTone::looksLike(const ShotTone& other) const {
    return brightness() == other.brightness() && family() == other.family();
}

std::string_view rawValue(ShotTone::Brightness b) {
    switch (b) {
        case ShotTone::Brightness::dark:
            return "dark";
        case ShotTone::Brightness::mid:
            return "mid";
        case ShotTone::Brightness::light:
            return "light";
    }
    return "mid";
}

namespace StandsOut {

std::string_view rawValue(Level level) {
    switch (level) {
        case Level::high:
            return "high";
        case Level::medium:
            return "medium";
        case Level::low:
            return "low";
        case Level::unknown:
            return "unknown";
    }
    return "unknown";
}

std::string_view word(Level level) {
    switch (level) {
        case Level::high:
            return "High";
        case Level::medium:
            return "Medium";
        case Level::low:
            return "Low";
        case Level::unknown:
            return "Not yet";
    }
    return "Not yet";
}

std::pair<Level, std::string> judge(const std::optional<ShotTone>& mine,
                                    const std::vector<ShotTone>& neighbours) {
    // This check must come first, as the count below reads through mine.
    if (!mine) return {Level::unknown, "Your first shot has not loaded yet."};
    if (neighbours.empty()) return {Level::unknown, "No screenshots from the apps around you yet."};
    const std::size_t n = neighbours.size();
    const auto s = static_cast<std::size_t>(std::count_if(
        neighbours.begin(), neighbours.end(), [&](const ShotTone& t) { return mine->looksLike(t); }));
    // One lookalike is tolerated only among three or more neighbours: 1 of 4 is medium, while 1 of
    // 2 and 2 of 4 are low.
    const Level level = s == 0 ? Level::high : (s == 1 && n >= 3) ? Level::medium : Level::low;
    std::string clause;
    if (n == 1) {
        clause = s == 0 ? "The app next to you is not." : "So is the app next to you.";
    } else {
        const std::string group = "the " + std::to_string(n) + " apps around you";
        if (s == 0)
            clause = "None of " + group + " is.";
        else if (s == n)
            clause = "So are all " + std::to_string(n) + " apps around you.";
        else
            clause = std::to_string(s) + " of " + group + " " + (s == 1 ? "is" : "are") + " too.";
    }
    std::string sentence = "Your first shot is " + mine->words() + ". " + clause;
    if (level == Level::low) sentence += " A different background colour would set it apart.";
    return {level, sentence};
}

}  // namespace StandsOut

}  // namespace stillbrook
