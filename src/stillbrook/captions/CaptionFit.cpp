/*
 * Judges whether a caption fits its screenshot by rendering it on a copy of the shot and reading
 * the measured caption slot and the reported issues. The verdict is fits, too long or unknown, the
 * last covering a missing plan, a missing measurement and a failed render.
 */
#include <algorithm>

#include "stillbrook/captions/CaptionFit.h"
#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/model/PlainError.h"

namespace stillbrook {

CaptionFit CaptionFit::from(const std::optional<PageMeasure>& measure,
                            const std::vector<ComposerIssue>& issues, int maxLines) {
    if (!measure) return unknown("not measured");
    auto slot = std::find_if(measure->slots.begin(), measure->slots.end(),
                             [](const PageMeasure::Slot& s) { return s.slot == "caption"; });
    if (slot == measure->slots.end()) return unknown("not measured");
    int lines = static_cast<int>(slot->lineCount);
    // Only a failed layout issue on the caption slot settles it here; issues on other slots, at
    // other levels or with other codes are passed over.
    for (const auto& issue : issues) {
        bool layout =
            issue.code == "clip" || issue.code == "lines" || issue.code == "safe" || issue.code == "overlap";
        if (issue.slot == std::optional<std::string>("caption") &&
            issue.level == ComposerIssue::Level::fail && layout) {
            return tooLong(lines);
        }
    }
    // The bound itself is too long: with two lines allowed, fit 0.72 on one line fails while 0.8
    // on two lines passes.
    if (slot->fit <= 0.72 || lines > maxLines) return tooLong(lines);
    return fits(std::max(lines, 1));
}

namespace CaptionFitter {

CaptionFit measure(const ShotSet& set, const Shot& shot, const std::string& locale,
                   const std::string& caption, const std::string& subline, const ComposerContext& ctx,
                   const Render& render) {
    Shot changed = shot;
    ShotText text = changed.texts.count(locale) ? changed.texts.at(locale) : ShotText{};
    text.caption = caption;
    text.subcaption = subline;
    changed.texts[locale] = text;
    // The plan takes both the set and the shot, so the trial text goes into a copy of each and the
    // caller's own stay as they were.
    ShotSet copy = set;
    for (auto& s : copy.shots) {
        if (s.id == shot.id) {
            s = changed;
            break;
        }
    }
    auto plan =
        ComposerJobs::plan(copy, changed, locale, ComposerSizes::requiredSize(), ctx, std::nullopt, true);
    if (!plan) return CaptionFit::unknown("no template");
    ComposerRenderer::Job job = plan->job;
    job.pixelWidth = 402;
    try {
        ComposerRenderer::Output output = render ? render(job) : ComposerRenderer::shared().render(job);
        return CaptionFit::from(output.measure, output.issues, 2);
    } catch (const std::exception& error) {
        return CaptionFit::unknown(PlainError::describe(error));
    } catch (...) {
        return CaptionFit::unknown(PlainError::describe(std::current_exception()));
    }
}

}  // namespace CaptionFitter

}  // namespace stillbrook
