// The phone keeps its rows and ladder as pictures between frames. A kept
// frame must show exactly what a phone painting everything afresh shows after
// any change of what it draws (pictures arriving, a row's text, either look,
// the blur, the rows themselves), and the copied pictures must sit where the
// painted ones would.
#include <QPainter>
#include <QPicture>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "Instrumented.h"
#include "PreviewFixture.h"
#include "PreviewStandIns.h"
#include "quillmere/model/IconStore.h"
#include "quillmere/preview/PhoneStage.h"
#include "quillmere/theme/Vedor.h"

#undef slots  // the core result's member of that name

using namespace previewtest;

namespace {

// Today's order of eight apps, each with an icon and three screenshots. Every
// picture waits for the gate, so a test sees the rows before and after the
// pictures arrive; a rename gives every app a new name on the next lookup.
class GatedSource : public SearchPreviewSource {
public:
    std::vector<StoreApp> order(const std::string&, const std::string&, std::stop_token) override {
        return previewstandin::rivalOrder(8, renamed ? "Renamed app" : "Rival app");
    }
    PreviewLookup::Result lookup(const std::vector<std::string>& ids, const std::string&,
                                 std::stop_token) override {
        PreviewLookup::Result out;
        const std::string name = renamed ? "Renamed " : "Rival ";
        for (const auto& id : ids)
            out[id] = {id,
                       name + id,
                       std::string("Maker"),
                       1500,
                       3.6,
                       "icon-" + id,
                       {"shot-" + id + "-0", "shot-" + id + "-1", "shot-" + id + "-2"}};
        return out;
    }
    std::string image(const std::string& address, std::stop_token) override {
        gate.wait();
        const int hue = static_cast<int>(std::hash<std::string>{}(address) % 360);
        QImage picture(60, 130, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(hue, 160, 210));
        // A line in each picture, so a blur shows.
        for (int y = 0; y < 130; ++y) picture.setPixel(30, y, qRgb(0, 0, 0));
        return png(picture);
    }

    void open() { opened.set_value(); }
    std::atomic<bool> renamed = false;

private:
    std::promise<void> opened;
    std::shared_future<void> gate = opened.get_future().share();
};

TrackedApp ownApp() {
    TrackedApp app;
    app.id = 1;
    app.storeId = "1";
    app.name = "Habits";
    app.markets = {"us"};
    // Not a download address: the shared icon store only looks on disk.
    app.iconURL = "own-icon:phone-frames-test";
    return app;
}

QImage frameOf(quillmere::PhoneStage& stage) {
    QImage image(stage.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter p(&image);
    stage.paintFrame(p);
    return image;
}

std::unique_ptr<quillmere::PhoneStage> stageOf(SearchPreviewModel& model) {
    auto stage = std::make_unique<quillmere::PhoneStage>(model);
    stage->setScale(0.84, 880);
    stage->resize(stage->sizeHint());
    return stage;
}

class PhoneFrames : public ::testing::Test {
protected:
    void SetUp() override {
        composer.setSet(shotSet({"", "", ""}));
        model = std::make_unique<SearchPreviewModel>(composer, previewstandin::boardRankedAt(4, 8), source,
                                                     false, nullptr);
        model->load();
        ASSERT_TRUE(waitFor([&] { return model->result().has_value(); }));
        stage = stageOf(*model);
    }
    void TearDown() override {
        Vedor::setAppearanceOverride(std::nullopt);
        if (!opened) source->open();
        settled();
    }

    // The kept stage's frame, checked against a stage that paints everything
    // afresh.
    QImage keptFrame(const char* after) {
        QImage kept = frameOf(*stage);
        auto fresh = stageOf(*model);
        EXPECT_EQ(fresh->size(), stage->size()) << after;
        EXPECT_TRUE(kept == frameOf(*fresh)) << "the kept frame is stale after: " << after;
        return kept;
    }

    TestComposer composer{ownApp()};
    std::shared_ptr<GatedSource> source = std::make_shared<GatedSource>();
    std::unique_ptr<SearchPreviewModel> model;
    std::unique_ptr<quillmere::PhoneStage> stage;
    bool opened = false;
};

TEST_F(PhoneFrames, KeptFramesFollowEveryChangeOfWhatTheyShow) {
    // The own icon's box is made and looked up on disk (where it is not).
    ASSERT_TRUE(waitFor([] { return !IconStore::shared().busy(); }));
    IconBox* ownIcon = IconStore::shared().box(ownApp().iconURL);
    ASSERT_NE(ownIcon, nullptr);
    ownIcon->setImage(QImage());  // the store is shared: as if never found

    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"the pictures arrive",
         [&] {
             source->open();
             opened = true;
             ASSERT_TRUE(settled());
         }},
        {"the new set's renders land",
         [&] {
             for (auto& [key, box] : composer.boxes) {
                 QImage render(240, 522, QImage::Format_RGB32);
                 render.fill(QColor::fromHsv(40 * key.first, 200, 200));
                 box->setImage(render);
             }
         }},
        {"the own icon arrives",
         [&] {
             QImage icon(64, 64, QImage::Format_RGB32);
             icon.fill(QColor(200, 30, 90));
             ownIcon->setImage(icon);
         }},
        {"the apps are renamed",
         [&] {
             source->renamed = true;
             model->load();
             ASSERT_TRUE(settled());
         }},
        {"the store screen turns dark", [&] { model->setSwitch(&SearchPreviewModel::Switches::dark, true); }},
        {"the window turns dark", [&] { Vedor::setAppearanceOverride(true); }},
        {"the squint blurs the pictures",
         [&] { model->setSwitch(&SearchPreviewModel::Switches::squint, true); }},
        {"the ad row goes", [&] { model->setSwitch(&SearchPreviewModel::Switches::adSlot, false); }},
        {"the store screen turns light again",
         [&] { model->setSwitch(&SearchPreviewModel::Switches::dark, false); }},
    };
    QImage before = keptFrame("the result arrives, its pictures not yet");
    for (const auto& [what, change] : changes) {
        change();
        QCoreApplication::processEvents();
        const QImage after = keptFrame(what);
        EXPECT_FALSE(after == before) << "nothing changed on the phone after: " << what;
        before = after;
    }
    // Unchanged, a frame is the same again.
    EXPECT_TRUE(frameOf(*stage) == before);
}

// Qt's painter splits a large fill over the workers of Qt's own pool and
// waits for every piece; on a one-processor machine that pool has a single
// worker. The pictures' downloads, which wait on the network (here on the
// gate, which the test opens only after painting), must not take it.
TEST_F(PhoneFrames, APaintFinishesWhileThePicturesAreStillOnTheirWay) {
    QThreadPool& qtPool = *QThreadPool::globalInstance();
    const int wasMax = qtPool.maxThreadCount();
    qtPool.setMaxThreadCount(1);
    // Should the paint wait behind a download, the watchdog opens the gate,
    // so that the fault fails the test instead of hanging it.
    std::atomic<bool> painted = false, rescued = false;
    std::thread watchdog([&] {
        const auto limit = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(static_cast<int>(testsupport::scaled(20) * 1000));
        while (!painted && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!painted) {
            rescued = true;
            source->open();
        }
    });
    const int busyBefore = qtPool.activeThreadCount();
    const QImage frame = frameOf(*stage);
    painted = true;
    watchdog.join();
    opened = rescued;
    qtPool.setMaxThreadCount(wasMax);
    EXPECT_EQ(busyBefore, 0) << "work of ours held a worker of Qt's pool";
    EXPECT_FALSE(rescued) << "the paint waited for the pictures' downloads";
    ASSERT_FALSE(frame.isNull());
    // The frame is the one a fresh stage paints, pictures still missing.
    EXPECT_TRUE(frame == frameOf(*stageOf(*model)));
}

TEST_F(PhoneFrames, CopiedPicturesSitWhereThePaintedOnesWould) {
    source->open();
    opened = true;
    ASSERT_TRUE(settled());
    for (bool dark : {false, true}) {
        model->setSwitch(&SearchPreviewModel::Switches::dark, dark);
        // A recording painter gets everything painted directly.
        QPicture recorded;
        {
            QPainter p(&recorded);
            stage->paintFrame(p);
        }
        QImage painted(stage->size() * 2, QImage::Format_ARGB32_Premultiplied);
        painted.setDevicePixelRatio(2);
        painted.fill(Qt::transparent);
        {
            QPainter p(&painted);
            p.drawPicture(0, 0, recorded);
        }
        const QImage copied = frameOf(*stage);
        ASSERT_EQ(copied.size(), painted.size());
        // Copies sit on whole device pixels, so edges may differ a little;
        // a row or rung out of place differs over whole areas.
        int far = 0;
        for (int y = 0; y < copied.height(); ++y)
            for (int x = 0; x < copied.width(); ++x) {
                const QRgb a = copied.pixel(x, y), b = painted.pixel(x, y);
                const int worst = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                far += worst > 96;
            }
        EXPECT_LT(far, copied.width() * copied.height() / 1000) << (dark ? "dark" : "light");
    }
}

}  // namespace
