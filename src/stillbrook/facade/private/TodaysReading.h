#pragma once
// Today's stored reading of a cell written by a check (not by an import):
// what an unforced single check returns instead of asking the store again.
#include <optional>
#include <string>

#include "stillbrook/db/Database.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/CheckRecord.h"

namespace stillbrook::facade {

inline std::optional<CheckRecord> todaysReading(Database& db, const Wrenlow::CheckTarget& target,
                                                const std::string& store, const std::string& day) {
    auto row = db.one("SELECT * FROM checks WHERE keyword_id=? AND storefront=? AND store=? AND day=? AND "
                      "source='check'",
                      {target.keyword.id, target.storefront, store, day});
    if (!row) return std::nullopt;
    return CheckRecord::fromRow(*row);
}

}  // namespace stillbrook::facade
