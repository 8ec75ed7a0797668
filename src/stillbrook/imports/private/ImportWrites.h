#pragma once
// Writes the readers share, through the query layer.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace stillbrook {
class Database;
class KeywordRows;
}  // namespace stillbrook

namespace stillbrook::ImportWrites {

struct AddedKeyword {
    std::int64_t id = 0;
    bool created = false;  // false: the app already had a keyword of that label
};

// The keywords of one app by label, read once, for readers that add many
// phrases: each phrase is found in a map instead of by a query that scans the
// app's keywords (no index serves a match without letter case), so an import
// costs the same per row however many keywords the app has. It adds as
// KeywordRows::addKeyword does: a label already there (compared without letter
// case) is that keyword, a new one goes last.
//
// Meant for use inside the reader's transactions: refresh() at the start of
// each takes in what other processes added in between, and an entry whose
// keyword was removed or renamed meanwhile is found out when it is used.
class AppKeywords {
public:
    AppKeywords(KeywordRows& keywords, std::int64_t app);

    // Takes in the app's keywords added since the last read.
    void refresh();
    // The keyword of that label, added when the app has none.
    AddedKeyword add(const std::string& label, const std::string& scope, const std::string& section);

private:
    void read(bool all);

    KeywordRows& keywords_;
    std::int64_t app_;
    std::unordered_map<std::string, std::int64_t> ids_;  // label without letter case -> first id
    std::int64_t lastId_ = 0;
    std::int64_t nextSort_ = 1;
};

// Writes that each stand on their own, run a batch at a time in one
// transaction per batch, so that a disk sync is paid per batch rather than
// per write. The first write that throws ends the run: the writes before it,
// in its own batch too, are committed and stay, and its error is thrown.
// `begin` runs at the start of each batch's transaction.
void inBatches(Database& db, const std::vector<std::function<void()>>& writes, std::size_t perBatch,
               const std::function<void()>& begin = {});

}  // namespace stillbrook::ImportWrites
