// fuzz-areas: mcp
// Lines of an Apple Ads popularity file kept by country: any bytes as one
// line, against a few storefront codes.
#include <cstdint>
#include <set>
#include <string>

#include "stillbrook/mcp/MCPHandlers.h"

using namespace stillbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::set<std::string> codes{"gb", "us", "de"};
    const std::string line(reinterpret_cast<const char*>(data), size);
    (void)MCPHandlers::ofCountries(line, codes);
    return 0;
}
