// fuzz-areas: asc
// Analytics report text from a downloaded segment or an imported file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "stillbrook/asc/AnalyticsParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto rows = stillbrook::AnalyticsParser::rows(text);
    auto funnel = stillbrook::AnalyticsParser::funnel(rows);
    stillbrook::AnalyticsParser::viewRate(funnel);
    return 0;
}
