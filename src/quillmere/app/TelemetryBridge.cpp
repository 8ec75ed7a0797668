#include "quillmere/app/TelemetryBridge.h"

#include <ostream>
#include <string>

namespace quillmere::TelemetryBridge {

bool available() {
    return false;
}

void start() {
    // No reporting client: the core keeps no sink and drops every event.
}

void say(std::string_view text, std::ostream& err) {
    std::string line(text);
    line += '\n';
    err.write(line.data(), static_cast<std::streamsize>(line.size()));
    err.flush();
}

int crashTest(std::ostream& err) {
    say("crash-test: run the binary inside the built Tessarine.app (it carries " +
            std::string(configFileName) + ")",
        err);
    return 2;
}

int flush(double seconds, std::ostream& err) {
    (void)seconds;  // nothing is held, so there is nothing to wait for
    say("telemetry-flush: run the binary inside the built Tessarine.app", err);
    return 2;
}

}  // namespace quillmere::TelemetryBridge
