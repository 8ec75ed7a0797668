/*
 * Builds small pictures in memory with the real encoders and checks how TemplateReferences turns a
 * user's files into reference JPEGs for the AI. The helpers make a picture that is red on the left
 * and blue on the right, so sampling two pixels shows whether it was decoded and which way up it
 * is. The tests go from decode on raw bytes, through load and its limits, to prepare, which writes
 * the numbered files, and Folder, which holds them for one request.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstring>
#include <fstream>

#include <libexif/exif-data.h>
#include <libheif/heif.h>
#include <webp/encode.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "TempDir.h"
#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/templateai/TemplateReferences.h"

using namespace stillbrook;
namespace fs = std::filesystem;

namespace {

// Left half red, right half blue.
Bitmap halves(std::int64_t width, std::int64_t height) {
    // Filled with red first, then the right half is overwritten. With an odd width the middle
    // column turns blue, since width / 2 rounds down.
    Bitmap b = Bitmap::filled(width, height, 220, 20, 20);
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = width / 2; x < width; ++x) {
            // Rows are packed without padding, three bytes to a pixel, so pixel (x, y) starts at
            // (y * width + x) * 3.
            auto* p = b.rgb.data() + (y * width + x) * 3;
            p[0] = 20;
            p[1] = 20;
            p[2] = 220;
        }
    }
    return b;
}

std::string exifWithOrientation(int orientation) {
    ExifData* exif = exif_data_new();
    // Must match the byte order used for the orientation value below, or a reader would see its
    // two bytes swapped.
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
    ExifEntry* entry = exif_entry_new();
    // The entry has to belong to a directory before it is initialized: libexif looks up the parent
    // and leaves an entry without one empty, with no data to write the value into.
    exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry);
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, static_cast<ExifShort>(orientation));
    unsigned char* data = nullptr;
    unsigned int size = 0;
    exif_data_save_data(exif, &data, &size);
    // The saved data already begins with the Exif header, so it can go into a JPEG segment as it
    // is. It is copied here because the buffer comes from malloc and is freed next.
    std::string block(reinterpret_cast<char*>(data), size);
    free(data);
    // Gives up only this function's reference; the directory holds its own until the whole data is
    // released.
    exif_entry_unref(entry);
    exif_data_unref(exif);
    return block;
}

// A JPEG whose pixels are stored sideways, with the EXIF orientation that
// turns them upright (6: rotate a quarter turn clockwise).
std::string rotatedJPEG(const Bitmap& stored, int orientation) {
    std::string jpeg = *ComposerImageIO::encode(stored, ComposerFormat::jpeg);
    std::string block = exifWithOrientation(orientation);
    std::string segment = "\xFF\xE1";
    // The length is big-endian and counts its own two bytes but not the marker. A block of 300
    // bytes gives 302, written as 0x01 0x2E.
    segment += static_cast<char>(((block.size() + 2) >> 8) & 0xFF);
    segment += static_cast<char>((block.size() + 2) & 0xFF);
    segment += block;
    // Offset 2 is just behind the start-of-image marker, where readers expect the EXIF segment.
    return jpeg.insert(2, segment);
}

std::string webp(const Bitmap& image) {
    std::uint8_t* out = nullptr;
    // Lossless, so the colours survive exactly. The stride is width * 3 because the rows are
    // packed.
    std::size_t size = WebPEncodeLosslessRGB(image.rgb.data(), int(image.width), int(image.height),
                                             int(image.width * 3), &out);
    std::string bytes(reinterpret_cast<char*>(out), size);
    WebPFree(out);
    return bytes;
}

// A HEIC picture of the bitmap, or nothing where no HEVC encoder is present.
std::optional<std::string> heic(const Bitmap& image) {
    if (!heif_have_encoder_for_format(heif_compression_HEVC)) return std::nullopt;
#ifdef __SANITIZE_ADDRESS__
    // The HEVC encoder keeps a buffer of its own for the life of the process.
    __lsan::ScopedDisabler encoderBuffers;
#endif
    heif_image* img = nullptr;
    heif_image_create(int(image.width), int(image.height), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                      &img);
    heif_image_add_plane(img, heif_channel_interleaved, int(image.width), int(image.height), 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(img, heif_channel_interleaved, &stride);
    // Copied row by row because libheif chooses the stride of its plane, which may be wider than
    // width * 3.
    for (std::int64_t y = 0; y < image.height; ++y) {
        std::memcpy(plane + y * stride, image.rgb.data() + y * image.width * 3, std::size_t(image.width * 3));
    }
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_context_encode_image(ctx, img, encoder, nullptr, nullptr);
    heif_encoder_release(encoder);
    std::string bytes;
    heif_writer writer{};
    writer.writer_api_version = 1;
    // The C interface takes a plain function pointer, so the lambda captures nothing and receives
    // the string through the user data argument.
    writer.write = [](heif_context*, const void* data, size_t size, void* out) {
        static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    heif_context_write(ctx, &writer, &bytes);
    heif_context_free(ctx);
    heif_image_release(img);
    return bytes;
}

void write(const fs::path& file, const std::string& bytes) {
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before a test reads it.
    std::ofstream(file, std::ios::binary) << bytes;
}

// Wide limits, because JPEG and HEIC shift the stored values of 220 and 20 a little.
bool reddish(const std::uint8_t* p) {
    return p[0] > 150 && p[2] < 100;
}
bool bluish(const std::uint8_t* p) {
    return p[2] > 150 && p[0] < 100;
}

TEST(References, AnExifRotatedJPEGIsTurnedUpright) {
    auto image = TemplateReferences::decode(rotatedJPEG(halves(80, 40), 6));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 40);
    EXPECT_EQ(image->height, 80);
    EXPECT_TRUE(reddish(image->pixel(20, 10)));  // the stored left half is now on top
    EXPECT_TRUE(bluish(image->pixel(20, 70)));

    // Orientation 1 means already upright, so the width stays 80 and no turn is made.
    auto plain = TemplateReferences::decode(rotatedJPEG(halves(80, 40), 1));
    EXPECT_EQ(plain->width, 80);
}

TEST(References, WebPIsRead) {
    auto image = TemplateReferences::decode(webp(halves(30, 10)));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 30);
    EXPECT_TRUE(reddish(image->pixel(2, 5)));
    EXPECT_TRUE(bluish(image->pixel(28, 5)));
}

TEST(References, HEICIsRead) {
    auto bytes = heic(halves(64, 32));
    // Skips instead of failing, since whether HEVC can be encoded depends on the libraries
    // installed.
    if (!bytes) GTEST_SKIP() << "no HEVC encoder here";
    auto image = TemplateReferences::decode(*bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 32);
    EXPECT_TRUE(reddish(image->pixel(8, 16)));
    EXPECT_TRUE(bluish(image->pixel(56, 16)));
}

TEST(References, PicturesTooLargeOrUnknownAreRefusedBeforeDecoding) {
    // The limit is 8000 pixels on a side: 8000 passes and 8001 is refused, for PNG and WebP alike.
    EXPECT_FALSE(TemplateReferences::decode(
        *ComposerImageIO::encode(Bitmap::filled(8001, 1, 1, 2, 3), ComposerFormat::png)));
    EXPECT_TRUE(TemplateReferences::decode(
        *ComposerImageIO::encode(Bitmap::filled(8000, 1, 1, 2, 3), ComposerFormat::png)));
    EXPECT_FALSE(TemplateReferences::decode(webp(Bitmap::filled(8001, 2, 1, 2, 3))));
    // A HEIC file type box of 24 bytes with no picture behind it. The length is given because the
    // text contains zero bytes, and the literal is split so that the f of ftyp is not read as part
    // of the hex escape.
    EXPECT_FALSE(
        TemplateReferences::decode(std::string("\0\0\0\x18"
                                               "ftypheic\0\0\0\0mif1heic",
                                               24)));
    EXPECT_FALSE(TemplateReferences::decode("GIF89a"));
    EXPECT_FALSE(TemplateReferences::decode(""));

    testsupport::TempDir dir;
    // A file over 40 MB is not read at all (sparse, so the test stays small).
    fs::path big = dir / "big.png";
    write(big, *ComposerImageIO::encode(Bitmap::filled(4, 4, 1, 2, 3), ComposerFormat::png));
    // Only the size grows, by zero bytes at the end. The PNG at the front stays whole, so the
    // refusal comes from the size alone.
    fs::resize_file(big, TemplateReferences::maxFileBytes + 1);
    EXPECT_FALSE(TemplateReferences::load(big));
    EXPECT_FALSE(TemplateReferences::load(dir.path()));
    fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe to read normally waits for a writer, and none comes here, so a loader that
    // did not turn it away would hang the test.
    EXPECT_FALSE(TemplateReferences::load(fifo));
}

TEST(References, PrepareTakesThreeNumbersTheWrittenOnesAndMakesThemSmaller) {
    testsupport::TempDir dir;
    write(dir / "a.png", *ComposerImageIO::encode(halves(2800, 700), ComposerFormat::png));
    write(dir / "b.png", "not a picture");
    write(dir / "c.webp", webp(halves(60, 120)));
    write(dir / "d.png", *ComposerImageIO::encode(halves(10, 10), ComposerFormat::png));
    fs::path out = dir / "refs" / "new";
    // Only the first three files count, so d.png is left out although b.png cannot be read.
    // Numbers go to the files written, so c.webp becomes reference-2. The output folder does not
    // exist beforehand.
    auto files =
        TemplateReferences::prepare({dir / "a.png", dir / "b.png", dir / "c.webp", dir / "d.png"}, out);
    ASSERT_EQ(files, (std::vector<fs::path>{out / "reference-1.jpg", out / "reference-2.jpg"}));
    auto first = ComposerImageIO::info(files[0]);
    ASSERT_TRUE(first);
    // The longer side is brought down to 1400, so 2800 by 700 is halved to 1400 by 350.
    EXPECT_EQ(first->width, 1400);
    EXPECT_EQ(first->height, 350);
    EXPECT_FALSE(first->alpha);
    EXPECT_EQ(ComposerImageIO::info(files[1])->height, 120);  // never made larger
    EXPECT_FALSE(fs::exists(out / "reference-3.jpg"));
}

TEST(References, TheFolderIsPrivateAndGoesAwayOnEveryPath) {
    fs::path kept;
    {
        TemplateReferences::Folder folder;
        kept = folder.path();
        EXPECT_EQ(kept.filename().string().rfind("tess-refs-", 0), 0u);
        // Owner access only, with the mask leaving out the special mode bits.
        EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_all);
        // Leaves a file inside, so the removal has to cope with a folder that is not empty.
        std::ofstream(kept / "reference-1.jpg") << "x";
    }
    EXPECT_FALSE(fs::exists(kept));
    try {
        TemplateReferences::Folder folder;
        kept = folder.path();
        // Unwinding destroys the folder object before the handler runs, so a request that throws
        // leaves no pictures behind.
        throw std::runtime_error("the request failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
