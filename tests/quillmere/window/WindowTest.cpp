// The main window on the off-screen platform against a real temporary
// database: the frame with one app, the menu items with their enabled states
// and shortcuts, and the toasts of finished jobs.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

#include "TempDir.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/window/AppHeader.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/Screens.h"
#include "quillmere/window/Sidebar.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/facade/Wrenlow.h"

using namespace quillmere;
using stillbrook::AppKind;

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr, nullptr,
                                                     nullptr);
    }
    std::int64_t addApp(const std::string& name, AppKind kind = AppKind::mine) {
        std::int64_t id = core->repo().insertApp(name, std::nullopt, kind, {"us", "gb"}, "");
        for (const char* label : {"focus timer", "pomodoro", "deep work"}) core->repo().addKeyword(id, label);
        return id;
    }
    static bool settle(AppModel& model) {
        return QTest::qWaitFor([&] { return !model.busy(); }, 5000);
    }
    // Every menu item of the bar, by title.
    static std::vector<QAction*> items(MainWindow& window) {
        std::vector<QAction*> out;
        for (QAction* menu : window.menuBar()->actions()) {
            if (!menu->menu()) continue;
            for (QAction* item : menu->menu()->actions()) {
                if (!item->isSeparator()) out.push_back(item);
            }
        }
        return out;
    }
    static void saveShot(QWidget& widget, const std::string& name) {
        std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
        widget.grab().save(QString::fromStdString(std::string(TESSARINE_TEST_OUTPUT) + "/" + name), "PNG");
    }

    testsupport::TempDir dir;
    std::shared_ptr<stillbrook::Wrenlow> core;
};

}  // namespace

TEST_F(WindowTest, FrameShowsSidebarHeaderAndTabs) {
    std::int64_t id = addApp("Focus Timer: Deep Work Planner");
    addApp("Rival Clock", AppKind::competitor);
    AppModel model(core, false, std::nullopt, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    window.show();
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(window.size(), QSize(1440, 900));
    EXPECT_EQ(window.minimumSize(), QSize(1100, 700));
    EXPECT_EQ(window.sidebar()->shownRows().size(), 2u);
    auto* header = window.screenArea()->findChild<AppHeader*>();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->statusText().toStdString(), "Never checked");
    ASSERT_NE(window.screenArea()->findChild<TabStrip*>(), nullptr);
    EXPECT_EQ(model.selection(), Selection::app(id));
    saveShot(window, "frame.png");
}

TEST_F(WindowTest, NewDatabaseShowsTheWelcomePage) {
    AppModel model(core, false, std::nullopt, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    window.show();
    ASSERT_TRUE(settle(model));
    auto* empty = dynamic_cast<EmptyScene*>(window.screenArea());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->showsWelcome());
    saveShot(window, "welcome.png");
}

TEST_F(WindowTest, EveryItemWorksOrSaysWhyNot) {
    addApp("Alpha");
    AppModel model(core, false, std::nullopt, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    std::set<QString> keys;
    for (QAction* item : items(window)) {
        // A key bound twice fires neither in Qt.
        if (!item->shortcut().isEmpty()) {
            EXPECT_TRUE(keys.insert(item->shortcut().toString()).second) << item->shortcut().toString().toStdString();
        }
        if (!item->isEnabled()) EXPECT_FALSE(item->toolTip().isEmpty()) << item->text().toStdString();
    }
    for (const char* title : {"Add App…", "Back Up Database Now", "Restore From Backup…", "Export Database…",
                              "Export Report…", "Settings…", "Board", "Screenshots", "App Store", "Google Play",
                              "Check Now", "Check Now, Ignore Today's Cache", "Stop", "Tessarine Help",
                              "Copy MCP Install Command", "About Tessarine", "Quit"}) {
        EXPECT_NE(window.action(QString::fromUtf8(title)), nullptr) << title;
    }
}

TEST_F(WindowTest, AppItemsAreOffWithoutACurrentApp) {
    addApp("Alpha");
    AppModel model(core, false, std::nullopt, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    ASSERT_TRUE(settle(model));
    const char* appItems[] = {"Export Report…", "Check Now", "Check Now, Ignore Today's Cache", "Board", "Map",
                              "Competitors", "Optimize", "History", "Screenshots"};
    for (const char* title : appItems) EXPECT_TRUE(window.action(QString::fromUtf8(title))->isEnabled()) << title;
    window.action(QString::fromUtf8("Settings…"))->trigger();
    EXPECT_EQ(model.selection(), Selection::settings());
    for (const char* title : appItems) EXPECT_FALSE(window.action(QString::fromUtf8(title))->isEnabled()) << title;
    EXPECT_TRUE(window.action("Stop")->isEnabled());
    // Stop without an app does nothing at all.
    window.action("Stop")->trigger();
    EXPECT_FALSE(model.busy());
}

TEST_F(WindowTest, ShortcutsReachTheirItems) {
    std::int64_t id = addApp("Alpha");
    core->repo().updateApp(id, {{"play_package", stillbrook::SQLValue(std::string("com.example.alpha"))}});
    AppModel model(core, false, std::nullopt, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(settle(model));
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(model.tab(), MainTab::competitors);
    EXPECT_EQ(core->repo().kv("ui.lastTab"), "competitors");
    QTest::keySequence(&window, window.action("Google Play")->shortcut());
    EXPECT_EQ(model.store(), "play");
    QTest::keyClick(&window, Qt::Key_J, Qt::ControlModifier);
    EXPECT_FALSE(model.researcherOpen());
    EXPECT_EQ(window.action("Researcher")->text(), "Show Researcher");
    QTest::keyClick(&window, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(window.action("Researcher")->text(), "Hide Researcher");
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(model.addAppOpen());
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(model.selection(), Selection::settings());
    ASSERT_TRUE(settle(model));
}

TEST_F(WindowTest, CopyingTheMcpCommandQuotesThePath) {
    AppModel model(core, false, std::nullopt, std::nullopt);
    MainWindow window(model, "/home/o'neil/my apps/tessarine");
    window.action("Copy MCP Install Command")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "claude mcp add --scope user tessarine -- '/home/o'\\''neil/my apps/tessarine' --mcp");
    ASSERT_TRUE(model.toast());
    EXPECT_EQ(model.toast()->rfind("Copied. Paste it into ", 0), 0u);
    ASSERT_TRUE(settle(model));
}

TEST_F(WindowTest, EachFinishedJobToastsOnce) {
    std::int64_t id = addApp("Alpha");
    AppModel model(core, false, std::nullopt, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    ASSERT_TRUE(settle(model));
    // A job of another process runs, then ends with its message.
    stillbrook::Database otherDb((dir / "wrenlow.sqlite").string());
    stillbrook::Repo other(otherDb);
    std::int64_t job = other.createJob(id, "check", 4, std::string("Checking"));
    other.updateJob(job, 1, std::nullopt, std::nullopt, std::string("running"));
    model.poll();
    ASSERT_TRUE(settle(model));
    ASSERT_TRUE(model.activeJob(id));
    QSignalSpy toasts(&model.status(), &StatusState::toastChanged);
    other.updateJob(job, 4, std::nullopt, std::string("Checked 3 keywords in 2 markets"), std::string("done"));
    model.poll();
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(model.toast(), "Checked 3 keywords in 2 markets");
    model.poll();
    ASSERT_TRUE(settle(model));
    model.poll();
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(toasts.count(), 1);
}
