// fuzz-areas: store model
// The App Store web page readers: the embedded document, the search page, the
// app page and the small readers of links.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "stillbrook/store/Parsers.h"
#include "stillbrook/store/StoreError.h"

using namespace stillbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string html = Parsers::utf8Lossy(bytes);
    (void)Parsers::serializedServerData(html);
    (void)Parsers::webSearch(html);
    try {
        (void)Parsers::webSearchChecked(html);
    } catch (const StoreError&) {
    }
    (void)Parsers::appPage(html);
    (void)Parsers::appId(bytes);
    (void)Parsers::countryFromURL(bytes);
    return 0;
}
