// The preview in snapshot mode on a neutral demo database prepared for Japan:
// it takes the demo source, shows the stored Japanese result with the demo
// pictures, and asks no network. Pictures of the page in both looks.
#include <set>

#include "FacadeStorage.h"
#include "PreviewFixture.h"
#include "TempDir.h"
#include "quillmere/model/ComposerModel.h"
#include "quillmere/preview/SearchPreviewPage.h"
#include "quillmere/theme/Vedor.h"
#include "stillbrook/composer/ShotSetRepo.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/demo/DemoComposer.h"
#include "stillbrook/demo/DemoPreview.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/model/Keyword.h"

#undef slots  // the core result's member of that name

using namespace previewtest;

namespace {

struct DemoData {
    testsupport::TempDir dir;
    std::shared_ptr<Wrenlow> core;
    std::int64_t app = 0;

    // The tests' seeds draw the same pages: the first one's pictures serve the rest.
    static const std::filesystem::path& pictures() {
        static const testsupport::TempDir kept;
        return kept.path();
    }

    DemoData() {
        core =
            std::make_shared<Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr, nullptr, nullptr);
        app = DemoSeed::seedNeutral(*core).at("main");
        DemoComposer::seed(*core, app, "bold", DemoComposer::locales(), {std::nullopt, nullptr, pictures()});
        DemoPreview::seed(*core, app, nullptr, pictures());
    }
    ~DemoData() { Clock::fixedNow.reset(); }
};

}  // namespace

TEST(DemoPreviewPage, SnapshotModeTakesTheDemoSourceAndElseTheLiveOne) {
    testsupport::TempDir dir;
    auto core =
        std::make_shared<Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr, nullptr, nullptr);
    TrackedApp app;
    app.id = 7;
    EXPECT_TRUE(
        std::dynamic_pointer_cast<DemoSearchPreviewSource>(ComposerModel::previewSource(core, app, true)));
    EXPECT_TRUE(
        std::dynamic_pointer_cast<LiveSearchPreviewSource>(ComposerModel::previewSource(core, app, false)));
}

TEST(DemoPreviewPage, ShowsTheStoredJapaneseResultWithDemoPictures) {
    DemoData demo;
    TestComposer composer(*rowsOf(*demo.core).apps.app(demo.app));
    composer.setSet(ShotSetRepo(dbOf(*demo.core)).shotSets(demo.app).front());
    std::int64_t head = 0;
    for (const auto& k : rowsOf(*demo.core).keywords.keywords(demo.app, false))
        if (k.label == "habit tracker") head = k.id;
    PreviewHooks::country = "jp";

    for (bool dark : {false, true}) {
        Vedor::setAppearanceOverride(dark);
        SearchPreviewPage page(composer, demo.core, true, nullptr);
        page.resize(1280, 900);
        EXPECT_EQ(page.model().country(), "jp");
        page.model().selectKeyword(head);
        page.model().setSwitch(&SearchPreviewModel::Switches::dark, dark);
        page.show();
        const auto iconShown = [&] {
            const auto& r = page.model().result();
            return r && r->apps.count("1900000301") && page.model().image(r->apps.at("1900000301").iconURL);
        };
        ASSERT_TRUE(waitFor(iconShown));
        ASSERT_TRUE(settled());

        const auto& result = page.model().result();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->phrase, "習慣トラッカー");
        EXPECT_EQ(result->myRank, 2);
        // The first pool app stands above the user's app, with its demo
        // pictures in Japanese loaded from the demo folder.
        const auto& first = result->apps.at("1900000301");
        EXPECT_EQ(first.name, "まいにち習慣ノート");
        ASSERT_FALSE(first.screenshots.empty());
        EXPECT_TRUE(first.screenshots[0].ends_with("-ja.png"));
        EXPECT_EQ(first.iconURL, "demo://" + DemoPreview::iconName(DemoPreview::styleIndex(first.id)));
        EXPECT_TRUE(page.model().image(first.screenshots[0]));
        savePicture(page, QStringLiteral("preview-demo-jp-") + (dark ? "dark" : "light"));
    }
    PreviewHooks::country.reset();
    Vedor::setAppearanceOverride(std::nullopt);
}

TEST(DemoPreviewPage, StoreNowShowsTheUsersShotsOnceTheirThumbnailsAreMade) {
    DemoData demo;
    TestComposer composer(*rowsOf(*demo.core).apps.app(demo.app));
    // Every shot has a raw screen of the composer's store in every language.
    ShotSet set = ShotSetRepo(dbOf(*demo.core)).shotSets(demo.app).front();
    for (std::size_t i = 0; i < set.shots.size(); ++i)
        for (auto& [locale, text] : set.shots[i].texts) text.screen = "raw-" + std::to_string(i) + ".png";
    composer.setSet(set);
    PreviewHooks::country = "jp";
    PreviewHooks::storeNow = true;
    {
        SearchPreviewPage page(composer, demo.core, true, nullptr);
        page.resize(1280, 900);
        page.show();
        ASSERT_TRUE(waitFor([&] { return page.model().result().has_value(); }));
        ASSERT_TRUE(settled());
        // The raw screens were asked for while their thumbnails were not made.
        ASSERT_FALSE(composer.askedScreens.empty());
        std::set<std::string> names(composer.askedScreens.begin(), composer.askedScreens.end());
        EXPECT_EQ(page.model().standsOut().sentence, "Your first shot has not loaded yet.");
        // The thumbnails are made: the row shows them with no new load.
        QImage red(110, 240, QImage::Format_RGB32);
        red.fill(QColor(220, 30, 30));
        for (const auto& name : names) composer.screens[name] = red;
        Q_EMIT composer.screenThumbReady();
        for (const auto& name : names) EXPECT_TRUE(page.model().image("screen://" + name)) << name;
        EXPECT_NE(page.model().standsOut().sentence, "Your first shot has not loaded yet.");
        // A thumbnail that lands is stored once; asking again later asks no more.
        const auto asked = composer.askedScreens.size();
        Q_EMIT composer.screenThumbReady();
        EXPECT_EQ(composer.askedScreens.size(), asked);
        savePicture(page, QStringLiteral("preview-demo-store-now"));
    }
    PreviewHooks::country.reset();
    PreviewHooks::storeNow = false;
}
