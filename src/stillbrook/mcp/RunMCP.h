#pragma once
// MCP mode of the program: serve standard input and output until input ends,
// then end the process with status 0.
#include <functional>
#include <iosfwd>
#include <memory>

namespace stillbrook {

class Wrenlow;

namespace MCP {

// Builds the one facade of the process; throws when it cannot be built.
using FacadeMaker = std::function<std::unique_ptr<Wrenlow>()>;

// The facade is built on a thread of its own while the server already
// answers `initialize`, `ping` and `tools/list`; tool calls wait for it. When
// it cannot be built, "tessarine: " and the error's sentence go to `err` and
// the process ends with status 1. Once input has ended and the server has
// drained and stopped its own jobs, `afterServe` runs (it may wait for
// notifications still being posted) and the process ends with status 0;
// requests still running then are not waited for. Never returns.
[[noreturn]] void runMCPServer(FacadeMaker make, std::ostream& err, std::function<void()> afterServe = {});

}  // namespace MCP
}  // namespace stillbrook
