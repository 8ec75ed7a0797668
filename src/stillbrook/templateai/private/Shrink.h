#pragma once
// Making a picture smaller while it is read, row by row, so that a large
// picture is never held whole: each pixel of the result is the average of the
// source pixels that fall on it.
#include <cstdint>
#include <vector>

#include "stillbrook/composer/ComposerImageIO.h"

namespace stillbrook::TemplateReferences::detail {

struct Size {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// The size at most `side` on its longest side, the proportions kept; the
// size itself when it is no larger.
Size fitted(std::int64_t width, std::int64_t height, std::int64_t side);

class Shrink {
public:
    Shrink(std::int64_t width, std::int64_t height, Size target);
    // One source row of `width` pixels, three bytes each, rows in order.
    void addRGB(const std::uint8_t* row);
    // One source row of four bytes a pixel, flattened onto white.
    void addRGBA(const std::uint8_t* row);
    Bitmap result() const;

private:
    std::int64_t width_, height_;
    Size target_;
    std::int64_t y_ = 0;
    std::vector<std::int64_t> column_;  // target column of each source column
    std::vector<std::uint32_t> sums_;
    std::vector<std::uint32_t> counts_;
    std::vector<std::uint8_t> flat_;
};

}  // namespace stillbrook::TemplateReferences::detail
