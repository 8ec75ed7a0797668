// fuzz-areas: searchads
// RevenueCat's revenue chart answer, and the country names it carries.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "stillbrook/searchads/Revenue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto reading = stillbrook::RevenueCat::parse(text)) {
        for (const auto& name : reading->unmatched) stillbrook::RevenueCat::storefront(name);
    }
    if (size < 256) stillbrook::RevenueCat::storefront(text);
    return 0;
}
