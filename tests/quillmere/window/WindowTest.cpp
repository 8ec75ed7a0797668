// The main window on the off-screen platform against a real temporary
// database: the frame with one app, the menu items with their enabled states
// and shortcuts, and the toasts of finished jobs.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <set>

#include "FacadeStorage.h"
#include "FixtureWork.h"
#include "OnScreen.h"
#include "TempDir.h"
#include "quillmere/board/BoardView.h"
#include "quillmere/board/BrainstormView.h"
#include "quillmere/history/CompetitorsView.h"
#include "quillmere/history/HistoryView.h"
#include "quillmere/map/MapView.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/window/AboutWindow.h"
#include "quillmere/window/AppHeader.h"
#include "quillmere/window/HelpWindow.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/Screens.h"
#include "quillmere/window/Sidebar.h"
#include "quillmere/window/Snapshot.h"
#include "quillmere/window/Welcome.h"
#include "quillmere/window/WindowStart.h"
#include "stillbrook/alerts/DesktopAlerts.h"
#include "stillbrook/db/DBError.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/PlainError.h"

using namespace quillmere;
using stillbrook::AppKind;

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                     nullptr, nullptr);
    }
    std::int64_t addApp(const std::string& name, AppKind kind = AppKind::mine) {
        std::int64_t id = rowsOf(*core).apps.insertApp(name, std::nullopt, kind, {"us", "gb"}, "");
        for (const char* label : {"focus timer", "pomodoro", "deep work"})
            rowsOf(*core).keywords.addKeyword(id, label);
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
    // The least size holds the menu bar above the content's least room: at
    // it, the content shows whole, without scroll bars.
    EXPECT_EQ(window.minimumSize(), QSize(1100, 700 + window.menuBar()->height()));
    window.resize(window.minimumSize());
    QApplication::processEvents();
    auto* fit = qobject_cast<QScrollArea*>(window.centralWidget());
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->viewport()->size(), MainWindow::contentMinimum);
    window.resize(1440, 900);
    QApplication::processEvents();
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

// The labels under `root` that show `text` and are visible.
static std::vector<QLabel*> shownLabels(QWidget& root, const QString& text) {
    std::vector<QLabel*> found;
    for (auto* label : root.findChildren<QLabel*>())
        if (label->text() == text && label->isVisible()) found.push_back(label);
    return found;
}

// A window that opens on an app never shows the empty scene, so neither of
// its pages is made before it is first shown; when the selection goes, the
// "Pick an app" page appears, and its button works where it is drawn.
TEST_F(WindowTest, TheEmptyScenesPagesAreMadeWhenItIsFirstShown) {
    addApp("Alpha");
    AppModel model(core, false, std::nullopt, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(settle(model));
    ASSERT_TRUE(model.selection().isApp());
    EXPECT_TRUE(window.findChildren<QLabel*>().size() > 0);
    for (auto* label : window.findChildren<QLabel*>())
        EXPECT_NE(label->text(), QStringLiteral("Pick an app")) << "made while hidden";
    EXPECT_EQ(window.findChild<WelcomeView*>(), nullptr);

    model.select(Selection::none());
    QApplication::processEvents();
    auto* empty = dynamic_cast<EmptyScene*>(window.screenArea());
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->showsWelcome());
    EXPECT_EQ(shownLabels(*empty, QStringLiteral("Pick an app")).size(), 1u);
    EXPECT_EQ(window.findChild<WelcomeView*>(), nullptr);
    Pill* add = nullptr;
    for (auto* pill : onscreen::childrenOf<Pill>(*empty))
        if (pill->text() == QStringLiteral("Add app")) add = pill;
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(onscreen::click(*add));
    EXPECT_TRUE(model.sheets().addAppOpen());

    // Shown again, the scene keeps its one page.
    model.sheets().setAddAppOpen(false);
    model.select(Selection::app(model.apps().front().id));
    QApplication::processEvents();
    model.select(Selection::none());
    QApplication::processEvents();
    EXPECT_EQ(shownLabels(*empty, QStringLiteral("Pick an app")).size(), 1u);
}

// The last app removed while the scene is hidden: shown, it has the welcome
// page and no pick page.
TEST_F(WindowTest, AnEmptySceneShownAfterTheLastAppGoesShowsTheWelcomePage) {
    const std::int64_t id = addApp("Alpha");
    AppModel model(core, false, std::nullopt, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(settle(model));
    fixture([&] { return rowsOf(*core).apps.deleteApp(id); });
    model.reloadAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.apps().empty(); }, 5000));
    QApplication::processEvents();
    auto* empty = dynamic_cast<EmptyScene*>(window.screenArea());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->showsWelcome());
    auto* welcome = empty->findChild<WelcomeView*>();
    ASSERT_NE(welcome, nullptr);
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_TRUE(shownLabels(*empty, QStringLiteral("Pick an app")).empty());
}

TEST_F(WindowTest, EveryItemWorksOrSaysWhyNot) {
    addApp("Alpha");
    AppModel model(core, false, std::nullopt, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    std::set<QString> keys;
    for (QAction* item : items(window)) {
        // A key bound twice fires neither in Qt.
        if (!item->shortcut().isEmpty()) {
            EXPECT_TRUE(keys.insert(item->shortcut().toString()).second)
                << item->shortcut().toString().toStdString();
        }
        if (!item->isEnabled()) {
            EXPECT_FALSE(item->toolTip().isEmpty()) << item->text().toStdString();
        }
    }
    for (const char* title : {"Add App…", "Back Up Database Now", "Restore From Backup…", "Export Database…",
                              "Export Report…", "Settings…", "Board", "Screenshots", "App Store",
                              "Google Play", "Check Now", "Check Now, Ignore Today's Cache", "Stop",
                              "Tessarine Help", "Copy MCP Install Command", "About Tessarine", "Quit"}) {
        EXPECT_NE(window.action(QString::fromUtf8(title)), nullptr) << title;
    }
}

TEST_F(WindowTest, NoTextOfAnyTabNamesAMacKeyOrAnAppBundle) {
    addApp("Alpha");
    AppModel model(core, false, std::nullopt, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    window.resize(1440, 900);
    window.show();
    ASSERT_TRUE(settle(model));
    model.select(Selection::app(model.apps().front().id));
    ASSERT_TRUE(settle(model));
    const QStringList macWords{QString::fromUtf8("\u2318"),  QString::fromUtf8("\u2325"),
                               QString::fromUtf8("\u21E7"),  QString::fromUtf8("\u21A9"),
                               QString::fromUtf8("\u2303"),  QStringLiteral("Tessarine.app"),
                               QStringLiteral("app bundle"), QStringLiteral("Cmd+")};
    auto check = [&](const QString& text, const char* where) {
        for (const QString& word : macWords)
            EXPECT_FALSE(text.contains(word)) << where << ": " << text.toStdString();
    };
    for (MainTab tab : {MainTab::board, MainTab::map, MainTab::competitors, MainTab::optimize,
                        MainTab::history, MainTab::screenshots}) {
        model.setTab(tab);
        ASSERT_TRUE(settle(model));
        QApplication::processEvents();
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            check(widget->toolTip(), "tooltip");
            check(widget->accessibleName(), "accessible name");
            if (auto* label = qobject_cast<QLabel*>(widget)) check(label->text(), "label");
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) check(button->text(), "button");
        }
        for (QAction* item : window.findChildren<QAction*>()) {
            check(item->text(), "menu item");
            check(item->toolTip(), "menu tooltip");
        }
    }
}

TEST_F(WindowTest, AppItemsAreOffWithoutACurrentApp) {
    addApp("Alpha");
    AppModel model(core, false, std::nullopt, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    ASSERT_TRUE(settle(model));
    const char* appItems[] = {"Export Report…", "Check Now", "Check Now, Ignore Today's Cache",
                              "Board",          "Map",       "Competitors",
                              "Optimize",       "History",   "Screenshots"};
    for (const char* title : appItems)
        EXPECT_TRUE(window.action(QString::fromUtf8(title))->isEnabled()) << title;
    window.action(QString::fromUtf8("Settings…"))->trigger();
    EXPECT_EQ(model.selection(), Selection::settings());
    // The Settings cards read what they show on workers.
    ASSERT_TRUE(settle(model));
    // What acts on the shown app is off; the tabs stay on, since their keys
    // show their tab from Settings as from every screen.
    const char* actingItems[] = {"Export Report…", "Check Now", "Check Now, Ignore Today's Cache"};
    for (const char* title : actingItems)
        EXPECT_FALSE(window.action(QString::fromUtf8(title))->isEnabled()) << title;
    for (const char* title : {"Board", "Map", "Competitors", "Optimize", "History", "Screenshots"})
        EXPECT_TRUE(window.action(QString::fromUtf8(title))->isEnabled()) << title;
    EXPECT_TRUE(window.action("Stop")->isEnabled());
    // Stop without an app does nothing at all.
    window.action("Stop")->trigger();
    EXPECT_FALSE(model.busy());
}

TEST_F(WindowTest, ShortcutsReachTheirItems) {
    std::int64_t id = addApp("Alpha");
    rowsOf(*core).apps.updateApp(id, {.playPackage = "com.example.alpha"});
    AppModel model(core, false, std::nullopt, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(settle(model));
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(model.tab(), MainTab::competitors);
    // Remembered behind the key press, on a worker.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return fixture([&] { return rowsOf(*core).settings.kv("ui.lastTab"); }) ==
                   std::string("competitors");
        },
        10000));
    QTest::keySequence(&window, window.action("Google Play")->shortcut());
    EXPECT_EQ(model.store(), "play");
    // Closed at start; Ctrl+J opens and closes it.
    EXPECT_EQ(window.action("Researcher")->text(), "Show Researcher");
    QTest::keyClick(&window, Qt::Key_J, Qt::ControlModifier);
    EXPECT_TRUE(model.sheets().researcherOpen());
    EXPECT_EQ(window.action("Researcher")->text(), "Hide Researcher");
    QTest::keyClick(&window, Qt::Key_J, Qt::ControlModifier);
    EXPECT_FALSE(model.sheets().researcherOpen());
    EXPECT_EQ(window.action("Researcher")->text(), "Show Researcher");
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(model.sheets().addAppOpen());
    // Behind the open sheet, Settings waits; once it is closed, its key works.
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_NE(model.selection(), Selection::settings());
    model.sheets().setAddAppOpen(false);
    QApplication::processEvents();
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
    stillbrook::RowStores other(otherDb);
    std::int64_t job = other.jobs.createJob(id, "check", 4, std::string("Checking"));
    other.jobs.updateJob(job, 1, std::nullopt, std::nullopt, std::string("running"));
    model.checks().poll();
    ASSERT_TRUE(settle(model));
    ASSERT_TRUE(model.checks().activeJob(id));
    QSignalSpy toasts(&model.status(), &StatusState::toastChanged);
    other.jobs.updateJob(job, 4, std::nullopt, std::string("Checked 3 keywords in 2 markets"),
                         std::string("done"));
    model.checks().poll();
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(model.toast(), "Checked 3 keywords in 2 markets");
    model.checks().poll();
    ASSERT_TRUE(settle(model));
    model.checks().poll();
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(toasts.count(), 1);
}

namespace {

stillbrook::Job job(std::string status, int progress, int total,
                    std::optional<std::string> message = std::nullopt) {
    stillbrook::Job out;
    out.id = 1;
    out.appId = 1;
    out.kind = "check";
    out.status = std::move(status);
    out.progress = progress;
    out.total = total;
    out.message = std::move(message);
    return out;
}

stillbrook::JobDetail detail(int left, int failed) {
    stillbrook::JobDetail out;
    out.left = left;
    out.failed = failed;
    return out;
}

}  // namespace

TEST(AppHeaderTexts, ResumeLineSaysWhatIsLeft) {
    stillbrook::CellRunParams play;
    play.store = "play";
    stillbrook::CellRunParams ios;
    ios.store = "ios";
    struct Case {
        stillbrook::Job job;
        const char* line;
    };
    auto with = [](stillbrook::Job j, std::optional<stillbrook::JobDetail> d,
                   std::optional<stillbrook::CellRunParams> p) {
        j.detail = std::move(d);
        j.params = std::move(p);
        return j;
    };
    const Case cases[] = {
        {with(job("done", 40, 40), detail(0, 2), ios), "2 cells failed in the last check"},
        {with(job("done", 40, 40), detail(0, 3), play), "3 cells failed in the last check on Google Play"},
        {with(job("stopped", 39, 40), std::nullopt, ios), "Last check stopped with 1 cell to go"},
        {with(job("failed", 25, 40, "Interrupted: the program quit"), std::nullopt, std::nullopt),
         "Last check was interrupted with 15 cells to go"},
        {with(job("failed", 10, 40, "No network"), detail(4, 1), play),
         "Last check ended early with 5 cells to go on Google Play"},
        // More progress than total never reads as negative cells.
        {with(job("stopped", 50, 40), std::nullopt, std::nullopt), "Last check stopped with 0 cells to go"},
    };
    for (const auto& c : cases) EXPECT_EQ(AppHeader::resumeLine(c.job), c.line) << c.line;
}

TEST(AppHeaderTexts, LastCheckedReadsStampsAndImportedDays) {
    QLocale::setDefault(QLocale::c());
    stillbrook::TrackedApp app;
    EXPECT_EQ(AppHeader::lastChecked(app), "Never checked");
    app.lastChecked = "2024-03-05";
    EXPECT_EQ(AppHeader::lastChecked(app), "Last reading 5 Mar (imported)");
    app.lastChecked = "yesterday";
    EXPECT_EQ(AppHeader::lastChecked(app), "Never checked");
    app.lastChecked = "2024-03-05T10:00:00Z";
    EXPECT_EQ(AppHeader::lastChecked(app).rfind("Checked ", 0), 0u);
}

TEST(AppHeaderTexts, SecondLineAndFlags) {
    stillbrook::TrackedApp app;
    app.subtitle = "Deep work, made simple";
    app.ratingCount = 1;
    app.category = "Productivity";
    EXPECT_EQ(AppHeader::detailItems(app),
              (QStringList{"Deep work, made simple", "1 rating", "Productivity"}));
    app.subtitle = "";
    app.ratingCount = 0;
    app.category.reset();
    EXPECT_TRUE(AppHeader::detailItems(app).isEmpty());
    app.ratingCount = 12400;
    EXPECT_EQ(AppHeader::detailItems(app), QStringList{"12K ratings"});
    stillbrook::TrackedApp topic;
    topic.kind = AppKind::brainstorm;
    topic.brief = "sleep sounds for babies";
    EXPECT_EQ(AppHeader::detailItems(topic), QStringList{"sleep sounds for babies"});

    app.markets = {"us", "gb", "de", "fr", "xx", "jp", "it", "es"};
    // Six flags at most (the unknown code gives none); the help lists all.
    EXPECT_EQ(AppHeader::flagsText(app), QString::fromUtf8("🇺🇸🇬🇧🇩🇪🇫🇷🇯🇵"));
    EXPECT_EQ(AppHeader::flagsHelp(app), "US, GB, DE, FR, XX, JP, IT, ES");
}

TEST_F(WindowTest, HeaderFollowsTheJobsOfItsApp) {
    std::int64_t id = addApp("Alpha");
    AppModel model(core, false, std::nullopt, std::nullopt);
    AppHeader header(model.sheets(), model.checks(), model,
                     *fixture([&] { return rowsOf(*core).apps.app(id); }));
    auto running = [&](std::string kind, int progress, int total) {
        stillbrook::Job j = job("running", progress, total);
        j.appId = id;
        j.kind = std::move(kind);
        return j;
    };
    stillbrook::Job check = running("check", 12, 42);
    check.message = "Checking 3 keywords";
    check.detail = detail(30, 0);
    check.detail->done = 12;
    check.detail->perMinute = 12;
    check.detail->warnings = {"Apple is slow to answer", "second"};
    stillbrook::Job throttled = check;
    throttled.detail->throttleLine = "Apple asked us to slow down";
    stillbrook::Job other = running("brainstorm", 12, 40);
    stillbrook::Job firstRun = running("firstrun", 0, 0);
    stillbrook::Job noApp = check;
    noApp.appId.reset();
    struct Case {
        std::vector<stillbrook::Job> jobs;
        const char* status;
        std::string progress;
        const char* warning;
        const char* pill;
        std::optional<double> busy;
        bool stop;
    };
    const std::string line = check.detail->progressLine() + " \u00B7 " + *check.detail->paceLine();
    const Case cases[] = {
        {{}, "Never checked", "", "", "Check now", std::nullopt, false},
        {{noApp}, "Never checked", "", "", "Check now", std::nullopt, false},
        {{check}, "Checking 3 keywords", line, "Apple is slow to answer", "Checking", 12.0 / 42, true},
        {{throttled, other},
         "Checking 3 keywords",
         line,
         "Apple asked us to slow down",
         "Checking",
         12.0 / 42,
         true},
        {{other, check}, "Working", "12 of 40", "", "Check now", std::nullopt, true},
        {{firstRun}, "Working", "", "", "Checking", 0.04, true},
    };
    for (const auto& c : cases) {
        model.status().setJobs(c.jobs);
        EXPECT_EQ(header.statusText(), c.status) << c.status;
        EXPECT_EQ(header.progressText().toStdString(), c.progress) << c.status;
        EXPECT_EQ(header.warningText(), c.warning) << c.status;
        EXPECT_EQ(header.checkPill()->title(), c.pill) << c.status;
        EXPECT_EQ(header.checkPill()->busy().has_value(), c.busy.has_value()) << c.status;
        if (c.busy) {
            EXPECT_DOUBLE_EQ(*header.checkPill()->busy(), *c.busy) << c.status;
        }
        EXPECT_EQ(header.stopPill()->isVisibleTo(&header), c.stop) << c.status;
        EXPECT_FALSE(header.resumePill()->isVisibleTo(&header)) << c.status;
    }
    ASSERT_TRUE(settle(model));
}

TEST_F(WindowTest, HeaderOffersToResumeAnUnfinishedCheck) {
    std::int64_t id = addApp("Alpha");
    stillbrook::CellRunParams params;
    params.store = "ios";
    params.since = "2026-01-01T00:00:00Z";
    std::int64_t run = rowsOf(*core).jobs.createJob(id, "check", 40, std::string("Checking"), &params);
    rowsOf(*core).jobs.updateJob(run, 25, std::nullopt, std::string("Stopped"), std::string("stopped"));
    AppModel model(core, false, std::nullopt, std::nullopt);
    ASSERT_TRUE(settle(model));
    ASSERT_EQ(model.currentApp()->id, id);
    // The header asks, and shows the answer once the worker has read it.
    AppHeader header(model.sheets(), model.checks(), model, *model.currentApp());
    ASSERT_TRUE(settle(model));
    ASSERT_TRUE(model.checks().resumableJob());
    EXPECT_TRUE(header.resumePill()->isVisibleTo(&header));
    EXPECT_EQ(header.resumePill()->toolTip(), "Check only the cells the last run did not finish");
    EXPECT_EQ(header.resumeText(), "Last check stopped with 15 cells to go");
    // While a job of the app runs, Stop replaces Resume.
    stillbrook::Job other = job("running", 1, 4);
    other.appId = id;
    other.kind = "brainstorm";
    model.status().setJobs({other});
    EXPECT_FALSE(header.resumePill()->isVisibleTo(&header));
    EXPECT_TRUE(header.stopPill()->isVisibleTo(&header));
    EXPECT_EQ(header.resumeText(), "");
    model.status().setJobs({});
    header.resumePill()->click();
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(model.toast(), "Resuming where the last check stopped");
    fixture([&] { return rowsOf(*core).jobs.requestStop(); });
}

TEST_F(WindowTest, HeaderFitsFlagsAndStatusToItsWidth) {
    std::int64_t id = addApp("Alpha");
    AppModel model(core, false, std::nullopt, std::nullopt);
    model.sheets().setResearcherOpen(false);
    AppHeader header(model.sheets(), model.checks(), model,
                     *fixture([&] { return rowsOf(*core).apps.app(id); }));
    // Before its first layout the header counts as 1200 wide.
    EXPECT_TRUE(header.flagsShown());
    EXPECT_EQ(header.statusWidthLimit(), 270);
    header.show();
    const struct {
        int width;
        bool flags;
        int limit;
    } cases[] = {
        {1200, true, 270}, {1021, true, 270}, {1020, false, 270}, {901, false, 270}, {900, false, 170}};
    for (const auto& c : cases) {
        header.resize(c.width, 80);
        EXPECT_EQ(header.flagsShown(), c.flags) << c.width;
        EXPECT_EQ(header.statusWidthLimit(), c.limit) << c.width;
    }
    header.resize(1200, 80);
    model.sheets().setResearcherOpen(true);
    EXPECT_FALSE(header.flagsShown());
    model.sheets().setResearcherOpen(false);
    EXPECT_TRUE(header.flagsShown());
    ASSERT_TRUE(settle(model));
}

TEST_F(WindowTest, SnapshotViewsAreTheSecondaryWindows) {
    addApp("Alpha");
    AppModel model(core, false, std::nullopt, std::nullopt);
    auto about = B7Snapshot::view("about", model);
    ASSERT_NE(about, nullptr);
    EXPECT_NE(about->findChild<AboutView*>(), nullptr);
    auto help = B7Snapshot::view("help", model);
    ASSERT_NE(dynamic_cast<HelpView*>(help.get()), nullptr);
    EXPECT_GT(dynamic_cast<HelpView*>(help.get())->shownCount(), 0u);
    for (const char* other : {"About", "HELP", "", "board", "about "})
        EXPECT_EQ(B7Snapshot::view(other, model), nullptr) << other;
    ASSERT_TRUE(settle(model));
}

TEST(WindowStart, NotificationTargetsAndNotes) {
    const struct {
        const char* target;
        std::optional<std::int64_t> app;
    } targets[] = {{"app:7", 7},
                   {"app:123456789012", 123456789012},
                   {"app:", std::nullopt},
                   {"app:0", std::nullopt},
                   {"app:-3", std::nullopt},
                   {"app:7x", std::nullopt},
                   {"App:7", std::nullopt},
                   {"settings", std::nullopt},
                   {"", std::nullopt}};
    for (const auto& t : targets) EXPECT_EQ(appToOpen(t.target), t.app) << t.target;

    using Outcome = stillbrook::DataHome::Outcome;
    EXPECT_EQ(dataNoteFor(Outcome::nothingToMove()), std::nullopt);
    EXPECT_EQ(dataNoteFor(Outcome::moved(std::string("/old"))), std::nullopt);
    EXPECT_NE(dataNoteFor(Outcome::moved(std::string("/old"), std::string("/aside/wrenlow.sqlite")))
                  .value_or("")
                  .find(" at /aside/wrenlow.sqlite. To open it, start Tessarine with --db and that path"),
              std::string::npos);
    EXPECT_EQ(dataNoteFor(Outcome::failed("disk full")),
              "Tessarine couldn't copy your data to its new folder, so it opened it where it was. It will "
              "try again "
              "next time it opens.");
    EXPECT_EQ(dataNoteFor(Outcome::waitingForHolder("another process has the database open")),
              "Another program has your database open, so Tessarine is using your data in its old folder for "
              "now. It will try the move again the next time it opens.");
    EXPECT_EQ(
        dataNoteFor(Outcome::waitingForOldApp()),
        "Quillmere is still open, so Tessarine is using your data in its old folder. Quit Quillmere and "
        "reopen Tessarine to finish the move.");
}

// A click handed on to a window started for it carries the whole click (its
// store too), and the started window takes only a click about its own file.
TEST(WindowStart, AStartedWindowTakesTheWholeClickAboutItsOwnDatabase) {
    testsupport::TempDir folder;
    const std::string db = (folder.path() / "two" / "w.sqlite").string();
    const std::string play = stillbrook::DesktopAlerts::openTarget(7, "play", db);
    EXPECT_EQ(clickStartArguments(play),
              (std::vector<std::string>{"--db", db, "--app", "7", "--tab", "board", "--clicked", play}));
    EXPECT_TRUE(clickStartArguments("app:7").empty());  // names no database: this window's own
    EXPECT_TRUE(clickStartArguments("settings").empty());

    std::filesystem::create_directories(folder.path() / "two");
    std::ofstream(db).put('x');
    const struct {
        std::optional<std::string> click;
        std::string dbPath;
        std::optional<std::string> taken;
    } cases[] = {
        {play, db, play},
        // The same file by another spelling is the same database.
        {play, (folder.path() / "two" / "." / "w.sqlite").string(), play},
        {"app:7/play", db, "app:7/play"},
        {stillbrook::DesktopAlerts::openTarget(7, "play", (folder.path() / "other.sqlite").string()), db,
         std::nullopt},
        {"not a click", db, std::nullopt},
        {std::nullopt, db, std::nullopt},
    };
    for (const auto& c : cases) {
        WindowLaunch launch{c.dbPath, nullptr};
        launch.launchClick = c.click;
        EXPECT_EQ(clickToTake(launch), c.taken) << c.click.value_or("(none)") << " on " << c.dbPath;
    }
}

TEST(WindowStart, CannotOpenAlertSaysWhatHappenedInOneSentenceAndHowToRestore) {
    // A real file that is not a database, opened the way a start opens it.
    testsupport::TempDir folder;
    const std::string path = (folder.path() / "wrenlow.sqlite").string();
    {
        std::ofstream garbage(path);
        garbage << std::string(4096, 'x');
    }
    std::exception_ptr opening;
    try {
        stillbrook::Database database(path);
    } catch (...) {
        opening = std::current_exception();
    }
    ASSERT_TRUE(opening);
    const std::string damaged =
        "The database file is damaged or is not a database, so Tessarine left it as it is.";
    EXPECT_EQ(cannotOpenText(opening, path), damaged + "\n\n" + path);

    // With backups beside it, the newest one is named with the way to put it
    // in place.
    const auto backups = folder.path() / "Backups";
    std::filesystem::create_directories(backups);
    std::ofstream(backups / "wrenlow-2026-03-01T080000Z-manual.sqlite") << "old";
    std::ofstream(backups / "wrenlow-2026-03-14T090000Z-manual.sqlite") << "new";
    const std::string text = cannotOpenText(opening, path);
    EXPECT_EQ(text,
              damaged +
                  " To go back to your newest backup, quit, move wrenlow.sqlite out of its folder and copy "
                  "wrenlow-2026-03-14T090000Z-manual.sqlite from the Backups folder in its place, named "
                  "wrenlow.sqlite.\n\n" +
                  path);
    for (const char* sqlWord : {"PRAGMA", "journal_mode", "SELECT", "\u2014"})
        EXPECT_EQ(text.find(sqlWord), std::string::npos) << sqlWord;

    // SQLite's other failures each get their sentence; the layer's own
    // sentences stand, and only a file a backup could replace gets the way.
    struct Said {
        std::string error;
        std::string sentence;
        int code = 0;
    } said[] = {
        {"database is locked \u2014 PRAGMA journal_mode=WAL",
         "Another program holds the database file, so Tessarine left it as it is.", 5},
        {"Restore stopped: database is locked",
         "Another program holds the database file, so Tessarine left it as it is.", 517},
        {"attempt to write a readonly database \u2014 PRAGMA journal_mode=WAL",
         "The database file or its folder cannot be written, so Tessarine left it as it is.", 8},
        // A folder that cannot be written: the working files cannot be made.
        {"unable to open database file \u2014 SELECT COUNT(*) FROM sqlite_master",
         "The database file or its folder cannot be written, so Tessarine left it as it is.", 14},
        {"Cannot open database at /x/wrenlow.sqlite",
         "The database file or its folder cannot be written, so Tessarine left it as it is.", 14},
        {"attempt to write a readonly database \u2014 CREATE TABLE x(y)",
         "The database file or its folder cannot be written, so Tessarine left it as it is.", 1032},
        {"database or disk is full \u2014 CREATE TABLE x(y)",
         "The disk is full, so Tessarine left its database as it is.", 13},
        // The code decides, not the words.
        {"permission to say full \u2014 SELECT 1",
         "Tessarine cannot use the database file (permission to say full) and left it as it is. To go back "
         "to your newest backup, quit, move wrenlow.sqlite out of its folder and copy "
         "wrenlow-2026-03-14T090000Z-manual.sqlite from the Backups folder in its place, named "
         "wrenlow.sqlite.",
         1},
        {"Disk I/O error \u2014 SELECT 1",
         "Tessarine cannot use the database file (disk I/O error) and left it as it is. To go back to your "
         "newest "
         "backup, quit, move wrenlow.sqlite out of its folder and copy "
         "wrenlow-2026-03-14T090000Z-manual.sqlite from "
         "the Backups folder in its place, named wrenlow.sqlite.",
         10},
        {"Cannot open database at /x/wrenlow.sqlite", "Cannot open database at /x/wrenlow.sqlite"},
    };
    for (const auto& c : said)
        EXPECT_EQ(cannotOpenText(std::make_exception_ptr(stillbrook::DBError(c.error, c.code)), path),
                  c.sentence + "\n\n" + path)
            << c.error;
    // Errors of other libraries never show their raw text.
    struct Case {
        std::exception_ptr error;
        std::string sentence;
    } cases[] = {
        {std::make_exception_ptr(std::filesystem::filesystem_error(
             "cannot create directories", "/tmp/x", std::make_error_code(std::errc::permission_denied))),
         "Tessarine cannot use the database's folder (permission denied). Nothing was changed."},
        {std::make_exception_ptr(std::runtime_error("basic_string::_M_create")),
         "Tessarine cannot read the database file. Nothing was changed."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cannotOpenText(c.error, "/tmp/x.sqlite"), c.sentence + "\n\n/tmp/x.sqlite");

    // A path that cannot hold the database says what stands there, never
    // that the disk failed or that the file cannot be written.
    const std::string aFolder = (folder.path() / "a-folder.sqlite").string();
    std::filesystem::create_directories(aFolder);
    std::exception_ptr refused;
    try {
        stillbrook::Wrenlow opened(aFolder, nullptr, nullptr, nullptr, nullptr);
    } catch (...) {
        refused = std::current_exception();
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(cannotOpenText(refused, aFolder),
              aFolder + " is a folder, not a database file. Nothing was changed.\n\n" + aFolder);
    EXPECT_FALSE(std::filesystem::exists(aFolder + "/logs"));
}

TEST_F(WindowTest, NoticeBarWrapsAndLeavesOnOk) {
    addApp("Alpha");
    AppModel model(core, false, std::nullopt, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    window.show();
    ASSERT_TRUE(settle(model));
    auto* bar = window.findChild<DataNoteBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    const std::string note = *dataNoteFor(stillbrook::DataHome::Outcome::waitingForOldApp());
    model.sheets().setDataNote(note + " " + note + " " + note);
    model.flash("Backed up to Backups/wrenlow-manual.sqlite");
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->text().toStdString(), note + " " + note + " " + note);
    // Never wider than 760 (its glow has room around it); the long notice
    // wraps onto more lines, whole.
    EXPECT_EQ(bar->width() - 2 * DataNoteBar::margin, 760);
    EXPECT_GT(bar->height(), 2 * bar->fontMetrics().lineSpacing() + 18);
    EXPECT_NEAR(bar->geometry().center().x(), window.width() / 2, 1);
    auto pills = bar->findChildren<Pill*>();
    ASSERT_EQ(pills.size(), 1);
    EXPECT_EQ(pills[0]->title(), "OK");
    EXPECT_EQ(pills[0]->kind(), PillKind::quiet);
    pills[0]->click();
    EXPECT_EQ(model.sheets().dataNote(), std::nullopt);
    // It moves up and fades, then is gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 3000));
    // The toast shown at the same time stays.
    EXPECT_EQ(model.toast(), "Backed up to Backups/wrenlow-manual.sqlite");
    EXPECT_TRUE(window.toast()->isVisible());
    ASSERT_TRUE(settle(model));
}

TEST(WindowStartNote, ADatabaseTheDataMoveSetAsideIsNamedInTheWindowAndCanBeBroughtBack) {
    // The former folder's data and a database already in the new folder,
    // one the user exported there: the start moves the former data in.
    testsupport::TempDir home;
    testsupport::ScopedEnv data{"XDG_DATA_HOME", (home.path() / "data").c_str()};
    const auto support = home.path() / "data";
    auto makeDatabase = [](const std::filesystem::path& file, const std::string& app) {
        stillbrook::Database db(file.string());
        db.run("INSERT INTO apps(name,created) VALUES(?,'x')", {app});
    };
    makeDatabase(support / "Quillmere" / "wrenlow.sqlite", "Former");
    makeDatabase(support / "Tessarine" / "wrenlow.sqlite", "Exported");
    const auto resolved = stillbrook::DataHome::resolveDefault(home.path(), std::chrono::system_clock::now(),
                                                               [] { return false; });
    ASSERT_EQ(resolved.outcome.kind, stillbrook::DataHome::Outcome::Kind::moved);
    ASSERT_TRUE(resolved.outcome.setAsideDatabase);
    const std::string aside = *resolved.outcome.setAsideDatabase;
    EXPECT_EQ(std::filesystem::path(aside).parent_path().parent_path(), support);

    // The window the start opens, with the note the start gives it.
    auto core = std::make_shared<stillbrook::Wrenlow>(resolved.path, nullptr, nullptr, nullptr, nullptr);
    AppModel model(core, false, std::nullopt, std::nullopt);
    model.sheets().setDataNote(dataNoteFor(resolved.outcome));
    MainWindow window(model, "/opt/Tessarine/tessarine");
    window.resize(1280, 860);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, 5000));
    ASSERT_EQ(model.apps().size(), 1u);
    EXPECT_EQ(model.apps()[0].name, "Former");
    auto* bar = window.findChild<DataNoteBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 3000));
    EXPECT_EQ(
        bar->text().toStdString(),
        "Tessarine moved your Quillmere data into its folder and opened it. The database that was already in "
        "that folder is kept, unchanged, at " +
            aside +
            ". To open it, start Tessarine with --db and that path, or choose File \u2192 Restore From "
            "Backup\u2026 and pick it (your current data is saved to the Backups folder first).");
    // The whole path shows: the bar holds the sentence on whole lines.
    EXPECT_LE(bar->geometry().right(), window.width());
    auto* label = bar->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(QString::fromStdString(aside)));
    QTest::qWait(800);  // it has moved in and faded up
    std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
    window.grab().save(
        QString::fromStdString(std::string(TESSARINE_TEST_OUTPUT) + "/data-note-set-aside.png"), "PNG");

    // The set-aside database is whole, and the way the note gives brings it back.
    {
        stillbrook::Database theirs(aside);
        EXPECT_EQ(theirs.scalar("PRAGMA integrity_check").string(), "ok");
        EXPECT_EQ(theirs.scalar("SELECT group_concat(name) FROM apps").string(), "Exported");
    }
    model.settingsModel().files().restore(aside);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model.toast() && model.toast()->rfind("Restored.", 0) == 0; }, 15000));
    ASSERT_EQ(model.apps().size(), 1u);
    EXPECT_EQ(model.apps()[0].name, "Exported");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, 5000));
}

TEST_F(WindowTest, TabStripKeepsItsSizeAndShowsTheStoreSwitchForPlayApps) {
    std::int64_t plain = addApp("Alpha");
    std::int64_t emptyPackage = addApp("Beta");
    std::int64_t play = addApp("Gamma");
    rowsOf(*core).apps.updateApp(emptyPackage, {.playPackage = std::string()});
    rowsOf(*core).apps.updateApp(play, {.playPackage = "com.example.gamma"});
    AppModel model(core, false, std::nullopt, std::nullopt);
    ASSERT_TRUE(settle(model));
    const struct {
        std::int64_t app;
        bool storeSwitch;
    } cases[] = {{plain, false}, {emptyPackage, true}, {play, true}};
    for (const auto& c : cases) {
        model.select(Selection::app(c.app));
        TabStrip strip(model);
        EXPECT_EQ(strip.storeSwitch() != nullptr, c.storeSwitch) << c.app;
    }
    model.select(Selection::app(play));
    TabStrip strip(model);
    const char* titles[] = {"Board", "Map", "Competitors", "Optimize", "History", "Screenshots"};
    std::vector<QSize> sizes;
    for (std::size_t i = 0; i < std::size(allTabs); ++i) {
        EXPECT_EQ(strip.tabButton(allTabs[i])->text(), titles[i]);
        sizes.push_back(strip.tabButton(allTabs[i])->size());
    }
    for (MainTab tab : allTabs) {
        model.setTab(tab);
        EXPECT_TRUE(strip.tabButton(tab)->isChecked());
        for (std::size_t i = 0; i < std::size(allTabs); ++i)
            EXPECT_EQ(strip.tabButton(allTabs[i])->size(), sizes[i]);
    }
    ASSERT_TRUE(settle(model));
}

TEST_F(WindowTest, StoreItemsFollowTheStoreSwitch) {
    std::int64_t plain = addApp("Alpha");
    std::int64_t play = addApp("Gamma");
    rowsOf(*core).apps.updateApp(play, {.playPackage = "com.example.gamma"});
    std::int64_t idea = addApp("Idea", AppKind::brainstorm);
    rowsOf(*core).apps.updateApp(idea, {.playPackage = "com.example.idea"});
    AppModel model(core, false, std::nullopt, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(settle(model));
    QApplication::setActiveWindow(&window);
    const struct {
        const char* what;
        Selection selection;
        bool enabled;
    } cases[] = {
        {"no package", Selection::app(plain), false},
        {"brainstorm", Selection::app(idea), false},
        {"settings", Selection::settings(), false},
        {"package", Selection::app(play), true},
    };
    QAction* googlePlay = window.action("Google Play");
    ASSERT_TRUE(googlePlay);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        model.select(c.selection);
        ASSERT_TRUE(settle(model));
        EXPECT_EQ(googlePlay->isEnabled(), c.enabled);
        EXPECT_EQ(window.action("App Store")->isEnabled(), c.enabled);
        // A disabled item says why; an enabled one shows only its title.
        EXPECT_EQ(googlePlay->toolTip() == googlePlay->text(), c.enabled);
        // The key of a disabled item switches nothing.
        QTest::keySequence(&window, googlePlay->shortcut());
        EXPECT_EQ(model.store(), c.enabled ? "play" : "ios");
        if (c.enabled) model.switchStore("ios");
    }
}

TEST_F(WindowTest, ABrainstormOffersOnlyItsBoardAndMapInTheViewMenu) {
    std::int64_t own = addApp("Alpha");
    std::int64_t idea = addApp("sleep sounds", AppKind::brainstorm);
    AppModel model(core, false, idea, MainTab::board);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(settle(model));
    QApplication::setActiveWindow(&window);
    auto* brainstorm = window.screenArea()->findChild<BrainstormView*>();
    ASSERT_NE(brainstorm, nullptr);
    const struct {
        const char* title;
        Qt::Key key;
    } absent[] = {{"Competitors", Qt::Key_3},
                  {"Optimize", Qt::Key_4},
                  {"History", Qt::Key_5},
                  {"Screenshots", Qt::Key_6}};
    for (const auto& item : absent) {
        SCOPED_TRACE(item.title);
        QAction* action = window.action(QString::fromUtf8(item.title));
        EXPECT_FALSE(action->isEnabled());
        EXPECT_EQ(action->toolTip(), "A brainstorm has only a board and a map.");
        QTest::keyClick(&window, item.key, Qt::ControlModifier);
        EXPECT_EQ(model.tab(), MainTab::board);
        EXPECT_EQ(window.screenArea()->findChild<BrainstormView*>(), brainstorm);
    }
    // The two panes it has: each key shows its own, also when the tab is set already.
    QTest::keyClick(&window, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(brainstorm->view(), "map");
    QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(brainstorm->view(), "board");
    QTest::mouseClick(
        brainstorm->viewSwitch(), Qt::LeftButton, {},
        QPoint(brainstorm->viewSwitch()->width() * 3 / 4, brainstorm->viewSwitch()->height() / 2));
    ASSERT_EQ(brainstorm->view(), "map");
    QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(brainstorm->view(), "board");
    // The menu itself, opened and clicked: a disabled item does nothing.
    QMenu* view = nullptr;
    for (QAction* menu : window.menuBar()->actions())
        if (menu->text() == "&View") view = menu->menu();
    ASSERT_NE(view, nullptr);
    view->popup(window.mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    QTest::mouseClick(view, Qt::LeftButton, {}, view->actionGeometry(window.action("History")).center());
    EXPECT_EQ(model.tab(), MainTab::board);
    view->hide();

    // An app of the user's own has every tab again.
    model.select(Selection::app(own));
    ASSERT_TRUE(settle(model));
    for (const auto& item : absent) {
        QAction* action = window.action(QString::fromUtf8(item.title));
        EXPECT_TRUE(action->isEnabled()) << item.title;
        EXPECT_EQ(action->toolTip(), action->text()) << item.title;
    }
    QTest::keyClick(&window, Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(model.tab(), MainTab::history);
    QTest::qWait(0);
    EXPECT_EQ(window.screenArea()->findChildren<HistoryView*>().size(), 1);
    ASSERT_TRUE(settle(model));
}

TEST_F(WindowTest, TabAccentGlidesToTheChosenTab) {
    addApp("Alpha");
    AppModel model(core, false, std::nullopt, std::nullopt);
    ASSERT_TRUE(settle(model));
    model.setTab(MainTab::board);
    TabStrip strip(model);
    strip.resize(900, strip.sizeHint().height());
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    auto under = [&](MainTab tab) {
        const QRect box = strip.tabButton(tab)->geometry();
        return QRectF(box.x() + 12, box.bottom() - 1.0, box.width() - 24, 2);
    };
    // Laid out: the accent sits under the current tab at once.
    EXPECT_EQ(strip.accentRect(), under(MainTab::board));
    model.setTab(MainTab::optimize);
    EXPECT_EQ(strip.accentTarget(), under(MainTab::optimize));
    // On its way, it is between the two tabs; then it settles under the new one.
    EXPECT_LT(strip.accentRect().x(), under(MainTab::optimize).x());
    EXPECT_TRUE(QTest::qWaitFor([&] { return strip.accentRect() == under(MainTab::optimize); }, 3000));
    // Choosing the current tab again moves nothing.
    model.setTab(MainTab::optimize);
    EXPECT_EQ(strip.accentRect(), under(MainTab::optimize));
    ASSERT_TRUE(settle(model));
}

TEST_F(WindowTest, ChangingTheTabKeepsTheHeaderAndSwapsTheScreen) {
    std::int64_t id = addApp("Alpha");
    std::int64_t topic = addApp("sleep sounds", AppKind::brainstorm);
    AppModel model(core, false, id, MainTab::board);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    window.show();
    ASSERT_TRUE(settle(model));
    auto* header = window.screenArea()->findChild<AppHeader*>();
    auto* strip = window.screenArea()->findChild<TabStrip*>();
    ASSERT_NE(header, nullptr);
    ASSERT_NE(strip, nullptr);
    EXPECT_NE(window.screenArea()->findChild<BoardView*>(), nullptr);
    window.action("Map")->trigger();
    EXPECT_EQ(window.screenArea()->findChild<AppHeader*>(), header);
    EXPECT_EQ(window.screenArea()->findChild<TabStrip*>(), strip);
    QTest::qWait(0);
    EXPECT_EQ(window.screenArea()->findChildren<MapView*>().size(), 1);
    EXPECT_EQ(window.screenArea()->findChild<BoardView*>(), nullptr);
    window.action("History")->trigger();
    QTest::qWait(0);
    EXPECT_EQ(window.screenArea()->findChildren<HistoryView*>().size(), 1);
    window.action("Competitors")->trigger();
    QTest::qWait(0);
    EXPECT_EQ(window.screenArea()->findChildren<CompetitorsView*>().size(), 1);
    EXPECT_EQ(window.screenArea()->findChild<HistoryView*>(), nullptr);
    // A brainstorm entry shows its own screen whatever the tab.
    model.select(Selection::app(topic));
    ASSERT_TRUE(settle(model));
    window.action("History")->trigger();
    QTest::qWait(0);
    EXPECT_EQ(window.screenArea()->findChild<TabStrip*>(), nullptr);
    auto* brainstorm = window.screenArea()->findChild<BrainstormView*>();
    ASSERT_NE(brainstorm, nullptr);
    EXPECT_NE(dynamic_cast<BoardView*>(brainstorm->lowerPane()), nullptr);
    for (bool dark : {false, true}) {
        Vedor::setAppearanceOverride(dark);
        saveShot(window, dark ? "brainstorm-entry-dark.png" : "brainstorm-entry-light.png");
    }
    Vedor::setAppearanceOverride(std::nullopt);
    ASSERT_TRUE(settle(model));
}

// The accent lies under the current tab's title, wherever the layout puts
// the tabs: at the window's least size the researcher opening beside the
// page narrows the strip, its tabs keep less room each side and move, and
// the accent follows them on every tab.
TEST_F(WindowTest, TheTabAccentStaysUnderItsTitleAfterTheResearcherOpens) {
    addApp("Focus Timer: Deep Work Planner");
    AppModel model(core, false, std::nullopt, std::nullopt);
    model.setTab(MainTab::screenshots);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(settle(model));
    window.resize(window.minimumSize());
    ASSERT_TRUE(settle(model));
    model.sheets().setResearcherOpen(true);
    ASSERT_TRUE(settle(model));
    QApplication::processEvents();
    auto* strip = window.screenArea()->findChild<TabStrip*>();
    ASSERT_NE(strip, nullptr);
    const QFontMetrics metrics(Fonts::system(13, QFont::DemiBold));
    auto underTitle = [&](MainTab tab) {
        const QAbstractButton* button = strip->tabButton(tab);
        const int title = metrics.horizontalAdvance(button->text());
        const QRect box = button->geometry();
        return QRectF(box.x() + (box.width() - title) / 2.0, box.bottom() - 1.0, title, 2);
    };
    auto near = [](const QRectF& a, const QRectF& b) {
        return std::abs(a.x() - b.x()) <= 1 && std::abs(a.width() - b.width()) <= 1 && a.y() == b.y();
    };
    for (MainTab tab : {MainTab::screenshots, MainTab::board, MainTab::history, MainTab::screenshots}) {
        SCOPED_TRACE(std::string(tabTitle(tab)));
        model.setTab(tab);
        ASSERT_TRUE(settle(model));
        EXPECT_TRUE(QTest::qWaitFor([&] { return near(strip->accentRect(), underTitle(tab)); }, 3000))
            << "accent at " << strip->accentRect().x() << " wide " << strip->accentRect().width()
            << ", title at " << underTitle(tab).x() << " wide " << underTitle(tab).width();
    }
    saveShot(window, "tab-accent-researcher.png");
}

// A toast never lies over the control that has the keys: on the Settings
// screen, scrolled so that each of its controls in turn sits at the
// window's foot where a toast shows, a toast raised with that control
// focused lies beside it (above or below), and a toast raised with no
// control near the foot stays at the foot.
TEST_F(WindowTest, AToastNeverLiesOverTheFocusedControl) {
    addApp("Focus Timer: Deep Work Planner");
    AppModel model(core, false, std::nullopt, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(settle(model));
    model.select(Selection::settings());
    ASSERT_TRUE(settle(model));
    QApplication::processEvents();
    const int m = ToastView::margin;
    auto panelOf = [&] { return window.toast()->geometry().marginsRemoved(QMargins(m, m, m, m)); };
    auto where = [&](QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
    // Where a toast shows with nothing focused near it.
    window.centralWidget()->setFocus();
    model.flash("Copied");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.toast()->isVisible(); }, 3000));
    QTest::qWait(400);
    const QRect foot = panelOf();
    EXPECT_GT(foot.top(), window.height() / 2);
    // Every control the keys reach, brought to the foot by its page's scroll.
    int tried = 0;
    for (QWidget* control : window.screenArea()->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(&window) || !(control->focusPolicy() & Qt::TabFocus) ||
            !control->isEnabled())
            continue;
        QScrollArea* area = nullptr;
        for (QWidget* up = control->parentWidget(); up && !area; up = up->parentWidget())
            area = qobject_cast<QScrollArea*>(up);
        if (!area || !area->widget()) continue;
        // Its centre on the foot's centre line, as far as the scroll goes.
        const int y = control->mapTo(area->widget(), QPoint(0, control->height() / 2)).y();
        const int footInView = area->viewport()->mapFrom(&window, foot.center()).y();
        area->verticalScrollBar()->setValue(y - footInView);
        QApplication::processEvents();
        if (!where(control).intersects(foot)) continue;
        ++tried;
        SCOPED_TRACE(control->metaObject()->className() + std::string(" ") +
                     control->accessibleName().toStdString());
        control->setFocus(Qt::TabFocusReason);
        model.flash("Pull started " + std::to_string(tried));
        QApplication::processEvents();
        QTest::qWait(350);
        EXPECT_FALSE(panelOf().intersects(where(control)))
            << "toast " << panelOf().y() << "+" << panelOf().height() << ", control " << where(control).y()
            << "+" << where(control).height();
        EXPECT_GE(panelOf().top(), window.menuBar()->height());
        if (tried >= 12) break;
    }
    EXPECT_GT(tried, 0) << "no control came to the window's foot";
    saveShot(window, "toast-beside-focus.png");
}
