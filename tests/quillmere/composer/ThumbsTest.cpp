// The thumbnail queue (keys, newest first, two at a time, bounded by boxes
// and by pixels, failures as findings) and the raw screen cache.
#include <condition_variable>
#include <mutex>
#include <set>

#include "ComposerFixture.h"
#include "quillmere/composer/ScreenThumbCache.h"

using namespace composertest;

namespace {

// The caption is what tells one page from another in these tests. Calling this again with the same
// arguments rebuilds an equal request, so a test can ask for a key later without keeping the first
// one.
PlannedRender planned(const std::string& caption, std::int64_t width = 402) {
    PlannedRender p;
    p.job.template_ = *ComposerTemplates::get("bold");
    p.job.fill.caption = caption;
    p.job.size = *ComposerSizes::byId("iphone-63");
    p.job.size.logicalWidth = double(width);
    p.job.locale = "en-US";
    return p;
}

// Renders wait until their caption is let through.
class HeldRender {
public:
    // Called on the queue's render threads while the test goes on. The lock is given up before
    // drawing, so one render never blocks another or a call to let().
    ComposerRenderer::Output operator()(const ComposerRenderer::Job& job) {
        {
            std::unique_lock guard(lock_);
            // The condition is checked before sleeping, so a caption let through early does not
            // wait at all. The result is ignored: after 20 seconds the render goes ahead anyway,
            // and a forgotten let() cannot hang the run.
            wake_.wait_for(guard, std::chrono::seconds(20),
                           [&] { return all_ || open_.contains(job.fill.caption); });
        }
        return fakeRender(job);
    }
    void let(const std::string& caption) {
        {
            std::lock_guard guard(lock_);
            open_.insert(caption);
        }
        // Two renders may be waiting for different captions. Waking just one could wake the wrong
        // one, which would go back to sleep.
        wake_.notify_all();
    }
    void letAll() {
        {
            std::lock_guard guard(lock_);
            all_ = true;
        }
        wake_.notify_all();
    }

private:
    // Guards open_ and all_, which the test writes and the render threads read.
    std::mutex lock_;
    std::condition_variable wake_;
    std::set<std::string> open_;
    // Once set it stays set, so it also covers captions asked for later.
    bool all_ = false;
};

class ThumbsTest : public ComposerFixture {};

}  // namespace

TEST_F(ThumbsTest, OneBoxPerPageAndWidth) {
    // Atomic because renders can overlap. Declared before the queue, which captures it by
    // reference, so it outlives the queue.
    std::atomic<int> renders = 0;
    ComposerThumbs thumbs([&](const ComposerRenderer::Job& job) {
        ++renders;
        return fakeRender(job);
    });
    auto a = thumbs.box(planned("Edit every photo"), 296);
    EXPECT_EQ(thumbs.box(planned("Edit every photo"), 296), a);
    auto wide = thumbs.box(planned("Edit every photo"), 600);
    EXPECT_NE(wide, a);
    ASSERT_TRUE(thumbs.settle());
    // Three requests, two renders: the two at 296 share a box, the one at 600 has its own.
    EXPECT_EQ(renders.load(), 2);
    EXPECT_EQ(thumbs.key(planned("Edit every photo"), 296),
              TextTools::stableHashHex(planned("Edit every photo").job.page()) + "-iphone-63-296");
}

TEST_F(ThumbsTest, TheNewestWaitingRequestStartsFirst) {
    // The render function shares ownership of the gate, so it lives as long as the queue can call
    // it.
    auto held = std::make_shared<HeldRender>();
    ComposerThumbs thumbs([held](const ComposerRenderer::Job& job) { return (*held)(job); });
    std::map<std::string, std::string> keyOf;
    for (const char* name : {"A", "B", "C", "D"}) {
        thumbs.box(planned(name), 296);
        keyOf[name] = thumbs.key(planned(name), 296);
    }
    // A and B hold both places at the gate, so C and D have to wait.
    ASSERT_EQ(thumbs.started().size(), 2u);
    EXPECT_EQ(thumbs.started()[0], keyOf["A"]);
    EXPECT_EQ(thumbs.started()[1], keyOf["B"]);
    held->let("A");
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumbs.started().size() == 3; }, 10000));
    // A's end frees one place while B is still held. D was asked for after C, so it goes first and
    // the full order is A, B, D, C.
    EXPECT_EQ(thumbs.started()[2], keyOf["D"]);
    held->letAll();
    ASSERT_TRUE(thumbs.settle());
    EXPECT_EQ(thumbs.started().back(), keyOf["C"]);
    EXPECT_EQ(thumbs.tick(), 4);
}

TEST_F(ThumbsTest, TheSixHundredAndFirstKeyDropsTheFirst) {
    auto held = std::make_shared<HeldRender>();
    ComposerThumbs thumbs([held](const ComposerRenderer::Job& job) { return (*held)(job); });
    std::vector<std::string> keys;
    for (int i = 0; i < 603; ++i) {
        thumbs.box(planned("page " + std::to_string(i)), 44);
        keys.push_back(thumbs.key(planned("page " + std::to_string(i)), 44));
    }
    // 603 requests against 600 places drop the three oldest, pages 0 to 2, so page 3 is the oldest
    // one left.
    EXPECT_EQ(thumbs.size(), ComposerThumbs::maxBoxes);
    // Pages 0 and 1 were rendering; page 2 waited and is never drawn.
    EXPECT_FALSE(thumbs.holds(keys[0]));
    EXPECT_FALSE(thumbs.holds(keys[2]));
    EXPECT_TRUE(thumbs.holds(keys[3]));
    held->letAll();
    ASSERT_TRUE(thumbs.settle());
    const auto& started = thumbs.started();
    EXPECT_EQ(std::count(started.begin(), started.end(), keys[2]), 0);
    // Asked again, the first page is a new box with a new render.
    auto again = thumbs.box(planned("page 0"), 44);
    EXPECT_FALSE(again->done());
    // The gate is still open from letAll(), so this render passes without another let().
    ASSERT_TRUE(thumbs.settle());
    EXPECT_TRUE(again->done());
}

TEST_F(ThumbsTest, PixelsAreBoundedToo) {
    // Each picture is 4000 × 8696 pixels of 4 bytes: 139 MB.
    ComposerThumbs thumbs([](const ComposerRenderer::Job& job) { return fakeRender(job); });
    // Shared ownership here keeps the boxes alive after the queue has dropped them.
    std::vector<std::shared_ptr<ThumbBox>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(thumbs.box(planned("big " + std::to_string(i)), 4000));
        // Each picture has to be finished before its bytes can count towards the limit.
        ASSERT_TRUE(thumbs.settle());
        EXPECT_LE(thumbs.pixelBytes(), ComposerThumbs::maxPixelBytes);
    }
    // Two pictures would take 278 MB, which is over the limit, so just the newest stays.
    EXPECT_EQ(thumbs.size(), 1u);
    EXPECT_TRUE(thumbs.holds(thumbs.key(planned("big 2"), 4000)));
    // A box a view still holds keeps its picture.
    EXPECT_FALSE(held.front()->image().isNull());
}

TEST_F(ThumbsTest, AFailedRenderIsOneFindingAndATick) {
    ComposerThumbs thumbs([](const ComposerRenderer::Job& job) { return fakeRender(job); });
    auto box = thumbs.box(planned("fail here"), 296);
    auto good = thumbs.box(planned("Fits"), 296);
    ASSERT_TRUE(thumbs.settle());
    // Unset until the render has ended, so this is checked before the list is read.
    ASSERT_TRUE(box->issues());
    ASSERT_EQ(box->issues()->size(), 1u);
    EXPECT_EQ(box->issues()->front().code, "template");
    EXPECT_EQ(box->issues()->front().level, ComposerIssue::Level::fail);
    // Finding the text at position 0 means the message starts with it; what follows is left open.
    EXPECT_EQ(box->issues()->front().message.rfind("This shot could not be drawn: ", 0), 0u);
    EXPECT_EQ(box->failed(), "The page did not finish loading.");
    EXPECT_TRUE(box->image().isNull());
    // One failure and one success: both count.
    EXPECT_EQ(thumbs.tick(), 2);
    // A list that is present but empty means the page was drawn with nothing to report.
    EXPECT_TRUE(good->issues()->empty());
}

TEST_F(ThumbsTest, APictureShowsAtHalfItsPixels) {
    ComposerThumbs thumbs([](const ComposerRenderer::Job& job) { return fakeRender(job); });
    auto box = thumbs.box(planned("Full size"), 1206);
    ASSERT_TRUE(thumbs.settle());
    EXPECT_EQ(box->image().size(), QSize(1206, 2622));
    EXPECT_EQ(box->image().deviceIndependentSize().toSize(), QSize(603, 1311));
}

TEST_F(ThumbsTest, ScreensAreDecodedOnceOffTheGuiThreadAndSmall) {
    ScreenThumbCache cache;
    const auto file = picture(dir.path() / "wide.png", 2000, 1000);
    EXPECT_FALSE(cache.image(file));
    // Asked again while the first decode is under way, this must not start a second one; the count
    // of 1 below shows it.
    EXPECT_FALSE(cache.image(file));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.image(file).has_value(); }, 10000));
    // 2000 × 1000 scaled to 220 wide is a factor of 0.11, which gives a height of 110.
    EXPECT_EQ(cache.image(file)->size(), QSize(220, 110));
    EXPECT_EQ(cache.decodes(), 1);
    // A file that is not a picture leaves no entry and is tried again.
    const auto missing = dir.path() / "missing.png";
    EXPECT_FALSE(cache.image(missing));
    // Waiting for the failed decode to end makes the next call a new try rather than part of the
    // same one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cache.busy(); }, 10000));
    EXPECT_FALSE(cache.image(missing));
    // One decode for the wide picture and one for each of the two tries at the missing file. The
    // last is counted as soon as it is asked for.
    EXPECT_EQ(cache.decodes(), 3);
}
