// The app model against real temporary databases: the start selection and
// its fallbacks, the cache that reloads only after a change, remembered
// interface state, jobs and toasts, and the actions on entries and files.
#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "FacadeStorage.h"
#include "FixtureWork.h"
#include "TempDir.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/IconStore.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/SidebarModel.h"
#include "quillmere/parts/AppIcon.h"
#include "quillmere/window/AppHeader.h"
#include "quillmere/window/Sidebar.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"

using namespace quillmere;
using stillbrook::AppKind;

namespace {

class ModelTest : public ::testing::Test {
protected:
    std::shared_ptr<stillbrook::Wrenlow> open() {
        return std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                     nullptr, nullptr);
    }
    std::int64_t addApp(stillbrook::Wrenlow& core, const std::string& name, AppKind kind) {
        return fixture([&] {
            return rowsOf(core).apps.insertApp(name, std::nullopt, kind, {"us", "gb"}, "");
        });
    }
    static bool settle(AppModel& model) {
        return QTest::qWaitFor([&] { return !model.busy(); }, 5000);
    }

    testsupport::TempDir dir;
};

}  // namespace

TEST(Navigation, RememberedAppIdsParseStrictly) {
    EXPECT_EQ(parseAppId("+12"), 12);
    EXPECT_EQ(parseAppId("-3"), -3);
    for (const char* bad : {"", "12 ", " 12", "1a", "+", "99999999999999999999", "+-1"}) {
        EXPECT_FALSE(parseAppId(bad)) << bad;
    }
    EXPECT_EQ(tabFromRaw("map"), MainTab::map);
    EXPECT_FALSE(tabFromRaw("Map"));
}

TEST(Navigation, McpCommandQuotesThePathForTheShell) {
    const struct {
        const char* path;
        const char* command;
    } cases[] = {
        {"/opt/Tessarine/tessarine",
         "claude mcp add --scope user tessarine -- '/opt/Tessarine/tessarine' --mcp"},
        {"/home/ann/my apps/tessarine",
         "claude mcp add --scope user tessarine -- '/home/ann/my apps/tessarine' --mcp"},
        // What a shell would expand inside double quotes stays literal.
        {"/home/ann/a\"b/tessarine",
         "claude mcp add --scope user tessarine -- '/home/ann/a\"b/tessarine' --mcp"},
        {"/home/ann/$HOME/`x`/tessarine",
         "claude mcp add --scope user tessarine -- '/home/ann/$HOME/`x`/tessarine' --mcp"},
        {"/home/o'neil/my apps/$(rm)/tessarine",
         "claude mcp add --scope user tessarine -- '/home/o'\\''neil/my apps/$(rm)/tessarine' --mcp"},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingsModel::mcpCommand(c.path), c.command) << c.path;
}

TEST(Navigation, ShortNamesAndIconNames) {
    EXPECT_EQ(Sidebar::shortName("Focus Timer: Deep Work Planner"), "Focus Timer");
    EXPECT_EQ(Sidebar::shortName("Notes: Fast Capture"), "Notes: Fast Capture");
    EXPECT_EQ(Sidebar::shortName("AI: The Assistant for Everything"), "AI: The Assistant for Everything");
    EXPECT_EQ(Sidebar::shortName(QString::fromUtf8("Planner \u2013 Daily Habits & Goals")), "Planner");
    EXPECT_EQ(IconStore::name(""), "14650fb0739d0383.png");
    EXPECT_DOUBLE_EQ(stableUnit(""), 0.5603);
    EXPECT_EQ(Monogram::letter("notes"), "N");
}

TEST_F(ModelTest, StartSelectsTheRememberedAppElseTheFirstOwnApp) {
    auto core = open();
    std::int64_t rival = addApp(*core, "Rival", AppKind::competitor);
    std::int64_t mine = addApp(*core, "Mine", AppKind::mine);
    {
        AppModel model(core, true, std::nullopt, std::nullopt);
        EXPECT_EQ(model.selection(), Selection::app(mine));
    }
    rowsOf(*core).settings.setKV("ui.lastApp", "+" + std::to_string(rival));
    {
        AppModel model(core, true, std::nullopt, std::nullopt);
        EXPECT_EQ(model.selection(), Selection::app(rival));
    }
    for (std::string bad :
         {std::to_string(rival) + " ", std::string(""), std::string("99999999999999999999")}) {
        rowsOf(*core).settings.setKV("ui.lastApp", bad);
        AppModel model(core, true, std::nullopt, std::nullopt);
        EXPECT_EQ(model.selection(), Selection::app(mine)) << bad;
    }
    // A launch id that is not there falls back to the first own app, not to the remembered one.
    rowsOf(*core).settings.setKV("ui.lastApp", std::to_string(rival));
    AppModel model(core, true, std::int64_t{424242}, MainTab::history);
    EXPECT_EQ(model.selection(), Selection::app(mine));
    EXPECT_EQ(model.tab(), MainTab::history);
}

// The start reselects the remembered app and tab without writing them back:
// the database's change stamp stays where it was. A different choice is
// remembered as before, and choosing the remembered one again writes nothing.
TEST_F(ModelTest, TheStartWritesNoRememberedValueBackButANewChoiceIsRemembered) {
    auto core = open();
    const std::int64_t first = addApp(*core, "First", AppKind::mine);
    const std::int64_t second = addApp(*core, "Second", AppKind::mine);
    rowsOf(*core).settings.setKV("ui.lastApp", std::to_string(second));
    rowsOf(*core).settings.setKV("ui.lastTab", std::string(toRaw(MainTab::history)));
    const std::int64_t before = dbOf(*core).changeStamp();
    AppModel model(core, false, std::nullopt, std::nullopt);
    EXPECT_EQ(model.selection(), Selection::app(second));
    EXPECT_EQ(model.tab(), MainTab::history);
    EXPECT_EQ(fixture([&] { return dbOf(*core).changeStamp(); }), before);
    ASSERT_TRUE(settle(model));

    // Written behind the choice, on a worker.
    auto remembered = [&](const char* key) {
        return fixture([&] { return rowsOf(*core).settings.kv(key); });
    };
    model.select(Selection::app(first));
    EXPECT_TRUE(QTest::qWaitFor([&] { return remembered("ui.lastApp") == std::to_string(first); }, 10000));
    model.setTab(MainTab::map);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return remembered("ui.lastTab") == std::string(toRaw(MainTab::map)); }, 10000));
    ASSERT_TRUE(settle(model));
    const std::int64_t chosen = fixture([&] { return dbOf(*core).changeStamp(); });
    model.select(Selection::app(first));
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(fixture([&] { return dbOf(*core).changeStamp(); }), chosen);
    // Back to the app the start read: it is written, as the stored value is
    // no longer that one.
    model.select(Selection::app(second));
    EXPECT_TRUE(QTest::qWaitFor([&] { return remembered("ui.lastApp") == std::to_string(second); }, 10000));
}

TEST_F(ModelTest, EmptyDatabaseSelectsNothing) {
    auto core = open();
    AppModel model(core, false, std::nullopt, std::nullopt);
    EXPECT_EQ(model.selection(), Selection::none());
    EXPECT_FALSE(fixture([&] { return rowsOf(*core).settings.kv("ui.lastApp"); }));
}

TEST_F(ModelTest, ShowingAnAppAgainWithoutChangesDoesNotReload) {
    auto core = open();
    std::int64_t a = addApp(*core, "Alpha", AppKind::mine);
    std::int64_t b = addApp(*core, "Beta", AppKind::mine);
    AppModel model(core, false, a, std::nullopt);
    ASSERT_TRUE(settle(model));
    int loads = model.shown().loadCount();
    model.select(Selection::app(b));
    ASSERT_TRUE(settle(model));
    model.select(Selection::app(a));
    ASSERT_TRUE(settle(model));
    // Remembering the selection wrote to the database, but only that.
    EXPECT_EQ(model.shown().loadCount(), loads + 1);
    fixture([&] { return rowsOf(*core).audits.addChat(a, "keywords", "user", "hello", {}); });
    model.reloadCurrent();
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(model.shown().loadCount(), loads + 2);
    ASSERT_EQ(model.shown().chat().size(), 1u);
}

// The board grid keeps pointers to the shown board's rows and rebuilds only
// when told the board changed. A reload whose board is the same tells no one,
// so the shown board must stay alive and stay the one the model gives.
TEST_F(ModelTest, AReloadWithAnEqualBoardKeepsTheShownBoardAlive) {
    auto core = open();
    std::int64_t a = addApp(*core, "Alpha", AppKind::mine);
    rowsOf(*core).keywords.addKeyword(a, "focus timer");
    AppModel model(core, false, a, std::nullopt);
    ASSERT_TRUE(settle(model));
    ASSERT_TRUE(model.shown().board());
    ASSERT_EQ(model.shown().board()->rows.size(), 1u);
    const stillbrook::BoardRow* shown = &model.shown().board()->rows.front();
    QSignalSpy boardChanged(&model.shown(), &ShownAppModel::boardChanged);

    fixture([&] { return rowsOf(*core).audits.addChat(a, "keywords", "user", "hello", {}); });
    model.reloadCurrent();
    ASSERT_TRUE(settle(model));
    ASSERT_EQ(model.shown().chat().size(), 1u);  // the new data is applied
    EXPECT_EQ(boardChanged.count(), 0);
    ASSERT_TRUE(model.shown().board());
    EXPECT_EQ(&model.shown().board()->rows.front(), shown);
    EXPECT_EQ(shown->keyword.label, "focus timer");  // read through the kept pointer

    // A board that differs replaces it, and says so.
    fixture([&] { return rowsOf(*core).keywords.addKeyword(a, "pomodoro"); });
    model.reloadCurrent();
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(boardChanged.count(), 1);
    ASSERT_TRUE(model.shown().board());
    EXPECT_EQ(model.shown().board()->rows.size(), 2u);
}

TEST_F(ModelTest, AnotherWriteBesideOurOwnKeepsTheCacheStale) {
    auto core = open();
    std::int64_t a = addApp(*core, "Alpha", AppKind::mine);
    AppModel model(core, false, a, std::nullopt);
    ASSERT_TRUE(settle(model));
    int loads = model.shown().loadCount();
    // A second connection writes; then the model remembers the tab.
    stillbrook::Database other((dir / "wrenlow.sqlite").string());
    other.run(
        "INSERT INTO chat(app_id, scope, role, text, actions, created) VALUES(?, 'keywords', 'user', 'x', "
        "'[]', "
        "'2025-01-01T00:00:00Z')",
        {a});
    model.setTab(MainTab::map);
    model.reloadCurrent();
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(model.shown().loadCount(), loads + 1);
    EXPECT_EQ(model.shown().chat().size(), 1u);
}

TEST_F(ModelTest, FlashKeepsTheNewerText) {
    auto core = open();
    AppModel model(core, true, std::nullopt, std::nullopt);
    model.flash("first");
    QTest::qWait(1000);
    model.flash("second");
    QTest::qWait(2400);
    EXPECT_EQ(model.toast(), "second");
    QTest::qWait(1000);
    EXPECT_FALSE(model.toast());
}

TEST_F(ModelTest, StopTrackingKeepsABackupFirst) {
    auto core = open();
    std::int64_t a = addApp(*core, "Alpha", AppKind::mine);
    AppModel model(core, false, a, std::nullopt);
    ASSERT_TRUE(settle(model));
    model.sidebar().stopTracking(a);
    ASSERT_TRUE(settle(model));
    EXPECT_TRUE(model.apps().empty());
    EXPECT_EQ(model.selection(), Selection::none());
    auto backups = stillbrook::DataSafety::list(model.settingsModel().files().databasePath());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups.front().reason, "before-delete");
}

TEST_F(ModelTest, StopTrackingThatCannotBackUpDeletesNothing) {
    auto core = open();
    std::int64_t a = addApp(*core, "Alpha", AppKind::mine);
    AppModel model(core, false, a, std::nullopt);
    ASSERT_TRUE(settle(model));
    // A file where the Backups folder should be: the copy cannot be written.
    std::filesystem::path folder =
        stillbrook::DataSafety::folder(model.settingsModel().files().databasePath());
    std::filesystem::remove_all(folder);
    { std::ofstream(folder) << "x"; }
    model.sidebar().stopTracking(a);
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(fixture([&] { return rowsOf(*core).apps.apps().size(); }), 1u);
    ASSERT_TRUE(model.toast());
    EXPECT_FALSE(model.toast()->empty());
}

TEST_F(ModelTest, BackupAndRestoreReplaceTheData) {
    auto core = open();
    addApp(*core, "Alpha", AppKind::competitor);
    AppModel model(core, false, std::nullopt, std::nullopt);
    model.settingsModel().files().backupNow();
    ASSERT_TRUE(settle(model));
    ASSERT_TRUE(model.toast());
    EXPECT_EQ(model.toast()->rfind("Backed up to Backups/wrenlow-", 0), 0u);
    auto backup =
        stillbrook::DataSafety::list(model.settingsModel().files().databasePath()).front().url.string();
    addApp(*core, "Beta", AppKind::mine);
    model.settingsModel().files().restore(backup, 1);
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(fixture([&] { return rowsOf(*core).apps.apps().size(); }), 1u);
    EXPECT_EQ(model.toast()->rfind("Restored. The data it replaced is in Backups/", 0), 0u);
    EXPECT_FALSE(model.checks().autoChecksPaused());
    ASSERT_EQ(model.apps().size(), 1u);
    EXPECT_EQ(model.selection(), Selection::app(model.apps().front().id));
}

TEST_F(ModelTest, ExportWritesACopyAndRefusesTheDatabasesOwnFiles) {
    auto core = open();
    addApp(*core, "Alpha", AppKind::mine);
    AppModel model(core, false, std::nullopt, std::nullopt);
    const auto copy = dir / "copy.sqlite";
    model.settingsModel().files().exportDatabase(copy.string());
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(model.toast(), "Exported copy.sqlite");
    {
        stillbrook::Database exported(copy.string());
        EXPECT_EQ(stillbrook::RowStores(exported).apps.apps().size(), 1u);
    }

    const std::string own = model.settingsModel().files().databasePath();
    for (const std::string& target : {own, own + "-wal", own + "-shm", (dir / "x.sqlite-journal").string()}) {
        const bool existed = std::filesystem::exists(target);
        model.settingsModel().files().exportDatabase(target);
        ASSERT_TRUE(settle(model));
        ASSERT_TRUE(model.toast()) << target;
        EXPECT_EQ(model.toast()->rfind("Exported", 0), std::string::npos) << target << ": " << *model.toast();
        if (!existed) {
            EXPECT_FALSE(std::filesystem::exists(target)) << target;
        }
    }
    EXPECT_EQ(fixture([&] { return rowsOf(*core).apps.apps().size(); }), 1u);
}

TEST_F(ModelTest, RestoreIsRefusedWhileAJobStillRuns) {
    auto core = open();
    AppModel model(core, false, std::nullopt, std::nullopt);
    model.settingsModel().files().backupNow();
    ASSERT_TRUE(settle(model));
    auto backup =
        stillbrook::DataSafety::list(model.settingsModel().files().databasePath()).front().url.string();
    // A job row of another process that does not stop.
    stillbrook::Database other((dir / "wrenlow.sqlite").string());
    other.run(
        "INSERT INTO jobs(kind, status, total, progress, created, pid) VALUES('check', 'running', 1, 0, "
        "'2025-01-01T00:00:00Z', 1)");
    model.settingsModel().files().restore(backup, 0.5);
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(model.toast(),
              "A check is still running (perhaps in an MCP server). Nothing was restored; try again once it "
              "stops.");
}

// The look for running jobs decides whether a restore may replace the data:
// a look that fails restores nothing and says why.
TEST_F(ModelTest, ARestoreWhoseLookForJobsFailsRestoresNothing) {
    auto core = open();
    addApp(*core, "Kept", AppKind::mine);
    AppModel model(core, false, std::nullopt, std::nullopt);
    model.settingsModel().files().backupNow();
    ASSERT_TRUE(settle(model));
    auto backup =
        stillbrook::DataSafety::list(model.settingsModel().files().databasePath()).front().url.string();
    addApp(*core, "Added after the backup", AppKind::mine);
    stillbrook::Database other((dir / "wrenlow.sqlite").string());
    other.run("ALTER TABLE jobs RENAME TO jobs_away");
    model.settingsModel().files().restore(backup, 0.5);
    ASSERT_TRUE(settle(model));
    other.run("ALTER TABLE jobs_away RENAME TO jobs");
    ASSERT_TRUE(model.toast());
    EXPECT_EQ(model.toast()->rfind("Restore failed: ", 0), 0u) << *model.toast();
    EXPECT_EQ(fixture([&] { return rowsOf(*core).apps.apps().size(); }), 2u);
    EXPECT_FALSE(model.checks().autoChecksPaused());
}

// A failed read of the jobs says nothing about them: the header keeps the
// running check, the failure is said once while it lasts, and once the reads
// work again the list moves on and the check's end is still told.
TEST_F(ModelTest, AFailedJobReadKeepsTheRunningCheckAndSaysSo) {
    auto core = open();
    addApp(*core, "Mine", AppKind::mine);
    AppModel model(core, false, std::nullopt, std::nullopt);
    ASSERT_TRUE(settle(model));
    ASSERT_TRUE(model.currentApp());
    AppHeader header(model.sheets(), model.checks(), model, *model.currentApp());
    header.show();
    // The check runs in another process: its row comes in through a second
    // connection (no process id, so no poll reaps it).
    stillbrook::Database other((dir / "wrenlow.sqlite").string());
    other.run(
        "INSERT INTO jobs(app_id, kind, status, total, progress, message, created) "
        "VALUES(?, 'check', 'running', 3, 1, 'Checking 3 keywords', '2025-01-01T00:00:00Z')",
        {model.currentApp()->id});
    const std::int64_t jobId = other.scalar("SELECT max(id) FROM jobs").int_().value();
    const auto shown = [&] {
        return std::any_of(model.jobs().begin(), model.jobs().end(),
                           [&](const stillbrook::Job& job) { return job.id == jobId && job.isActive(); });
    };
    model.checks().poll();
    ASSERT_TRUE(settle(model));
    ASSERT_TRUE(shown());
    EXPECT_EQ(header.statusText(), QStringLiteral("Checking 3 keywords"));

    // The other connection takes the table away: this connection's next
    // read of it fails.
    other.run("ALTER TABLE jobs RENAME TO jobs_away");
    model.checks().poll();
    ASSERT_TRUE(settle(model));
    EXPECT_TRUE(shown());
    EXPECT_EQ(header.statusText(), QStringLiteral("Checking 3 keywords"));
    ASSERT_TRUE(model.toast());
    EXPECT_EQ(model.toast()->rfind("Jobs not refreshed: ", 0), 0u) << *model.toast();
    EXPECT_NE(model.toast()->find("jobs"), std::string::npos) << *model.toast();
    // The same failure on the next tick is not said again.
    model.status().setToast(std::nullopt);
    model.checks().poll();
    ASSERT_TRUE(settle(model));
    EXPECT_TRUE(shown());
    EXPECT_FALSE(model.toast()) << *model.toast();

    // The reads work again and the check has ended meanwhile.
    other.run("ALTER TABLE jobs_away RENAME TO jobs");
    other.run(
        "UPDATE jobs SET status='done', progress=3, message='Checked 3 keywords', "
        "finished='2025-01-01T00:01:00Z' WHERE id=?",
        {jobId});
    model.checks().poll();
    ASSERT_TRUE(settle(model));
    EXPECT_FALSE(shown());
    ASSERT_FALSE(model.jobs().empty());
    EXPECT_EQ(model.jobs().front().id, jobId);
    EXPECT_EQ(model.toast(), "Checked 3 keywords");
    EXPECT_NE(header.statusText(), QStringLiteral("Checking 3 keywords"));
}

// A reload whose list reads fail keeps the lists the window shows, and says
// so; a list read as empty would have emptied the sidebar.
TEST_F(ModelTest, AFailedReloadKeepsTheShownListsAndSaysSo) {
    auto core = open();
    const std::int64_t mine = addApp(*core, "Mine", AppKind::mine);
    AppModel model(core, false, std::nullopt, std::nullopt);
    ASSERT_TRUE(settle(model));
    ASSERT_EQ(model.apps().size(), 1u);
    stillbrook::Database other((dir / "wrenlow.sqlite").string());
    other.run("ALTER TABLE apps RENAME TO apps_away");
    model.reloadAll();
    ASSERT_TRUE(settle(model));
    ASSERT_EQ(model.apps().size(), 1u);
    EXPECT_EQ(model.apps().front().id, mine);
    EXPECT_EQ(model.selection(), Selection::app(mine));
    ASSERT_TRUE(model.toast());
    EXPECT_EQ(model.toast()->rfind("Lists not refreshed: ", 0), 0u) << *model.toast();

    other.run("ALTER TABLE apps_away RENAME TO apps");
    addApp(*core, "Second", AppKind::mine);
    model.reloadAll();
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(model.apps().size(), 2u);
}

// Moving an app into a new folder that the database refuses says why and
// leaves the folders as they were.
TEST_F(ModelTest, ARefusedNewFolderIsSaid) {
    auto core = open();
    const std::int64_t mine = addApp(*core, "Mine", AppKind::mine);
    AppModel model(core, false, std::nullopt, std::nullopt);
    ASSERT_TRUE(settle(model));
    // Another process holds the write lock past the busy time-out.
    stillbrook::Database other((dir / "wrenlow.sqlite").string());
    other.run("BEGIN IMMEDIATE");
    model.sidebar().moveToNewFolder(mine, AppKind::mine);
    const bool settled = QTest::qWaitFor([&] { return !model.busy(); }, 15000);
    other.run("ROLLBACK");
    ASSERT_TRUE(settled);
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(
        model.toast(),
        "Another Tessarine process is using the database, so nothing was changed; try again in a moment.");
    EXPECT_TRUE(model.folders().empty());
    EXPECT_TRUE(fixture([&] { return rowsOf(*core).apps.folders().empty(); }));
    model.sidebar().moveToNewFolder(mine, AppKind::mine);
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(model.folders().size(), 1u);
}
