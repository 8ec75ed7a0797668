#pragma once
// One reading of one tracked keyword in one storefront, store and day; one row
// of table `checks` (whose `checked_at` and `source` the record does not carry).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/model/Enums.h"
#include "stillbrook/model/StoreApp.h"

namespace stillbrook {

struct Row;

struct CheckRecord {
    std::int64_t id = 0;  // 0 for a record built for saving
    std::int64_t keywordId = 0;
    std::string storefront;
    std::string store = "ios";  // "ios" or "play"
    std::string day;            // yyyy-MM-dd
    std::string term;           // the phrase actually searched
    std::optional<int> rank;    // 1 for the first result; absent when not found
    int resultsSeen = 0;
    std::optional<int> demand;
    DemandSource demandSource = DemandSource::none;
    std::optional<int> autocomplete;
    std::optional<int> ratingsProxy;
    std::optional<int> difficulty;
    std::optional<Verdict> verdict;
    std::optional<std::string> reason;
    std::vector<StoreApp> topApps;  // result order
    std::optional<int> autocompleteEstimate;
    std::optional<std::string> autocompleteNote;
    std::optional<std::string> note;

    bool operator==(const CheckRecord&) const = default;

    // Whether the reading saw the whole result: no note, or a note without the
    // ranked search's truncation marker (case-sensitive).
    bool matchesComplete() const;

    // Reads a row of `checks`; never fails. A malformed `top_apps` costs only
    // the list of top apps.
    static CheckRecord fromRow(const Row& row);

    nlohmann::json toJson() const;
    // Strict: id, keywordId, storefront, store, day, term, resultsSeen,
    // demandSource and topApps are required; unknown raw values fail.
    static std::optional<CheckRecord> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::CheckRecord> {
    std::size_t operator()(const stillbrook::CheckRecord& value) const noexcept;
};
