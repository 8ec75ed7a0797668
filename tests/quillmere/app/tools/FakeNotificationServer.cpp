// A notification service for the desktop tests, on the session bus of the
// test's own dbus-run-session. It serves both services a desktop may offer
// and records each notification to a file, then plays the part of a desktop
// shell whose user clicks it once the program that posted it has left the
// bus:
// - org.freedesktop.Notifications: it emits ActionInvoked for "default",
//   which only the connection that posted could hear, and nobody does any
//   more (that is all this service can do with a click);
// - org.gtk.Notifications (unless started with --plain-only): it asks the
//   application the note was posted for, by its id, for the note's default
//   action, org.freedesktop.Application.ActivateAction at the path its id
//   names, so that the bus starts that application when it is not running.
//   fake_notification_server <record file> [--plain-only]
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

const char* const plainIntrospection =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
    "</interface></node>";

const char* const byApplicationIntrospection =
    "<node><interface name='org.gtk.Notifications'>"
    "<method name='AddNotification'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='a{sv}' direction='in'/></method>"
    "<method name='RemoveNotification'><arg type='s' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

// One note waiting for its poster to leave.
struct Posted {
    bool plain;
    guint32 id;
    std::string app, action, target;
    guint watch = 0;
};

std::string recordFile;

void record(const std::string& line) {
    if (FILE* out = std::fopen(recordFile.c_str(), "a")) {
        std::fprintf(out, "%s\n", line.c_str());
        std::fclose(out);
    }
}

void activated(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    record(reply ? "opened" : std::string("open failed: ") + error->message);
    if (reply) g_variant_unref(reply);
    if (error) g_error_free(error);
}

void posterLeft(GDBusConnection* bus, const gchar*, gpointer data) {
    auto* posted = static_cast<Posted*>(data);
    g_bus_unwatch_name(posted->watch);
    if (posted->plain) {
        g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", "ActionInvoked",
                                      g_variant_new("(us)", posted->id, "default"), nullptr);
        record("clicked " + std::to_string(posted->id));
        delete posted;
        return;
    }
    record("clicked " + posted->app);
    // As a shell does: an "app." action goes to the application's own
    // action group, at the object path its id names.
    if (!g_dbus_is_name(posted->app.c_str()) || posted->action.rfind("app.", 0) != 0) {
        record("open failed: " + posted->app + " " + posted->action);
        delete posted;
        return;
    }
    std::string path = "/" + posted->app;
    for (char& c : path) c = c == '.' ? '/' : c == '-' ? '_' : c;
    GVariantBuilder parameter;
    g_variant_builder_init(&parameter, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&parameter, "v", g_variant_new_string(posted->target.c_str()));
    g_dbus_connection_call(bus, posted->app.c_str(), path.c_str(), "org.freedesktop.Application",
                           "ActivateAction",
                           g_variant_new("(sava{sv})", posted->action.substr(4).c_str(), &parameter, nullptr),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 60000, nullptr, activated, nullptr);
    delete posted;
}

void plainCall(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    static guint32 next = 41;
    if (g_strcmp0(method, "GetCapabilities") == 0) {
        const gchar* caps[] = {"actions", "body", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
        return;
    }
    GVariant* hints = g_variant_get_child_value(parameters, 6);
    const gchar* entry = "";
    const gchar* target = "";
    g_variant_lookup(hints, "desktop-entry", "&s", &entry);
    g_variant_lookup(hints, "x-tessarine-open", "&s", &target);
    auto* posted = new Posted{true, ++next, entry, "default", target};
    g_variant_unref(hints);
    record("notify " + std::to_string(posted->id) + " entry=" + posted->app + " open=" + posted->target);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", posted->id));
    posted->watch = g_bus_watch_name_on_connection(bus, sender, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                   posterLeft, posted, nullptr);
}

void byApplicationCall(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
                       const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                       gpointer) {
    if (g_strcmp0(method, "AddNotification") != 0) {
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    const gchar *app = nullptr, *id = nullptr;
    GVariant* note = nullptr;
    g_variant_get(parameters, "(&s&s@a{sv})", &app, &id, &note);
    const gchar* title = "";
    const gchar* action = "";
    g_variant_lookup(note, "title", "&s", &title);
    g_variant_lookup(note, "default-action", "&s", &action);
    std::string target;
    if (GVariant* value = g_variant_lookup_value(note, "default-action-target", nullptr)) {
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) target = g_variant_get_string(value, nullptr);
        g_variant_unref(value);
    }
    auto* posted = new Posted{false, 0, app, action, target};
    record(std::string("add ") + id + " app=" + app + " title=" + title + " action=" + action +
           " target=" + target);
    g_variant_unref(note);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    posted->watch = g_bus_watch_name_on_connection(bus, sender, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                   posterLeft, posted, nullptr);
}

void serve(GDBusConnection* bus, const char* xml, const char* path, const char* name,
           GDBusInterfaceMethodCallFunc call) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
    // One table per service, alive for the whole run.
    auto* vtable = new GDBusInterfaceVTable{call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, path, node->interfaces[0], vtable, nullptr, nullptr, nullptr);
    g_bus_own_name_on_connection(bus, name, G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) return 2;
    recordFile = argv[1];
    const bool plainOnly = argc == 3 && std::string(argv[2]) == "--plain-only";
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) return 1;
    serve(bus, plainIntrospection, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
          plainCall);
    if (!plainOnly)
        serve(bus, byApplicationIntrospection, "/org/gtk/Notifications", "org.gtk.Notifications",
              byApplicationCall);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
