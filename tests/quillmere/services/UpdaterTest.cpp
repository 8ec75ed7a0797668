// The update driver and the usage-reporting bridge of the window process, on
// the path this build takes: no update feed, and a reporting client without an
// endpoint that queues what sharing allows and deletes unsent crash reports
// when sharing is switched off.
#include <gtest/gtest.h>
#include <unistd.h>
#include <QAction>
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/services/ReportingClient.h"
#include "quillmere/services/TelemetryBridge.h"
#include "quillmere/services/Updater.h"
#include "quillmere/services/UpdatesSection.h"
#include "quillmere/window/AboutWindow.h"
#include "quillmere/window/MainWindow.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/platform/UserDefaults.h"
#include "stillbrook/telemetry/Telemetry.h"

using namespace quillmere;
namespace fs = std::filesystem;
using stillbrook::TelemetryEvent;
using stillbrook::Telemetry::send;

namespace {

// The menu item's two tips and the Updates card must show this same sentence, compared word for
// word.
const QString notReady = QStringLiteral(
    "This copy was not built with an update feed (a development build), so it cannot update itself.");

// Gives the tests a core over a temporary database, while the Updater they use is the single
// shared one.
class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                     nullptr, nullptr);
    }
    // The driver is the process's one: what a test found must not reach
    // the next test.
    void TearDown() override {
        // A found update is published on a later turn of the event loop. Running what is queued
        // first keeps it from arriving after forget() and showing up in the next test.
        QCoreApplication::processEvents();
        Updater::shared().forget();
    }
    // Declared before the core, so the folder is removed only after the fixture has let go of the
    // database in it.
    testsupport::TempDir dir;
    std::shared_ptr<stillbrook::Wrenlow> core;
};

TEST_F(UpdaterTest, WithoutAFeedTheDriverNeverStartsAndTheMenuItemSaysWhy) {
    EXPECT_FALSE(Updater::configured());
    EXPECT_FALSE(Updater::feedURL());
    AppModel model(core, true, std::nullopt, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");  // starts the driver
    Updater& updater = Updater::shared();
    // The window has already tried to start the driver; asking again directly must change nothing
    // either.
    updater.start();
    EXPECT_FALSE(updater.started());
    EXPECT_FALSE(updater.canCheck());
    EXPECT_FALSE(updater.automaticChecks());
    EXPECT_FALSE(updater.lastFound());
    EXPECT_EQ(updater.statusLine(), QStringLiteral("Not checked yet."));

    // The item is looked up by its exact text, with the single ellipsis character, so renaming it
    // in the menu makes this null.
    QAction* item = window.action(QString::fromUtf8("Check for Updates…"));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isEnabled());
    EXPECT_EQ(item->toolTip(), notReady);
    EXPECT_EQ(item->statusTip(), notReady);
    // A published change does not enable it while no check can start.
    Q_EMIT updater.changed();
    EXPECT_FALSE(item->isEnabled());
    // QAction ignores trigger() while it is disabled, so no check begins.
    item->trigger();
    EXPECT_FALSE(updater.canCheck());
}

TEST_F(UpdaterTest, UpdatesCardSaysWhyAndShowsTheVersion) {
    UpdatesSection section(Updater::shared());
    EXPECT_EQ(section.notice()->text(), notReady);
    EXPECT_EQ(section.version()->text(), QStringLiteral("Version 1.1.0 (build 10)"));
}

TEST_F(UpdaterTest, AFoundUpdateShowsInTheAboutWindowAndTheStatusLine) {
    AppModel model(core, true, std::nullopt, std::nullopt);
    AboutView about(model.settingsModel(), model);
    auto* notice = about.findChild<QLabel*>(QStringLiteral("updateNotice"));
    ASSERT_NE(notice, nullptr);
    // The window is never shown, so isVisible() would be false throughout; isHidden() tells
    // whether the label itself was hidden.
    EXPECT_TRUE(notice->isHidden());
    const int before = about.height();

    // The version and build are joined into one text: "1.2.0" and "12" become "1.2.0 (12)", which
    // the status line and the notice then use.
    Updater::shared().noteFound("1.2.0", "12");
    // Published after the callback has returned, not during it.
    EXPECT_FALSE(Updater::shared().lastFound());
    ASSERT_TRUE(QTest::qWaitFor([] { return Updater::shared().lastFound().has_value(); }, 2000));
    EXPECT_EQ(*Updater::shared().lastFound(), QStringLiteral("1.2.0 (12)"));
    EXPECT_EQ(Updater::shared().statusLine(), QStringLiteral("Version 1.2.0 (12) is available."));
    EXPECT_FALSE(notice->isHidden());
    EXPECT_EQ(notice->text(), QStringLiteral("Version 1.2.0 (12) is available."));
    // The window must grow to make room for the notice when it appears.
    EXPECT_GT(about.height(), before);
}

// The core's switch in a temporary store, a client whose crash reports live in
// a temporary folder, and no sink or hook left behind.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The telemetry defaults belong to the whole process. They are swapped for a store in the
        // temporary folder, so switching sharing off here does not touch the setting in use
        // before, and TearDown puts them back.
        previous = stillbrook::Telemetry::defaults();
        stillbrook::Telemetry::setDefaults(
            std::make_shared<stillbrook::platform::UserDefaults>(dir / "defaults"));
        fs::create_directories(reports);
        stillbrook::Log::shared().configure(dir / "logs", "app");
    }
    void TearDown() override {
        // The client is destroyed with the fixture soon after this, so no later event or switch
        // may still reach it through the sink or the hook.
        stillbrook::Telemetry::setSink({});
        stillbrook::Telemetry::setOnChange({});
        stillbrook::Telemetry::setDefaults(previous);
    }
    std::shared_ptr<stillbrook::platform::UserDefaults> previous;
    void writeReport(const std::string& name) { std::ofstream(reports / name) << "crash report " << name; }
    // Compares only the end of the newest line, because what comes before it varies from run to
    // run.
    static bool lastLogEnds(const std::string& text) {
        auto lines = stillbrook::Log::shared().tail(1);
        return !lines.empty() && lines.back().ends_with(text);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& event : client.queued()) out.push_back(event.name);
        return out;
    }

    // The order of these three matters: the report folder's path is built from the temporary
    // folder, and the client from that path.
    testsupport::TempDir dir;
    fs::path reports = dir / "crash-reports";
    ReportingClient client{reports};
};

TEST_F(BridgeTest, SharingIsOnByDefaultAndEventsWaitInTheQueue) {
    EXPECT_FALSE(client.endpoint());  // nothing can be sent anywhere
    // Written before connecting, to show that connecting with sharing on leaves waiting reports in
    // place.
    writeReport("a.crash");
    TelemetryBridge::connect(client);
    EXPECT_TRUE(client.usageCollection());
    EXPECT_TRUE(client.crashCollection());
    EXPECT_TRUE(fs::exists(reports / "a.crash"));

    send(TelemetryEvent::appOpen());
    send(TelemetryEvent::checkRun(12));
    ASSERT_EQ(client.queued().size(), 2u);
    // Still the last line after two events, so queueing an event logs nothing.
    EXPECT_TRUE(lastLogEnds("INFO [app " + std::to_string(::getpid()) +
                            "] telemetry: Tessarine reporting started, sharing on"));
    EXPECT_EQ(client.queued()[0], (ReportingClient::Event{"app_open", {}}));
    // The number of cells is sent as a range, not exactly: 12 falls in "11-50".
    EXPECT_EQ(client.queued()[1], (ReportingClient::Event{"check_run", {{"cells", "11-50"}}}));
}

TEST_F(BridgeTest, SwitchingOffDeletesUnsentCrashReportsAndStopsCollecting) {
    TelemetryBridge::connect(client);
    send(TelemetryEvent::mapOpened());
    writeReport("one.crash");
    writeReport("two.json");
    // A link in the folder goes; what it points at is not the client's.
    const fs::path outside = dir / "keep.txt";
    std::ofstream(outside) << "not a report";
    fs::create_symlink(outside, reports / "link.crash");
    fs::create_directories(reports / "nested");

    // The hook that connect() installed reacts to the switch at once: it stops both kinds of
    // collection, empties the queue and clears the files and links in the report folder, but
    // leaves subfolders.
    stillbrook::Telemetry::setEnabled(false);
    EXPECT_FALSE(client.usageCollection());
    EXPECT_FALSE(client.crashCollection());
    EXPECT_FALSE(fs::exists(reports / "one.crash"));
    EXPECT_FALSE(fs::exists(reports / "two.json"));
    // is_symlink() looks at the link itself, where exists() would follow it to the file outside.
    EXPECT_FALSE(fs::is_symlink(reports / "link.crash"));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::is_directory(reports / "nested"));
    // Collected before switching off: gone, it never leaves later.
    EXPECT_TRUE(client.queued().empty());
    send(TelemetryEvent::appOpen());
    EXPECT_TRUE(client.queued().empty());

    stillbrook::Telemetry::setEnabled(true);
    EXPECT_TRUE(client.usageCollection());
    EXPECT_TRUE(client.crashCollection());
    send(TelemetryEvent::updateInstalled());
    // Only the event sent after switching on again is there; neither the one queued before nor the
    // one sent while off returns.
    EXPECT_EQ(names(), std::vector<std::string>{"update_installed"});
}

TEST_F(BridgeTest, SharingOffAtStartStartsWithNothingCollectedAndNoReportsLeft) {
    // No hook is installed yet, so connect() itself has to read the switch and delete the reports
    // left behind.
    stillbrook::Telemetry::setEnabled(false);
    writeReport("left.crash");
    TelemetryBridge::connect(client);
    EXPECT_TRUE(lastLogEnds("telemetry: Tessarine reporting started, sharing off"));
    EXPECT_FALSE(client.usageCollection());
    EXPECT_FALSE(client.crashCollection());
    EXPECT_FALSE(fs::exists(reports / "left.crash"));
    send(TelemetryEvent::appOpen());
    EXPECT_TRUE(client.queued().empty());
}

TEST_F(BridgeTest, TheQueueKeepsTheNewestEvents) {
    TelemetryBridge::connect(client);
    // With the map event below, maxQueued + 6 events are sent, so those with 0 to 5 cells are
    // pushed out.
    for (std::size_t i = 0; i < ReportingClient::maxQueued + 5; ++i)
        send(TelemetryEvent::checkRun(static_cast<std::int64_t>(i)));
    send(TelemetryEvent::mapOpened());
    auto queued = client.queued();
    ASSERT_EQ(queued.size(), ReportingClient::maxQueued);
    // The first six made room: the oldest left is the seventh event sent (cells 6).
    EXPECT_EQ(queued.front(), (ReportingClient::Event{"check_run", {{"cells", "1-10"}}}));
    EXPECT_EQ(queued.back().name, "map_opened");
}

TEST_F(BridgeTest, AMissingCrashFolderIsNoError) {
    // The folder is gone before connecting, so both connecting and the clearing at switch-off meet
    // a missing path, and neither may create it again.
    fs::remove_all(reports);
    TelemetryBridge::connect(client);
    EXPECT_NO_THROW(stillbrook::Telemetry::setEnabled(false));
    EXPECT_FALSE(fs::exists(reports));
}

TEST_F(BridgeTest, SwitchingToTheMapSendsItsEventEachTime) {
    auto core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                      nullptr, nullptr);
    AppModel model(core, true, std::nullopt, std::nullopt);
    // Connected once the model is built, so the queue holds only what the tab changes below send.
    TelemetryBridge::connect(client);
    model.setTab(MainTab::map);
    model.setTab(MainTab::map);  // already there: nothing
    model.setTab(MainTab::board);
    model.setTab(MainTab::map);
    // Four calls give two events: one for the first move to the map and one for the return from
    // the Board.
    EXPECT_EQ(names(), (std::vector<std::string>{"map_opened", "map_opened"}));
}

}  // namespace

// Uses the process's shared client, not the fixture's, because that is the one start() would
// connect.
TEST_F(BridgeTest, StartWithoutAnEndpointStartsNothingAndLogsNothing) {
    ASSERT_FALSE(TelemetryBridge::available());
    const auto before = stillbrook::Log::shared().tail(5);
    // The shared queue may already hold events, so its size is compared with what it was before,
    // not with zero.
    const auto queued = ReportingClient::shared().queued().size();
    TelemetryBridge::start();
    EXPECT_EQ(stillbrook::Log::shared().tail(5), before);
    // With nothing started there is no sink, so the event is dropped and not queued.
    send(TelemetryEvent::appOpen());
    EXPECT_EQ(ReportingClient::shared().queued().size(), queued);
}
