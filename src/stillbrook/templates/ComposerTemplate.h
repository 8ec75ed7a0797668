#pragma once
// A screenshot template (manifest and markup) and the values that fill its
// slots for one page.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/templates/ComposerImage.h"
#include "stillbrook/templates/TemplateManifest.h"

namespace stillbrook {

struct ComposerTemplate {
    TemplateManifest manifest;
    std::string html;
    bool builtIn = false;

    bool operator==(const ComposerTemplate&) const = default;
};

struct SlotFill {
    std::string caption;
    std::string subcaption;
    std::string figure;
    std::string figureLabel;
    std::string tag;
    std::string appName;
    std::optional<ComposerImage> screen;
    std::optional<ComposerImage> icon;
    std::map<std::string, std::string> colors;  // CSS custom property -> CSS colour
    std::optional<std::vector<double>> crop;    // x, y, width, height

    bool operator==(const SlotFill&) const = default;
};

namespace ComposerTemplates {

// The built-in template of that id (resource folder templates/<id>/); none
// when the id names none. Ids are lower-case letters, digits and "-".
// Never throws.
std::optional<ComposerTemplate> get(std::string_view id);

// Bytes of a template's HTML that may be checked and rendered (two hundred
// thousand, not 200 KiB).
inline constexpr std::size_t maxBytes = 200000;
// The slot names a placeholder may use, in their declared order.
const std::vector<std::string>& knownSlots();

// The problems of a template's source, empty when it passes: the rules that
// keep a template inside the renderer's sandbox (size, no scripts or event
// handlers, nothing loaded from outside, known slots) and a background
// colour in the manifest. Repeated problems are given once. Never throws.
std::vector<std::string> validateSource(const ComposerTemplate& tpl);

// "<n> KB" for a byte count, rounded up, so a file just over a limit never
// reads as the limit itself.
std::string kilobytes(std::size_t bytes);

}  // namespace ComposerTemplates

}  // namespace stillbrook
