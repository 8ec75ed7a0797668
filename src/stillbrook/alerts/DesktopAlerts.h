#pragma once
// The alert hook that every mode connects, the headless ones included: each
// note becomes one desktop notification.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "stillbrook/alerts/RankAlerts.h"
#include "stillbrook/platform/Notifier.h"

namespace stillbrook::DesktopAlerts {

// Posts the note (the title as the summary, the body as it is: the poster
// escapes it for a service that reads markup); a click asks to open the
// alerted app and store. Writes "alert posted for app 7: 3 change(s)"; without
// a session bus or notification service it writes one INFO line instead,
// shows nothing and answers false. Never throws.
bool post(const AlertNote& note);

// What a click on an alert opens: "app:7" for the App Store, "app:7/play"
// for Google Play, followed by "?db=" and the database the alert is about
// when one is given (and is UTF-8, as a notification's texts must be): the
// click may reach a window open on another database, or start one.
std::string openTarget(std::int64_t appId, const std::string& store, const std::string& database = {});
struct Target {
    std::int64_t appId = 0;
    std::string store = "ios";
    // The database the app is in; empty for a target that names none (the
    // receiving window's own).
    std::string database;
    bool operator==(const Target&) const = default;
};
// The app, store and database of an open target; none for anything else.
std::optional<Target> parseTarget(std::string_view target);

// post() as the hook that RankAlerts::finishRunAlerts calls.
RankAlerts::Sink sink();

// Shows a notification; platform::notify or a listener's post.
using Poster = std::function<platform::NotifyOutcome(const platform::DesktopNotification&)>;

// The hook posting through the given poster: a process that hears clicks
// (the window) posts through its own connection. Each click names
// `database`, the one the alerts come from.
RankAlerts::Sink sink(Poster poster, std::string database = {});

}  // namespace stillbrook::DesktopAlerts
