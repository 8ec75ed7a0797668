/*
 * Exercises the template checker without a real renderer. A draft template and a few caption
 * samples go in, the checker turns them into render jobs by size and sample, and FakeRender
 * records each job and answers with the timing, findings or error the test wants. The report that
 * comes back is then checked for its issues, languages, slowest draw and worst contrast, and the
 * recorded jobs show what was drawn and what was skipped. The last test covers the step before
 * that, choosing the samples from a shot set.
 */
#include <gtest/gtest.h>

#include <map>

#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/templateai/TemplateChecker.h"

using namespace stillbrook;

namespace {

// A minimal template with one slot and one colour. Without sizes the manifest sets no limit, and
// the checker takes all sizes that are not single graphics.
ComposerTemplate tpl(std::optional<std::vector<std::string>> sizes = std::nullopt) {
    ComposerTemplate t;
    t.manifest.id = "u-draft";
    t.manifest.name = "Draft";
    t.manifest.slots = {"caption"};
    t.manifest.colors = {{"--bg", "Background", "#102030", "background"}};
    t.manifest.sizes = sizes;
    t.html = "<div data-slot=\"caption\">{{caption}}</div>";
    return t;
}

// The fill's colour differs from the template's "#102030" on purpose, so a test can tell which of
// the two reached the renderer.
TemplateCheckSample sample(const std::string& locale, const std::string& caption) {
    TemplateCheckSample s;
    s.locale = locale;
    s.fill.caption = caption;
    s.fill.colors = {{"--bg", "#FFFFFF"}};
    return s;
}

std::vector<std::string> nonSingleSizes() {
    std::vector<std::string> out;
    for (const auto& size : ComposerSizes::all()) {
        if (!size.single) out.push_back(size.id);
    }
    return out;
}

// Draws nothing: answers with what the test wants for each job.
struct FakeRender {
    std::function<ComposerRenderer::Output(const ComposerRenderer::Job&)> answer =
        [](const ComposerRenderer::Job&) { return ComposerRenderer::Output{}; };
    std::vector<ComposerRenderer::Job> jobs;
    RenderTemplateChecker::Render fn() {
        // The function captures this object, so the fake must outlive the checker that uses it. It
        // looks up the answer at each call, and it records the job first, so a draw that throws is
        // still listed.
        return [this](const ComposerRenderer::Job& job) {
            jobs.push_back(job);
            return answer(job);
        };
    }
};

TEST(Checker, ChecksEverySupportedSizeThatIsNotASingleGraphic) {
    FakeRender fake;
    // Without samples nothing is drawn, but the sizes are still listed; the worst contrast stays
    // unset instead of 0, which would read as a terrible value.
    auto all = RenderTemplateChecker::run(tpl(), {}, fake.fn());
    EXPECT_EQ(all.sizes, nonSingleSizes());
    EXPECT_TRUE(all.issues.empty());
    EXPECT_TRUE(all.languages.empty());
    EXPECT_EQ(all.worstContrast, std::nullopt);
    EXPECT_EQ(all.slowest, 0);
    EXPECT_TRUE(fake.jobs.empty());

    // Here a sample is present, so the missing jobs are due to the size alone: a single graphic is
    // left out even when the template names it.
    auto feature = RenderTemplateChecker::run(tpl(std::vector<std::string>{"play-feature"}),
                                              {sample("en-US", "Plan")}, fake.fn());
    EXPECT_TRUE(feature.sizes.empty());
    EXPECT_TRUE(fake.jobs.empty());
}

TEST(Checker, DrawsWithTheTemplatesOwnColoursAt240PixelsWithChecks) {
    FakeRender fake;
    RenderTemplateChecker checker({sample("en-US", "Plan your week")}, fake.fn());
    checker.check(tpl(std::vector<std::string>{"iphone-63"}));
    ASSERT_EQ(fake.jobs.size(), 1u);
    EXPECT_EQ(fake.jobs[0].pixelWidth, 240);
    EXPECT_TRUE(fake.jobs[0].runChecks);
    // The sample asked for "#FFFFFF"; the template's own default must replace it, so that the
    // draft is judged in its own colours.
    EXPECT_EQ(fake.jobs[0].fill.colors, (std::map<std::string, std::string>{{"--bg", "#102030"}}));
    EXPECT_EQ(fake.jobs[0].locale, "en-US");
}

TEST(Checker, ADrawOverTwoSecondsFailsAsSlow) {
    FakeRender fake;
    fake.answer = [](const ComposerRenderer::Job& job) {
        ComposerRenderer::Output out;
        // One size sits exactly on the limit and passes, the other just above it and fails. The
        // message rounds 2.04 to "2.0 s", while the report keeps the exact value.
        out.drawSeconds = job.size.id == "iphone-63" ? 2.04 : 2.0;
        return out;
    };
    auto report = RenderTemplateChecker::run(tpl(std::vector<std::string>{"iphone-63", "iphone-69"}),
                                             {sample("en-US", "Plan")}, fake.fn());
    EXPECT_DOUBLE_EQ(report.slowest, 2.04);
    ASSERT_EQ(report.issues.size(), 1u);
    EXPECT_EQ(report.issues[0].code, "slow");
    EXPECT_EQ(
        report.issues[0].message,
        "The template took 2.0 s to draw on 6.3\" display; keep it under 2 s (fewer shapes and shadows).");
    EXPECT_TRUE(report.failed("slow"));
}

// The fake gives the same four findings for both sizes. The screen and wording ones are dropped,
// because they concern the shots and not the template, which leaves two per size and four in all.
// The font warning becomes a failure and gets a hint on what to do. failures() keeps all four,
// whereas failureLines() lists each text once, so two remain. The worst contrast is the lowest
// over all parts, 3.2 and not 5.5.
TEST(Checker, KeepsFindingsButScreenAndPlayWordsAndRaisesFontWarnings) {
    FakeRender fake;
    fake.answer = [](const ComposerRenderer::Job&) {
        ComposerRenderer::Output out;
        out.issues = {{ComposerIssue::Level::fail, "screen", "No screen yet."},
                      {ComposerIssue::Level::warn, "play-words", "Play forbids that."},
                      {ComposerIssue::Level::warn, "font", "The font Comic is not installed.", "caption"},
                      {ComposerIssue::Level::fail, "clip", "The caption is cut off.", "caption"}};
        out.contrast = {{"caption", 5.5}, {"subcaption", 3.2}};
        return out;
    };
    auto report = RenderTemplateChecker::run(tpl(std::vector<std::string>{"iphone-63", "ipad-13"}),
                                             {sample("en-US", "Plan")}, fake.fn());
    ASSERT_EQ(report.issues.size(), 4u);
    EXPECT_EQ(report.issues[0].level, ComposerIssue::Level::fail);
    EXPECT_EQ(report.issues[0].message, "The font Comic is not installed. Use a font from the list.");
    EXPECT_EQ(report.failureLines(),
              (std::vector<std::string>{"The font Comic is not installed. Use a font from the "
                                        "list.",
                                        "The caption is cut off."}));
    EXPECT_EQ(report.failures().size(), 4u);
    EXPECT_TRUE(report.warnings().empty());
    EXPECT_EQ(report.worstContrast, 3.2);
    // Given a set, one matching code is enough: "clip" was found, "lines" was not.
    EXPECT_TRUE(report.failed(std::set<std::string>{"clip", "lines"}));
    EXPECT_FALSE(report.failed("screen"));
}

TEST(Checker, AFailedDrawIsATemplateFailureAndCountsForNothingElse) {
    FakeRender fake;
    fake.answer = [](const ComposerRenderer::Job& job) -> ComposerRenderer::Output {
        // Two of the three samples fail with the same text, which makes two issues but one failure
        // line. A failed draw adds neither its language nor a time, so "en-US" and 0.5 come from
        // the one draw that worked.
        if (job.locale == "de-DE") throw ComposerRenderer::RenderError("The page did not load in time.");
        ComposerRenderer::Output out;
        out.drawSeconds = 0.5;
        return out;
    };
    auto report = RenderTemplateChecker::run(
        tpl(std::vector<std::string>{"iphone-63"}),
        {sample("de-DE", "Woche"), sample("en-US", "Week"), sample("de-DE", "Plan")}, fake.fn());
    ASSERT_EQ(report.issues.size(), 2u);
    EXPECT_EQ(report.issues[0].code, "template");
    EXPECT_EQ(report.issues[0].message,
              "The template did not draw on 6.3\" display: The page did not load in time.");
    EXPECT_EQ(report.failureLines().size(), 1u);
    EXPECT_EQ(report.languages, (std::vector<std::string>{"en-US"}));
    EXPECT_DOUBLE_EQ(report.slowest, 0.5);
}

TEST(Checker, OtherSizesDrawOnlyTheLongestTheCJKAndTheRightToLeftSample) {
    FakeRender fake;
    // Length is counted without the bold markers: "**Short**" has 5 characters and the Japanese
    // caption 8. With the markers it would be 9, and the English sample would wrongly be the
    // longest.
    std::vector<TemplateCheckSample> samples = {
        sample("en-US", "**Short**"), sample("ja", "\u9577\u3044\u9577\u3044\u9577\u3044\u9577\u3044"),
        sample("zh-Hant", "\u77ED"), sample("ar-SA", "\u0642\u0635\u064A\u0631"), sample("he", "\u05D0")};
    auto report = RenderTemplateChecker::run(tpl(std::vector<std::string>{"iphone-63", "iphone-69"}), samples,
                                             fake.fn());
    std::map<std::string, std::vector<std::string>> drawn;
    for (const auto& job : fake.jobs) drawn[job.size.id].push_back(job.locale);
    EXPECT_EQ(drawn["iphone-63"].size(), 5u);
    // The longest caption is also the first Japanese one: drawn once.
    EXPECT_EQ(drawn["iphone-69"], (std::vector<std::string>{"ja", "ar-SA"}));
    // The first size draws all five samples, so each language is listed although the second size
    // skips three of them.
    EXPECT_EQ(report.languages, (std::vector<std::string>{"en-US", "ja", "zh-Hant", "ar-SA", "he"}));
}

// The list has one entry for each sample drawn, not one for each distinct locale.
TEST(Checker, TwoSamplesOfOneLocaleListItTwice) {
    FakeRender fake;
    auto report = RenderTemplateChecker::run(tpl(std::vector<std::string>{"iphone-63"}),
                                             {sample("en-US", "One"), sample("en-US", "Two")}, fake.fn());
    EXPECT_EQ(report.languages, (std::vector<std::string>{"en-US", "en-US"}));
}

// For each locale the longest caption over all shots is chosen, measured without markers, and on a
// tie the earlier shot wins. The samples follow the order of the set's locales, not that of the
// shots.
TEST(Checker, SamplesTakeTheLongestCaptionOfEachLocale) {
    ShotSet set;
    set.template_ = "bold";
    set.locales = {"en-US", "de-DE", "fr-FR"};
    for (int i = 0; i < 3; ++i) {
        Shot shot;
        shot.id = i + 1;
        shot.position = i;
        set.shots.push_back(shot);
    }
    set.shots[0].texts["en-US"].caption = "**Plan** week";  // 9 characters without markers
    set.shots[1].texts["en-US"].caption = "Plan week";      // same length, later: loses
    set.shots[2].texts["en-US"].caption = "Short";
    set.shots[1].texts["de-DE"].caption = "Die Woche planen";
    ComposerContext ctx{"Streaks", std::nullopt, ScreenFiles(std::filesystem::temp_directory_path())};
    auto samples = RenderTemplateChecker::samples(set, ctx);
    ASSERT_EQ(samples.size(), 2u);  // no caption in French: no sample
    EXPECT_EQ(samples[0].locale, "en-US");
    // The markers are ignored for measuring but kept in the sample, so the caption is drawn with
    // its bold part.
    EXPECT_EQ(samples[0].fill.caption, "**Plan** week");
    EXPECT_EQ(samples[1].fill.caption, "Die Woche planen");
    EXPECT_TRUE(RenderTemplateChecker::samples(ShotSet{}, ctx).empty());
}

}  // namespace
