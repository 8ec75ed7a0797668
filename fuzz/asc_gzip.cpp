// fuzz-areas: asc
// Report segments as Apple's download links hand them out: any bytes.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "stillbrook/asc/Gzip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!stillbrook::Gzip::isGzip(bytes)) return 0;
    try {
        stillbrook::Gzip::decompress(bytes);
    } catch (const std::exception&) {
        // every refusal is a sentence; only crashes and sanitizer reports count
    }
    return 0;
}
