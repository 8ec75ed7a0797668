// Desktop notifications, and showing a file in the file manager, against
// recording services on a private session bus (a dbus-daemon of the test's
// own).
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "FakeNotifications.h"
#include "TempDir.h"
#include "stillbrook/platform/FileManager.h"
#include "stillbrook/platform/NotificationListener.h"
#include "stillbrook/platform/Notifier.h"

namespace {

using namespace stillbrook;
using testsupport::FakeNotifications;
using testsupport::fileManagerIntrospection;
using testsupport::Seen;

// Gives every test a bus of its own, brought up in SetUp and taken down in TearDown. Fakes and
// listeners are locals of the test body, so they are gone before TearDown stops the daemon they
// talk to. No posted note or owned service name carries over from one test to the next, which is
// why the tests can expect exact ids.
class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_.emplace();
        // A skip raised in SetUp keeps the test body from running, so the bodies can rely on a
        // running bus without checking for one.
        if (!bus_->available()) GTEST_SKIP() << "dbus-daemon is not installed";
    }
    void TearDown() override { bus_.reset(); }
    std::optional<testsupport::PrivateSessionBus> bus_;
};

TEST_F(NotifierTest, PostsTitleBodyAndTheAppToOpen) {
    // The constructor returns only after the service has requested its name, so a call right after
    // it finds the service on the bus.
    FakeNotifications fake;
    auto outcome = platform::notify({"Photo Lab", "\u201Cphoto\u201D entered the top 10 in US", "app:7"});
    EXPECT_EQ(outcome.status, platform::NotifyOutcome::Status::posted);
    // The fake answers 41 plus the number of calls it has recorded, so the first note gets 41 + 1
    // = 42.
    EXPECT_EQ(outcome.id, 42u);
    auto seen = fake.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].app, "Tessarine");
    EXPECT_EQ(seen[0].summary, "Photo Lab");
    EXPECT_EQ(seen[0].body, "\u201Cphoto\u201D entered the top 10 in US");
    EXPECT_EQ(seen[0].entry, "app.tessarine.Tessarine");
    EXPECT_EQ(seen[0].open, "app:7");
    // Notify sends its actions as one flat list of key and label in turn: "default" is the key a
    // click reports back, "Open" is its label.
    EXPECT_EQ(seen[0].actions, (std::vector<std::string>{"default", "Open"}));
}

// A service that reads markup in bodies gets the plain text escaped (quotes
// too, as in every markup the program writes); one that
// does not gets it as it is. Titles are plain text for every service.
TEST_F(NotifierTest, BodiesAreEscapedOnlyForAServiceThatReadsMarkup) {
    // Mixes the characters that markup gives a meaning to with curly quotes, an arrow and a number
    // sign, which have to come through unchanged in both cases.
    const std::string body =
        "\u201Cphoto & video <b>\u201D entered the top 10 in US (#12 \u2192 #4) > 'a' \"b\"";
    struct Case {
        std::vector<std::string> capabilities;
        std::string expected;
    } cases[] = {
        {{"actions", "body"}, body},
        {{"body", "body-markup", "actions"},
         "\u201Cphoto &amp; video &lt;b&gt;\u201D entered the top 10 in US (#12 \u2192 #4) &gt; &#39;a&#39; "
         "&quot;b&quot;"},
    };
    for (const auto& c : cases) {
        // Built anew in each pass, as the capabilities are fixed at construction. The fake closes
        // its connection at the end of the pass, which frees the service name for the next one.
        FakeNotifications fake("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                               testsupport::notificationsIntrospection, c.capabilities);
        ASSERT_EQ(platform::notify({"A & <B>", body, "app:7"}).status,
                  platform::NotifyOutcome::Status::posted);
        // The listener posts by a method of its own, so the same note is sent both ways and both
        // have to treat the body alike.
        platform::NotificationListener listener;
        ASSERT_EQ(listener.post({"A & <B>", body, "app:7"}).status, platform::NotifyOutcome::Status::posted);
        auto seen = fake.seen();
        ASSERT_EQ(seen.size(), 2u);
        for (const auto& one : seen) {
            EXPECT_EQ(one.summary, "A & <B>");
            EXPECT_EQ(one.body, c.expected);
        }
    }
}

// Where the desktop notifies by application id, a note goes there with a
// click that asks the application for "open" with its target; the plain
// service sees nothing. Without that service, or when it does not know the
// application, the plain service shows the note as notify() posts it.
TEST_F(NotifierTest, ANoteGoesTheDesktopsWayForTheApplicationWhereItHasOne) {
    const platform::DesktopNotification note{"Photo Lab", "\u201Cphoto\u201D entered the top 10 in US",
                                             "app:7"};
    {
        // Both services are up, so the empty record of the plain one at the end shows that the
        // application's service was preferred, not that there was nothing else to call.
        FakeNotifications plain;
        FakeNotifications byApp(platform::applicationNotificationsName,
                                platform::applicationNotificationsPath,
                                testsupport::applicationNotificationsIntrospection);
        auto outcome = platform::notifyApplication(note);
        EXPECT_EQ(outcome.status, platform::NotifyOutcome::Status::posted);
        ASSERT_TRUE(platform::notifyByApplication(note));
        const auto seen = byApp.seen();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].app, "app.tessarine.Tessarine");
        EXPECT_EQ(seen[0].summary, "Photo Lab");
        EXPECT_EQ(seen[0].body, note.body);
        EXPECT_EQ(seen[0].actions, (std::vector<std::string>{"app.open"}));
        EXPECT_EQ(seen[0].open, "app:7");
        // Every post a note of its own: none replaces another.
        EXPECT_EQ(seen[0].entry.rfind("check-", 0), 0u);
        // The two posts carry the same note and still need different ids, because a desktop
        // replaces a shown note when another with its id arrives.
        EXPECT_NE(seen[0].entry, seen[1].entry);
        EXPECT_TRUE(plain.seen().empty());
    }
    for (bool refusing : {false, true}) {
        SCOPED_TRACE(refusing ? "a desktop that does not know the application" : "no such service");
        FakeNotifications plain;
        std::optional<FakeNotifications> byApp;
        // The "refuse" entry makes the fake answer AddNotification with an error before it records
        // anything, hence its empty record below.
        if (refusing)
            byApp.emplace(platform::applicationNotificationsName, platform::applicationNotificationsPath,
                          testsupport::applicationNotificationsIntrospection,
                          std::vector<std::string>{"refuse"});
        // This call reports the failure and must not fall back by itself: the single record
        // expected in the plain service comes from notifyApplication.
        EXPECT_FALSE(platform::notifyByApplication(note));
        EXPECT_EQ(platform::notifyApplication(note).status, platform::NotifyOutcome::Status::posted);
        const auto seen = plain.seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].entry, "app.tessarine.Tessarine");
        EXPECT_EQ(seen[0].open, "app:7");
        if (byApp) {
            EXPECT_TRUE(byApp->seen().empty());
        }
    }
}

TEST_F(NotifierTest, NoServiceOrNoBusShowsNothing) {
    // The bus runs but nobody owns the notification name, so the outcome is refused, with a
    // detail, and not noSessionBus.
    auto refused = platform::notify({"t", "b", ""});
    EXPECT_EQ(refused.status, platform::NotifyOutcome::Status::refused);
    EXPECT_FALSE(refused.detail.empty());
    // A lone 0xFF byte is not valid UTF-8, which D-Bus requires of its strings.
    EXPECT_EQ(platform::notify({"t", std::string("\xff"), ""}).status,
              platform::NotifyOutcome::Status::refused);

    testsupport::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    testsupport::ScopedEnv noDisplay("DISPLAY", nullptr);
    EXPECT_EQ(platform::notify({"t", "b", ""}).status, platform::NotifyOutcome::Status::noSessionBus);
}

// Collects what a listener reports as opened.
class Opened {
public:
    // Signals arrive while the test thread is blocked in waitFor, so the handler runs on another
    // thread and takes the lock before it adds a target.
    platform::NotificationListener::Opened handler() {
        return [this](const std::string& target) {
            std::lock_guard lock(mutex_);
            targets_.push_back(target);
            changed_.notify_all();
        };
    }
    // Returns whatever has arrived once there are enough targets or ten seconds have passed. A
    // missing click therefore shows as a failed comparison instead of a hang, and surplus targets
    // are returned too.
    std::vector<std::string> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return targets_.size() >= count; });
        return targets_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> targets_;
};

TEST_F(NotifierTest, ListenerOpensTheAppOfAClickedNotification) {
    FakeNotifications fake;
    platform::NotificationListener listener;
    ASSERT_TRUE(listener.available());
    Opened opened;
    listener.onOpen(opened.handler());
    // ActionInvoked carries only an id and an action key, so the listener has to remember that id
    // 42 stands for "app:7".
    auto outcome = listener.post({"Photo Lab", "\u201Cphoto\u201D entered the top 10 in US", "app:7"});
    ASSERT_EQ(outcome.status, platform::NotifyOutcome::Status::posted);
    EXPECT_EQ(outcome.id, 42u);
    ASSERT_EQ(fake.seen().size(), 1u);
    EXPECT_EQ(fake.seen()[0].open, "app:7");
    // Another program's notification, and another button of ours, open nothing.
    fake.signal("ActionInvoked", g_variant_new("(us)", 99u, "default"));
    fake.signal("ActionInvoked", g_variant_new("(us)", 42u, "snooze"));
    // A desktop that reports the closing by the click first still opens the app.
    fake.signal("NotificationClosed", g_variant_new("(uu)", 42u, 2u));
    fake.signal("ActionInvoked", g_variant_new("(us)", 42u, "default"));
    EXPECT_EQ(opened.waitFor(1), (std::vector<std::string>{"app:7"}));
}

TEST_F(NotifierTest, ListenerForgetsNotificationsThatExpiredOrWereClicked) {
    FakeNotifications fake;
    platform::NotificationListener listener;
    Opened opened;
    listener.onOpen(opened.handler());
    ASSERT_EQ(listener.post({"A", "a", "app:7"}).id, 42u);
    ASSERT_EQ(listener.post({"B", "b", "app:9"}).id, 43u);
    // Closing with reason 1 makes the listener drop id 42, unlike reason 2 in the test before, so
    // the click that follows opens nothing.
    fake.signal("NotificationClosed", g_variant_new("(uu)", 42u, 1u));
    fake.signal("ActionInvoked", g_variant_new("(us)", 42u, "default"));
    fake.signal("ActionInvoked", g_variant_new("(us)", 43u, "default"));
    fake.signal("ActionInvoked", g_variant_new("(us)", 43u, "default"));
    // This third note makes the ignored clicks visible without waiting for silence. If the click
    // on 42 or the second one on 43 had counted, "app:7" or a repeated "app:9" would stand before
    // "app:11" in the list.
    listener.post({"C", "c", "app:11"});
    fake.signal("ActionInvoked", g_variant_new("(us)", 44u, "default"));
    EXPECT_EQ(opened.waitFor(2), (std::vector<std::string>{"app:9", "app:11"}));
}

TEST_F(NotifierTest, FileManagerShowsTheFileSelected) {
    // No file manager on the bus: the caller opens the folder itself.
    EXPECT_FALSE(platform::revealInFileManager("/tmp/data/wrenlow.sqlite"));
    FakeNotifications files("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                            fileManagerIntrospection);
    EXPECT_TRUE(platform::revealInFileManager("/tmp/my data/wrenlow.sqlite"));
    ASSERT_EQ(files.seen().size(), 1u);
    // The plain path has become a file URI with its space written as %20 and its slashes kept. The
    // fake joins all addresses it is given, so equality also shows that just one was sent.
    EXPECT_EQ(files.seen()[0].open, "file:///tmp/my%20data/wrenlow.sqlite");
}

TEST_F(NotifierTest, ListenerWithoutABusShowsNothing) {
    testsupport::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    testsupport::ScopedEnv noDisplay("DISPLAY", nullptr);
    // Created after the address has been changed, so it starts without a reachable bus. Posting
    // must still be possible and report noSessionBus.
    platform::NotificationListener listener;
    EXPECT_FALSE(listener.available());
    EXPECT_EQ(listener.post({"t", "b", "app:1"}).status, platform::NotifyOutcome::Status::noSessionBus);
}

}  // namespace
