#include "stillbrook/alerts/DesktopAlerts.h"

#include "stillbrook/log/Log.h"
#include "stillbrook/platform/Notifier.h"

namespace stillbrook {

namespace {

void postWith(const DesktopAlerts::Poster& poster, const AlertNote& note) {
    platform::DesktopNotification n{note.title, note.body, "app:" + std::to_string(note.appId)};
    auto outcome = poster(n);
    using Status = platform::NotifyOutcome::Status;
    if (outcome.status == Status::noSessionBus) {
        Log::info("alerts: no session bus, notification not shown");
    } else if (outcome.status == Status::refused) {
        Log::warn("alerts: notification not shown: " + outcome.detail);
    }
}

}  // namespace

void DesktopAlerts::post(const AlertNote& note) {
    postWith(platform::notify, note);
}

RankAlerts::Sink DesktopAlerts::sink() {
    return [](const AlertNote& note) { post(note); };
}

RankAlerts::Sink DesktopAlerts::sink(Poster poster) {
    return [poster = std::move(poster)](const AlertNote& note) { postWith(poster, note); };
}

}  // namespace stillbrook
