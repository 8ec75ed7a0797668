#pragma once
// The AI provider and model that one tool call asks for in place of the
// user's defaults (the `ai` argument of the audit and researcher tools).
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace stillbrook {

struct AIOverride {
    std::optional<std::string> provider;
    std::optional<std::string> model;

    AIOverride() = default;
    // From an object: its "provider" and "model", each only when it is text;
    // any other value gives neither.
    explicit AIOverride(const nlohmann::json& value);

    bool operator==(const AIOverride&) const = default;

    // None when neither is set; otherwise an object with the keys that are.
    std::optional<nlohmann::json> dict() const;
};

}  // namespace stillbrook
