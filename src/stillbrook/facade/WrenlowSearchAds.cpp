// Reading Search Ads popularity through the user's signed-in web session
// ahead of a check run.
#include "stillbrook/facade/Wrenlow.h"

namespace stillbrook {

// No web session can be signed in yet, so there is never a usable session and
// nothing to read: the run's cells use the popularity already stored.
std::optional<std::string> Wrenlow::prereadAccountPopularity(const std::vector<CheckTarget>& /*cells*/,
                                                             std::stop_token /*stop*/) {
    return std::nullopt;
}

}  // namespace stillbrook
