// Desktop notifications, and showing a file in the file manager, against
// recording services on a private session bus (a dbus-daemon of the test's
// own).
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "TempDir.h"
#include "stillbrook/platform/FileManager.h"
#include "stillbrook/platform/NotificationListener.h"
#include "stillbrook/platform/Notifier.h"

namespace {

using namespace stillbrook;

const char* const introspection =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method></interface></node>";

const char* const fileManagerIntrospection =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

// What the fake service saw of one call: of Notify its texts, of ShowItems
// the addresses in `open`.
struct Seen {
    std::string app, summary, body, entry, open;
    std::vector<std::string> actions;
};

class FakeNotifications {
public:
    // The notification service; with other names and interface, another
    // desktop service (the file manager).
    explicit FakeNotifications(const char* name = "org.freedesktop.Notifications",
                               const char* objectPath = "/org/freedesktop/Notifications",
                               const char* xml = introspection)
        : name_(name), objectPath_(objectPath), xml_(xml) {
        thread_ = std::thread([this] { serve(); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return owned_; });
    }
    ~FakeNotifications() {
        g_main_loop_quit(loop_);
        thread_.join();
    }
    std::vector<Seen> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // Sends one of the service's signals to every listener, as a desktop does
    // when the user clicks or closes a notification.
    void signal(const char* name, GVariant* parameters) {
        g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", name, parameters, nullptr);
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }

private:
    static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
        auto* fake = static_cast<FakeNotifications*>(self);
        if (g_strcmp0(method, "ShowItems") == 0) {
            const gchar** uris = nullptr;
            const gchar* startup = nullptr;
            g_variant_get(params, "(^a&s&s)", &uris, &startup);
            Seen s;
            for (const gchar** uri = uris; uri && *uri; ++uri) s.open += *uri;
            g_free(uris);
            {
                std::lock_guard lock(fake->mutex_);
                fake->seen_.push_back(s);
            }
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
        const gchar *app, *icon, *summary, *body;
        guint32 replaces;
        GVariantIter* actions;
        GVariant* hints;
        gint32 timeout;
        g_variant_get(params, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                      &timeout);
        Seen s{app, summary, body, {}, {}, {}};
        const gchar* action;
        while (g_variant_iter_next(actions, "&s", &action)) s.actions.push_back(action);
        g_variant_iter_free(actions);
        const gchar* text = nullptr;
        if (g_variant_lookup(hints, "desktop-entry", "&s", &text)) s.entry = text;
        if (g_variant_lookup(hints, "x-tessarine-open", "&s", &text)) s.open = text;
        g_variant_unref(hints);
        guint32 id = 0;
        {
            std::lock_guard lock(fake->mutex_);
            fake->seen_.push_back(s);
            id = 41u + static_cast<guint32>(fake->seen_.size());
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    }

    void serve() {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, FALSE);
        // A connection of its own, so that taking the private bus down never
        // waits for the process-wide one.
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        GDBusConnection* bus = bus_ = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml_, nullptr);
        static const GDBusInterfaceVTable table{call, nullptr, nullptr, {}};
        g_dbus_connection_register_object(bus, objectPath_, node->interfaces[0], &table, this, nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", name_, 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
        {
            std::lock_guard lock(mutex_);
            owned_ = true;
        }
        ready_.notify_all();
        g_main_loop_run(loop_);
        g_dbus_node_info_unref(node);
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    const char* name_;
    const char* objectPath_;
    const char* xml_;
    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool owned_ = false;
    std::vector<Seen> seen_;
};

class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        gchar* daemon = g_find_program_in_path("dbus-daemon");
        if (!daemon) GTEST_SKIP() << "dbus-daemon is not installed";
        g_free(daemon);
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
    }
    void TearDown() override {
        if (!bus_) return;
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }
    GTestDBus* bus_ = nullptr;
};

TEST_F(NotifierTest, PostsTitleBodyAndTheAppToOpen) {
    FakeNotifications fake;
    auto outcome = platform::notify({"Photo Lab", "\u201Cphoto\u201D entered the top 10 in US", "app:7"});
    EXPECT_EQ(outcome.status, platform::NotifyOutcome::Status::posted);
    EXPECT_EQ(outcome.id, 42u);
    auto seen = fake.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].app, "Tessarine");
    EXPECT_EQ(seen[0].summary, "Photo Lab");
    EXPECT_EQ(seen[0].body, "\u201Cphoto\u201D entered the top 10 in US");
    EXPECT_EQ(seen[0].entry, "tessarine");
    EXPECT_EQ(seen[0].open, "app:7");
    EXPECT_EQ(seen[0].actions, (std::vector<std::string>{"default", "Open"}));
}

TEST_F(NotifierTest, NoServiceOrNoBusShowsNothing) {
    auto refused = platform::notify({"t", "b", ""});
    EXPECT_EQ(refused.status, platform::NotifyOutcome::Status::refused);
    EXPECT_FALSE(refused.detail.empty());
    EXPECT_EQ(platform::notify({"t", std::string("\xff"), ""}).status, platform::NotifyOutcome::Status::refused);

    testsupport::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    testsupport::ScopedEnv noDisplay("DISPLAY", nullptr);
    EXPECT_EQ(platform::notify({"t", "b", ""}).status, platform::NotifyOutcome::Status::noSessionBus);
}

// Collects what a listener reports as opened.
class Opened {
public:
    platform::NotificationListener::Opened handler() {
        return [this](const std::string& target) {
            std::lock_guard lock(mutex_);
            targets_.push_back(target);
            changed_.notify_all();
        };
    }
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
    fake.signal("NotificationClosed", g_variant_new("(uu)", 42u, 1u));
    fake.signal("ActionInvoked", g_variant_new("(us)", 42u, "default"));
    fake.signal("ActionInvoked", g_variant_new("(us)", 43u, "default"));
    fake.signal("ActionInvoked", g_variant_new("(us)", 43u, "default"));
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
    EXPECT_EQ(files.seen()[0].open, "file:///tmp/my%20data/wrenlow.sqlite");
}

TEST_F(NotifierTest, ListenerWithoutABusShowsNothing) {
    testsupport::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    testsupport::ScopedEnv noDisplay("DISPLAY", nullptr);
    platform::NotificationListener listener;
    EXPECT_FALSE(listener.available());
    EXPECT_EQ(listener.post({"t", "b", "app:1"}).status, platform::NotifyOutcome::Status::noSessionBus);
}

}  // namespace
