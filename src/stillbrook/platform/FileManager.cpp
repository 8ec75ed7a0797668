/*
 * Turns a path into a file URI and passes it to the desktop's file manager in one blocking D-Bus
 * call, which can hold the calling thread for up to revealTimeoutMs.
 */
#include "stillbrook/platform/FileManager.h"

#include <gio/gio.h>

#include <filesystem>

#include "stillbrook/platform/NotifierBus.h"

namespace stillbrook::platform {

namespace {

// The longest wait for the file manager, in milliseconds.
constexpr int revealTimeoutMs = 3000;

}  // namespace

bool revealInFileManager(const std::string& path) {
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(path, error).string();
    if (error) return false;
    gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
    if (!uri) return false;
    std::string reason;
    GDBusConnection* bus = detail::connectSession(reason);
    if (!bus) {
        g_free(uri);
        return false;
    }
    // The "^as" format reads the array up to its null end.
    const gchar* uris[] = {uri, nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, revealTimeoutMs,
        nullptr, nullptr);
    // The variant holds its own copy of the URI. Cleanup comes before the reply is tested, so a
    // failed call releases everything too.
    g_free(uri);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

}  // namespace stillbrook::platform
