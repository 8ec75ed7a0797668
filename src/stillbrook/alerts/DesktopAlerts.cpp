#include "stillbrook/alerts/DesktopAlerts.h"

#include "stillbrook/log/Log.h"
#include "stillbrook/platform/Notifier.h"

namespace stillbrook {

void DesktopAlerts::post(const AlertNote& note) {
    platform::DesktopNotification n{note.title, note.body, "app:" + std::to_string(note.appId)};
    auto outcome = platform::notify(n);
    using Status = platform::NotifyOutcome::Status;
    if (outcome.status == Status::noSessionBus) {
        Log::info("alerts: no session bus, notification not shown");
    } else if (outcome.status == Status::refused) {
        Log::warn("alerts: notification not shown: " + outcome.detail);
    }
}

RankAlerts::Sink DesktopAlerts::sink() {
    return [](const AlertNote& note) { post(note); };
}

}  // namespace stillbrook
