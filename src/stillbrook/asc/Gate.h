#pragma once
// One check of a publish plan: a level ("block", or a warning level such as
// "warn") and one sentence for the user.
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct Gate {
    std::string level;
    std::string message;

    bool operator==(const Gate&) const = default;

    nlohmann::json toJson() const;
    static std::optional<Gate> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook
