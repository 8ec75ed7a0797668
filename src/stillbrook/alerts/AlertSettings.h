#pragma once
// The user's rank-alert preferences, stored as JSON under "alerts.settings".
#include <array>
#include <optional>
#include <set>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/alerts/RankChange.h"

namespace stillbrook {

struct AlertSettings {
    bool enabled = false;
    int moveThreshold = 10;
    bool top10 = true;
    bool moves = true;
    bool competitors = true;

    // The move thresholds the settings screen offers.
    static constexpr std::array<int, 4> thresholds{3, 5, 10, 20};

    // The kinds of change the switches select; `enabled` takes no part.
    std::set<RankChange::Kind> kinds() const;

    bool operator==(const AlertSettings&) const = default;

    nlohmann::json toJson() const;
    // Any subset of the keys; a missing key takes its default and a threshold
    // below 1 reads as 1. A present key of the wrong type fails the whole value.
    static std::optional<AlertSettings> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook
