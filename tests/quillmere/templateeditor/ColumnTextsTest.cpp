// What the editor's columns write and compute from the version shown: the
// tweak panel's readouts, notes, names and swatches; the check chips, the
// font note and the code text; the preview's header, chevrons, languages
// and picture widths.
#include <gtest/gtest.h>
#include <QTextDocumentFragment>

#include <nlohmann/json.hpp>

#include "quillmere/templateeditor/TweakPanel.h"
#include "quillmere/templateeditor/WrenlowChecks.h"
#include "quillmere/templateeditor/WrenlowPreview.h"
#include "stillbrook/model/JSON.h"

using namespace quillmere;
using stillbrook::ComposerIssue;
using stillbrook::TemplateCheckReport;
using stillbrook::TemplateManifest;
using stillbrook::TemplateTweak;
using stillbrook::TemplateVersion;
using stillbrook::UserTemplate;

namespace {

const QString degree(QChar(0x00B0));
// U+2212 is a different character from the ASCII hyphen. A readout of -7 carries this sign while
// the note for the same value keeps the hyphen, so the two texts can't be compared with each other
// directly.
const QString minus(QChar(0x2212));

TEST(TweakPanelTexts, ReadoutsAndNotesNameTheSameWholeNumbers) {
    // One row holds a slider value and the two texts it must give: the readout beside the slider
    // and the note stored with the version. The tilt, phone and caption tables share this shape.
    struct Case {
        double value;
        QString readout;
        QString note;
    };
    // The sign has to be chosen after rounding. -0.4 rounds to 0 and must read as a bare zero, so
    // a sign taken from the raw value would show a minus before the 0. The plus sign belongs to
    // the readout alone: 7 reads +7 there but plain 7 in the note.
    const std::vector<Case> tilt = {
        {0, "0" + degree, "Tilt 0" + degree},           {-0.0, "0" + degree, "Tilt 0" + degree},
        {-0.4, "0" + degree, "Tilt 0" + degree},        {7, "+7" + degree, "Tilt 7" + degree},
        {-7, minus + "7" + degree, "Tilt -7" + degree},  // the note keeps the hyphen-minus
        {15, "+15" + degree, "Tilt 15" + degree},       {-15, minus + "15" + degree, "Tilt -15" + degree},
        {10, "+10" + degree, "Tilt 10" + degree},
    };
    for (const auto& c : tilt) {
        EXPECT_EQ(TweakPanel::tiltReadout(c.value), c.readout) << c.value;
        EXPECT_EQ(TweakPanel::tiltNote(c.value), c.note) << c.value;
    }
    // Slider values land on binary neighbours of whole hundredths: both
    // texts round, never truncate.
    const std::vector<Case> phone = {
        {0.29, "29%", "Phone at 29%"}, {0.58, "58%", "Phone at 58%"}, {0.01 * 29, "29%", "Phone at 29%"},
        {0.2, "20%", "Phone at 20%"},  {0.8, "80%", "Phone at 80%"},
    };
    // In doubles 0.29 * 100 comes out just under 29 and 0.58 * 100 just under 58, so cutting off
    // the fraction would give 28% and 57%.
    for (const auto& c : phone) {
        EXPECT_EQ(TweakPanel::phoneReadout(c.value), c.readout) << c.value;
        EXPECT_EQ(TweakPanel::phoneNote(c.value), c.note) << c.value;
    }
    // Caption sizes follow a different rule from the phone position: 59.9 gives 59 in both texts,
    // so the fraction is dropped and not rounded up to 60.
    const std::vector<Case> caption = {
        {38, "38 pt", "Caption 38 pt"}, {44, "44 pt", "Caption 44 pt"}, {59.9, "59 pt", "Caption 59 pt"}};
    for (const auto& c : caption) {
        EXPECT_EQ(TweakPanel::captionReadout(c.value), c.readout) << c.value;
        EXPECT_EQ(TweakPanel::captionNote(c.value), c.note) << c.value;
    }
}

TEST(TweakPanelTexts, WeightsFontsAndTheMenu) {
    // Weights without a name, here 650 and 300, fall back to the number itself as text, so a tweak
    // holding an unusual weight still gets a readable label.
    const std::vector<std::pair<std::int64_t, QString>> names = {
        {400, "Regular"}, {500, "Medium"}, {600, "Semibold"}, {700, "Bold"},
        {800, "Heavy"},   {900, "Black"},  {650, "650"},      {300, "300"}};
    for (const auto& [weight, name] : names) EXPECT_EQ(TweakPanel::weightName(weight), name);
    // 400 has a name but is not offered in the menu. A tweak can still hold it, which is why the
    // font label below must be able to say Regular.
    EXPECT_EQ(TweakPanel::menuWeights(), (std::vector<std::int64_t>{500, 600, 700, 800, 900}));

    // An empty tweak falls back to Inter Tight and to weight 800. The two fallbacks are
    // independent: setting the weight alone, as in the next case, keeps the default font name.
    EXPECT_EQ(TweakPanel::fontLabel(TemplateTweak{}), "Inter Tight · Heavy");
    TemplateTweak regular;
    regular.weight = 400;
    EXPECT_EQ(TweakPanel::fontLabel(regular), "Inter Tight · Regular");
    TemplateTweak futura;
    futura.font = "Futura";
    futura.weight = 600;
    EXPECT_EQ(TweakPanel::fontLabel(futura), "Futura · Semibold");

    const auto& choices = stillbrook::TemplateFonts::choices();
    // This must stop the test on a mismatch, because the lines below index into the list.
    ASSERT_EQ(choices.size(), 8u);
    // The title has two spaces before the bracket. The menu test in ColumnsTest.cpp finds this
    // entry by its exact text, so a change here must be made there as well.
    EXPECT_EQ(TweakPanel::fontItemTitle(choices[0]), "Inter Tight  (built in)");
    EXPECT_EQ(TweakPanel::fontItemTitle(choices[2]), "Futura");
}

// Builds a manifest with one colour per role. The names carry the index, --c0, --c1 and so on, so
// a result shows both which colours were kept and in what order.
TemplateManifest withColours(const std::vector<std::string>& roles) {
    TemplateManifest manifest;
    for (std::size_t i = 0; i < roles.size(); ++i)
        manifest.colors.push_back({"--c" + std::to_string(i), "C" + std::to_string(i), "#112233", roles[i]});
    return manifest;
}

std::vector<std::string> names(const std::vector<TemplateManifest::ColorVar>& colours) {
    std::vector<std::string> out;
    for (const auto& c : colours) out.push_back(c.name);
    return out;
}

TEST(TweakPanelTexts, SwatchesDropOtherColoursOnlyWhenCrowded) {
    // Five swatches is the limit, so five colours of role "other" all stay: the role alone is no
    // reason to drop one.
    EXPECT_EQ(names(TweakPanel::shownColours(withColours({"other", "other", "other", "other", "other"}))),
              (std::vector<std::string>{"--c0", "--c1", "--c2", "--c3", "--c4"}));
    // Six colours with no "other" among them are still one too many. There is nothing to drop by
    // role, so the first five stay and --c5 is cut off the end.
    EXPECT_EQ(
        names(TweakPanel::shownColours(withColours({"background", "ink", "accent", "sub", "ink", "accent"}))),
        (std::vector<std::string>{"--c0", "--c1", "--c2", "--c3", "--c4"}));
    // Eight colours are too many, so the three "other" ones at 0, 2 and 5 go. The five left keep
    // the manifest's order and are not regrouped by role.
    EXPECT_EQ(names(TweakPanel::shownColours(
                  withColours({"other", "background", "other", "ink", "accent", "other", "sub", "accent"}))),
              (std::vector<std::string>{"--c1", "--c3", "--c4", "--c6", "--c7"}));
    EXPECT_TRUE(TweakPanel::shownColours(TemplateManifest{}).empty());

    // Faces are opaque over white; a value that is no colour is black.
    EXPECT_EQ(TweakPanel::swatchColour("#FF0000"), QColor(255, 0, 0));
    // Half-transparent black over white is 255 * 0.5 = 127.5 in each channel, which rounds up to
    // 128.
    EXPECT_EQ(TweakPanel::swatchColour("rgba(0, 0, 0, 0.5)"), QColor(128, 128, 128));
    // "tomato" is a valid CSS colour name, and QColor knows it too, yet it counts as unreadable
    // here. A parser that accepted names would give a red instead of black.
    EXPECT_EQ(TweakPanel::swatchColour("tomato"), QColor(0, 0, 0));
    // The short form doubles each digit, so a becomes AA, and the result is in upper case.
    EXPECT_EQ(TweakPanel::startHex("#abc"), "#AABBCC");
    // Template text in a tooltip reads as written, never as markup.
    for (const std::string label : {"<b>Ink</b>", "Ink & <img src=x>", "Ink"}) {
        // The tooltip is parsed as rich text and turned back into plain text, as a reader would
        // see it. Without escaping, "<b>Ink</b>" would come back as "Ink" and the comparison would
        // fail.
        const QString tip = TweakPanel::swatchTip({"--ink", label, "#112233", "ink"});
        EXPECT_EQ(QTextDocumentFragment::fromHtml(tip).toPlainText(),
                  QString::fromStdString(label) + ": #112233");
    }
    EXPECT_EQ(TweakPanel::startHex("not a colour"), "#000000");
}

// By default the report has two languages and a contrast of 4.5, so a test passes only what it
// varies. The four sizes are fixed; a test that needs none clears them afterwards.
TemplateCheckReport report(std::vector<ComposerIssue> issues, std::size_t languages = 2,
                           std::optional<double> contrast = 4.5) {
    TemplateCheckReport r;
    r.issues = std::move(issues);
    r.sizes = {"iphone-63", "iphone-69", "ipad-13", "play-phone"};
    for (std::size_t i = 0; i < languages; ++i) r.languages.push_back(i ? "de-DE" : "en-US");
    r.worstContrast = contrast;
    return r;
}

// Without a message the text is built from the code, so failures with different codes also get
// different messages. That matters because the failure list drops repeated messages.
ComposerIssue fail(const std::string& code, const std::string& message = "") {
    return {ComposerIssue::Level::fail, code, message.empty() ? code + " failed" : message, std::nullopt};
}

// Reduces the chips to their pass marks. The position is the chip: 0 sizes, 1 text fit, 2
// contrast, 3 outside links, 4 safe areas.
std::vector<bool> passes(const TemplateCheckReport& r) {
    std::vector<bool> out;
    for (const auto& chip : WrenlowChecks::chips(r)) out.push_back(chip.passed);
    return out;
}

TEST(CheckSummary, ChipTitlesFollowTheReport) {
    auto titles = [](const TemplateCheckReport& r) {
        std::vector<QString> out;
        for (const auto& chip : WrenlowChecks::chips(r)) out.push_back(chip.title);
        return out;
    };
    EXPECT_EQ(titles(report({})), (std::vector<QString>{"Renders at 4 sizes", "Text fits in 2 languages",
                                                        "Contrast 4.5:1", "No outside links", "Safe areas"}));
    EXPECT_EQ(titles(report({}, 1, 12))[1], "Text fits in 1 language");
    // Contrast is written with one decimal even for a whole number, so 12 reads 12.0.
    EXPECT_EQ(titles(report({}, 1, 12))[2], "Contrast 12.0:1");
    EXPECT_EQ(titles(report({}, 0, std::nullopt))[1], "Text fits in 0 languages");
    // With no contrast measured, the title drops the ratio altogether and shows no placeholder
    // number.
    EXPECT_EQ(titles(report({}, 0, std::nullopt))[2], "Contrast");
    // A count of 0 with no failure is no failure: every chip ticks, as the
    // chat's "checks passed" mark does for the same report.
    TemplateCheckReport none = report({}, 0, std::nullopt);
    none.sizes.clear();
    EXPECT_EQ(passes(none), std::vector<bool>(5, true));
    // The same zero languages with a "fit" failure do fail the chip: the issue's code decides the
    // mark, and the count only feeds the title.
    EXPECT_FALSE(passes(report({fail("fit")}, 0, std::nullopt))[1]);
    EXPECT_TRUE(passes(report({}, 1, 12))[1]);
}

TEST(CheckSummary, EachCodeFailsOnlyItsOwnChip) {
    struct Case {
        std::string code;
        std::vector<bool> expected;
    };
    // Several codes share a chip: "template" and "slow" fail the sizes, "clip", "lines" and "fit"
    // the text, "safe" and "overlap" the safe areas. An unknown code leaves all five ticked, so
    // such a failure can be seen only in the list of messages.
    const std::vector<Case> cases = {
        {"template", {false, true, true, true, true}}, {"slow", {false, true, true, true, true}},
        {"clip", {true, false, true, true, true}},     {"lines", {true, false, true, true, true}},
        {"fit", {true, false, true, true, true}},      {"contrast", {true, true, false, true, true}},
        {"outside", {true, true, true, false, true}},  {"safe", {true, true, true, true, false}},
        {"overlap", {true, true, true, true, false}},  {"something-else", {true, true, true, true, true}},
    };
    for (const auto& c : cases) EXPECT_EQ(passes(report({fail(c.code)})), c.expected) << c.code;
    // Warnings never fail a chip.
    ComposerIssue warn{ComposerIssue::Level::warn, "contrast", "Low contrast", std::nullopt};
    EXPECT_EQ(passes(report({warn})), std::vector<bool>(5, true));
}

TEST(CheckSummary, ListsTheFirstThreeDistinctFailuresAndWaitsWithWords) {
    // "one" comes twice under different codes, so repeats are judged by message and not by code.
    // They are removed before the limit of three applies; cutting first would leave only "one" and
    // "two".
    auto r = report({fail("clip", "one"), fail("lines", "one"), fail("fit", "two"), fail("safe", "three"),
                     fail("outside", "four"), fail("contrast", "five")});
    EXPECT_EQ(WrenlowChecks::failures(r), (std::vector<QString>{"one", "two", "three"}));
    // A failure of no chip's code is still listed.
    EXPECT_EQ(WrenlowChecks::failures(report({fail("odd", "An odd failure.")})),
              std::vector<QString>{"An odd failure."});
    EXPECT_TRUE(WrenlowChecks::failures(report({})).empty());
    EXPECT_EQ(WrenlowChecks::waiting(true), "Checking every size…");
    EXPECT_EQ(WrenlowChecks::waiting(false), "Checks run on every result.");
}

// A template with a single version. The HTML holds quotes, a slash, an ampersand and a line break,
// so any escaping in the code text would show. The manifest has an id so that the code text can be
// seen to leave it out.
UserTemplate userTemplate(TemplateTweak tweak = {}) {
    TemplateVersion version;
    version.manifest.id = "u-abc";
    version.manifest.name = "Sunset";
    version.manifest.version = 1;
    version.manifest.colors = {{"--bg", "Background", "#102030", "background"}};
    version.manifest.fonts = {"Inter Tight"};
    version.html = "<div class=\"te-h\">{{caption}}</div>\n<p>a/b & \"c\"</p>";
    version.tweak = tweak;
    version.note = "Made Sunset.";
    version.author = "ai:claude";
    version.at = "2026-12-18T05:00:00Z";
    return UserTemplate("u-abc", "Sunset", "ai:claude", version);
}

TEST(CheckSummary, TheFontNoteNamesTheFirstCJKLanguageWhenATweakFontIsSet) {
    TemplateTweak futura;
    futura.font = "Futura";
    const auto with = std::optional(userTemplate(futura));
    // This template lists Inter Tight in its manifest but has no font in its tweak. The note
    // depends on the tweak's font, so none is due.
    const auto without = std::optional(userTemplate());
    struct Case {
        std::vector<std::string> locales;
        std::optional<UserTemplate> tpl;
        std::optional<QString> expected;
    };
    // A note needs three things at once: a template, a font in its tweak and a Chinese, Japanese
    // or Korean language. With several such languages the first in the given order is named, so
    // "ko" before "ja" gives Korean.
    const std::vector<Case> cases = {
        {{"en-US", "ja"}, with, QString("Japanese uses the system font")},
        {{"en-US", "ko", "ja"}, with, QString("Korean uses the system font")},
        {{"zh-Hans", "ja"}, with, QString("Chinese (Simplified) uses the system font")},
        {{"en-US", "ja"}, without, std::nullopt},
        {{"en-US", "de-DE"}, with, std::nullopt},
        {{}, with, std::nullopt},
        {{"ja"}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrenlowChecks::fontNote(c.locales, c.tpl), c.expected) << c.locales.size();
}

TEST(CodeText, ManifestWithTheTweakThenTheHtmlAsStored) {
    EXPECT_EQ(CodeView::code(std::nullopt), "");
    const QString plain = CodeView::code(userTemplate());
    // The text is the manifest as JSON, a blank line, then the HTML. The position must be found
    // before it is used: with -1, left() returns the whole string and the JSON parser would throw
    // on the HTML.
    const int split = plain.indexOf("\n\n<div");
    ASSERT_GT(split, 0);
    const auto manifest = nlohmann::json::parse(plain.left(split).toStdString());
    EXPECT_FALSE(manifest.contains("id"));
    EXPECT_FALSE(manifest.contains("tweak")) << "an empty tweak adds no key";
    EXPECT_EQ(manifest["name"], "Sunset");
    // Skipping the two line breaks leaves the HTML, which must match the stored string character
    // for character.
    EXPECT_EQ(plain.mid(split + 2), "<div class=\"te-h\">{{caption}}</div>\n<p>a/b & \"c\"</p>");

    TemplateTweak tweak;
    tweak.captionSize = 44;
    tweak.tilt = -7;
    const QString tweaked = CodeView::code(userTemplate(tweak));
    const auto json = nlohmann::json::parse(tweaked.left(tweaked.indexOf("\n\n<div")).toStdString());
    // Comparing the whole object also shows that unset tweak fields add no keys of their own.
    EXPECT_EQ(json["tweak"], nlohmann::json({{"captionSize", 44.0}, {"tilt", -7.0}}));
    // The tweak's CSS stays out of the HTML.
    EXPECT_FALSE(tweaked.contains("<style"));
}

TEST(PreviewLayout, HeaderChevronsAndLanguages) {
    // The shot index counts from 0 and the header from 1. Neither is fitted to the count, so index
    // 7 of 3 shots reads "shot 8 of 3".
    EXPECT_EQ(WrenlowPreview::headerText(0, 0), "Your screens · shot 1 of 0");
    EXPECT_EQ(WrenlowPreview::headerText(2, 5), "Your screens · shot 3 of 5");
    EXPECT_EQ(WrenlowPreview::headerText(7, 3), "Your screens · shot 8 of 3");
    struct Step {
        int shot, count, back, forward;
    };
    // back() isn't given the count, so from 7 in a set of 3 it goes to 6, still past the end.
    // forward() is held to the last index: from 7 of 3 it lands on 2, and with no shots it lands
    // on 0 and not on -1.
    const std::vector<Step> steps = {
        {0, 5, 0, 1},                // the first shot stays on back
        {4, 5, 3, 4},                // the last stays on forward
        {2, 5, 1, 3}, {0, 0, 0, 0},  // no shots: 0
        {3, 0, 2, 0}, {7, 3, 6, 2},  // past the end: forward jumps to the last, back steps by one
    };
    for (const auto& s : steps) {
        EXPECT_EQ(WrenlowPreview::back(s.shot), s.back) << s.shot << "/" << s.count;
        EXPECT_EQ(WrenlowPreview::forward(s.shot, s.count), s.forward) << s.shot << "/" << s.count;
    }
    EXPECT_TRUE(WrenlowPreview::languageItems({}).empty());
    // A single language leaves nothing to choose between, so the list is empty, just as for no
    // language at all.
    EXPECT_TRUE(WrenlowPreview::languageItems({"en-US"}).empty());
    const auto two = WrenlowPreview::languageItems({"en-US", "pt-BR"});
    // Each item pairs the full tag, which selects the language, with the short upper-case text
    // shown on the segment.
    EXPECT_EQ(two, (std::vector<std::pair<QString, QString>>{{"en-US", "EN"}, {"pt-BR", "PT"}}));
    const auto seven = WrenlowPreview::languageItems({"en-US", "de-DE", "fr-FR", "ja", "ko", "es-ES", "it"});
    ASSERT_EQ(seven.size(), 5u);
    // Seven languages are cut to the first five in their given order, and "ko" is the fifth.
    EXPECT_EQ(seven.back(), (std::pair<QString, QString>{"ko", "KO"}));
}

TEST(PreviewLayout, PictureWidthsFollowTheirShareOrTheHeight) {
    // Wide and tall: each picture takes its share of the row.
    EXPECT_DOUBLE_EQ(WrenlowPreview::tileWidth(728, 2000, 0.36, 2622.0 / 1206.0), 700 * 0.36);
    // Wide but short: the height decides, so every picture is H - 22 high.
    const double ratios[] = {2622.0 / 1206.0, 2752.0 / 2064.0, 1920.0 / 1080.0};
    for (double ratio : ratios) {
        // The ratio is height over width. The usable height is 282 - 22 = 260, so the first ratio
        // gives a width of about 119.6, far below the 0.42 share of a row this wide. The smaller
        // of the two limits wins.
        const double w = WrenlowPreview::tileWidth(3000, 282, 0.42, ratio);
        EXPECT_DOUBLE_EQ(w * ratio, 260) << ratio;
    }
    const auto outlines = WrenlowPreview::emptyOutlines();
    ASSERT_EQ(outlines.size(), 3u);
    EXPECT_DOUBLE_EQ(outlines[0].first, 108);
    // The two phone outlines are 2.17 times as high as wide: 108 gives 234.36 and 66 gives 143.22.
    // These are products of inexact doubles, hence the small tolerance.
    EXPECT_NEAR(outlines[0].second, 234.36, 1e-9);
    EXPECT_DOUBLE_EQ(outlines[1].first, 150);
    EXPECT_DOUBLE_EQ(outlines[1].second, 220);
    EXPECT_DOUBLE_EQ(outlines[2].first, 66);
    EXPECT_NEAR(outlines[2].second, 143.22, 1e-9);
    const auto& sizes = WrenlowPreview::previewSizes();
    ASSERT_EQ(sizes.size(), 3u);
    // The id and label are C strings. EXPECT_EQ would compare their addresses, while EXPECT_STREQ
    // compares the text.
    EXPECT_STREQ(sizes[1].id, "ipad-13");
    EXPECT_STREQ(sizes[1].label, "iPad 13\"");
}

}  // namespace
