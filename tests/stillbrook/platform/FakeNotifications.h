#pragma once
// A recording freedesktop service on the test's private session bus: the
// Notifications service (with the capabilities it announces), or another
// desktop service such as the file manager.
#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A private session bus, a dbus-daemon of the test's own, for as long as the
// object lives; not available where dbus-daemon is not installed.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        gchar* daemon = g_find_program_in_path("dbus-daemon");
        if (!daemon) return;
        g_free(daemon);
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
    }
    ~PrivateSessionBus() {
        if (!bus_) return;
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    bool available() const { return bus_ != nullptr; }

private:
    GTestDBus* bus_ = nullptr;
};

inline const char* const notificationsIntrospection =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method></interface></node>";

// The desktop's notifications by application id (GNOME's shell serves it).
inline const char* const applicationNotificationsIntrospection =
    "<node><interface name='org.gtk.Notifications'>"
    "<method name='AddNotification'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='a{sv}' direction='in'/></method></interface></node>";

inline const char* const fileManagerIntrospection =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

// What the fake service saw of one call: of Notify its texts, of ShowItems
// the addresses in `open`; of AddNotification the application id in `app`,
// the note's id in `entry`, its title and body, its default action in
// `actions` and that action's target in `open`.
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
                               const char* xml = notificationsIntrospection,
                               std::vector<std::string> capabilities = {"actions", "body"})
        : name_(name), objectPath_(objectPath), xml_(xml), capabilities_(std::move(capabilities)) {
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
    // A click as the desktop's notifications by application id deliver it:
    // the application's ActivateAction at the path its id names, started by
    // the bus when it does not run. True when the application answered.
    bool activate(const std::string& app, const std::string& action, const std::string& target) {
        std::string path = "/" + app;
        for (char& c : path) c = c == '.' ? '/' : c;
        GVariantBuilder parameter;
        g_variant_builder_init(&parameter, G_VARIANT_TYPE("av"));
        g_variant_builder_add(&parameter, "v", g_variant_new_string(target.c_str()));
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, app.c_str(), path.c_str(), "org.freedesktop.Application", "ActivateAction",
            g_variant_new("(sava{sv})", action.c_str(), &parameter, nullptr), nullptr, G_DBUS_CALL_FLAGS_NONE,
            10000, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
        return reply != nullptr;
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
        if (g_strcmp0(method, "GetCapabilities") == 0) {
            GVariantBuilder list;
            g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
            for (const auto& capability : fake->capabilities_)
                g_variant_builder_add(&list, "s", capability.c_str());
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
            return;
        }
        if (g_strcmp0(method, "AddNotification") == 0) {
            // "refuse" among the capabilities: a desktop that does not know
            // the application.
            for (const auto& capability : fake->capabilities_)
                if (capability == "refuse") {
                    g_dbus_method_invocation_return_dbus_error(invocation, "org.gtk.Notifications.InvalidApp",
                                                               "The app is not known.");
                    return;
                }
            const gchar *app = nullptr, *id = nullptr;
            GVariant* note = nullptr;
            g_variant_get(params, "(&s&s@a{sv})", &app, &id, &note);
            Seen s;
            s.app = app;
            s.entry = id;
            const gchar* text = nullptr;
            if (g_variant_lookup(note, "title", "&s", &text)) s.summary = text;
            if (g_variant_lookup(note, "body", "&s", &text)) s.body = text;
            if (g_variant_lookup(note, "default-action", "&s", &text)) s.actions.push_back(text);
            if (GVariant* target = g_variant_lookup_value(note, "default-action-target", nullptr)) {
                if (g_variant_is_of_type(target, G_VARIANT_TYPE_STRING))
                    s.open = g_variant_get_string(target, nullptr);
                g_variant_unref(target);
            }
            g_variant_unref(note);
            {
                std::lock_guard lock(fake->mutex_);
                fake->seen_.push_back(s);
            }
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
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
        g_variant_get(params, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions,
                      &hints, &timeout);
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
        g_dbus_connection_register_object(bus, objectPath_, node->interfaces[0], &table, this, nullptr,
                                          nullptr);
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
    std::vector<std::string> capabilities_;
    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool owned_ = false;
    std::vector<Seen> seen_;
};

}  // namespace testsupport
