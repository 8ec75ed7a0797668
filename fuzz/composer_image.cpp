// fuzz-areas: composer
// Image files: headers and pixels of PNG and JPEG bytes, and the check of a
// PNG that is written as it is.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "stillbrook/composer/ComposerImageIO.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto info = stillbrook::ComposerImageIO::infoOf(bytes);
    stillbrook::ComposerImageIO::decode(bytes);
    // The export's check of a browser picture written as it is.
    if (info) stillbrook::ComposerImageIO::opaquePNGFile(bytes, info->width, info->height);
    stillbrook::ComposerImageIO::opaquePNGFile(bytes, 1, 1);
    return 0;
}
