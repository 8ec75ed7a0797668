/*
 * Turns the alert switches into the set of change kinds to look for, and carries the settings to
 * and from JSON. Reading fills a fresh value key by key and asks the reader only once, at the end,
 * whether every key was acceptable, so no half-read settings get out.
 */
#include "stillbrook/alerts/AlertSettings.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "stillbrook/model/JSON.h"

namespace stillbrook {

std::set<RankChange::Kind> AlertSettings::kinds() const {
    using K = RankChange::Kind;
    std::set<K> out;
    if (top10) out.insert({K::enteredTop10, K::leftTop10});
    if (moves) out.insert({K::movedUp, K::movedDown});
    if (competitors) out.insert(K::overtaken);
    return out;
}

nlohmann::json AlertSettings::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "enabled", enabled);
    JSON::put(j, "moveThreshold", moveThreshold);
    JSON::put(j, "top10", top10);
    JSON::put(j, "moves", moves);
    JSON::put(j, "competitors", competitors);
    return j;
}

std::optional<AlertSettings> AlertSettings::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    AlertSettings s;
    s.enabled = r.value<bool>("enabled", false);
    // Only the lower end is bounded: 0 or -5 becomes 1, while 7 stays 7 although the settings
    // screen does not offer it.
    s.moveThreshold = std::max(1, r.value<int>("moveThreshold", 10));
    s.top10 = r.value<bool>("top10", true);
    s.moves = r.value<bool>("moves", true);
    s.competitors = r.value<bool>("competitors", true);
    if (!r.ok()) return std::nullopt;
    return s;
}

}  // namespace stillbrook
