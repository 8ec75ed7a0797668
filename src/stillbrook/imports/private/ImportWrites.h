#pragma once
// Writes the readers share, through the query layer.
#include <cstdint>
#include <string>

namespace stillbrook {
class Repo;
}

namespace stillbrook::ImportWrites {

struct AddedKeyword {
    std::int64_t id = 0;
    bool created = false;  // false: the app already had a keyword of that label
};

// Repo::addKeyword, also telling whether a keyword was created, so that the
// summaries count new keywords rather than the phrases handled.
AddedKeyword addKeyword(Repo& repo, std::int64_t app, const std::string& label, const std::string& scope,
                        const std::string& section);

}  // namespace stillbrook::ImportWrites
