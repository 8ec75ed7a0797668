// The page builder's slot filling and the template source rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Readings.h"
#include "stillbrook/composerbase/ComposerAssets.h"
#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/templates/ComposerEngine.h"
#include "stillbrook/templates/ComposerTemplate.h"
#include "stillbrook/templates/TemplateValidator.h"

namespace stillbrook {
namespace {

// Checks how a template and its texts become a finished HTML page, and which template sources and
// manifests are accepted. Most page and source tests start from a minimal template that has a
// background colour, so the HTML under test is what decides the result. Pages are built for the
// required phone size and compared whole, by the body alone, or by a fragment of the head. Further
// groups cover limited file reading, manifest JSON, the built-in templates, and the hash that
// names an image's address.
ComposerTemplate withHTML(std::string html) {
    ComposerTemplate t;
    t.manifest.slots = {"caption", "screen"};
    t.manifest.colors = {{"--bg", "Background", "#ffffff", "background"}};
    t.html = std::move(html);
    return t;
}

std::size_t count(const std::string& text, std::string_view what) {
    return testsupport::occurrences(text, what);
}

// Drops the head, so counts and searches see only what the template produced. If the canvas is
// missing, the whole page is returned and shows up in the failure message.
std::string bodyOf(const std::string& page) {
    const auto start = page.find("<div id=\"te-canvas\"");
    return start == std::string::npos ? page : page.substr(start);
}

// The required size is 402 by 874 logical points, as the exact document below spells out.
ComposerSize phone() {
    return ComposerSizes::requiredSize();
}

TEST(TemplatePage, PlaceholdersTypedIntoTextsStayText) {
    // The three placeholders cover a plain one, one with inner blanks, and one that becomes markup
    // instead of text.
    const auto tpl = withHTML("<h1 data-slot=\"caption\">{{caption}}</h1><p>{{ subcaption }}</p>{{device}}");
    SlotFill fill;
    fill.caption = "Try {{device}} and {{subcaption}}";
    fill.subcaption = "{{caption}}";
    fill.screen = ComposerImage{"/tmp/shot.png", 1179, 2556};
    const std::string body = bodyOf(ComposerEngine::page(tpl, fill, phone(), "en-US"));
    // The single image comes from the template's own {{device}}. If inserted text were scanned
    // again, the caption's {{device}} would add a second one.
    EXPECT_EQ(count(body, "<img class=\"te-shot\""), 1u) << body;
    EXPECT_NE(body.find("Try {{device}} and {{subcaption}}</h1>"), std::string::npos) << body;
    EXPECT_NE(body.find("<p>{{caption}}</p>"), std::string::npos) << body;
}

// A well-formed but unknown name is replaced by nothing, and blanks or a newline inside the braces
// are allowed. Split braces, a missing brace, and names with a hyphen or digit are not
// placeholders and stay as typed.
TEST(TemplatePage, FillSlots) {
    const std::map<std::string, std::string, std::less<>> values{{"tag", "T"}, {"appName", "A"}};
    EXPECT_EQ(ComposerEngine::fillSlots(
                  "<i>{{nope}}</i><b>{{ appName\n}}</b>{ {tag}}{{tag}{{a-b}}{{t2}}{{tag}}", values),
              "<i></i><b>A</b>{ {tag}}{{tag}{{a-b}}{{t2}}T");
}

TEST(TemplatePage, ManyChainedPlaceholdersAreFilledOnce) {
    // Each text is placed once, whatever it holds: the page grows with the
    // template plus the texts.
    const auto tpl = withHTML("{{caption}}{{subcaption}}{{tag}}{{figureLabel}}");
    SlotFill fill;
    std::string chain;
    for (int i = 0; i < 100; ++i) chain += "{{subcaption}}";
    fill.caption = fill.subcaption = fill.tag = fill.figureLabel = chain;
    const std::string body = bodyOf(ComposerEngine::page(tpl, fill, phone(), "en-US"));
    // Four slots of 100 placeholders each give 400. Filling the inserted text again would replace
    // each of them with another 100.
    EXPECT_EQ(count(body, "{{subcaption}}"), 400u);
}

TEST(TemplatePage, ExactDocument) {
    ComposerTemplate tpl = withHTML("<h1>{{caption}}</h1>");
    // A manifest colour must be a literal value too: this reference to another variable is
    // replaced by #000000 in the page.
    tpl.manifest.colors.push_back({"--ink", "Ink", "var(--bg)", "ink"});
    SlotFill fill;
    fill.caption = "Plan <your> **week**";
    // An override replaces the manifest value after trimming. A variable the manifest does not
    // declare is dropped, so --unknown must not appear below.
    fill.colors = {{"--bg", "  rgba(1, 2, 3, 0.5)\t"}, {"--unknown", "#fff"}};
    const std::string page = ComposerEngine::page(tpl, fill, phone(), "en-US");
    // Pins the whole document, including the order of the variables. With no screen image, --sar
    // takes its default of 2.168 and the crop its default of four values. The caption shows
    // escaping and emphasis working together: its own angle brackets become text, while the **
    // pair becomes a real tag.
    EXPECT_EQ(
        page,
        "<!doctype html><html lang=\"en-US\" dir=\"ltr\" class=\"canvas-phone screen-phone lang-en\"><head>"
        "<meta charset=\"utf-8\">\n<style>@font-face{font-family:\"Inter Tight\";"
        "src:url(\"tess-asset://res/fonts/InterTight.ttf\");font-weight:100 900;font-style:normal}</style>"
        "<link rel=\"stylesheet\" href=\"tess-asset://res/base.css\">\n<style>:root{--W:402px;--H:874px;"
        "--Wn:402;--Hn:874;--u:1;--sar:2.168;--crop-x:0.04;--crop-y:0.2;--crop-w:0.92;--crop-h:0.36;"
        "--bg:rgba(1, 2, 3, 0.5);--ink:#000000;}</style></head><body><div id=\"te-canvas\">"
        "<h1>Plan &lt;your&gt; <em>week</em></h1></div></body></html>");
}

// The canvas class follows the logical size. The screen class follows the image if there is one
// and the canvas otherwise: the third case is a phone canvas that shows a tablet image. Hebrew
// sets right-to-left, Japanese and Korean add "cjk", and an empty locale leaves a bare "lang-".
TEST(TemplatePage, RootClassesAndVariables) {
    struct Case {
        int w, h;
        std::optional<ComposerImage> screen;
        const char* locale;
        std::string expected;
    };
    const ComposerImage ipad{"/s/a.PNG", 2048, 2732};
    const std::vector<Case> cases{
        {1024, 500, std::nullopt, "en", "dir=\"ltr\" class=\"canvas-wide screen-phone lang-en\""},
        {1032, 1376, std::nullopt, "he-IL", "dir=\"rtl\" class=\"canvas-pad screen-pad lang-he\""},
        {402, 874, ipad, "ja", "dir=\"ltr\" class=\"canvas-phone screen-pad lang-ja cjk\""},
        {400, 640, std::nullopt, "ko-KR", "dir=\"ltr\" class=\"canvas-duo screen-phone lang-ko cjk\""},
        {402, 874, std::nullopt, "", "dir=\"ltr\" class=\"canvas-phone screen-phone lang-\""},
    };
    for (const auto& c : cases) {
        // Starts from a real size and changes just the two logical measures, which shows that the
        // canvas class depends on them.
        ComposerSize size = phone();
        size.logicalWidth = c.w;
        size.logicalHeight = c.h;
        SlotFill fill;
        fill.screen = c.screen;
        EXPECT_NE(ComposerEngine::page(withHTML(""), fill, size, c.locale).find(c.expected),
                  std::string::npos)
            << c.locale;
    }
    SlotFill fill;
    // Width 0 and height 0.02 are both raised to 0.05, so a crop cannot collapse to nothing. The
    // fifth number is ignored.
    fill.crop = std::vector<double>{0.1, 0.3, 0, 0.02, 9};
    // A width of 0 would mean dividing by zero for the aspect; the default 2.168 is used instead.
    fill.screen = ComposerImage{"/s/b.png", 0, 100};
    const std::string page = ComposerEngine::page(withHTML(""), fill, phone(), "en");
    EXPECT_NE(page.find("--sar:2.168;--crop-x:0.1;--crop-y:0.3;--crop-w:0.05;--crop-h:0.05;"),
              std::string::npos);
}

// A mark without a partner stays as typed, and an empty pair leaves nothing. With accents off the
// marks vanish but the words stay, and escaping and line breaks still apply. The last case has
// Japanese text under "ko" and gains no break hints, so those depend on the locale, not on the
// characters.
TEST(TemplatePage, RichText) {
    struct Case {
        const char* text;
        const char* locale;
        bool accent;
        const char* html;
    };
    const std::vector<Case> cases{
        {"Plan your **week** now", "en", true, "Plan your <em>week</em> now"},
        {"**Plan** it", "en", true, "<em>Plan</em> it"},
        {"a **b** c ** d", "en", true, "a <em>b</em> c ** d"},
        {"**word", "en", true, "**word"},
        {"****", "en", true, ""},
        {"", "en", true, ""},
        {"a **b**\nc & 'd'", "en", false, "a b<br>c &amp; &#39;d&#39;"},
        {"今日は**いい天気**です", "ko", true, "今日は<em>いい天気</em>です"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComposerEngine::richText(c.text, c.locale, c.accent), c.html) << c.text;
    const std::string ja = ComposerEngine::richText("今日はいい天気ですね", "ja", true);
    EXPECT_NE(ja.find("<wbr>"), std::string::npos) << ja;
    // Searching backwards from position 0 can match only at the very start, so this says that no
    // break hint comes before the first phrase.
    EXPECT_EQ(ja.rfind("<wbr>", 0), std::string::npos) << ja;
}

TEST(TemplatePage, NumbersAndColours) {
    // At most four decimals are written and trailing zeros are dropped: a third becomes 0.3333,
    // and 0.00001 becomes a plain 0 instead of exponent notation.
    const std::vector<std::pair<double, const char*>> numbers{
        {402, "402"}, {0.72, "0.72"}, {2.168, "2.168"},    {1, "1"},
        {0, "0"},     {10.5, "10.5"}, {1.0 / 3, "0.3333"}, {0.00001, "0"}};
    for (const auto& [n, text] : numbers) EXPECT_EQ(ComposerEngine::css(n), text) << n;
    // The whole trimmed value must match a hex, rgb or rgba form. "rgb(1,2,3);}body{" begins well,
    // but its tail would close the rule and open another, so it becomes #000000 like named
    // colours, hsl and var.
    const std::vector<std::pair<const char*, const char*>> colours{
        {" #0E1012 ", "#0E1012"},
        {"#abc", "#abc"},
        {"rgba(1, 2, 3, 0.5)", "rgba(1, 2, 3, 0.5)"},
        {"rgb(10%,20%,30%)", "rgb(10%,20%,30%)"},
        {"red", "#000000"},
        {"#ggg", "#000000"},
        {"#123456789", "#000000"},
        {"var(--bg)", "#000000"},
        {"hsl(1,2%,3%)", "#000000"},
        {"rgb(1,2,3);}body{", "#000000"},
        {"", "#000000"}};
    for (const auto& [value, safe] : colours) EXPECT_EQ(ComposerEngine::safeCSS(value), safe) << value;
    // Empty parts are skipped and the first real one is lowercased, so a leading hyphen does no
    // harm. An underscore does not separate parts, which leaves "zh_hant" whole.
    EXPECT_EQ(ComposerEngine::language("-PT-br"), "pt");
    EXPECT_EQ(ComposerEngine::language("zh_Hant"), "zh_hant");
}

struct SourceCase {
    const char* name;
    std::string html;
    // Compared as a full list, so the order of the problems and the absence of extra ones are part
    // of the expectation.
    std::vector<std::string> problems;
};

// Begins with a blank because it is appended directly to a finished sentence.
const std::string kOnlySlots = " Only slots and bundled files may be used.";
const std::string kHandler =
    "The template has an event handler (on\u2026=). Templates are HTML and CSS only.";

TEST(TemplateSource, Rules) {
    // A handler is recognised after a blank, a slash or a closing quote, in either case and with
    // blanks before the equals sign, but not inside a word such as "one". In the mixed case a
    // single web address causes two problems, one for its scheme and one for loading it. A
    // repeated problem is reported once, even when the slot is spaced differently, and a quoted
    // address is cut to 60 characters.
    const std::vector<SourceCase> cases{
        {"clean",
         "<div style=\"background:url( tess-asset://res/a.png)\"><img src=\"{{screen}}\"></div>{{caption}}",
         {}},
        {"slash before handler", "<svg/onload=alert(1)>", {kHandler}},
        {"quote before handler", "<a title=\"x\"onclick=\"y\">", {kHandler}},
        {"space before handler", "<p ONCLICK = \"y\">", {kHandler}},
        {"word starting with on is no handler", "<p class=\"one\">only on</p>", {}},
        {"mixed",
         "<SCRIPT></SCRIPT><p OnClick=1 style=\"background:url('http://x.example/a.png')\">",
         {"The template contains a script. Templates are HTML and CSS only.", kHandler,
          "The template points outside itself (http://)." + kOnlySlots,
          "The template loads \u201chttp://x.example/a.png\u201d." + kOnlySlots}},
        {"data address",
         "<img src=\"data:image/png;base64,AAAA\">",
         {"The template loads \u201cdata:image/png;base64,AAAA\u201d." + kOnlySlots}},
        {"repeated problem once",
         "<img src=\"a.png\"><img src=\"a.png\">{{bogus}}{{ bogus }}",
         {"The template loads \u201ca.png\u201d." + kOnlySlots, "Unknown slot {{bogus}}."}},
        {"empty style address",
         "<i style=\"background:url()\"></i>",
         {"The template loads an empty address." + kOnlySlots}},
        {"long address cut at 60 characters",
         "<img src=\"" + std::string(70, 'a') + "\">",
         {"The template loads \u201c" + std::string(60, 'a') + "\u201d." + kOnlySlots}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComposerTemplates::validateSource(withHTML(c.html)), c.problems) << c.name;
}

// The limit is compared in bytes, but the message divides by 1000 and drops the rest. 200400 bytes
// are therefore refused with "200 KB", and 201999 read as 201.
TEST(TemplateSource, SizeDropsTheRemainder) {
    EXPECT_TRUE(ComposerTemplates::validateSource(withHTML(std::string(200000, 'x'))).empty());
    EXPECT_EQ(ComposerTemplates::validateSource(withHTML(std::string(200400, 'x'))),
              std::vector<std::string>{"The template is 200 KB; the limit is 200 KB."});
    EXPECT_EQ(ComposerTemplates::validateSource(withHTML(std::string(201999, 'x'))),
              std::vector<std::string>{"The template is 201 KB; the limit is 200 KB."});
    EXPECT_EQ(ComposerTemplates::kilobytes(300001), "300 KB");
    EXPECT_EQ(ComposerTemplates::kilobytes(300000), "300 KB");
    EXPECT_EQ(ComposerTemplates::kilobytes(1234567), "1234 KB");
    EXPECT_EQ(ComposerTemplates::kilobytes(999), "0 KB");
}

TEST(TemplateSource, NoBackground) {
    auto t = withHTML("<p></p>");
    // The one colour has the role "ink", so the rule looks at roles and is not satisfied by just
    // having a colour.
    t.manifest.colors = {{"--ink", "Ink", "#000", "ink"}};
    EXPECT_EQ(ComposerTemplates::validateSource(t),
              std::vector<std::string>{"The manifest names no background colour."});
}

TEST(TemplateFiles, ReadAtMostRefusesLargerFilesAndNonFiles) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("tpl-read-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(dir / "ten") << "0123456789";
    EXPECT_EQ(ComposerAssets::readAtMost(dir / "ten", 10), "0123456789");
    // One byte too many gives no value at all, not the first nine bytes, so a caller cannot
    // mistake a cut file for a whole one.
    EXPECT_EQ(ComposerAssets::readAtMost(dir / "ten", 9), std::nullopt);
    EXPECT_EQ(ComposerAssets::readAtMost(dir, 10), std::nullopt);
    // This device never reaches an end, so a reader that waited for one before checking the limit
    // would not return.
    EXPECT_EQ(ComposerAssets::readAtMost("/dev/zero", 10), std::nullopt);
    // Files longer than one read slice come back whole, or not at all.
    const std::string big(150000, 'x');
    std::ofstream(dir / "big") << big;
    EXPECT_EQ(ComposerAssets::readAtMost(dir / "big", big.size()), big);
    EXPECT_EQ(ComposerAssets::readAtMost(dir / "big", big.size() - 1), std::nullopt);
    EXPECT_EQ(ComposerAssets::readAtMost(dir / "big", std::size_t(32) << 20), big);
    // The checks above are EXPECTs, which let the test continue after a failure, so this cleanup
    // is still reached. An ASSERT would skip it.
    fs::remove_all(dir);
}

}  // namespace
}  // namespace stillbrook

namespace stillbrook {
namespace {

// Leaves out the optional sizes and maxLines, names two colours with the background role, and adds
// an unknown key. Each of these is used by a check in the test below.
const char* kFullManifest = R"({"id":"t1","name":"T","summary":"S","version":2,"slots":["caption"],
  "colors":[{"name":"--bg","label":"Background","value":"#fff","role":"background"},
            {"name":"--bg2","label":"Other","value":"#000","role":"background"}],
  "fonts":["Inter Tight"],"safe":{"caption":[0,0,1,0.3]},"author":"Me","extra":true})";

TEST(TemplateManifestJSON, StrictDecoding) {
    const auto m = JSON::decode<TemplateManifest>(kFullManifest);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, "t1");
    EXPECT_EQ(m->version, 2);
    EXPECT_FALSE(m->sizes);
    EXPECT_FALSE(m->maxLines);
    // Two colours share the role; the first in the list wins.
    EXPECT_EQ(m->color("background")->name, "--bg");
    // Unset optional fields and unknown keys are not written, yet decoding the result gives an
    // equal manifest, so nothing the type holds is lost.
    const std::string written = JSON::encode(*m);
    EXPECT_EQ(written.find("sizes"), std::string::npos);
    EXPECT_EQ(written.find("maxLines"), std::string::npos);
    EXPECT_EQ(written.find("extra"), std::string::npos);
    EXPECT_EQ(JSON::decode<TemplateManifest>(written), m);

    auto json = nlohmann::json::parse(kFullManifest);
    // An explicit null means the same as leaving the field out.
    json["sizes"] = nullptr;
    EXPECT_EQ(JSON::fromTree<TemplateManifest>(json), m);

    // Each change breaks one thing. Missing fields are not filled with defaults, the text "2" is
    // not converted to a number, and one bad colour makes the whole manifest fail.
    const std::vector<std::pair<const char*, std::function<void(nlohmann::json&)>>> broken{
        {"no author", [](nlohmann::json& j) { j.erase("author"); }},
        {"no safe", [](nlohmann::json& j) { j.erase("safe"); }},
        {"no id", [](nlohmann::json& j) { j.erase("id"); }},
        {"version as text", [](nlohmann::json& j) { j["version"] = "2"; }},
        {"colour without label", [](nlohmann::json& j) { j["colors"][0].erase("label"); }},
        {"colour without role", [](nlohmann::json& j) { j["colors"][0].erase("role"); }},
        {"sizes not a list", [](nlohmann::json& j) { j["sizes"] = "iphone-63"; }},
    };
    for (const auto& [name, change] : broken) {
        auto j = nlohmann::json::parse(kFullManifest);
        change(j);
        EXPECT_FALSE(JSON::fromTree<TemplateManifest>(j)) << name;
    }
}

TEST(TemplateManifestJSON, Supports) {
    TemplateManifest m;
    const auto size = ComposerSizes::requiredSize();
    EXPECT_TRUE(m.supports(size));
    // An empty list differs from no list: unset sizes support this size, while an empty list does
    // not.
    m.sizes = std::vector<std::string>{};
    EXPECT_FALSE(m.supports(size));
    m.sizes = std::vector<std::string>{size.id};
    EXPECT_TRUE(m.supports(size));
}

// The shipped templates must meet the same validation rules as any other source; a failure names
// the template and lists its problems.
TEST(BuiltInTemplates, LoadInTheStrictFormAndPassEveryRule) {
    for (const char* id : {"bold", "edge", "paper", "split", "number", "card", "feature"}) {
        const auto t = ComposerTemplates::load(id);
        // Stops the test here, because the lines below dereference the result.
        ASSERT_TRUE(t) << id;
        EXPECT_EQ(t->manifest.id, id);
        EXPECT_TRUE(t->builtIn);
        EXPECT_EQ(TemplateValidator::validate(t->manifest, t->html), std::vector<std::string>{}) << id;
    }
}

}  // namespace
}  // namespace stillbrook

namespace stillbrook {
namespace {

TEST(ImageToken, StartsFromTheSharedValueUnpadded) {
    // An image without a path hashes the empty string, so its token is the hash's start value in
    // hex, with the default ending.
    EXPECT_EQ(ComposerImage{}.token(), "14650fb0739d0383.png");
    // The ending is lowercased, but the hash covers the path exactly as written, capitals
    // included.
    EXPECT_EQ((ComposerImage{"/a/Shot.JPG", 1, 1}.token()), TextTools::stableHashHex("/a/Shot.JPG") + ".jpg");
    EXPECT_EQ(TextTools::stableHash(""), 1469598103934665603ULL);
    // FNV-1a steps: one byte "a" from the start value.
    EXPECT_EQ(TextTools::stableHash("a"), (1469598103934665603ULL ^ 'a') * 1099511628211ULL);
    // Hex without leading zeros: no token part starts with "0" unless the hash is 0.
    for (int i = 0; i < 2000; ++i) {
        const std::string hex = TextTools::stableHashHex(std::to_string(i));
        ASSERT_NE(hex.front(), '0') << i;
        // Reading the hex back gives the same number, so leaving out leading zeros loses nothing.
        ASSERT_EQ(std::stoull(hex, nullptr, 16), TextTools::stableHash(std::to_string(i)));
    }
}

}  // namespace
}  // namespace stillbrook

namespace stillbrook {
namespace {

TEST(ComposerImageValues, ShapeAspectAndAddress) {
    // 2556 / 1179 is about 2.17, a phone; 2732 / 2048 is about 1.33, a tablet. A width of 0 has no
    // usable shape and is not treated as a tablet.
    EXPECT_FALSE((ComposerImage{"/s.png", 1179, 2556}.isTablet()));
    EXPECT_TRUE((ComposerImage{"/s.png", 2048, 2732}.isTablet()));
    EXPECT_FALSE((ComposerImage{"/s.png", 0, 2732}.isTablet()));
    // Aspect is height over width. Without a width it falls back to 2.168, the default that also
    // appears as --sar in the page.
    EXPECT_DOUBLE_EQ((ComposerImage{"/s.png", 0, 2732}.aspect()), 2.168);
    EXPECT_DOUBLE_EQ((ComposerImage{"/s.png", 1000, 1334}.aspect()), 1.334);
    const ComposerImage shot{"/a/Shot.JPG", 1, 1};
    EXPECT_EQ(shot.address(), "tess-asset://img/" + shot.token());
    // A path with no ending gets .png.
    EXPECT_EQ((ComposerImage{"/a/noext", 1, 1}.token()), TextTools::stableHashHex("/a/noext") + ".png");
}

}  // namespace
}  // namespace stillbrook
