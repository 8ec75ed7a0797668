#include "stillbrook/imports/private/ImportWrites.h"

#include <algorithm>
#include <exception>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/KeywordRows.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook::ImportWrites {

AppKeywords::AppKeywords(KeywordRows& keywords, std::int64_t app) : keywords_(keywords), app_(app) {
    read(true);
}

void AppKeywords::refresh() {
    read(false);
}

void AppKeywords::read(bool all) {
    // lower() as SQLite has it: the same match KeywordRows::addKeyword makes. A new
    // row takes an id past every row there, so what was added since the last
    // read lies past the highest id it saw; the rows this reader added itself
    // are read again, which keeps that true when one of them was removed and
    // its id handed out once more.
    keywords_.eachKeywordLabel(app_, all ? std::int64_t(0) : lastId_, [&](KeywordRows::KeywordLabel&& row) {
        if (row.folded) ids_.emplace(*row.folded, row.id);
        lastId_ = std::max(lastId_, row.id);
        nextSort_ = std::max(nextSort_, row.sort + 1);
    });
}

AddedKeyword AppKeywords::add(const std::string& label, const std::string& scope,
                              const std::string& section) {
    const std::string normalised = TextTools::norm(label);
    if (auto it = ids_.find(normalised); it != ids_.end()) {
        // Looked up by id: the keyword may have gone or changed its label
        // since it was read.
        if (keywords_.keywordHasLabel(it->second, app_, normalised)) return {it->second, false};
        ids_.erase(it);
        if (auto other = keywords_.keywordWithLabel(app_, normalised)) {
            ids_.emplace(normalised, *other);
            return {*other, false};
        }
    }
    // The row KeywordRows::addKeyword writes.
    const std::int64_t id = keywords_.insertKeyword(app_, normalised, scope, section, int(nextSort_));
    ids_.emplace(normalised, id);
    ++nextSort_;
    return {id, true};
}

void inBatches(Database& db, const std::vector<std::function<void()>>& writes, std::size_t perBatch,
               const std::function<void()>& begin) {
    for (std::size_t start = 0; start < writes.size(); start += perBatch) {
        std::exception_ptr failure;
        // A failing write is caught inside, so that the transaction commits
        // the writes before it; a failing commit throws its own error.
        db.transaction([&] {
            try {
                if (begin) begin();
                for (std::size_t i = start; i < std::min(writes.size(), start + perBatch); ++i) writes[i]();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace stillbrook::ImportWrites
