#pragma once
// Export planning: one shot of a set, in one language and size, becomes the
// render job the renderer draws, with planning notes for the user.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/composer/ScreenFiles.h"
#include "stillbrook/composer/ShotSet.h"
#include "stillbrook/composerbase/ComposerIssue.h"

namespace stillbrook {

struct ComposerContext {
    std::string appName;
    std::optional<ComposerImage> icon;
    ScreenFiles files;
};

struct PlannedRender {
    ComposerRenderer::Job job;
    std::vector<ComposerIssue> notes;
};

namespace ComposerJobs {

// None only when neither the planned template nor "bold" exists.
std::optional<PlannedRender> plan(const ShotSet& set, const Shot& shot, const std::string& locale,
                                  const ComposerSize& size, const ComposerContext& ctx,
                                  std::optional<std::int64_t> pixelWidth, bool runChecks);
std::optional<ShotText> text(const Shot& shot, const std::string& locale);
// The app name before its first separator (":", " – ", " - ", " | ", " — ")
// that follows at least three characters, trimmed; else the name unchanged.
std::string shortName(std::string_view name);

}  // namespace ComposerJobs

}  // namespace stillbrook
