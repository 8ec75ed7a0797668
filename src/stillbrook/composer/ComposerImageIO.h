#pragma once
// The composer's pixels: opaque 8-bit sRGB bitmaps, and PNG and JPEG files
// read and written through libpng and libjpeg-turbo.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/composerbase/ComposerSize.h"

namespace stillbrook {

// Rows from the top, three bytes (red, green, blue) per pixel, no alpha.
struct Bitmap {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> rgb;

    bool operator==(const Bitmap&) const = default;
    // A bitmap of that size filled with one colour.
    static Bitmap filled(std::int64_t width, std::int64_t height, std::uint8_t r, std::uint8_t g,
                         std::uint8_t b);
    const std::uint8_t* pixel(std::int64_t x, std::int64_t y) const {
        return rgb.data() + (y * width + x) * 3;
    }
};

namespace ComposerImageIO {

struct Info {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool alpha = false;
    bool operator==(const Info&) const = default;
};

// Pixel size and whether the file can hold transparency (an alpha channel or
// a transparency chunk), from the header only. None when it is no readable
// PNG or JPEG.
std::optional<Info> info(const std::filesystem::path& file);
std::optional<Info> infoOf(std::string_view bytes);

// The file's pixels flattened onto white. None when unreadable.
std::optional<Bitmap> load(const std::filesystem::path& file);
// PNG or JPEG bytes flattened onto white. None when they do not decode or a
// side is larger than 16384 pixels.
std::optional<Bitmap> decode(std::string_view bytes);

// PNG bytes read a row at a time, so a large picture need not be held
// whole: `start` gets the pixel size and answers whether to go on, `row` gets
// each row as RGBA, top first. False when the bytes do not decode, the file
// is interlaced, or `start` declined.
bool readPNGRows(std::string_view bytes, const std::function<bool(std::int64_t, std::int64_t)>& start,
                 const std::function<void(const std::uint8_t* rgba)>& row);
// The bitmap as a PNG or a JPEG file (quality 0.92), always opaque. None when
// encoding fails.
std::optional<std::string> encode(const Bitmap& image, ComposerFormat format);

// PNG bytes that already hold an opaque picture of exactly that size (8-bit
// RGB, not interlaced, no transparency chunk) as the PNG file `encode`
// writes for its pixels: the sRGB chunk and no other ancillary chunk, the
// compressed rows kept as they are, so nothing is decoded or encoded again.
// None when the bytes are anything else or a chunk is broken (its checksum).
std::optional<std::string> opaquePNGFile(std::string_view bytes, std::int64_t width, std::int64_t height);

// The bitmap stretched to exactly that size (bilinear).
Bitmap resized(const Bitmap& image, std::int64_t width, std::int64_t height);

}  // namespace ComposerImageIO

}  // namespace stillbrook
