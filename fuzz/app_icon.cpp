// fuzz-areas: quillmere_model
// Downloaded app icons: whatever bytes an image host sends are decoded with a
// bounded reader, and only a small, whole image comes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quillmere/model/IconStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto image = quillmere::IconStore::decode(bytes)) {
        if (image->isNull() || image->width() > quillmere::IconStore::maxSide ||
            image->height() > quillmere::IconStore::maxSide)
            std::abort();
    }
    return 0;
}
