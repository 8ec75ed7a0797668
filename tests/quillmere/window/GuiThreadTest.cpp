// The window never waits on the database: with a second process holding the
// database's write lock, a click on another app shows it at once, and what
// the window remembers of the click is written once the lock is free.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "FacadeStorage.h"
#include "TempDir.h"
#include "WriteLockHolder.h"
#include "quillmere/model/AIState.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/theme/ThemedLabel.h"
#include "quillmere/window/AppHeader.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/Sidebar.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"

using namespace quillmere;
namespace fs = std::filesystem;

namespace {

// Another process of the program holding the write lock (an MCP server's import).
using LockHolder = testsupport::WriteLockHolder;

class GuiThread : public ::testing::Test {
protected:
    void SetUp() override {
        core = std::make_shared<stillbrook::Wrenlow>(database.string(), nullptr, nullptr, nullptr, nullptr);
        alpha = rowsOf(*core).apps.insertApp("Alpha Planner", std::nullopt, stillbrook::AppKind::mine, {"us"},
                                             "");
        beta =
            rowsOf(*core).apps.insertApp("Beta Notes", std::nullopt, stillbrook::AppKind::mine, {"us"}, "");
    }
    static bool settle(AppModel& model) {
        return QTest::qWaitFor([&] { return !model.busy(); }, 10000);
    }
    // The start's AI detection (a login shell) is over: left running, it
    // would hold up the next test's own.
    static bool detectionDone() {
        return QTest::qWaitFor([] { return !AIState::shared().checking; }, 30000);
    }
    // The header shown names the app.
    static bool headerShows(MainWindow& window, const QString& name) {
        for (auto* header : window.findChildren<AppHeader*>()) {
            if (!header->isVisible()) continue;
            for (auto* label : header->findChildren<ThemedLabel*>())
                if (label->text() == name) return true;
        }
        return false;
    }
    // The sidebar's row of the app, found by its tooltip.
    static QWidget* sidebarRow(MainWindow& window, const QString& name) {
        for (auto* row : window.sidebar()->findChildren<QAbstractButton*>())
            if (row->toolTip() == name && row->isVisible()) return row;
        return nullptr;
    }
    // What a fresh connection of this process reads as remembered.
    std::optional<std::string> remembered(const std::string& key) {
        stillbrook::Database fresh(database.string());
        return stillbrook::SettingRows(fresh).kv(key);
    }

    testsupport::TempDir dir;
    fs::path database = dir.path() / "wrenlow.sqlite";
    std::shared_ptr<stillbrook::Wrenlow> core;
    std::int64_t alpha = 0;
    std::int64_t beta = 0;
};

}  // namespace

TEST_F(GuiThread, AClickOnAnotherAppShowsItWhileAnotherProcessHoldsTheWriteLock) {
    AppModel model(core, false, alpha, std::nullopt);
    MainWindow window(model, "tessarine");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(settle(model));
    ASSERT_TRUE(headerShows(window, "Alpha Planner"));

    LockHolder other(database);
    ASSERT_TRUE(other.start());
    QWidget* row = sidebarRow(window, "Beta Notes");
    ASSERT_NE(row, nullptr);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->rect().center());
    // A GUI thread that waited would stand still for the database's 5-second
    // busy time-out; the header shows the app long before that.
    EXPECT_TRUE(QTest::qWaitFor([&] { return headerShows(window, "Beta Notes"); }, 3000));
    // The figure, for the record only: no bound is set on it here.
    RecordProperty("click_to_header_ms", static_cast<int>(clock.elapsed()));
    EXPECT_EQ(model.currentApp()->id, beta);
    // All that while the other process held its lock.
    EXPECT_TRUE(LockHolder::held(database));
    ASSERT_TRUE(other.release());

    // The remembered app is written behind the click, once the lock is free.
    EXPECT_TRUE(QTest::qWaitFor([&] { return remembered("ui.lastApp") == std::to_string(beta); }, 20000));
    ASSERT_TRUE(settle(model));
    EXPECT_TRUE(detectionDone());
}

TEST_F(GuiThread, RememberedChoicesLandInTheOrderTheyWereMade) {
    AppModel model(core, false, alpha, std::nullopt);
    ASSERT_TRUE(settle(model));
    LockHolder other(database);
    ASSERT_TRUE(other.start());
    // Four choices while the file is locked: the writes queue behind it.
    for (std::int64_t id : {beta, alpha, beta, alpha}) model.select(Selection::app(id));
    model.setTab(MainTab::history);
    model.setTab(MainTab::map);
    ASSERT_TRUE(other.release());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return remembered("ui.lastApp") == std::to_string(alpha) &&
                   remembered("ui.lastTab") == std::string(toRaw(MainTab::map));
        },
        20000));
    // Nothing later lands over them.
    ASSERT_TRUE(settle(model));
    QTest::qWait(200);
    EXPECT_EQ(remembered("ui.lastApp"), std::to_string(alpha));
    EXPECT_EQ(remembered("ui.lastTab"), std::string(toRaw(MainTab::map)));
    EXPECT_TRUE(detectionDone());
}
