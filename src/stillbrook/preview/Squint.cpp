/*
 * Blurs a picture by running three box filters along its rows and columns, one colour channel at a
 * time. boxWidths picks the widths for a sigma, boxLine does a single pass, and blurred moves the
 * data between two float buffers and rounds only at the end.
 */
#include "stillbrook/preview/Squint.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace stillbrook::Squint {

namespace {

// Widths of three boxes whose succession matches a Gaussian of sigma.
std::array<int, 3> boxWidths(double sigma) {
    // For sigma 21.5 the ideal width is 43.01, so lower is 43 and upper 45; m rounds to 3 and all
    // three boxes are 43 wide. Widths stay odd so that each box has a centre pixel.
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double m =
        std::round((12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0));
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i) out[i] = i < m ? lower : upper;
    return out;
}

// One box pass of half-width r along lines of `count` samples, `stride`
// apart, edges clamped. `in` and `out` hold one channel as floats.
void boxLine(const float* in, float* out, int count, int stride, int r) {
    // A running sum adds the sample entering the box and drops the one leaving it. The leaving
    // sample is read after its place in out was written, so in and out must not overlap.
    const float scale = 1.0f / static_cast<float>(2 * r + 1);
    auto at = [&](int i) { return in[static_cast<std::ptrdiff_t>(std::clamp(i, 0, count - 1)) * stride]; };
    float sum = 0;
    for (int i = -r; i <= r; ++i) sum += at(i);
    for (int i = 0; i < count; ++i) {
        out[static_cast<std::ptrdiff_t>(i) * stride] = sum * scale;
        sum += at(i + r + 1) - at(i - r);
    }
}

}  // namespace

double radius(int pixelWidth) {
    return static_cast<double>(pixelWidth) / 60.0;
}

std::unique_ptr<RGBAPixels> blurred(const RGBAPixels& source) {
    return blurred(source, radius(source.width));
}

std::unique_ptr<RGBAPixels> blurred(const RGBAPixels& source, double sigma) {
    if (!source.valid() || !std::isfinite(sigma)) return nullptr;
    auto out = std::make_unique<RGBAPixels>(source);
    if (sigma <= 0) return out;
    const int w = source.width, h = source.height;
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<float> a(n), b(n);
    const auto boxes = boxWidths(sigma);
    for (int c = 0; c < 4; ++c) {
        for (std::size_t i = 0; i < n; ++i) a[i] = source.data[i * 4 + static_cast<std::size_t>(c)];
        for (int box : boxes) {
            const int r = (box - 1) / 2;
            // Rows go from a to b and columns back from b to a, so each box finds the previous
            // result in a.
            for (int y = 0; y < h; ++y)
                boxLine(&a[static_cast<std::size_t>(y) * w], &b[static_cast<std::size_t>(y) * w], w, 1, r);
            for (int x = 0; x < w; ++x)
                boxLine(&b[static_cast<std::size_t>(x)], &a[static_cast<std::size_t>(x)], h, w, r);
        }
        for (std::size_t i = 0; i < n; ++i)
            out->data[i * 4 + static_cast<std::size_t>(c)] =
                static_cast<std::uint8_t>(std::clamp(std::lround(a[i]), 0L, 255L));
    }
    return out;
}

}  // namespace stillbrook::Squint
