#pragma once
// What the two notification posters share: the service's names, the bus
// connection and the Notify call. Only for Notifier.cpp and
// NotificationListener.cpp.
#include <gio/gio.h>

#include <string>

#include "stillbrook/platform/Notifier.h"

namespace stillbrook::platform::detail {

inline constexpr const char* service = "org.freedesktop.Notifications";
inline constexpr const char* path = "/org/freedesktop/Notifications";

// Whether every text is UTF-8, as the bus demands.
bool validNotification(const DesktopNotification& notification);
// One Notify call on an open connection; never throws.
NotifyOutcome callNotify(GDBusConnection* bus, const DesktopNotification& notification);
// A new connection to the session bus, or null with the reason.
GDBusConnection* connectSession(std::string& reason);

}  // namespace stillbrook::platform::detail
