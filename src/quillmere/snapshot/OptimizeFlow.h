#pragma once
// The optimize workflow of one app without a window: three AI listing
// options, measuring the phrases they could reach, choosing the option with
// the best reach, localising it and the preview of what publishing would
// write. Each step is one timed line followed by its results. It changes the
// app's audit in the database it is given and never writes to App Store
// Connect; a database linked to App Store Connect is refused before any work.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

namespace stillbrook {
class Wrenlow;
}

namespace quillmere::SnapshotB6b {

// Exit statuses of the flow.
inline constexpr int flowDone = 0;
inline constexpr int flowFailed = 1;
inline constexpr int flowRefused = 2;

// Builds the flow's facade; throws the error of opening the database.
using OpenCore = std::function<std::unique_ptr<stillbrook::Wrenlow>()>;

// Over the database at `dbPath`, with an empty in-memory secret store (no
// stored credential is read) and the facade's own store client and AI runner.
int optimizeFlow(const std::string& dbPath, std::int64_t appId, std::ostream& out);
// The same over the facade that `open` builds.
int optimizeFlow(const OpenCore& open, std::int64_t appId, std::ostream& out);

}  // namespace quillmere::SnapshotB6b
