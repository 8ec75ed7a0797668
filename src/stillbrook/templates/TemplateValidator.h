#pragma once
// The rules a template must pass when it does not come from the built-in
// gallery: one the user's AI tool wrote, or one read from an exchange file.
// Every problem is one plain English sentence, shown to the user as it is
// and, for AI-made templates, sent back to the AI as the list of things to
// repair; an empty list means the template passes. Pure functions, safe
// from any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/composerbase/ComposerIssue.h"
#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/templates/TemplateManifest.h"
#include "stillbrook/templates/TemplateTweak.h"

namespace stillbrook::TemplateValidator {

// Bytes of compact JSON a draft's manifest may have.
inline constexpr std::size_t maxManifestBytes = 16000;
// Bytes of a template exchange file.
inline constexpr std::size_t maxFileBytes = 300000;
// Elements a template may have (each opened and closed).
inline constexpr std::size_t maxTags = 1500;
// Seconds one page of a template may take to draw, timed from the moment the
// renderer took a view for it (the wait for a free view does not count).
inline constexpr double drawLimit = 2.0;

// Every problem of the template, each once, in the order found: the source
// rules (ComposerTemplates::validateSource), then the manifest, markup, CSS
// and font rules, then the tweak's font.
std::vector<std::string> validate(const TemplateManifest& manifest, std::string_view html,
                                  const std::optional<TemplateTweak>& tweak = std::nullopt);

// The steps of validate.
std::vector<std::string> manifestProblems(const TemplateManifest& manifest);
std::vector<std::string> markupProblems(std::string_view html, const TemplateManifest& manifest);
// The style texts of the markup: style elements, style attributes, and the
// rest of the markup after a style element that is never closed.
std::vector<std::string> cssParts(std::string_view html);
std::vector<std::string> cssProblems(std::string_view html);
std::vector<std::string> fontProblems(std::string_view css);

// The "slow" failure of a page that took `seconds` to draw at `size`; none
// at or under the limit. The time is written with one decimal.
std::optional<ComposerIssue> slowDraw(double seconds, const ComposerSize& size);

// The fixed sets, exact and case-sensitive.
const std::vector<std::string>& allowedTags();
const std::vector<std::string>& textSlots();
const std::vector<std::string>& roles();
const std::vector<std::string>& reserved();

}  // namespace stillbrook::TemplateValidator
