#include "stillbrook/db/WrenlowSettings.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "stillbrook/model/JSON.h"

namespace stillbrook {

namespace {

template <typename T>
bool readString(const nlohmann::json& json, const char* key, T& out) {
    auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return false;
    out = it->template get<std::string>();
    return true;
}

// A JSON integer (a number without a fraction, or an integral one written
// with a fraction), within the range of int. The range is checked before any
// conversion: 1e300 or 2^64-1 is no int.
bool readInt(const nlohmann::json& json, const char* key, int& out) {
    auto it = json.find(key);
    if (it == json.end()) return false;
    std::optional<int> value = JSON::fromTree<int>(*it);
    if (!value) return false;
    out = *value;
    return true;
}

bool readStringList(const nlohmann::json& json, const char* key, std::vector<std::string>& out) {
    auto it = json.find(key);
    if (it == json.end() || !it->is_array()) return false;
    std::vector<std::string> list;
    for (const auto& e : *it) {
        if (!e.is_string()) return false;
        list.push_back(e.get<std::string>());
    }
    out = std::move(list);
    return true;
}

}  // namespace

bool WrenlowSettings::usesAPIKey(const std::string& provider) const {
    if (!aiKeyMode) return false;
    auto it = aiKeyMode->find(provider);
    return it != aiKeyMode->end() && it->second;
}

nlohmann::json WrenlowSettings::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["aiProvider"] = aiProvider;
    json["aiModels"] = aiModels;
    json["aiParallel"] = aiParallel;
    json["defaultMarkets"] = defaultMarkets;
    json["checkSpeed"] = std::string(toRaw(checkSpeed));
    json["autoCheck"] = std::string(toRaw(autoCheck));
    json["boardMetrics"] = boardMetrics;
    json["details"] = details;
    json["pushThreshold"] = pushThreshold;
    json["launchAgent"] = launchAgent;
    if (aiKeyMode) json["aiKeyMode"] = *aiKeyMode;
    return json;
}

std::optional<WrenlowSettings> WrenlowSettings::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    WrenlowSettings s;
    if (!readString(json, "aiProvider", s.aiProvider)) return std::nullopt;

    auto models = json.find("aiModels");
    if (models == json.end() || !models->is_object()) return std::nullopt;
    s.aiModels.clear();
    for (const auto& [key, value] : models->items()) {
        if (!value.is_string()) return std::nullopt;
        s.aiModels[key] = value.get<std::string>();
    }

    if (!readInt(json, "aiParallel", s.aiParallel)) return std::nullopt;
    if (!readStringList(json, "defaultMarkets", s.defaultMarkets)) return std::nullopt;

    // A value of an enumeration this build does not know (a newer build's
    // choice) reads as the setting's default; the stored text stays for the
    // build that wrote it (the settings rows keep it when a change leaves the setting).
    std::string raw;
    if (!readString(json, "checkSpeed", raw)) return std::nullopt;
    if (auto speed = checkSpeedFromRaw(raw)) s.checkSpeed = *speed;

    if (!readString(json, "autoCheck", raw)) return std::nullopt;
    if (auto autoCheck = fromRaw<AutoCheck>(raw)) s.autoCheck = *autoCheck;

    if (!readStringList(json, "boardMetrics", s.boardMetrics)) return std::nullopt;
    if (!readString(json, "details", s.details)) return std::nullopt;
    if (!readInt(json, "pushThreshold", s.pushThreshold)) return std::nullopt;

    auto agent = json.find("launchAgent");
    if (agent == json.end() || !agent->is_boolean()) return std::nullopt;
    s.launchAgent = agent->get<bool>();

    auto keyMode = json.find("aiKeyMode");
    if (keyMode != json.end() && !keyMode->is_null()) {
        if (!keyMode->is_object()) return std::nullopt;
        std::map<std::string, bool> modes;
        for (const auto& [key, value] : keyMode->items()) {
            if (!value.is_boolean()) return std::nullopt;
            modes[key] = value.get<bool>();
        }
        s.aiKeyMode = std::move(modes);
    }
    return s;
}

}  // namespace stillbrook

std::size_t std::hash<stillbrook::WrenlowSettings>::operator()(
    const stillbrook::WrenlowSettings& value) const noexcept {
    // The system's own writer: it never throws, and text that is not UTF-8
    // is written with replacement characters.
    return std::hash<std::string>{}(stillbrook::JSON::write(value.toJson()));
}
