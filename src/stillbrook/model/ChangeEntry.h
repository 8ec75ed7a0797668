#pragma once
// One logged change of an app's store listing with its later verdict; one row
// of table `changelog` (whose `cells` column the entry does not carry).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct Row;

struct ChangeEntry {
    std::int64_t id = 0;
    std::int64_t appId = 0;
    std::string date;  // yyyy-MM-dd of the change
    std::string store = "ios";
    std::optional<std::string> locale;
    std::string field;  // "name", "subtitle", "keywords", "screenshot captions" ...
    std::optional<std::string> old;
    std::optional<std::string> new_;  // JSON key and column "new"
    std::optional<std::string> tactic;
    std::string source = "app";  // "app", "user" or "import"
    std::optional<std::int64_t> experimentId;
    bool heldOut = false;
    std::optional<std::string> verdict;  // "worked", "flat" ...; absent until judged
    std::optional<std::string> verdictReason;
    std::optional<std::string> judgedAt;  // yyyy-MM-dd

    bool operator==(const ChangeEntry&) const = default;

    // Reads a row of `changelog`; never fails.
    static ChangeEntry fromRow(const Row& row);

    nlohmann::json toJson() const;
    // Strict: id, appId, date, store, field, source and heldOut are required.
    static std::optional<ChangeEntry> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::ChangeEntry> {
    std::size_t operator()(const stillbrook::ChangeEntry& value) const noexcept;
};
