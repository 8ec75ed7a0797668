#pragma once
// A screenshot set: the shots of one app with their texts and screens per
// language, the chosen export sizes, template and colour overrides.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct ShotText {
    std::string caption;
    std::string subcaption;
    std::string figure;
    std::string figureLabel;
    std::string tag;
    std::optional<std::string> screen;
    std::optional<std::string> screenIpad;
    std::optional<std::string> label;

    bool operator==(const ShotText&) const = default;
    bool isEmpty() const { return caption.empty() && subcaption.empty() && !screen; }
    nlohmann::json toJson() const;
    static std::optional<ShotText> fromJson(const nlohmann::json& json);
};

struct ShotOptions {
    std::map<std::string, std::string> colors;
    std::optional<std::vector<double>> crop;

    bool operator==(const ShotOptions&) const = default;
    nlohmann::json toJson() const;
    static std::optional<ShotOptions> fromJson(const nlohmann::json& json);
};

struct Shot {
    std::int64_t id = 0;
    std::int64_t position = 0;
    std::optional<std::string> template_{};
    ShotOptions options{};
    std::map<std::string, ShotText> texts{};

    bool operator==(const Shot&) const = default;
};

struct ShotSet {
    std::int64_t id = 0;
    std::int64_t appId = 0;
    std::string name = "Main";
    std::string template_ = "bold";
    ShotOptions options;
    std::vector<std::string> locales;
    std::vector<std::string> sizes;
    std::vector<Shot> shots;
    std::string updated;

    static constexpr int maxShots = 10;

    bool operator==(const ShotSet&) const = default;
    std::string templateId(const Shot& shot) const { return shot.template_ ? *shot.template_ : template_; }
    std::map<std::string, std::string> overrides(const Shot& shot) const;
    // The id of a shot not stored yet: below 1, which the store takes for a
    // new row, and unlike every other id in the set, so that a shot added
    // while a save is on its way can be picked, edited or removed alone.
    std::int64_t newShotId() const;
};

}  // namespace stillbrook
