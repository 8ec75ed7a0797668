/*
 * Draws a template with sample captions at the sizes it supports and gathers what went wrong into
 * one report. Samples are made from a shot set first, one plan per locale, and kept by the
 * checker; check() then hands them to the static run(), which holds all its state in local
 * variables. The preview sizes draw every sample and the other sizes a small selection, which
 * bounds the number of drawings. The report's own methods filter the gathered issues by level, and
 * their failure lines decide whether a template passes.
 */
#include <algorithm>

#include <fmt/format.h>

#include "stillbrook/composer/ComposerColors.h"
#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/templateai/TemplateChecker.h"
#include "stillbrook/templates/ComposerEngine.h"

namespace stillbrook {

std::vector<ComposerIssue> TemplateCheckReport::failures() const {
    std::vector<ComposerIssue> out;
    for (const auto& i : issues) {
        if (i.level == ComposerIssue::Level::fail) out.push_back(i);
    }
    return out;
}

std::vector<ComposerIssue> TemplateCheckReport::warnings() const {
    std::vector<ComposerIssue> out;
    for (const auto& i : issues) {
        if (i.level == ComposerIssue::Level::warn) out.push_back(i);
    }
    return out;
}

// The same fault usually turns up at several sizes and in several languages. Messages are compared
// as whole text, so two that name different sizes both stay.
std::vector<std::string> TemplateCheckReport::failureLines() const {
    std::vector<std::string> out;
    for (const auto& i : failures()) {
        if (std::find(out.begin(), out.end(), i.message) == out.end()) out.push_back(i.message);
    }
    return out;
}

// A warning with the same code does not count.
bool TemplateCheckReport::failed(std::string_view code) const {
    for (const auto& i : issues) {
        if (i.level == ComposerIssue::Level::fail && i.code == code) return true;
    }
    return false;
}

bool TemplateCheckReport::failed(const std::set<std::string>& codes) const {
    for (const auto& i : issues) {
        if (i.level == ComposerIssue::Level::fail && codes.count(i.code)) return true;
    }
    return false;
}

const std::vector<std::string>& RenderTemplateChecker::previewSizes() {
    static const std::vector<std::string> ids = {"iphone-63", "ipad-13", "play-phone"};
    return ids;
}

RenderTemplateChecker::RenderTemplateChecker(std::vector<TemplateCheckSample> samples, Render render)
    : samples_(std::move(samples)), render_(std::move(render)) {}

TemplateCheckReport RenderTemplateChecker::check(const ComposerTemplate& tpl) const {
    return run(tpl, samples_, render_);
}

namespace {

// Counts what a reader sees as characters, on the plain text of the caption, so an emoji built
// from several code points counts as one.
std::int64_t captionLength(const std::string& caption) {
    return TextTools::graphemeCount(ComposerEngine::plainText(caption));
}

// The required size is preferred; the fallback takes the first built-in one and so needs that list
// not to be empty.
ComposerSize sampleSize() {
    if (auto size = ComposerSizes::byId(ComposerSize::requiredId)) return *size;
    return ComposerSizes::builtIn().front();
}

// The longest caption, then the first Chinese, Japanese or Korean sample and
// the first right-to-left one, each unless already picked.
std::vector<TemplateCheckSample> picked(const std::vector<TemplateCheckSample>& samples) {
    std::vector<TemplateCheckSample> out;
    if (samples.empty()) return out;
    // Starts below any real length, so samples whose captions are all empty still give a longest
    // one, of length 0.
    std::int64_t most = -1;
    for (const auto& s : samples) most = std::max(most, captionLength(s.fill.caption));
    for (const auto& s : samples) {
        if (captionLength(s.fill.caption) == most) {
            out.push_back(s);
            break;
        }
    }
    // Stops at the first match even when that sample is already in the list. If the longest
    // caption is Japanese and is also the first of its group, no Chinese or Korean sample is added
    // in its place, so the selection holds three samples at most.
    auto addFirst = [&](auto wanted) {
        for (const auto& s : samples) {
            if (!wanted(ComposerEngine::language(s.locale))) continue;
            if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
            return;
        }
    };
    addFirst([](const std::string& l) { return l == "ja" || l == "zh" || l == "ko"; });
    addFirst([](const std::string& l) { return ComposerEngine::isRTL(l); });
    return out;
}

}  // namespace

std::vector<TemplateCheckSample> RenderTemplateChecker::samples(const ShotSet& set,
                                                                const ComposerContext& ctx) {
    std::vector<TemplateCheckSample> out;
    if (set.shots.empty()) return out;
    ComposerSize size = sampleSize();
    for (const auto& locale : set.locales) {
        const Shot* chosen = nullptr;
        // With -1 the first shot wins even when it has no text in this locale (length 0). As the
        // set has at least one shot here, `chosen` is never null when it is dereferenced below.
        // The strict comparison keeps the earlier shot on a tie.
        std::int64_t best = -1;
        for (const auto& shot : set.shots) {
            auto text = shot.texts.find(locale);
            std::int64_t length = text == shot.texts.end() ? 0 : captionLength(text->second.caption);
            if (length > best) {
                best = length;
                chosen = &shot;
            }
        }
        auto plan = ComposerJobs::plan(set, *chosen, locale, size, ctx, std::nullopt, true);
        // The caption tested is the planned one, not the shot's own text, so a locale can drop out
        // at this point although a shot was chosen for it.
        if (plan && !plan->job.fill.caption.empty()) out.push_back({locale, plan->job.fill});
    }
    return out;
}

TemplateCheckReport RenderTemplateChecker::run(const ComposerTemplate& tpl,
                                               const std::vector<TemplateCheckSample>& samples,
                                               const Render& render) {
    TemplateCheckReport report;
    std::vector<TemplateCheckSample> few = picked(samples);
    std::set<std::string> drawn;
    auto colors = ComposerColors::resolve(tpl.manifest, {});
    const auto& preview = previewSizes();
    for (const auto& size : ComposerSizes::all()) {
        if (size.single || !tpl.manifest.supports(size)) continue;
        // With ten samples, three preview sizes and five others this makes at most 30 + 15 = 45
        // drawings instead of 80.
        bool everySample = std::find(preview.begin(), preview.end(), size.id) != preview.end();
        const auto& list = everySample ? samples : few;
        for (const auto& sample : list) {
            ComposerRenderer::Job job{tpl, sample.fill, size, sample.locale, 240, true};
            // The samples carry the fill of the user's shots; the colours are replaced by those
            // resolved from this template's manifest, so the contrast measured is the template's
            // own.
            job.fill.colors = colors;
            // Caught per drawing: one that throws becomes a single failure, and the remaining
            // samples and sizes are still tried.
            try {
                ComposerRenderer::Output out = render ? render(job) : ComposerRenderer::shared().render(job);
                report.slowest = std::max(report.slowest, out.drawSeconds);
                // Exactly 2.0 s passes. The message spells the limit out as text, so a change of
                // timeLimit has to change it too.
                if (out.drawSeconds > timeLimit) {
                    report.issues.emplace_back(
                        ComposerIssue::Level::fail, "slow",
                        fmt::format("The template took {:.1f} s to draw on {}; keep it under "
                                    "2 s (fewer shapes and shadows).",
                                    out.drawSeconds, size.name));
                }
                for (const auto& issue : out.issues) {
                    // Findings with these two codes are left out of the report, so they neither
                    // fail a template nor reach the repair prompt.
                    if (issue.code != "screen" && issue.code != "play-words") report.issues.push_back(issue);
                }
                for (const auto& [slot, ratio] : out.contrast) {
                    if (!report.worstContrast || ratio < *report.worstContrast) report.worstContrast = ratio;
                }
                // Reached when the renderer returned, even with issues. One such drawing at any
                // size is enough for the locale to be listed as drawn.
                drawn.insert(sample.locale);
            } catch (...) {
                report.issues.emplace_back(ComposerIssue::Level::fail, "template",
                                           "The template did not draw on " + size.name + ": " +
                                               PlainError::describe(std::current_exception()));
            }
        }
        // Means the size was gone through, not that it passed: it is listed even when its drawings
        // threw.
        report.sizes.push_back(size.id);
    }
    // Walks the samples rather than the set, which is sorted by name, to keep the sample order.
    for (const auto& sample : samples) {
        if (drawn.count(sample.locale)) report.languages.push_back(sample.locale);
    }
    // Raised to a failure after the drawing, whatever level the renderer gave it. Equal messages
    // get the same ending, so failureLines() still merges them.
    for (auto& issue : report.issues) {
        if (issue.code == "font") {
            issue.level = ComposerIssue::Level::fail;
            issue.message += " Use a font from the list.";
        }
    }
    return report;
}

}  // namespace stillbrook
