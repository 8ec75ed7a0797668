#pragma once
// A screenshot template (manifest and markup) and the values that fill its
// slots for one page.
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

}  // namespace ComposerTemplates

}  // namespace stillbrook
