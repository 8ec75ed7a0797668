#pragma once
// The app-wide settings record, stored as one JSON text under the settings
// key "app". A stored record is read in full or not at all: any missing or
// mistyped required value gives every default. A value of an enumeration
// this build does not know reads as that setting's default alone.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/markets/CheckSpeed.h"
#include "stillbrook/model/Enums.h"

namespace stillbrook {

struct WrenlowSettings {
    std::string aiProvider = "claude";
    std::map<std::string, std::string> aiModels{
        {"claude", ""}, {"codex", ""}, {"opencode", ""}, {"ollama", "llama3.1"}};
    int aiParallel = 2;
    std::vector<std::string> defaultMarkets{"us", "gb", "de"};
    CheckSpeed checkSpeed = CheckSpeed::normal;
    AutoCheck autoCheck = AutoCheck::weekly;
    std::vector<std::string> boardMetrics{"rank", "demand", "difficulty"};
    std::string details = "click";
    int pushThreshold = 25;
    bool launchAgent = false;
    // Per provider key: whether it runs with an API key instead of its own
    // sign-in. Absent, or a provider missing from it, means no.
    std::optional<std::map<std::string, bool>> aiKeyMode;

    bool operator==(const WrenlowSettings&) const = default;

    bool usesAPIKey(const std::string& provider) const;

    // All ten required keys, and aiKeyMode only when present.
    nlohmann::json toJson() const;
    // Strict: nullopt when a required key is missing, null or mistyped, or
    // when aiKeyMode has another shape. A text that is no raw value of its
    // enumeration (one a newer build may write) gives that field's default.
    static std::optional<WrenlowSettings> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::WrenlowSettings> {
    std::size_t operator()(const stillbrook::WrenlowSettings& value) const noexcept;
};
