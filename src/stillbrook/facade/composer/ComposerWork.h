#pragma once
// The facade's part for the composer's screenshot sets (composer/ShotSetRepo.h).
// Reached as `core.composer()` on the one Wrenlow of the process; the facade builds it from the parts
// below it that it calls and the services it uses (its private members).
// "Blocking" operations run on the caller's thread; a stop of the given token ends them
// with CancellationError.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/facade/Records.h"

namespace stillbrook {

class Wrenlow;
class Database;
struct ShotSet;

class ComposerWork final {
public:
    ComposerWork(const ComposerWork&) = delete;
    ComposerWork& operator=(const ComposerWork&) = delete;

    // The composer's screenshot sets (composer/ShotSetRepo.h).
    std::vector<ShotSet> shotSets(std::int64_t appId);
    std::optional<ShotSet> shotSet(std::int64_t setId);
    std::int64_t createShotSet(std::int64_t appId, const std::string& name, const std::string& templateId,
                               const std::vector<std::string>& locales, const std::vector<std::string>& sizes,
                               int shots);
    // The whole set in one transaction, as stored; throws when its row is gone.
    ShotSet saveShotSet(const ShotSet& set);
    // The same write made at the window's end, on the thread that is kept off
    // storage otherwise: no event loop is left there to take a worker's answer.
    ShotSet saveShotSetAtQuit(const ShotSet& set);

private:
    friend class Wrenlow;
    ComposerWork(std::shared_ptr<Database> db) : db_(std::move(db)) {}

    // The database, for its transactions, holds and file.
    std::shared_ptr<Database> db_;
};

}  // namespace stillbrook
