/*
 * Feeds hand-made page measurements to the composer's checks and compares the issues that come
 * back, so the layout rules are tested without drawing a page. The helpers build up in steps: slot
 * describes one measured text, page puts slots on a phone-shaped page, and run hands that page to
 * ComposerChecks::evaluate with empty defaults for whatever a test leaves out. Many tests step
 * just over a limit and just under it, which pins the limit between two numbers. The last test
 * instead computes contrast from pixels held in memory, once from a whole picture and again from
 * pieces of it.
 */
#include <gtest/gtest.h>

#include "stillbrook/composer/ComposerChecks.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/templates/TemplateManifest.h"

using namespace stillbrook;
using Rect = PageMeasure::Rect;

namespace {

// The lines are stacked 10 units apart from the top of the box and are not cut to its height: nine
// lines reach 90 units down even in a box 40 high. Raise the box height too when a test depends on
// where the lines end.
PageMeasure::Slot slot(std::string name, Rect box, std::int64_t lines = 1) {
    PageMeasure::Slot s;
    s.slot = std::move(name);
    s.rect = box;
    for (std::int64_t i = 0; i < lines; ++i) s.lines.push_back({box.x, box.y + i * 10, box.w, 10});
    s.lineCount = lines;
    s.color = "rgb(0, 0, 0)";
    return s;
}

// The page is 402 by 874 units, a third of the 1206 by 2622 pixels of iphone-63, so one unit
// stands for three pixels in messages for that size.
PageMeasure page(std::vector<PageMeasure::Slot> slots) {
    PageMeasure m;
    m.width = 402;
    m.height = 874;
    m.slots = std::move(slots);
    return m;
}

// Returns a reference into a static map, which stays valid because a std::map does not move its
// entries when others are added. The id has to be a known one, since the lookup result is used
// without a test.
const ComposerSize& size(const char* id) {
    static std::map<std::string, ComposerSize> cache;
    if (!cache.count(id)) cache[id] = *ComposerSizes::byId(id);
    return cache[id];
}

// The size comes before the manifest here, the other way round from evaluate, so that the manifest
// and all after it can be left out.
std::vector<ComposerIssue> run(const PageMeasure& m, const ComposerSize& s,
                               const TemplateManifest& manifest = {},
                               const std::map<std::string, double>& contrast = {},
                               const std::map<std::string, std::string>& texts = {},
                               bool usesScreen = false) {
    return ComposerChecks::evaluate(m, manifest, s, contrast, texts, usesScreen);
}

std::vector<std::string> codes(const std::vector<ComposerIssue>& issues) {
    std::vector<std::string> out;
    for (const auto& i : issues) out.push_back(i.code);
    return out;
}

// A box well clear of every edge: 40 units from the left and 62 from the right of the 402-unit
// page. It raises no issue by itself.
const Rect inside{40, 100, 300, 40};

}  // namespace

TEST(Checks, SizeLabels) {
    const std::map<std::string, std::string> labels{{"iphone-63", "6.3\""},
                                                    {"duo-outer", "Outer"},
                                                    {"ipad-13", "iPad 13\""},
                                                    {"play-phone", "Phone (Play)"},
                                                    {"play-tablet7", "7\" tablet (Play)"},
                                                    {"play-feature", "Feature graphic (Play)"}};
    for (const auto& [id, label] : labels) EXPECT_EQ(ComposerChecks::sizeLabel(size(id.c_str())), label);
}

TEST(Checks, ClipLinesFit) {
    auto s = slot("caption", inside);
    // An overflow of one unit is still accepted. At 1.2 units the text counts as cut off, and 1.2
    // times three pixels is 3.6, which the message gives as 4 px.
    s.overflowX = 1.0;
    s.overflowY = 0.4;
    EXPECT_TRUE(run(page({s}), size("iphone-63")).empty());
    s.overflowX = 1.2;
    const auto clip = run(page({s}), size("iphone-63"));
    ASSERT_EQ(clip.size(), 1u);
    EXPECT_EQ(clip[0].message, "Caption is cut off by 4 px on 6.3\". Shorten it or use fewer words.");
    EXPECT_EQ(clip[0].slot, "caption");

    // Without a manifest, four lines are too many for a caption but not for a subcaption. A
    // manifest can set a limit for another slot, as it does for the tag below.
    EXPECT_EQ(codes(run(page({slot("caption", inside, 4)}), size("iphone-63"))),
              std::vector<std::string>{"lines"});
    EXPECT_TRUE(run(page({slot("subcaption", inside, 4)}), size("iphone-63")).empty());
    TemplateManifest m;
    m.maxLines = std::map<std::string, std::int64_t>{{"tag", 2}};
    const auto tag = run(page({slot("tag", inside, 3)}), size("iphone-63"), m);
    ASSERT_EQ(tag.size(), 1u);
    EXPECT_EQ(tag[0].message, "Tag takes 3 lines on 6.3\"; this template fits 2. Shorten it.");

    auto fit = slot("caption", inside);
    // Shrinking is a warning, not a failure, and its limit lies between 0.72 and 0.76.
    fit.fit = 0.72;
    const auto warn = run(page({fit}), size("iphone-63"));
    ASSERT_EQ(warn.size(), 1u);
    EXPECT_EQ(warn[0].level, ComposerIssue::Level::warn);
    EXPECT_EQ(warn[0].message,
              "Caption had to shrink to 72% to fit on 6.3\". A shorter caption reads better.");
    fit.fit = 0.76;
    EXPECT_TRUE(run(page({fit}), size("iphone-63")).empty());
    // Four lines and a fit of 0.7 would each raise an issue alone. Together only the line issue is
    // reported, so one text that is too long does not bring two complaints.
    auto longFit = slot("caption", inside, 4);
    longFit.fit = 0.7;
    EXPECT_EQ(codes(run(page({longFit}), size("iphone-63"))), std::vector<std::string>{"lines"});
    // This box leaves the page on every side and has nine lines, yet an empty slot is passed over
    // before any of that is judged.
    auto empty = slot("caption", {-50, -50, 900, 900}, 9);
    empty.empty = true;
    EXPECT_TRUE(run(page({empty}), size("iphone-63")).empty());
}

TEST(Checks, SafeEdgeOverlapContrast) {
    // With no manifest the side margin applies, and its limit lies between 15.5 and 15.6 units.
    EXPECT_TRUE(run(page({slot("caption", {15.6, 100, 100, 20})}), size("iphone-63")).empty());
    const auto edge = run(page({slot("caption", {15.5, 100, 100, 20})}), size("iphone-63"));
    ASSERT_EQ(edge.size(), 1u);
    EXPECT_EQ(edge[0].message, "Caption comes too close to the edge on 6.3\".");
    TemplateManifest m;
    // The safe box is left, top, right and bottom as shares of the page. Its right edge is 0.94
    // times 402, or 377.88 units. A slot ending at 378.5 passes and one ending at 379 fails, so a
    // little slack is allowed.
    m.safe = {{"caption", {0.06, 0.03, 0.94, 0.29}}};
    EXPECT_TRUE(run(page({slot("caption", {30, 30, 348.5, 20})}), size("iphone-63"), m).empty());
    EXPECT_EQ(codes(run(page({slot("caption", {30, 30, 349, 20})}), size("iphone-63"), m)),
              std::vector<std::string>{"safe"});
    // A box with three numbers is not applied: the slot that just failed now passes.
    m.safe = {{"caption", {0.06, 0.03, 0.94}}};
    EXPECT_TRUE(run(page({slot("caption", {30, 30, 349, 20})}), size("iphone-63"), m).empty());

    // Takes the page by value, so the solid area is added to a copy. It starts at 139 units from
    // the top.
    auto withSolid = [](PageMeasure m) {
        m.solids = {{40, 139, 300, 200}};
        return m;
    };
    // The figure reaches 2 units into the solid area and passes, while a subcaption reaching
    // equally far fails below. A subcaption reaching 1 unit in is still accepted.
    EXPECT_TRUE(run(withSolid(page({slot("figure", {40, 100, 300, 41})})), size("iphone-63")).empty());
    EXPECT_TRUE(run(withSolid(page({slot("subcaption", {40, 130, 300, 10})})), size("iphone-63")).empty());
    auto over = withSolid(page({slot("subcaption", {40, 131, 300, 10})}));
    EXPECT_EQ(codes(run(over, size("iphone-63"))), std::vector<std::string>{"overlap"});

    auto contrast = [&](double ratio) {
        return run(page({slot("caption", inside)}), size("iphone-63"), {}, {{"caption", ratio}});
    };
    EXPECT_EQ(contrast(1.9)[0].message,
              "Caption contrast is 1.9:1 on 6.3\"; it needs 4.5:1. Pick a very different background or text "
              "colour.");
    EXPECT_EQ(
        contrast(3.0)[0].message,
        "Caption contrast is 3.0:1 on 6.3\"; it needs 4.5:1. Pick a different background or text colour.");
    // The ratio is rounded only for the message. 4.46 reads as 4.5 there but is still below the
    // limit, while exactly 4.5 passes.
    EXPECT_EQ(contrast(4.46)[0].message.substr(0, 26), "Caption contrast is 4.5:1 ");
    EXPECT_TRUE(contrast(4.5).empty());
}

TEST(Checks, PageRulesAndPlayWords) {
    auto m = page({});
    m.screenMissing = true;
    // Only the first outside address is quoted, cut to 50 of its 80 characters. The failed fonts
    // below are joined as they come, repeats included.
    m.outside = {std::string(80, 'x'), "second"};
    m.fontsFailed = {"Inter", "Inter", "Inter"};
    const auto issues = run(m, size("iphone-63"), {}, {}, {}, true);
    EXPECT_EQ(codes(issues), (std::vector<std::string>{"screen", "outside", "font"}));
    EXPECT_EQ(issues[1].message, "The template tried to load something from outside (" +
                                     std::string(50, 'x') + "). It was blocked.");
    EXPECT_EQ(issues[2].message, "Font Inter, Inter, Inter did not load; the system font was used.");

    EXPECT_EQ(ComposerChecks::playWordHits("Best app, 50% off!"),
              (std::vector<std::string>{"best", "% off"}));
    // A hyphen ends a word, so "free" is found in "sugar-free", while "best" inside "bestseller"
    // is not. "No. 10" still hits "no. 1", because that entry does not need a word end after it.
    // Hits come back in lower case.
    EXPECT_EQ(ComposerChecks::playWordHits("sugar-free"), std::vector<std::string>{"free"});
    EXPECT_TRUE(ComposerChecks::playWordHits("bestseller").empty());
    EXPECT_EQ(ComposerChecks::playWordHits("No. 10 in €"), (std::vector<std::string>{"no. 1", "\u20AC"}));
    EXPECT_EQ(ComposerChecks::playWordHits("BEST"), std::vector<std::string>{"best"});

    // Two hits in one text make one issue, with both words in its message.
    const auto fail = run(page({}), size("play-phone"), {}, {}, {{"caption", "Best app, 50% off!"}});
    ASSERT_EQ(fail.size(), 1u);
    EXPECT_EQ(fail[0].level, ComposerIssue::Level::fail);
    EXPECT_EQ(fail[0].message,
              "Google Play does not allow \u201Cbest\u201D, \u201C% off\u201D on store graphics.");
    const auto warn = run(page({}), size("play-feature"), {}, {}, {{"caption", "Free shipping"}});
    ASSERT_EQ(warn.size(), 1u);
    EXPECT_EQ(warn[0].level, ComposerIssue::Level::warn);
    // The same kind of wording raises nothing for an App Store size.
    EXPECT_TRUE(run(page({}), size("iphone-63"), {}, {}, {{"caption", "Best $ free"}}).empty());
}

TEST(Checks, PlayCaptionShare) {
    // The two texts span from 20 units to 20 plus the given share of 640. The share measured is
    // the area of the box around both, gap included: for 0.3 that is 300 by 192 out of 360 by 640,
    // or 25%. For 0.23 it is about 19%, under the limit of 20%.
    auto band = [](double fraction) {
        PageMeasure m;
        m.width = 360;
        m.height = 640;
        auto cap = slot("caption", {30, 20, 300, 10});
        auto sub = slot("subcaption", {30, 20 + 640 * fraction - 10, 300, 10});
        m.slots = {cap, sub};
        return m;
    };
    const auto issues = run(band(0.3), size("play-phone"));
    ASSERT_EQ(codes(issues), std::vector<std::string>{"play-tagline"});
    EXPECT_EQ(issues[0].message,
              "The caption covers 25% of the image on Phone (Play); Google Play asks for at most 20%.");
    EXPECT_TRUE(run(band(0.23), size("play-phone")).empty());
    EXPECT_TRUE(run(band(0.3), size("play-feature")).empty() ||
                codes(run(band(0.3), size("play-feature"))) != std::vector<std::string>{"play-tagline"});
    // A page that reported no size still finishes.
    auto zero = band(0.3);
    zero.width = 0;
    zero.height = 0;
    // The result is not compared. A share of a page without area has no value, so the call just
    // has to return.
    run(zero, size("play-phone"));
}

// The renderer may capture only the area under the texts: a piece placed where
// it belongs reads as the whole picture does, and a point the piece does not
// hold is never read as some other pixel.
TEST(Checks, ContrastFromAPieceOfThePicture) {
    Bitmap whole{60, 90, std::vector<std::uint8_t>(60 * 90 * 3)};
    // The pattern repeats only after 251 bytes and a row is 180 bytes long, so neighbouring pixels
    // and rows differ. A read at the wrong place would therefore change the ratio.
    for (std::size_t i = 0; i < whole.rgb.size(); ++i)
        whole.rgb[i] = static_cast<std::uint8_t>((i * 37) % 251);
    PageMeasure m = page({slot("caption", {2, 3, 14, 20}, 2), slot("subcaption", {5, 24, 10, 5})});
    m.width = 20;
    m.height = 30;
    m.solids = {{4, 4, 3, 3}};
    const auto expected = ComposerRenderer::contrast(m, whole);
    ASSERT_EQ(expected.size(), 2u);

    // Copies a rectangle of the picture pixel by pixel, three bytes each. Positions are in picture
    // pixels, not page units.
    const auto cut = [&](std::int64_t left, std::int64_t top, std::int64_t w, std::int64_t h) {
        Bitmap part{w, h, {}};
        for (std::int64_t y = 0; y < h; ++y)
            for (std::int64_t x = 0; x < w; ++x)
                part.rgb.insert(part.rgb.end(), whole.pixel(left + x, top + y),
                                whole.pixel(left + x, top + y) + 3);
        return part;
    };
    // The subcaption's line runs past the picture's foot: the piece ends there too.
    const Bitmap piece = cut(6, 9, 42, 81);
    // The page is 20 by 30 units and the picture 60 by 90 pixels, so one unit is three pixels. The
    // caption at 2, 3 starts at pixel 6, 9, which is where the piece is placed. The last two
    // numbers are the size of the whole picture, from which the scale follows.
    EXPECT_EQ(ComposerRenderer::contrast(m, ComposerRenderer::Backdrop{piece, 6, 9, 60, 90}), expected);

    // Only the caption's first line is held: the rest is not read at all.
    const Bitmap firstLine = cut(6, 9, 42, 30);
    const auto partial = ComposerRenderer::contrast(m, ComposerRenderer::Backdrop{firstLine, 6, 9, 60, 90});
    // A slot with no pixels to read has no entry at all, so a caller has to look for the key
    // before using a ratio.
    EXPECT_EQ(partial.count("subcaption"), 0u);
    ASSERT_EQ(partial.count("caption"), 1u);
    // The same caption with its second line removed, measured on the whole picture, gives the
    // value the short piece has to reach.
    PageMeasure oneLine = m;
    oneLine.slots = {m.slots[0]};
    oneLine.slots[0].lines.resize(1);
    EXPECT_EQ(partial.at("caption"), ComposerRenderer::contrast(oneLine, whole).at("caption"));
}
