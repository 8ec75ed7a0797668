#pragma once
// The bridge between the core's usage events and the program's reporting
// client. In the window the bridge starts the client once and connects it to
// the sharing switch: events are queued while sharing is on, crash reports not
// yet sent are deleted when it is switched off. The client has no endpoint in
// this build, so nothing is ever sent and the two diagnostic modes, which only
// make sense when something can be sent, say why and end with status 2.
#include <iosfwd>
#include <string_view>

namespace quillmere {
class ReportingClient;
}

namespace quillmere::TelemetryBridge {

// The reporting client's configuration file, which a package must carry to
// name where reports go.
inline constexpr std::string_view configFileName = "reporting-client.json";

// Whether the reporting client can send anything from this process.
bool available();
// Starts the process's client once and connects it to the core's events.
void start();
// What start does with the client: apply the switch now, make it the core's
// sink and follow every later change of the switch.
void connect(ReportingClient& client);
// The text and a line feed on the error stream, in one write.
void say(std::string_view text, std::ostream& err);
// --crash-test: answers the exit status.
int crashTest(std::ostream& err);
// --telemetry-flush: answers the exit status.
int flush(double seconds, std::ostream& err);

}  // namespace quillmere::TelemetryBridge
