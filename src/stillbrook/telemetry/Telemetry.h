#pragma once
// The usage-sharing switch and the one road of usage events. Sharing is on
// until the user switches it off. The core never talks to a reporting service:
// the application installs a sink (where events go) and a change hook (told
// when the switch changes); until then every event is dropped.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "stillbrook/telemetry/TelemetryEvent.h"

namespace stillbrook::platform {
class UserDefaults;
}

namespace stillbrook::Telemetry {

inline constexpr std::string_view enabledKey = "telemetry.share";
inline constexpr std::string_view lastBuildKey = "telemetry.lastBuild";

using Sink =
    std::function<void(const std::string& name, const std::map<std::string, std::string>& parameters)>;
using ChangeHook = std::function<void(bool on)>;

// The store of the switch and the last build: the user's standard store
// unless replaced (tests give each case its own).
std::shared_ptr<platform::UserDefaults> defaults();
void setDefaults(std::shared_ptr<platform::UserDefaults> store);

// Whether the user shares usage: the flag stored under enabledKey; true when
// nothing is stored there or what is stored is not a flag.
bool enabled();
// Stores the flag, then calls the change hook (outside the lock) with it.
void setEnabled(bool on);

Sink sink();
void setSink(Sink sink);
// Installs the change hook, replacing any earlier one; an empty one removes it.
void setOnChange(ChangeHook hook);

// Hands the event to the sink while the user shares usage; else, or without
// a sink, drops it. Never fails.
void send(const TelemetryEvent& event) noexcept;

// Records the running build number; true only when a lower one was recorded
// before (an update was installed since the last start).
bool noteBuild(std::int64_t build);

// The range label of a cell count: "0", "1-10", "11-50", "51-200",
// "201-1000", "over_1000"; negative counts give "0".
std::string bucket(std::int64_t count);
// "apikey" when the provider runs on the user's own key, the provider when it
// is one of the known tools, else "other".
std::string provider(std::string_view provider, bool apiKey);
// Every value each parameter key may carry.
const std::map<std::string, std::set<std::string>>& allowedValues();

}  // namespace stillbrook::Telemetry
