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
    bool builtIn = false;  // from the gallery; false for compiled user templates

    const std::string& id() const { return manifest.id; }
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

// Where the composer finds templates: the built-in gallery from the
// resource folder, the user's templates from the UserTemplates registry,
// and the source rules every template not from the gallery must pass.
namespace ComposerTemplates {

// The built-in ids, in gallery order, and the one built-in never offered:
// the template of single-image sizes (the Google Play feature graphic).
const std::vector<std::string>& builtInIds();
inline constexpr std::string_view featureId = "feature";

// One built-in template from its folder (templates/<id>/manifest.json and
// template.html); none when either file is missing, the manifest does not
// decode strictly or the markup is not UTF-8. Silent.
std::optional<ComposerTemplate> load(std::string_view id);
// Every built-in that loaded, "feature" last; read once per process.
const std::vector<ComposerTemplate>& builtIn();
// The built-ins a user may pick: builtIn() without "feature".
std::vector<ComposerTemplate> gallery();
// The gallery followed by the user's templates (UserTemplates::list order),
// each compiled from its version in use.
std::vector<ComposerTemplate> choices();
// A template by id: a built-in first (so "feature" too), else a registered
// user template; none otherwise. Never throws.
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

// "<n> KB" for a byte count in whole thousands, the remainder dropped (a
// file of 300,001 bytes reads "300 KB").
std::string kilobytes(std::size_t bytes);

}  // namespace ComposerTemplates

}  // namespace stillbrook
