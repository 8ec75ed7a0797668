#include "stillbrook/platform/Notifier.h"

#include "stillbrook/platform/NotifierBus.h"

namespace stillbrook::platform {

namespace {

constexpr const char* appName = "Tessarine";

std::string take(GError* error) {
    std::string text = error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

}  // namespace

namespace detail {

namespace {

GVariant* notifyArguments(const DesktopNotification& n) {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    if (!n.openTarget.empty()) {
        g_variant_builder_add(&actions, "s", "default");
        g_variant_builder_add(&actions, "s", "Open");
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktopEntry));
    if (!n.openTarget.empty())
        g_variant_builder_add(&hints, "{sv}", "x-tessarine-open", g_variant_new_string(n.openTarget.c_str()));
    // The texts go as they are: GVariant strings must be UTF-8, which every
    // text of the system is; an invalid one is refused below, never sent.
    return g_variant_new("(susssasa{sv}i)", appName, 0u, "", n.title.c_str(), n.body.c_str(), &actions, &hints, -1);
}

}  // namespace

namespace {

bool validText(const std::string& text) { return g_utf8_validate(text.data(), gssize(text.size()), nullptr); }

}  // namespace

bool validNotification(const DesktopNotification& n) {
    return validText(n.title) && validText(n.body) && validText(n.openTarget);
}

NotifyOutcome callNotify(GDBusConnection* bus, const DesktopNotification& notification) {
    NotifyOutcome outcome;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, service, path, service, "Notify",
                                                  notifyArguments(notification), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, notifyTimeoutMs, nullptr, &error);
    if (!reply) {
        outcome.detail = take(error);
        return outcome;
    }
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    outcome.status = NotifyOutcome::Status::posted;
    outcome.id = id;
    return outcome;
}

GDBusConnection* connectSession(std::string& reason) {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    GDBusConnection* bus = nullptr;
    if (address) {
        bus = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
    }
    if (!bus) reason = take(error);
    return bus;
}

}  // namespace detail

NotifyOutcome notify(const DesktopNotification& notification) {
    NotifyOutcome outcome;
    if (!detail::validNotification(notification)) {
        outcome.detail = "the text is not UTF-8";
        return outcome;
    }
    // A connection of its own for each note: no shared connection whose loss
    // would end the process, and the bus of the moment is the one used.
    GDBusConnection* bus = detail::connectSession(outcome.detail);
    if (!bus) {
        outcome.status = NotifyOutcome::Status::noSessionBus;
        return outcome;
    }
    outcome = detail::callNotify(bus, notification);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return outcome;
}

}  // namespace stillbrook::platform
