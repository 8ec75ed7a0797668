#pragma once
// The alert hook that every mode connects, the headless ones included: each
// note becomes one desktop notification.
#include <functional>

#include "stillbrook/alerts/RankAlerts.h"
#include "stillbrook/platform/Notifier.h"

namespace stillbrook::DesktopAlerts {

// Posts the note; a click asks to open the app on the alerted app. Without a
// session bus or notification service it writes one log line, shows nothing
// and answers false. Never throws.
bool post(const AlertNote& note);

// post() as the hook that RankAlerts::finishRunAlerts calls.
RankAlerts::Sink sink();

// Shows a notification; platform::notify or a listener's post.
using Poster = std::function<platform::NotifyOutcome(const platform::DesktopNotification&)>;

// The hook posting through the given poster: a process that hears clicks
// (the window) posts through its own connection.
RankAlerts::Sink sink(Poster poster);

}  // namespace stillbrook::DesktopAlerts
