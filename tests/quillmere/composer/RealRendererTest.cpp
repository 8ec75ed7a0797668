// The composer's thumbnails and export with the real headless browser.
#include "ComposerFixture.h"

using namespace composertest;

namespace {

// These tests wait for real pages to be drawn, hence limits of two and three minutes where the
// other tests wait for seconds.
class ComposerRealRenderer : public ComposerFixture {};

}  // namespace

TEST_F(ComposerRealRenderer, AThumbnailIsDrawnAtItsWidthWithItsChecks) {
    auto app = addApp();
    auto s = state(app);
    s->edits().setText(std::nullopt, [](ShotText& t) { t.caption = "Edit **every** photo"; });
    ComposerThumbs thumbs;
    s->setThumbs(&thumbs);
    auto planned = s->findings().plan(*s->shot(), "en-US", "iphone-63");
    ASSERT_TRUE(planned);
    // The box is handed out before its picture exists; settle() waits for the drawing, and only
    // then are the image and its issues read.
    auto box = thumbs.box(*planned, 296);
    ASSERT_TRUE(thumbs.settle(120000));
    ASSERT_TRUE(box->issues()) << box->failed().value_or("");
    EXPECT_FALSE(box->failed());
    EXPECT_EQ(box->image().width(), 296);
    // The height follows from the 402 by 874 page at a width of 296: 296 × 874 / 402 is about
    // 643.5 before rounding.
    EXPECT_EQ(box->image().height(), ComposerRenderer::heightFor(402, 874, 296));
    // No screen yet: the planning notes say so, and the checks ran.
    const auto findings = s->findings().issues(*s->shot(), "en-US");
    EXPECT_FALSE(findings.empty());
}

TEST_F(ComposerRealRenderer, ExportWritesTheStoreFolders) {
    auto app = addApp();
    auto s = state(app);
    ShotSet set = *s->set();
    // One shot in one language, with the sizes cut to the required one below, makes exactly one
    // image to write.
    set.shots.resize(1);
    set.shots[0].texts["en-US"].caption = "Edit **every** photo";
    set.shots[0].texts["en-US"].screen = s->files().add(picture(dir.path() / "screen.png", 1206, 2622));
    s->publish(set);
    s->saver().saveNow();
    for (const auto& id :
         std::vector<std::string>(s->exports().exportSizes().begin(), s->exports().exportSizes().end()))
        s->exports().toggleExportSize(id);
    s->exports().runExport(dir.path() / "out");
    // A result also comes when images fail, so the failed list is checked separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->exports().exportResult().has_value(); }, 180000));
    const auto& result = *s->exports().exportResult();
    ASSERT_TRUE(result.folder);
    EXPECT_TRUE(result.failed.empty()) << (result.failed.empty() ? "" : result.failed.front());
    EXPECT_EQ(result.written, 1);
    EXPECT_TRUE(fs::exists(*result.folder / "App Store" / "en-US" / "01_iphone-6.3.png"));
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed.front(), *result.folder);
}
