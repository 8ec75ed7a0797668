// The built-in templates drawn by the real headless browser at every size
// they serve, and the fonts the renderer is given. Pixels are compared only
// between pages of this same browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Instrumented.h"
#include "TempDir.h"
#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/templates/ComposerTemplate.h"
#include "stillbrook/templates/UserTemplate.h"

namespace stillbrook {
namespace {

namespace fs = std::filesystem;

// A screen picture of a phone app: a light list with a dark header.
ComposerImage picture(const fs::path& file, std::int64_t w, std::int64_t h) {
    // The header takes the top sixth, rounded down: 426 rows of a phone picture 2556 high. The
    // result refers to the file by path, so the temporary folder must still exist when a page is
    // drawn.
    Bitmap b = Bitmap::filled(w, h, 0xF5, 0xF6, 0xF8);
    for (std::int64_t y = 0; y < h / 6; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            auto* p = b.rgb.data() + (y * w + x) * 3;
            p[0] = 0x24, p[1] = 0x3B, p[2] = 0x6B;
        }
    testsupport::writeFile(file, *ComposerImageIO::encode(b, ComposerFormat::png));
    return ComposerImage{file, w, h};
}

class BuiltInRendererTest : public ::testing::Test {
protected:
    // Static because it is called to initialize the renderer member, while the fixture is still
    // being built.
    static ComposerRenderer::Options options() {
        ComposerRenderer::Options o;
        o.loadTimeout = testsupport::scaled(10);
        o.callTimeout = testsupport::scaled(20);
        return o;
    }

    // Fills the text slots and the pictures, so a template finds content whichever of these slots
    // it shows. Repeated calls write the same picture files again with the same content.
    SlotFill fill(bool tabletScreen = false) {
        SlotFill f;
        f.caption = "Plan your **week** in two minutes";
        f.subcaption = "Everything due today, in one calm list.";
        f.figure = "4.9";
        f.figureLabel = "App Store rating";
        f.tag = "New";
        f.appName = "Tessarine";
        f.screen =
            tabletScreen ? picture(dir / "ipad.png", 2048, 2732) : picture(dir / "phone.png", 1179, 2556);
        f.icon = picture(dir / "icon.png", 256, 256);
        return f;
    }

    // Every failure the renderer reports, as text for the message.
    static std::string failures(const ComposerRenderer::Output& out) {
        std::string text;
        // Lower levels are left out, so comparing the result with an empty string allows warnings
        // but no failure. On a mismatch the test prints the codes and messages.
        for (const auto& i : out.issues)
            if (i.level == ComposerIssue::Level::fail) text += "[" + i.code + "] " + i.message + "\n";
        return text;
    }

    ComposerRenderer::Output draw(const ComposerTemplate& t, const SlotFill& f, const ComposerSize& size,
                                  std::int64_t width = 240, const std::string& locale = "en-US") {
        // The width is that of the finished picture in pixels; the size decides which store format
        // is laid out.
        ComposerRenderer::Job job{t, f, size, locale, width, true};
        auto out = renderer.render(job);
        // Set TESS_TEMPLATE_SHOTS to a folder to look at the pages.
        if (const char* shots = std::getenv("TESS_TEMPLATE_SHOTS")) {
            const auto png = ComposerImageIO::encode(out.image, ComposerFormat::png);
            // Template, size and locale are all in the name, so pages that differ in any of them
            // do not overwrite each other.
            testsupport::writeFile(fs::path(shots) / (t.manifest.id + "-" + size.id + "-" + locale + ".png"),
                                   *png);
        }
        return out;
    }

    // The pictures side by side, 8 px apart, on grey (to look at a row of
    // pages in one file).
    static Bitmap sheet(const std::vector<Bitmap>& pictures) {
        std::int64_t w = 0, h = 0;
        // The gap is added after the last picture too: two pages of 240 px give a sheet 496 px
        // wide. The height is that of the tallest, and shorter pictures leave grey below.
        for (const auto& p : pictures) w += p.width + 8, h = std::max(h, p.height);
        Bitmap out = Bitmap::filled(w, h, 0x80, 0x80, 0x80);
        std::int64_t left = 0;
        for (const auto& p : pictures) {
            // Copies one row at a time, because a row of the sheet is longer than a row of the
            // picture; left moves the target to this picture's column.
            for (std::int64_t y = 0; y < p.height; ++y)
                std::copy_n(p.pixel(0, y), p.width * 3, out.rgb.data() + (y * w + left) * 3);
            left += p.width + 8;
        }
        return out;
    }
    // Without the environment variable the sheet is neither put together nor encoded.
    void writeSheet(const std::string& name, const std::vector<Bitmap>& pictures) {
        if (const char* shots = std::getenv("TESS_TEMPLATE_SHOTS"))
            testsupport::writeFile(fs::path(shots) / ("sheet-" + name + ".png"),
                                   *ComposerImageIO::encode(sheet(pictures), ComposerFormat::png));
    }

    // Declared before the renderer and so destroyed after it, which keeps the picture files in
    // place for the renderer's whole life.
    testsupport::TempDir dir;
    ComposerRenderer renderer{options()};
};

TEST_F(BuiltInRendererTest, EveryBuiltInDrawsCleanlyAtEverySize) {
    const SlotFill phone = fill();
    const SlotFill pad = fill(true);
    std::map<std::string, std::vector<Bitmap>> bySize;
    for (const auto& t : ComposerTemplates::gallery()) {
        for (const auto& size : ComposerSizes::all()) {
            // Sizes marked single, and sizes the template's manifest does not support, are passed
            // over.
            if (size.single || !t.manifest.supports(size)) continue;
            // The tablet size gets a screen picture with tablet proportions; the others get the
            // phone one.
            const auto out = draw(t, size.id == "ipad-13" ? pad : phone, size);
            bySize[size.id].push_back(out.image);
            EXPECT_EQ(failures(out), "") << t.manifest.id << " at " << size.id;
            // Stops the test when there is no measurement, because the next line reads through the
            // optional.
            ASSERT_TRUE(out.measure) << t.manifest.id;
            EXPECT_TRUE(out.measure->fontsFailed.empty()) << t.manifest.id;
            EXPECT_EQ(out.image.width, 240);
        }
    }
    // Drawn by itself after the loop, at 512 px, and not added to the sheets.
    const auto feature = *ComposerTemplates::get("feature");
    const auto out = draw(feature, phone, *ComposerSizes::byId("play-feature"), 512);
    EXPECT_EQ(failures(out), "");
    // One sheet for each size, with the templates side by side in gallery order.
    for (const auto& [size, pictures] : bySize) writeSheet(size, pictures);
}

TEST_F(BuiltInRendererTest, CaptionsInOtherScriptsDrawCleanly) {
    SlotFill f = fill();
    const std::pair<const char*, const char*> captions[] = {{"ja-JP", "毎日の**習慣**を続けよう"},
                                                            {"ar-SA", "خطط **أسبوعك** في دقيقتين"},
                                                            {"ru-RU", "Планируйте **неделю** за две минуты"}};
    for (const char* id : {"bold", "paper"})
        for (const auto& [locale, caption] : captions) {
            // The same fill is used again with only the caption replaced, so two templates and
            // three locales give six pages that differ in caption and locale but not in the other
            // slots.
            f.caption = caption;
            const auto out =
                draw(*ComposerTemplates::get(id), f, *ComposerSizes::byId("iphone-63"), 240, locale);
            EXPECT_EQ(failures(out), "") << id << " " << locale;
        }
}

// A copied built-in with every tweak: the caption moves to the bottom (its
// safe area mirrored), the phone tilts, moves and loses its frame, and the
// page still passes the checks.
TEST_F(BuiltInRendererTest, TweakedCopiesOfBuiltInsStillPass) {
    std::vector<Bitmap> tweaked;
    for (const char* id : {"bold", "edge", "paper", "split", "number", "card"}) {
        const auto builtIn = *ComposerTemplates::get(id);
        // The fields are set by position, so their order must match the declaration of
        // TemplateVersion. The manifest and markup are copied, and the tweaks below change only
        // this version.
        TemplateVersion v{builtIn.manifest, builtIn.html, {}, std::nullopt,
                          "copy",           "copy:bold",  "", std::nullopt};
        v.tweak.font = "Futura";
        v.tweak.weight = 600;
        v.tweak.captionSize = 36;
        v.tweak.captionAt = "bottom";
        v.tweak.tilt = 5;
        v.tweak.phoneX = 0.45;
        v.tweak.device = "none";
        // Turns the version and its tweaks into a template that can be drawn like a built-in one,
        // under its own id and name.
        const auto t = UserTemplate::compile(v, "u-copy", "Copy");
        const auto out = draw(t, fill(), *ComposerSizes::byId("iphone-63"), 240, "en-US");
        tweaked.push_back(out.image);
        EXPECT_EQ(failures(out), "") << id;
        ASSERT_TRUE(out.measure);
        const auto caption = std::find_if(out.measure->slots.begin(), out.measure->slots.end(),
                                          [](const auto& s) { return s.slot == "caption"; });
        // Must come before the next check, which would otherwise read past the end of the slots.
        ASSERT_NE(caption, out.measure->slots.end()) << id;
        // Both numbers come from the same measurement, so the picture width plays no part: on a
        // page measured 800 high, the caption must start below 400.
        EXPECT_GT(caption->rect.y, 0.5 * out.measure->height) << id << ": the caption sits low";
    }
    writeSheet("tweaked", tweaked);
}

// The Mac families a template may name draw with the faces the renderer's
// font configuration gives them, not with the default sans-serif.
TEST_F(BuiltInRendererTest, MacFontFamiliesDrawWithTheirStandIns) {
    // Draws one line of text in the given family, with everything else equal, so two results
    // differ only if the faces differ. No wrapping, so a wider face cannot break the line.
    const auto text = [&](const std::string& family) {
        return renderer.renderPage(
            "<html><body style=\"margin:0;background:#FFFFFF\"><p style=\"margin:8px;"
            "font:40px " +
                family +
                ";color:#000000;white-space:nowrap\">Quiet Grove 2048</p>"
                "</body></html>",
            600, 80, 600);
    };
    // Names with a blank carry single quotes of their own, because they are pasted into a style
    // attribute that is enclosed in double quotes.
    const struct {
        const char* family;
        const char* face;
    } pairs[] = {{"Futura", "'URW Gothic'"},
                 {"'Helvetica Neue'", "'Nimbus Sans'"},
                 {"Georgia", "C059"},
                 {"Didot", "'Noto Serif Display'"},
                 {"Rockwell", "'URW Bookman'"}};
    // Needed for the second check below. If a family and its face were both missing, both would be
    // drawn in the default font and would match each other, so a match alone proves nothing.
    const Bitmap fallback = text("sans-serif");
    for (const auto& p : pairs) {
        const Bitmap mapped = text(p.family);
        EXPECT_EQ(mapped, text(p.face)) << p.family;
        EXPECT_NE(mapped, fallback) << p.family;
    }
}

TEST_F(BuiltInRendererTest, TheShippedCaptionFontLoads) {
    // Builds the smallest template that can show a caption: one slot, two colours and a heading
    // whose font family is the only thing that varies.
    const auto page = [&](const std::string& family) {
        ComposerTemplate t;
        t.manifest.slots = {"caption"};
        t.manifest.colors = {{"--bg", "Bg", "#FFFFFF", "background"}, {"--ink", "Ink", "#000000", "ink"}};
        t.html =
            "<h1 class=\"te-h\" style=\"font-family:" + family + "\" data-slot=\"caption\">{{caption}}</h1>";
        SlotFill f;
        // Mixes plain Latin, accented Latin and Cyrillic letters, so the comparison covers more
        // than the basic alphabet.
        f.caption = "Quiet Grove ĀŁŐ Привет";
        return draw(t, f, *ComposerSizes::byId("iphone-63"), 402);
    };
    const auto inter = page("'Inter Tight'");
    ASSERT_TRUE(inter.measure);
    // Compared with an empty list instead of tested with empty(), so a mismatch prints the names
    // of the fonts that failed.
    EXPECT_EQ(inter.measure->fontsFailed, std::vector<std::string>{});
    // An empty failure list does not show that the font was used; a picture different from the
    // default sans-serif does.
    EXPECT_NE(inter.image, page("sans-serif").image);
}

}  // namespace
}  // namespace stillbrook
