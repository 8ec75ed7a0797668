/*
 * Checks the catalogue of screenshot sizes and the lookup of shipped asset files. The built-in
 * table, the list in use and the shipped sizes.json must be equal, and files written to a
 * temporary folder show when a catalogue replaces the table and when it is refused as a whole. The
 * tests on lookups, defaults, canvas classes and store rules then name sizes by their ids from
 * that catalogue. The path test builds a small folder as its root and ends with the real asset
 * root.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "stillbrook/composerbase/ComposerAssets.h"
#include "stillbrook/composerbase/ComposerSize.h"

using namespace stillbrook;
using testsupport::TempDir;
using testsupport::writeFile;

TEST(Sizes, BuiltInTableAndShippedFileAgree) {
    const auto& table = ComposerSizes::builtIn();
    ASSERT_EQ(table.size(), 10u);
    EXPECT_EQ(ComposerSizes::all(), table);
    EXPECT_EQ(ComposerSizes::load(ComposerAssets::url("sizes.json")), table);
}

namespace {

// A valid record with two places to change: extra goes in after the last field and must bring its
// own comma, and tag replaces the whole fileTag pair.
std::string sizeRecord(const std::string& extra, const std::string& tag = "\"fileTag\":\"a-1\"") {
    return "{\"id\":\"x\",\"name\":\"X\",\"group\":\"G\",\"store\":\"play\",\"width\":1000,\"height\":2000,"
           "\"logicalWidth\":500,\"logicalHeight\":1000,\"scale\":2,\"format\":\"jpeg\",\"required\":false,"
           "\"defaultOn\":true,\"accepts\":[]," +
           tag + ",\"maxShots\":8,\"single\":false" + extra + "}";
}

}  // namespace

TEST(Sizes, CatalogueFileFallsBackWhole) {
    TempDir dir;
    const auto file = dir / "sizes.json";
    const auto& builtIn = ComposerSizes::builtIn();
    struct Case {
        std::string text;
        // Whether load returns the file's sizes. One bad record refuses the good one beside it
        // too, as with the pair whose second record lacks a fileTag.
        bool replaces;
    } cases[] = {
        {"[]", false},
        {"not json", false},
        {"[" + sizeRecord("", "\"fileTag\":\"ok\"") + "," + sizeRecord(",\"note\":null", "\"x\":1") + "]",
         false},
        {"[" + sizeRecord("").replace(sizeRecord("").find("\"play\""), 6, "\"ios\"") + "]", false},
        {"[" + sizeRecord("", "\"fileTag\":\"../up\"") + "]", false},  // unsafe file tag
        {"[" + sizeRecord("", "\"fileTag\":\"a/b\"") + "]", false},
        {"[" + sizeRecord("") + "]", true},
        {"[" + sizeRecord(",\"note\":null") + "," + sizeRecord(",\"note\":\"n\"") + "]", true},
    };
    for (const auto& c : cases) {
        writeFile(file, c.text);
        const auto sizes = ComposerSizes::load(file);
        EXPECT_EQ(sizes == builtIn, !c.replaces) << c.text;
        if (c.replaces) {
            // A missing note and a null note both read as no note.
            EXPECT_FALSE(sizes.front().note);
        }
    }
    EXPECT_EQ(ComposerSizes::load(std::nullopt), builtIn);
    EXPECT_EQ(ComposerSizes::load(dir / "missing.json"), builtIn);
}

TEST(Sizes, LookupsDefaultsAndCanvasClass) {
    // Ids are matched with their case.
    EXPECT_FALSE(ComposerSizes::byId("IPHONE-63"));
    EXPECT_EQ(ComposerSizes::byId("iphone-63")->width, 1206);
    EXPECT_EQ(ComposerSizes::requiredSize().id, "iphone-63");
    EXPECT_EQ(ComposerSizes::defaults(false), (std::vector<std::string>{"iphone-63", "iphone-69", "iphone-65",
                                                                        "play-phone", "play-feature"}));
    // The iPad choice adds one size, placed after the iPhone ones and before Play's.
    EXPECT_EQ(ComposerSizes::defaults(true).size(), 6u);
    EXPECT_EQ(ComposerSizes::defaults(true)[3], "ipad-13");
    // Only the logical sides are set, so the class comes from them alone. Being wider than tall is
    // not enough for "wide": 512 by 250 is, 600 by 500 is still "pad".
    auto canvas = [](double w, double h) {
        ComposerSize s;
        s.logicalWidth = w;
        s.logicalHeight = h;
        return s.canvasClass();
    };
    EXPECT_EQ(canvas(402, 874), "phone");
    EXPECT_EQ(canvas(466, 678), "duo");
    EXPECT_EQ(canvas(688, 2752.0 / 3), "pad");
    EXPECT_EQ(canvas(512, 250), "wide");
    EXPECT_EQ(canvas(600, 500), "pad");
    EXPECT_EQ(ComposerSizes::byId("play-tablet10")->canvasClass(), "duo");
}

TEST(Sizes, StoreAccepts) {
    const auto s63 = *ComposerSizes::byId("iphone-63");
    const auto s69 = *ComposerSizes::byId("iphone-69");
    const auto play = *ComposerSizes::byId("play-phone");
    const auto feature = *ComposerSizes::byId("play-feature");
    struct Case {
        // A reference is enough because the four copies above outlive the table.
        const ComposerSize& size;
        int w, h;
        // Sides are not swapped, so 2556 by 1179 is refused. For play-phone, 1000 by 2000 is just
        // within 2:1 and 2001 is past it; 319 and 3841 fail by side length, since their ratios are
        // below 2:1.
        bool ok;
    } cases[] = {
        {s63, 1206, 2622, true},      {s63, 1179, 2556, true},   {s63, 2556, 1179, false},
        {s63, 1290, 2796, false},     {s69, 1290, 2796, true},   {s69, 1260, 2736, true},
        {play, 1440, 2560, true},     {play, 1000, 2000, true},  {play, 1000, 2001, false},
        {play, 319, 600, false},      {play, 2000, 3841, false}, {feature, 1024, 500, true},
        {feature, 2048, 1000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComposerSizes::storeAccepts(c.w, c.h, c.size), c.ok)
            << c.size.id << " " << c.w << "x" << c.h;
}

TEST(Assets, PathGuard) {
    TempDir dir;
    writeFile(dir / "base.css", "");
    std::filesystem::create_directories(dir / "fonts");
    writeFile(dir / "fonts/InterTight.ttf", "font");
    // This file exists and is refused all the same: two dots anywhere in the name are enough.
    // "fonts" exists as well but is a folder.
    writeFile(dir / "a..b", "x");
    const std::optional<std::filesystem::path> root = dir.path();
    EXPECT_TRUE(ComposerAssets::urlIn(root, "fonts/InterTight.ttf"));
    for (const char* bad :
         {"../base.css", "/etc/passwd", "fonts/../base.css", "a..b", "", "missing.css", "fonts"})
        EXPECT_FALSE(ComposerAssets::urlIn(root, bad)) << bad;
    EXPECT_FALSE(ComposerAssets::urlIn(std::nullopt, "sizes.json"));
    ASSERT_TRUE(ComposerAssets::root());
    EXPECT_TRUE(ComposerAssets::url("sizes.json"));
}
