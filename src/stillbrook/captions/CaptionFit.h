#pragma once
// Whether a caption fits its shot at the size Apple requires (two lines or
// fewer, measured by rendering), and the went-live marks of a set's captions
// in the listing change log.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/composer/ComposerJobs.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/model/ChangeEntry.h"

namespace stillbrook {

class Wrenlow;

struct CaptionFit {
    enum class Kind { fits, long_, unknown, checking };

    Kind kind = Kind::checking;
    int lines = 0;       // fits and long_
    std::string reason;  // unknown

    static CaptionFit fits(int lines) { return {Kind::fits, lines, {}}; }
    static CaptionFit tooLong(int lines) { return {Kind::long_, lines, {}}; }
    static CaptionFit unknown(std::string reason) { return {Kind::unknown, 0, std::move(reason)}; }
    static CaptionFit checking() { return {Kind::checking, 0, {}}; }

    bool ok() const { return kind == Kind::fits; }
    bool operator==(const CaptionFit&) const = default;

    // The verdict of one render: no caption measured is unknown; a failing
    // clip, lines, safe or overlap finding on the caption, a shrink to 0.72 or
    // less, or more than maxLines lines is long; else it fits.
    static CaptionFit from(const std::optional<PageMeasure>& measure,
                           const std::vector<ComposerIssue>& issues, int maxLines);
};

namespace CaptionFitter {

using Render = std::function<ComposerRenderer::Output(const ComposerRenderer::Job&)>;

// Renders the shot with the candidate caption and subline at the required
// size, 402 pixels wide with the checks on, and judges the caption slot.
// Never throws. Blocks while rendering; `render` defaults to the shared
// renderer.
CaptionFit measure(const ShotSet& set, const Shot& shot, const std::string& locale,
                   const std::string& caption, const std::string& subline, const ComposerContext& ctx,
                   const Render& render = {});

}  // namespace CaptionFitter

namespace CaptionHistory {

inline constexpr std::string_view field = "screenshot captions";

// Tracking is on unless the setting "captions.track.<app>" says "off".
bool isTracking(Wrenlow& core, std::int64_t app);
void setTracking(Wrenlow& core, std::int64_t app, bool on);

// "1. Plan your week | 3. Stay on track": each shot's caption in the locale,
// markers removed and trimmed, numbered by its place in the set.
std::string summary(const ShotSet& set, const std::string& locale);

// Logs that the set's captions in the locale went live on that day and
// returns the row's id. When the newest mark of the locale is of the same
// day with the same captions, nothing is written and its id is returned.
std::int64_t markLive(Wrenlow& core, std::int64_t app, const ShotSet& set, const std::string& locale,
                      const std::optional<std::string>& previous, const std::string& date);

// The newest caption mark of the app in the locale; none also when the log
// cannot be read.
std::optional<ChangeEntry> lastMarked(Wrenlow& core, std::int64_t app, const std::string& locale);

}  // namespace CaptionHistory

}  // namespace stillbrook
