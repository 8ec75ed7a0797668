// The rank-change note at the end of a check run.
#include "stillbrook/facade/Wrenlow.h"

namespace stillbrook {

// No change digest is kept yet, so there is never anything to tell; the sink
// is left alone. Never throws.
std::optional<AlertNote> Wrenlow::finishRunAlerts(std::int64_t /*appId*/, const CellRunParams& /*params*/) {
    return std::nullopt;
}

}  // namespace stillbrook
