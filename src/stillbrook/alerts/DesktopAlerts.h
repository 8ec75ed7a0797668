#pragma once
// The alert hook that every mode connects, the headless ones included: each
// note becomes one desktop notification.
#include "stillbrook/alerts/RankAlerts.h"

namespace stillbrook::DesktopAlerts {

// Posts the note; a click asks to open the app on the alerted app. Without a
// session bus it writes one log line and shows nothing. Never throws.
void post(const AlertNote& note);

// post() as the hook that RankAlerts::finishRunAlerts calls.
RankAlerts::Sink sink();

}  // namespace stillbrook::DesktopAlerts
