#include "stillbrook/alerts/DesktopAlerts.h"

#include "stillbrook/log/Log.h"
#include "stillbrook/platform/Notifier.h"

namespace stillbrook {

namespace {

bool postWith(const DesktopAlerts::Poster& poster, const AlertNote& note) {
    platform::DesktopNotification n{note.title, note.body, "app:" + std::to_string(note.appId)};
    auto outcome = poster(n);
    using Status = platform::NotifyOutcome::Status;
    if (outcome.status == Status::noSessionBus) {
        Log::info("alerts: no session bus, notification not shown");
    } else if (outcome.status == Status::refused) {
        Log::warn("alerts: notification not shown: " + outcome.detail);
    }
    return outcome.status == Status::posted;
}

}  // namespace

bool DesktopAlerts::post(const AlertNote& note) {
    return postWith(platform::notify, note);
}

RankAlerts::Sink DesktopAlerts::sink() {
    return [](const AlertNote& note) { return post(note); };
}

RankAlerts::Sink DesktopAlerts::sink(Poster poster) {
    return [poster = std::move(poster)](const AlertNote& note) { return postWith(poster, note); };
}

}  // namespace stillbrook
