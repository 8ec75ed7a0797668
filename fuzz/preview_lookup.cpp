// fuzz-areas: preview store model
// The store's lookup answer for the preview's result rows, and the artwork
// addresses inside it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "stillbrook/preview/PreviewLookup.h"
#include "stillbrook/store/StoreError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto items = stillbrook::PreviewLookup::parse(text);
        for (const auto& [id, item] : items) {
            for (const auto& s : item.screenshots) stillbrook::PreviewLookup::thumb(s, 300);
            if (item.iconURL) stillbrook::PreviewLookup::thumb(*item.iconURL, 200);
        }
        stillbrook::PreviewLookup::merge({}, items, std::nullopt);
    } catch (const stillbrook::StoreError&) {
    }
    stillbrook::PreviewLookup::thumb(text, 300);
    return 0;
}
