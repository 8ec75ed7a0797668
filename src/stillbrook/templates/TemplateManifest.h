#pragma once
// A template's manifest.json: the slots it fills, its colour variables, the
// safe area of each slot and the most lines a slot may take.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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

    std::string name;
    std::vector<std::string> slots;
    std::vector<ColorVar> colors;
    std::map<std::string, std::vector<double>> safe;
    std::optional<std::map<std::string, std::int64_t>> maxLines;

    bool operator==(const TemplateManifest&) const = default;

    // The first colour variable with exactly that role.
    std::optional<ColorVar> color(std::string_view role) const;
    bool hasSlot(std::string_view slot) const;

    nlohmann::json toJson() const;
    // "slots" required; "name", "colors" and "safe" default to empty.
    static std::optional<TemplateManifest> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook
