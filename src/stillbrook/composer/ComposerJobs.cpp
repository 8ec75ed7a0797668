/*
 * Turns one shot into a render job by picking a template, copying the language's texts into the
 * fill, choosing a screen image and resolving the colours. Gaps in the content do not stop a plan:
 * a missing caption, a screen borrowed from another language or a phone-shaped screen on an iPad
 * page each add a warning, and the job is still returned. Nothing is drawn here.
 */
#include "stillbrook/composer/ComposerJobs.h"

#include "stillbrook/composer/ComposerColors.h"
#include "stillbrook/composerbase/CaptionMarkup.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook::ComposerJobs {

namespace {

// An iPad page falls back to the phone screen when its own yields no image; other pages never try
// the iPad one.
std::optional<ComposerImage> pick(const std::optional<ShotText>& text, bool ipadPage,
                                  const ScreenFiles& files) {
    if (!text) return std::nullopt;
    if (ipadPage)
        if (auto image = files.image(text->screenIpad)) return image;
    return files.image(text->screen);
}

}  // namespace

std::optional<ShotText> text(const Shot& shot, const std::string& locale) {
    auto it = shot.texts.find(locale);
    if (it == shot.texts.end()) return std::nullopt;
    return it->second;
}

std::string shortName(std::string_view name) {
    // Separators are tried in list order, not by their place in the name: "Tide - Log: Pro" gives
    // "Tide - Log".
    for (std::string_view sep : {":", " \u2013 ", " - ", " | ", " \u2014 "}) {
        const auto at = name.find(sep);
        if (at == std::string_view::npos) continue;
        // A head that is too short moves on to the next separator: "Go: Chess - Online" gives "Go:
        // Chess".
        if (CaptionMarkup::characters(name.substr(0, at)).size() >= 3)
            return TextTools::trimSpaces(name.substr(0, at));
    }
    return std::string(name);
}

std::optional<PlannedRender> plan(const ShotSet& set, const Shot& shot, const std::string& locale,
                                  const ComposerSize& size, const ComposerContext& ctx,
                                  std::optional<std::int64_t> pixelWidth, bool runChecks) {
    const std::string templateId = size.single ? "feature" : set.templateId(shot);
    auto tpl = ComposerTemplates::get(templateId);
    if (!tpl) tpl = ComposerTemplates::get("bold");
    if (!tpl) return std::nullopt;
    PlannedRender planned;
    // With no locales in the set this equals `locale`, which turns the screen fallback below off.
    const std::string fallback = set.locales.empty() ? locale : set.locales.front();
    const ShotText t = text(shot, locale).value_or(ShotText{});
    SlotFill fill;
    fill.caption = t.caption;
    fill.subcaption = t.subcaption;
    fill.figure = t.figure;
    fill.figureLabel = t.figureLabel;
    fill.tag = t.tag;
    fill.appName = shortName(ctx.appName);
    fill.icon = ctx.icon;
    fill.crop = shot.options.crop;
    const std::string language = Locales::languageName(locale);
    if (TextTools::trimSpaces(t.caption).empty() && tpl->manifest.hasSlot("caption"))
        planned.notes.emplace_back(ComposerIssue::Level::warn, "caption",
                                   "No caption in " + language + " yet.", "caption");
    const bool ipadPage = size.canvasClass() == "pad";
    fill.screen = pick(t, ipadPage, ctx.files);
    if (!fill.screen && locale != fallback) {
        // Noted only when the fallback has an image; otherwise the screen stays empty without a
        // note from here.
        if ((fill.screen = pick(text(shot, fallback), ipadPage, ctx.files)))
            planned.notes.emplace_back(
                ComposerIssue::Level::warn, "screen-fallback",
                "No " + language + " screen; the " + Locales::languageName(fallback) + " one is used.",
                "screen");
    }
    // Judged by shape, also for a borrowed screen: 1290 x 2796 gives 2.17 and warns, 2048 x 2732
    // gives 1.33 and does not. The width test comes first so that zero is never divided by.
    if (ipadPage && fill.screen &&
        (fill.screen->width < 1 ||
         static_cast<double>(fill.screen->height) / static_cast<double>(fill.screen->width) >= 1.5)) {
        const std::string subject = size.group.find("iPad") != std::string::npos ? "iPad" : size.name;
        planned.notes.emplace_back(ComposerIssue::Level::warn, "screen-tablet",
                                   subject + " uses an iPhone screen. Add an iPad screen for a truer shot.",
                                   "screen");
    }
    fill.colors = ComposerColors::resolve(tpl->manifest, set.overrides(shot));
    planned.job = ComposerRenderer::Job{*tpl, std::move(fill), size, locale, pixelWidth, runChecks};
    return planned;
}

}  // namespace stillbrook::ComposerJobs
