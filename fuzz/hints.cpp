// fuzz-areas: store model
// The search-hints property list, XML and binary.
#include <cstdint>
#include <string_view>

#include "stillbrook/store/Parsers.h"
#include "stillbrook/store/StoreError.h"

using namespace stillbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    (void)Parsers::isHintsDocument(body);
    (void)Parsers::hints(body);
    try {
        (void)Parsers::hintsChecked(body);
    } catch (const StoreError&) {
    }
    return 0;
}
