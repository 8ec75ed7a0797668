/*
 * Turns a template's colours and the user's overrides into the final set, and derives background
 * swatches from an icon colour. resolve merges the two, and only when the user overrides the
 * background does it repair ink, then sub, then accent against it. That order matters: repairInk
 * returns the ink that the other two blend towards. A colour the user chose is never changed by a
 * repair.
 */
#include "stillbrook/composer/ComposerColors.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "stillbrook/templates/TemplateManifest.h"

namespace stillbrook::ComposerColors {

const RGB& darkInk() {
    static const RGB ink = *RGB::css("#10161A");
    return ink;
}

// Keeps the hue, sets the HSL lightness to L and holds the saturation between 0.25 and 0.55. Pure
// red at L 0.36 gets saturation 0.55, so C is 0.72 * 0.55 = 0.396, m is 0.162, and the result is
// (0.558, 0.162, 0.162).
RGB shade(const RGB& c, double L) {
    const double mx = std::max({c.r, c.g, c.b});
    const double mn = std::min({c.r, c.g, c.b});
    const double d = mx - mn;
    double h = 0;
    if (d != 0) {
        double hp;
        if (mx == c.r)
            hp = std::fmod((c.g - c.b) / d, 6.0);
        else if (mx == c.g)
            hp = (c.b - c.r) / d + 2;
        else
            hp = (c.r - c.g) / d + 4;
        h = 60 * hp;
        // fmod keeps the sign, so a red with more blue than green comes out negative: (1, 0, 0.5)
        // gives -30, which becomes 330.
        if (h < 0) h += 360;
    }
    // A grey has no hue or saturation of its own; it keeps hue 0 and this lowest saturation, and
    // so takes a faint red tint.
    double s = 0.25;
    if (d != 0) {
        const double l = (mx + mn) / 2;
        const double s0 = d / (1 - std::fabs(2 * l - 1));
        s = s0 < 0.25 ? 0.25 : std::min(s0, 0.55);
    }
    const double C = (1 - std::fabs(2 * L - 1)) * s;
    const double h60 = h / 60;
    // The sector number modulo 2, which lets X rise from 0 to C and fall back over each 120
    // degrees.
    const double rem = h60 - 2 * std::trunc(h60 / 2);
    const double X = C * (1 - std::fabs(rem - 1));
    const double m = L - C / 2;
    double r = 0, g = 0, b = 0;
    if (h < 60)
        r = C, g = X;
    else if (h < 120)
        r = X, g = C;
    else if (h < 180)
        g = C, b = X;
    else if (h < 240)
        g = X, b = C;
    else if (h < 300)
        r = X, b = C;
    else
        r = C, b = X;
    return RGB(r + m, g + m, b + m, 1);
}

std::vector<std::string> swatches(const std::optional<RGB>& icon) {
    if (!icon) return {"#123526", "#0E1012", "#2F8F5B", "#F6F2E8", "#1B2A4A"};
    return {shade(*icon, 0.14).hex(), "#0E1012", shade(*icon, 0.36).hex(), "#F6F2E8", "#1B2A4A"};
}

namespace {

// A channel × 255 cut toward zero, kept inside a byte so that odd channels
// (far outside 0...1, not finite) still write a plain number.
int truncatedByte(double channel) {
    double v = channel * 255.0;
    if (!std::isfinite(v)) v = v > 0 ? 255 : 0;
    return static_cast<int>(std::clamp(std::trunc(v), -1.0e9, 1.0e9));
}

using Colors = std::map<std::string, std::string>;

// Returns the ink in force even when nothing was repaired. An override stays whatever its
// contrast; otherwise dark ink or white replaces it, whichever stands out more, with white on a
// tie.
RGB repairInk(const TemplateManifest& m, const Colors& overrides, Colors& out, const RGB& bg) {
    const auto inkVar = m.color("ink");
    if (!inkVar) return RGB::white;
    RGB ink = RGB::css(out[inkVar->name]).value_or(RGB::white);
    if (overrides.count(inkVar->name)) return ink;
    if (RGB::contrast(ink.over(bg), bg) < minContrast) {
        ink = RGB::contrast(darkInk(), bg) > RGB::contrast(RGB::white, bg) ? darkInk() : RGB::white;
        out[inkVar->name] = ink.hex();
    }
    return ink;
}

void repairSub(const TemplateManifest& m, const Colors& overrides, Colors& out, const RGB& bg,
               const RGB& ink) {
    const auto subVar = m.color("sub");
    if (!subVar || overrides.count(subVar->name)) return;
    const auto sub = RGB::css(out[subVar->name]);
    if (!sub || RGB::contrast(sub->over(bg), bg) >= minContrast) return;
    double alpha = 1;
    // Tries ink at 72% opacity, then 4 points more each time while below 1, and keeps the first
    // that reads. If none does, alpha stays 1 and sub becomes the full ink.
    for (int k = 0;; ++k) {
        const double t = 0.72 + 0.04 * k;
        if (!(t < 1)) break;
        const RGB candidate(ink.r * t + bg.r * (1 - t), ink.g * t + bg.g * (1 - t),
                            ink.b * t + bg.b * (1 - t), 1);
        if (RGB::contrast(candidate, bg) >= minContrast) {
            alpha = t;
            break;
        }
    }
    out[subVar->name] = fmt::format("rgba({},{},{},{:.2f})", truncatedByte(ink.r), truncatedByte(ink.g),
                                    truncatedByte(ink.b), alpha);
}

void repairAccent(const TemplateManifest& m, const Colors& overrides, Colors& out, const RGB& bg,
                  const RGB& ink) {
    const auto accentVar = m.color("accent");
    if (!accentVar || overrides.count(accentVar->name)) return;
    auto parsed = RGB::css(out[accentVar->name]);
    if (!parsed) return;
    RGB c = *parsed;
    const double alpha = c.a;
    auto composite = [&] {
        return RGB(c.r * alpha + bg.r * (1 - alpha), c.g * alpha + bg.g * (1 - alpha),
                   c.b * alpha + bg.b * (1 - alpha), 1);
    };
    // k only limits the number of steps, so the loop ends even when the contrast is never reached.
    // Each step closes 15% of the remaining gap to the ink: a channel at 0.2 heading for 1 goes to
    // 0.32, then 0.422.
    double k = 0;
    while (RGB::contrast(bg, composite()) < minContrast && k < 1) {
        k += 0.1;
        c = RGB(c.r + (ink.r - c.r) * 0.15, c.g + (ink.g - c.g) * 0.15, c.b + (ink.b - c.b) * 0.15, c.a);
    }
    out[accentVar->name] = c.hex();
}

}  // namespace

Colors resolve(const TemplateManifest& m, const Colors& overrides) {
    Colors out;
    for (const auto& v : m.colors) out[v.name] = v.value;
    // An override counts only if the template has a colour of that name and the value parses;
    // others are dropped silently.
    for (const auto& [name, value] : overrides)
        if (out.count(name) && RGB::css(value)) out[name] = value;
    const auto bgVar = m.color("background");
    if (!bgVar || !overrides.count(bgVar->name)) return out;
    const auto bg = RGB::css(out[bgVar->name]);
    if (!bg) return out;
    const RGB ink = repairInk(m, overrides, out, *bg);
    repairSub(m, overrides, out, *bg, ink);
    repairAccent(m, overrides, out, *bg, ink);
    return out;
}

}  // namespace stillbrook::ComposerColors
