#include "quillmere/services/DesktopLook.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QWidget>
#include <string>
#include <utility>

#include "quillmere/services/SessionBus.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Vedor.h"

namespace quillmere {

namespace {

constexpr const char* portal = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settings = "org.freedesktop.portal.Settings";
constexpr const char* appearance = "org.freedesktop.appearance";
constexpr const char* gnomeInterface = "org.gnome.desktop.interface";
// The longest wait for the portal's first answers; the window does not
// wait for them.
constexpr int readTimeoutMs = 3000;

// The portal wraps a value in one or two variants, depending on its version.
GVariant* unwrap(GVariant* value) {
    GVariant* inner = g_variant_ref(value);
    while (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant* next = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = next;
    }
    return inner;
}

// Hands one setting to the GUI thread, where the look is applied; the
// DesktopLook may be gone by then.
void deliver(QPointer<DesktopLook> look, const std::string& group, const std::string& key, GVariant* value) {
    GVariant* plain = unwrap(value);
    if (!plain) return;
    if (group == appearance && key == "color-scheme" && g_variant_is_of_type(plain, G_VARIANT_TYPE_UINT32)) {
        const std::uint32_t scheme = g_variant_get_uint32(plain);
        QMetaObject::invokeMethod(
            qApp,
            [look, scheme] {
                if (!look) return;
                DesktopLook::applyScheme(scheme);
                Q_EMIT look->changed();
            },
            Qt::QueuedConnection);
    } else if (group == gnomeInterface && key == "enable-animations" &&
               g_variant_is_of_type(plain, G_VARIANT_TYPE_BOOLEAN)) {
        const bool enabled = g_variant_get_boolean(plain);
        QMetaObject::invokeMethod(
            qApp,
            [look, enabled] {
                if (!look) return;
                DesktopLook::applyAnimations(enabled);
                Q_EMIT look->changed();
            },
            Qt::QueuedConnection);
    }
    g_variant_unref(plain);
}

struct Reading {
    QPointer<DesktopLook> look;
    std::string group, key;
};

void readDone(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reading> reading(static_cast<Reading*>(data));
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    if (!reply) return;  // no portal, or it does not know the setting
    GVariant* value = g_variant_get_child_value(reply, 0);
    deliver(reading->look, reading->group, reading->key, value);
    g_variant_unref(value);
    g_variant_unref(reply);
}

void settingChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                    GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const gchar* group = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&s@v)", &group, &key, &value);
    deliver(*static_cast<QPointer<DesktopLook>*>(data), group, key, value);
    g_variant_unref(value);
}

}  // namespace

DesktopLook::DesktopLook(SessionBus* bus, QObject* parent) : QObject(parent), bus_(bus) {
    if (!bus_) {
        std::string reason;
        own_ = SessionBus::connect(reason);
        bus_ = own_.get();
    }
    if (!bus_) return;
    GDBusConnection* connection = bus_->connection();
    auto* self = new QPointer<DesktopLook>(this);
    bus_->onThread([&] {
        subscription_ = g_dbus_connection_signal_subscribe(
            connection, portal, settings, "SettingChanged", portalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            settingChanged, self, [](gpointer data) { delete static_cast<QPointer<DesktopLook>*>(data); });
        const std::pair<const char*, const char*> wanted[] = {{appearance, "color-scheme"},
                                                              {gnomeInterface, "enable-animations"}};
        for (const auto& [group, key] : wanted) {
            g_dbus_connection_call(connection, portal, portalPath, settings, "Read",
                                   g_variant_new("(ss)", group, key), G_VARIANT_TYPE("(v)"),
                                   G_DBUS_CALL_FLAGS_NONE, readTimeoutMs, nullptr, readDone,
                                   new Reading{this, group, key});
        }
    });
    bus_->start();
}

DesktopLook::~DesktopLook() {
    if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_->connection(), subscription_);
}

void DesktopLook::applyScheme(std::uint32_t scheme) {
    std::optional<bool> dark;
    if (scheme == 1) dark = true;
    if (scheme == 2) dark = false;
    Vedor::setDesktopScheme(dark);
    // The standard widgets take the same look; every widget repaints, and
    // every palette colour resolves anew as it paints.
    if (dark) {
        const QPalette shown = Vedor::palette();
        QApplication::setPalette(shown);
        // The platform may give menus a palette of their own.
        for (const char* kind : {"QMenuBar", "QMenu", "QToolTip"}) QApplication::setPalette(shown, kind);
        // A widget drawn through a style sheet keeps what its sheet worked
        // out from the look it was first shown in (a text field's box, say):
        // each is worked out again in the new look.
        for (QWidget* widget : QApplication::allWidgets()) {
            QStyle* style = widget->style();
            if (style == QApplication::style()) continue;
            style->unpolish(widget);
            style->polish(widget);
        }
    }
    for (QWidget* window : QApplication::topLevelWidgets()) window->update();
}

void DesktopLook::applyAnimations(bool enabled) {
    Motion::setReduced(!enabled);
}

}  // namespace quillmere
