/*
 * Turns the values of a template tweak into the labels, readouts and swatch colours that present
 * them, and picks which weights and colours are offered. The functions change no state and can be
 * called in any order. Caption size, tilt and phone size each have a short readout and a worded
 * note, which share the two number helpers below except for the tilt readout, which formats its
 * own sign.
 */
#include "quillmere/templatewrenlow/TweakPanel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "quillmere/composer/ComposerParts.h"

namespace quillmere {

using stillbrook::RGB;
using stillbrook::TemplateManifest;

namespace {

// A value truncated toward zero, with a hyphen-minus for negatives.
QString whole(double value) { return QString::number(static_cast<long long>(std::trunc(value))); }

// Whole percent, rounded half away from zero: 0.29 × 100 lies just below 29
// in binary and must still read 29.
QString percent(double value) { return QString::number(std::llround(value * 100)); }

}  // namespace

// Regular (400) is not offered, though weightName() can name it.
const std::vector<std::int64_t>& TweakPanel::menuWeights() {
    static const std::vector<std::int64_t> weights = {500, 600, 700, 800, 900};
    return weights;
}

QString TweakPanel::weightName(std::int64_t weight) {
    switch (weight) {
        case 400: return "Regular";
        case 500: return "Medium";
        case 600: return "Semibold";
        case 700: return "Bold";
        case 800: return "Heavy";
        case 900: return "Black";
        // A weight without a name shows as its number: 550 gives "550".
        default: return QString::number(weight);
    }
}

std::vector<TemplateManifest::ColorVar> TweakPanel::shownColours(const TemplateManifest& manifest) {
    std::vector<TemplateManifest::ColorVar> out;
    // With six or more colours those with the role "other" are dropped, and at most five of the
    // rest are kept in manifest order. Five colours are all shown, "other" included; seven with
    // two "other" leave five.
    const bool crowded = manifest.colors.size() >= 6;
    for (const auto& colour : manifest.colors) {
        if (crowded && colour.role == "other") continue;
        if (out.size() == 5) break;
        out.push_back(colour);
    }
    return out;
}

QColor TweakPanel::swatchColour(const std::string& value) {
    // Text that is no CSS colour counts as black; a translucent colour is laid over white, as the
    // swatch is opaque.
    const RGB face = RGB::css(value).value_or(RGB::black).over(RGB::white);
    // Clamped first, so the result stays within 0 to 255; 0.5 gives 127.5 and rounds to 128.
    auto channel = [](double c) { return int(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
    return QColor(channel(face.r), channel(face.g), channel(face.b));
}

std::string TweakPanel::startHex(const std::string& value) {
    const auto parsed = RGB::css(value);
    return parsed ? parsed->hex() : std::string("#000000");
}

QString TweakPanel::fontLabel(const stillbrook::TemplateTweak& tweak) {
    return qs(tweak.font.value_or(defaultFont)) + " · " + weightName(tweak.weight.value_or(defaultWeight));
}

QString TweakPanel::fontItemTitle(const stillbrook::TemplateFonts::Choice& choice) {
    return qs(choice.name) + (choice.bundled ? "  (built in)" : "");
}

// Truncated, not rounded: 31.9 reads "31 pt".
QString TweakPanel::captionReadout(double value) { return whole(value) + " pt"; }
QString TweakPanel::captionNote(double value) { return "Caption " + whole(value) + " pt"; }

QString TweakPanel::tiltReadout(double value) {
    QString text = QString::asprintf("%+.0f", value) + QChar(0x00B0);
    // The readout uses the true minus sign, so -12 reads "−12°" and 5 reads "+5°".
    text.replace('-', QChar(0x2212));
    // Zero carries no sign. Only a value rounded to zero can contain "+0", as the format writes no
    // leading zeros.
    text.replace("+0", "0");
    return text;
}

QString TweakPanel::tiltNote(double value) { return "Tilt " + whole(value) + QChar(0x00B0); }
QString TweakPanel::phoneReadout(double value) { return percent(value) + "%"; }
QString TweakPanel::phoneNote(double value) { return "Phone at " + percent(value) + "%"; }

}  // namespace quillmere
