// Rank-change notes of real check runs posted to the desktop over a private
// session bus: a run while no notification service answers shows nothing and
// marks nothing, and the next run with the service shows its changes once.
#include <optional>

#include "FacadeTestSupport.h"
#include "FakeNotifications.h"
#include "stillbrook/alerts/DesktopAlerts.h"
#include "stillbrook/alerts/RankAlerts.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/model/JSON.h"

using namespace facadetest;

namespace {

class Notes : public FacadeTest {
protected:
    void SetUp() override {
        bus_.emplace();
        if (!bus_->available()) GTEST_SKIP() << "dbus-daemon is not installed";
        open(true);
    }
    void TearDown() override {
        facade.reset();
        bus_.reset();
    }
    std::optional<testsupport::PrivateSessionBus> bus_;
};

TEST_F(Notes, ChangesOfARunNobodySawAreShownOnceByTheNextRun) {
    std::int64_t app = addTrackedApp({"us"});
    std::int64_t keyword = w().keywords().addKeyword(app, "photo editor", "all", "idea", {}, std::nullopt);
    // Yesterday the app stood at #30; the fake store ranks it first today.
    CheckRecord yesterday;
    yesterday.keywordId = keyword;
    yesterday.storefront = "us";
    yesterday.day = Clock::day(testNow() - std::chrono::hours(24));
    yesterday.term = "photo editor";
    yesterday.rank = 30;
    yesterday.resultsSeen = 50;
    repo().readings.saveCheck(yesterday, "check");
    AlertSettings settings;
    settings.enabled = true;
    RankAlerts(repo()).saveAlertSettings(settings);
    alertSink = DesktopAlerts::sink();
    reopen();
    auto run = [&] { return waitJob(w().checks().runCheck(app, std::nullopt, std::nullopt, true)).status; };
    auto notified = [&] {
        return JSON::decode<std::vector<std::string>>(repo().settings.kv("alerts.notified"));
    };

    // A session bus without a notification service (a catch-up run at login).
    ASSERT_EQ(run(), "done");
    EXPECT_EQ(notified(), std::vector<std::string>{});
    EXPECT_TRUE(repo().settings.kv(RankAlerts::pendingChangesKey(app, "ios")));

    testsupport::FakeNotifications desktop;
    ASSERT_EQ(run(), "done");
    auto seen = desktop.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].summary, "Lumen Photo Editor");
    EXPECT_EQ(seen[0].body, "\u201Cphoto editor\u201D entered the top 10 in US (#30 \u2192 #1)");
    EXPECT_EQ(seen[0].open, "app:" + std::to_string(app));
    EXPECT_EQ(notified()->size(), 1u);
    EXPECT_FALSE(repo().settings.kv(RankAlerts::pendingChangesKey(app, "ios")));

    ASSERT_EQ(run(), "done");
    EXPECT_EQ(desktop.seen().size(), 1u);
}

}  // namespace
