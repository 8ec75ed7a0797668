#pragma once
// The application of the modes that draw without a display (snapshots and
// the bench): Qt's off-screen platform whatever the session offers, no
// desktop theme, and the look fixed before any widget exists.
#include <functional>

namespace quillmere {

// Builds the application, runs `body` in it and returns 0 when it returns.
int runOffscreen(bool dark, const std::function<void()>& body);

}  // namespace quillmere
