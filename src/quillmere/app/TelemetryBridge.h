#pragma once
// The bridge between the core's usage events and a crash- and usage-reporting
// client. This build links no reporting client, so the bridge is never
// available: start() does nothing (the core drops every event) and the two
// diagnostic modes say why and end with status 2.
#include <iosfwd>
#include <string_view>

namespace quillmere::TelemetryBridge {

// The reporting client's configuration file, which a package must carry.
inline constexpr std::string_view configFileName = "reporting-client.json";

// Whether a reporting client can run in this process.
bool available();
// Starts the client once and connects it to the core's events; nothing
// without a client.
void start();
// The text and a line feed on the error stream, in one write.
void say(std::string_view text, std::ostream& err);
// --crash-test: answers the exit status.
int crashTest(std::ostream& err);
// --telemetry-flush: answers the exit status.
int flush(double seconds, std::ostream& err);

}  // namespace quillmere::TelemetryBridge
