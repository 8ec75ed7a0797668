// Judging an app's logged listing changes after a check run.
#include "stillbrook/facade/Wrenlow.h"

namespace stillbrook {

// Listing changes are not logged by any feature yet, so there is nothing to
// judge; stored verdicts are left as they are.
void Wrenlow::judgeChanges(std::int64_t /*appId*/) {}

}  // namespace stillbrook
