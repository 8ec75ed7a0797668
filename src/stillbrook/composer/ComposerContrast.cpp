/*
 * Measures how well the text of each slot stands out from the picture behind it. Points on a grid
 * over the slot's boxes are mapped from page units to background pixels, and the slot's colours
 * are compared with each sampled pixel. A low percentile of those ratios becomes the slot's
 * reading; a slot that cannot be measured gets no entry.
 */
#include <algorithm>
#include <cmath>

#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/composerbase/RGB.h"

namespace stillbrook {

namespace {

// Each box gives up to 5 * 14 = 70 points, set at the centres of equal cells: the rows lie at 10%,
// 30%, 50%, 70% and 90% of its height.
constexpr int rowsPerBox = 5;
constexpr int pointsPerRow = 14;

bool insideAny(double x, double y, const std::vector<PageMeasure::Rect>& solids) {
    return std::any_of(solids.begin(), solids.end(), [&](const PageMeasure::Rect& s) {
        return x >= s.x && x <= s.maxX() && y >= s.y && y <= s.maxY();
    });
}

std::vector<RGB> samples(const PageMeasure::Slot& slot, const PageMeasure& measure,
                         const ComposerRenderer::Backdrop& bg, double scale) {
    std::vector<RGB> out;
    const auto boxes = slot.lines.empty() ? std::vector<PageMeasure::Rect>{slot.rect} : slot.lines;
    for (const auto& box : boxes) {
        for (int i = 0; i < rowsPerBox; ++i) {
            const double y = box.y + box.h * (i + 0.5) / rowsPerBox;
            for (int j = 0; j < pointsPerRow; ++j) {
                const double x = box.x + box.w * (j + 0.5) / pointsPerRow;
                if (insideAny(x, y, measure.solids)) continue;
                const double col = std::trunc(scale * x), row = std::trunc(scale * y);
                // Tested while still doubles, and written as a negated condition so that NaN is
                // skipped too; casting such a value to an integer would be undefined.
                if (!(col >= 0 && row >= 0 && col < static_cast<double>(bg.width) &&
                      row < static_cast<double>(bg.height)))
                    continue;
                // The bitmap may hold just a part of the whole background, starting at left and
                // top. Points beyond that part are skipped.
                const auto x0 = static_cast<std::int64_t>(col) - bg.left,
                           y0 = static_cast<std::int64_t>(row) - bg.top;
                if (x0 < 0 || y0 < 0 || x0 >= bg.part.width || y0 >= bg.part.height) continue;
                const auto* p = bg.part.pixel(x0, y0);
                out.emplace_back(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, 1.0);
            }
        }
    }
    return out;
}

}  // namespace

std::map<std::string, double> ComposerRenderer::contrast(const PageMeasure& measure,
                                                         const Bitmap& background) {
    return contrast(measure, Backdrop{background, 0, 0, background.width, background.height});
}

std::map<std::string, double> ComposerRenderer::contrast(const PageMeasure& measure,
                                                         const Backdrop& background) {
    std::map<std::string, double> reading;
    if (background.width < 1 || background.height < 1 || !(measure.width > 0)) return reading;
    // Pixels per page unit, taken from the whole background and not from the part: 1200 pixels for
    // a page 400 wide give 3, so x 10.5 falls in column 31.
    const double scale = static_cast<double>(background.width) / measure.width;
    for (const auto& slot : measure.slots) {
        if (slot.empty) continue;
        std::vector<RGB> colours;
        if (auto c = RGB::css(slot.color)) colours.push_back(*c);
        if (slot.accent)
            if (auto c = RGB::css(*slot.accent)) colours.push_back(*c);
        if (colours.empty()) continue;
        const auto points = samples(slot, measure, background, scale);
        if (points.empty()) continue;
        std::vector<double> ratios;
        ratios.reserve(colours.size() * points.size());
        for (const auto& text : colours)
            for (const auto& sample : points) ratios.push_back(RGB::contrast(text.over(sample), sample));
        std::stable_sort(ratios.begin(), ratios.end());
        const std::size_t n = ratios.size();
        // Close to the worst ratio, but a few stray pixels do not decide. With 140 ratios the
        // index is 4, the fifth lowest; with 33 or fewer it is 0, the lowest.
        const auto at = std::min(n - 1, static_cast<std::size_t>(static_cast<double>(n) * 0.03));
        reading[slot.slot] = ratios[at];
    }
    return reading;
}

}  // namespace stillbrook
