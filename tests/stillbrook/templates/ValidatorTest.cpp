// The template rules: manifest, markup, style and font rules, and their
// exact sentences.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/templates/ComposerTemplate.h"
#include "stillbrook/templates/TemplateValidator.h"

namespace stillbrook {
namespace {

namespace V = TemplateValidator;
using Problems = std::vector<std::string>;

// The starting point for nearly every case below. It has no problems, so whatever is reported
// comes from the one change a case makes. Its two colours are also reached by index: 0 is the
// background and 1 the ink.
TemplateManifest goodManifest() {
    TemplateManifest m;
    m.id = "t";
    m.name = "Clean";
    m.summary = "A clean template.";
    m.version = 1;
    m.slots = {"caption", "screen"};
    m.colors = {{"--bg", "Background", "#101010", "background"}, {"--ink", "Ink", "#FFFFFF", "ink"}};
    m.fonts = {"Inter Tight"};
    m.safe = {{"caption", {0.06, 0.03, 0.94, 0.3}}};
    m.author = "Me";
    return m;
}

// It shows both slots the manifest lists, keeps the caption text directly inside its marked
// element and uses an allowed font, so validate() finds nothing to report.
const char* goodHTML =
    "<style>.c{font:700 48px/1.1 Inter Tight, serif;width:calc(var(--W) * .8)}</style>"
    "<div class=\"c\" data-slot=\"caption\" data-fit>{{caption}}</div><img src=\"{{screen}}\" alt=\"\">";

// Compares whole sentences, so a problem with slightly different wording does not count as found.
bool has(const Problems& problems, const std::string& text) {
    return std::find(problems.begin(), problems.end(), text) != problems.end();
}

TEST(TemplateValidator, AGoodTemplatePassesAndRepeatsAreListedOnce) {
    EXPECT_EQ(V::validate(goodManifest(), goodHTML), Problems{});
    // Each fault is put in twice: two imports in separate style elements and the same image twice.
    const std::string twice = std::string(goodHTML) +
                              "<style>@import x;</style><style>@import y;</style>"
                              "<img src=\"a.png\"><img src=\"a.png\">";
    // validate() joins the results of the separate rule sets and drops repeated sentences. The
    // rule sets do not: markupProblems() alone reports the second image again, as a case further
    // down shows.
    const auto problems = V::validate(goodManifest(), twice);
    EXPECT_EQ(
        std::count(problems.begin(), problems.end(),
                   "The template points outside itself (@import). Only slots and bundled files may be used."),
        1);
    EXPECT_EQ(std::count(problems.begin(), problems.end(),
                         "An <img> in the template shows something other than the screen or icon slot."),
              1);
    // The source rules come first, in their own order.
    EXPECT_EQ(problems.front(),
              "The template points outside itself (@import). Only slots and bundled files may be used.");
}

TEST(TemplateValidator, ManifestRules) {
    struct Case {
        const char* what;
        // Each change is applied to a fresh good manifest, so the cases do not affect one another.
        std::function<void(TemplateManifest&)> change;
        Problems expected;  // exactly the manifest problems
    };
    const std::string n40(40, 'n');
    // The whole list is compared, so an extra problem or another order fails as well. An empty
    // list marks a value just inside a limit, usually next to the case that just exceeds it.
    const Case cases[] = {
        {"name of spaces", [](auto& m) { m.name = "   \n"; }, {"The template has no name."}},
        {"40 after trimming", [&](auto& m) { m.name = "  " + n40 + " "; }, {}},
        {"41 characters",
         [&](auto& m) { m.name = n40 + "n"; },
         {"The template name is longer than 40 characters."}},
        {"40 accented letters",
         [](auto& m) {
             m.name.clear();
             // Each letter is an "e" followed by a combining accent, so the name has 80 code
             // points and 120 bytes but 40 visible letters. It passes, so the limit counts letters
             // as a reader sees them.
             for (int i = 0; i < 40; ++i) m.name += "e\u0301";
         },
         {}},
        {"summary of 200", [](auto& m) { m.summary = std::string(200, 's'); }, {}},
        {"summary of 201",
         [](auto& m) { m.summary = std::string(201, 's'); },
         {"The summary is longer than 200 characters."}},
        {"no caption, unknown slot",
         [](auto& m) {
             // The unknown slot name has 35 characters and is cut to 30 in the message. The
             // missing caption is reported before it.
             m.slots = {"screen", std::string(35, 'x')};
         },
         {"The template has no caption slot. Every template shows a caption.",
          "Unknown slot \u201c" + std::string(30, 'x') + "\u201d in the manifest."}},
        {"no colours",
         [](auto& m) { m.colors.clear(); },
         {"A template names between 1 and 12 colours; this one names 0."}},
        {"13 colours",
         [](auto& m) {
             // The list grows from 2 to 13 with eleven equal entries. Only the count is reported;
             // the repeated name is not.
             m.colors.resize(13, {"--c", "C", "#000", "other"});
         },
         {"A template names between 1 and 12 colours; this one names 13."}},
        {"two backgrounds",
         [](auto& m) {
             // The good manifest already has a background, so this is the second. The role is what
             // counts, not the name.
             m.colors.push_back({"--bg2", "B", "#000", "background"});
         },
         {"The manifest names more than one background colour."}},
        {"name without hyphens",
         [](auto& m) {
             m.colors.push_back({"accent", "A", "#000", "accent"});
         },
         {"The colour name \u201caccent\u201d is not a CSS variable (it must start with --)."}},
        {"reserved names",
         [](auto& m) {
             // Each reserved name gets its own problem, in the order of the list. The rest of each
             // entry is valid, so nothing else is reported.
             m.colors.push_back({"--W", "W", "#000", "other"});
             m.colors.push_back({"--cap", "C", "#000", "other"});
             m.colors.push_back({"--crop-z", "Z", "#000", "other"});
         },
         {"The colour name --W is used by Tessarine itself; pick another.",
          "The colour name --cap is used by Tessarine itself; pick another.",
          "The colour name --crop-z is used by Tessarine itself; pick another."}},
        {"31 characters after the hyphens",
         [](auto& m) {
             // The longest name that passes: two hyphens and 31 characters, 33 in all.
             m.colors.push_back({"--" + std::string(31, 'a'), "L", "#000", "other"});
         },
         {}},
        {"32 characters after the hyphens",
         [](auto& m) {
             // One character more is refused with the same sentence as a name without hyphens. The
             // name is cut to 30 characters in the message, so 28 letters follow the two hyphens.
             m.colors.push_back({"--" + std::string(32, 'a'), "L", "#000", "other"});
         },
         {"The colour name \u201c--" + std::string(28, 'a') +
          "\u201d is not a CSS variable (it must start with --)."}},
        {"role in capitals",
         [](auto& m) { m.colors[1].role = "Background"; },
         {"The colour --ink has the role \u201c"
          "Background"
          "\u201d; use background, ink, accent, sub or other."}},
        {"font not allowed",
         [](auto& m) {
             // Fonts are checked one by one, so the allowed one beside it is not mentioned.
             m.fonts = {"Inter Tight", "Papyrus"};
         },
         {"The font \u201cPapyrus\u201d is not allowed. Use Inter Tight or a font that comes with every "
          "Mac."}},
        {"feature graphic size",
         [](auto& m) {
             // The 6.3-inch size is listed too, otherwise its own problem would appear next to
             // this one.
             m.sizes = std::vector<std::string>{"iphone-63", "play-feature"};
         },
         {"Unknown size \u201cplay-feature\u201d in the manifest."}},
        {"no 6.3-inch size",
         [](auto& m) { m.sizes = std::vector<std::string>{"iphone-69"}; },
         {"The template must support the 6.3\" iPhone (iphone-63); Apple requires that size."}},
        {"empty size list",
         [](auto& m) { m.sizes = std::vector<std::string>{}; },
         {"The manifest lists no sizes.",
          "The template must support the 6.3\" iPhone (iphone-63); Apple requires that size."}},
        {"safe area of the screen, bad numbers",
         [](auto& m) {
             // One entry breaks two rules, and both are reported: the slot holds no text, and the
             // list has three numbers instead of four. The caption area is untouched and stays
             // silent.
             m.safe["screen"] = {0, 0, 1};
         },
         {"A safe area names \u201cscreen\u201d, which is not a text slot.",
          "The safe area for screen must be four fractions [x1, y1, x2, y2] between 0 and 1."}},
        {"y2 below y1",
         [](auto& m) {
             // All four numbers lie between 0 and 1, but the bottom edge is above the top edge.
             // The message is the same as for a wrong count.
             m.safe["caption"] = {0.1, 0.5, 0.9, 0.4};
         },
         {"The safe area for caption must be four fractions [x1, y1, x2, y2] between 0 and 1."}},
        {"whole page",
         [](auto& m) {
             // The ends 0 and 1 belong to the range, so an area covering the whole page passes.
             m.safe["caption"] = {0, 0, 1, 1};
         },
         {}},
        {"line limits",
         [](auto& m) {
             // The limits 1 and 6 pass while 0 and 7 do not. The map is sorted by key, so caption
             // is reported before nope. The unknown name "nope" is not reported as such here, only
             // for its number.
             m.maxLines =
                 std::map<std::string, std::int64_t>{{"caption", 0}, {"nope", 7}, {"tag", 6}, {"figure", 1}};
         },
         {"maxLines for caption must be 1 to 6.", "maxLines for nope must be 1 to 6."}},
        {"author of 61", [](auto& m) { m.author = std::string(61, 'a'); }, {"The author field is too long."}},
    };
    for (const auto& c : cases) {
        auto m = goodManifest();
        c.change(m);
        EXPECT_EQ(V::manifestProblems(m), c.expected) << c.what;
    }
}

TEST(TemplateValidator, ColourValues) {
    // White space around a value is ignored. Hex colours pass here with three, six or eight digits
    // but not with four, function names must be in lower case, and percentages, colour words and
    // variables are refused.
    const std::pair<const char*, bool> values[] = {
        {"#fff", true},
        {"#A1B2C3", true},
        {"#a1b2c3d4", true},
        {" #fff\t", true},
        {"rgb(10, 20, 30)", true},
        {"rgba(0,0,0,0.5)", true},
        {"#abcd", false},
        {"red", false},
        {"hsl(0,0%,0%)", false},
        {"RGB(1,2,3)", false},
        {"rgb(50%, 50%, 50%)", false},
        {"var(--bg)", false},
        {"#12345678901", false},
        {"rgb(1,2,3) x", false},
    };
    for (const auto& [value, passes] : values) {
        auto m = goodManifest();
        m.colors[0].value = value;
        // This looks for the one sentence about the value instead of comparing the whole list. A
        // passing value therefore means that this sentence is absent. The value is repeated in
        // full, even the long one.
        const bool reported =
            has(V::manifestProblems(m), "The colour --bg has the value \u201c" + std::string(value) +
                                            "\u201d; use #RRGGBB or rgb()/rgba().");
        EXPECT_EQ(reported, !passes) << value;
    }
}

// Runs the markup rules alone, so a script or an unknown placeholder brings no sentences from the
// source rules. The slots are replaced because each listed slot must also be shown.
Problems markup(const std::string& html, std::vector<std::string> slots = {"caption"}) {
    auto m = goodManifest();
    m.slots = std::move(slots);
    return V::markupProblems(html, m);
}

// A correct caption to put in front of the part under test. Without it the listed caption slot
// would not be shown and would add a problem to the case.
const std::string capDiv = "<div data-slot=\"caption\">{{caption}}</div>";

TEST(TemplateValidator, MarkupRules) {
    const std::string measure =
        "{{caption}} must sit directly inside an element marked data-slot=\"caption\", so Tessarine can "
        "measure it.";
    struct Case {
        const char* what;
        std::string html;
        std::vector<std::string> slots;
        Problems expected;
    };
    std::string elements1500;
    // The loop adds 1499 elements and the caption's div makes 1500, which is still allowed. The
    // case with one more element passes the limit.
    for (int i = 0; i < 1499; ++i) elements1500 += "<i></i>";
    // Refused elements are sorted and named once each, while image problems come once per image.
    // The device placeholder counts as showing the screen, so it satisfies that slot and also
    // needs it in the manifest. An element between the marked one and its text breaks the
    // measuring rule, even a plain b.
    const Case cases[] = {
        {"1500 elements", capDiv + elements1500, {"caption"}, {}},
        {"1501 elements",
         capDiv + elements1500 + "<b></b>",
         {"caption"},
         {"The template has more than 1500 elements."}},
        {"upper-case div", "<DIV data-slot=\"caption\">{{caption}}</DIV>", {"caption"}, {}},
        {"refused elements, sorted, once",
         capDiv + "<table><tr></tr></table><a></a><script></script><a></a>",
         {"caption"},
         {"The template uses <a>, which templates may not use. HTML and CSS shapes only.",
          "The template uses <script>, which templates may not use. HTML and CSS shapes only.",
          "The template uses <table>, which templates may not use. HTML and CSS shapes only.",
          "The template uses <tr>, which templates may not use. HTML and CSS shapes only."}},
        {"comment",
         capDiv + "<!-- x -->",
         {"caption"},
         {"The template contains an HTML comment; leave comments out."}},
        {"image sources",
         capDiv + "<img src=\"{{screen}}\"><img src='{{ icon }}'>",
         {"caption", "screen", "icon"},
         {}},
        {"image elsewhere",
         capDiv + "<img src=\"x.png\"><img alt=\"\">",
         {"caption"},
         {"An <img> in the template shows something other than the screen or icon slot.",
          "An <img> in the template shows something other than the screen or icon slot."}},
        {"screen through the device", capDiv + "<div>{{device}}</div>", {"caption", "screen"}, {}},
        {"device not listed",
         capDiv + "<div>{{device}}</div>",
         {"caption"},
         {"The template shows {{device}}, but the manifest does not list that slot."}},
        {"listed, never shown",
         capDiv,
         {"caption", "screen", "tag"},
         {"The manifest lists the screen slot, but the template never shows {{screen}} or {{device}}.",
          "The manifest lists the tag slot, but the template never shows {{tag}}."}},
        {"unknown placeholder left to the source rules", capDiv + "{{nope}}", {"caption"}, {}},
        {"class first, single quotes, inner spaces",
         "<p class=\"x\" data-slot='caption'>\n {{ caption }}</p>",
         {"caption"},
         {}},
        {"wrapped in b", "<div data-slot=\"caption\"><b>{{caption}}</b></div>", {"caption"}, {measure}},
        {"marked for another slot", "<div data-slot=\"tag\">{{caption}}</div>", {"caption"}, {measure}},
    };
    for (const auto& c : cases) EXPECT_EQ(markup(c.html, c.slots), c.expected) << c.what;
}

TEST(TemplateValidator, StyleTexts) {
    // The texts of style elements and style attributes are gathered into one list. Tag and
    // attribute names match in any case, and an opening tag may carry attributes.
    EXPECT_EQ(V::cssParts("<style a>x{}</style ><p style=\"color:red\"></p><p STYLE='top:1px'></p>"),
              (Problems{"x{}", "color:red", "top:1px"}));
    // A style element that is not closed still gives its text, so the CSS rules get to see it. The
    // closing bracket of the opening tag stays in front because the rest is taken from right
    // behind the tag name.
    EXPECT_EQ(V::cssParts("<p></p><STYLE>never closed"), Problems{">never closed"});
    // The first closing ends an element; white space may stand before its ">".
    EXPECT_EQ(V::cssParts("<style>a<style>b</style\n>c</style>"), (Problems{"a<style>b"}));
    // A closing tag with anything but white space before its bracket does not end the element. The
    // text runs on to the next proper closing, which may be in capitals.
    EXPECT_EQ(V::cssParts("<style>a</style x><style>b</STYLE>"), (Problems{"a</style x><style>b"}));
}

TEST(TemplateValidator, ImageTags) {
    const std::string bad = "An <img> in the template shows something other than the screen or icon slot.";
    // A space before the tag name, a line break after it, capitals and single quotes are all still
    // read as an image with its source.
    EXPECT_EQ(markup(capDiv + "< IMG\nsrc='{{screen}}'>", {"caption", "screen"}), Problems{});
    // An image without a source is reported like one with a wrong source.
    EXPECT_EQ(markup(capDiv + "<IMG alt=\"\">", {"caption"}), Problems{bad});
    // Not an image: another element whose name starts with img, and an
    // opening that is never closed.
    EXPECT_EQ(markup(capDiv + "<imgs></imgs>", {"caption"}),
              Problems{"The template uses <imgs>, which templates may not use. HTML and CSS shapes only."});
    EXPECT_EQ(markup(capDiv + "<img src=x", {"caption"}), Problems{});
}

TEST(TemplateValidator, CSSRules) {
    // The value is repeated exactly as the CSS has it, with its sign, its unit and the case of its
    // letters.
    const auto size = [](const std::string& found) {
        return "The CSS has a size far too large (" + found +
               "). Use sizes relative to var(--W) and var(--H).";
    };
    struct Case {
        std::string css;
        Problems expected;
    };
    // The limit depends on the unit: 8000px passes and 8001px does not, while 1001 without a unit,
    // 121rem and 2001% are already too large. A minus sign does not hide a large angle, and times
    // have no such limit at 9000ms. Digits in hex colours and variable names are not sizes. Of two
    // sizes too large the first one is reported.
    const Case cases[] = {
        {"width: 8000px", {}},
        {"width: 8001px", {size("8001px")}},
        {"z-index: 1001", {size("1001")}},
        {"transition: 9000ms", {}},
        {"transform: rotate(-3601deg)", {size("-3601deg")}},
        {"font-size: 121REM", {size("121REM")}},
        {"width: 2001%", {size("2001%")}},
        {"color: #123456; --c-9999: 1", {}},
        {"width: 9000px; height: 9999px", {size("9000px")}},
        {"content: \"\\201C\"", {"The CSS uses a backslash escape. Write plain CSS without backslashes."}},
        {"background: url(data:image/png,x)", {"The CSS uses data:, which templates may not use."}},
        {"width: expression(1)", {"The CSS uses expression, which templates may not use."}},
        {"@FONT-FACE{}", {"The CSS uses @font-face, which templates may not use."}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(V::cssProblems("<style>" + c.css + "</style>"), c.expected) << c.css;
        // The attribute is quoted with the mark the CSS does not contain. The content case holds
        // double quotes, which would otherwise end the attribute early and cut off the backslash.
        const char* quote = c.css.find('"') == std::string::npos ? "\"" : "'";
        // The same CSS must give the same problems in an attribute as in a style element.
        EXPECT_EQ(V::cssProblems(std::string("<p style=") + quote + c.css + quote + "></p>"), c.expected)
            << c.css;
    }
}

TEST(TemplateValidator, FontRules) {
    // The family is repeated as written, so quotes in the CSS show up in the message as well.
    const auto refused = [](const std::string& family) {
        return "The font " + family +
               " is not allowed. Use var(--cap), Inter Tight, or a font that comes with every Mac (Avenir "
               "Next, "
               "Futura, Helvetica Neue, Gill Sans, Georgia, Didot, Rockwell).";
    };
    struct Case {
        std::string css;
        Problems expected;
    };
    // In the shorthand the families begin after the size and line height, so "48px/1.1" is not
    // taken for a font. The keyword "caption" names a system font and passes. An important mark is
    // removed before the name is compared, and each family in a list is checked by itself.
    // Properties that merely contain the word font, such as font-size or x-font, are left alone.
    const Case cases[] = {
        {"font: 700 48px/1.1 Inter Tight, serif", {}},
        {"font: bold 48px var(--cap)", {}},
        {"font: caption", {}},
        {"font: Papyrus", {refused("Papyrus")}},
        {"font-family: 'Comic Sans MS', sans-serif", {refused("'Comic Sans MS'")}},
        {"font-family: futura !important", {}},
        {"font-size: 12px; font-weight: 700", {}},
        {"font: italic 30px Arial, Georgia", {refused("Arial")}},
        {"x-font: Papyrus", {}},
    };
    // fontProblems() takes plain CSS, not markup, so the cases need no style element around them.
    for (const auto& c : cases) EXPECT_EQ(V::fontProblems(c.css), c.expected) << c.css;
}

TEST(TemplateValidator, TweakFont) {
    TemplateTweak tweak;
    tweak.font = "futura";
    // The tweak is an optional third argument. Its font is matched without regard to case, as the
    // lower-case name passes.
    EXPECT_EQ(V::validate(goodManifest(), goodHTML, tweak), Problems{});
    tweak.font = "Papyrus";
    // The name is checked as given. Clamping first would drop an unknown font, and the user would
    // not learn why it had no effect.
    EXPECT_EQ(V::validate(goodManifest(), goodHTML, tweak),
              Problems{"The font \u201cPapyrus\u201d is not one Tessarine can use. Pick one from the list."});
    EXPECT_EQ(V::validate(goodManifest(), goodHTML, TemplateTweak{}), Problems{});
}

TEST(TemplateValidator, ScriptsAreReportedByBothRules) {
    // Two rule sets object to the same element in different words. Only equal sentences are
    // merged, so both remain in the list.
    const auto problems = V::validate(goodManifest(), std::string(goodHTML) + "<script>x</script>");
    EXPECT_TRUE(has(problems, "The template contains a script. Templates are HTML and CSS only."));
    EXPECT_TRUE(
        has(problems, "The template uses <script>, which templates may not use. HTML and CSS shapes only."));
}

TEST(TemplateValidator, SlowDrawsAreTimedAgainstTwoSeconds) {
    const auto size = *ComposerSizes::byId("iphone-63");
    // Exactly 2 seconds still passes; a draw is slow once it takes longer.
    EXPECT_FALSE(V::slowDraw(2.0, size));
    EXPECT_FALSE(V::slowDraw(0.3, size));
    // The time is compared before it is rounded for the message. So 2.04 is over the limit
    // although the sentence then says 2.0.
    const auto slow = V::slowDraw(2.04, size);
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->code, "slow");
    EXPECT_EQ(slow->level, ComposerIssue::Level::fail);
    EXPECT_EQ(slow->message, "The template took 2.0 s to draw on " + size.name +
                                 "; keep it under 2 s (fewer shapes and shadows).");
    // The first 22 characters end right after the number, which leaves the size name out of the
    // comparison. 3.96 is rounded to 4.0, not cut to 3.9.
    EXPECT_EQ(V::slowDraw(3.96, size)->message.substr(0, 22), "The template took 4.0 ");
}

}  // namespace
}  // namespace stillbrook
