// fuzz-areas: templateai
// Reference pictures from the user's disk: PNG, JPEG, WebP or HEIC bytes of
// any kind. Besides not crashing, a decoded picture has a sensible size: no
// side longer than 8000 pixels and one pixel of three bytes each.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "stillbrook/templateai/TemplateReferences.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto image =
        stillbrook::TemplateReferences::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!image) return 0;
    const auto side = stillbrook::TemplateReferences::maxSourceSide;
    if (image->width < 1 || image->height < 1 || image->width > side || image->height > side) std::abort();
    if (image->rgb.size() != static_cast<std::size_t>(image->width * image->height * 3)) std::abort();
    return 0;
}
