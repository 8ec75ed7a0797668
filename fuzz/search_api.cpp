// fuzz-areas: store model
// The Search API's search and lookup answers.
#include <cstdint>
#include <string_view>

#include "stillbrook/store/Parsers.h"
#include "stillbrook/store/StoreError.h"

using namespace stillbrook;

// Feeds the same raw bytes to the search and lookup readers, first the plain forms, which may not
// throw at all, then the checked ones, which may refuse with StoreError.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    (void)Parsers::itunesSearch(body);
    (void)Parsers::lookup(body);
    // Any other exception type escapes and ends the run as a crash.
    try {
        (void)Parsers::itunesSearchChecked(body);
    } catch (const StoreError&) {
    }
    // A separate try, so a refused search still lets the lookup reader run.
    try {
        (void)Parsers::lookupChecked(body);
    } catch (const StoreError&) {
    }
    return 0;
}
