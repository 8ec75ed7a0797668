// fuzz-areas: composerbase
// A size catalogue file (sizes.json).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/model/JSON.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto sizes = stillbrook::JSON::decode<std::vector<stillbrook::ComposerSize>>(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (sizes)
        for (const auto& s : *sizes) s.canvasClass();
    return 0;
}
