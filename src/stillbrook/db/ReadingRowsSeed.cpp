// Reshaping a seeded demo database for the snapshot mode's screens: readings
// trimmed to one day or to chosen cells, and top apps given their icons.
#include "stillbrook/db/Database.h"
#include "stillbrook/db/ReadingRows.h"
#include "stillbrook/model/CheckRecord.h"

namespace stillbrook {

// Days compare as text, so MAX finds the latest date only while they're stored year first, as in
// 2024-03-09. On an empty table MAX yields NULL.
std::optional<std::string> ReadingRows::newestCheckDay() {
    return db_.scalar("SELECT MAX(day) FROM checks").string();
}

// The bound is exclusive: with day 2024-05-10, a reading of 2024-05-09 goes and one of 2024-05-10
// stays, in every store and storefront.
void ReadingRows::removeChecksBefore(int64_t app, const std::string& day) {
    db_.run("DELETE FROM checks WHERE day < ? AND keyword_id IN (SELECT id FROM keywords WHERE app_id=?)",
            {SQLValue(day), SQLValue(app)});
}

// The keyword id breaks ties in sort, which keeps one keyword's readings together; their order
// within the keyword is not set.
std::vector<CheckRecord> ReadingRows::checksOfApp(int64_t app) {
    std::vector<CheckRecord> checks;
    for (const auto& row :
         db_.query("SELECT c.* FROM checks c JOIN keywords k ON k.id=c.keyword_id WHERE k.app_id=? "
                   "ORDER BY k.sort, k.id",
                   {SQLValue(app)}))
        checks.push_back(CheckRecord::fromRow(row));
    return checks;
}

void ReadingRows::removeCheck(int64_t id) {
    db_.run("DELETE FROM checks WHERE id=?", {SQLValue(id)});
}

// Neither app nor store narrows the search, so same-labelled keywords of several apps compete by
// day alone.
std::optional<std::string> ReadingRows::newestUSTopApps(const std::string& label) {
    auto row = db_.one(
        "SELECT c.top_apps FROM checks c JOIN keywords k ON k.id=c.keyword_id WHERE k.label=? AND "
        "c.storefront='us' ORDER BY c.day DESC LIMIT 1",
        {SQLValue(label)});
    if (!row) return std::nullopt;
    return row->str("top_apps");
}

// The list is complete before it returns, so a caller can pass its ids to setTopApps while walking
// it.
std::vector<std::pair<int64_t, std::optional<std::string>>> ReadingRows::allTopApps() {
    std::vector<std::pair<int64_t, std::optional<std::string>>> out;
    for (const auto& row : db_.query("SELECT id, top_apps FROM checks"))
        if (auto id = row.int_("id")) out.emplace_back(*id, row.str("top_apps"));
    return out;
}

// Only top_apps changes; a stored ratings_proxy is not recomputed.
void ReadingRows::setTopApps(int64_t check, const std::string& topApps) {
    db_.run("UPDATE checks SET top_apps=? WHERE id=?", {SQLValue(topApps), SQLValue(check)});
}

}  // namespace stillbrook
