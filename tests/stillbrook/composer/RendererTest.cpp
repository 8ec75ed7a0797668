// The renderer against the real headless browser. Pixels are never compared
// with another engine: sizes, issue codes and contrast within a tolerance.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/composer/ComposerSize.h"

using namespace stillbrook;
namespace fs = std::filesystem;

namespace {

ComposerSize phone() { return *ComposerSizes::byId("iphone-63"); }

// A page of our own: black caption on white, a solid box below it.
ComposerTemplate fixture(std::string extraStyle = "", std::string extraBody = "") {
    ComposerTemplate t;
    t.manifest.slots = {"caption", "subcaption"};
    t.manifest.maxLines = std::map<std::string, std::int64_t>{{"caption", 3}};
    t.html = "<style>#te-canvas{background:#FFFFFF}"
             ".cap{position:absolute;left:40px;top:60px;width:320px;margin:0;--te-caption-size:40px;"
             "line-height:1.1;color:#000000;font-family:sans-serif}"
             ".sub{position:absolute;left:40px;top:300px;width:320px;margin:0;font-size:20px;color:#FFFFFF}"
             ".dev{position:absolute;left:60px;top:420px;width:280px;height:400px;background:#222}" +
             extraStyle + "</style><h1 class=\"cap\" data-slot=\"caption\" data-fit>{{caption}}</h1>"
                          "<p class=\"sub\" data-slot=\"subcaption\">{{subcaption}}</p><div class=\"dev\" data-solid></div>" +
             extraBody;
    return t;
}

ComposerRenderer::Job job(ComposerTemplate t, std::string caption, bool checks = true) {
    ComposerRenderer::Job j;
    j.template_ = std::move(t);
    j.fill.caption = std::move(caption);
    j.size = phone();
    j.locale = "en-US";
    j.runChecks = checks;
    return j;
}

bool hasCode(const std::vector<ComposerIssue>& issues, std::string_view code) {
    for (const auto& i : issues)
        if (i.code == code) return true;
    return false;
}

class RendererTest : public ::testing::Test {
protected:
    static ComposerRenderer::Options options() {
        ComposerRenderer::Options o;
        o.loadTimeout = 2;
        o.callTimeout = 8;
        o.hold = [](std::string_view url) { return url.find("never-answered") != std::string_view::npos; };
        return o;
    }
    ComposerRenderer renderer{options()};
};

}  // namespace

TEST_F(RendererTest, FullSizeIsExactAndOpaque) {
    const auto out = renderer.render(job(fixture(), "Track **every** habit"));
    EXPECT_EQ(out.image.width, 1206);
    EXPECT_EQ(out.image.height, 2622);
    EXPECT_EQ(out.image.rgb.size(), 1206u * 2622u * 3u);
    ASSERT_TRUE(out.measure);
    EXPECT_DOUBLE_EQ(out.measure->width, 402);
    EXPECT_DOUBLE_EQ(out.measure->height, 874);
    ASSERT_EQ(out.measure->solids.size(), 1u);
    // Black on white reads about 21; white subline text is empty, so skipped.
    ASSERT_TRUE(out.contrast.count("caption"));
    EXPECT_NEAR(out.contrast.at("caption"), 21.0, 0.5);
    EXPECT_FALSE(hasCode(out.issues, "contrast"));
    EXPECT_FALSE(hasCode(out.issues, "outside"));
    // Encoded, the picture has no alpha channel.
    const auto png = ComposerImageIO::encode(out.image, ComposerFormat::png);
    ASSERT_TRUE(png);
    const auto info = ComposerImageIO::infoOf(*png);
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, (ComposerImageIO::Info{1206, 2622, false}));
}

TEST_F(RendererTest, PixelWidthGivesProportionalHeight) {
    auto j = job(fixture(), "Small", false);
    j.pixelWidth = 400;
    const auto out = renderer.render(j);
    EXPECT_EQ(out.image.width, 400);
    EXPECT_EQ(out.image.height, 870);
    EXPECT_TRUE(out.issues.empty());
    EXPECT_TRUE(out.contrast.empty());
    EXPECT_TRUE(out.measure);
}

TEST_F(RendererTest, LowContrastSubline) {
    auto j = job(fixture(), "Hello");
    j.fill.subcaption = "White on white";
    const auto out = renderer.render(j);
    ASSERT_TRUE(out.contrast.count("subcaption"));
    EXPECT_NEAR(out.contrast.at("subcaption"), 1.0, 0.05);
    EXPECT_TRUE(hasCode(out.issues, "contrast"));
}

TEST_F(RendererTest, OutsideLoadIsBlockedAndListed) {
    const auto out = renderer.render(
        job(fixture("#te-canvas{background:url(https://example.com/bg.png)}"), "Hello"));
    ASSERT_TRUE(out.measure);
    ASSERT_FALSE(out.measure->outside.empty());
    EXPECT_EQ(out.measure->outside.front(), "https://example.com/bg.png");
    EXPECT_TRUE(hasCode(out.issues, "outside"));
}

TEST_F(RendererTest, MissingFontIsReported) {
    const auto out = renderer.render(job(
        fixture("@font-face{font-family:\"Nowhere Sans\";src:url(\"tess-asset://res/fonts/Nowhere.ttf\")}"
                ".cap{font-family:\"Nowhere Sans\"}"),
        "Hello"));
    ASSERT_TRUE(out.measure);
    EXPECT_EQ(out.measure->fontsFailed, std::vector<std::string>{"Nowhere Sans"});
    EXPECT_TRUE(hasCode(out.issues, "font"));
}

TEST_F(RendererTest, OverlongCaptionIsFittedAtTheFloor) {
    const auto out = renderer.render(job(
        fixture(),
        "This caption goes on and on with many more words than any screenshot caption should ever hold at all"));
    ASSERT_TRUE(out.measure);
    const auto& caption = out.measure->slots.at(0);
    EXPECT_EQ(caption.slot, "caption");
    EXPECT_DOUBLE_EQ(caption.fit, 0.7);
    EXPECT_GT(caption.lineCount, 3);
    EXPECT_TRUE(hasCode(out.issues, "lines"));
}

TEST_F(RendererTest, PageThatNeverLoadsTimesOutAndFreesTheView) {
    auto t = fixture("", "<img src=\"tess-asset://res/never-answered.png\">");
    try {
        renderer.render(job(t, "Hello"));
        FAIL() << "no error";
    } catch (const ComposerRenderer::RenderError& e) {
        EXPECT_STREQ(e.what(), "The template took longer than 2 seconds to load.");
    }
    // The view is free again.
    EXPECT_EQ(renderer.render(job(fixture(), "Hello", false)).image.width, 1206);
}

TEST_F(RendererTest, ThirdRenderWaitsForAView) {
    auto slow = fixture("", "<img src=\"tess-asset://res/never-answered.png\">");
    auto a = std::async(std::launch::async, [&] { try { renderer.render(job(slow, "A")); } catch (...) {} });
    auto b = std::async(std::launch::async, [&] { try { renderer.render(job(slow, "B")); } catch (...) {} });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const auto start = std::chrono::steady_clock::now();
    const auto out = renderer.render(job(fixture(), "C", false));
    const auto waited = std::chrono::steady_clock::now() - start;
    a.get();
    b.get();
    EXPECT_EQ(out.image.width, 1206);
    EXPECT_LE(renderer.made(), 2);
    // It could only start once one of the two held pages timed out.
    EXPECT_GT(waited, std::chrono::milliseconds(800));
}

TEST_F(RendererTest, RenderPageAndShutdownLeaveNothingBehind) {
    const auto image = renderer.renderPage("<html><body style=\"margin:0;background:#123526\"></body></html>", 512, 250, 1024);
    EXPECT_EQ(image.width, 1024);
    EXPECT_EQ(image.height, 500);
    const auto state = renderer.browserState();
    ASSERT_TRUE(state);
    EXPECT_TRUE(fs::exists(state->profile));
    EXPECT_EQ(fs::status(state->profile).permissions() & fs::perms::all, fs::perms::owner_all);
    renderer.shutdown();
    EXPECT_FALSE(fs::exists(state->profile));
    EXPECT_NE(::kill(state->pid, 0), 0);
    // The next render starts a new browser.
    EXPECT_EQ(renderer.render(job(fixture(), "Again", false)).image.height, 2622);
}

TEST_F(RendererTest, HungBrowserFailsInFlightRenderAndRestarts) {
    renderer.render(job(fixture(), "Warm", false));
    const auto state = renderer.browserState();
    ASSERT_TRUE(state);
    ::kill(state->pid, SIGSTOP);
    try {
        renderer.render(job(fixture(), "Stuck", false));
        FAIL() << "no error";
    } catch (const ComposerRenderer::RenderError& e) {
        EXPECT_STREQ(e.what(), "The page renderer stopped responding and was restarted; nothing was drawn.");
    }
    EXPECT_EQ(renderer.render(job(fixture(), "Back", false)).image.width, 1206);
    EXPECT_NE(renderer.browserState()->pid, state->pid);
}
