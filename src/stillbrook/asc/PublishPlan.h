#pragma once
// The records that pass between publish planning and execution: the plan
// (which version, which localization gets which field change, which checks
// were raised, which locales are held out) with its JSON form, as the
// optimize screen and the MCP server show it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/audit/Gate.h"
#include "stillbrook/model/RawEnum.h"

namespace stillbrook {

// One field of one localization that will change; `old` is shown, never sent.
struct FieldChange {
    std::string field;  // App Store Connect attribute name
    std::optional<std::string> old;
    std::string new_;  // "new" in JSON

    bool operator==(const FieldChange&) const = default;

    nlohmann::json toJson() const;
    static std::optional<FieldChange> fromJson(const nlohmann::json& json);
};

// All changes of one target in one locale.
struct PlannedWrite {
    enum class Target { versionLocalization, appInfoLocalization };

    Target target = Target::versionLocalization;
    std::string locale;
    // The localization found while planning; "copy" for a version write whose
    // locale the new version will copy from the live one; absent: create.
    std::optional<std::string> existingId;
    std::vector<FieldChange> changes;
    bool heldOut = false;

    bool operator==(const PlannedWrite&) const = default;

    // target raw value + "|" + locale.
    std::string id() const;

    nlohmann::json toJson() const;
    static std::optional<PlannedWrite> fromJson(const nlohmann::json& json);
};

struct PublishPlan {
    std::string ascAppId;
    std::optional<std::string> versionId;
    std::string versionString;
    bool createVersion = false;
    std::optional<std::string> appInfoId;
    std::vector<PlannedWrite> writes;
    std::vector<Gate> gates;
    std::vector<std::string> holdoutLocales;
    std::optional<std::int64_t> appId;
    std::optional<std::string> appName;
    bool preview = false;

    PublishPlan() = default;
    // The first eight fields; appId and appName absent, preview false.
    PublishPlan(std::string ascAppId, std::optional<std::string> versionId, std::string versionString,
                bool createVersion, std::optional<std::string> appInfoId, std::vector<PlannedWrite> writes,
                std::vector<Gate> gates, std::vector<std::string> holdoutLocales);

    bool operator==(const PublishPlan&) const = default;

    // Some gate has exactly the level "block".
    bool blocked() const;
    // Changes of the writes that are not held out.
    std::int64_t changeCount() const;

    nlohmann::json toJson() const;
    static std::optional<PublishPlan> fromJson(const nlohmann::json& json);
};

template <>
struct RawCases<PlannedWrite::Target> {
    static constexpr std::array<std::pair<PlannedWrite::Target, std::string_view>, 2> list{{
        {PlannedWrite::Target::versionLocalization, "versionLocalization"},
        {PlannedWrite::Target::appInfoLocalization, "appInfoLocalization"},
    }};
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::FieldChange> {
    std::size_t operator()(const stillbrook::FieldChange& c) const noexcept;
};
template <>
struct std::hash<stillbrook::PlannedWrite> {
    std::size_t operator()(const stillbrook::PlannedWrite& w) const noexcept;
};
template <>
struct std::hash<stillbrook::PublishPlan> {
    std::size_t operator()(const stillbrook::PublishPlan& p) const noexcept;
};
