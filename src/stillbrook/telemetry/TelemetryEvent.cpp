/*
 * Builds usage events and translates them into the name and parameters that Telemetry::send
 * delivers. A factory sets the case and the fields that belong to it; name and parameters then
 * switch on that case. Raw values stay inside the event until parameters reduces them to labels.
 */
#include "stillbrook/telemetry/TelemetryEvent.h"

#include "stillbrook/telemetry/Telemetry.h"

namespace stillbrook {

TelemetryEvent TelemetryEvent::firstRunStepDone(FirstRunStep step) {
    TelemetryEvent event(Case::firstRunStepDone);
    event.step_ = step;
    return event;
}

TelemetryEvent TelemetryEvent::appAdded(AppKind kind) {
    TelemetryEvent event(Case::appAdded);
    event.appKind_ = kind;
    return event;
}

// Keeps the exact count, so events for 3 and 7 cells compare unequal although both report "1-10".
TelemetryEvent TelemetryEvent::checkRun(std::int64_t cells) {
    TelemetryEvent event(Case::checkRun);
    event.cells_ = cells;
    return event;
}

// The provider text may be anything; it leaves the event only as a label.
TelemetryEvent TelemetryEvent::optimizeOptionsWritten(std::string provider, bool apiKey) {
    TelemetryEvent event(Case::optimizeOptionsWritten);
    event.provider_ = std::move(provider);
    event.apiKey_ = apiKey;
    return event;
}

std::string_view TelemetryEvent::name() const {
    switch (case_) {
        case Case::appOpen:
            return "app_open";
        case Case::firstRunStepDone:
            return "first_run_step_done";
        case Case::appAdded:
            return "app_added";
        case Case::checkRun:
            return "check_run";
        case Case::optimizeOptionsWritten:
            return "optimize_options_written";
        case Case::mapOpened:
            return "map_opened";
        case Case::versionCreated:
            return "version_created";
        case Case::updateInstalled:
            return "update_installed";
    }
    // Reached only by a value outside the enumeration.
    return {};
}

std::map<std::string, std::string> TelemetryEvent::parameters() const {
    switch (case_) {
        case Case::firstRunStepDone:
            return {{"step", std::string(toRaw(step_))}};
        case Case::appAdded:
            return {{"kind", std::string(toRaw(appKind_))}};
        case Case::checkRun:
            return {{"cells", Telemetry::bucket(cells_)}};
        case Case::optimizeOptionsWritten:
            return {{"provider", Telemetry::provider(provider_, apiKey_)}};
        // A new case that carries a value needs its own branch above, or it is reported without
        // its parameter.
        default:
            return {};
    }
}

}  // namespace stillbrook
