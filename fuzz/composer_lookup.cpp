// fuzz-areas: composer
// The store's lookup answer and the artwork addresses inside it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "stillbrook/composer/ComposerFetch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto found = stillbrook::ComposerFetch::parse(text);
    for (const auto& a : found.phone) stillbrook::ComposerFetch::fullSize(a);
    stillbrook::ComposerFetch::fullSize(text);
    return 0;
}
