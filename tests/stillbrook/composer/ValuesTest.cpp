// Colours, the page measurement record, caption markup and phrase breaking.
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "HeapPeak.h"

#include "stillbrook/composer/ComposerColors.h"
#include "stillbrook/composerbase/CaptionMarkup.h"
#include "stillbrook/composerbase/PageMeasure.h"
#include "stillbrook/composerbase/PhraseBreaker.h"
#include "stillbrook/composerbase/RGB.h"
#include "stillbrook/templates/TemplateManifest.h"

using namespace stillbrook;

TEST(Colours, CSSParsing) {
    struct Case {
        const char* text;
        // nullopt means the text is refused. Short hex doubles its digits, so #abc is aa, bb, cc
        // or 170, 187, 204; in eight digits the last pair is alpha, 80 being 128 of 255. Four and
        // five digits are refused, as are percentages for the channels.
        std::optional<RGB> colour;
    } cases[] = {
        {"#abc", RGB(170 / 255.0, 187 / 255.0, 204 / 255.0, 1)},
        {"  #ABC  ", RGB(170 / 255.0, 187 / 255.0, 204 / 255.0, 1)},
        {"#AABBCC80", RGB(170 / 255.0, 187 / 255.0, 204 / 255.0, 128 / 255.0)},
        {"#abcd", std::nullopt},
        {"#abcde", std::nullopt},
        {"rgb(255, 0, 0)", RGB(1, 0, 0, 1)},
        {"rgb(255 0 0)", RGB(1, 0, 0, 1)},
        {"rgba(255,0,0,.5)", RGB(1, 0, 0, 0.5)},
        {"rgb(255 0 0 / 50%)", RGB(1, 0, 0, 1)},
        {"rgb(100%, 0%, 0%)", std::nullopt},
        {"hsl(120, 50, 50)", RGB(120 / 255.0, 50 / 255.0, 50 / 255.0, 1)},
        {")(", std::nullopt},
        {"rgb(1, 2, 3", std::nullopt},
        {"red", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RGB::css(c.text), c.colour) << c.text;
}

TEST(Colours, LuminanceContrastHexShade) {
    // The order of the two colours does not matter. White on black is (1 + 0.05) / (0 + 0.05) =
    // 21, and equal colours give 1.
    EXPECT_DOUBLE_EQ(RGB::contrast(RGB::white, RGB::black), 21.0);
    EXPECT_DOUBLE_EQ(RGB::contrast(RGB::black, RGB::white), 21.0);
    EXPECT_DOUBLE_EQ(RGB::contrast(RGB(0.3, 0.4, 0.5, 1), RGB(0.3, 0.4, 0.5, 1)), 1.0);
    // Alpha is left out of the hex, and 0.5 * 255 = 127.5 rounds up to 80.
    EXPECT_EQ(RGB(1, 0.5, 0, 0.3).hex(), "#FF8000");
    // Values out of range and NaN must still give # and six digits. They have to be dealt with
    // before the conversion, since turning such a double into an integer is undefined in C++.
    EXPECT_EQ(RGB(1e300, -5, std::nan(""), 1).hex().size(), 7u);
    const RGB grey = ComposerColors::shade(RGB(0.5, 0.5, 0.5, 1), 0.5);
    EXPECT_NEAR(grey.r, 0.625, 1e-12);
    EXPECT_NEAR(grey.g, 0.375, 1e-12);
    EXPECT_NEAR(grey.b, 0.375, 1e-12);
    EXPECT_EQ(ComposerColors::swatches(std::nullopt),
              (std::vector<std::string>{"#123526", "#0E1012", "#2F8F5B", "#F6F2E8", "#1B2A4A"}));
}

TEST(Colours, ResolveRepairsOnlyWhenTheBackgroundIsOverridden) {
    TemplateManifest m;
    // An entry holds the key, its label, the default value and the role. All four roles are
    // present, so the repair has an ink, a sub and an accent to work on.
    m.colors = {{"--bg", "Background", "#0E1012", "background"},
                {"--ink", "Caption", "#FFFFFF", "ink"},
                {"--sub", "Subline", "rgba(255,255,255,0.72)", "sub"},
                {"--accent", "Accent", "#3DDC84", "accent"}};
    EXPECT_EQ(ComposerColors::resolve(m, {}),
              (std::map<std::string, std::string>{{"--bg", "#0E1012"},
                                                  {"--ink", "#FFFFFF"},
                                                  {"--sub", "rgba(255,255,255,0.72)"},
                                                  {"--accent", "#3DDC84"}}));
    // White ink can hardly be read on this light background, so it is replaced by a dark one. The
    // background itself stays as asked.
    auto light = ComposerColors::resolve(m, {{"--bg", "#F6F2E8"}});
    EXPECT_EQ(light["--ink"], "#10161A");
    EXPECT_EQ(light["--bg"], "#F6F2E8");
    const auto bg = *RGB::css("#F6F2E8");
    // The subline may be translucent, so it is laid over the background before measuring. Text
    // needs 4.5, while 3.0 is enough for the accent.
    EXPECT_GE(RGB::contrast(RGB::css(light["--sub"])->over(bg), bg), 4.5);
    EXPECT_GE(RGB::contrast(*RGB::css(light["--accent"]), bg), 3.0);
    // An ink the user set is kept even when it reads badly; the repair touches only colours that
    // were not overridden.
    auto userInk = ComposerColors::resolve(m, {{"--bg", "#F6F2E8"}, {"--ink", "#FFFFFF"}});
    EXPECT_EQ(userInk["--ink"], "#FFFFFF");
    // An override that is no colour keeps the manifest value; the repair
    // still runs against it.
    auto bad = ComposerColors::resolve(m, {{"--bg", "nonsense"}, {"--zzz", "#000"}});
    EXPECT_EQ(bad["--bg"], "#0E1012");
    // A key the manifest does not have is dropped.
    EXPECT_FALSE(bad.count("--zzz"));
}

TEST(Measure, StrictDecoding) {
    // The closing brace is left off so that a case can add a field first. The J delimiter is
    // needed because the colour value contains )" and would end a plain raw string early.
    const std::string slot =
        R"J({"slot":"caption","rect":{"x":1,"y":2,"w":3,"h":4},"lines":[],"lineCount":0,"overflowX":0,"overflowY":0,"fit":1,"color":"rgb(0, 0, 0)","fontSize":40,"empty":false)J";
    auto page = [](const std::string& s) {
        return R"({"width":402,"height":874,"slots":[)" + s +
               R"(],"solids":[],"screenMissing":false,"outside":[],"fontsFailed":[]})";
    };
    const auto noAccent = PageMeasure::decode(page(slot + "}"));
    ASSERT_TRUE(noAccent);
    EXPECT_FALSE(noAccent->slots[0].accent);
    // A null accent equals a missing one, and writing the slot back leaves the key out.
    EXPECT_EQ(PageMeasure::decode(page(slot + ",\"accent\":null}")), noAccent);
    EXPECT_FALSE(noAccent->slots[0].toJson().contains("accent"));
    std::string noEmpty = slot;
    // The 14 characters are the comma and the whole pair, so what remains is valid JSON and the
    // refusal comes from the missing field alone.
    noEmpty.replace(noEmpty.find(",\"empty\":false"), 14, "");
    EXPECT_FALSE(PageMeasure::decode(page(noEmpty + "}")));
    std::string fraction = slot;
    // lineCount must be a whole number; 2.5 refuses the page and is not rounded.
    fraction.replace(fraction.find("\"lineCount\":0"), 13, "\"lineCount\":2.5");
    EXPECT_FALSE(PageMeasure::decode(page(fraction + "}")));
    EXPECT_FALSE(PageMeasure::decode("[1,2"));
    EXPECT_TRUE(PageMeasure::decode(page("")));
    const PageMeasure::Rect a{0, 0, 10, 10};
    // The last argument is a tolerance: an overlap of exactly 1 does not count, while 1.5 on both
    // axes does.
    EXPECT_FALSE(a.intersects({9, 0, 10, 10}, 1));
    EXPECT_TRUE(a.intersects({8.5, 8.5, 10, 10}, 1));
}

TEST(Markup, ParseBuildSnapToggle) {
    using CaptionMarkup::parse;
    using P = CaptionMarkup::Parsed;
    // Accent ranges count characters of the plain text and leave out their end: "every" is 6 to
    // 11. A marker without a partner stays as text, and touching accents become one.
    EXPECT_EQ(parse("Track **every** habit"), (P{"Track every habit", {{6, 11}}}));
    EXPECT_EQ(parse("**bold**"), (P{"bold", {{0, 4}}}));
    EXPECT_EQ(parse(""), (P{"", {}}));
    EXPECT_EQ(parse("a **b"), (P{"a **b", {}}));
    EXPECT_EQ(parse("**a** **b"), (P{"a **b", {{0, 1}}}));
    EXPECT_EQ(parse("****"), (P{"", {}}));
    EXPECT_EQ(parse("**a****b**"), (P{"ab", {{0, 2}}}));
    // The accented letter and the emoji with its skin tone are one character each, so the range is
    // 0 to 2 whatever the byte length.
    EXPECT_EQ(parse("**é👍🏽**x"), (P{"é👍🏽x", {{0, 2}}}));
    using CaptionMarkup::build;
    // Accents parted only by a space are joined. Spaces at the edge are moved outside the markers,
    // a range of spaces alone marks nothing, and ranges past the text are cut to it.
    EXPECT_EQ(build("one two", {{0, 3}, {4, 7}}), "**one two**");
    EXPECT_EQ(build("one two", {{0, 4}}), "**one** two");
    EXPECT_EQ(build("one two", {{3, 4}}), "one two");
    EXPECT_EQ(build("abc", {{-5, 100}}), "**abc**");
    EXPECT_EQ(build(parse("** word**").plain, parse("** word**").accents), " **word**");
    using CaptionMarkup::snapToWords;
    // The apostrophe belongs to the word, so the range grows to 0 to 5. Japanese ranges are left
    // as they are.
    EXPECT_EQ(snapToWords("don't stop", {2, 3}, "en-US"), (CharRange{0, 5}));
    EXPECT_EQ(snapToWords("don't stop", {2, 3}, "ja-JP"), (CharRange{2, 3}));
    // An empty range is a caret and takes the word it touches, hyphen included.
    EXPECT_EQ(snapToWords("well-known app", {3, 3}, "en"), (CharRange{0, 10}));
    EXPECT_EQ(snapToWords("well-known app", {4, 4}, "en"), (CharRange{0, 10}));
    EXPECT_TRUE(snapToWords("a b", {1, 1}, "en").empty());
    using CaptionMarkup::toggle;
    EXPECT_EQ(toggle("a b", {1, 1}, "en"), "a b");
    // With a caret the whole word is marked, and a second toggle at the same place removes the
    // mark. Part of a longer accent can be cleared too, which leaves "Track" marked.
    EXPECT_EQ(toggle("Track every habit", {8, 8}, "en"), "Track **every** habit");
    EXPECT_EQ(toggle("Track **every** habit", {8, 8}, "en"), "Track every habit");
    EXPECT_EQ(toggle("**Track every** habit", {6, 11}, "en"), "**Track** every habit");
    EXPECT_TRUE(CaptionMarkup::isHighlighted("**ab**c", {0, 2}));
    // The range must be accented throughout, and 1 to 3 runs on into the plain c. An empty range
    // is never highlighted.
    EXPECT_FALSE(CaptionMarkup::isHighlighted("**ab**c", {1, 3}));
    EXPECT_FALSE(CaptionMarkup::isHighlighted("**ab**c", {1, 1}));
}

TEST(Markup, CharactersArePerceivedOnes) {
    const auto c = CaptionMarkup::characters("e\u0301a👍🏽🇩🇪\r\n");
    // A letter with its combining mark, a letter, an emoji with skin tone, a flag of two code
    // points and a CR LF pair make five characters.
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[0], "e\u0301");
    EXPECT_EQ(c[1], "a");
    EXPECT_EQ(c[2], "👍🏽");
    EXPECT_EQ(c[3], "🇩🇪");
    EXPECT_EQ(c[4], "\r\n");
    std::string joined;
    for (std::string_view piece : c) joined += piece;
    // The pieces joined must give back the input byte for byte, so nothing is normalised on the
    // way.
    EXPECT_EQ(joined, "e\u0301a👍🏽🇩🇪\r\n");
    EXPECT_TRUE(CaptionMarkup::characters("").empty());
    // Bad bytes read as U+FFFD, one character each.
    const auto bad = CaptionMarkup::characters(
        "a\xFF"
        "b");
    // The literal above is split after \xFF because b is a hex digit and would be read as part of
    // the escape.
    ASSERT_EQ(bad.size(), 3u);
    EXPECT_EQ(bad[1], "\uFFFD");
}

// A long caption costs a few bytes a character, not a string per character.
TEST(Markup, CharactersOfALongTextHoldASmallMultipleOfIt) {
    const std::string text = std::string(4 * 1048576, 'a') + std::string(1048576, ' ');
    std::size_t count = 0;
    const auto peak = testsupport::heapPeak([&] { count = CaptionMarkup::characters(text).size(); });
    // heapPeak gives no value in builds that cannot count allocations, and the test then ends as
    // skipped.
    if (!peak) GTEST_SKIP() << "no allocation hooks in this build";
    EXPECT_EQ(count, text.size());
    // The limit is 8 bytes for a byte of text. A std::string object alone commonly takes 24 or
    // more, so a list of strings would fail.
    EXPECT_LT(*peak, 8 * text.size()) << "held " << *peak << " bytes for " << text.size();
}

TEST(Phrases, ModelChoiceAndSegmenting) {
    EXPECT_EQ(PhraseBreaker::modelKey("ja-JP"), "ja");
    EXPECT_EQ(PhraseBreaker::modelKey("JA"), "ja");
    // Traditional Chinese is recognised by the Hant script or by the region TW or HK. zh_TW with
    // an underscore is not read as zh-TW.
    for (const char* l : {"zh-Hant-TW", "zh-TW", "zh-HK"})
        EXPECT_EQ(PhraseBreaker::modelKey(l), "zh-hant") << l;
    for (const char* l : {"zh", "zh-Hans", "zh-CN", "zh_TW"})
        EXPECT_EQ(PhraseBreaker::modelKey(l), "zh-hans") << l;
    EXPECT_EQ(PhraseBreaker::modelKey("ko-KR"), "");
    EXPECT_FALSE(PhraseBreaker::forLanguage("en-US"));
    const auto ja = PhraseBreaker::forLanguage("ja");
    ASSERT_TRUE(ja);
    EXPECT_EQ(PhraseBreaker::forLanguage("ja-JP"), ja);
    const std::string text = "今日は天気です。毎日の習慣を記録しよう";
    const auto phrases = ja->parse(text);
    // The exact breaks depend on the model's scores, so only two things are checked: there is more
    // than one phrase, and joined they give the text unchanged.
    EXPECT_GT(phrases.size(), 1u);
    std::string joined;
    for (const auto& p : phrases) joined += p;
    EXPECT_EQ(joined, text);
    EXPECT_TRUE(ja->parse("").empty());
    EXPECT_EQ(ja->parse("字"), std::vector<std::string>{"字"});

    const auto toy = PhraseBreaker::fromJson(R"({"UW4":{"B":10}})");
    ASSERT_TRUE(toy);
    EXPECT_EQ(toy->baseScore(), 10);
    // UW4 scores the character after a possible break, so a phrase starts at each B: A, BA, B.
    EXPECT_EQ(toy->parse("ABAB"), (std::vector<std::string>{"A", "BA", "B"}));
    // The second half of a surrogate pair never starts a phrase.
    // A lone half reads as U+FFFD: the scores call for a break inside the pair.
    const auto halves = PhraseBreaker::fromJson(R"({"UW3":{"\ufffd":5}})");
    ASSERT_TRUE(halves);
    // UW3 scores the character before a possible break. Both halves of the emoji would call for
    // one, but only the break after the whole pair is taken.
    EXPECT_EQ(halves->parse("x😀y"), (std::vector<std::string>{"x😀", "y"}));
    // Scores must be whole numbers; a fraction refuses the model.
    EXPECT_FALSE(PhraseBreaker::fromJson(R"({"UW4":{"B":1.5}})"));
}
