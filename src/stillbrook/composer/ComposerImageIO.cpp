/*
 * Decodes PNG and JPEG bytes into opaque 8-bit RGB bitmaps, reads headers alone, encodes bitmaps
 * again and scales them. The format is told by the leading bytes, not by a file name. Both
 * libraries report errors by a long jump, so each job has two halves: an outer function owns the
 * library handle and the buffers, and an inner one sets the jump point and returns false on an
 * error, which callers see as false or an empty optional. opaquePNGFile stands apart: it copies
 * PNG chunks without unpacking the pixels.
 */
#include "stillbrook/composer/ComposerImageIO.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace stillbrook {

// Rows are packed without padding: pixel (x, y) starts at (y * width + x) * 3. The decoders, the
// encoders and resized all count on this layout.
Bitmap Bitmap::filled(std::int64_t width, std::int64_t height, std::uint8_t r, std::uint8_t g,
                      std::uint8_t b) {
    Bitmap out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 3))};
    for (std::size_t i = 0; i < out.rgb.size(); i += 3) {
        out.rgb[i] = r;
        out.rgb[i + 1] = g;
        out.rgb[i + 2] = b;
    }
    return out;
}

namespace ComposerImageIO {

namespace {

// Limits each side before a full decode allocates anything; at the limit the RGBA buffer of a PNG
// already takes 16384 * 16384 * 4 bytes, 1 GiB. Reading only the header is not limited, and
// readPNGRows leaves the decision to its start callback.
constexpr std::int64_t maxDecodeSide = 16384;

bool isPNG(std::string_view b) {
    // The length is tested first because png_sig_cmp reads eight bytes; it returns 0 for a match.
    return b.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(b.data()), 0, 8) == 0;
}
bool isJPEG(std::string_view b) {
    // Plain char may be signed, and 0xFF would then compare as -1, hence the casts.
    return b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF &&
           static_cast<unsigned char>(b[1]) == 0xD8;
}

// ---- PNG

struct PNGSource {
    std::string_view bytes;
    // Never passes bytes.size(), so the subtraction in pngRead cannot wrap.
    std::size_t at = 0;
};

// libpng wants exactly count bytes or an error. png_error does not return but jumps to the jump
// point of the running decode, so a truncated file ends there.
void pngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* src = static_cast<PNGSource*>(png_get_io_ptr(png));
    if (src->bytes.size() - src->at < count) png_error(png, "short");
    std::memcpy(out, src->bytes.data() + src->at, count);
    src->at += count;
}

// Takes warnings only. The error handler is passed as null, which keeps libpng's own, the one that
// jumps through png_jmpbuf.
void pngQuiet(png_structp, png_const_charp) {}

// A libpng read and its header, released however the reading ends.
struct PNGReading {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, pngQuiet);
    // Must stay declared after png: members are initialised in declaration order and this one uses
    // png.
    png_infop pinfo = png ? png_create_info_struct(png) : nullptr;
    PNGReading() = default;
    PNGReading(const PNGReading&) = delete;
    PNGReading& operator=(const PNGReading&) = delete;
    ~PNGReading() {
        if (png) png_destroy_read_struct(&png, pinfo ? &pinfo : nullptr, nullptr);
    }
};

// The decoders report errors by a long jump back to their jump point. An
// automatic variable of the function that set that point and changed after it
// has no defined value after the jump, and the jump runs no destructors. So
// each reading keeps all it changes (buffers, rows, the output) in its
// caller's frame, and the function that sets the jump point changes none of
// its own variables after it.

// The buffers of one PNG decode.
struct PNGBuffers {
    std::vector<png_bytep> rows;
    std::vector<std::uint8_t> rgba;
};

// Without pixels it stops after the chunks before the image data, so the start of a file is
// enough. pixels is assigned only once the whole image is read and keeps its value on failure;
// info may be filled even when the result is false, for example for an image over the size limit.
bool decodePNG(png_structp png, png_infop pinfo, PNGSource& src, Info& info, Bitmap* pixels,
               PNGBuffers& buffers) {
    // An error in any libpng call below comes back to this line with a value other than 0.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &src, pngRead);
    png_read_info(png, pinfo);
    info.width = png_get_image_width(png, pinfo);
    info.height = png_get_image_height(png, pinfo);
    const int type = png_get_color_type(png, pinfo);
    // A tRNS chunk makes palette entries or one colour transparent without an alpha channel, so it
    // counts as alpha too.
    info.alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, pinfo, PNG_INFO_tRNS) != 0;
    if (pixels) {
        if (info.width > maxDecodeSide || info.height > maxDecodeSide) png_error(png, "too large");
        // These settings bring every kind of PNG to 8-bit RGBA: palettes, low bit depths and tRNS
        // are expanded, 16 bits cut to 8, grey becomes RGB, and an alpha of 255 is added where
        // there is none. They must come before png_read_update_info, which fixes the row format;
        // the stride of four bytes per pixel relies on them.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        png_read_update_info(png, pinfo);
        const std::size_t stride = static_cast<std::size_t>(info.width) * 4;
        buffers.rgba.resize(stride * static_cast<std::size_t>(info.height));
        // Sized after rgba, whose memory the row pointers point into; resizing rgba later would
        // leave them dangling.
        buffers.rows.resize(static_cast<std::size_t>(info.height));
        for (std::size_t y = 0; y < buffers.rows.size(); ++y)
            buffers.rows[y] = buffers.rgba.data() + y * stride;
        png_read_image(png, buffers.rows.data());
        // No libpng call from here on: nothing below can jump.
        *pixels = Bitmap{info.width, info.height,
                         std::vector<std::uint8_t>(static_cast<std::size_t>(info.width * info.height * 3))};
        // Over white. Pages are mostly opaque, and an opaque pixel keeps its
        // colour, so it is copied; the loop walks plain pointers because it
        // runs over millions of pixels for every page drawn.
        const std::uint8_t* in = buffers.rgba.data();
        const std::uint8_t* const end = in + buffers.rgba.size();
        std::uint8_t* out = pixels->rgb.data();
        for (; in != end; in += 4, out += 3) {
            const unsigned a = in[3];
            if (a == 255) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                continue;
            }
            // Adding 127 rounds to the nearest value. For a colour of 10 at alpha 100: 1000 + 255
            // * 155 = 40525, plus 127 is 40652, and divided by 255 gives 159; without it the
            // result would be 158.
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<std::uint8_t>((in[c] * a + 255 * (255 - a) + 127) / 255);
        }
    }
    return true;
}

// Reads the header chunks; with `pixels` also decodes and flattens the image.
bool readPNG(std::string_view bytes, Info& info, Bitmap* pixels) {
    PNGReading reading;
    // pinfo is also null when png could not be created, so this covers both.
    if (!reading.pinfo) return false;
    PNGSource src{bytes, 0};
    PNGBuffers buffers;
    return decodePNG(reading.png, reading.pinfo, src, info, pixels, buffers);
}

// Keeps one row in memory instead of the whole image. The pointer given to row is reused for the
// next row, so the callback must copy what it wants to keep; alpha is passed on, not flattened.
// Damage far down the file is found only after the earlier rows were delivered, so a false result
// can follow calls of row.
bool decodePNGRows(png_structp png, png_infop pinfo, PNGSource& src, std::vector<std::uint8_t>& line,
                   const std::function<bool(std::int64_t, std::int64_t)>& start,
                   const std::function<void(const std::uint8_t* rgba)>& row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &src, pngRead);
    png_read_info(png, pinfo);
    const std::int64_t width = png_get_image_width(png, pinfo), height = png_get_image_height(png, pinfo);
    // Rows of an interlaced image are complete only after several passes, so it is refused, and
    // start is not called for it. start may refuse any other image by its size.
    if (png_get_interlace_type(png, pinfo) != PNG_INTERLACE_NONE || !start(width, height)) return false;
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, pinfo);
    line.resize(static_cast<std::size_t>(width) * 4);
    for (std::int64_t y = 0; y < height; ++y) {
        png_read_row(png, line.data(), nullptr);
        row(line.data());
    }
    return true;
}

}  // namespace

bool readPNGRows(std::string_view bytes, const std::function<bool(std::int64_t, std::int64_t)>& start,
                 const std::function<void(const std::uint8_t* rgba)>& row) {
    if (!isPNG(bytes)) return false;
    PNGReading reading;
    if (!reading.pinfo) return false;
    PNGSource src{bytes, 0};
    std::vector<std::uint8_t> line;
    return decodePNGRows(reading.png, reading.pinfo, src, line, start, row);
}

namespace {

struct PNGSink {
    std::string bytes;
};

void pngWrite(png_structp png, png_bytep data, png_size_t count) {
    static_cast<PNGSink*>(png_get_io_ptr(png))->bytes.append(reinterpret_cast<const char*>(data), count);
}
// Nothing to flush in memory, but the function is needed: for a null flush handler libpng installs
// its own, which would treat the sink as a FILE.
void pngFlush(png_structp) {}

// rows comes in already sized to the image height, and sink also belongs to the caller, so a jump
// out of libpng skips no destructor.
bool writePNG(png_structp png, png_infop pinfo, const Bitmap& image, PNGSink& sink,
              std::vector<png_const_bytep>& rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &sink, pngWrite, pngFlush);
    png_set_IHDR(png, pinfo, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, pinfo, PNG_sRGB_INTENT_PERCEPTUAL);
    // Level 3 trades a little size for much less time on large screenshots.
    // One filter for every row instead of trying all five per row: composed
    // pages are mostly flat colour and gradients, where the left neighbour
    // predicts best, so the files come out smaller and in well under half
    // the time.
    png_set_compression_level(png, 3);
    // Like the compression level, this has to be set before the first row is written.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, pinfo);
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = image.rgb.data() + y * static_cast<std::size_t>(image.width) * 3;
    // libpng takes a pointer to non-const rows but only reads them, hence the cast.
    png_write_rows(png, const_cast<png_bytepp>(rows.data()), static_cast<png_uint_32>(rows.size()));
    png_write_end(png, pinfo);
    return true;
}

std::optional<std::string> encodePNG(const Bitmap& image) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, pngQuiet);
    if (!png) return std::nullopt;
    png_infop pinfo = png_create_info_struct(png);
    if (!pinfo) {
        png_destroy_write_struct(&png, nullptr);
        return std::nullopt;
    }
    PNGSink sink;
    std::vector<png_const_bytep> rows(static_cast<std::size_t>(image.height));
    const bool written = writePNG(png, pinfo, image, sink, rows);
    // Runs before the result is looked at, so success and failure release the handles alike.
    png_destroy_write_struct(&png, &pinfo);
    if (!written) return std::nullopt;
    // A member is not moved by a plain return, so without std::move the whole file would be
    // copied.
    return std::move(sink.bytes);
}

// ---- JPEG

struct JPEGError {
    // Must stay the first member: jpegFail gets a pointer to mgr and casts it to the enclosing
    // JPEGError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg requires that this handler does not return; its default would end the process.
void jpegFail(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JPEGError*>(cinfo->err)->jump, 1);
}
// libjpeg reports much damaged data as a mere warning and goes on, so a JPEG that is cut short can
// still decode to a picture.
void jpegQuiet(j_common_ptr, int) {}

// A libjpeg decompression whose errors jump back to the jump point.
struct JPEGReading {
    jpeg_decompress_struct cinfo;
    JPEGError err;
    // cinfo holds no defined values until jpeg_create_decompress has run, so the destructor may
    // destroy it only after this is set.
    bool created = false;
    JPEGReading() {
        // The handlers are in place before the decompressor is created, since creating it can
        // already fail. jpeg_std_error fills in all defaults, so the two replacements must follow
        // it.
        cinfo.err = jpeg_std_error(&err.mgr);
        err.mgr.error_exit = jpegFail;
        err.mgr.emit_message = jpegQuiet;
    }
    ~JPEGReading() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
    JPEGReading(const JPEGReading&) = delete;
    JPEGReading& operator=(const JPEGReading&) = delete;
};

// Fills out, which belongs to readJPEG and is moved to pixels only on success, so a picture broken
// off halfway never reaches the caller.
bool decodeJPEG(JPEGReading& r, std::string_view bytes, Info& info, Bitmap* pixels, Bitmap& out) {
    jpeg_decompress_struct& cinfo = r.cinfo;
    if (setjmp(r.err.jump)) return false;
    jpeg_create_decompress(&cinfo);
    r.created = true;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return false;
    info = Info{cinfo.image_width, cinfo.image_height, false};
    if (pixels) {
        if (info.width > maxDecodeSide || info.height > maxDecodeSide) return false;
        // Has to stand between reading the header and starting. It makes grey images come out with
        // three bytes per pixel as well; a CMYK image has no such conversion in libjpeg and fails
        // through the jump point.
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        out = Bitmap{cinfo.output_width, cinfo.output_height,
                     std::vector<std::uint8_t>(static_cast<std::size_t>(cinfo.output_width) *
                                               cinfo.output_height * 3)};
        // jpeg_read_scanlines advances output_scanline itself, so the loop has no counter and the
        // row address is worked out anew each time.
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row =
                out.rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * cinfo.output_width * 3;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
    }
    return true;
}

bool readJPEG(std::string_view bytes, Info& info, Bitmap* pixels) {
    JPEGReading reading;
    Bitmap out;
    if (!decodeJPEG(reading, bytes, info, pixels, out)) return false;
    if (pixels) *pixels = std::move(out);
    return true;
}

// A libjpeg compression into a buffer it allocates, released however the
// writing ends.
struct JPEGWriting {
    jpeg_compress_struct cinfo;
    JPEGError err;
    bool created = false;
    // Starting with null and size 0 tells jpeg_mem_dest to allocate. libjpeg uses malloc and
    // leaves the memory to the caller, so the destructor calls free, which ignores null.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    JPEGWriting() {
        cinfo.err = jpeg_std_error(&err.mgr);
        err.mgr.error_exit = jpegFail;
        err.mgr.emit_message = jpegQuiet;
    }
    ~JPEGWriting() {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
    JPEGWriting(const JPEGWriting&) = delete;
    JPEGWriting& operator=(const JPEGWriting&) = delete;
};

bool compressJPEG(JPEGWriting& w, const Bitmap& image) {
    jpeg_compress_struct& cinfo = w.cinfo;
    if (setjmp(w.err.jump)) return false;
    jpeg_create_compress(&cinfo);
    w.created = true;
    jpeg_mem_dest(&cinfo, &w.buffer, &w.size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width);
    cinfo.image_height = static_cast<JDIMENSION>(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs the colour space and component count set above, and resets the quality tables, so
    // jpeg_set_quality comes after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.rgb.data() +
                                            static_cast<std::size_t>(cinfo.next_scanline) * image.width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Writes the end of the file and stores the final address and length in w.buffer and w.size;
    // before this they do not describe a finished JPEG.
    jpeg_finish_compress(&cinfo);
    return true;
}

std::optional<std::string> encodeJPEG(const Bitmap& image) {
    JPEGWriting writing;
    if (!compressJPEG(writing, image)) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(writing.buffer), writing.size);
}

// An empty file gives an empty string, which decode then turns down as neither format.
std::optional<std::string> readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return s.str();
}

}  // namespace

// Looks at the header only, so a result does not mean that the pixels can be decoded.
std::optional<Info> infoOf(std::string_view bytes) {
    Info info;
    if (isPNG(bytes) && readPNG(bytes, info, nullptr)) return info;
    if (isJPEG(bytes) && readJPEG(bytes, info, nullptr)) return info;
    return std::nullopt;
}

std::optional<Info> info(const std::filesystem::path& file) {
    // Headers sit at the start; 64 KB holds them for any sane file, and a
    // header that needs more is no file the composer uses.
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string head(64 * 1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A shorter file fills only part of the buffer; cutting to the bytes read keeps the zero
    // filling from being parsed as content.
    head.resize(static_cast<std::size_t>(in.gcount()));
    return infoOf(head);
}

std::optional<Bitmap> decode(std::string_view bytes) {
    Info info;
    Bitmap out;
    if (isPNG(bytes) && readPNG(bytes, info, &out)) return out;
    if (isJPEG(bytes) && readJPEG(bytes, info, &out)) return out;
    return std::nullopt;
}

std::optional<Bitmap> load(const std::filesystem::path& file) {
    auto bytes = readAll(file);
    if (!bytes) return std::nullopt;
    return decode(*bytes);
}

std::optional<std::string> encode(const Bitmap& image, ComposerFormat format) {
    // The encoders compute row addresses from width and height without further checks, so a buffer
    // of another size would be read past its end.
    if (image.width < 1 || image.height < 1 ||
        image.rgb.size() != static_cast<std::size_t>(image.width * image.height * 3))
        return std::nullopt;
    return format == ComposerFormat::png ? encodePNG(image) : encodeJPEG(image);
}

namespace {

// The bytes 00 00 04 92 give 1170. Each goes through unsigned char first, as a negative char would
// set all the higher bits. The caller makes sure that four bytes are there.
std::uint32_t bigEndian(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

void putBigEndian(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// One chunk: length, type, data and the checksum over type and data.
void putChunk(std::string& out, std::string_view type, std::string_view data) {
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.append(type);
    out.append(data);
    // Taken after both appends, since either may move the string's memory.
    const auto* checked = reinterpret_cast<const Bytef*>(out.data() + typeAt);
    putBigEndian(out, static_cast<std::uint32_t>(crc32(0, checked, static_cast<uInt>(out.size() - typeAt))));
}

}  // namespace

// Returns the PNG with the chunks encode would not write left out and an sRGB chunk put in,
// provided it is plain 8-bit RGB of exactly the given size; anything else gives an empty result.
// Checksums are verified but the image data is not unpacked, so a valid result says nothing about
// the pixels. Bytes after the end chunk are dropped.
std::optional<std::string> opaquePNGFile(std::string_view bytes, std::int64_t width, std::int64_t height) {
    if (!isPNG(bytes) || width < 1 || height < 1) return std::nullopt;
    std::string out(bytes.substr(0, 8));
    // The added sRGB chunk takes 13 bytes, 12 of frame and one of data, and nothing else grows, so
    // the output is never reallocated.
    out.reserve(bytes.size() + 16);
    bool header = false, rows = false, rowsEnded = false;
    for (std::size_t at = 8;;) {
        // Twelve bytes are the smallest chunk: length, type and checksum of four each. at never
        // passes the end, so the subtraction cannot wrap.
        if (bytes.size() - at < 12) return std::nullopt;  // no end chunk
        const std::uint32_t length = bigEndian(bytes, at);
        // Compares with what is left instead of adding to at, so a huge length cannot overflow;
        // the views below rely on this bound.
        if (length > bytes.size() - at - 12) return std::nullopt;
        const std::string_view type = bytes.substr(at + 4, 4);
        const std::string_view data = bytes.substr(at + 8, length);
        const auto* checked = reinterpret_cast<const Bytef*>(bytes.data() + at + 4);
        // Checked for chunks that are then left out as well: one bad checksum anywhere up to the
        // end chunk refuses the file.
        if (crc32(0, checked, static_cast<uInt>(length + 4)) != bigEndian(bytes, at + 8 + length))
            return std::nullopt;
        at += 12 + static_cast<std::size_t>(length);
        if (!header) {
            // 8 bits, RGB, deflate, the standard filters, not interlaced.
            if (type != "IHDR" || length != 13 || bigEndian(data, 0) != width ||
                bigEndian(data, 4) != height || data.substr(8) != std::string_view("\x08\x02\x00\x00\x00", 5))
                return std::nullopt;
            putChunk(out, type, data);
            // The length is given because the data is a zero byte, which would otherwise end the
            // literal as empty.
            putChunk(out, "sRGB", std::string_view("\x00", 1));  // perceptual, as encode writes it
            header = true;
        } else if (type == "IDAT") {
            // PNG requires the image data chunks to follow one another without others between
            // them.
            if (rowsEnded) return std::nullopt;
            putChunk(out, type, data);
            rows = true;
        } else if (type == "IEND") {
            if (!rows) return std::nullopt;
            putChunk(out, type, data);
            return out;
        } else {
            if (rows) rowsEnded = true;
            // A transparency chunk makes a colour transparent; any other
            // chunk the decoder must understand is no plain RGB picture.
            // Ancillary chunks (profiles, gamma, text) are left out as
            // encode leaves them out.
            const bool critical = (static_cast<unsigned char>(type[0]) & 0x20) == 0;
            // A lower-case first letter, bit 0x20, marks an ancillary chunk: "tEXt" is dropped,
            // while an unknown chunk with a capital is refused, as is a second IHDR. tRNS is
            // ancillary by its letter and needs its own test. PLTE is critical, but in an RGB
            // image it is only a suggested palette and can go.
            if (type == "tRNS" || (critical && type != "PLTE")) return std::nullopt;
        }
    }
}

// Bilinear: each output pixel mixes the four source pixels around its centre. In a strong
// reduction the source pixels in between have no influence, as nothing is averaged over the area.
Bitmap resized(const Bitmap& src, std::int64_t width, std::int64_t height) {
    if (src.width == width && src.height == height) return src;
    Bitmap out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 3))};
    // A source without pixels gives a black picture of the wanted size, as there is nothing to
    // read.
    if (src.width < 1 || src.height < 1) return out;
    const double sx = static_cast<double>(src.width) / static_cast<double>(width);
    const double sy = static_cast<double>(src.height) / static_cast<double>(height);
    for (std::int64_t y = 0; y < height; ++y) {
        // Maps pixel centres, hence the two halves. From 4 rows to 2, row 0 reads at 0.5 and row 1
        // at 2.5, midway between two source rows. From 2 to 4, row 0 would read at -0.25 and row 3
        // at 1.25; the clamp holds them to 0 and 1.
        const double fy =
            std::clamp((static_cast<double>(y) + 0.5) * sy - 0.5, 0.0, static_cast<double>(src.height - 1));
        const auto y0 = static_cast<std::int64_t>(fy);
        // On the last source row both neighbours are the same row, so nothing is read past the
        // image. x1 does the same for columns.
        const std::int64_t y1 = std::min(y0 + 1, src.height - 1);
        const double ty = fy - static_cast<double>(y0);
        for (std::int64_t x = 0; x < width; ++x) {
            const double fx = std::clamp((static_cast<double>(x) + 0.5) * sx - 0.5, 0.0,
                                         static_cast<double>(src.width - 1));
            const auto x0 = static_cast<std::int64_t>(fx);
            const std::int64_t x1 = std::min(x0 + 1, src.width - 1);
            const double tx = fx - static_cast<double>(x0);
            std::uint8_t* o = out.rgb.data() + (y * width + x) * 3;
            for (int c = 0; c < 3; ++c) {
                const double top = src.pixel(x0, y0)[c] * (1 - tx) + src.pixel(x1, y0)[c] * tx;
                const double bottom = src.pixel(x0, y1)[c] * (1 - tx) + src.pixel(x1, y1)[c] * tx;
                // The weights add up to 1, so the mix stays within 0 to 255 and the cast loses
                // nothing.
                o[c] = static_cast<std::uint8_t>(std::lround(top * (1 - ty) + bottom * ty));
            }
        }
    }
    return out;
}

}  // namespace ComposerImageIO

}  // namespace stillbrook
