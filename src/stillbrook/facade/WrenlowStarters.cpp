// Starter keywords of a newly added app.
#include "stillbrook/ai/AIError.h"
#include "stillbrook/facade/Wrenlow.h"

namespace stillbrook {

std::vector<std::int64_t> Wrenlow::buildStarters(std::int64_t /*appId*/, std::optional<std::int64_t> /*jobId*/,
                                                 std::stop_token /*stop*/) {
    throw AIError("Starter keywords can't be built from the listing yet. Nothing was changed.");
}

}  // namespace stillbrook
