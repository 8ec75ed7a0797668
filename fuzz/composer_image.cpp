// fuzz-areas: composer
// Image files: headers and pixels of PNG and JPEG bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "stillbrook/composer/ComposerImageIO.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    stillbrook::ComposerImageIO::infoOf(bytes);
    stillbrook::ComposerImageIO::decode(bytes);
    return 0;
}
