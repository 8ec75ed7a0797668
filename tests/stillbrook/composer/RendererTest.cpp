// The renderer against the real headless browser. Pixels are never compared
// with another engine: sizes, issue codes and contrast within a tolerance.
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Instrumented.h"
#include "TempDir.h"
#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/composer/private/DevToolsPipe.h"
#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/model/JSON.h"

using namespace stillbrook;
namespace fs = std::filesystem;

namespace {

ComposerSize phone() {
    return *ComposerSizes::byId("iphone-63");
}

// A page of our own: black caption on white, a solid box below it.
ComposerTemplate fixture(std::string extraStyle = "", std::string extraBody = "") {
    ComposerTemplate t;
    t.manifest.slots = {"caption", "subcaption"};
    t.manifest.maxLines = std::map<std::string, std::int64_t>{{"caption", 3}};
    t.html =
        "<style>#te-canvas{background:#FFFFFF}"
        ".cap{position:absolute;left:40px;top:60px;width:320px;margin:0;--te-caption-size:40px;"
        "line-height:1.1;color:#000000;font-family:sans-serif}"
        ".sub{position:absolute;left:40px;top:300px;width:320px;margin:0;font-size:20px;color:#FFFFFF}"
        ".dev{position:absolute;left:60px;top:420px;width:280px;height:400px;background:#222}" +
        extraStyle +
        "</style><h1 class=\"cap\" data-slot=\"caption\" data-fit>{{caption}}</h1>"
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
        // Short limits, so that the tests of a held page end soon; longer
        // where the build is instrumented.
        o.loadTimeout = testsupport::scaled(2);
        o.callTimeout = testsupport::scaled(8);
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

// One view drawing pages of other sizes and scales in turn gives each its
// own size, and a page drawn again is the page it was the first time and
// the page a fresh view draws.
TEST_F(RendererTest, OneViewDrawsSizesInTurnAsFreshViewsDo) {
    auto o = options();
    o.views = 1;
    ComposerRenderer one(o);
    const auto phoneJob = job(fixture(), "Track **every** habit");
    auto tablet = phoneJob;
    tablet.size = *ComposerSizes::byId("ipad-13");
    auto narrow = phoneJob;
    narrow.pixelWidth = 400;  // the phone's page at another scale
    const auto first = one.render(phoneJob).image;
    struct Case {
        const ComposerRenderer::Job& job;
        std::int64_t width, height;
    };
    for (const Case& c : {Case{tablet, tablet.size.width, tablet.size.height}, Case{narrow, 400, 870},
                          Case{phoneJob, 1206, 2622}, Case{phoneJob, 1206, 2622}, Case{narrow, 400, 870}}) {
        const auto image = one.render(c.job).image;
        EXPECT_EQ(image.width, c.width) << c.job.size.id;
        EXPECT_EQ(image.height, c.height) << c.job.size.id;
        ComposerRenderer fresh(o);
        EXPECT_TRUE(image == fresh.render(c.job).image) << c.job.size.id << " at " << c.width;
    }
    EXPECT_TRUE(one.render(phoneJob).image == first);
    EXPECT_EQ(one.made(), 1);
}

// A view writes its next page into the document of the last one. Nothing of
// the last page may show in the next: not its outside loads, nor its missing
// fonts, nor an image it drew from a file that has changed since.
TEST_F(RendererTest, APageDrawnAfterAnotherSeesNothingOfIt) {
    auto o = options();
    o.views = 1;
    ComposerRenderer one(o);
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "screen.png";
    const auto paint = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            << *ComposerImageIO::encode(Bitmap::filled(20, 20, r, g, b), ComposerFormat::png);
    };
    const auto troubled =
        job(fixture("#te-canvas{background:url(https://example.com/bg.png)}"
                    "@font-face{font-family:\"Nowhere Sans\";src:url(\"tess-asset://res/fonts/Nowhere.ttf\")}"
                    ".cap{font-family:\"Nowhere Sans\"}"),
            "Hello");
    const auto plain = job(fixture(), "Track **every** habit");
    auto withImage =
        job(fixture("",
                    "<img src=\"{{screen}}\" style=\"position:absolute;left:0;top:700px;width:100px;"
                    "height:100px\">"),
            "Track **every** habit");
    withImage.fill.screen = ComposerImage{file, 20, 20};
    const auto imageAt = [](const ComposerRenderer::Output& out) {
        const auto* p = out.image.pixel(150, 2250);  // the image's middle, at three pixels a unit
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const auto same = [&](const ComposerRenderer::Job& j, const ComposerRenderer::Output& out) {
        ComposerRenderer fresh(o);
        const auto first = fresh.render(j);
        EXPECT_TRUE(out.image == first.image);
        EXPECT_EQ(out.contrast, first.contrast);
        EXPECT_EQ(out.issues, first.issues);
    };

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first round" : "second round");
        const auto bad = one.render(troubled);
        ASSERT_TRUE(bad.measure);
        EXPECT_EQ(bad.measure->outside, std::vector<std::string>{"https://example.com/bg.png"});
        EXPECT_EQ(bad.measure->fontsFailed, std::vector<std::string>{"Nowhere Sans"});

        const auto good = one.render(plain);
        ASSERT_TRUE(good.measure);
        EXPECT_TRUE(good.measure->outside.empty());
        EXPECT_TRUE(good.measure->fontsFailed.empty());
        EXPECT_FALSE(hasCode(good.issues, "outside"));
        EXPECT_FALSE(hasCode(good.issues, "font"));
        same(plain, good);

        paint(255, 0, 0);
        const auto red = one.render(withImage);
        EXPECT_EQ(imageAt(red), (std::vector<int>{255, 0, 0}));
        // The same file, other pixels: the next page shows the new ones.
        paint(0, 0, 255);
        const auto blue = one.render(withImage);
        EXPECT_EQ(imageAt(blue), (std::vector<int>{0, 0, 255}));
        same(withImage, blue);
    }
    EXPECT_EQ(one.made(), 1);
}

// The contrast reading hides the texts for a moment; the picture keeps them
// and is the picture drawn without the checks.
TEST_F(RendererTest, ThePictureKeepsItsTextsWhenTheContrastIsRead) {
    const auto checked = renderer.render(job(fixture(), "Track **every** habit"));
    ASSERT_TRUE(checked.contrast.count("caption"));
    EXPECT_GT(checked.contrast.at("caption"), 15);  // black on white
    const auto plain = renderer.render(job(fixture(), "Track **every** habit", false));
    EXPECT_TRUE(plain.contrast.empty());
    EXPECT_TRUE(checked.image == plain.image);
    int dark = 0;
    for (std::int64_t y = 60 * 3; y < 200 * 3; ++y)
        for (std::int64_t x = 40 * 3; x < 360 * 3; ++x)
            if (checked.image.pixel(x, y)[0] < 60) ++dark;
    EXPECT_GT(dark, 1000) << "the caption is missing from the picture";
}

// A render for a PNG file hands over the browser's own picture where it is
// the page at the exact size, without decoding it; its pixels are the
// image's, and the readings are those of a plain render. Where the browser's
// picture must be stretched the image comes as before.
TEST_F(RendererTest, APictureForAPNGFileHasThePixelsOfTheImage) {
    struct Case {
        const char* size;
        std::optional<std::int64_t> pixelWidth;
        bool asItIs;  // the browser's picture is already the file
    };
    const Case cases[] = {
        {"iphone-63", std::nullopt, true},
        {"ipad-13", std::nullopt, false},      // a page height of a third of a unit
        {"play-feature", std::nullopt, true},  // wider than high
        {"iphone-63", 400, false},             // scaled to a width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + (c.pixelWidth ? " at 400" : ""));
        auto plain = job(fixture(), "Track **every** habit");
        plain.fill.subcaption = "White on white";
        plain.size = *ComposerSizes::byId(c.size);
        plain.pixelWidth = c.pixelWidth;
        auto forFile = plain;
        forFile.pngFile = true;
        const auto image = renderer.render(plain);
        const auto file = renderer.render(forFile);
        EXPECT_FALSE(image.png);
        ASSERT_GT(image.image.width, 0);
        if (file.png) {
            EXPECT_TRUE(file.image.rgb.empty());
            EXPECT_EQ(ComposerImageIO::infoOf(*file.png),
                      (ComposerImageIO::Info{image.image.width, image.image.height, false}));
            const auto decoded = ComposerImageIO::decode(*file.png);
            ASSERT_TRUE(decoded);
            EXPECT_TRUE(*decoded == image.image);
        } else {
            EXPECT_TRUE(file.image == image.image);
        }
        if (c.asItIs) {
            EXPECT_TRUE(file.png);
        }
        EXPECT_EQ(file.contrast, image.contrast);
        EXPECT_EQ(file.issues, image.issues);
        EXPECT_TRUE(file.contrast.count("caption"));
    }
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
    const auto out =
        renderer.render(job(fixture("#te-canvas{background:url(https://example.com/bg.png)}"), "Hello"));
    ASSERT_TRUE(out.measure);
    ASSERT_FALSE(out.measure->outside.empty());
    EXPECT_EQ(out.measure->outside.front(), "https://example.com/bg.png");
    EXPECT_TRUE(hasCode(out.issues, "outside"));
}

TEST_F(RendererTest, APageThatNavigatesItselfStaysAndTheNavigationIsListedAsOutside) {
    const std::string away = "https://example.com/elsewhere";
    const auto out =
        renderer.render(job(fixture("", "<meta http-equiv=\"refresh\" content=\"0;url=" + away + "\">"),
                            "Track **every** habit"));
    ASSERT_TRUE(out.measure);
    // The page itself was measured and drawn, not the browser's error page.
    EXPECT_DOUBLE_EQ(out.measure->width, 402);
    ASSERT_TRUE(out.contrast.count("caption"));
    EXPECT_NEAR(out.contrast.at("caption"), 21.0, 0.5);
    EXPECT_EQ(std::count(out.measure->outside.begin(), out.measure->outside.end(), away), 1);
    EXPECT_TRUE(hasCode(out.issues, "outside"));
    // The view is still good for the next page.
    EXPECT_EQ(renderer.render(job(fixture(), "Again", false)).image.width, 1206);
}

// Captions in these scripts draw with installed fonts, not as the boxes of
// characters no font has (private-use characters, one box each).
TEST_F(RendererTest, CaptionsInEveryScriptDrawTheirOwnGlyphs) {
    const auto draw = [&](const std::string& text) {
        return renderer.renderPage(
            "<html><body style=\"margin:0;background:#FFFFFF\"><p style=\"margin:8px;"
            "font:40px sans-serif;color:#000000;white-space:nowrap\">" +
                text + "</p></body></html>",
            600, 80, 600);
    };
    const auto inked = [](const Bitmap& b) {
        std::size_t dark = 0;
        for (std::size_t i = 0; i + 2 < b.rgb.size(); i += 3) dark += b.rgb[i] < 128;
        return dark;
    };
    struct Case {
        const char* language;
        std::string text;
        int characters;  // code points
    };
    const Case cases[] = {
        {"ja", "\u6bce\u65e5\u306e\u7fd2\u6163", 5},  // 毎日の習慣
        {"zh", "\u517b\u6210\u597d\u4e60\u60ef", 5},  // 养成好习惯
        {"ko", "\ub9e4\uc77c \uc2b5\uad00", 5},       // 매일 습관
        {"th", "\u0e19\u0e34\u0e2a\u0e31\u0e22", 5},  // นิสัย
        {"hi", "\u0906\u0926\u0924\u0947\u0902", 5},  // आदतें
    };
    for (const auto& c : cases) {
        std::string boxes;
        for (int i = 0; i < c.characters; ++i) boxes += "\ue000";
        const auto text = draw(c.text);
        const auto missing = draw(boxes);
        EXPECT_GT(inked(text), 100u) << c.language;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < text.rgb.size() && i < missing.rgb.size(); ++i)
            differing += std::abs(int(text.rgb[i]) - int(missing.rgb[i])) > 64;
        EXPECT_GT(differing, 300u) << c.language << " draws as missing-glyph boxes; is its font installed?";
    }
}

TEST_F(RendererTest, MissingFontIsReported) {
    const auto out = renderer.render(
        job(fixture("@font-face{font-family:\"Nowhere Sans\";src:url(\"tess-asset://res/fonts/Nowhere.ttf\")}"
                    ".cap{font-family:\"Nowhere Sans\"}"),
            "Hello"));
    ASSERT_TRUE(out.measure);
    EXPECT_EQ(out.measure->fontsFailed, std::vector<std::string>{"Nowhere Sans"});
    EXPECT_TRUE(hasCode(out.issues, "font"));
}

TEST_F(RendererTest, OverlongCaptionIsFittedAtTheFloor) {
    const auto out = renderer.render(job(fixture(),
                                         "This caption goes on and on with many more words than any "
                                         "screenshot caption should ever hold at all"));
    ASSERT_TRUE(out.measure);
    const auto& caption = out.measure->slots.at(0);
    EXPECT_EQ(caption.slot, "caption");
    EXPECT_DOUBLE_EQ(caption.fit, 0.7);
    EXPECT_GT(caption.lineCount, 3);
    EXPECT_TRUE(hasCode(out.issues, "lines"));
}

// As the first page of a view, and written after a page that went well.
TEST_F(RendererTest, PageThatNeverLoadsTimesOutAndFreesTheView) {
    auto o = options();
    o.views = 1;
    ComposerRenderer one(o);
    auto t = fixture("", "<img src=\"tess-asset://res/never-answered.png\">");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first page" : "after a page");
        try {
            one.render(job(t, "Hello"));
            FAIL() << "no error";
        } catch (const ComposerRenderer::RenderError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "The template took longer than " +
                          std::to_string(static_cast<long long>(testsupport::scaled(2))) +
                          " seconds to load.");
        }
        // The view is free again, and draws the next page as a fresh one does.
        const auto next = job(fixture(), "Hello", false);
        EXPECT_TRUE(one.render(next).image == renderer.render(next).image);
    }
    EXPECT_EQ(one.made(), 1);
}

// The views follow the processors the program is given, not all the
// machine has: on two of them it draws in two views.
TEST(RendererViews, FollowTheProcessorsGiven) {
    cpu_set_t before;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(ComposerRenderer::processorsGiven(), static_cast<unsigned>(CPU_COUNT(&before)));
    EXPECT_EQ(ComposerRenderer().views(), ComposerRenderer::viewsFor(ComposerRenderer::processorsGiven()));
    std::vector<int> mine;
    for (int cpu = 0; cpu < CPU_SETSIZE && mine.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &before)) mine.push_back(cpu);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu : mine) CPU_SET(cpu, &two);
    ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
    const unsigned given = ComposerRenderer::processorsGiven();
    const int views = ComposerRenderer().views();
    ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(given, mine.size());
    EXPECT_EQ(views, 2);
}

TEST_F(RendererTest, ARenderPastTheViewsWaitsForAView) {
    for (const auto& [processors, views] : std::vector<std::pair<unsigned, int>>{
             {0, 2}, {1, 2}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {15, 4}, {64, 4}})
        EXPECT_EQ(ComposerRenderer::viewsFor(processors), views) << processors << " processors";
    const int views = renderer.views();
    ASSERT_GE(views, 2);
    ASSERT_LE(views, 4);
    auto slow = fixture("", "<img src=\"tess-asset://res/never-answered.png\">");
    std::vector<std::future<void>> held;
    for (int i = 0; i < views; ++i)
        held.push_back(std::async(std::launch::async, [&, i] {
            try {
                renderer.render(job(slow, "Held " + std::to_string(i)));
            } catch (...) {
            }
        }));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const auto start = std::chrono::steady_clock::now();
    const auto out = renderer.render(job(fixture(), "Next", false));
    const auto waited = std::chrono::steady_clock::now() - start;
    for (auto& h : held) h.get();
    EXPECT_EQ(out.image.width, 1206);
    EXPECT_LE(renderer.made(), views);
    // It could only start once one of the held pages timed out.
    EXPECT_GT(waited, std::chrono::milliseconds(800));
    // Its drawing time leaves out that wait.
    EXPECT_LT(out.drawSeconds, std::chrono::duration<double>(waited).count() - 0.4);
    EXPECT_GT(out.drawSeconds, 0);
}

TEST_F(RendererTest, RenderPageAndShutdownLeaveNothingBehind) {
    const auto image = renderer.renderPage("<html><body style=\"margin:0;background:#123526\"></body></html>",
                                           512, 250, 1024);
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

namespace {

// The client numbers of the page processes under the browser: the browser
// numbers each page process it starts, one after another.
std::set<long> pageProcessNumbers(pid_t browser) {
    std::map<long, long> parent;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line) || line.rfind(')') == std::string::npos) continue;
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string state;
        long ppid = 0;
        fields >> state >> ppid;
        parent[std::stol(name)] = ppid;
    }
    std::set<long> numbers;
    for (const auto& [pid, ppid] : parent) {
        long up = ppid;
        for (int depth = 0; depth < 8 && up > 1 && up != browser; ++depth)
            up = parent.count(up) ? parent[up] : 0;
        if (up != browser) continue;
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
        std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::replace(args.begin(), args.end(), '\0', ' ');
        if (args.find("--type=renderer") == std::string::npos) continue;
        const std::string key = "--renderer-client-id=";
        if (const auto at = args.find(key); at != std::string::npos)
            numbers.insert(std::atol(args.c_str() + at + key.size()));
    }
    return numbers;
}

}  // namespace

// A view keeps its page process from one page to the next: with views in
// several browser contexts, the browser would otherwise start a spare process
// after every page and throw it away at the next, the cost of a process start
// for each page drawn.
TEST_F(RendererTest, LaterPagesStartNoPageProcess) {
    ASSERT_GE(renderer.views(), 2);
    const auto twoAtOnce = [&](const char* a, const char* b) {
        std::vector<std::future<std::int64_t>> drawing;
        for (const char* size : {a, b})
            drawing.push_back(std::async(std::launch::async, [&, size] {
                auto j = job(fixture(), size, false);
                j.size = *ComposerSizes::byId(size);
                return renderer.render(j).image.width;
            }));
        for (auto& d : drawing) EXPECT_GT(d.get(), 0);
    };
    twoAtOnce("iphone-63", "iphone-69");
    ASSERT_GE(renderer.made(), 2);
    const auto state = renderer.browserState();
    ASSERT_TRUE(state);
    const auto first = pageProcessNumbers(state->pid);
    ASSERT_GE(first.size(), 2u);
    twoAtOnce("ipad-13", "iphone-63");
    twoAtOnce("iphone-69", "ipad-13");
    twoAtOnce("iphone-63", "iphone-69");
    EXPECT_EQ(pageProcessNumbers(state->pid), first);
}

// A private session bus whose only service is a stand-in for the desktop
// keyring: each time a program asks for the keyring's name, the bus starts
// the stand-in, which writes one line and quits.
class FakeKeyringBus {
public:
    FakeKeyringBus() {
        const fs::path services = dir_.path() / "services";
        fs::create_directories(services);
        const fs::path script = dir_.path() / "keyring.sh";
        std::ofstream(script) << "#!/bin/sh\necho asked >> '" << activations().string() << "'\nexit 1\n";
        fs::permissions(script, fs::perms::owner_all);
        std::ofstream(services / "org.freedesktop.secrets.service")
            << "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=" << script.string() << "\n";
        std::ofstream(dir_.path() / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:tmpdir="
            << dir_.path().string() << "</listen><servicedir>" << services.string()
            << "</servicedir><policy context=\"default\"><allow send_destination=\"*\"/>"
               "<allow receive_sender=\"*\"/><allow own=\"*\"/>"
               "</policy></busconfig>\n";
        daemon_.emplace(std::vector<std::string>{"/usr/bin/dbus-daemon", "--nofork", "--print-address=1",
                                                 "--config-file=" + (dir_.path() / "bus.conf").string()});
        if (auto line = daemon_->readLine(std::chrono::seconds(10))) address_ = *line;
    }
    const std::string& address() const { return address_; }
    fs::path activations() const { return dir_.path() / "activations"; }
    int asked() const {
        std::ifstream in(activations());
        int lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        return lines;
    }
    // The programs connected to the bus now, this question's own included.
    int connected() const {
        ChildProcess list({"/usr/bin/dbus-send", "--bus=" + address_, "--print-reply",
                           "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus.ListNames"});
        int unique = 0;
        while (auto line = list.readLine(std::chrono::seconds(10)))
            if (line->find("string \":") != std::string::npos) ++unique;
        list.wait();
        return unique;
    }
    // Asks for the keyring's name as a program that wants a secret would.
    void ask() const {
        ChildProcess ping({"/usr/bin/dbus-send", "--bus=" + address_, "--print-reply",
                           "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                           "org.freedesktop.DBus.Peer.Ping"});
        ping.wait();
    }

private:
    testsupport::TempDir dir_;
    std::optional<ChildProcess> daemon_;
    std::string address_;
};

TEST(RendererSessionBus, TheBrowserNeverAsksTheDesktopKeyringNorJoinsTheSessionBus) {
    if (!fs::exists("/usr/bin/dbus-daemon") || !fs::exists("/usr/bin/dbus-send"))
        GTEST_SKIP() << "needs dbus-daemon and dbus-send (package dbus)";
    FakeKeyringBus bus;
    ASSERT_FALSE(bus.address().empty());
    testsupport::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
    // The stand-in answers: a request for the keyring's name is counted.
    bus.ask();
    ASSERT_EQ(bus.asked(), 1);
    ComposerRenderer::Options o;
    o.loadTimeout = 4;
    o.callTimeout = 15;
    ComposerRenderer renderer(o);
    EXPECT_EQ(renderer.render(job(fixture(), "Keyring **untouched**", false)).image.height, 2622);
    EXPECT_EQ(
        renderer.renderPage("<html><body style=\"margin:0;background:#fff\"></body></html>", 100, 100, 100)
            .width,
        100);
    // While the browser runs, only this question is on the bus.
    ASSERT_TRUE(renderer.browserState());
    EXPECT_EQ(bus.connected(), 1);
    renderer.shutdown();
    EXPECT_EQ(bus.asked(), 1);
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

// ---- the browser's process and folder

namespace {

bool processGone(pid_t pid) {
    // A zombie (ended, not yet reaped by its new parent) counts as gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

}  // namespace

// Run by BrowserProcess.SigtermEndsTheBrowserAndTheNextStartRemovesItsFolder
// as a child: starts a browser, says which, then waits to be killed.
TEST(BrowserProcessChild, HoldsABrowserUntilKilled) {
    const char* folder = std::getenv("TESSARINE_TEST_BROWSER_CHILD");
    if (!folder) GTEST_SKIP() << "run as a child process by the SIGTERM test";
    testsupport::ScopedEnv tmp("TMPDIR", folder);
    ComposerRenderer renderer;
    renderer.renderPage("<html></html>", 100, 100, 100);
    const auto state = renderer.browserState();
    ASSERT_TRUE(state);
    std::cout << "browser " << state->pid << " " << state->profile.string() << std::endl;
    std::string line;
    std::getline(std::cin, line);  // never comes: the test ends this process
}

TEST(BrowserProcess, SigtermEndsTheBrowserAndTheNextStartRemovesItsFolder) {
    testsupport::TempDir tmp;
    // A folder of a process that is gone, one of a process that runs (this
    // one's parent) and a folder of some other name.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    for (const std::string& name : {"tessarine-browser-" + std::to_string(gone) + "-old111",
                                    "tessarine-browser-" + std::to_string(::getppid()) + "-live22",
                                    std::string("tessarine-browser-mine")})
        fs::create_directories(tmp / name / "Default");

    ChildProcess child({fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=BrowserProcessChild.*"},
                       [&] {
                           std::map<std::string, std::string> env;
                           for (char** e = environ; *e; ++e) {
                               const std::string kv = *e;
                               env[kv.substr(0, kv.find('='))] = kv.substr(kv.find('=') + 1);
                           }
                           env["TESSARINE_TEST_BROWSER_CHILD"] = tmp.path().string();
                           return env;
                       }());
    std::optional<std::string> line;
    while ((line = child.readLine(std::chrono::seconds(60))) && !line->starts_with("browser ")) {
    }
    ASSERT_TRUE(line) << "the child started no browser";
    std::istringstream fields(line->substr(8));
    pid_t browser = 0;
    std::string profile;
    fields >> browser >> profile;
    ASSERT_GT(browser, 0);
    EXPECT_EQ(fs::path(profile).filename().string().rfind(
                  "tessarine-browser-" + std::to_string(child.pid()) + "-", 0),
              0u);
    EXPECT_FALSE(fs::exists(tmp / ("tessarine-browser-" + std::to_string(gone) + "-old111")));

    ::kill(child.pid(), SIGTERM);
    EXPECT_EQ(child.wait(), 128 + SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!processGone(browser) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(processGone(browser)) << "the browser outlived its program";
    ASSERT_TRUE(fs::exists(profile));  // a killed program cannot tidy up

    // The next browser's start removes the folder of the process that is gone.
    testsupport::ScopedEnv scoped("TMPDIR", tmp.path().c_str());
    ComposerRenderer renderer;
    renderer.renderPage("<html></html>", 100, 100, 100);
    EXPECT_FALSE(fs::exists(profile));
    EXPECT_TRUE(fs::exists(tmp / ("tessarine-browser-" + std::to_string(::getppid()) + "-live22")));
    EXPECT_TRUE(fs::exists(tmp / "tessarine-browser-mine"));
    renderer.shutdown();
}

// A browser that sends a message past the limit is ended with one sentence
// (a small limit here; the program's own is DevToolsPipe::maxMessage).
TEST(BrowserProcess, AMessagePastTheLimitEndsTheBrowser) {
    testsupport::TempDir dir;
    const std::size_t limit = 1u << 20;
    const fs::path program = dir / "talkative-browser";
    testsupport::writeFile(program, "#!/bin/sh\nhead -c " + std::to_string(2 * limit) +
                                        " /dev/zero | tr '\\000' x >&4\nsleep 60\n");
    fs::permissions(program, fs::perms::owner_all);
    testsupport::ScopedEnv scoped("TMPDIR", dir.path().c_str());
    static_assert(devtools::DevToolsPipe::maxMessage >= 64u << 20, "room for a full-size picture as base64");
    devtools::DevToolsPipe pipe({program.string(), false, limit}, nullptr);
    try {
        pipe.call("Browser.getVersion", nlohmann::json::object(), "", 60);
        FAIL() << "no error";
    } catch (const ComposerRenderer::RenderError& e) {
        EXPECT_STREQ(e.what(), "The page renderer sent a message too large to read; nothing was drawn.");
    }
    EXPECT_FALSE(pipe.alive());
}

// The browser's messages as the reader takes them: a picture's long string is
// taken over whole, and every message gives the tree the JSON parser gives,
// whatever stands around or inside the long string.
TEST(BrowserMessages, ALongPictureStringGivesTheParsersTree) {
    const std::string picture(300 * 1024, 'A');
    const std::string base64 = picture.substr(0, picture.size() - 2) + "+/";
    const std::string withEscape = std::string(100 * 1024, 'B') + "\\n" + std::string(100 * 1024, 'C');
    const std::size_t limit = 4u << 20;
    struct Case {
        const char* what;
        std::string text;
        bool parses;
    };
    const std::vector<Case> cases = {
        {"a picture's answer", R"({"id":7,"result":{"data":")" + base64 + R"("},"sessionId":"S1"})", true},
        {"a short data string", R"({"id":8,"result":{"data":"iVBOR"},"sessionId":"S1"})", true},
        {"a long string in an event", R"({"method":"X.y","params":{"data":")" + base64 + R"("}})", true},
        {"a long result beside other data",
         R"({"id":9,"result":{"data":")" + base64 + R"(","more":[1,{"data":""}]}})", true},
        {"a long string below result, result.data empty",
         R"({"id":14,"result":{"x":{"data":")" + base64 + R"("},"data":""}})", true},
        {"the marker's own text beside the long string",
         R"({"id":15,"result":{"data":")" + base64 + R"(","y":"\u0001cut"}})", true},
        {"an escape inside the long string", R"({"id":10,"result":{"data":")" + withEscape + R"("}})", true},
        {"broken JSON after the long string", R"({"id":11,"result":{"data":")" + base64 + R"("},})", false},
        {"a long string that never ends", R"({"id":12,"result":{"data":")" + base64, false},
        {"a control byte inside the long string",
         R"({"id":13,"result":{"data":")" + base64.substr(0, 1000) + "\x01" + base64.substr(1000) + R"("}})",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = devtools::readMessage(c.text, limit);
        const auto parsed = JSON::parseOutside(c.text, JSON::outsideMaxDepth, limit);
        ASSERT_EQ(read.has_value(), c.parses);
        ASSERT_EQ(parsed.has_value(), c.parses);
        if (c.parses) {
            EXPECT_EQ(*read, *parsed);
        }
    }
    const auto answer = devtools::readMessage(cases[0].text, limit);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["result"]["data"].get<std::string>(), base64);
    EXPECT_EQ((*answer)["sessionId"], "S1");
    // The bounds hold for a picture's answer too.
    EXPECT_FALSE(devtools::readMessage(cases[0].text, cases[0].text.size() - 1));
}
