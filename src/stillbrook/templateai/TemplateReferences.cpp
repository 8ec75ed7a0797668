#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include <libexif/exif-data.h>
#include <libheif/heif.h>
#include <stb/stb_image_resize.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "stillbrook/model/Error.h"
#include "stillbrook/platform/Files.h"
#include "stillbrook/templateai/TemplateReferences.h"

namespace stillbrook::TemplateReferences {

namespace {

bool startsWith(std::string_view bytes, std::string_view head) { return bytes.substr(0, head.size()) == head; }

bool isWebP(std::string_view b) { return b.size() >= 12 && startsWith(b, "RIFF") && b.substr(8, 4) == "WEBP"; }

bool isHEIF(std::string_view b) {
    if (b.size() < 12 || b.substr(4, 4) != "ftyp") return false;
    std::string_view brand = b.substr(8, 4);
    return brand == "heic" || brand == "heix" || brand == "mif1" || brand == "msf1" || brand == "heim" ||
           brand == "heis" || brand == "hevc" || brand == "avif";
}

bool sidesAllowed(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= maxSourceSide && height <= maxSourceSide;
}

// RGBA rows onto white.
Bitmap flatten(const std::uint8_t* rgba, std::int64_t width, std::int64_t height, std::int64_t stride) {
    Bitmap out;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<std::size_t>(width * height * 3));
    for (std::int64_t y = 0; y < height; ++y) {
        const std::uint8_t* row = rgba + y * stride;
        for (std::int64_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row + x * 4;
            unsigned a = p[3];
            for (int c = 0; c < 3; ++c) {
                out.rgb[static_cast<std::size_t>((y * width + x) * 3 + c)] =
                    static_cast<std::uint8_t>((p[c] * a + 255 * (255 - a) + 127) / 255);
            }
        }
    }
    return out;
}

// The EXIF orientation (1 to 8) in a block of EXIF data, 1 when none.
int orientationOf(const unsigned char* data, std::size_t size) {
    ExifData* exif = exif_data_new_from_data(data, static_cast<unsigned int>(size));
    if (!exif) return 1;
    int value = 1;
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
        if (!startsWith(block, std::string_view("Exif\0\0", 6))) block.insert(0, std::string("Exif\0\0", 6));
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
    for (std::int64_t y = 0; y < out.height; ++y) {
        for (std::int64_t x = 0; x < out.width; ++x) {
            std::int64_t sx = 0, sy = 0;
            switch (orientation) {
                case 2: sx = in.width - 1 - x; sy = y; break;
                case 3: sx = in.width - 1 - x; sy = in.height - 1 - y; break;
                case 4: sx = x; sy = in.height - 1 - y; break;
                case 5: sx = y; sy = x; break;
                case 6: sx = y; sy = in.height - 1 - x; break;
                case 7: sx = in.width - 1 - y; sy = in.height - 1 - x; break;
                case 8: sx = in.width - 1 - y; sy = x; break;
                default: break;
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

std::optional<Bitmap> decodeWebP(std::string_view bytes) {
    int width = 0, height = 0;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (!WebPGetInfo(data, bytes.size(), &width, &height) || !sidesAllowed(width, height)) return std::nullopt;
    std::unique_ptr<std::uint8_t, void (*)(void*)> pixels(WebPDecodeRGBA(data, bytes.size(), &width, &height),
                                                           WebPFree);
    if (!pixels) return std::nullopt;
    return upright(flatten(pixels.get(), width, height, std::int64_t(width) * 4), webpOrientation(bytes));
}

std::optional<Bitmap> decodeHEIF(std::string_view bytes) {
    std::unique_ptr<heif_context, void (*)(heif_context*)> ctx(heif_context_alloc(), heif_context_free);
    if (!ctx) return std::nullopt;
    if (heif_context_read_from_memory_without_copy(ctx.get(), bytes.data(), bytes.size(), nullptr).code !=
        heif_error_Ok) {
        return std::nullopt;
    }
    heif_image_handle* raw = nullptr;
    if (heif_context_get_primary_image_handle(ctx.get(), &raw).code != heif_error_Ok) return std::nullopt;
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(raw, heif_image_handle_release);
    if (!sidesAllowed(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()))) {
        return std::nullopt;
    }
    // Decoding applies the container's rotation and mirroring.
    heif_image* image = nullptr;
    if (heif_decode_image(handle.get(), &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
        heif_error_Ok) {
        return std::nullopt;
    }
    std::unique_ptr<heif_image, void (*)(const heif_image*)> owned(image, heif_image_release);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    int width = heif_image_get_width(image, heif_channel_interleaved);
    int height = heif_image_get_height(image, heif_channel_interleaved);
    if (!plane || !sidesAllowed(width, height)) return std::nullopt;
    return flatten(plane, width, height, stride);
}

std::optional<Bitmap> decodePNGOrJPEG(std::string_view bytes) {
    auto info = ComposerImageIO::infoOf(bytes);
    if (!info || !sidesAllowed(info->width, info->height)) return std::nullopt;
    auto image = ComposerImageIO::decode(bytes);
    if (!image) return std::nullopt;
    bool jpeg = startsWith(bytes, "\xFF\xD8");
    return jpeg ? upright(*image, orientationOf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()))
                : *image;
}

// Area averaging down to at most maxSide on the longest side; never larger.
Bitmap thumbnail(const Bitmap& image) {
    std::int64_t longest = std::max(image.width, image.height);
    if (longest <= maxSide) return image;
    double scale = double(maxSide) / double(longest);
    std::int64_t width = std::max<std::int64_t>(1, std::llround(double(image.width) * scale));
    std::int64_t height = std::max<std::int64_t>(1, std::llround(double(image.height) * scale));
    Bitmap out;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<std::size_t>(width * height * 3));
    stbir_resize_uint8_generic(image.rgb.data(), int(image.width), int(image.height), 0, out.rgb.data(), int(width),
                               int(height), 0, 3, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX,
                               STBIR_COLORSPACE_SRGB, nullptr);
    return out;
}

}  // namespace

std::optional<Bitmap> decode(std::string_view bytes) {
    if (bytes.size() > static_cast<std::size_t>(maxFileBytes)) return std::nullopt;
    if (isWebP(bytes)) return decodeWebP(bytes);
    if (isHEIF(bytes)) return decodeHEIF(bytes);
    return decodePNGOrJPEG(bytes);
}

std::optional<Bitmap> load(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxFileBytes) {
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
    for (std::size_t i = 0; i < pictures.size() && i < maxCount; ++i) {
        auto image = load(pictures[i]);
        if (!image) continue;
        auto jpeg = ComposerImageIO::encode(thumbnail(*image), ComposerFormat::jpeg);
        if (!jpeg) continue;
        auto target = folder / ("reference-" + std::to_string(written.size() + 1) + ".jpg");
        try {
            platform::writeFileAtomically(target, *jpeg);
        } catch (...) {
            continue;
        }
        written.push_back(target);
    }
    return written;
}

Folder::Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tess-refs-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw Error("A private folder for the reference pictures could not be made.");
    path_ = pattern;
}

Folder::~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace stillbrook::TemplateReferences
