// PNG and JPEG reading and writing, and the ways a reading fails part way:
// libpng and libjpeg report those by jumping back out of the decoder, and
// whatever the reading held must be released once and only once (the
// sanitizer build sees a leak or a double release).
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stillbrook/composer/ComposerImageIO.h"

using namespace stillbrook;

namespace {

Bitmap gradient(std::int64_t w, std::int64_t h) {
    Bitmap b = Bitmap::filled(w, h, 0, 0, 0);
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            auto* p = b.rgb.data() + (y * w + x) * 3;
            p[0] = static_cast<std::uint8_t>(x * 255 / w);
            p[1] = static_cast<std::uint8_t>(y * 255 / h);
            p[2] = 128;
        }
    return b;
}

void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * (width - 1 - i))) & 0xFF);
}

// The PNG with its header claiming another width, checksum mended.
std::string withPNGWidth(std::string png, std::uint32_t width) {
    // Signature (8), chunk length (4), "IHDR" (4), then width at 16.
    putBigEndian(png, 16, width, 4);
    const auto* data = reinterpret_cast<const Bytef*>(png.data());
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), data + 12, 4 + 13));
    putBigEndian(png, 12 + 4 + 13, crc, 4);
    return png;
}

// The JPEG with its frame header claiming another width.
std::string withJPEGWidth(std::string jpeg, std::uint16_t width) {
    const auto at = jpeg.find("\xFF\xC0", 2);
    EXPECT_NE(at, std::string::npos);
    // Marker (2), length (2), precision (1), height (2), width (2).
    putBigEndian(jpeg, at + 7, width, 2);
    return jpeg;
}

// One PNG chunk: length, type, data and the checksum over type and data.
std::string chunk(const std::string& type, const std::string& data) {
    std::string out(4, '\0');
    putBigEndian(out, 0, static_cast<std::uint32_t>(data.size()), 4);
    out += type + data;
    const auto* body = reinterpret_cast<const Bytef*>(out.data() + 4);
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), body, static_cast<uInt>(4 + data.size())));
    std::string tail(4, '\0');
    putBigEndian(tail, 0, crc, 4);
    return out + tail;
}

// An 8-bit RGBA PNG of one row, as a browser writes a page with a
// transparent background.
std::string rgbaRow(const std::vector<std::array<std::uint8_t, 4>>& pixels) {
    std::string header(13, '\0');
    putBigEndian(header, 0, static_cast<std::uint32_t>(pixels.size()), 4);
    putBigEndian(header, 4, 1, 4);
    header[8] = 8;  // bits per channel
    header[9] = 6;  // RGB with alpha
    std::string raw(1, '\0');  // no filter
    for (const auto& p : pixels) raw.append(reinterpret_cast<const char*>(p.data()), 4);
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    packed.resize(size);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

}  // namespace

TEST(ImageIO, PNGKeepsEveryPixelAndJPEGComesClose) {
    const Bitmap image = gradient(64, 40);
    const auto png = ComposerImageIO::encode(image, ComposerFormat::png);
    ASSERT_TRUE(png);
    EXPECT_EQ(ComposerImageIO::decode(*png), image);
    EXPECT_EQ(ComposerImageIO::infoOf(*png), (ComposerImageIO::Info{64, 40, false}));

    const auto jpeg = ComposerImageIO::encode(image, ComposerFormat::jpeg);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->substr(0, 3), "\xFF\xD8\xFF");
    const auto back = ComposerImageIO::decode(*jpeg);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->width, 64);
    ASSERT_EQ(back->height, 40);
    int worst = 0;
    for (std::size_t i = 0; i < image.rgb.size(); ++i)
        worst = std::max(worst, std::abs(int(image.rgb[i]) - int(back->rgb[i])));
    EXPECT_LE(worst, 24);

    std::int64_t rows = 0;
    EXPECT_TRUE(ComposerImageIO::readPNGRows(
        *png, [](std::int64_t w, std::int64_t h) { return w == 64 && h == 40; },
        [&](const std::uint8_t* rgba) {
            EXPECT_EQ(rgba[3], 255);
            ++rows;
        }));
    EXPECT_EQ(rows, 40);
}

// A PNG cut short anywhere from its header to well inside its pixel data is
// refused, by every reader, however far the decoder got.
TEST(ImageIO, APNGCutShortIsRefusedWhereverItEnds) {
    const auto png = ComposerImageIO::encode(gradient(300, 200), ComposerFormat::png);
    ASSERT_TRUE(png);
    for (std::size_t length = 8; length < png->size() * 3 / 4; length += (length < 64 ? 1 : 97)) {
        SCOPED_TRACE(length);
        const std::string cut = png->substr(0, length);
        EXPECT_FALSE(ComposerImageIO::decode(cut));
        std::int64_t rows = 0;
        EXPECT_FALSE(ComposerImageIO::readPNGRows(
            cut, [](std::int64_t, std::int64_t) { return true; }, [&](const std::uint8_t*) { ++rows; }));
        EXPECT_LT(rows, 200);
    }
}

TEST(ImageIO, OversizedAndBrokenHeadersAreRefused) {
    const auto png = ComposerImageIO::encode(gradient(16, 16), ComposerFormat::png);
    const auto jpeg = ComposerImageIO::encode(gradient(16, 16), ComposerFormat::jpeg);
    ASSERT_TRUE(png && jpeg);

    // Too wide to decode, though the header reads.
    const std::string widePNG = withPNGWidth(*png, 20000);
    EXPECT_EQ(ComposerImageIO::infoOf(widePNG), (ComposerImageIO::Info{20000, 16, false}));
    EXPECT_FALSE(ComposerImageIO::decode(widePNG));
    const std::string wideJPEG = withJPEGWidth(*jpeg, 20000);
    EXPECT_EQ(ComposerImageIO::infoOf(wideJPEG), (ComposerImageIO::Info{20000, 16, false}));
    EXPECT_FALSE(ComposerImageIO::decode(wideJPEG));

    // A header whose checksum fails, and a JPEG whose first marker is no
    // marker: the decoders stop with an error of their own.
    std::string badCRC = *png;
    badCRC[16 + 3] ^= 1;
    EXPECT_FALSE(ComposerImageIO::infoOf(badCRC));
    EXPECT_FALSE(ComposerImageIO::decode(badCRC));
    const std::string bogus = std::string("\xFF\xD8\xFF\x01", 4) + std::string(64, '\x55');
    EXPECT_FALSE(ComposerImageIO::infoOf(bogus));
    EXPECT_FALSE(ComposerImageIO::decode(bogus));
    // A JPEG whose scan data is garbage decodes to something or is refused,
    // never more than its header says.
    std::string scrambled = *jpeg;
    for (std::size_t i = scrambled.size() / 2; i + 2 < scrambled.size(); ++i) scrambled[i] = '\xFF';
    if (auto decoded = ComposerImageIO::decode(scrambled)) {
        EXPECT_EQ(decoded->width, 16);
        EXPECT_EQ(decoded->rgb.size(), 16u * 16u * 3u);
    }
}

// Transparency is flattened over white, rounded to the nearest value; an
// opaque pixel keeps its colour exactly.
TEST(ImageIO, TransparentPixelsAreDrawnOverWhite) {
    struct Case {
        std::array<std::uint8_t, 4> rgba;
        std::array<std::uint8_t, 3> rgb;
    };
    const Case cases[] = {
        {{255, 0, 0, 255}, {255, 0, 0}},      // opaque
        {{0, 0, 255, 0}, {255, 255, 255}},    // fully transparent
        {{0, 128, 255, 128}, {127, 191, 255}},  // half
        {{10, 20, 30, 254}, {11, 21, 31}},    // almost opaque
        {{200, 100, 50, 1}, {255, 254, 254}},  // almost gone
        {{7, 8, 9, 255}, {7, 8, 9}},
    };
    std::vector<std::array<std::uint8_t, 4>> row;
    for (const Case& c : cases) row.push_back(c.rgba);
    const auto image = ComposerImageIO::decode(rgbaRow(row));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, static_cast<std::int64_t>(row.size()));
    ASSERT_EQ(image->height, 1);
    for (std::size_t i = 0; i < row.size(); ++i) {
        SCOPED_TRACE(i);
        const std::uint8_t* p = image->pixel(static_cast<std::int64_t>(i), 0);
        EXPECT_EQ(p[0], cases[i].rgb[0]);
        EXPECT_EQ(p[1], cases[i].rgb[1]);
        EXPECT_EQ(p[2], cases[i].rgb[2]);
    }
}
