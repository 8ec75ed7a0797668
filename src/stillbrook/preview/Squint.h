#pragma once
// The "Squint" look: screenshots blurred so that only their big shapes and
// colours stay readable, as when one squints at the screen.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace stillbrook {

// 8-bit RGBA pixels, rows top to bottom, no padding.
struct RGBAPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> data;  // width * height * 4 bytes

    bool operator==(const RGBAPixels&) const = default;
    bool valid() const {
        return width > 0 && height > 0 &&
               data.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    }
};

namespace Squint {

// The blur radius of an image: its pixel width / 60 (21.5 for 1290 pixels).
double radius(int pixelWidth);

// A copy blurred with a Gaussian of `radius` pixels, edge pixels repeated
// outwards so the borders do not fade; absent for pixels that are not valid.
// Three box passes per direction stand in for the Gaussian, so the cost does
// not grow with the radius.
std::unique_ptr<RGBAPixels> blurred(const RGBAPixels& source);
std::unique_ptr<RGBAPixels> blurred(const RGBAPixels& source, double radius);

// Blurred images by the identity of their source image object (not its
// pixels). Past `limit` entries the whole cache is dropped before the next
// insert, so it never holds more than limit + 1.
template <typename Image>
class Cache {
public:
    static constexpr std::size_t limit = 300;

    std::shared_ptr<const Image> get(const void* source) const {
        auto it = entries_.find(source);
        return it == entries_.end() ? nullptr : it->second;
    }
    void put(const void* source, std::shared_ptr<const Image> image) {
        if (entries_.size() > limit) entries_.clear();
        entries_[source] = std::move(image);
    }
    std::size_t size() const { return entries_.size(); }

private:
    std::unordered_map<const void*, std::shared_ptr<const Image>> entries_;
};

}  // namespace Squint

}  // namespace stillbrook
