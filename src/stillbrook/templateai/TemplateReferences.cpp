/*
 * Turns picture bytes into a small upright bitmap and writes a request's pictures as numbered JPEG
 * files. prepare calls load, which reads one file under size and type checks, and load calls
 * decode, which picks a decoder by the leading bytes. The decoders feed Shrink row by row from the
 * top and take the finished bitmap from it. Orientation is applied by upright for WebP and JPEG,
 * but inside libheif for HEIF, so that path must not turn the picture again. A failure comes back
 * as an empty optional, and prepare then skips that picture.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <libheif/heif.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "stillbrook/model/Error.h"
#include "stillbrook/platform/DatabaseFiles.h"
#include "stillbrook/platform/Files.h"
#include "stillbrook/templateai/TemplateReferences.h"
#include "stillbrook/templateai/private/Shrink.h"

namespace stillbrook::TemplateReferences {

namespace {

bool isWebP(std::string_view b) {
    return b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP";
}

// Only the major brand at bytes 8 to 11 is compared; compatible brands listed after it are not
// read. The length test comes first because substr throws when its start lies past the end.
bool isHEIF(std::string_view b) {
    if (b.size() < 12 || b.substr(4, 4) != "ftyp") return false;
    std::string_view brand = b.substr(8, 4);
    return brand == "heic" || brand == "heix" || brand == "mif1" || brand == "msf1" || brand == "heim" ||
           brand == "heis" || brand == "hevc" || brand == "avif";
}

bool sidesAllowed(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= maxSourceSide && height <= maxSourceSide;
}

// The EXIF orientation (1 to 8) in a block of EXIF data, 1 when none.
int orientationOf(const unsigned char* data, std::size_t size) {
    ExifData* exif = exif_data_new_from_data(data, static_cast<unsigned int>(size));
    if (!exif) return 1;
    int value = 1;
    // An orientation is a two-byte number, so a shorter entry is not read. The entry belongs to
    // exif and has to be read before the unref.
    if (ExifEntry* entry = exif_data_get_entry(exif, EXIF_TAG_ORIENTATION); entry && entry->size >= 2) {
        value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    }
    exif_data_unref(exif);
    return (value >= 1 && value <= 8) ? value : 1;
}

int webpOrientation(std::string_view bytes) {
    WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (!demux) return 1;
    int value = 1;
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
        // The chunk holds the TIFF block itself; libexif wants its header.
        std::string block(reinterpret_cast<const char*>(chunk.chunk.bytes), chunk.chunk.size);
        // The length 6 is given because the header ends in two zero bytes, at which a plain C
        // string would stop. A chunk that already carries the header is left alone.
        if (!block.starts_with(std::string_view("Exif\0\0", 6))) block.insert(0, std::string("Exif\0\0", 6));
        value = orientationOf(reinterpret_cast<const unsigned char*>(block.data()), block.size());
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    return value;
}

// The picture as it is meant to be seen, for an EXIF orientation.
Bitmap upright(const Bitmap& in, int orientation) {
    if (orientation <= 1 || orientation > 8) return in;
    bool swap = orientation >= 5;
    Bitmap out;
    out.width = swap ? in.height : in.width;
    out.height = swap ? in.width : in.height;
    out.rgb.resize(in.rgb.size());
    // Walks the result and looks up the source pixel for each place, so every output pixel is
    // written exactly once. With orientation 6 and a source 3 wide and 2 high, the result is 2 by
    // 3: its pixel (0, 0) comes from source (0, 1) and its (1, 0) from source (0, 0), a quarter
    // turn clockwise.
    for (std::int64_t y = 0; y < out.height; ++y) {
        for (std::int64_t x = 0; x < out.width; ++x) {
            std::int64_t sx = 0, sy = 0;
            switch (orientation) {
                case 2:
                    sx = in.width - 1 - x;
                    sy = y;
                    break;
                case 3:
                    sx = in.width - 1 - x;
                    sy = in.height - 1 - y;
                    break;
                case 4:
                    sx = x;
                    sy = in.height - 1 - y;
                    break;
                case 5:
                    sx = y;
                    sy = x;
                    break;
                case 6:
                    sx = y;
                    sy = in.height - 1 - x;
                    break;
                case 7:
                    sx = in.width - 1 - y;
                    sy = in.height - 1 - x;
                    break;
                case 8:
                    sx = in.width - 1 - y;
                    sy = x;
                    break;
                default:
                    break;
            }
            const std::uint8_t* p = in.pixel(sx, sy);
            std::uint8_t* q = out.rgb.data() + (y * out.width + x) * 3;
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
        }
    }
    return out;
}

using detail::fitted;
using detail::Shrink;

std::optional<Bitmap> decodeWebP(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) ||
        WebPGetFeatures(data, bytes.size(), &config.input) != VP8_STATUS_OK) {
        return std::nullopt;
    }
    if (!sidesAllowed(config.input.width, config.input.height)) return std::nullopt;
    // The decoder scales while it decodes: the full picture is never held.
    auto size = fitted(config.input.width, config.input.height, maxSide);
    // The size is worked out before the picture is turned. That is enough, since the limit is on
    // the longest side and a quarter turn keeps it.
    if (size.width != config.input.width || size.height != config.input.height) {
        config.options.use_scaling = 1;
        config.options.scaled_width = int(size.width);
        config.options.scaled_height = int(size.height);
    }
    config.output.colorspace = MODE_RGBA;
    if (WebPDecode(data, bytes.size(), &config) != VP8_STATUS_OK) return std::nullopt;
    const WebPRGBABuffer& rgba = config.output.u.RGBA;
    // Source and target have the same size, so nothing is averaged here: Shrink serves to flatten
    // the alpha onto white and to pack rows that the decoder may have padded up to stride.
    Shrink shrink(config.output.width, config.output.height, {config.output.width, config.output.height});
    for (int y = 0; y < config.output.height; ++y)
        shrink.addRGBA(rgba.rgba + std::size_t(y) * std::size_t(rgba.stride));
    WebPFreeDecBuffer(&config.output);
    return upright(shrink.result(), webpOrientation(bytes));
}

std::optional<Bitmap> decodeHEIF(std::string_view bytes) {
    // The context reads straight from bytes without a copy, so that buffer must outlive it. The
    // handle is declared later and is therefore released first.
    std::unique_ptr<heif_context, void (*)(heif_context*)> ctx(heif_context_alloc(), heif_context_free);
    if (!ctx) return std::nullopt;
    if (heif_context_read_from_memory_without_copy(ctx.get(), bytes.data(), bytes.size(), nullptr).code !=
        heif_error_Ok) {
        return std::nullopt;
    }
    heif_image_handle* raw = nullptr;
    if (heif_context_get_primary_image_handle(ctx.get(), &raw).code != heif_error_Ok) return std::nullopt;
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(raw,
                                                                                  heif_image_handle_release);
    // Asked before decoding, because the decoded plane holds the full picture: 8000 by 8000 pixels
    // at four bytes each are 256,000,000 bytes.
    if (!sidesAllowed(heif_image_handle_get_width(handle.get()),
                      heif_image_handle_get_height(handle.get()))) {
        return std::nullopt;
    }
    // Decoding applies the container's rotation and mirroring.
    heif_image* image = nullptr;
    if (heif_decode_image(handle.get(), &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
            .code != heif_error_Ok) {
        return std::nullopt;
    }
    std::unique_ptr<heif_image, void (*)(const heif_image*)> owned(image, heif_image_release);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    int width = heif_image_get_width(image, heif_channel_interleaved);
    int height = heif_image_get_height(image, heif_channel_interleaved);
    if (!plane || !sidesAllowed(width, height)) return std::nullopt;
    Shrink shrink(width, height, fitted(width, height, maxSide));
    for (int y = 0; y < height; ++y) shrink.addRGBA(plane + std::size_t(y) * std::size_t(stride));
    return shrink.result();
}

Bitmap shrunk(const Bitmap& whole) {
    Shrink shrink(whole.width, whole.height, fitted(whole.width, whole.height, maxSide));
    for (std::int64_t y = 0; y < whole.height; ++y) shrink.addRGB(whole.rgb.data() + y * whole.width * 3);
    return shrink.result();
}

// Row by row into the smaller picture; an interlaced file is read whole.
std::optional<Bitmap> decodePNG(std::string_view bytes) {
    auto info = ComposerImageIO::infoOf(bytes);
    if (!info || !sidesAllowed(info->width, info->height)) return std::nullopt;
    std::optional<Shrink> shrink;
    bool read = ComposerImageIO::readPNGRows(
        bytes,
        [&](std::int64_t width, std::int64_t height) {
            // The size is known only once the reader reports it, hence the optional. This callback
            // has to run before the first row, which dereferences shrink.
            shrink.emplace(width, height, fitted(width, height, maxSide));
            return true;
        },
        [&](const std::uint8_t* rgba) { shrink->addRGBA(rgba); });
    if (read) return shrink->result();
    auto whole = ComposerImageIO::decode(bytes);
    if (!whole) return std::nullopt;
    return shrunk(*whole);
}

// base has to stay the first member: libjpeg knows only the address of base, and error_exit casts
// that address back to JPEGFailure to reach jump.
struct JPEGFailure {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Decoded at the smallest DCT scale that still gives at least maxSide
// pixels, then averaged down: the full picture is never held.
std::optional<Bitmap> decodeJPEG(std::string_view bytes) {
    jpeg_decompress_struct jpeg;
    JPEGFailure failure;
    jpeg.err = jpeg_std_error(&failure.base);
    failure.base.error_exit = [](j_common_ptr info) {
        std::longjmp(reinterpret_cast<JPEGFailure*>(info->err)->jump, 1);
    };
    failure.base.output_message = [](j_common_ptr) {};
    // Both live on the heap and are made before setjmp. longjmp runs no destructors, and a local
    // changed after setjmp has no reliable value after the jump; these pointers never change, so
    // the failure branch's return frees what they hold.
    auto shrink = std::make_unique<std::optional<Shrink>>();
    auto row = std::make_unique<std::vector<std::uint8_t>>();
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&jpeg);
        return std::nullopt;
    }
    jpeg_create_decompress(&jpeg);
    jpeg_mem_src(&jpeg, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&jpeg, TRUE);
    std::int64_t width = jpeg.image_width, height = jpeg.image_height;
    if (!sidesAllowed(width, height)) {
        jpeg_destroy_decompress(&jpeg);
        return std::nullopt;
    }
    std::int64_t longest = std::max(width, height);
    // Halves the size as long as the next step still leaves maxSide pixels. For a longest side of
    // 4032, a half is 2016 and is taken, a quarter is 1008 and is not, so denom ends at 2 and
    // Shrink averages 2016 down to 1400.
    unsigned denom = 1;
    while (denom < 8 && std::int64_t((longest + denom * 2 - 1) / (denom * 2)) >= maxSide) denom *= 2;
    jpeg.scale_num = 1;
    jpeg.scale_denom = denom;
    jpeg.out_color_space = JCS_RGB;
    jpeg_start_decompress(&jpeg);
    std::int64_t outWidth = jpeg.output_width, outHeight = jpeg.output_height;
    shrink->emplace(outWidth, outHeight, fitted(width, height, maxSide));
    row->resize(std::size_t(outWidth) * 3);
    while (jpeg.output_scanline < jpeg.output_height) {
        JSAMPROW line = row->data();
        // Stopping early leaves rows unread; jpeg_finish_decompress treats that as an error, and
        // the jump then makes the result empty.
        if (jpeg_read_scanlines(&jpeg, &line, 1) != 1) break;
        (*shrink)->addRGB(row->data());
    }
    jpeg_finish_decompress(&jpeg);
    jpeg_destroy_decompress(&jpeg);
    return (*shrink)->result();
}

}  // namespace

std::optional<Bitmap> decode(std::string_view bytes) {
    if (bytes.size() > static_cast<std::size_t>(maxFileBytes)) return std::nullopt;
    // The kind is told from the bytes, never from a file name. For a JPEG, libexif gets the whole
    // file and finds the EXIF block in it.
    if (isWebP(bytes)) return decodeWebP(bytes);
    if (isHEIF(bytes)) return decodeHEIF(bytes);
    if (bytes.starts_with("\x89PNG")) return decodePNG(bytes);
    if (bytes.starts_with("\xFF\xD8")) {
        auto image = decodeJPEG(bytes);
        if (!image) return std::nullopt;
        return upright(*image,
                       orientationOf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    }
    return std::nullopt;
}

std::optional<Bitmap> load(const std::filesystem::path& file) {
    if (platform::DatabaseFiles::holds(file)) return std::nullopt;
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps the
    // open from hanging on a FIFO that nobody writes to.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxFileBytes) {
        // One byte more than allowed is read on purpose: a file that grows after fstat then
        // exceeds maxFileBytes and decode refuses it, instead of decoding a cut-off picture.
        bytes.resize(static_cast<std::size_t>(maxFileBytes) + 1);
        std::size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
    }
    ::close(fd);
    if (bytes.empty()) return std::nullopt;
    return decode(bytes);
}

std::vector<std::filesystem::path> prepare(const std::vector<std::filesystem::path>& pictures,
                                           const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::vector<std::filesystem::path> written;
    // The limit counts pictures tried, not written. Given five with the second unreadable, the
    // first three are tried and the result is reference-1.jpg and reference-2.jpg, the latter from
    // the third picture.
    for (std::size_t i = 0; i < pictures.size() && i < maxCount; ++i) {
        auto image = load(pictures[i]);
        if (!image) continue;
        auto jpeg = ComposerImageIO::encode(*image, ComposerFormat::jpeg);
        if (!jpeg) continue;
        auto target = folder / ("reference-" + std::to_string(written.size() + 1) + ".jpg");
        try {
            platform::writeFileAtomically(target, *jpeg);
        } catch (...) {
            // A reference that cannot be written is left out; the others still guide the AI.
            continue;
        }
        written.push_back(target);
    }
    return written;
}

Folder::Folder() {
    // mkdtemp replaces the X characters in the buffer itself, so the pattern must be writable and
    // path_ is set only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tess-refs-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw Error("A private folder for the reference pictures could not be made.");
    path_ = pattern;
}

// Uses the error_code form, as an exception leaving a destructor would end the program. It runs
// only if the constructor finished, so path_ is a folder made here.
Folder::~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace stillbrook::TemplateReferences
