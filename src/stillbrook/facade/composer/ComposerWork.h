#pragma once
// The facade's part for the composer's screenshot sets (composer/ShotSetRepo.h; WrenlowStored.cpp).
// Reached as `core.composer()` on the one Wrenlow of the process; it shares the
// facade's database, store client, AI runner and job threads with the other parts.
// "Blocking" operations run on the caller's thread; a stop of the given token ends them
// with CancellationError.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/facade/Records.h"

namespace stillbrook {

class Wrenlow;
namespace facade {
struct WrenlowState;
}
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

private:
    friend class Wrenlow;
    ComposerWork(Wrenlow& core, facade::WrenlowState& shared) : core_(core), shared_(shared) {}

    Wrenlow& core_;
    facade::WrenlowState& shared_;
};

}  // namespace stillbrook
