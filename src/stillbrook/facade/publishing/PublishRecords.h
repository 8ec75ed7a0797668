#pragma once
// The values of the publishing part's App Store Connect and store funnel
// operations.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/asc/ASCRecords.h"
#include "stillbrook/db/StoredRecords.h"

namespace stillbrook {

class ASCClient;

struct ASCAppOfAccount {
    ASCAccount account;
    ASCApp app;
};

struct NextVersion {
    std::optional<ASCVersion> editable;
    std::string next;
    std::optional<std::string> live;
};

struct LinkedASC {
    std::string id;
    std::shared_ptr<ASCClient> client;
};

// The outcome of one funnel pull.
struct FunnelPull {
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
struct FunnelSummary {
    std::string source;
    std::int64_t impressions = 0;
    std::int64_t pageViews = 0;
    std::int64_t pageViewsAfterImpression = 0;
    std::int64_t downloads = 0;

    bool operator==(const FunnelSummary&) const = default;
    std::optional<double> viewRate() const;
    std::optional<double> conversion() const;
};

// "Create an analytics report request for <app> in App Store Connect": what
// starting an app's analytics reports does, without its full stop.
std::string analyticsRequestSentence(const std::string& appName);

}  // namespace stillbrook
