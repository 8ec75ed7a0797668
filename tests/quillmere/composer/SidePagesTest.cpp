// The composer's side pages as the window installs them, over a real database
// and the composer's own thumbnail queue (a fake render that takes its time):
// the captions page's pictures of the shots and the AI choice it reads.
#include <QApplication>

#include "ComposerFixture.h"
#include "FacadeStorage.h"
#include "quillmere/captions/CaptionsPage.h"
#include "quillmere/composer/ComposerPages.h"
#include "quillmere/composer/ComposerScreen.h"
#include "quillmere/composer/ComposerToolbar.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/window/ComposerSidePages.h"
#include "stillbrook/captions/CaptionPhrases.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Clock.h"

using namespace composertest;

namespace {

class SidePages : public ComposerFixture {
protected:
    void SetUp() override {
        ComposerFixture::SetUp();
        // Slow enough that every page is built before its first picture lands.
        ComposerThumbs::shared().setRender(
            [](const ComposerRenderer::Job& job) { return fakeRender(job, std::chrono::milliseconds(60)); });
        installComposerSidePages();
    }
    void TearDown() override {
        // Other tests start with these pages missing.
        for (auto kind :
             {ComposerPage::Kind::preview, ComposerPage::Kind::captions, ComposerPage::Kind::library,
              ComposerPage::Kind::wrenlow, ComposerPage::Kind::simulator})
            ComposerPages::uninstall(kind);
        tab_.reset();
        ComposerFixture::TearDown();
    }
    // The composer of an own app with a set of `shots` captioned shots, on
    // its captions page.
    CaptionsPage& captions(int shots, std::optional<TrackedApp> given = std::nullopt) {
        auto app = given ? *given : addApp();
        tab_ = std::make_unique<ComposerTab>(model->settingsModel(), *model, *model, app);
        tab_->resize(1440, 900);
        tab_->show();
        ComposerState& s = tab_->screen()->state();
        // The set is opened on a worker.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !s.loadingSet(); }, 20000));
        ShotSet set = *s.set();
        set.shots.resize(std::size_t(shots));
        set.locales = {"en-US"};
        const auto screen =
            s.files().add(picture(dir.path() / "screen.png", 1206, 2622, QColor(240, 240, 245)));
        const char* texts[] = {"Edit **every** photo", "Fix light in **one tap**", "Share with **friends**",
                               "Keep your **originals**"};
        for (int i = 0; i < shots; ++i) {
            auto& t = set.shots[std::size_t(i)].texts["en-US"];
            t.caption = texts[i % 4];
            t.screen = screen;
        }
        s.publish(set);
        s.saver().saveNow();
        s.setPage(ComposerPage::captions());
        QApplication::processEvents();
        auto* side = tab_->screen()->findChild<ComposerSidePage*>();
        EXPECT_NE(side, nullptr);
        auto* page = side ? dynamic_cast<CaptionsPage*>(side->body()) : nullptr;
        EXPECT_NE(page, nullptr);
        return *page;
    }
    static bool allDrawn(const std::vector<CaptionShotPicture*>& pictures) {
        return std::all_of(pictures.begin(), pictures.end(), [](auto* p) { return p->hasImage(); });
    }

    std::unique_ptr<ComposerTab> tab_;
};

}  // namespace

TEST_F(SidePages, CaptionsPagePicturesTheFirstThreeAndEveryCardOnceTheyRender) {
    CaptionsPage& page = captions(4);
    auto previews = page.previewPictures();
    ASSERT_EQ(previews.size(), 3u);
    ASSERT_EQ(page.cards().size(), 4u);
    // Nothing is drawn yet: the renders are still queued.
    EXPECT_FALSE(allDrawn(previews));
    // The renders land with no other change to the page, and each picture
    // follows its own.
    std::vector<CaptionShotPicture*> cards;
    for (auto* card : page.cards()) cards.push_back(card->picture());
    ASSERT_TRUE(QTest::qWaitFor([&] { return allDrawn(page.previewPictures()) && allDrawn(cards); }, 20000));
    for (auto* picture : page.previewPictures()) {
        // The composer's render at the required size, 296 pixels wide.
        EXPECT_EQ(picture->image()->width(), 296);
        EXPECT_EQ(picture->width(), 82);
    }
    // Each shot shows its own page: three different captions, three pictures.
    const auto shown = page.previewPictures();
    EXPECT_NE(shown[0]->image()->cacheKey(), shown[1]->image()->cacheKey());
    EXPECT_NE(shown[1]->image()->pixelColor(148, 400), shown[2]->image()->pixelColor(148, 400));
    // The card of shot 1 shows the same render as its preview.
    EXPECT_EQ(cards[0]->image()->cacheKey(), shown[0]->image()->cacheKey());
    for (bool dark : {false, true}) {
        Vedor::setAppearanceOverride(dark);
        QTest::qWait(30);
        save(*tab_, std::string("captions-first-three-") + (dark ? "dark.png" : "light.png"));
    }
}

TEST_F(SidePages, CaptionsPageReadsTheAIChosenInSettingsAtEachUse) {
    CaptionsPage& page = captions(2);
    EXPECT_EQ(page.model()->ai().provider, model->settings().aiProvider);
    // Settings change after the page was built: the next request sees it.
    model->settingsModel().changeSettings(
        [](stillbrook::WrenlowSettings& settings) { settings.aiModels["codex"] = "gpt-5-mini"; });
    model->settingsModel().chooseAI("codex");
    QApplication::processEvents();
    EXPECT_EQ(page.model()->ai().provider, "codex");
    EXPECT_EQ(page.model()->ai().model, std::optional<std::string>("gpt-5-mini"));
    model->settingsModel().chooseAI("claude");
    EXPECT_EQ(page.model()->ai().provider, "claude");
    EXPECT_EQ(page.model()->ai().model, std::nullopt);
}

// The Google Play view replaces the app model's board with the Play ranks;
// the captions page still takes its phrases from the App Store's.
TEST_F(SidePages, CaptionsPageTakesItsPhrasesFromTheAppStoreOnTheGooglePlayView) {
    auto app = addApp();
    rowsOf(*allowed(core)).apps.updateApp(app.id, {.playPackage = "com.lumen.photo"});
    auto ranked = [&](const std::string& label, int apple, int google) {
        const auto id = rowsOf(*allowed(core)).keywords.addKeyword(app.id, label);
        for (const auto& [store, rank] :
             {std::pair{std::string("ios"), apple}, {std::string("play"), google}}) {
            CheckRecord check;
            check.keywordId = id;
            check.storefront = "us";
            check.store = store;
            check.day = stillbrook::Clock::today();
            check.term = label;
            check.rank = rank;
            rowsOf(*allowed(core)).readings.saveCheck(check, "test");
        }
    };
    ranked("photo editor", 2, 60);
    ranked("picture fixer", 60, 2);
    app = *rowsOf(*allowed(core)).apps.app(app.id);
    auto settled = [&] { return QTest::qWaitFor([&] { return !model->busy(); }, 20000); };
    // A window opened on the app, as after a start.
    model = std::make_unique<AppModel>(core, false, app.id, std::nullopt);
    ASSERT_TRUE(settled());
    model->switchStore("play");
    ASSERT_TRUE(settled());
    ASSERT_EQ(model->store(), "play");
    // The board the window shows now ranks by Google Play.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->shown().board().has_value(); }, 20000));
    const auto shown = CaptionPhrases::from(*model->shown().board(), "us", 6).winning;
    ASSERT_TRUE(
        std::any_of(shown.begin(), shown.end(), [](const auto& p) { return p.phrase == "picture fixer"; }));
    CaptionsPage& page = captions(2, app);
    ASSERT_TRUE(QTest::qWaitFor([] { return P2aLoads::pending == 0; }, 20000));
    QApplication::processEvents();
    const auto phrases = page.model()->phraseTexts("en-US");
    EXPECT_NE(std::find(phrases.begin(), phrases.end(), "photo editor"), phrases.end());
    EXPECT_EQ(std::find(phrases.begin(), phrases.end(), "picture fixer"), phrases.end());
}
