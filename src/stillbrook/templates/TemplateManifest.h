#pragma once
// A template's manifest.json: who and what it is, the slots it fills, its
// colour variables and fonts, the sizes it supports, the safe area of each
// slot and the most lines a slot may take.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/composerbase/ComposerSize.h"

namespace stillbrook {

struct TemplateManifest {
    struct ColorVar {
        std::string name;   // the CSS custom property it sets, "--bg"
        std::string label;  // shown to the user
        std::string value;  // a CSS colour
        std::string role;   // "background", "ink", "sub", "accent" or "other"

        bool operator==(const ColorVar&) const = default;
        nlohmann::json toJson() const;
        static std::optional<ColorVar> fromJson(const nlohmann::json& json);
    };

    std::string id;
    std::string name;
    std::string summary;
    std::int64_t version = 0;
    std::vector<std::string> slots;
    std::vector<ColorVar> colors;
    std::vector<std::string> fonts;                   // font families the CSS uses
    std::optional<std::vector<std::string>> sizes;    // export size ids; absent: every size
    std::map<std::string, std::vector<double>> safe;  // slot -> x1, y1, x2, y2 fractions
    std::optional<std::map<std::string, std::int64_t>> maxLines;
    std::string author;

    bool operator==(const TemplateManifest&) const = default;

    // The first colour variable with exactly that role.
    std::optional<ColorVar> color(std::string_view role) const;
    bool hasSlot(std::string_view slot) const;
    // Whether the template may be drawn at that size: every size when
    // `sizes` is absent, else only the listed ones.
    bool supports(const ComposerSize& size) const;

    nlohmann::json toJson() const;
    // Every key required but "sizes" and "maxLines" (missing or null: absent);
    // a wrong type anywhere fails the whole manifest; other keys are ignored.
    // Values are not judged here.
    static std::optional<TemplateManifest> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook
