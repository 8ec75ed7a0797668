#pragma once
// Desktop notifications: the freedesktop Notifications service on the
// session bus (user notifications on macOS). Works without a window, so the
// background check can notify too.
#include <cstdint>
#include <optional>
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
// The service reports a click only to the connection that posted, so only a
// process that keeps it open (the window's listener) hears it.
NotifyOutcome notify(const DesktopNotification& notification);

// The desktop's own way of notifying for an application by its id, where
// the desktop has one (org.gtk.Notifications, which GNOME's shell serves): a
// click asks the application `applicationId` for its "open" action with the
// note's openTarget (org.freedesktop.Application.ActivateAction, which the
// bus answers by starting the application when none runs), so the click
// reaches the window whichever process posted, and after that process has
// ended. Without such a service, or when it refuses the note, it posts as
// notify() does. Never throws; any thread.
NotifyOutcome notifyApplication(const DesktopNotification& notification);
// Only that way: the posted outcome, or none where the desktop has no such
// service or refuses the note (and nothing was shown).
std::optional<NotifyOutcome> notifyByApplication(const DesktopNotification& notification);

// The bus name and object path of the desktop's notifications by application.
inline constexpr const char* applicationNotificationsName = "org.gtk.Notifications";
inline constexpr const char* applicationNotificationsPath = "/org/gtk/Notifications";

// Whether a notification service answers on the session bus now (its
// capabilities, within notifyTimeoutMs). Blocks: call it off the GUI thread.
bool notificationServiceAnswers();

}  // namespace stillbrook::platform
