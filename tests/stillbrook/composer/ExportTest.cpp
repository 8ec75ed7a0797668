// Export planning and the export run with the real browser, and the store
// screenshot fetch against loopback lookup and artwork hosts.
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stop_token>

#include <gtest/gtest.h>

#include "SetFixture.h"

#include "FileModes.h"
#include "Instrumented.h"
#include "LoopbackServer.h"
#include "TempDir.h"
#include "stillbrook/composer/ComposerExport.h"
#include "stillbrook/composer/ComposerFetch.h"
#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/platform/FileError.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"

using namespace stillbrook;
using composerfixture::setOf;
namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// The renderer's own limits, longer where the build is instrumented.
ComposerRenderer::Options rendererOptions() {
    ComposerRenderer::Options o;
    o.loadTimeout = testsupport::scaled(o.loadTimeout);
    o.callTimeout = testsupport::scaled(o.callTimeout);
    o.viewWait = testsupport::scaled(o.viewWait);
    return o;
}

std::vector<std::string> paths(const std::vector<ExportItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.path);
    return out;
}

// Lists files by their path below the root. Being a set, it does not depend on the order in which
// the file system returns them; folders without files do not show up.
std::set<std::string> tree(const fs::path& root) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).string());
    return out;
}

std::string png(int w, int h) {
    return *ComposerImageIO::encode(Bitmap::filled(w, h, 200, 40, 40), ComposerFormat::png);
}

}  // namespace

TEST(ExportPlan, ItemsAndFolders) {
    // Twelve shots are cut to ten per size, and iphone-63 is added though only iphone-69 was asked
    // for: 2 languages by 2 sizes by 10 shots make 40. The order is language, then size, then
    // shot, so index 10 begins the second size and index 20 the second language.
    const auto forty = ComposerExport::items(setOf(12, {}), {"iphone-69"}, {"en-US", "ja"});
    EXPECT_EQ(forty.size(), 40u);
    EXPECT_EQ(forty[0].path, "App Store/en-US/01_iphone-6.3.png");
    EXPECT_EQ(forty[10].path, "App Store/en-US/01_iphone-6.9.png");
    EXPECT_EQ(forty[20].path, "App Store/ja/01_iphone-6.3.png");
    // The feature graphic is asked for first but comes last. Hebrew keeps its code "he" for the
    // App Store and becomes iw-IL in the Google Play folder. Phone shots are JPEG, the feature
    // graphic PNG.
    const auto he = ComposerExport::items(setOf(3, {}), {"play-feature", "play-phone"}, {"he"});
    EXPECT_EQ(paths(he),
              (std::vector<std::string>{"App Store/he/01_iphone-6.3.png", "App Store/he/02_iphone-6.3.png",
                                        "App Store/he/03_iphone-6.3.png", "Google Play/iw-IL/phone/01.jpg",
                                        "Google Play/iw-IL/phone/02.jpg", "Google Play/iw-IL/phone/03.jpg",
                                        "Google Play/iw-IL/feature-graphic.png"}));
    // One feature graphic serves a whole language, so its item points to no shot. That is also why
    // a set without shots still gets one below.
    EXPECT_FALSE(he.back().shotIndex);
    EXPECT_EQ(paths(ComposerExport::items(setOf(0, {}), {"play-feature"}, {"de-DE"})),
              std::vector<std::string>{"Google Play/de-DE/feature-graphic.png"});
    // Locales from the database that could climb out of the folder are left out.
    EXPECT_TRUE(ComposerExport::items(setOf(2, {}), {}, {"../../x", "a/b", ""}).empty());

    TempDir dir;
    fs::create_directories(dir / "Tally screenshots");
    fs::create_directories(dir / "Tally screenshots 2");
    // The folder takes the short app name, "Tally", and the first free number: the plain name and
    // 2 are taken, so 3 is given. A slash in the name becomes a dash, as it would otherwise start
    // a subfolder.
    EXPECT_EQ(ComposerExport::folder(dir.path(), "Tally: Habit Tracker"), dir / "Tally screenshots 3");
    EXPECT_EQ(ComposerExport::folder(dir.path(), "A/B Test"), dir / "A-B Test screenshots");
    // The name is cut at the dash and keeps its colon here. A name with nothing to cut comes back
    // unchanged, outer spaces included.
    EXPECT_EQ(ComposerJobs::shortName("Ab: x - Long name"), "Ab: x");
    EXPECT_EQ(ComposerJobs::shortName("  Plain name  "), "  Plain name  ");

    auto lines = [](int shots, const std::vector<std::string>& sizes,
                    std::map<std::string, std::vector<ComposerIssue>> issues) {
        const auto set = setOf(shots, {});
        return ComposerExport::storeLines(set, ComposerExport::items(set, sizes, {"en-US"}), issues);
    };
    EXPECT_EQ(lines(3, {}, {}).size(), 5u);
    // The set's own eleven shots are judged here, even though the plan itself stops at ten per
    // size.
    EXPECT_FALSE(lines(11, {}, {})[1].ok);
    EXPECT_FALSE(lines(1, {"play-phone"}, {})[2].ok);
    EXPECT_EQ(lines(1, {"play-phone"}, {})[2].text, "Play needs 2 to 8 phone shots per language");
    // A warning leaves the line ticked; an issue of level fail clears it, here with the code
    // "safe" on the line about fitting captions.
    EXPECT_TRUE(lines(3, {}, {{"p", {ComposerIssue(ComposerIssue::Level::warn, "fit", "m")}}})[2].ok);
    EXPECT_FALSE(lines(3, {}, {{"p", {ComposerIssue(ComposerIssue::Level::fail, "safe", "m")}}})[2].ok);
}

TEST(ExportPlan, PlanPicksTemplateTextsScreensAndNotes) {
    TempDir dir;
    ComposerContext ctx{"Tally: Habit Tracker", std::nullopt, ScreenFiles(dir.path())};
    const auto phoneScreen = ctx.files.add(png(1206, 2622), "png");
    auto set = setOf(1, {"en-US", "de-DE"});
    // An unknown template id does not stop the planning: the job falls back to the one named Bold.
    set.template_ = "no-such-template";
    set.options.colors = {{"--bg", "#F6F2E8"}, {"--accent", "#000000"}};
    // The shot's own colour wins over the set's for the same key, so --bg has to arrive as
    // #FFFFFF.
    set.shots[0].options.colors = {{"--bg", "#FFFFFF"}};
    ShotText en;
    // A caption of nothing but spaces counts as no caption, which the note for the feature graphic
    // confirms at the end.
    en.caption = "   ";
    en.screen = phoneScreen;
    set.shots[0].texts["en-US"] = en;

    const auto ipad = *ComposerSizes::byId("ipad-13");
    // German has no text entry for this shot, so three notes are due: the caption is missing, the
    // screen is borrowed from English, and that borrowed picture is a phone screen on an iPad
    // page. The job is planned all the same.
    const auto planned = ComposerJobs::plan(set, set.shots[0], "de-DE", ipad, ctx, std::nullopt, true);
    ASSERT_TRUE(planned);
    EXPECT_EQ(planned->job.template_.manifest.name, "Bold");
    EXPECT_EQ(planned->job.locale, "de-DE");
    EXPECT_EQ(planned->job.fill.appName, "Tally");
    EXPECT_EQ(planned->job.fill.colors.at("--bg"), "#FFFFFF");
    ASSERT_TRUE(planned->job.fill.screen);
    std::vector<std::string> notes;
    for (const auto& n : planned->notes) notes.push_back(n.message);
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "No caption in German yet.", "No German screen; the English (US) one is used.",
                         "iPad uses an iPhone screen. Add an iPad screen for a truer shot."}));
    // The feature graphic brings its own template, whatever the set asks for. Its single note is
    // about the caption; nothing is said about a screen.
    const auto feature = ComposerJobs::plan(set, set.shots[0], "en-US", *ComposerSizes::byId("play-feature"),
                                            ctx, std::nullopt, false);
    EXPECT_EQ(feature->job.template_.manifest.name, "Feature graphic");
    ASSERT_EQ(feature->notes.size(), 1u);
    EXPECT_EQ(feature->notes[0].message, "No caption in English (US) yet.");
}

TEST(ExportRun, WritesTheTreeWithChecklistAndCancels) {
    TempDir dir;
    ComposerRenderer renderer{rendererOptions()};
    ComposerContext ctx{"Tally: Habit Tracker", std::nullopt, ScreenFiles(dir / "data")};
    auto set = setOf(2, {"ja"});
    for (auto& shot : set.shots) {
        shot.texts["ja"].caption = "毎日の**習慣**を記録";
        shot.texts["ja"].screen = ctx.files.add(png(1206, 2622), "png");
    }
    const auto items = ComposerExport::items(set, {"play-phone", "play-feature"}, {"ja"});
    ASSERT_EQ(items.size(), 5u);
    // The folder name is worked out before its parent exists, and nothing is created by asking for
    // it. The parent is made on the next line.
    const auto into = ComposerExport::folder(dir / "out", ctx.appName);
    fs::create_directories(dir / "out");
    std::vector<std::pair<int, int>> calls;
    const auto summary = ComposerExport::run(
        set, items, ctx, into, [&](int a, int b) { calls.emplace_back(a, b); }, {}, renderer);
    EXPECT_EQ(summary.failed, std::vector<std::string>{});
    EXPECT_EQ(summary.written, 5);
    EXPECT_EQ(summary.folder, into);
    EXPECT_EQ(tree(into),
              (std::set<std::string>{"App Store/ja/01_iphone-6.3.png", "App Store/ja/02_iphone-6.3.png",
                                     "Google Play/ja-JP/phone/01.jpg", "Google Play/ja-JP/phone/02.jpg",
                                     "Google Play/ja-JP/feature-graphic.png"}));
    // Progress is reported once before the first page and once after each, so five items give six
    // calls, from 0 to 5.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
    const auto info = ComposerImageIO::info(into / "App Store/ja/01_iphone-6.3.png");
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, (ComposerImageIO::Info{1206, 2622, false}));
    EXPECT_EQ(ComposerImageIO::info(into / "Google Play/ja-JP/phone/01.jpg")->width, 1080);
    std::vector<std::string> lines;
    for (const auto& l : summary.lines) lines.push_back((l.ok ? "ok " : "no ") + l.text);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "ok No transparency (every image is flattened)", "ok At most 10 per App Store size",
                         "ok Play: 2\u20138 phone shots", "ok Play: no \u201C#1\u201D, prices or awards",
                         "ok Every caption fits", "ok Every caption reads (4.5:1 or more)",
                         "ok Every shot has a screen"}));
    // Only the export folder, no partial folder beside it.
    std::size_t entries = 0;
    entries = static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()));
    EXPECT_EQ(entries, 1u);

    std::stop_source stop;
    // The stop is asked for before the run begins. The run has to throw without leaving the target
    // folder or a partial one, so the parent still has one entry.
    stop.request_stop();
    const auto cancelled = dir / "out" / "cancelled";
    EXPECT_THROW(ComposerExport::run(set, items, ctx, cancelled, nullptr, stop.get_token(), renderer),
                 CancellationError);
    EXPECT_FALSE(fs::exists(cancelled));
    entries = 0;
    entries = static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()));
    EXPECT_EQ(entries, 1u);

    // A destination made by someone else meanwhile is never written over.
    fs::create_directories(dir / "out" / "taken");
    // Even a run with no items refuses a folder that exists.
    EXPECT_THROW(ComposerExport::run(set, {}, ctx, dir / "out" / "taken", nullptr, {}, renderer), FileError);
}

// The exported screenshots are made to be shared: every file, App Store's
// and Google Play's, is readable as the user's other files are, whatever the
// umask.
TEST(ExportRun, EveryScreenshotTakesTheUmasksMode) {
    TempDir dir;
    ComposerRenderer renderer{rendererOptions()};
    ComposerContext ctx{"Tally", std::nullopt, ScreenFiles(dir / "data")};
    auto set = setOf(2, {"en"});
    for (auto& shot : set.shots) shot.texts["en"].screen = ctx.files.add(png(1206, 2622), "png");
    const auto items = ComposerExport::items(set, {"play-phone"}, {"en"});
    ASSERT_FALSE(items.empty());
    fs::create_directories(dir / "out");
    for (mode_t mask : testsupport::commonUmasks) {
        // The mask is set before the run, because it acts when a file is created. Each mask
        // exports into a folder of its own, as a run refuses one that is there already.
        SCOPED_TRACE(mask);
        testsupport::ScopedUmask scoped(mask);
        const auto into = dir / "out" / std::to_string(mask);
        const auto summary = ComposerExport::run(set, items, ctx, into, nullptr, {}, renderer);
        EXPECT_EQ(summary.failed, std::vector<std::string>{});
        const auto files = tree(into);
        // Compares the counts first, so that an empty folder cannot pass the loop below by having
        // nothing to look at.
        EXPECT_EQ(files.size(), items.size());
        // A new shared file should have read and write for everyone minus the mask: 022 gives 0644
        // and 077 gives 0600.
        for (const auto& file : files)
            EXPECT_EQ(testsupport::permissionsOf(into / file), 0666 & ~mask) << file;
    }
}

// Pages drawn side by side come out exactly as pages drawn one at a time:
// the same files under the same names, the same pixels, the same notes, and
// progress counted through the list in its order.
TEST(ExportRun, SideBySideDrawsThePixelsOfOneAtATime) {
    TempDir dir;
    ComposerContext ctx{"Tally: Habit Tracker", std::nullopt, ScreenFiles(dir / "data")};
    auto set = setOf(2, {"en-US", "de-DE"});
    for (std::size_t i = 0; i < set.shots.size(); ++i) {
        // Every language and shot has its own caption, so two pages swapped between views would
        // show up as different pixels.
        set.shots[i].texts["en-US"].caption = "Track **every** habit " + std::to_string(i + 1);
        set.shots[i].texts["de-DE"].caption = "Jede **Gewohnheit** im Blick " + std::to_string(i + 1);
        set.shots[i].texts["en-US"].screen = ctx.files.add(png(1206, 2622), "png");
    }
    // Seven pages per language, two for each of three sizes and one feature graphic, make 14 in
    // all: enough to keep four views busy for several rounds.
    const auto items =
        ComposerExport::items(set, {"iphone-63", "ipad-13", "play-phone", "play-feature"}, set.locales);
    ASSERT_GT(items.size(), 8u);
    struct Run {
        ExportSummary summary;
        std::vector<std::pair<int, int>> progress;
        fs::path folder;
    };
    // Runs the same export with a fresh renderer of the given number of views and its own folder,
    // so the two runs share no views and no files. The views made may stay below the limit but not
    // go over it.
    auto exportWith = [&](int views, const std::string& name) {
        ComposerRenderer::Options options;
        options.views = views;
        ComposerRenderer renderer(options);
        EXPECT_EQ(renderer.views(), views);
        Run run;
        run.folder = dir / name;
        run.summary = ComposerExport::run(
            set, items, ctx, run.folder, [&](int done, int total) { run.progress.emplace_back(done, total); },
            {}, renderer);
        EXPECT_LE(renderer.made(), views);
        return run;
    };
    const Run one = exportWith(1, "one");
    const Run side = exportWith(4, "side");
    EXPECT_EQ(one.summary.failed, std::vector<std::string>{});
    EXPECT_EQ(side.summary.failed, std::vector<std::string>{});
    EXPECT_EQ(side.summary.written, static_cast<std::int64_t>(items.size()));
    EXPECT_EQ(side.progress, one.progress);
    ASSERT_EQ(side.progress.size(), items.size() + 1);
    // Pages may finish in another order side by side, but the count still has to rise by one at a
    // time: 0 of 14, 1 of 14, up to 14 of 14.
    for (std::size_t i = 0; i < side.progress.size(); ++i)
        EXPECT_EQ(side.progress[i], (std::pair<int, int>{int(i), int(items.size())}));
    EXPECT_EQ(tree(side.folder), tree(one.folder));
    EXPECT_EQ(side.summary.issues, one.summary.issues);
    for (const auto& item : items) {
        const auto a = ComposerImageIO::load(one.folder / item.path);
        const auto b = ComposerImageIO::load(side.folder / item.path);
        // Both files have to load before their pixels are compared, since the next line looks
        // inside both results.
        ASSERT_TRUE(a && b) << item.path;
        EXPECT_TRUE(*a == *b) << item.path << " differs between one view and four";
    }
}

// Each file holds the pixels the renderer draws for its page: a PNG those
// pixels exactly (with the browser's picture taken over as it is), a JPEG
// the very bytes encoding them gives; and only the colour chunk beside them.
TEST(ExportRun, EveryFileHoldsThePixelsTheRendererDraws) {
    TempDir dir;
    ComposerContext ctx{"Tally: Habit Tracker", std::nullopt, ScreenFiles(dir / "data")};
    auto set = setOf(1, {"en-US"});
    set.shots[0].texts["en-US"].caption = "Track **every** habit";
    set.shots[0].texts["en-US"].screen = ctx.files.add(png(1206, 2622), "png");
    const auto items =
        ComposerExport::items(set, {"iphone-63", "ipad-13", "play-tablet10", "play-feature"}, set.locales);
    ComposerRenderer renderer(rendererOptions());
    const auto summary = ComposerExport::run(set, items, ctx, dir / "out", nullptr, {}, renderer);
    ASSERT_EQ(summary.failed, std::vector<std::string>{});
    ASSERT_EQ(summary.written, static_cast<std::int64_t>(items.size()));
    for (const auto& item : items) {
        SCOPED_TRACE(item.path);
        // The page is planned and drawn a second time here, and the file is held against that
        // drawing. This relies on the same job giving the same pixels each time. The first shot
        // serves the feature graphic too, whose item names no shot.
        const auto size = *ComposerSizes::byId(item.sizeId);
        const auto planned =
            ComposerJobs::plan(set, set.shots[0], item.locale, size, ctx, std::nullopt, true);
        ASSERT_TRUE(planned);
        const auto drawn = renderer.render(planned->job).image;
        const fs::path file = dir / "out" / item.path;
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // JPEG loses detail, so the decoded file could not equal the drawing; its bytes are
        // compared with a fresh encoding instead. A size with a single picture, such as the
        // feature graphic, is written as PNG and goes on to the pixel check.
        if (size.format == ComposerFormat::jpeg && !size.single) {
            EXPECT_TRUE(bytes == *ComposerImageIO::encode(drawn, ComposerFormat::jpeg));
            continue;
        }
        const auto written = ComposerImageIO::decode(bytes);
        ASSERT_TRUE(written);
        EXPECT_TRUE(*written == drawn);
        EXPECT_EQ(ComposerImageIO::infoOf(bytes), (ComposerImageIO::Info{size.width, size.height, false}));
        // Past the header only the colour chunk, the rows and the end.
        std::set<std::string> types;
        // Walks the PNG chunk by chunk, after its 8 signature bytes. A chunk has 4 bytes of
        // length, 4 of type, the data and 4 of checksum, hence 12 plus the length. The header
        // chunk at 8 holds 13 bytes, so the next one starts at 33.
        for (std::size_t at = 8; at + 12 <= bytes.size();) {
            // The length is stored with its highest byte first. Each char is made unsigned before
            // it is widened, as a byte of 128 or more could otherwise turn negative and spoil the
            // sum.
            const auto length = static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) << 24 |
                                static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
                                static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
                                static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 3]));
            types.insert(bytes.substr(at + 4, 4));
            at += 12 + length;
        }
        // A set keeps each type once, so it does not matter over how many IDAT chunks the rows are
        // spread.
        EXPECT_EQ(types, (std::set<std::string>{"IHDR", "sRGB", "IDAT", "IEND"}));
    }
}

// A stop during a side-by-side run ends it: nothing begun after the stop,
// no folder left behind.
TEST(ExportRun, AStopWhileDrawingSideBySideLeavesNothing) {
    TempDir dir;
    ComposerContext ctx{"App", std::nullopt, ScreenFiles(dir / "data")};
    const auto set = setOf(4, {"en-US"});
    // Four shots in three sizes make 12 items, enough to leave work undone when the stop comes.
    const auto items = ComposerExport::items(set, {"iphone-63", "ipad-13", "play-phone"}, set.locales);
    ComposerRenderer::Options options;
    options.views = 3;
    ComposerRenderer renderer(options);
    std::stop_source stop;
    int last = 0;
    fs::create_directories(dir / "out");
    EXPECT_THROW(ComposerExport::run(
                     set, items, ctx, dir / "out" / "stopped",
                     [&](int done, int) {
                         last = done;
                         // The stop is asked for from inside the progress call, so it arrives
                         // while other views may still be drawing. Later calls can still raise the
                         // last count.
                         if (done == 2) stop.request_stop();
                     },
                     stop.get_token(), renderer),
                 CancellationError);
    EXPECT_GE(last, 2);
    // Only what was under way when the stop came was finished.
    EXPECT_LE(last, 2 + 2 * options.views);
    EXPECT_LT(last, static_cast<int>(items.size()));
    // The parent was created before the run, so an empty one shows that neither the final folder
    // nor a partial one was left.
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST(ExportRun, BadItemsFailAloneWithPlainSentences) {
    TempDir dir;
    ComposerRenderer renderer{rendererOptions()};
    ComposerContext ctx{"App", std::nullopt, ScreenFiles(dir / "data")};
    const auto set = setOf(1, {"en-US"});
    // Each item has one flaw: a size id that does not exist, shot index 7 in a set of one shot,
    // and a path that leads out of the folder. The run does not throw for them; it returns one
    // sentence per item, in list order, led by the item's path.
    const std::vector<ExportItem> items{{"en-US", "nope", 0, "x.png"},
                                        {"en-US", "iphone-63", 7, "y.png"},
                                        {"en-US", "iphone-63", 0, "../z.png"}};
    const auto summary = ComposerExport::run(set, items, ctx, dir / "out", nullptr, {}, renderer);
    EXPECT_EQ(summary.failed,
              (std::vector<std::string>{"x.png: Unknown size nope.", "y.png: No such shot in the set.",
                                        "../z.png: Unsafe file name ../z.png."}));
    EXPECT_EQ(summary.written, 0);
}

namespace {

// What a fetch returned, along with every progress call it made. The tests unpack it by position,
// so the order of the two members matters.
struct FetchRun {
    std::vector<ComposerFetch::Found> found;
    std::vector<std::pair<int, int>> progress;
};

// A fetch of app 6477011101 from the loopback server, which stands for both
// the lookup and the artwork host.
FetchRun fetchFrom(const testsupport::LoopbackServer& server, const ScreenFiles& files,
                   const std::vector<std::string>& locales, const std::vector<std::string>& markets) {
    Hosts hosts;
    hosts.searchAPI = server.base();
    hosts.storeImages = server.base();
    // The replaced hosts have to be in place before the fetch and last until this function
    // returns.
    ScopedHosts scoped(hosts);
    CurlTransport transport(45);
    FetchRun run;
    run.found = ComposerFetch::fetch("6477011101", locales, markets, transport, files,
                                     [&](int done, int total) { run.progress.emplace_back(done, total); });
    return run;
}

}  // namespace

TEST(Fetch, AnOversizedImageIsLeftOutCountedDoneAndNamedInTheResult) {
    testsupport::LoopbackServer server;
    server.server().Get("/lookup", [&](const httplib::Request&, httplib::Response& res) {
        // The server's own address is asked for when a request comes in, so the artwork links in
        // the answer lead back to this server.
        const std::string art = server.base() + "/image/thumb/Purple/v4/aa/";
        res.set_content(R"({"results":[{"screenshotUrls":[")" + art + R"(huge.png/392x696bb.jpg",")" + art +
                            R"(shot1.png/392x696bb.jpg"]}]})",
                        "application/json");
    });
    const std::string image = png(392, 696);
    server.server().Get(R"(/image/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.path.find("huge") != std::string::npos)
            res.set_content(std::string(static_cast<std::size_t>(ScreenFiles::maxBytes) + 1, 'x'),
                            "image/png");
        else
            res.set_content(image, "image/png");
    });
    server.start();
    TempDir dir;
    const auto [found, progress] = fetchFrom(server, ScreenFiles(dir.path()), {"en-US"}, {"us"});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].phone.size(), 1u);
    // The other picture is still stored; the large one is reported by its address, not raised as
    // an error.
    ASSERT_EQ(found[0].tooLarge.size(), 1u);
    EXPECT_NE(found[0].tooLarge[0].find("huge.png"), std::string::npos);
    // A picture left out still moves the count on, so the progress reaches its total. Unlike the
    // export, the fetch makes no call for zero here.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
}

TEST(Fetch, LookupAndArtworkOverLoopback) {
    testsupport::LoopbackServer server;
    // The handlers run on the server's threads while the test reads these counters, so they are
    // atomic.
    std::atomic<int> lookups{0}, downloads{0};
    std::string lookup = testsupport::readFile(std::string(TESSARINE_FIXTURES) + "/composer/lookup.json");
    server.server().Get("/lookup", [&](const httplib::Request& req, httplib::Response& res) {
        ++lookups;
        EXPECT_EQ(req.get_param_value("id"), "6477011101");
        EXPECT_EQ(req.get_param_value("entity"), "software");
        std::string body = lookup;
        // The saved answer has the word ARTWORK where the host belongs, since the server's address
        // is known only at run time. The search starts again after each replacement until none is
        // left.
        for (auto at = body.find("ARTWORK"); at != std::string::npos; at = body.find("ARTWORK"))
            body.replace(at, 7, server.base());
        res.set_content(body, "application/json");
    });
    const std::string image = png(392, 696);
    server.server().Get(R"(/image/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        ++downloads;
        // The answer lists small pictures, but the request has to ask for the full size, so the
        // last part of the address must have been rewritten.
        EXPECT_NE(req.path.find("/9999x0w.png"), std::string::npos) << req.path;
        if (req.path.find("missing") != std::string::npos) {
            res.status = 404;
            return;
        }
        res.set_content(image + req.path, "image/png");  // distinct bytes per address
    });
    server.start();
    TempDir dir;
    ScreenFiles files(dir.path());
    // The results follow the order of the languages, not of the markets: en-US comes first with
    // "us" although "gb" is listed first. "xx" matches no market and causes no lookup, which
    // leaves two.
    const auto [found, progress] = fetchFrom(server, files, {"en-US", "en-GB", "xx"}, {"gb", "us"});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].country, "us");
    EXPECT_EQ(found[1].country, "gb");
    EXPECT_EQ(found[0].phone.size(), 2u);
    EXPECT_EQ(found[0].ipad.size(), 1u);
    EXPECT_EQ(lookups.load(), 2);
    // The address that answered 404 is tried again for the second language.
    EXPECT_EQ(downloads.load(), 5);
    // The last call reads 8 of 10, so whoever shows this progress cannot wait for the two numbers
    // to meet.
    EXPECT_EQ(progress.back().second, 2 * (4 + 1));
    EXPECT_EQ(progress.back().first, 2 * (3 + 1));

    CurlTransport transport(45);
    // The id becomes part of the lookup's query, where an ampersand would add a parameter of its
    // own. Such an id is refused with an Error.
    EXPECT_THROW(ComposerFetch::fetch("123&country=zz", {"en-US"}, {"us"}, transport, files, nullptr), Error);

    auto set = setOf(1, {"en-US"});
    set.shots[0].texts["en-US"].screen = "kept";
    // Without overwriting, only gaps are filled: "kept" stays, the empty iPad side gets its
    // picture, a second shot is added for the second phone picture, and en-GB joins the languages.
    ComposerFetch::apply(found, set, false);
    EXPECT_EQ(set.shots.size(), 2u);
    EXPECT_EQ(set.shots[0].texts["en-US"].screen, "kept");
    EXPECT_EQ(set.shots[1].texts["en-US"].screen, found[0].phone[1]);
    EXPECT_EQ(set.shots[0].texts["en-US"].screenIpad, found[0].ipad[0]);
    EXPECT_EQ(set.locales, (std::vector<std::string>{"en-US", "en-GB"}));
    // With the last argument true, the fetched picture replaces "kept" as well.
    ComposerFetch::apply(found, set, true);
    EXPECT_EQ(set.shots[0].texts["en-US"].screen, found[0].phone[0]);
}

TEST(Fetch, ParseAndFullSize) {
    EXPECT_EQ(ComposerFetch::parse("nope"), ComposerFetch::Addresses{});
    // One entry that is not text empties the whole result; the valid "a" beside it is not kept.
    EXPECT_EQ(ComposerFetch::parse(R"({"results":[{"screenshotUrls":["a",1]}]})"),
              ComposerFetch::Addresses{});
    EXPECT_EQ(ComposerFetch::fullSize("https://is3-ssl.mzstatic.com/image/thumb/a/392x696bb.jpg"),
              "https://is3-ssl.mzstatic.com/image/thumb/a/9999x0w.png");
    // A last part without a width and height is left as it is, and the address is still accepted.
    EXPECT_EQ(ComposerFetch::fullSize("https://is3-ssl.mzstatic.com/image/thumb/a/shot.jpg"),
              "https://is3-ssl.mzstatic.com/image/thumb/a/shot.jpg");
    EXPECT_FALSE(ComposerFetch::fullSize("https://evil.example.com/392x696bb.jpg"));
    // The known domain has to stand at the end of the host name. Here it stands at the front, so
    // the address gives nothing, just like text that is no address at all.
    EXPECT_FALSE(ComposerFetch::fullSize("https://mzstatic.com.evil.example/392x696bb.jpg"));
    EXPECT_FALSE(ComposerFetch::fullSize("not a url"));
}
