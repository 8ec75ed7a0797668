#pragma once
// The values of the facade's listing-audit operations.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/publishing/PublishWork.h"

namespace stillbrook {

// The outcome of one funnel pull.
struct PublishWork::FunnelPull {
    std::vector<std::string> reports;
    std::int64_t instances = 0;
    std::int64_t skipped = 0;
    std::int64_t rows = 0;
    std::optional<std::string> latestDay;

    bool operator==(const FunnelPull&) const = default;
    // "Read 3 report days (140 rows), data through 2025-01-30", or
    // "Nothing new from App Store Connect (3 report days already read)".
    std::string text() const;
};

// The funnel of one source type over a period.
struct PublishWork::FunnelSummary {
    std::string source;
    std::int64_t impressions = 0;
    std::int64_t pageViews = 0;
    std::int64_t pageViewsAfterImpression = 0;
    std::int64_t downloads = 0;

    bool operator==(const FunnelSummary&) const = default;
    std::optional<double> viewRate() const;
    std::optional<double> conversion() const;
};

// Made-up words, one per locale, and two negative controls.
struct AuditWork::ProbePlan {
    std::map<std::string, std::string> words;  // locale -> word
    std::vector<std::string> controls;
    std::string created;  // day of planning

    bool operator==(const ProbePlan&) const = default;
    nlohmann::json toJson() const;
    // Strict: all three keys are required.
    static std::optional<ProbePlan> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook
