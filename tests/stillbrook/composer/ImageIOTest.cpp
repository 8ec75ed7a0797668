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
    const std::uint32_t crc =
        static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), body, static_cast<uInt>(4 + data.size())));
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
    header[8] = 8;             // bits per channel
    header[9] = 6;             // RGB with alpha
    std::string raw(1, '\0');  // no filter
    for (const auto& p : pixels) raw.append(reinterpret_cast<const char*>(p.data()), 4);
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    packed.resize(size);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) +
           chunk("IEND", "");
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
        {{255, 0, 0, 255}, {255, 0, 0}},        // opaque
        {{0, 0, 255, 0}, {255, 255, 255}},      // fully transparent
        {{0, 128, 255, 128}, {127, 191, 255}},  // half
        {{10, 20, 30, 254}, {11, 21, 31}},      // almost opaque
        {{200, 100, 50, 1}, {255, 254, 254}},   // almost gone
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

namespace {

// A PNG as the browser writes its pictures: 8-bit RGB rows, each with the
// "up" filter, compressed once and cut into several data chunks, with
// chunks of its own after the header.
struct BrowserPNG {
    BrowserPNG(std::uint32_t w, std::uint32_t h) : width(w), height(h) {}

    std::uint32_t width = 0, height = 0;
    char depth = 8, colour = 2, interlace = 0;
    std::vector<std::string> extras{chunk("gAMA", std::string("\x00\x00\xB1\x8F", 4)),
                                    chunk("tEXt", std::string("Software\0x", 10))};
    std::string extrasAfterRows;
    bool end = true;

    std::string header() const {
        std::string h(13, '\0');
        putBigEndian(h, 0, width, 4);
        putBigEndian(h, 4, height, 4);
        h[8] = depth;
        h[9] = colour;
        h[12] = interlace;
        return h;
    }
    std::string packed(const Bitmap& image) const {
        std::string raw;
        const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
        for (std::int64_t y = 0; y < image.height; ++y) {
            raw.push_back('\x02');  // up: the difference to the row above
            for (std::size_t i = 0; i < stride; ++i) {
                const std::uint8_t above = y > 0 ? image.rgb[(y - 1) * stride + i] : 0;
                raw.push_back(
                    static_cast<char>(static_cast<std::uint8_t>(image.rgb[y * stride + i] - above)));
            }
        }
        uLongf size = compressBound(static_cast<uLong>(raw.size()));
        std::string out(size, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 1);
        out.resize(size);
        return out;
    }
    std::string bytes(const Bitmap& image) const {
        std::string out("\x89PNG\r\n\x1a\n", 8);
        out += chunk("IHDR", header());
        for (const auto& e : extras) out += e;
        const std::string data = packed(image);
        const std::size_t piece = data.size() / 3 + 1;
        for (std::size_t at = 0; at < data.size(); at += piece) out += chunk("IDAT", data.substr(at, piece));
        out += extrasAfterRows;
        if (end) out += chunk("IEND", "");
        return out;
    }
};

struct Chunk {
    std::string type;
    std::string data;
};

std::vector<Chunk> chunksOf(const std::string& png) {
    std::vector<Chunk> out;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length =
            static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])) << 24 |
            static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
            static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
            static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 3]));
        out.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
        at += 12 + length;
    }
    return out;
}

std::vector<std::string> typesOf(const std::string& png) {
    std::vector<std::string> out;
    for (const auto& c : chunksOf(png)) out.push_back(c.type);
    return out;
}

std::string rowsOf(const std::string& png) {
    std::string out;
    for (const auto& c : chunksOf(png))
        if (c.type == "IDAT") out += c.data;
    return out;
}

}  // namespace

// The browser's opaque picture becomes the file encode would write for the
// same pixels, with its compressed rows taken over unchanged.
TEST(ImageIO, AnOpaqueBrowserPictureBecomesTheFileAsItIs) {
    const Bitmap image = gradient(97, 61);
    const BrowserPNG browser{97, 61};
    const std::string shot = browser.bytes(image);
    ASSERT_EQ(ComposerImageIO::decode(shot), image);

    const auto file = ComposerImageIO::opaquePNGFile(shot, 97, 61);
    ASSERT_TRUE(file);
    EXPECT_EQ(ComposerImageIO::decode(*file), image);
    EXPECT_EQ(ComposerImageIO::infoOf(*file), (ComposerImageIO::Info{97, 61, false}));
    EXPECT_EQ(typesOf(*file), (std::vector<std::string>{"IHDR", "sRGB", "IDAT", "IDAT", "IDAT", "IEND"}));
    EXPECT_EQ(rowsOf(*file), rowsOf(shot));
    // Signature, header and colour chunk byte for byte as encode writes them.
    const auto encoded = ComposerImageIO::encode(image, ComposerFormat::png);
    ASSERT_TRUE(encoded);
    const std::size_t headers = 8 + (12 + 13) + (12 + 1);
    EXPECT_EQ(file->substr(0, headers), encoded->substr(0, headers));
    EXPECT_EQ(file->substr(file->size() - 12), encoded->substr(encoded->size() - 12));
}

// Anything but an opaque 8-bit RGB picture of the size asked for, with sound
// chunks, is refused, so its caller decodes and encodes it instead.
TEST(ImageIO, OnlyAnOpaquePictureOfTheSizeBecomesAFileAsItIs) {
    const Bitmap image = gradient(40, 30);
    auto with = [&](auto change) {
        BrowserPNG png{40, 30};
        change(png);
        return png.bytes(image);
    };
    std::string badRows = with([](BrowserPNG&) {});
    badRows[badRows.size() - 12 - 5] ^= 0x40;  // a byte of the last data chunk: its checksum fails
    const std::string sound = with([](BrowserPNG&) {});
    struct Case {
        const char* what;
        std::string bytes;
        std::int64_t width = 40, height = 30;
    };
    const Case cases[] = {
        {"with alpha", with([](BrowserPNG& p) { p.colour = 6; })},
        {"a palette", with([](BrowserPNG& p) { p.colour = 3; })},
        {"grey", with([](BrowserPNG& p) { p.colour = 0; })},
        {"16 bits", with([](BrowserPNG& p) { p.depth = 16; })},
        {"interlaced", with([](BrowserPNG& p) { p.interlace = 1; })},
        {"a transparent colour",
         with([](BrowserPNG& p) { p.extras.push_back(chunk("tRNS", std::string(6, '\0'))); })},
        {"an unknown critical chunk", with([](BrowserPNG& p) { p.extras.push_back(chunk("ZZZZ", "x")); })},
        {"rows broken up by another chunk",
         with([](BrowserPNG& p) { p.extrasAfterRows = chunk("tEXt", "a") + chunk("IDAT", "x"); })},
        {"no end", with([](BrowserPNG& p) { p.end = false; })},
        {"a broken checksum", badRows},
        {"cut short", sound.substr(0, sound.size() / 2)},
        {"another width", sound, 41, 30},
        {"another height", sound, 40, 29},
        {"no size", sound, 0, 0},
        {"a JPEG", *ComposerImageIO::encode(image, ComposerFormat::jpeg)},
        {"nothing", ""},
    };
    ASSERT_TRUE(ComposerImageIO::opaquePNGFile(sound, 40, 30));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ComposerImageIO::opaquePNGFile(c.bytes, c.width, c.height));
    }
    // Chunks of its own after the rows are left out like those before them.
    const auto trailing = ComposerImageIO::opaquePNGFile(
        with([](BrowserPNG& p) { p.extrasAfterRows = chunk("tEXt", "a"); }), 40, 30);
    ASSERT_TRUE(trailing);
    EXPECT_EQ(ComposerImageIO::decode(*trailing), image);
    EXPECT_EQ(typesOf(*trailing).back(), "IEND");
    EXPECT_EQ(typesOf(*trailing).size(), 6u);
}
