#pragma once
// A row named by a call that is not there: never added, or removed by
// another window, agent or process. Every road says it in the same sentence,
// whether its own check found the row missing or the database refused a
// reference to it.
#include <cstdint>
#include <string>

#include "stillbrook/model/Error.h"

namespace stillbrook {

class MissingRowError : public RefusalError {
public:
    // `noun` names the kind of row ("app", "folder", "keyword").
    MissingRowError(const std::string& noun, std::int64_t id,
                    const std::string& unchanged = unchangedSentence)
        : RefusalError(sentence(noun, id, unchanged)), noun_(noun), id_(id) {}

    static std::string sentence(const std::string& noun, std::int64_t id,
                                const std::string& unchanged = unchangedSentence) {
        std::string text = "There is no " + noun + " " + std::to_string(id) + " (it may have been removed).";
        if (!unchanged.empty()) text += " " + unchanged;
        return text;
    }

    const std::string& noun() const { return noun_; }
    std::int64_t id() const { return id_; }

    static constexpr const char* unchangedSentence = "Nothing was changed.";

private:
    std::string noun_;
    std::int64_t id_;
};

}  // namespace stillbrook
