#pragma once
// Unpacking the gzip files that analytics report segments come in: one
// member, raw DEFLATE between the header and the eight-byte trailer.
#include <cstddef>
#include <string>
#include <string_view>

#include "stillbrook/model/Error.h"

namespace stillbrook {

// Downloaded bytes that do not unpack: not gzip, a cut or broken stream, or
// more than the limit. Its text says which.
class GzipError : public Error {
public:
    using Error::Error;
};

}  // namespace stillbrook

namespace stillbrook::Gzip {

// Output never grows past this (1 GiB), the first buffer included.
inline constexpr std::size_t maxOutput = 1073741824;

// At least 3 bytes starting 0x1F 0x8B.
bool isGzip(std::string_view data);

// The unpacked bytes, never more than `limit`. Throws GzipError "not gzip",
// "gzip header runs past the data", "gzip decode failed" or "gzip too large".
std::string decompress(std::string_view data, std::size_t limit = maxOutput);

}  // namespace stillbrook::Gzip
