// A notification service for the desktop tests, on the session bus of the
// test's own dbus-run-session. It records each notification to a file and
// plays the part of a desktop shell whose user clicks it: once the program
// that posted it has left the bus, it emits ActionInvoked for "default"
// (which nobody hears any more) and opens the notification's target through
// the D-Bus activatable application its desktop-entry hint names, so that
// the bus starts that application when it is not running.
//   fake_notification_server <record file>
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

const char* const introspection =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
    "</interface></node>";

struct Posted {
    GDBusConnection* bus;
    guint32 id;
    std::string entry, target;
    guint watch = 0;
};

std::string recordFile;

void record(const std::string& line) {
    if (FILE* out = std::fopen(recordFile.c_str(), "a")) {
        std::fprintf(out, "%s\n", line.c_str());
        std::fclose(out);
    }
}

void opened(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    record(reply ? "opened" : std::string("open failed: ") + error->message);
    if (reply) g_variant_unref(reply);
    if (error) g_error_free(error);
}

void posterLeft(GDBusConnection* bus, const gchar*, gpointer data) {
    auto* posted = static_cast<Posted*>(data);
    g_bus_unwatch_name(posted->watch);
    g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "ActionInvoked",
                                  g_variant_new("(us)", posted->id, "default"), nullptr);
    record("clicked " + std::to_string(posted->id));
    if (!g_dbus_is_name(posted->entry.c_str())) {
        record("open failed: the desktop entry " + posted->entry + " is no bus name");
        delete posted;
        return;
    }
    std::string path = "/" + posted->entry;
    for (char& c : path) c = c == '.' ? '/' : c;
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", posted->target.c_str());
    g_dbus_connection_call(bus, posted->entry.c_str(), path.c_str(), "org.freedesktop.Application", "Open",
                           g_variant_new("(asa{sv})", &uris, nullptr), nullptr, G_DBUS_CALL_FLAGS_NONE, 60000,
                           nullptr, opened, nullptr);
    delete posted;
}

void methodCall(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar* method,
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
    auto* posted = new Posted{bus, ++next, entry, target};
    g_variant_unref(hints);
    record("notify " + std::to_string(posted->id) + " entry=" + posted->entry + " open=" + posted->target);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", posted->id));
    posted->watch = g_bus_watch_name_on_connection(bus, sender, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                   posterLeft, posted, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    recordFile = argv[1];
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) return 1;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    static const GDBusInterfaceVTable vtable = {methodCall, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable,
                                      nullptr, nullptr, nullptr);
    g_bus_own_name_on_connection(bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                 nullptr, nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
