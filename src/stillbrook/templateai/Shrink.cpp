/*
 * Shrinks a picture row by row by averaging the source pixels that fall into each target cell, so
 * the full-size picture need not be held here. Rows go in from top to bottom, RGBA ones flattened
 * onto white first, and add to shared sums and counts that result() divides at the end.
 */
#include <algorithm>
#include <cmath>

#include "stillbrook/templateai/private/Shrink.h"

namespace stillbrook::TemplateReferences::detail {

Size fitted(std::int64_t width, std::int64_t height, std::int64_t side) {
    std::int64_t longest = std::max(width, height);
    if (longest <= side) return {width, height};
    double scale = double(side) / double(longest);
    // At 5000 x 2 with side 1000 the height scales to 0.4 and would round to 0; the floor of 1
    // keeps a drawable row.
    return {std::max<std::int64_t>(1, std::llround(double(width) * scale)),
            std::max<std::int64_t>(1, std::llround(double(height) * scale))};
}

Shrink::Shrink(std::int64_t width, std::int64_t height, Size target)
    : width_(width),
      height_(height),
      target_(target),
      column_(std::size_t(width)),
      sums_(std::size_t(target.width * target.height * 3), 0),
      counts_(std::size_t(target.width * target.height), 0),
      flat_(std::size_t(width * 3)) {
    // Width 10 onto 4 gives columns 0 0 0 1 1 2 2 2 3 3.
    for (std::int64_t x = 0; x < width; ++x) column_[std::size_t(x)] = x * target.width / width;
}

void Shrink::addRGB(const std::uint8_t* row) {
    // A surplus row would map to a target row past the end of sums_.
    if (y_ >= height_) return;
    std::int64_t ty = y_ * target_.height / height_;
    for (std::int64_t x = 0; x < width_; ++x) {
        std::size_t at = std::size_t(ty * target_.width + column_[std::size_t(x)]);
        for (int c = 0; c < 3; ++c) sums_[at * 3 + std::size_t(c)] += row[x * 3 + c];
        ++counts_[at];
    }
    ++y_;
}

void Shrink::addRGBA(const std::uint8_t* row) {
    for (std::int64_t x = 0; x < width_; ++x) {
        const std::uint8_t* p = row + x * 4;
        unsigned a = p[3];
        for (int c = 0; c < 3; ++c) {
            // Adding 127 rounds to nearest; the largest case, 65152 / 255, still gives 255 and
            // fits the byte.
            flat_[std::size_t(x * 3 + c)] = std::uint8_t((p[c] * a + 255 * (255 - a) + 127) / 255);
        }
    }
    addRGB(flat_.data());
}

Bitmap Shrink::result() const {
    Bitmap out;
    out.width = target_.width;
    out.height = target_.height;
    out.rgb.resize(sums_.size());
    for (std::size_t i = 0; i < counts_.size(); ++i) {
        // A cell that got no pixel, as when rows are lacking, comes out black instead of dividing
        // by zero.
        std::uint32_t n = std::max<std::uint32_t>(counts_[i], 1);
        for (int c = 0; c < 3; ++c)
            out.rgb[i * 3 + std::size_t(c)] = std::uint8_t((sums_[i * 3 + std::size_t(c)] + n / 2) / n);
    }
    return out;
}

}  // namespace stillbrook::TemplateReferences::detail
