#pragma once
// The closed vocabulary of usage events. Every parameter value comes from a
// fixed set (enumerations, count ranges, provider labels), so an event never
// carries keywords, names, identifiers or any other user data.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "stillbrook/model/Enums.h"
#include "stillbrook/model/RawEnum.h"

namespace stillbrook {

class TelemetryEvent {
public:
    enum class FirstRunStep { apps, asc, ai };
    enum class Case {
        appOpen,
        firstRunStepDone,
        appAdded,
        checkRun,
        optimizeOptionsWritten,
        mapOpened,
        versionCreated,
        updateInstalled
    };

    static TelemetryEvent appOpen() { return TelemetryEvent(Case::appOpen); }
    static TelemetryEvent firstRunStepDone(FirstRunStep step);
    static TelemetryEvent appAdded(AppKind kind);
    static TelemetryEvent checkRun(std::int64_t cells);
    static TelemetryEvent optimizeOptionsWritten(std::string provider, bool apiKey);
    static TelemetryEvent mapOpened() { return TelemetryEvent(Case::mapOpened); }
    static TelemetryEvent versionCreated() { return TelemetryEvent(Case::versionCreated); }
    static TelemetryEvent updateInstalled() { return TelemetryEvent(Case::updateInstalled); }

    Case kind() const { return case_; }
    // The event's name as the reporting client records it ("app_open" ...).
    std::string_view name() const;
    // At most one parameter; empty for events without one.
    std::map<std::string, std::string> parameters() const;

    bool operator==(const TelemetryEvent&) const = default;

private:
    explicit TelemetryEvent(Case c) : case_(c) {}

    Case case_;
    FirstRunStep step_ = FirstRunStep::apps;
    AppKind appKind_ = AppKind::mine;
    std::int64_t cells_ = 0;
    std::string provider_;
    bool apiKey_ = false;
};

template <>
struct RawCases<TelemetryEvent::FirstRunStep> {
    static constexpr std::array<std::pair<TelemetryEvent::FirstRunStep, std::string_view>, 3> list{{
        {TelemetryEvent::FirstRunStep::apps, "apps"},
        {TelemetryEvent::FirstRunStep::asc, "asc"},
        {TelemetryEvent::FirstRunStep::ai, "ai"},
    }};
};

}  // namespace stillbrook
