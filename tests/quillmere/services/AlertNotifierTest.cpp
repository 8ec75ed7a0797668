// Rank-change notifications end to end: the window's alert hook posts over a
// lasting connection to a recording notification service on a private
// session bus; the service's ActionInvoked comes back as a click that opens
// the app's Board with its change list open.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "FacadeStorage.h"
#include "FakeNotifications.h"
#include "SettingsFixture.h"
#include "quillmere/model/BoardModel.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/services/AlertNotifier.h"
#include "stillbrook/alerts/DesktopAlerts.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/platform/NotificationListener.h"

namespace {

using namespace settingstest;
using quillmere::AlertNotifier;
using Permission = AlertNotifier::Permission;

// Each test runs against its own private session bus, so the notification service it sees is the
// one it creates, or none. AlertNotifier keeps its arguments, open handler and pending click in
// static state shared by the whole process, which is why they are reset around each test.
class AlertNotifierTest : public ModelTest {
protected:
    void SetUp() override {
        bus.emplace();
        // The skip returns before ModelTest::SetUp. GoogleTest then leaves out the test body but
        // still calls TearDown.
        if (!bus->available()) GTEST_SKIP() << "dbus-daemon is not installed";
        ModelTest::SetUp();
        AlertNotifier::setArguments({"tessarine"});
        AlertNotifier::setOpen({});
        // Drops a click left by an earlier test, which the next model would otherwise take as its
        // own.
        AlertNotifier::takePending();
        Log::shared().configure(dir.path() / "logs", "app");
    }
    void TearDown() override {
        AlertNotifier::setOpen({});
        AlertNotifier::setArguments({});
        ModelTest::TearDown();
        // The bus goes last, after ModelTest has taken down what may still be connected to it.
        bus.reset();
    }
    // Gives an empty string when no log has been written yet, so a search in it simply finds
    // nothing.
    std::string logText() {
        std::ifstream in(dir.path() / "logs" / "tessarine.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Optional so that the bus starts in SetUp and stops at a chosen point in TearDown, not with
    // the fixture's members.
    std::optional<testsupport::PrivateSessionBus> bus;
};

TEST_F(AlertNotifierTest, PostedAlertClickedOpensTheBoardWithTheChangesOpen) {
    testsupport::FakeNotifications service;
    std::int64_t id = 0;
    for (int i = 1; i <= 7; ++i) id = addApp("App " + std::to_string(i), std::to_string(1000000000 + i));
    // The SQL, the alert and the expected target below all name app 7 literally, so the ids must
    // run from 1 to 7.
    ASSERT_EQ(id, 7);
    // The Play package lets the click switch to that store; for an app without one the store stays
    // as it was.
    dbOf(*allowed(core)).run("UPDATE apps SET play_package='com.example.seven' WHERE id=7");
    auto& m = model();
    // Starts away from the Board, so that finding it open at the end can only come from the click.
    m.setTab(quillmere::MainTab::map);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m.settingsModel().alerts().alertPermission() == Permission::allowed; }, 10000));

    // The window's wiring: the hook posts over the listener, whose clicks
    // come back through the notifier.
    platform::NotificationListener listener;
    ASSERT_TRUE(listener.available());
    listener.onOpen([](const std::string& target) { AlertNotifier::clickedLater(target); });
    // The sink holds the listener by reference, so the listener is declared first and outlives it.
    auto sink = DesktopAlerts::sink([&](const platform::DesktopNotification& n) { return listener.post(n); });
    ASSERT_TRUE(sink(
        AlertNote{7, "play", "App 7 \u00B7 Google Play", "\u201Csleep\u201D climbed 12 places\nb\nc", 3}));

    auto seen = service.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].summary, "App 7 \u00B7 Google Play");
    EXPECT_EQ(seen[0].open, "app:7/play");
    EXPECT_NE(logText().find("alert posted for app 7: 3 change(s)"), std::string::npos) << logText();

    // ActionInvoked carries a notification id and an action key, hence the (us) signature;
    // "default" is the key the desktop notification specification uses for a click on the
    // notification itself. The click arrives through the event loop, so the test waits for its
    // effect.
    service.signal("ActionInvoked", g_variant_new("(us)", 42u, "default"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.boardModel().changesOpen(); }, 10000));
    EXPECT_EQ(m.selection().kind, quillmere::Selection::Kind::app);
    EXPECT_EQ(m.currentApp()->id, 7);
    EXPECT_EQ(m.tab(), quillmere::MainTab::board);
    EXPECT_EQ(m.store(), "play");
}

TEST_F(AlertNotifierTest, PermissionFollowsTheServiceAndTheSnapshotMode) {
    EXPECT_EQ(AlertNotifier::permission(), Permission::unavailable);  // nobody owns the name
    {
        testsupport::FakeNotifications service;
        EXPECT_EQ(AlertNotifier::permission(), Permission::allowed);
        // The service is still on the bus here, so the snapshot argument alone turns notifications
        // off, even for an explicit request.
        AlertNotifier::setArguments({"tessarine", "--snapshot", "settings"});
        EXPECT_FALSE(AlertNotifier::available());
        EXPECT_EQ(AlertNotifier::requestPermission(), Permission::unavailable);
    }
}

TEST_F(AlertNotifierTest, WithoutAServiceTheNoteIsDroppedWithOneLine) {
    EXPECT_FALSE(DesktopAlerts::post(AlertNote{3, "ios", "T", "b", 2}));
    const auto text = logText();
    EXPECT_NE(text.find("alert for app 3 not shown: no notification service answers"), std::string::npos)
        << text;
    // The missing service has its own message; the general failure line must not be logged beside
    // it.
    EXPECT_EQ(text.find("alert not posted"), std::string::npos);
}

TEST_F(AlertNotifierTest, ClickBeforeTheModelWaitsAndOnlyTheLastCounts) {
    addApp("One", "1000000001");
    const auto two = addApp("Two", "1000000002");
    // No model exists yet, so the click is held. The next one replaces it, and the model made
    // below opens app two and uses the pending click up.
    AlertNotifier::clicked(1, "ios");
    AlertNotifier::clicked(two, "play");  // no package: the store stays
    auto& m = model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.boardModel().changesOpen(); }, 10000));
    EXPECT_EQ(m.currentApp()->id, two);
    EXPECT_EQ(m.store(), "ios");
    EXPECT_FALSE(AlertNotifier::takePending());
}

TEST_F(AlertNotifierTest, ClickOnAnAppNoLongerTrackedChangesNothing) {
    const auto one = addApp("One", "1000000001");
    auto& m = model();
    m.select(quillmere::Selection::app(one));
    // No app has id 99. The call must leave both the selection and the closed change list alone.
    m.settingsModel().alerts().openFromAlert(99, "ios");
    EXPECT_EQ(m.currentApp()->id, one);
    EXPECT_FALSE(m.boardModel().changesOpen());
}

TEST(AlertTargets, ReadAppAndStore) {
    struct Case {
        std::string target;
        std::optional<DesktopAlerts::Target> expected;
    };
    // A target is "app:", a positive id, an optional "/play" and an optional "?db=" with a path
    // that is not empty. The App Store is the default and has no suffix, so "app:7/ios" is
    // refused. A path may hold a question mark of its own: "/home/u/a?b/w.sqlite" comes back
    // whole.
    const Case cases[] = {{"app:7", DesktopAlerts::Target{7, "ios", ""}},
                          {"app:7/play", DesktopAlerts::Target{7, "play", ""}},
                          {DesktopAlerts::openTarget(12, "play"), DesktopAlerts::Target{12, "play", ""}},
                          {DesktopAlerts::openTarget(12, "ios"), DesktopAlerts::Target{12, "ios", ""}},
                          {"app:0", std::nullopt},
                          {"app:/play", std::nullopt},
                          {"app:7/ios", std::nullopt},
                          {"app:-3", std::nullopt},
                          {"web:7", std::nullopt},
                          // The database the alert came from travels with it.
                          {DesktopAlerts::openTarget(7, "play", "/home/u/a?b/w.sqlite"),
                           DesktopAlerts::Target{7, "play", "/home/u/a?b/w.sqlite"}},
                          {"app:7?db=/d/w.sqlite", DesktopAlerts::Target{7, "ios", "/d/w.sqlite"}},
                          {"app:7/play?db=/d/w.sqlite", DesktopAlerts::Target{7, "play", "/d/w.sqlite"}},
                          {"app:7?db=", std::nullopt},
                          {"app:7?x=/d", std::nullopt},
                          {"app:7?", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(DesktopAlerts::parseTarget(c.target), c.expected) << c.target;
    EXPECT_EQ(DesktopAlerts::openTarget(7, "ios", "/d/w.sqlite"), "app:7?db=/d/w.sqlite");
    // A path that is not UTF-8 cannot be a notification's text: left out.
    EXPECT_EQ(DesktopAlerts::openTarget(7, "ios", "/d/\xff.sqlite"), "app:7");
}

// Every note a hook posts names the database it was made for.
TEST(AlertTargets, TheHookNamesItsDatabaseInEveryNote) {
    std::vector<std::string> targets;
    auto sink = DesktopAlerts::sink(
        [&](const platform::DesktopNotification& n) {
            targets.push_back(n.openTarget);
            // The sink's callback has to return an outcome; this one reports success without any
            // bus.
            platform::NotifyOutcome posted;
            posted.status = platform::NotifyOutcome::Status::posted;
            return posted;
        },
        "/data/w.sqlite");
    sink(AlertNote{3, "ios", "App 3", "moved", 1});
    sink(AlertNote{4, "play", "App 4", "moved", 1});
    // The database follows the store part: app 3 on ios gives "app:3?db=…", app 4 on play gives
    // "app:4/play?db=…".
    EXPECT_EQ(targets, (std::vector<std::string>{"app:3?db=/data/w.sqlite", "app:4/play?db=/data/w.sqlite"}));
}

}  // namespace
