// fuzz-areas: searchads
// Search Ads API answers: the first byte picks the reader (a chart answer, an
// error answer's detail, curl's output), the rest is what came back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "stillbrook/model/JSON.h"
#include "stillbrook/searchads/AppleAds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            if (auto tree = stillbrook::JSON::parseOutside(text)) {
                for (const auto& row : stillbrook::AppleAds::parse(*tree))
                    stillbrook::AppleAds::chartExtra(row.genre, row.rankInGenre.value_or(0));
            }
            break;
        case 1:
            stillbrook::AppleAds::detail(text);
            break;
        default:
            stillbrook::AppleAds::readCurlOutput(text);
    }
    return 0;
}
