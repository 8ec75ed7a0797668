// The keyword lookups of the imports: labels compared without letter case as
// SQLite's lower() has it, the same match addKeyword makes.
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook {

void Repo::eachKeywordLabel(int64_t app, int64_t afterId, const std::function<void(KeywordLabel&&)>& visit) {
    db_.each(
        "SELECT id, lower(label) AS folded, sort FROM keywords WHERE app_id=? AND id>? ORDER BY id",
        {app, afterId}, [&](Row&& row) {
            visit(KeywordLabel{row.int_("id").value_or(0), row.str("folded"), row.int_("sort").value_or(0)});
        });
}

bool Repo::keywordHasLabel(int64_t id, int64_t app, const std::string& folded) {
    return db_.one("SELECT 1 FROM keywords WHERE id=? AND app_id=? AND lower(label)=?", {id, app, folded})
        .has_value();
}

std::optional<int64_t> Repo::keywordWithLabel(int64_t app, const std::string& folded) {
    auto row =
        db_.one("SELECT id FROM keywords WHERE app_id=? AND lower(label)=? ORDER BY id", {app, folded});
    if (!row) return std::nullopt;
    return row->int_("id").value_or(0);
}

int64_t Repo::insertKeyword(int64_t app, const std::string& label, const std::string& scope,
                            const std::string& section, int sort) {
    // The imports hand over labels in their stored form already; the rule is
    // the one every other add meets, so no form of a label passes here alone.
    return db_.run("INSERT INTO keywords(app_id,label,scope,section,why,created,sort) VALUES(?,?,?,?,?,?,?)",
                   {app, Keyword::storedLabel(label), scope, section, SQLValue(), Clock::nowISO(), sort});
}

}  // namespace stillbrook
