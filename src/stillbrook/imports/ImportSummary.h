#pragma once
// What one import read and wrote: the counts, notes on what was left out, and
// the one sentence the user or agent sees afterwards.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct ImportSummary {
    std::int64_t rows = 0;         // input rows or lines looked at
    std::int64_t apps = 0;         // tracked apps created
    std::int64_t keywords = 0;     // keywords created
    std::int64_t checks = 0;       // rank readings written
    std::int64_t instruments = 0;  // outside readings written
    std::int64_t changes = 0;      // listing-change entries written
    std::int64_t skipped = 0;      // input rows or lines left out
    std::vector<std::string> notes;

    bool operator==(const ImportSummary&) const = default;

    // "Imported 3 keywords, 40 readings, 2 skipped", or "Nothing imported".
    // Rows and notes never show.
    std::string text() const;

    // Adds the other's counts and appends its notes.
    void merge(const ImportSummary& other);

    nlohmann::json toJson() const;
    // Strict: all eight keys are required, the counts as integers.
    static std::optional<ImportSummary> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::ImportSummary> {
    std::size_t operator()(const stillbrook::ImportSummary& value) const noexcept;
};
