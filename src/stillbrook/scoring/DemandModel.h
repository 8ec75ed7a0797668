#pragma once
// The autocomplete walk (what the store's search hints offered while a phrase
// was typed prefix by prefix) and the calibrated model that turns it into a
// demand estimate on Apple's popularity scale.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct AutocompleteWalk {
    struct Step {
        std::string prefix;
        std::vector<std::string> hints;

        bool operator==(const Step&) const = default;
        nlohmann::json toJson() const;
        static std::optional<Step> fromJson(const nlohmann::json& json);
    };

    struct Features {
        bool suggested = false;
        std::optional<std::int64_t> prefixChars;
        std::optional<std::int64_t> position;
        bool partialOnly = false;
        std::int64_t extensions = 0;

        bool operator==(const Features&) const = default;
        nlohmann::json toJson() const;
        static std::optional<Features> fromJson(const nlohmann::json& json);
    };

    struct Anchors {
        std::optional<std::int64_t> upper;
        std::optional<std::string> upperTerm;
        std::optional<std::int64_t> lower;
        std::optional<std::string> lowerTerm;

        bool operator==(const Anchors&) const = default;
        nlohmann::json toJson() const;
        static std::optional<Anchors> fromJson(const nlohmann::json& json);
    };

    std::string phrase;
    std::vector<Step> steps;

    bool operator==(const AutocompleteWalk&) const = default;

    // The raw autocomplete score of the phrase and steps.
    std::int64_t raw() const;
    Features features() const;
    // Bounds from hints of known popularity: `known` gets a hint in its norm
    // form and answers its popularity, or nothing. Called once per candidate
    // visited, on the caller's thread.
    Anchors anchors(const std::function<std::optional<std::int64_t>(const std::string&)>& known) const;

    nlohmann::json toJson() const;
    static std::optional<AutocompleteWalk> fromJson(const nlohmann::json& json);
};

struct DemandCalibration {
    struct Estimate {
        std::int64_t value = 0;
        std::string note;

        bool operator==(const Estimate&) const = default;
        nlohmann::json toJson() const;
        static std::optional<Estimate> fromJson(const nlohmann::json& json);
    };

    std::string id;
    std::vector<double> withChart;
    std::vector<double> withoutChart;

    bool operator==(const DemandCalibration&) const = default;

    // The built-in calibration "2026-10-26".
    static const DemandCalibration& current();

    // Anchors are given exactly when the market has a stored weekly chart,
    // even when all four of their fields are absent.
    Estimate estimate(const AutocompleteWalk::Features& features, std::int64_t top10Ratings,
                      const std::optional<AutocompleteWalk::Anchors>& anchors) const;
    static std::string note(const AutocompleteWalk::Features& features,
                            const std::optional<AutocompleteWalk::Anchors>& anchors);

    nlohmann::json toJson() const;
    static std::optional<DemandCalibration> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::AutocompleteWalk::Step> {
    std::size_t operator()(const stillbrook::AutocompleteWalk::Step& value) const noexcept;
};

template <>
struct std::hash<stillbrook::AutocompleteWalk::Features> {
    std::size_t operator()(const stillbrook::AutocompleteWalk::Features& value) const noexcept;
};

template <>
struct std::hash<stillbrook::AutocompleteWalk::Anchors> {
    std::size_t operator()(const stillbrook::AutocompleteWalk::Anchors& value) const noexcept;
};

template <>
struct std::hash<stillbrook::AutocompleteWalk> {
    std::size_t operator()(const stillbrook::AutocompleteWalk& value) const noexcept;
};

template <>
struct std::hash<stillbrook::DemandCalibration> {
    std::size_t operator()(const stillbrook::DemandCalibration& value) const noexcept;
};

template <>
struct std::hash<stillbrook::DemandCalibration::Estimate> {
    std::size_t operator()(const stillbrook::DemandCalibration::Estimate& value) const noexcept;
};
