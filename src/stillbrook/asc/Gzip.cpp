#include "stillbrook/asc/Gzip.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include <zlib.h>

namespace stillbrook::Gzip {

namespace {

constexpr unsigned char fextra = 0x04, fname = 0x08, fcomment = 0x10, fhcrc = 0x02;

unsigned char at(std::string_view data, std::size_t i) {
    return static_cast<unsigned char>(data[i]);
}

// Where the DEFLATE stream starts, after the optional header fields.
std::size_t streamStart(std::string_view data, std::size_t end) {
    const unsigned char flags = at(data, 3);
    std::size_t pos = 10;
    if (flags & fextra) {
        if (12 > end) throw GzipError("gzip header runs past the data");
        pos = 12 + (static_cast<std::size_t>(at(data, 10)) | static_cast<std::size_t>(at(data, 11)) << 8);
    }
    for (unsigned char flag : {fname, fcomment}) {
        if (!(flags & flag)) continue;
        while (pos < end && at(data, pos) != 0) ++pos;
        ++pos;
    }
    if (flags & fhcrc) pos += 2;
    if (pos >= end) throw GzipError("gzip header runs past the data");
    return pos;
}

// Raw DEFLATE decoded as far as the stream goes, or until the output would
// reach `limit` bytes (then absent). A stream that is damaged before it
// yields anything decodes to nothing.
std::optional<std::string> inflateUpTo(std::string_view stream, std::size_t limit) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw GzipError("gzip decode failed");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    std::string out;
    char chunk[64 * 1024];
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = sizeof chunk - z.avail_out;
        if (out.size() + produced >= limit) {
            inflateEnd(&z);
            return std::nullopt;
        }
        out.append(chunk, produced);
        if (result == Z_BUF_ERROR && produced == 0) break;  // input ran out
        if (result == Z_BUF_ERROR) result = Z_OK;
    }
    inflateEnd(&z);
    if (result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_NEED_DICT) return std::string();
    return out;
}

}  // namespace

bool isGzip(std::string_view data) {
    return data.size() >= 3 && at(data, 0) == 0x1F && at(data, 1) == 0x8B;
}

std::string decompress(std::string_view data, std::size_t limit) {
    const std::size_t n = data.size();
    if (n < 19 || at(data, 0) != 0x1F || at(data, 1) != 0x8B || at(data, 2) != 8) throw GzipError("not gzip");
    const std::size_t end = n - 8;
    const std::size_t pos = streamStart(data, end);
    const std::string_view stream = data.substr(pos, end - pos);
    const std::uint32_t isize =
        static_cast<std::uint32_t>(at(data, n - 4)) | static_cast<std::uint32_t>(at(data, n - 3)) << 8 |
        static_cast<std::uint32_t>(at(data, n - 2)) << 16 | static_cast<std::uint32_t>(at(data, n - 1)) << 24;
    // The output must stay shorter than the limit. The size the trailer
    // claims is held to the limit too, so a lying trailer cannot ask for more.
    limit = std::min(limit, maxOutput);
    if (isize > limit) throw GzipError("gzip too large");
    auto out = inflateUpTo(stream, limit);
    if (!out) throw GzipError("gzip too large");
    if (out->empty()) throw GzipError("gzip decode failed");
    return std::move(*out);
}

}  // namespace stillbrook::Gzip
