// fuzz-areas: model
// The readers of day and moment text. A day that reads strictly is canonical
// and survives a round trip through the day arithmetic; a moment that reads
// prints as text that reads back as the same moment.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "stillbrook/model/Clock.h"

using namespace stillbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)Clock::dayParts(text);
    (void)Clock::parseDay(text);
    (void)Clock::utcDate(text);
    (void)Clock::daysBetween(text, "2026-01-01");
    (void)Clock::addDays(text, static_cast<std::int64_t>(size) * 1000003 - 5000000);
    if (Clock::isDay(text)) {
        if (Clock::addDays(text, 0) != text) std::abort();
        // Past year 9999 the day text has five digits and reads as no day.
        std::string later = Clock::addDays(text, 400);
        if (later.size() == 10 && Clock::daysBetween(text, later) != 400) std::abort();
    }
    if (auto moment = Clock::parseISO(text)) {
        std::string iso = Clock::isoText(*moment);
        if (Clock::parseISO(iso) != moment && iso.size() == 20) {
            // Whole seconds in, whole seconds out: a moment that prints must read back.
            std::abort();
        }
        (void)Clock::day(*moment);
        (void)Clock::utcDay(*moment);
    }
    return 0;
}
