#pragma once
// Helpers of the single checks and the run driver.
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/db/Repo.h"
#include "stillbrook/facade/CheckWork.h"
#include "stillbrook/model/CheckRecord.h"

namespace stillbrook::facade {

// Today's stored reading of a cell written by a check (not by an import):
// what an unforced single check returns instead of asking the store again.
inline std::optional<CheckRecord> todaysReading(Repo& repo, const CheckWork::CheckTarget& target,
                                                const std::string& store, const std::string& day) {
    return repo.checkOfDay(target.keyword.id, target.storefront, store, day);
}

// A new reading of the cell in the store for the day; the check fills the rest.
inline CheckRecord newReading(const CheckWork::CheckTarget& target, const std::string& store,
                              const std::string& day) {
    CheckRecord record;
    record.keywordId = target.keyword.id;
    record.storefront = target.storefront;
    record.store = store;
    record.day = day;
    record.term = target.phrase;
    return record;
}

// The search's notes as one line, " · " between them; none without notes.
inline std::optional<std::string> joinedNotes(const std::vector<std::string>& notes) {
    if (notes.empty()) return std::nullopt;
    std::string out;
    for (const auto& note : notes) out += (out.empty() ? "" : " \u00b7 ") + note;
    return out;
}

}  // namespace stillbrook::facade
