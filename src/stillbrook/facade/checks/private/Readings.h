#pragma once
// Helpers of the single checks and the run driver.
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/PlainError.h"

namespace stillbrook {

// What a run reads once for all its cells: a change made meanwhile applies
// to the next run. Every cell's coverage is judged by the app's listings and
// index probes, which a run does not change.
struct CheckWork::RunReads {
    WrenlowSettings settings;
    std::map<std::string, Listing> listings;
    std::vector<ProbeReading> probes;

    // Absent when they cannot be read (logged): each cell then reads them
    // itself, as a cell checked alone does, and the work goes on.
    static std::optional<RunReads> of(ListingRows& listings, std::int64_t appId, WrenlowSettings settings) {
        try {
            return RunReads{std::move(settings), listings.listings(appId), listings.probes(appId)};
        } catch (const std::exception& error) {
            Log::warn("the listings and probes of app " + std::to_string(appId) +
                      " not read for its run; each cell reads them: " + PlainError::describe(error));
            return std::nullopt;
        }
    }
    static const RunReads* given(const std::optional<RunReads>& reads) { return reads ? &*reads : nullptr; }
};

}  // namespace stillbrook

namespace stillbrook::facade {

// Today's stored reading of a cell written by a check (not by an import):
// what an unforced single check returns instead of asking the store again.
inline std::optional<CheckRecord> todaysReading(ReadingRows& readings, const CheckWork::CheckTarget& target,
                                                const std::string& store, const std::string& day) {
    return readings.checkOfDay(target.keyword.id, target.storefront, store, day);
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
