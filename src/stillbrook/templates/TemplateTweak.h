#pragma once
// Adjustments a user lays over a template without touching its code: the
// caption's font, weight, size and position, the phone's tilt and place,
// and whether the phone has its frame. The tweak becomes a short CSS block
// in front of the template's markup when a user template is compiled; the
// template follows the variables it sets (--cap, --top, --tilt, --px, and
// --hs and --hw on the headline .te-h).
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct TemplateTweak {
    std::optional<std::string> font;       // a TemplateFonts choice name
    std::optional<std::int64_t> weight;    // 400...900, a multiple of 100
    std::optional<double> captionSize;     // CSS px on the 6.3" iPhone page, 24...60
    std::optional<std::string> captionAt;  // "top" or "bottom"
    std::optional<double> tilt;            // degrees, -15...15
    std::optional<double> phoneX;          // centre across the page, 0.2...0.8
    std::optional<std::string> device;     // "phone" (framed) or "none" (bare screen)

    bool operator==(const TemplateTweak&) const = default;
    bool empty() const { return *this == TemplateTweak{}; }

    // Every present value brought into its range; unknown fonts, positions
    // and device kinds removed. Never fails.
    TemplateTweak clamped() const;
    // The CSS block of the clamped tweak; empty for an empty tweak.
    std::string css() const;

    // Only present fields are written. Reading: missing or null is absent, a
    // present value of the wrong type fails, other keys are ignored; values
    // are not clamped.
    nlohmann::json toJson() const;
    static std::optional<TemplateTweak> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook
