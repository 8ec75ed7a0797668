#pragma once
// Desktop notifications: the freedesktop Notifications service on the
// session bus (user notifications on macOS). Works without a window, so the
// background check can notify too.
#include <cstdint>
#include <string>

namespace stillbrook::platform {

struct DesktopNotification {
    std::string title;
    std::string body;
    // What a click asks the program to open, for example "app:7"; sent as
    // the notification's default action together with the desktop entry.
    std::string openTarget;
};

struct NotifyOutcome {
    enum class Status { posted, noSessionBus, refused };
    Status status = Status::refused;
    std::uint32_t id = 0;  // the service's id of a posted notification
    std::string detail;    // why nothing was shown
};

// The desktop entry named in every notification.
inline constexpr const char* desktopEntry = "tessarine";
// The longest wait for the notification service, in milliseconds.
inline constexpr int notifyTimeoutMs = 5000;

// Posts one notification; never throws. Any thread.
NotifyOutcome notify(const DesktopNotification& notification);

}  // namespace stillbrook::platform
