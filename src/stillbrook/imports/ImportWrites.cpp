#include "stillbrook/imports/private/ImportWrites.h"

#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook::ImportWrites {

AddedKeyword addKeyword(Repo& repo, std::int64_t app, const std::string& label, const std::string& scope,
                        const std::string& section) {
    // The same match Repo::addKeyword makes before it inserts.
    const bool existed = repo.db()
                             .one("SELECT id FROM keywords WHERE app_id=? AND lower(label)=?",
                                  {app, TextTools::norm(label)})
                             .has_value();
    const std::int64_t id = repo.addKeyword(app, label, scope, section, std::nullopt);
    return {id, !existed};
}

}  // namespace stillbrook::ImportWrites
