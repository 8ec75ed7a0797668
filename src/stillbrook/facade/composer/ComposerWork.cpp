// The composer's stored screenshot sets.
#include "stillbrook/facade/composer/ComposerWork.h"

#include "stillbrook/composer/ShotSet.h"
#include "stillbrook/composer/ShotSetRepo.h"
#include "stillbrook/db/StorageThread.h"

namespace stillbrook {

// The repo is a temporary built over the shared database for this one call, as in the methods
// below, so this class keeps no sets between calls.
std::vector<ShotSet> ComposerWork::shotSets(std::int64_t appId) {
    return ShotSetRepo(*db_).shotSets(appId);
}

std::optional<ShotSet> ComposerWork::shotSet(std::int64_t setId) {
    return ShotSetRepo(*db_).shotSet(setId);
}

std::int64_t ComposerWork::createShotSet(std::int64_t appId, const std::string& name,
                                         const std::string& templateId,
                                         const std::vector<std::string>& locales,
                                         const std::vector<std::string>& sizes, int shots) {
    return ShotSetRepo(*db_).createShotSet(appId, name, templateId, locales, sizes, shots);
}

// The argument is left as it was; the set as stored is only in the return value.
ShotSet ComposerWork::saveShotSet(const ShotSet& set) {
    return ShotSetRepo(*db_).saveShotSet(set);
}

ShotSet ComposerWork::saveShotSetAtQuit(const ShotSet& set) {
    // Named so that it lives until the save below has returned; an unnamed temporary would end at
    // its own semicolon, before the write.
    const StorageThread::Allowance quitting;
    return saveShotSet(set);
}

}  // namespace stillbrook
