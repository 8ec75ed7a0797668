#pragma once
// Screenshot sets in the database (tables shot_sets, shots, shot_texts).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/composer/ShotSet.h"

namespace stillbrook {

class Database;

class ShotSetRepo {
public:
    explicit ShotSetRepo(Database& db) : db_(db) {}

    // The app's sets, oldest first.
    std::vector<ShotSet> shotSets(std::int64_t app);
    std::optional<ShotSet> shotSet(std::int64_t id);
    // Creates a set with `shots` empty shots (0 to 10); its id.
    std::int64_t createShotSet(std::int64_t app, const std::string& name, const std::string& templateId,
                               const std::vector<std::string>& locales, const std::vector<std::string>& sizes,
                               int shots);
    // Writes the whole set in one transaction and returns it as stored. A set
    // whose row is gone changes nothing and throws.
    ShotSet saveShotSet(const ShotSet& set);
    void deleteShotSet(std::int64_t id);

private:
    Database& db_;
};

}  // namespace stillbrook
