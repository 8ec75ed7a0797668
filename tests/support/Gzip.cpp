/*
 * Compresses text in one pass into an output buffer sized beforehand.
 */
#include "Gzip.h"

#include <zlib.h>

namespace testsupport {

std::string gzip(const std::string& text) {
    z_stream z{};
    // 15 is zlib's largest window; adding 16 makes it write a gzip header and trailer instead of
    // zlib's.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, text.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace testsupport
