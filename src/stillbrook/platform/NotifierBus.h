#pragma once
// What the platform's session-bus callers share: a connection of their own,
// and for the two notification posters the service's names and the Notify
// call. Only for this area's sources.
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
