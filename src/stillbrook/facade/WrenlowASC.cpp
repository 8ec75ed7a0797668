// App Store Connect: the listings of the user's own apps.
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

// No App Store Connect account can be connected in this build yet, so no
// client can be made for any app and there is nothing to read.
void Wrenlow::fetchOwnASCListings(const TrackedApp& /*app*/, std::stop_token /*stop*/) {}

}  // namespace stillbrook
