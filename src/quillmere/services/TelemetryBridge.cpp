#include "quillmere/services/TelemetryBridge.h"

#include <ostream>
#include <string>

#include "quillmere/services/ReportingClient.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/platform/Words.h"
#include "stillbrook/telemetry/Telemetry.h"

namespace quillmere::TelemetryBridge {

namespace {

bool started = false;

// Both collections follow the switch; switched off, nothing collected stays
// behind to be sent later.
void apply(ReportingClient& client, bool on) {
    client.setUsageCollection(on);
    client.setCrashCollection(on);
    if (!on) client.deleteUnsentCrashReports();
}

}  // namespace

bool available() {
    return ReportingClient::shared().endpoint().has_value();
}

void start() {
    // Without an endpoint nothing could be sent: nothing starts, and the log
    // does not claim that sharing is on.
    if (started || !available()) return;
    started = true;
    connect(ReportingClient::shared());
}

void connect(ReportingClient& client) {
    apply(client, stillbrook::Telemetry::enabled());
    stillbrook::Telemetry::setSink(
        [&client](const std::string& name, const std::map<std::string, std::string>& parameters) {
            client.record(name, parameters);
        });
    stillbrook::Telemetry::setOnChange([&client](bool on) { apply(client, on); });
    stillbrook::Log::info(std::string("telemetry: ") + ReportingClient::name + " started, sharing " +
                          (stillbrook::Telemetry::enabled() ? "on" : "off"));
}

void say(std::string_view text, std::ostream& err) {
    std::string line(text);
    line += '\n';
    err.write(line.data(), static_cast<std::streamsize>(line.size()));
    err.flush();
}

int crashTest(std::ostream& err) {
    // Without an endpoint a crash report would never leave this computer.
    say(stillbrook::platform::localWords(
            "crash-test: run the binary inside the built Tessarine.app (it carries ") +
            std::string(configFileName) + ")",
        err);
    return 2;
}

int flush(double seconds, std::ostream& err) {
    (void)seconds;  // nothing can be sent, so there is nothing to wait for
    say(stillbrook::platform::localWords("telemetry-flush: run the binary inside the built Tessarine.app"),
        err);
    return 2;
}

}  // namespace quillmere::TelemetryBridge
