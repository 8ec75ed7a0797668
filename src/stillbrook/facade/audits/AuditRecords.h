#pragma once
// The values of the audit part's indexing probes.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

// Made-up words, one per locale, and two negative controls.
struct ProbePlan {
    std::map<std::string, std::string> words;  // locale -> word
    std::vector<std::string> controls;
    std::string created;  // day of planning

    bool operator==(const ProbePlan&) const = default;
    nlohmann::json toJson() const;
    // Strict: all three keys are required.
    static std::optional<ProbePlan> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook
