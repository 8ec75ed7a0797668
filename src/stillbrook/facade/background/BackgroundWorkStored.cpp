// The stored job rows that no process runs any more.
#include "stillbrook/facade/background/BackgroundWork.h"

#include "stillbrook/db/JobRows.h"

namespace stillbrook {

void BackgroundWork::reapOrphanJobs() {
    jobRows_.reapOrphanJobs();
}

}  // namespace stillbrook
