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
    // Refused because no notification service is running on the bus (as
    // opposed to a service that answered with an error).
    bool noService = false;
};

// The program's application id: the name of its desktop entry
// ("app.tessarine.Tessarine.desktop"), named in every notification so that
// the desktop shows the program's name and icon with it.
inline constexpr const char* applicationId = "app.tessarine.Tessarine";
// The longest wait for the notification service, in milliseconds.
inline constexpr int notifyTimeoutMs = 5000;

// Posts one notification; never throws. Any thread. Title and body are plain
// text: a service that reads markup in bodies gets "&", "<" and ">" escaped.
NotifyOutcome notify(const DesktopNotification& notification);

// Whether a notification service answers on the session bus now (its
// capabilities, within notifyTimeoutMs). Blocks: call it off the GUI thread.
bool notificationServiceAnswers();

}  // namespace stillbrook::platform
