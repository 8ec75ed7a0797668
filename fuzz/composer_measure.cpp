// fuzz-areas: composerbase
// The measuring script's answer, read into the page measurement record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "stillbrook/composerbase/PageMeasure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    stillbrook::PageMeasure::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
