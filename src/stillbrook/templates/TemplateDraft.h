#pragma once
// A template proposal read from loosely written JSON but not yet judged: an
// AI answer or an exchange file. The manifest may come as JSON text or an
// object, with its colours as a map or a list and some fields left out;
// `from` turns it into a proper manifest and a clamped tweak, or refuses it.
// The caller runs TemplateValidator (and, for AI drafts, the render check).
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "stillbrook/templates/TemplateManifest.h"
#include "stillbrook/templates/TemplateTweak.h"

namespace stillbrook {

struct TemplateDraft {
    TemplateManifest manifest;
    std::string html;
    TemplateTweak tweak;  // clamped; empty when none was given or it did not read
    std::string note;

    bool operator==(const TemplateDraft&) const = default;

    // None when no manifest object can be had (absent, unreadable text, not
    // an object), when its compact JSON exceeds
    // TemplateValidator::maxManifestBytes, when it does not decode after the
    // defaults are added, or when `html` is not a non-empty text. A bad tweak
    // never costs the draft: it becomes the empty tweak. Pure.
    static std::optional<TemplateDraft> from(const std::optional<nlohmann::json>& manifest,
                                             const std::optional<nlohmann::json>& html,
                                             const std::optional<nlohmann::json>& tweak,
                                             const std::string& note);
};

}  // namespace stillbrook
