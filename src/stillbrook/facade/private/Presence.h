#pragma once
// A call on an app or a keyword that is not there (never added, or removed
// by another window, agent or process) is turned down in one sentence before
// anything is written or started, never answered as done nor in the words of
// the database's refused reference.
#include <cstdint>
#include <string>

#include "stillbrook/db/RowStores.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/MissingRow.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook::facade {

inline MissingRowError noApp(std::int64_t id, const std::string& unchanged = "Nothing was changed.") {
    return MissingRowError("app", id, unchanged);
}

inline MissingRowError noKeyword(std::int64_t id, const std::string& unchanged = "Nothing was changed.") {
    return MissingRowError("keyword", id, unchanged);
}

inline MissingRowError noFolder(std::int64_t id, const std::string& unchanged = "Nothing was changed.") {
    return MissingRowError("folder", id, unchanged);
}

// The app's row; a RefusalError when there is none.
inline TrackedApp appThere(AppRows& apps, std::int64_t id,
                           const std::string& unchanged = "Nothing was changed.") {
    auto app = apps.app(id);
    if (!app) throw noApp(id, unchanged);
    return std::move(*app);
}

// The keyword's row; a RefusalError when there is none.
inline Keyword keywordThere(KeywordRows& keywords, std::int64_t id,
                            const std::string& unchanged = "Nothing was changed.") {
    auto keyword = keywords.keyword(id);
    if (!keyword) throw noKeyword(id, unchanged);
    return std::move(*keyword);
}

}  // namespace stillbrook::facade
