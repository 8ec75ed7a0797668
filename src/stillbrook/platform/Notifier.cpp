#include "stillbrook/platform/Notifier.h"

#include "stillbrook/platform/GErrorText.h"
#include "stillbrook/platform/Markup.h"
#include "stillbrook/platform/NotifierBus.h"
#include "stillbrook/platform/SessionBusAddress.h"

#include <cstdlib>
#include <filesystem>

namespace stillbrook::platform {

namespace {

constexpr const char* appName = "Tessarine";

}  // namespace

namespace detail {

namespace {

// The body as the service reads it: with "body-markup" a "<b>" in a phrase
// would turn bold, and a lone "&" makes some services drop the body.
std::string bodyText(const std::string& body, bool markup) {
    return markup ? htmlEscaped(body) : body;
}

// Whether the service reads markup in bodies; no answer counts as no.
bool readsBodyMarkup(GDBusConnection* bus) {
    GVariant* reply = g_dbus_connection_call_sync(bus, service, path, service, "GetCapabilities", nullptr,
                                                  G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                                  notifyTimeoutMs, nullptr, nullptr);
    if (!reply) return false;
    bool markup = false;
    GVariantIter* capabilities = nullptr;
    g_variant_get(reply, "(as)", &capabilities);
    const gchar* capability = nullptr;
    while (g_variant_iter_next(capabilities, "&s", &capability))
        if (g_strcmp0(capability, "body-markup") == 0) markup = true;
    g_variant_iter_free(capabilities);
    g_variant_unref(reply);
    return markup;
}

GVariant* notifyArguments(const DesktopNotification& n, bool markup) {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    if (!n.openTarget.empty()) {
        g_variant_builder_add(&actions, "s", "default");
        g_variant_builder_add(&actions, "s", "Open");
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(applicationId));
    if (!n.openTarget.empty())
        g_variant_builder_add(&hints, "{sv}", "x-tessarine-open", g_variant_new_string(n.openTarget.c_str()));
    // GVariant strings must be UTF-8, which every text of the system is; an
    // invalid one is refused below, never sent.
    std::string body = bodyText(n.body, markup);
    return g_variant_new("(susssasa{sv}i)", appName, 0u, "", n.title.c_str(), body.c_str(), &actions, &hints,
                         -1);
}

}  // namespace

namespace {

bool validText(const std::string& text) {
    return g_utf8_validate(text.data(), gssize(text.size()), nullptr);
}

}  // namespace

bool validNotification(const DesktopNotification& n) {
    return validText(n.title) && validText(n.body) && validText(n.openTarget);
}

NotifyOutcome callNotify(GDBusConnection* bus, const DesktopNotification& notification) {
    NotifyOutcome outcome;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, service, path, service, "Notify", notifyArguments(notification, readsBodyMarkup(bus)),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, notifyTimeoutMs, nullptr, &error);
    if (!reply) {
        if (error) {
            gchar* remote = g_dbus_error_get_remote_error(error);
            outcome.noService = g_strcmp0(remote, "org.freedesktop.DBus.Error.ServiceUnknown") == 0 ||
                                g_strcmp0(remote, "org.freedesktop.DBus.Error.NameHasNoOwner") == 0;
            g_free(remote);
        }
        outcome.detail = takeErrorText(error);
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
    if (!sessionBusKnown()) {
        reason = noSessionBus;
        return nullptr;
    }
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
    if (!bus) reason = takeErrorText(error);
    return bus;
}

}  // namespace detail

bool notificationServiceAnswers() {
    // Without a session bus no service can answer (connectSession does not
    // start one of its own).
    std::string reason;
    GDBusConnection* bus = detail::connectSession(reason);
    if (!bus) return false;
    GVariant* reply = g_dbus_connection_call_sync(bus, detail::service, detail::path, detail::service,
                                                  "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                                                  G_DBUS_CALL_FLAGS_NONE, notifyTimeoutMs, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return reply != nullptr;
}

namespace {

// Whether a process owns the name on the bus now; no answer counts as no.
bool nameOwned(GDBusConnection* bus, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, notifyTimeoutMs, nullptr, nullptr);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// One AddNotification of the desktop's notifications by application: the
// note's texts, and a click that asks the application for "open" with the
// target. Every post has an id of its own, so none replaces another.
NotifyOutcome addNotification(GDBusConnection* bus, const DesktopNotification& n) {
    NotifyOutcome outcome;
    GVariantBuilder note;
    g_variant_builder_init(&note, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&note, "{sv}", "title", g_variant_new_string(n.title.c_str()));
    g_variant_builder_add(&note, "{sv}", "body", g_variant_new_string(n.body.c_str()));
    if (!n.openTarget.empty()) {
        g_variant_builder_add(&note, "{sv}", "default-action", g_variant_new_string("app.open"));
        g_variant_builder_add(&note, "{sv}", "default-action-target",
                              g_variant_new_string(n.openTarget.c_str()));
    }
    gchar* uuid = g_uuid_string_random();
    const std::string id = std::string("check-") + uuid;
    g_free(uuid);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, applicationNotificationsName, applicationNotificationsPath, applicationNotificationsName,
        "AddNotification",
        g_variant_new("(ss@a{sv})", applicationId, id.c_str(), g_variant_builder_end(&note)), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, notifyTimeoutMs, nullptr, &error);
    if (!reply) {
        outcome.detail = takeErrorText(error);
        return outcome;
    }
    g_variant_unref(reply);
    outcome.status = NotifyOutcome::Status::posted;
    return outcome;
}

}  // namespace

std::optional<NotifyOutcome> notifyByApplication(const DesktopNotification& notification) {
    if (!detail::validNotification(notification)) return std::nullopt;
    std::string reason;
    GDBusConnection* bus = detail::connectSession(reason);
    if (!bus) return std::nullopt;
    std::optional<NotifyOutcome> outcome;
    if (nameOwned(bus, applicationNotificationsName)) {
        NotifyOutcome added = addNotification(bus, notification);
        // A desktop that does not know the application (no desktop entry
        // installed) refuses it: the caller's other way may still show it.
        if (added.status == NotifyOutcome::Status::posted) outcome = added;
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return outcome;
}

NotifyOutcome notifyApplication(const DesktopNotification& notification) {
    if (auto posted = notifyByApplication(notification)) return *posted;
    return notify(notification);
}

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
