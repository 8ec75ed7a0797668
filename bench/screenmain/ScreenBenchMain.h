#pragma once
// The entry point of the screen benchmarks: Qt's off-screen platform unless
// another is asked for, one application object, then Google Benchmark.
#include <functional>

namespace screenbench {

// Runs after the last benchmark, while the application object still exists
// (widgets kept between benchmarks are deleted here).
void atEnd(std::function<void()> work);

}  // namespace screenbench
