#pragma once
// A real database file with own apps, the app model over it, and a render
// function that draws a flat picture of each page (a colour from its
// caption) after an optional delay, or fails for captions that ask to.
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "FacadeStorage.h"
#include "FixtureWork.h"
#include "SecondApp.h"
#include "TempDir.h"
#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerHooks.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/composer/ComposerThumbs.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/IconStore.h"
#include "quillmere/theme/Vedor.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/TextTools.h"

namespace composertest {

using namespace stillbrook;
using namespace quillmere;
namespace fs = std::filesystem;

// A page drawn as one colour from its caption; "fail" in a caption throws
// the renderer's error; the delay stands for a slow browser.
inline ComposerRenderer::Output fakeRender(const ComposerRenderer::Job& job,
                                           std::chrono::milliseconds delay = {}) {
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    if (job.fill.caption.find("fail") != std::string::npos)
        throw ComposerRenderer::RenderError("The page did not finish loading.");
    const std::int64_t w = job.pixelWidth.value_or(job.size.width);
    const std::int64_t h = ComposerRenderer::heightFor(job.size.logicalWidth, job.size.logicalHeight, w);
    const auto hash = TextTools::stableHash(job.fill.caption + job.template_.manifest.id);
    ComposerRenderer::Output out;
    out.image = Bitmap::filled(w, h, std::uint8_t(40 + hash % 120), std::uint8_t(60 + (hash >> 8) % 120),
                               std::uint8_t(80 + (hash >> 16) % 120));
    // A lighter band where the caption stands, so pictures show a layout.
    for (std::int64_t y = h / 12; y < h / 5 && !job.fill.caption.empty(); ++y)
        for (std::int64_t x = w / 10; x < w * 9 / 10; ++x) {
            auto* px = out.image.rgb.data() + (y * w + x) * 3;
            px[0] = px[1] = px[2] = 235;
        }
    if (job.fill.caption.find("long") != std::string::npos)
        out.issues.emplace_back(ComposerIssue::Level::fail, "lines",
                                "The caption takes 4 lines; this template allows 3.", "caption");
    if (job.fill.caption.find("pale") != std::string::npos)
        out.issues.emplace_back(ComposerIssue::Level::warn, "contrast",
                                "The caption reads at 3.1:1; aim for 4.5:1.", "caption");
    return out;
}

// A gate that worker code waits at until the test opens it.
struct TestGate {
    std::mutex lock;
    std::condition_variable wake;
    bool open = false;
    void wait() {
        std::unique_lock guard(lock);
        wake.wait_for(guard, std::chrono::seconds(20), [this] { return open; });
    }
    void release() {
        {
            std::lock_guard guard(lock);
            open = true;
        }
        wake.notify_all();
    }
};

// Writes a PNG of that size in one colour.
inline fs::path picture(const fs::path& file, int width, int height, QColor colour = QColor(30, 120, 200)) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    fs::create_directories(file.parent_path());
    EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
    return file;
}

class ComposerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        resetComposerHooks();
        core = std::make_shared<Wrenlow>((dir.path() / "data" / "wrenlow.sqlite").string(), nullptr, nullptr,
                                         nullptr, nullptr);
        IconStore::shared().configure(dir.path() / "icons");
        IconStore::shared().setOffline(true);
        ComposerThumbs::shared().setRender([](const ComposerRenderer::Job& job) { return fakeRender(job); });
        model = std::make_unique<AppModel>(core, false, std::nullopt, std::nullopt);
    }
    void TearDown() override {
        ComposerThumbs::shared().settle();
        resetComposerHooks();
        Vedor::setAppearanceOverride(std::nullopt);
    }

    TrackedApp addApp(AppKind kind = AppKind::mine, std::optional<std::string> icon = std::nullopt,
                      std::vector<std::string> markets = {"us", "de"},
                      const std::string& name = "Lumen: Photo Editor") {
        auto id = testsupport::appOfStoreId(dbOf(*allowed(core)), rowsOf(*allowed(core)).apps, name,
                                            "1000000001", kind, markets, "A photo editor", icon);
        return *rowsOf(*allowed(core)).apps.app(id);
    }
    std::unique_ptr<ComposerState> state(const TrackedApp& app) {
        auto made = std::make_unique<ComposerState>(model->settingsModel(), *model, *model, app);
        made->exports().setReveal([this](const fs::path& folder) { revealed.push_back(folder); });
        // The set is read on a worker; the tests begin once it is open.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !made->loadingSet(); }, 20000));
        return made;
    }
    int shotSetWrites(std::int64_t app) {
        return int(dbOf(*allowed(core))
                       .scalar("SELECT COUNT(*) FROM shot_sets WHERE app_id=?", {app})
                       .int_()
                       .value_or(-1));
    }
    // A reference, not a copy: callers pass begin() and end() of two calls
    // to one algorithm, which must walk the same vector.
    const std::vector<std::string>& toasts() const { return toasts_; }
    void watchToasts() {
        QObject::connect(&model->status(), &StatusState::toastChanged, model.get(), [this] {
            if (model->toast()) toasts_.push_back(*model->toast());
        });
    }
    static void save(QWidget& widget, const std::string& name) {
        fs::create_directories(TESSARINE_TEST_OUTPUT);
        // The window's backdrop stands behind every screen.
        QPixmap shot(widget.size());
        shot.fill(Vedor::abyss.now());
        widget.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        shot.save(QString::fromStdString(std::string(TESSARINE_TEST_OUTPUT) + "/" + name), "PNG");
    }

    testsupport::TempDir dir;
    testsupport::ScopedEnv home{"HOME", dir.path().c_str()};
    std::shared_ptr<Wrenlow> core;
    std::unique_ptr<AppModel> model;
    std::vector<fs::path> revealed;
    std::vector<std::string> toasts_;
};

}  // namespace composertest
