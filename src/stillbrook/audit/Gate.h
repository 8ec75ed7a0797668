#pragma once
// One finding of publish planning: a level ("block": the plan must not be
// executed; "warn": a risk to look at; "info": a plain statement) and one or
// more whole sentences, per-locale ones beginning with the locale and ":".
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct Gate {
    std::string level;
    std::string message;

    bool operator==(const Gate&) const = default;

    // The level followed directly by the message.
    std::string id() const { return level + message; }

    nlohmann::json toJson() const;
    static std::optional<Gate> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::Gate> {
    std::size_t operator()(const stillbrook::Gate& g) const noexcept;
};
