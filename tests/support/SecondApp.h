#pragma once
// Tests that track several apps under the one store id the fake stores
// answer for: the app rows make one row of a store id, so a later app of an
// id already held is written here, as a file of an older build could hold it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/db/AppRows.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Enums.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TrackedApp.h"

namespace testsupport {

// The app's id: inserted by the app rows when no row holds the store id,
// else a further row of it.
inline std::int64_t appOfStoreId(stillbrook::Database& db, stillbrook::AppRows& apps, const std::string& name,
                                 const std::string& storeId, stillbrook::AppKind kind,
                                 const std::vector<std::string>& markets, const std::string& brief,
                                 const std::optional<std::string>& iconURL = std::nullopt) {
    if (!apps.app(storeId))
        return apps.insertApp(name, storeId, kind, markets, brief, std::nullopt, std::nullopt, std::nullopt,
                              iconURL);
    return db.run(
        "INSERT INTO apps(store_id,name,kind,markets,brief,icon_url,sort,created) "
        "VALUES(?,?,?,?,?,?,(SELECT COALESCE(MAX(sort),0)+1 FROM apps),?)",
        {storeId, name, std::string(stillbrook::toRaw(kind)), stillbrook::JSON::encode(markets), brief,
         iconURL, stillbrook::Clock::nowISO()});
}

}  // namespace testsupport
