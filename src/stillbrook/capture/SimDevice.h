#pragma once
// A simulator device and an app installed in it, and which App Store export
// size a picture belongs to.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/composerbase/ComposerSize.h"

namespace stillbrook {

struct SimDevice {
    std::string udid;
    std::string name;
    std::string state{};
    std::string runtime{};
    std::string deviceType{};
    bool available = true;

    bool operator==(const SimDevice&) const = default;
    const std::string& id() const { return udid; }

    bool booted() const { return state == "Booted"; }
    bool isPad() const;
    // The id of the export size this device's screenshots are made for.
    std::optional<std::string> exportSize() const;

    nlohmann::json toJson() const;
    // All six keys required.
    static std::optional<SimDevice> fromJson(const nlohmann::json& json);
};

struct SimApp {
    std::string bundleId;
    std::string name;
    std::optional<std::string> path;

    bool operator==(const SimApp&) const = default;
    const std::string& id() const { return bundleId; }
};

namespace SimSizes {

// The App Store size (not single-image) whose pixels or accepted sizes equal
// these exactly; no tolerance, no swapping of the sides.
std::optional<ComposerSize> match(std::int64_t width, std::int64_t height);

}  // namespace SimSizes

}  // namespace stillbrook
